// The login dialog on the headless host: texts, countdown, checks, keys,
// themes and languages.

#include "app/shell/login_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "app/dialog_kit/brand.h"
#include "app/dialog_kit/ui_language.h"
#include "app/shell/login_popups.h"
#include "app/shell/settings_adapters.h"
#include "app/theme_palette.h"
#include "net/call_cancel.h"
#include "net/transport_security.h"
#include "test_stores.h"
#include "zov/clock.h"
#include "zov/uikit/check_box_ui.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/edit_ui.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/text_contrast.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::app::testing {

using quorvel::net::SavedAccount;

namespace {

using namespace zov::uikit;

// Runs each login dialog on a headless host with a hand-moved clock, scripted message boxes and
// settings kept in memory. Skin, host, message box service, language and palette are process-wide,
// so SetUp sets them all anew and no test depends on what an earlier one left.
class LoginDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* src = std::getenv("QUORVEL_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    auto skin = OpenSkinFolder(std::string(src) + "/terminal/skin");
    ASSERT_TRUE(skin.ok()) << skin.message();
    SetProcessSkin(*skin);
    SetCurrentHost(&host_);
    SetMessageBoxService(&dialogs_);
    auto& languages = CUiLanguageManager::Instance();
    languages.LoadCatalogs("", skin->get());
    languages.SetLanguageByCode("zh-CN");
    quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
  }
  // The idle handlers capture locals of the test body by reference, and the host and the message
  // box service are members of this fixture. The process-wide pointers are therefore cleared here,
  // before those members are destroyed.
  void TearDown() override {
    host_.SetIdleHandler(nullptr);
    SetMessageBoxService(nullptr);
    SetCurrentHost(nullptr);
    SetProcessSkin(nullptr);
  }
  // A missing control gives a text with its name, so the comparison fails readably instead of
  // dereferencing null.
  std::string Text(CLoginDialog& dialog, const char* name) {
    CControlUI* c = dialog.GetPaintManager().FindControl(name);
    return c != nullptr ? c->GetText() : "<missing " + std::string(name) + ">";
  }

  // Declared before the host, which is built on it: members are constructed in this order and
  // destroyed in reverse.
  zov::ManualClock clock_;
  HeadlessHost host_{clock_};
  ScriptedDialogs dialogs_;
  MemorySettingsStore store_;
  PrefixProtector protector_;
};

TEST_F(LoginDialogTest, EmptyServerKeysShowTheDefaultHostAndFirstQuoteServer) {
  CLoginDialog dialog(store_, protector_);
  ASSERT_TRUE(dialog.CreateDialog()) << dialog.GetBuildError();
  EXPECT_EQ(Text(dialog, "btn.market_server"), "行情1 (127.0.0.1:9080)");
  EXPECT_EQ(Text(dialog, "btn.server_address"), "127.0.0.1");
  EXPECT_EQ(Text(dialog, "login.title"), "量化交易终端 v0.59.0");
  EXPECT_EQ(Text(dialog, "login.brand"), "Quorvel");
  // A quote address on another port falls back to the server with 9080.
  store_.values[4] = "10.0.0.5";
  store_.values[24] = "10.0.0.5:7000";
  // The changed settings are checked with a new dialog, while the first one stays open with what
  // it read before.
  CLoginDialog second(store_, protector_);
  ASSERT_TRUE(second.CreateDialog());
  EXPECT_EQ(second.GetMarketServerAddress(), "10.0.0.5:9080");
  second.SetQuotePort(9180);
  second.SetServerAddress("10.0.0.6");
  EXPECT_EQ(second.GetMarketServerAddress(), "10.0.0.6:9180");
  EXPECT_EQ(Text(second, "btn.market_server"), "行情2 (10.0.0.6:9180)");
  second.DestroyWindow();
  dialog.DestroyWindow();
}

// A server chosen as host:port or as a URL (the server list offers
// "127.0.0.1:8400") gives its quote server on the same host, never
// "127.0.0.1:8400:9080", whether chosen in the dialog or read from the store.
TEST_F(LoginDialogTest, AServerWithAPortOrSchemeGivesTheQuoteServerOnItsHost) {
  struct Row {
    const char* server;
    const char* quote;
  };
  const Row rows[] = {{"127.0.0.1:8400", "127.0.0.1:9080"},
                      {"http://10.0.0.7:18080/", "10.0.0.7:9080"},
                      {"wss://quotes.example.test", "quotes.example.test:9080"},
                      {"[::1]:8400", "[::1]:9080"},
                      {"10.0.0.8", "10.0.0.8:9080"}};
  // Each row is taken twice, once set in an open dialog and once read from the store, and both
  // ways must give the same quote address.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.server);
    CLoginDialog chosen(store_, protector_);
    ASSERT_TRUE(chosen.CreateDialog());
    chosen.SetServerAddress(row.server);
    EXPECT_EQ(chosen.GetMarketServerAddress(), row.quote);
    EXPECT_EQ(Text(chosen, "btn.market_server"), std::string("行情1 (") + row.quote + ")");
    chosen.SetQuotePort(9180);
    EXPECT_EQ(chosen.GetMarketServerAddress(),
              std::string(row.quote).replace(std::strlen(row.quote) - 4, 4, "9180"));
    chosen.DestroyWindow();

    // Assigning the whole map leaves the server as the only setting, so the quote address can only
    // be derived from it.
    store_.values = {{4, row.server}};
    CLoginDialog stored(store_, protector_);
    ASSERT_TRUE(stored.CreateDialog());
    EXPECT_EQ(stored.GetMarketServerAddress(), row.quote);
    stored.DestroyWindow();
    // Emptied again so that the next row's first dialog starts without a stored server.
    store_.values.clear();
  }
}

