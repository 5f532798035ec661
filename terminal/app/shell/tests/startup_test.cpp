// Start-up in-process on the headless host against a sandbox on its fixed
// ports: a refused login keeps the login dialog with the refusal and opens no
// main window; a dead server shows the connection text without hanging; a good login reaches the main
// window and the user data.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "app/dialog_kit/brand.h"
#include "app/password_protection.h"
#include "app/shell/login_dialog.h"
#include "app/shell/login_popups.h"
#include "app/shell/terminal_startup.h"
#include "net/transport_security.h"
#include "program_test_support.h"
#include "zov/clock.h"
#include "zov/os/data_protector.h"
#include "zov/settings/local_data_processor.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::app::testing {
namespace {

using namespace zov::uikit;

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* src = std::getenv("QUORVEL_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    ASSERT_TRUE(home_.Create("quorvel-startup"));
    // The password protector and wt.dat live under this HOME only.
    ::setenv("HOME", home_.home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_.home + "/.config").c_str(), 1);
    auto skin = OpenSkinFolder(std::string(src) + "/terminal/skin");
    ASSERT_TRUE(skin.ok());
    SetProcessSkin(*skin);
    SetCurrentHost(&host_);
    SetMessageBoxService(&dialogs_);
    // The countdown runs on the test clock; any main window is closed at once,
    // and so is a login dialog that shows why its login failed.
    host_.SetIdleHandler([this] {
      clock_.Advance(1000);
      CloseWindowsOnceDone();
    });
  }
  void CloseWindowsOnceDone() {
    for (HWND hwnd : host_.VisibleWindows()) {
      CWindowWnd* w = CWindowWnd::FromHandle(hwnd);
      if (w != nullptr && w->GetTitle() == "Quorvel量化交易终端") w->Close(1);
      auto* login = dynamic_cast<CLoginDialog*>(w);
      if (login != nullptr && !login->login_running() && !login->auto_login_running() &&
          !login->StatusText().empty() && dialog_reason_.empty()) {
        dialog_reason_ = login->StatusText();
        dialog_open_after_failure_ = host_.IsShown(hwnd);
        login->Close(2);
      }
    }
  }
  void TearDown() override {
    host_.SetIdleHandler(nullptr);
    SetMessageBoxService(nullptr);
    SetCurrentHost(nullptr);
    SetProcessSkin(nullptr);
  }
  StartupOutcome Run() {
    StartupOptions options;
    options.settings_path = home_.home + "/.config/quorvel/wt.dat";
    return RunTerminal(options);
  }

  TempHome home_;
  zov::ManualClock clock_;
  HeadlessHost host_{clock_};
  ScriptedDialogs dialogs_;
  std::string dialog_reason_;  // the failed login's reason, as the dialog showed it
  bool dialog_open_after_failure_ = false;
};

TEST_F(StartupTest, WrongPasswordKeepsTheDialogWithTheRefusalAndNoMainWindow) {
  FixedPortSandbox sandbox;
  ASSERT_TRUE(sandbox.Start());
  home_.WriteLogin("13800138000", "wrong-password", true, sandbox.host);
  StartupOutcome outcome = Run();
  EXPECT_EQ(outcome.login_result, 2u) << "the dialog stayed until it was closed";
  EXPECT_FALSE(outcome.logged_in);
  EXPECT_FALSE(outcome.main_window_shown);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(dialog_open_after_failure_);
  EXPECT_EQ(dialog_reason_, "账号或密码错误");
  EXPECT_EQ(outcome.login_error, "账号或密码错误");
  EXPECT_TRUE(dialogs_.message_boxes().empty()) << "the reason is in the dialog, not in a box";
}

// The refused auto-login leaves the dialog up; the right password typed
// there then logs in and reaches the main window, in the same run.
TEST_F(StartupTest, AFailedAutoLoginLeavesTheDialogOpenAndTheNextLoginFromItWorks) {
  FixedPortSandbox sandbox;
  ASSERT_TRUE(sandbox.Start());
  home_.WriteLogin("13800138000", "wrong-password", true, sandbox.host);
  std::string refusal;
  host_.SetIdleHandler([&] {
    clock_.Advance(1000);
    for (HWND hwnd : host_.VisibleWindows()) {
      CWindowWnd* w = CWindowWnd::FromHandle(hwnd);
      if (w != nullptr && w->GetTitle() == "Quorvel量化交易终端") w->Close(1);
      auto* login = dynamic_cast<CLoginDialog*>(w);
      if (login == nullptr || login->login_running() || login->StatusText() != "账号或密码错误" ||
          !refusal.empty())
        continue;
      refusal = login->StatusText();
      login->GetPaintManager().FindControl("password")->SetText("quorvel123");
      ClickControl(login->GetPaintManager(), "sumbit_login");
    }
  });
  StartupOutcome outcome = Run();
  EXPECT_EQ(refusal, "账号或密码错误");
  EXPECT_EQ(outcome.login_result, 1u);
  EXPECT_TRUE(outcome.logged_in);
  EXPECT_TRUE(outcome.main_window_shown);
  EXPECT_TRUE(dialogs_.message_boxes().empty());
  EXPECT_EQ(sandbox.world->strategy_center().router().Received("UserLogin").size(), 2u);
}