TEST_F(LoginDialogTest, AutoLoginCountsDownThenStoresTheLoginAndCloses) {
  // In these tests key 1 holds the phone, 2 the sealed password, 3 the auto-login flag, 4 the
  // server and 24 the quote server. The first three together are what starts the countdown.
  store_.values = {{1, "13800138000"}, {2, "p2:quorvel123"}, {3, "1"}};
  CLoginDialog dialog(store_, protector_);
  ASSERT_TRUE(dialog.CreateDialog());
  // The first text is taken before the loop runs, as the handler records only changes from the
  // last one seen.
  std::vector<std::string> seen = {Text(dialog, "sumbit_login")};
  host_.SetIdleHandler([&] {
    // Time moves only here, one second for each idle pass, so the countdown needs no real waiting
    // and no text is jumped over.
    clock_.Advance(1000);
    if (IsWindow(dialog.GetHWND()) && Text(dialog, "sumbit_login") != seen.back()) {
      seen.push_back(Text(dialog, "sumbit_login"));
    }
  });
  UINT result = dialog.ShowModal();
  // No login attempt is installed in this test, so the end of the countdown counts as a login, and
  // the run ends with 1.
  EXPECT_EQ(result, 1u);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], "3秒后自动登录");
  EXPECT_EQ(seen[1], "2秒后自动登录");
  EXPECT_EQ(seen[2], "1秒后自动登录");
  EXPECT_EQ(store_.values[1], "13800138000");
  EXPECT_EQ(store_.values[2], "p2:quorvel123");
  EXPECT_EQ(store_.values[3], "1");
  EXPECT_EQ(store_.values[4], "127.0.0.1");
  EXPECT_EQ(store_.values[24], "127.0.0.1:9080");
  // Pins the order too, and that each key is written just once; the server and quote keys, empty
  // before, now hold the defaults.
  EXPECT_EQ(store_.writes, (std::vector<int>{1, 2, 3, 4, 24}));
}

TEST_F(LoginDialogTest, EmptyFieldsStayOpenWithTheirMessageAndKeysDoNothing) {
  struct Row {
    const char* name;
    const char* phone;
    const char* password;
    const char* message;
  } rows[] = {{"no phone", "", "x", "手机号不能为空"}, {"no password", "13800138000", "", "密码不能为空"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CLoginDialog dialog(store_, protector_);
    ASSERT_TRUE(dialog.CreateDialog());
    // Shown without a modal run, so the test decides with Pump when messages are handled.
    dialog.ShowWindow(true, true);
    auto& pm = dialog.GetPaintManager();
    pm.FindControl("phone")->SetText(row.phone);
    pm.FindControl("password")->SetText(row.password);
    ASSERT_TRUE(ClickControl(pm, "sumbit_login"));
    host_.Pump();
    EXPECT_EQ(Text(dialog, "error_msg"), row.message);
    // Escape must not close the dialog and Return must not get past the check; the window and the
    // untouched store below show both.
    for (UINT key : {VK_ESCAPE, VK_RETURN}) {
      host_.KeyDown(dialog.GetHWND(), key);
      host_.Pump();
    }
    EXPECT_TRUE(IsWindow(dialog.GetHWND()));
    // A refused login must leave the stored settings as they were.
    EXPECT_TRUE(store_.writes.empty());
    dialog.DestroyWindow();
  }
}

// A saved password the protector cannot read (no Secret Service) is said,
// with why, and the dialog waits for the password instead of counting down.
TEST_F(LoginDialogTest, AnUnreadableSavedPasswordIsSaidAndNoCountdownRuns) {
  // This saved password lacks the "p2:" form of the readable ones in the other tests. The
  // auto-login flag is set, so only the unreadable password can be what holds the countdown back.
  store_.values = {{1, "13800138000"}, {2, "v1:from-another-key"}, {3, "1"}};
  CLoginDialog dialog(store_, protector_);
  ASSERT_TRUE(dialog.CreateDialog());
  dialog.ShowWindow(true, true);
  EXPECT_FALSE(dialog.auto_login_running());
  EXPECT_EQ(Text(dialog, "error_msg"), "无法读取保存的密码：保存的密码无法解密。请输入密码。");
  // The field stays empty and does not show the sealed text, while the phone, which needs no
  // protector, is filled in.
  EXPECT_EQ(Text(dialog, "password"), "");
  EXPECT_EQ(Text(dialog, "phone"), "13800138000");
  EXPECT_TRUE(store_.writes.empty());
  dialog.DestroyWindow();
}

// The protector of a machine without a keyring: the adapter's own reason.
class NoKeyringProtector final : public quorvel::net::ISecretProtector {
 public:
  std::string Protect(int, std::string_view) override { return {}; }
  // An empty result for a saved password that is not empty is how the dialog learns that it cannot
  // be read.
  std::string Unprotect(int, std::string_view) override { return {}; }
  std::string UnreadableReason() const override {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied into a string first, because the pointer from getenv may no longer be valid once the
    // variable is removed.
    const std::string saved = bus != nullptr ? bus : "";
    // Without a session bus address the real adapter gives its no-keyring reason on any machine,
    // including one that has a keyring.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::string reason = SecretProtectorAdapter().UnreadableReason();
    // Set back only if it was there before, so an unset variable stays unset and does not become
    // an empty one.
    if (bus != nullptr) setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    return reason;
  }
};

// The keyring's reason is a long sentence: it wraps whole inside the dialog,
// and the controls below it stay on the dialog, which fits a 1366x768 screen.
TEST_F(LoginDialogTest, TheWholeKeyringSentenceIsLaidOutUncut) {
  struct Row {
    const char* name;
    int theme;
  };
  const Row rows[] = {{"dark", 0}, {"light", 1}, {"blue", 2}};
  const std::string sentence =
      "无法读取保存的密码：没有可用的系统密钥环（Secret Service），解密密码的密钥无法读取。请输入密码。";
  NoKeyringProtector protector;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    quorvel::app::SelectThemePalette(row.theme, quorvel::app::CurrentThemePalette());
    store_.values = {{1, "13800138000"}, {2, "v1:sealed-by-the-keyring"}, {3, "1"}};
    CLoginDialog dialog(store_, protector);
    ASSERT_TRUE(dialog.CreateDialog());
    dialog.ShowWindow(true, true);
    auto& pm = dialog.GetPaintManager();
    // Brings the positions up to date with the message just set, so the rectangles below are not
    // stale.
    pm.UpdateLayout();
    CControlUI* error = pm.FindControl("error_msg");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetText(), sentence);
    EXPECT_FALSE(error->TextOverflows())
        << "cut at width " << error->GetPos().Width() << " height " << error->GetPos().Height();
    // Checked besides the overflow, because a text shortened to fit might not count as
    // overflowing.
    EXPECT_FALSE(error->ElidesText());
    const RECT window = dialog.GetWindowRect();
    EXPECT_LE(window.Width(), 1366);
    EXPECT_LE(window.Height(), 768);
    const RECT client = dialog.GetClientRect();
    for (const char* name :
         {"error_msg", "sumbit_login", "password", "check_autologin", "btn.register_user"}) {
      SCOPED_TRACE(name);
      const RECT rc = pm.FindControl(name)->GetPos();
      EXPECT_GE(rc.top, client.top);
      EXPECT_LE(rc.bottom, client.bottom);
      EXPECT_LE(rc.right, client.right);
      EXPECT_GT(rc.Height(), 0);
    }
    // A message that takes more lines must push the button down: the button may start where the
    // message ends but not above it.
    EXPECT_GE(pm.FindControl("sumbit_login")->GetPos().top, error->GetPos().bottom);
    dialog.DestroyWindow();
  }
  quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
}

// Tab walks the fields and the two controls a keyboard login needs, in the
// order they stand; Shift+Tab goes back; what was typed stays.
TEST_F(LoginDialogTest, TabMovesBetweenTheFieldsAndKeepsWhatWasTyped) {
  CLoginDialog dialog(store_, protector_);
  ASSERT_TRUE(dialog.CreateDialog());
  dialog.ShowWindow(true, true);
  auto& pm = dialog.GetPaintManager();
  // Both fields are emptied first, so the texts compared at the end can only come from the typed
  // keys.
  pm.FindControl("phone")->SetText("");
  pm.FindControl("password")->SetText("");
  pm.FindControl("phone")->SetFocus();
  // The keys go to the window and not to a control, so the text lands in the phone field only if
  // that has the focus.
  host_.TypeText(dialog.GetHWND(), "13800138000");
  // Starting on the phone field, three presses reach the button and the fourth wraps round to the
  // phone again.
  const char* forward[] = {"password", "check_autologin", "sumbit_login", "phone"};
  for (const char* name : forward) {
    host_.KeyDown(dialog.GetHWND(), VK_TAB);
    ASSERT_NE(pm.GetFocus(), nullptr);
    EXPECT_EQ(pm.GetFocus()->GetName(), name);
    if (std::string(name) == "password") host_.TypeText(dialog.GetHWND(), "quorvel123");
  }
  // The focus is on the phone field after the wrap, so the first step back goes round to the
  // button.
  const char* backward[] = {"sumbit_login", "check_autologin", "password"};
  for (const char* name : backward) {
    // The last argument holds Shift down for this key.
    host_.KeyDown(dialog.GetHWND(), VK_TAB, false, true);
    EXPECT_EQ(pm.GetFocus()->GetName(), name);
  }
  EXPECT_EQ(Text(dialog, "phone"), "13800138000");
  EXPECT_EQ(Text(dialog, "password"), "quorvel123");
  EXPECT_TRUE(store_.writes.empty()) << "Tab logs nobody in";
  dialog.DestroyWindow();
}

// A login whose worker the test holds at each step: connecting until `stage`
// reaches 1, logging in until it reaches 2 (or the dialog cancels the calls).
struct HeldLogin {
  // Both counters are atomic because the worker running the login and the test's idle handler use
  // them at the same time.
  std::atomic<int> stage{0};
  std::atomic<int> runs{0};
  std::vector<std::string> answers;  // one per run
  std::vector<std::string> failures;
  // The functions capture `this`, so a HeldLogin must outlive the dialog it is given to. The tests
  // declare it before the dialog, so it is destroyed after it.
  LoginAttempt Attempt() {
    LoginAttempt attempt;
    attempt.run = [this](const quorvel::net::LoginSettings& typed, const LoginAttempt::Progress& progress) {
      const int run = runs++;
      // Waits in steps of 2 ms and asks for cancellation every time; without that, closing the
      // dialog would join a worker that never ends.
      auto hold = [this](int until) {
        while (stage < until && !quorvel::net::CallCancel::Current()->Cancelled())
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
      };
      hold(1);
      progress(LoginAttempt::kLoggingIn, typed.server_address + ":8300");
      hold(2);
      // Back to the start, so that the next run is held again at both steps and does not rush
      // through on the old value.
      stage = 0;
      // An empty answer means success, and so does a run beyond the list. With a reason and then
      // "" in `answers`, run 0 fails and run 1 logs in.
      return run < static_cast<int>(answers.size()) ? answers[run] : std::string();
    };
    attempt.failed = [this](const std::string& reason) { failures.push_back(reason); };
    return attempt;
  }
};