TEST_F(StartupTest, ARefusedLoginKeepsTheStoredAccount) {
  FixedPortSandbox sandbox;
  ASSERT_TRUE(sandbox.Start());
  home_.WriteLogin("13800138000", "quorvel123", true, sandbox.host);
  // The user types another password before the auto-login fires.
  host_.SetIdleHandler([this] {
    clock_.Advance(1000);
    for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
      if (CControlUI* password = pm->FindControl("password")) {
        if (CControlUI* phone = pm->FindControl("phone")) phone->SetText("13900139000");
        password->SetText("wrong-password");
      }
    }
    CloseWindowsOnceDone();
  });
  StartupOutcome outcome = Run();
  EXPECT_FALSE(outcome.logged_in);
  // The terminal moves the key beside the secrets into a folder of its own.
  zov::os::DataProtector protector(home_.home + "/.config/quorvel-keys", zov::os::KeyStore::kFile,
                                   home_.home + "/.config/quorvel");
  zov::settings::CLocalDataProcessor store;
  ASSERT_TRUE(store.Open(home_.home + "/.config/quorvel/wt.dat"));
  EXPECT_EQ(store.GetValue(1), "13800138000");
  EXPECT_EQ(quorvel::app::PasswordProtection(2, &protector).Unprotect(store.GetValue(2)), "quorvel123");
  store.Close();
}

TEST_F(StartupTest, DeadServerShowsTheConnectionTextWithoutHanging) {
  const std::string host = FindFreeLoopbackAddress();
  ASSERT_FALSE(host.empty());
  home_.WriteLogin("13800138000", "quorvel123", true, host);
  auto started = std::chrono::steady_clock::now();
  StartupOutcome outcome = Run();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40));
  EXPECT_FALSE(outcome.logged_in);
  EXPECT_TRUE(dialogs_.message_boxes().empty());
  EXPECT_TRUE(dialog_open_after_failure_);
  const std::string& text = dialog_reason_;
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text, "账号或密码错误");
  // In this system's words with the server's address, not gRPC's English.
  EXPECT_NE(text.find(host), std::string::npos) << text;
  for (const char* english : {"Deadline", "failed to connect", "No message returned"})
    EXPECT_EQ(text.find(english), std::string::npos) << text;
}

TEST_F(StartupTest, GoodLoginReachesTheMainWindowWithTheStartupSymbols) {
  FixedPortSandbox sandbox;
  ASSERT_TRUE(sandbox.Start());
  home_.WriteLogin("13800138000", "quorvel123", true, sandbox.host);
  StartupOutcome outcome = Run();
  EXPECT_TRUE(outcome.logged_in);
  EXPECT_TRUE(outcome.main_window_shown);
  EXPECT_TRUE(dialogs_.message_boxes().empty());
  ASSERT_GE(outcome.startup_symbols.size(), 3u);
  EXPECT_EQ(outcome.startup_symbols[0], "HSI");
  EXPECT_EQ(outcome.startup_symbols[1], "btcusdt");
  EXPECT_EQ(outcome.startup_symbols[2], "ethusdt");
  EXPECT_GT(outcome.startup_symbols.size(), 100u);
}

TEST(QuotePort, FromTheMarketServerAddress) {
  struct Row {
    const char* address;
    int port;
  } rows[] = {{"127.0.0.1", 9080}, {"127.0.0.1:abc", 9080}, {"a:b:9180", 9180},   {"host:9180", 9180},
              {"host:", 9080},     {"host:99999", 9080},    {"host: 7000x", 7000}};
  for (const Row& row : rows) EXPECT_EQ(QuotePortOfAddress(row.address), row.port) << row.address;
}

}  // namespace
}  // namespace quorvel::app::testing

namespace quorvel::app::testing {
namespace {

// The look-up names the server to log in to, so it is asked as the services
// are: over https wherever their connections are encrypted.
TEST(AddressLookup, IsAskedOverHttpsWhereTheServicesAreEncrypted) {
  const quorvel::net::TransportSecurity before = quorvel::net::CurrentTransportSecurity();
  quorvel::net::TransportSecurity security = before;
  security.remote_hosts = {"127.0.0.7"};
  security.plaintext_hosts = {"10.0.0.9"};
  quorvel::net::SetTransportSecurity(security);
  struct Row {
    const char* host;
    const char* scheme;
  } rows[] = {{"127.0.0.5", "http://"}, {"localhost", "http://"},       {"127.0.0.7", "https://"},
              {"10.0.0.3", "https://"}, {"lookup.example", "https://"}, {"10.0.0.9", "http://"}};
  for (const Row& row : rows) {
    EXPECT_EQ(LookupServerUrl(row.host, "master").rfind(row.scheme, 0), 0u)
        << row.host << ": " << LookupServerUrl(row.host, "master");
  }
  quorvel::net::SetTransportSecurity(before);
}

TEST(AddressLookup, NamedServersFromTheLookupServiceFirstLineOnly) {
  FixedPortSandbox sandbox;
  ASSERT_TRUE(sandbox.Start());
  EXPECT_EQ(LookupServerAddress("master", sandbox.host), sandbox.host);
  EXPECT_EQ(LookupServerAddress("hk_office1", sandbox.host), sandbox.host);
  EXPECT_EQ(LookupServerAddress("nobody", sandbox.host), "");
  sandbox.live.address_lookup->SetAnswer("long", std::string(10000, '1'));
  EXPECT_EQ(LookupServerAddress("long", sandbox.host), "");
  EXPECT_EQ(LookupServerUrl("127.0.0.5", "a b&c"), "http://127.0.0.5:9580/query_ip?name=a%20b%26c");
  struct Row {
    const char* body;
    const char* address;
  } rows[] = {{"  10.1.2.3:8400 \nsecond line", "10.1.2.3:8400"},
              {"\n", ""},
              {"host.example\r\n", "host.example"},
              {"<html>oops</html>", ""},
              {"10.0.0.1:99999", ""},
              {"a b", ""}};
  for (const Row& row : rows) EXPECT_EQ(ParseLookupReply(row.body), row.address) << row.body;
}

}  // namespace
}  // namespace quorvel::app::testing