bool StartsWith(const std::string& text, const std::string& head) {
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test; a text shorter than `head` gives false.
  return text.rfind(head, 0) == 0;
}

// The countdown's login fails: the dialog stays up with the reason, after
// telling what it waited on and for how long; a second login from it works.
TEST_F(LoginDialogTest, AFailedAutoLoginLeavesTheDialogOpenWithItsReason) {
  store_.values = {{1, "13800138000"}, {2, "p2:wrong"}, {3, "1"}, {4, "10.0.0.5"}};
  HeldLogin login;
  login.answers = {"账号或密码错误", ""};
  CLoginDialog dialog(store_, protector_);
  dialog.SetLoginAttempt(login.Attempt());
  ASSERT_TRUE(dialog.CreateDialog());
  std::vector<std::string> statuses;
  std::string button_while_waiting;
  bool stayed_open = false;
  host_.SetIdleHandler([&] {
    clock_.Advance(1000);
    // The handler may still be called once the window is gone, and nothing of the dialog may be
    // read or clicked then.
    if (!IsWindow(dialog.GetHWND())) return;
    const std::string status = dialog.StatusText();
    // Only changes are kept, so the list shows the sequence of statuses without repeats.
    if (statuses.empty() || status != statuses.back()) statuses.push_back(status);
    // The worker is let go only after the status was seen, so neither phase can pass unnoticed
    // however fast the worker is.
    if (dialog.login_running() && StartsWith(status, "正在连接 10.0.0.5")) login.stage = 1;
    // The text must already include the waited time, which appears because the clock moves a
    // second on each pass.
    if (dialog.login_running() && StartsWith(status, "正在登录 10.0.0.5:8300（已等待 ")) {
      button_while_waiting = Text(dialog, "sumbit_login");
      login.stage = 2;
    }
    // Needs the worker to have ended, the failure to be reported and the reason to be on screen.
    // `stayed_open` makes the retry happen once.
    if (!dialog.login_running() && login.failures.size() == 1 && status == "账号或密码错误" && !stayed_open) {
      stayed_open = host_.IsShown(dialog.GetHWND());
      dialog.GetPaintManager().FindControl("password")->SetText("quorvel123");
      ClickControl(dialog.GetPaintManager(), "sumbit_login");
    }
  });
  EXPECT_EQ(dialog.ShowModal(), 1u);
  EXPECT_TRUE(stayed_open) << "the dialog was shown with the reason after the failure";
  EXPECT_EQ(login.runs.load(), 2);
  EXPECT_EQ(login.failures, (std::vector<std::string>{"账号或密码错误"}));
  auto seen = [&](const std::string& head) {
    return std::any_of(statuses.begin(), statuses.end(),
                       [&](const std::string& s) { return StartsWith(s, head); });
  };
  EXPECT_TRUE(seen("正在连接 10.0.0.5")) << ::testing::PrintToString(statuses);
  EXPECT_TRUE(seen("正在登录 10.0.0.5:8300（已等待 ")) << ::testing::PrintToString(statuses);
  EXPECT_EQ(button_while_waiting, "取消登录");
  EXPECT_FALSE(dialog.auto_login_running()) << "a failed auto-login is not tried again by itself";
  // The second login's password has replaced "p2:wrong", so what was typed is stored and not what
  // was read at the start.
  EXPECT_EQ(store_.values[2], "p2:quorvel123");
  dialog.DestroyWindow();
}

// A waiting login ends with its calls: from the button (the dialog stays, the
// login cancelled) or the close button (the dialog goes and joins its worker).
TEST_F(LoginDialogTest, AWaitingLoginIsCancelledByTheButtonOrByClosing) {
  struct Case {
    const char* press;
    UINT result;
  } cases[] = {{"sumbit_login", 2u}, {"closebtn", 2u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    // The auto-login flag is left out, so no countdown runs and the handler itself starts the
    // login with a click.
    store_.values = {{1, "13800138000"}, {2, "p2:quorvel123"}, {4, "10.0.0.5"}};
    HeldLogin login;
    // Starting at 1 passes the connecting step at once; nothing ever sets 2, so only a
    // cancellation can end the run.
    login.stage = 1;
    login.answers = {"请求已取消（服务器 10.0.0.5:8300）"};
    CLoginDialog dialog(store_, protector_);
    dialog.SetLoginAttempt(login.Attempt());
    ASSERT_TRUE(dialog.CreateDialog());
    std::string after_cancel;
    int step = 0;
    host_.SetIdleHandler([&] {
      if (!IsWindow(dialog.GetHWND())) return;
      // One click for each step: start the login, cancel it once it is logging in, then close a
      // dialog that is still open.
      if (step == 0) {
        ClickControl(dialog.GetPaintManager(), "sumbit_login");
        step = 1;
      } else if (step == 1 && dialog.StatusText() == "正在登录 10.0.0.5:8300") {
        ClickControl(dialog.GetPaintManager(), c.press);
        step = 2;
      } else if (step == 2 && !dialog.login_running()) {
        after_cancel = dialog.StatusText();
        ClickControl(dialog.GetPaintManager(), "closebtn");
        step = 3;
      }
    });
    EXPECT_EQ(dialog.ShowModal(), c.result);
    dialog.DestroyWindow();
    EXPECT_FALSE(dialog.login_running());
    EXPECT_EQ(login.runs.load(), 1);
    EXPECT_TRUE(login.failures.empty()) << "a cancelled login is no failure";
    // Only this case has a status to check; when the close button was pressed, the dialog went
    // along with its login.
    if (std::string(c.press) == "sumbit_login") {
      EXPECT_EQ(after_cancel, "已取消登录");
    }
  }
}

// A failure's reason, a Chinese sentence of the services with the server's
// address in it, is shown in the screen's language; one it does not know as it came.
TEST_F(LoginDialogTest, AFailuresReasonIsShownInTheScreensLanguage) {
  struct Row {
    const char* reason;
    const char* english;
  } rows[] = {
      {"服务器 10.0.0.5:8300 在 30 秒内没有应答", "Server 10.0.0.5:8300 did not answer within 30 s"},
      {"无法连接服务器 10.0.0.5:8300", "Cannot connect to server 10.0.0.5:8300"},
      {"账号或密码错误", "Wrong account or password"},
      {"服务器 10.0.0.5:8300 在  秒内没有应答", "服务器 10.0.0.5:8300 在  秒内没有应答"},
      {"策略中心维护中", "策略中心维护中"},
  };
  auto& languages = CUiLanguageManager::Instance();
  for (const char* language : {"en-US", "zh-CN"}) {
    languages.SetLanguageByCode(language);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(language) + " " + row.reason);
      store_.values = {{1, "13800138000"}, {2, "p2:quorvel123"}, {4, "10.0.0.5"}};
      HeldLogin login;
      // Starting at 2 passes both holds, so the attempt answers without waiting for the handler.
      login.stage = 2;
      login.answers = {row.reason};
      CLoginDialog dialog(store_, protector_);
      dialog.SetLoginAttempt(login.Attempt());
      ASSERT_TRUE(dialog.CreateDialog());
      host_.SetIdleHandler([&] {
        if (!IsWindow(dialog.GetHWND())) return;
        // Clicks once only. `runs` is raised by the worker, so `login_running` covers the gap
        // before that; a second click on this button would cancel the login.
        if (login.runs == 0 && !dialog.login_running())
          ClickControl(dialog.GetPaintManager(), "sumbit_login");
        // A failed login leaves the dialog open, so the test has to end the modal run itself.
        if (!login.failures.empty()) dialog.Close(2);
      });
      EXPECT_EQ(dialog.ShowModal(), 2u);
      // In Chinese the reason is expected as it came; in English it is the row's translation, with
      // the address and the seconds carried over.
      EXPECT_EQ(dialog.StatusText(), std::string(language) == "en-US" ? row.english : row.reason);
      EXPECT_EQ(login.failures, (std::vector<std::string>{row.reason}))
          << "start-up gets the reason as it came";
      dialog.DestroyWindow();
    }
  }
}

TEST_F(LoginDialogTest, AutoLoginButtonStopsTheCountdown) {
  store_.values = {{1, "13800138000"}, {2, "p2:quorvel123"}, {3, "1"}};
  CLoginDialog dialog(store_, protector_);
  ASSERT_TRUE(dialog.CreateDialog());
  dialog.ShowWindow(true, true);
  // Makes sure a countdown is running, as the click would otherwise prove nothing.
  ASSERT_TRUE(dialog.auto_login_running());
  ASSERT_TRUE(ClickControl(dialog.GetPaintManager(), "btn.auto_login"));
  host_.Pump();
  EXPECT_FALSE(dialog.auto_login_running());
  EXPECT_EQ(Text(dialog, "sumbit_login"), "登  录");
  auto* check = static_cast<CCheckBoxUI*>(dialog.GetPaintManager().FindControl("check_autologin"));
  // The click clears the check box as well as stopping the countdown.
  EXPECT_FALSE(check->GetCheck());
  ASSERT_TRUE(ClickControl(dialog.GetPaintManager(), "btn.auto_login"));
  host_.Pump();
  EXPECT_TRUE(check->GetCheck());
  // The second click sets the check box again but does not start a new countdown in the open
  // dialog.
  EXPECT_FALSE(dialog.auto_login_running());
  dialog.DestroyWindow();
}

TEST_F(LoginDialogTest, RendersInEverySkinAndLanguage) {
  const std::string out = ::testing::TempDir();
  for (int theme : {0, 1, 2}) {
    for (const char* code : {"zh-CN", "en-US"}) {
      // Palette and language are both chosen before the dialog is built, so it is created in the
      // combination being drawn.
      quorvel::app::SelectThemePalette(theme, quorvel::app::CurrentThemePalette());
      CUiLanguageManager::Instance().SetLanguageByCode(code);
      CLoginDialog dialog(store_, protector_);
      ASSERT_TRUE(dialog.CreateDialog());
      CUiLanguageManager::Instance().ApplyToAllWindows();
      // One picture for each of the six combinations, such as login_2_en-US.png, so none
      // overwrites another.
      std::string path = out + "login_" + std::to_string(theme) + "_" + code + ".png";
      ASSERT_TRUE(RenderToPng(dialog.GetHWND(), path).ok());
      // Only tells that something was drawn and written; the colours are checked separately below.
      EXPECT_GT(std::filesystem::file_size(path), 1000u);
      if (std::string(code) == "en-US") {
        EXPECT_EQ(Text(dialog, "sumbit_login"), "Log in");
      }
      // What the user types stands out from the field (as themed, not only by the kit's fallback).
      for (const char* name : {"phone", "password"}) {
        auto* field = dynamic_cast<CEditUI*>(dialog.GetPaintManager().FindControl(name));
        ASSERT_NE(field, nullptr);
        // Measured against the background of the native edit field, which is what the typed text
        // really stands on, and not against the panel.
        EXPECT_GE(ContrastRatio(field->GetTextColor(), field->GetNativeEditBkColor()), kMinTextContrast)
            << name << " skin " << theme;
      }
      // The brand block reads on the panel of every skin (the white one's too).
      const uint32_t panel = quorvel::app::CurrentThemePalette().panelBackground;
      for (const char* name : {"login.brand", "login.slogan", "label.system.name"}) {
        auto* label = dynamic_cast<CLabelUI*>(dialog.GetPaintManager().FindControl(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_GE(ContrastRatio(label->GetTextColor(), panel), 3.0) << name << " skin " << theme;
      }
      dialog.DestroyWindow();
    }
  }
  CUiLanguageManager::Instance().SetLanguageByCode("zh-CN");
}

TEST_F(LoginDialogTest, LanguageSwitchTranslatesAnOpenDialogAndKeepsInput) {
  auto& languages = CUiLanguageManager::Instance();
  // Installed before the dialog is created, so that the dialog's window comes under it.
  languages.InstallWindowHook();
  CLoginDialog dialog(store_, protector_);
  ASSERT_TRUE(dialog.CreateDialog());
  dialog.GetPaintManager().FindControl("phone")->SetText(
      "忘记密码");  // an input that happens to be a source text
  EXPECT_EQ(Text(dialog, "btn.forget_password"), "忘记密码");
  int heard = -1;
  languages.SetLanguageChangedCallback([&](int language) { heard = language; });
  EXPECT_TRUE(languages.SetLanguage(kLangEnUS));
  // Choosing the language already in use changes nothing and says so with false.
  EXPECT_FALSE(languages.SetLanguage(kLangEnUS));
  EXPECT_EQ(heard, kLangEnUS);
  languages.ApplyToAllWindows();
  EXPECT_EQ(Text(dialog, "btn.forget_password"), "Forgot password");
  EXPECT_EQ(Text(dialog, "sumbit_login"), "Log in");
  EXPECT_EQ(Text(dialog, "login.lbl.phone"), "Phone");
  // The phone field holds the same words as the button above, yet only the button is translated:
  // what the user typed is not a label.
  EXPECT_EQ(Text(dialog, "phone"), "忘记密码");
  // Back to Simplified Chinese through the reverse index.
  languages.SetLanguage(kLangZhCN);
  languages.ApplyToAllWindows();
  EXPECT_EQ(Text(dialog, "btn.forget_password"), "忘记密码");
  // The callback writes to the local `heard`, so it must be removed before this test returns; the
  // manager lives on.
  languages.SetLanguageChangedCallback(nullptr);
  dialog.DestroyWindow();
}

// The newest visible window with this title, or null.
CWindowWnd* WindowTitled(HeadlessHost& host, const std::string& title) {
  auto windows = host.VisibleWindows();
  // Walks the list from its end, so the first match is the newest window when several share a
  // title.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    CWindowWnd* window = CWindowWnd::FromHandle(*it);
    if (window != nullptr && window->GetTitle() == title) return window;
  }
  return nullptr;
}

TEST_F(LoginDialogTest, PopupsChooseServerAndQuotePort) {
  CLoginDialog dialog(store_, protector_);
  ASSERT_TRUE(dialog.CreateDialog());
  dialog.ShowWindow(true, true);
  ASSERT_TRUE(ClickControl(dialog.GetPaintManager(), "btn.market_server"));
  host_.Pump();
  CWindowWnd* market = WindowTitled(host_, "MarketServerListPopup");
  ASSERT_NE(market, nullptr);
  // A popup is a window with its own paint manager, so its controls cannot be found through the
  // dialog's.
  ASSERT_TRUE(ClickControl(*CPaintManagerUI::FromWindow(market->GetHWND()), "market_server_9180"));
  host_.Pump();
  EXPECT_EQ(WindowTitled(host_, "MarketServerListPopup"), nullptr);
  ASSERT_TRUE(ClickControl(dialog.GetPaintManager(), "btn.server_address"));
  host_.Pump();
  CWindowWnd* servers = WindowTitled(host_, "ServerListPopup");
  ASSERT_NE(servers, nullptr);
  // The popup's top edge must meet the button's bottom edge, compared in screen coordinates
  // because the button's position is relative to the dialog.
  EXPECT_EQ(servers->GetWindowRect().top,
            dialog
                .ClientToScreen(
                    POINT{0, dialog.GetPaintManager().FindControl("btn.server_address")->GetPos().bottom})
                .y);
  ASSERT_TRUE(ClickControl(*CPaintManagerUI::FromWindow(servers->GetHWND()), "server_live"));
  host_.Pump();
  // The quote server follows to the new host but keeps the port picked before, giving
  // localhost:9180.
  EXPECT_EQ(dialog.GetServerAddress(), "localhost");
  EXPECT_EQ(dialog.GetMarketServerAddress(), "localhost:9180");
  EXPECT_EQ(Text(dialog, "btn.market_server"), "行情2 (localhost:9180)");
  // No saved accounts: the account button opens nothing.
  ASSERT_TRUE(ClickControl(dialog.GetPaintManager(), "btn.account_list"));
  host_.Pump();
  EXPECT_EQ(WindowTitled(host_, "AccountListPopup"), nullptr);
  dialog.DestroyWindow();
}

TEST_F(LoginDialogTest, TheServerListTurnsTlsOffForTheChosenServerOnlyAfterAYes) {
  CLoginDialog dialog(store_, protector_);
  ASSERT_TRUE(dialog.CreateDialog());
  dialog.ShowWindow(true, true);
  // Opens the list and returns its paint manager, or null if the click or the popup failed. Each
  // opening yields a new popup, so the result must be fetched again after the list has closed.
  auto open_servers = [&]() -> CPaintManagerUI* {
    if (!ClickControl(dialog.GetPaintManager(), "btn.server_address")) return nullptr;
    host_.Pump();
    CWindowWnd* servers = WindowTitled(host_, "ServerListPopup");
    return servers != nullptr ? CPaintManagerUI::FromWindow(servers->GetHWND()) : nullptr;
  };
  auto switch_text = [](CPaintManagerUI* popup) { return popup->FindControl("server_tls")->GetText(); };

  CPaintManagerUI* popup = open_servers();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(switch_text(popup), "本机服务器，不加密");  // 127.0.0.1
  // For a server on this machine there is nothing to choose, so the switch only states that and
  // cannot be pressed.
  EXPECT_FALSE(popup->FindControl("server_tls")->IsEnabled());
  // Choosing an entry closes the list, so the next opening shows the address set below.
  ASSERT_TRUE(ClickControl(*popup, "server_live"));
  host_.Pump();

  dialog.SetServerAddress("203.0.113.7");
  popup = open_servers();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(switch_text(popup), "该服务器使用 TLS 加密（点击关闭）");
  // The answer is queued before the click, because the question is asked while the click is being
  // handled.
  dialogs_.QueueMessageBoxAnswer(IDNO);
  ASSERT_TRUE(ClickControl(*popup, "server_tls"));
  host_.Pump();
  ASSERT_EQ(dialogs_.message_boxes().size(), 1u);
  EXPECT_NE(dialogs_.message_boxes()[0].text.find("明文"), std::string::npos);
  // A no leaves both the dialog's choice and the transport setting as they were.
  EXPECT_EQ(dialog.ServerTlsChoice(), CLoginDialog::kTlsOn);
  EXPECT_TRUE(quorvel::net::UsesTls("203.0.113.7:8400"));

  dialogs_.QueueMessageBoxAnswer(IDYES);
  // The same `popup` is used again: pressing the switch leaves the list open, whatever the answer.
  ASSERT_TRUE(ClickControl(*popup, "server_tls"));
  host_.Pump();
  EXPECT_EQ(dialog.ServerTlsChoice(), CLoginDialog::kTlsOff);
  EXPECT_EQ(switch_text(popup), "该服务器未加密（点击开启 TLS）");
  EXPECT_FALSE(quorvel::net::UsesTls("203.0.113.7:8400"));
  EXPECT_TRUE(quorvel::net::UsesTls("203.0.113.8:8400"));  // that server only
  // Stored as the bare host, while the transport is asked with a port: the choice holds for the
  // server and not for one address with its port.
  EXPECT_EQ(store_.ReadValue(quorvel::net::kKeyPlaintextServers), "203.0.113.7");

  ASSERT_TRUE(ClickControl(*popup, "server_tls"));  // back on, without a question
  host_.Pump();
  // Still the two questions from before, so turning encryption on asked nothing.
  EXPECT_EQ(dialogs_.message_boxes().size(), 2u);
  EXPECT_EQ(dialog.ServerTlsChoice(), CLoginDialog::kTlsOn);
  EXPECT_TRUE(quorvel::net::UsesTls("203.0.113.7:8400"));
  dialog.DestroyWindow();
  // The transport setting is process-wide and not reset by the fixture, so it is put back here for
  // the tests that follow.
  quorvel::net::SetTransportSecurity({});
}

// The popups call back into the dialog: each closes before the dialog goes,
// and a press on the dialog closes it without any focus change (a window
// manager may never give it the focus). One is open at a time.
TEST_F(LoginDialogTest, APopupClosesOnAPressOnTheDialogAndNeverOutlivesIt) {
  auto open_popups = [&] {
    int open = 0;
    for (const char* title : {"ServerListPopup", "MarketServerListPopup"}) {
      if (WindowTitled(host_, title) != nullptr) ++open;
    }
    return open;
  };
  const struct {
    const char* button;
    const char* title;
  } popups[] = {{"btn.server_address", "ServerListPopup"}, {"btn.market_server", "MarketServerListPopup"}};
  for (const auto& popup : popups) {
    SCOPED_TRACE(popup.title);
    // Held by pointer so that the dialog can be destroyed in the middle of the test, while a popup
    // is open.
    auto dialog = std::make_unique<CLoginDialog>(store_, protector_);
    ASSERT_TRUE(dialog->CreateDialog());
    dialog->ShowWindow(true, true);
    CPaintManagerUI& pm = dialog->GetPaintManager();
    ASSERT_TRUE(ClickControl(pm, popup.button));
    host_.Pump();
    ASSERT_NE(WindowTitled(host_, popup.title), nullptr);
    // The other button's click first closes this popup.
    ASSERT_TRUE(ClickControl(pm, popup.button == popups[0].button ? popups[1].button : popups[0].button));
    host_.Pump();
    // One open popup, and not the first one by the next check, so it must be the other.
    EXPECT_EQ(open_popups(), 1);
    EXPECT_EQ(WindowTitled(host_, popup.title), nullptr);
    // A press on the dialog's logo closes the other.
    ASSERT_TRUE(ClickControl(pm, "login.brand"));
    host_.Pump();
    EXPECT_EQ(open_popups(), 0);
    // So does a press that starts a drag by the caption.
    ASSERT_TRUE(ClickControl(pm, popup.button));
    host_.Pump();
    ASSERT_EQ(open_popups(), 1);
    // Sent as a message, because a press on the caption is a non-client event and not a click on a
    // control.
    dialog->Dispatch(WM_NCLBUTTONDOWN, HTCAPTION, 0);
    host_.Pump();
    EXPECT_EQ(open_popups(), 0);
    // Open again, then the dialog goes (as when its countdown logs in).
    ASSERT_TRUE(ClickControl(pm, popup.button));
    host_.Pump();
    CWindowWnd* left_open = WindowTitled(host_, popup.title);
    ASSERT_NE(left_open, nullptr);
    // The handle is copied while the popup exists. After the dialog is gone the window object may
    // be gone too, but its handle can still be asked about.
    const HWND hwnd = left_open->GetHWND();
    dialog.reset();
    host_.Pump();
    EXPECT_FALSE(IsWindow(hwnd)) << "the popup outlived its dialog";
    EXPECT_EQ(open_popups(), 0);
  }
}

TEST_F(LoginDialogTest, AccountPopupHeightAndChoice) {
  struct Row {
    size_t accounts;
    int height;
  } rows[] = {{1, 91}, {2, 91}, {3, 130}, {10, 350}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.accounts);
    std::vector<SavedAccount> accounts;
    for (size_t idx = 0; idx < row.accounts; ++idx) {
      // One digit is appended, so the numbers run from 13800138000 to 13800138009 for the largest
      // row and stay at eleven digits.
      accounts.push_back({"1380013800" + std::to_string(idx), "p2:pw" + std::to_string(idx)});
    }
    store_.values[5] = SerializeSavedAccounts(accounts);
    CLoginDialog dialog(store_, protector_);
    ASSERT_TRUE(dialog.CreateDialog());
    dialog.ShowWindow(true, true);
    // The computed height is checked apart from the real window's, so a failure tells whether the
    // sum or the window's placing is wrong.
    EXPECT_EQ(CAccountListPopupWnd::PopupHeight(row.accounts), row.height);
    ASSERT_TRUE(ClickControl(dialog.GetPaintManager(), "btn.account_list"));
    host_.Pump();
    CWindowWnd* popup = WindowTitled(host_, "AccountListPopup");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetWindowRect().Height(), row.height);
    EXPECT_EQ(popup->GetWindowRect().Width(), 240);
    if (row.accounts == 3) {
      // The names count from zero, so account_2 is the third and last entry and fills in
      // 13800138002.
      ASSERT_TRUE(ClickControl(*CPaintManagerUI::FromWindow(popup->GetHWND()), "account_2"));
      host_.Pump();
      EXPECT_EQ(Text(dialog, "phone"), "13800138002");
      EXPECT_EQ(WindowTitled(host_, "AccountListPopup"), nullptr);
    } else {
      // The other rows close the popup without choosing, so that it is gone before the dialog is
      // destroyed.
      popup->Close(IDCANCEL);
      host_.Pump();
    }
    dialog.DestroyWindow();
  }
}

TEST_F(LoginDialogTest, ContextMenuQuitEndsTheLoginLoopWithZero) {
  CLoginDialog dialog(store_, protector_);
  ASSERT_TRUE(dialog.CreateDialog());
  int step = 0;
  host_.SetIdleHandler([&] {
    if (step == 0) {
      RightClickControl(dialog.GetPaintManager(), "login.brand");
      step = 1;
    } else if (CWindowWnd* menu = WindowTitled(host_, "Menu"); menu != nullptr && step == 1) {
      ClickControl(*CPaintManagerUI::FromWindow(menu->GetHWND()), "menu12");
      step = 2;
    } else {
      // Moves the clock whenever there is nothing to click, so that anything waiting for time can
      // go on.
      clock_.Advance(1000);
    }
  });
  // Quitting gives 0, distinct from the 1 of a login and the 2 of the close button in the tests
  // above.
  EXPECT_EQ(dialog.ShowModal(), 0u);
  EXPECT_EQ(step, 2);
  if (IsWindow(dialog.GetHWND())) dialog.DestroyWindow();
  // Destroys windows still open, such as the menu, while the fixture's host is still current.
  for (HWND hwnd : host_.VisibleWindows()) CWindowWnd::FromHandle(hwnd)->DestroyWindow();
}

// Uses the language manager alone, without the fixture, so no host or dialog is involved and the
// catalogues are loaded here.
TEST(UiLanguageCatalogs, FolderBesideTheProgramOverridesTheArchive) {
  const char* src = std::getenv("QUORVEL_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  auto skin = OpenSkinFolder(std::string(src) + "/terminal/skin");
  ASSERT_TRUE(skin.ok());
  const std::string base = ::testing::TempDir() + "lang_override";
  std::filesystem::create_directories(base + "/lang");
  // The file starts with a UTF-8 byte order mark, which must not stop it from being read, and
  // gives "x" a number, which is no translation; "x" therefore comes back as itself below.
  std::ofstream(base + "/lang/en-US.json") << "\xEF\xBB\xBF{\"登  录\": \"Sign in\", \"x\": 5}";
  auto& languages = CUiLanguageManager::Instance();
  languages.LoadCatalogs(base, skin->get());
  languages.SetLanguageByCode("en-US");
  EXPECT_EQ(languages.Translate("登  录"), "Sign in");
  EXPECT_EQ(languages.Translate("x"), "x");
  // This text is not in the folder's file, so it still comes from the archive: the folder replaces
  // single entries and not the whole catalogue.
  EXPECT_EQ(languages.Translate("量化交易终端"), "Quant Trading Terminal");
  EXPECT_EQ(languages.Translate("不在任何目录中"), "不在任何目录中");
  // Codes are matched exactly, including case; a wrongly cased, empty or unknown one falls back to
  // Simplified Chinese.
  for (const char* code : {"EN-US", "", "fr"}) {
    languages.SetLanguageByCode(code);
    EXPECT_EQ(languages.GetLanguage(), kLangZhCN) << code;
  }
  // Loaded again without the folder, so that "Sign in" does not stay in the process-wide manager
  // for later tests.
  languages.LoadCatalogs("", skin->get());
}

}  // namespace
}  // namespace quorvel::app::testing
