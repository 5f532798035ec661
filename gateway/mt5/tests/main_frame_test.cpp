// The MT5 window on a private Xvfb display: its controls at start, manual
// trading over the real bridge and the fake broker, the trading switch, a
// killed bridge, and the settings dialog. Dialogs are answered by a script.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "quorvel/gateway/mt5/mt5_dialogs.h"
#include "quorvel/gateway/mt5/mt5_main_frame.h"
#include "quorvel/gateway/mt5/mt5_payloads.h"
#include "quorvel/gateway/mt5/mt5_settings_dialog.h"
#include "quorvel/gateway/widgets/dark_log_panel.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/input_controls.h"
#include "quorvel/gateway/widgets/report_list.h"
#include "quorvel/gateway/widgets/tab_books.h"
#include "test_files.h"
#include "text_fit.h"
#include "widget_gallery.h"
#include "wx_test_env.h"

namespace quorvel::gateway::mt5 {

// Reads the window's controls for the tests.
struct Mt5FrameInspector {
  // Converts to the generated base by reference, so the accessors below name the controls where
  // they are declared and still act on the same live window.
  static Mt5VarnelFrameBase& B(Mt5VarnelMainFrame* f) { return *f; }
  static wxString Bridge(Mt5VarnelMainFrame* f) { return B(f).m_messageState->GetLabel(); }
  static wxString TradeServer(Mt5VarnelMainFrame* f) { return B(f).m_tradeServerState->GetLabel(); }
  static wxString Router(Mt5VarnelMainFrame* f) { return B(f).m_routerState->GetLabel(); }
  // Goes through the frame's own event bus, so the label may change only after events have run;
  // callers wait for it with WaitUntil.
  static void Publish(Mt5VarnelMainFrame* f, const mt5gw::stMt5RouterStatusPayload& status) {
    f->eventBus_.Publish(status);
  }
  static wxGrid* Grid(Mt5VarnelMainFrame* f) { return B(f).m_accountGrid; }
  // Hands the frame a snapshot as JSON text directly, which lets a test choose the account figures
  // without the broker producing them.
  static void ApplySnapshot(Mt5VarnelMainFrame* f, const std::string& json) { f->ApplySnapshot(json); }
  static GatewayReportListCtrl* Positions(Mt5VarnelMainFrame* f) {
    return B(f).m_positionList->GetListCtrl();
  }
  static GatewayReportListCtrl* Pending(Mt5VarnelMainFrame* f) { return B(f).m_pendingList->GetListCtrl(); }
  static GatewayReportList* Closed(Mt5VarnelMainFrame* f) { return B(f).m_closedList; }
  static GatewayInputBox* Code(Mt5VarnelMainFrame* f) { return B(f).m_codeInput; }
  static GatewaySpinInput* Volume(Mt5VarnelMainFrame* f) { return B(f).m_volumeInput; }
  static GatewaySpinInputDouble* Price(Mt5VarnelMainFrame* f) { return B(f).m_priceInput; }
  static GatewayRadioBar* PriceType(Mt5VarnelMainFrame* f) { return B(f).m_priceTypeBar; }
  static GatewayRadioBar* Ask(Mt5VarnelMainFrame* f) { return B(f).m_askLevelBar; }
  static GatewayRadioBar* Bid(Mt5VarnelMainFrame* f) { return B(f).m_bidLevelBar; }
  static wxPanel* Depth(Mt5VarnelMainFrame* f) { return B(f).m_depthPanel; }
  static DarkLogPanel* Log(Mt5VarnelMainFrame* f) { return B(f).m_logPanel; }
  static wxButton* BuyButton(Mt5VarnelMainFrame* f) { return B(f).m_buyButton; }
  static wxButton* CancelButton(Mt5VarnelMainFrame* f) { return B(f).m_pendingCancelButton; }
};

namespace {

using gateway::testing::Click;
using mt5::testing::TempDir;
using Inspect = Mt5FrameInspector;

// Answers every dialog at once and remembers what it was asked.
struct ScriptedDialogs : Mt5Dialogs {
  // Record appends to both vectors at once, so an index means the same dialog in each and
  // texts.back() belongs to the dialog recorded last.
  std::vector<std::string> titles, texts;
  bool confirm = true;
  std::string save_path;
  // Stands in for the modal loop of a dialog. While it is unset, ShowModal answers wxID_CANCEL, so
  // a test that opens a dialog without a script cancels it instead of blocking.
  std::function<int(wxDialog*)> modal;

  void Message(wxWindow*, const std::string& title, const std::string& text) override { Record(title, text); }
  bool Confirm(wxWindow*, const std::string& title, const std::string& text) override {
    Record(title, text);
    return confirm;
  }
  void Info(wxWindow*, const std::string& title, const std::string& text) override { Record(title, text); }
  void Error(wxWindow*, const std::string& title, const std::string& text) override { Record(title, text); }
  // The file prompt is recorded as a title with an empty text, so Saw can find it. The answer is
  // save_path, which a test must set before the action that asks.
  std::string SaveFile(wxWindow*, const std::string& message, const std::string&,
                       const std::string&) override {
    Record(message, "");
    return save_path;
  }
  std::string OpenFile(wxWindow*, const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  int ShowModal(wxDialog* dialog) override { return modal ? modal(dialog) : wxID_CANCEL; }
  void Record(const std::string& title, const std::string& text) {
    titles.push_back(title);
    texts.push_back(text);
  }
  // Matches the whole title, not a part of it, and looks at everything recorded since the test
  // began.
  bool Saw(const std::string& title) const {
    return std::find(titles.begin(), titles.end(), title) != titles.end();
  }
};

// Polls from the test's own thread and runs the GUI for 20 ms between checks, since the window's
// events are handled on this same thread. A plain sleep here would hold up the change being waited
// for.
bool WaitUntil(const std::function<bool()>& done, int limit_ms = 20000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    RunGuiFor(20);
  }
  // One last check after the deadline counts a condition that became true during the final GUI
  // turn.
  return done();
}

// Gives an empty string when the variable is unset, which SetUp turns into a skip; building a
// std::string from the null pointer would be undefined.
std::string BinDir() {
  const char* dir = std::getenv("QUORVEL_BINARY_DIR");
  return dir != nullptr ? std::string(dir) + "/bin" : std::string();
}

// The bridge processes this test process started.
std::vector<pid_t> BridgeChildren() {
  std::vector<pid_t> found;
  // Linux lists each process as a numeric directory under /proc; other names, such as "self", are
  // passed over.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The second field of stat is the program name in parentheses, and it may itself hold spaces
    // or a ')'. Searching for the last ')' gets past it: in "42 (a) b) S 7" the rest read is "S
    // 7", state S and parent 7. A process that ended since the listing leaves an empty line and is
    // skipped.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    // A killed child stays listed as a zombie, state Z, until it is reaped, so it is not counted
    // as a running bridge.
    if (parent != ::getpid() || state == 'Z') continue;
    std::ifstream cmd(entry.path() / "cmdline");
    // The arguments in cmdline are separated by NUL bytes; the string is built from iterators so
    // that it keeps them all and the search reaches past the interpreter's name to the script.
    std::string args((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
    if (args.find("mt5_bridge.py") != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// SetUp installs the scripted dialogs, then each test that needs the window calls Open with its
// own broker scenario. TearDown destroys the window before it takes the dialogs away, so a
// question asked during shutdown still gets a scripted answer.
class MainFrameTest : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp and the test body is not run, but TearDown still is, with frame_
  // null.
  void SetUp() override {
    if (!gateway::testing::GuiAvailable()) GTEST_SKIP() << "no Xvfb display";
    if (BinDir().empty()) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
    dialogs_ = std::make_shared<ScriptedDialogs>();
    SetDialogs(dialogs_);
  }
  void TearDown() override {
    // The pointer is null when the test was skipped, opened no window, or saw the window destroyed
    // itself. Destroy only schedules a top-level window for deletion, so the GUI has to run a
    // little for it to go.
    if (frame_ != nullptr) {
      frame_->Destroy();
      RunGuiFor(50);
    }
    SetDialogs(nullptr);
  }

  // A window on a config of the fake broker; ports of the services are closed ones.
  void Open(const std::string& scenario = "{}", bool with_config = true) {
    // The account file carries the login from the config, 9001, in its name. It is written and
    // closed before the frame is made, because the channel can start the bridge as soon as the
    // window opens. The scenario is inserted as raw JSON: "{}" gives {"scenario":{}}.
    std::filesystem::create_directories(dir_.path() + "/broker");
    std::ofstream(dir_.path() + "/broker/9001.json") << R"({"scenario":)" << scenario << "}";
    Mt5FrameOptions options;
    if (with_config) {
      options.config_path =
          dir_.Write("mt5-gateway.yml",
                     "mt5: {login: 9001, poll_interval: 1, python_executable: /usr/bin/python3, "
                     "symbols: [EURUSD]}\nstrategy_router: {server: 'ws://127.0.0.1:1'}\n"
                     "strategy_center: {server: '127.0.0.1:1'}\n");
      options.has_config = true;
      options.investor_id = 7;
    }
    // Set with or without a config file: a window opened with none can still start its channel
    // once settings are saved, and that bridge needs the same script directory and fake broker.
    options.channel.executable_dir = BinDir();
    options.channel.extra_env = {{"PYTHONPATH", BinDir() + "/sandbox-python"},
                                 {"QUORVEL_MT5_FAKE_DIR", dir_.path() + "/broker"}};
    // wxWidgets deletes the window after Destroy, so the fixture keeps a plain pointer and must
    // not delete it.
    frame_ = new Mt5VarnelMainFrame(options);
    frame_->Show();
    RunGuiFor(50);
  }

  // The log is converted to UTF-8 to match the literals in the tests. The whole log is searched,
  // so a line written before the latest action satisfies it too.
  bool LogHas(const std::string& text) {
    return frame_->LogText().utf8_string().find(text) != std::string::npos;
  }
  bool WaitLog(const std::string& text) {
    return WaitUntil([&] { return LogHas(text); });
  }
  // This cell of the account grid shows the account id, so the wait ends when account data has
  // reached the window, which is later than the bridge process merely running.
  bool WaitConnected() {
    return WaitUntil([&] { return Inspect::Grid(frame_)->GetCellValue(1, 7) == "9001"; });
  }

  TempDir dir_;
  std::shared_ptr<ScriptedDialogs> dialogs_;
  Mt5VarnelMainFrame* frame_ = nullptr;
};

// With no config file the window opens without a running channel, which is why the buy button must
// still be disabled. The depth and log panels start hidden.
TEST_F(MainFrameTest, ControlsAtStartAndTheLogToggle) {
  Open("{}", /*with_config=*/false);
  EXPECT_TRUE(LogHas("[mt5] 未找到配置文件，请先打开设置"));
  EXPECT_FALSE(frame_->log_visible());
  EXPECT_FALSE(Inspect::Log(frame_)->IsShown());
  ASSERT_EQ(frame_->ViewMenuItems().size(), 1u);
  EXPECT_EQ(frame_->ViewMenuItems()[0].label, wxString::FromUTF8("显示日志(&D)"));
  EXPECT_FALSE(Inspect::Depth(frame_)->IsShown());
  EXPECT_EQ(Inspect::PriceType(frame_)->GetSelection(), kIdPriceLast);
  EXPECT_EQ(Inspect::Ask(frame_)->GetSelection(), 6034);
  EXPECT_EQ(Inspect::Bid(frame_)->GetSelection(), 6035);
  // The closed list allows one selected row, while the positions list allows several.
  EXPECT_TRUE(Inspect::Closed(frame_)->GetListCtrl()->HasFlag(wxLC_SINGLE_SEL));
  EXPECT_FALSE(Inspect::Positions(frame_)->HasFlag(wxLC_SINGLE_SEL));
  EXPECT_FALSE(Inspect::BuyButton(frame_)->IsEnabled()) << "trading waits for the channel";

  // The one view menu item names what the next click will do, so its label changes from show to
  // hide once the log is visible.
  frame_->OnMenuCommand(kIdToggleLog);
  RunGuiFor(50);
  EXPECT_TRUE(Inspect::Log(frame_)->IsShown());
  EXPECT_EQ(frame_->ViewMenuItems()[0].label, wxString::FromUTF8("隐藏日志(&D)"));
  wxStyledTextCtrl* text = Inspect::Log(frame_)->GetTextCtrl();
  EXPECT_GE(Inspect::Log(frame_)->GetSize().GetHeight(), text->TextHeight(0) * 10);
}

// The strip's "策略路由" says what the others say: "已连接" once the trading centre accepted the
// login, never merely that the router is switched on.
// Funds of a large account and a loss: every label, list header and funds
// cell has to be shown whole at the default size, on every tab.
TEST_F(MainFrameTest, ShowsEveryTextWholeAtTheDefaultSize) {
  Open();
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {{"a million", "1000000.00"}, {"a loss", "-9876543.21"}};
  // The text check means something only at the default size, so that size is pinned first.
  EXPECT_EQ(frame_->GetSize(), wxSize(1430, 800));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string v = c.value;
    // The value is inserted without quotes and so parsed as a number, the same one in all six
    // funds fields. The empty lists leave their headers as the list text to be checked.
    Inspect::ApplySnapshot(frame_, R"({"type":"snapshot","account":[{"balance":)" + v + R"(,"equity":)" + v +
                                       R"(,"margin":)" + v + R"(,"free_margin":)" + v +
                                       R"(,"margin_level":)" + v + R"(,"profit":)" + v +
                                       R"(,"currency":"USD","account_id":"9001","server":"Demo"}],)"
                                       R"("positions":[],"orders":[],"deals":[]})");
    RunGuiFor(50);
    // The callback gives the window time to lay itself out while the pages are gone through. The
    // result lists the texts that do not fit, so an empty one is a pass.
    const auto cuts = quorvel::gateway::FindCutTextsOnEveryPage(frame_, [] { RunGuiFor(30); });
    EXPECT_TRUE(cuts.empty()) << quorvel::gateway::Describe(cuts);
  }
}

// The config points the router at a closed port, so the label begins at connecting and the login
// results are published by hand: true shows connected, false shows a failed authentication.
TEST_F(MainFrameTest, TheRouterValueFollowsTheLogin) {
  Open();
  EXPECT_EQ(Inspect::Router(frame_), wxString::FromUTF8("连接中"));
  Inspect::Publish(frame_, mt5gw::stMt5RouterStatusPayload{true});
  ASSERT_TRUE(WaitUntil([&] { return Inspect::Router(frame_) == wxString::FromUTF8("已连接"); }));
  Inspect::Publish(frame_, mt5gw::stMt5RouterStatusPayload{false});
  ASSERT_TRUE(WaitUntil([&] { return Inspect::Router(frame_) == wxString::FromUTF8("认证失败"); }));
}

// Follows one account through a refused order, a market buy, its close, and a resting order that
// is cancelled. Later steps rely on the state the earlier ones leave, such as the empty positions
// list and the contract code already typed.
TEST_F(MainFrameTest, ManualBuyClosesAndLimitOrderCancels) {
  Open(R"({"prices":{"EURUSD":1.0855}})");
  EXPECT_TRUE(LogHas("[mt5] 通道已启动"));
  EXPECT_TRUE(LogHas("[mt5] 已启用托管退出监视（等待 selvane 停止指令）"));
  ASSERT_TRUE(WaitConnected()) << frame_->LogText();
  EXPECT_EQ(Inspect::Bridge(frame_), wxString::FromUTF8("已连接"));
  EXPECT_EQ(Inspect::TradeServer(frame_), wxString::FromUTF8("已连接"));
  EXPECT_EQ(frame_->GetTitle(), wxString::FromUTF8("MT5外汇交易网关  [7]  9001"));

  Inspect::Code(frame_)->SetValue("EURUSD");
  // A volume of 0 has to be refused before anything is submitted. The accepted order below then
  // gets ext=1, so the refused one used up no number.
  Inspect::Volume(frame_)->SetValue(0);
  Click(Inspect::BuyButton(frame_));
  EXPECT_TRUE(LogHas("[mt5] 数量必须大于 0"));
  EXPECT_FALSE(LogHas("[mt5] 已提交"));

  // The volume box counts hundredths of a lot: 100 is logged as 1.00 lot.
  Inspect::Volume(frame_)->SetValue(100);
  Click(Inspect::BuyButton(frame_));
  EXPECT_TRUE(LogHas("[mt5] 已提交 买入 EURUSD 1.00手 ext=1"));
  ASSERT_TRUE(WaitLog("[委托] ext=1 Filled")) << frame_->LogText();
  // The fill is logged from the order's own report, while the positions list is refilled
  // separately, so the row is waited for on its own.
  ASSERT_TRUE(WaitUntil([&] { return Inspect::Positions(frame_)->GetItemCount() == 1; }));
  EXPECT_EQ(Inspect::Positions(frame_)->GetItemText(0, 2), wxString::FromUTF8("买入"));
  EXPECT_EQ(Inspect::Positions(frame_)->GetCellColour(0, 2), GatewayDarkTheme::RiseColour());

  // The window with its log, kept for a look.
  frame_->OnMenuCommand(kIdToggleLog);
  RunGuiFor(200);
  const std::string png =
      std::string(std::getenv("QUORVEL_BINARY_DIR")) + "/test-output/mt5-varnel-window.png";
  std::filesystem::create_directories(std::filesystem::path(png).parent_path());
  const wxImage shot = CaptureWindow(frame_);
  EXPECT_GE(shot.GetWidth(), 1430);
  EXPECT_TRUE(shot.SaveFile(wxString::FromUTF8(png), wxBITMAP_TYPE_PNG));

  // The ticket is read while the row exists, because the list is emptied once the position is
  // closed.
  const std::string ticket = Inspect::Positions(frame_)->GetItemText(0, 0).utf8_string();
  Inspect::Positions(frame_)->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  // Closing works on the selected row and asks first; the scripted dialogs confirm by default, so
  // the order goes out within this call.
  frame_->OnClosePosition();
  EXPECT_TRUE(dialogs_->Saw("确认平仓"));
  EXPECT_TRUE(LogHas("[mt5] 已提交平仓 ticket=" + ticket));
  ASSERT_TRUE(WaitUntil([&] { return Inspect::Positions(frame_)->GetItemCount() == 0; }));

  // A limit buy below the market rests, then "撤单" takes it away.
  Click(Inspect::PriceType(frame_)->GetOptionButton(kIdPriceLimit));
  ASSERT_EQ(Inspect::PriceType(frame_)->GetSelection(), kIdPriceLimit);
  // The market is at 1.0855, so a buy limited to 1.0 is not filled and appears in the pending
  // list.
  Inspect::Price(frame_)->SetValue(1.0);
  Click(Inspect::BuyButton(frame_));
  ASSERT_TRUE(WaitUntil([&] { return Inspect::Pending(frame_)->GetItemCount() == 1; })) << frame_->LogText();
  Inspect::Pending(frame_)->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  // Lets the selection be handled before the cancel button is clicked.
  RunGuiFor(30);
  Click(Inspect::CancelButton(frame_));
  EXPECT_TRUE(WaitUntil([&] { return Inspect::Pending(frame_)->GetItemCount() == 0; })) << frame_->LogText();
}

// The bridge connects normally here, and only the account's trading permission is off. The state
// label has to show that difference, and an order must end in a dialog with nothing submitted.
TEST_F(MainFrameTest, TradingSwitchedOffRefusesOrders) {
  Open(R"({"trade_allowed":false})");
  ASSERT_TRUE(WaitUntil([&] {
    return Inspect::Bridge(frame_) == wxString::FromUTF8("已连接(算法交易关闭)");
  })) << frame_->LogText();
  // A valid code is entered so that the refusal comes from the trading switch and not from an
  // empty field.
  Inspect::Code(frame_)->SetValue("EURUSD");
  Click(Inspect::BuyButton(frame_));
  ASSERT_TRUE(dialogs_->Saw("无法下单"));
  // The assertion above guarantees at least one recorded dialog, so back() has an element to
  // return.
  EXPECT_NE(dialogs_->texts.back().find("算法交易"), std::string::npos);
  EXPECT_FALSE(LogHas("[mt5] 已提交"));
}

TEST_F(MainFrameTest, KilledBridgeComesBackAndListsRefill) {
  Open(R"({"prices":{"EURUSD":1.0855}})");
  ASSERT_TRUE(WaitConnected());
  // The process is found through /proc instead of the channel, so the kill comes from outside and
  // the channel has to notice the loss itself. The count is asserted before the first entry is
  // used.
  const auto children = BridgeChildren();
  ASSERT_EQ(children.size(), 1u);
  ::kill(children[0], SIGKILL);
  ASSERT_TRUE(WaitUntil([&] { return Inspect::Bridge(frame_) == wxString::FromUTF8("未连接"); }));
  EXPECT_EQ(Inspect::TradeServer(frame_), wxString::FromUTF8("未连接"));
  // The count includes the first start, so 2 means exactly one restart.
  ASSERT_TRUE(WaitUntil([&] { return frame_->channel().launches() == 2; }));
  EXPECT_TRUE(WaitUntil([&] { return Inspect::Bridge(frame_) == wxString::FromUTF8("已连接"); }));
  // A connected label alone would not show that the new process takes orders. The buy has to
  // travel through it and come back as a position row.
  Inspect::Code(frame_)->SetValue("EURUSD");
  Click(Inspect::BuyButton(frame_));
  EXPECT_TRUE(WaitUntil([&] { return Inspect::Positions(frame_)->GetItemCount() == 1; }))
      << frame_->LogText();
}

// Close only begins the shutdown: the window remains, disabled, until it is destroyed later, so
// the state in between can be checked here.
TEST_F(MainFrameTest, ClosingAHostedWindowShutsDownInOrder) {
  Open(R"({"prices":{"EURUSD":1.0855}})");
  ASSERT_TRUE(WaitConnected());
  frame_->Close();
  EXPECT_TRUE(frame_->closing());
  EXPECT_FALSE(frame_->IsEnabled());
  EXPECT_TRUE(LogHas("[mt5] 正在关闭，请稍候…"));
  frame_->Close();  // a second close while closing changes nothing
  // Kept to compare addresses only. After destruction the pointer must not be followed, and
  // looking it up in wxWidgets' list of top-level windows does not follow it.
  auto* closed = frame_;
  const bool gone = WaitUntil([&] { return wxTopLevelWindows.Find(closed) == nullptr; }, 10000);
  ASSERT_TRUE(gone) << "the window was not destroyed";
  // Cleared so that TearDown does not call Destroy on a deleted window. The assertion before it
  // returns early if the window is still there, and TearDown then destroys it as usual.
  frame_ = nullptr;
  EXPECT_TRUE(BridgeChildren().empty()) << "the bridge ended with the window";
}

TEST_F(MainFrameTest, SettingsSavedFromNothingRestartTheChannel) {
  Open("{}", /*with_config=*/false);
  // No config path exists yet, so saving has to ask for one. The answer and the modal script must
  // both be in place before OpenSettings, which runs the whole exchange before it returns.
  dialogs_->save_path = dir_.path() + "/saved.yml";
  // Presses save in place of a user and passes back the return code the dialog set, which tells
  // the frame how the dialog ended. The cast holds because the settings dialog is the one opened
  // modally in this test.
  dialogs_->modal = [](wxDialog* dialog) {
    auto* settings = static_cast<Mt5VarnelSettingsDialog*>(dialog);
    settings->OnSave();
    return settings->GetReturnCode();
  };
  frame_->OpenSettings();
  EXPECT_TRUE(dialogs_->Saw("保存 mt5-gateway.yml"));
  ASSERT_TRUE(dialogs_->Saw("MT5 外汇交易网关"));
  EXPECT_EQ(dialogs_->texts.back(), "已保存配置。请停止后重新启动以载入。");
  EXPECT_EQ(frame_->configPath(), dialogs_->save_path);
  std::ifstream saved(dialogs_->save_path);
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  // rfind with position 0 can match only at the very start, so this asks whether the file begins
  // with the name line.
  EXPECT_EQ(text.rfind("name: mt5-gateway", 0), 0u) << text;
  EXPECT_TRUE(LogHas("[mt5] 配置已保存，正在重启通道..."));
  // The window was opened without a config, so a running channel here comes from the save.
  EXPECT_TRUE(frame_->channelRunning());
  EXPECT_TRUE(LogHas("[mt5] 通道已启动"));
}

TEST_F(MainFrameTest, PythonCheckRunsOffTheGuiThreadOnceAtATime) {
  // The probe finds the fake MetaTrader5 module, so nothing is installed.
  setenv("PYTHONPATH", (BinDir() + "/sandbox-python").c_str(), 1);
  Open(R"({"prices":{"EURUSD":1.0855}})");
  // The command returns while the check is still running, which is what the flag on the next line
  // shows.
  frame_->OnMenuCommand(kIdInstallPython);
  EXPECT_TRUE(frame_->pythonCheckRunning());
  // A second request during the check is refused with a log line and not queued; the count of
  // result dialogs at the end stays at 1.
  frame_->OnMenuCommand(kIdInstallPython);
  EXPECT_TRUE(LogHas("[mt5] Python 环境检查进行中，请稍候"));
  ASSERT_TRUE(WaitUntil([&] { return dialogs_->Saw("Python 环境"); })) << frame_->LogText();
  EXPECT_FALSE(frame_->pythonCheckRunning());
  EXPECT_NE(dialogs_->texts.back().find("环境就绪"), std::string::npos) << dialogs_->texts.back();
  EXPECT_EQ(std::count(dialogs_->titles.begin(), dialogs_->titles.end(), "Python 环境"), 1);
  // The variable was set for the whole test process, so it is removed to keep later tests and
  // their child processes from inheriting it.
  unsetenv("PYTHONPATH");
}

// Drives the settings dialog by itself, without a main window. It is created with new because
// Destroy deletes it.
TEST_F(MainFrameTest, SecondCheckWhileBusyDoesNothing) {
  auto* dialog = new Mt5VarnelSettingsDialog(nullptr, "");
  dialog->Show();
  dialog->OnCheckDeps();
  EXPECT_TRUE(dialog->busy());
  const std::string first = dialog->ReportText();
  EXPECT_EQ(first, "正在检测 Python 环境...\n");
  // The marker replaces the report of the running check. A second check would begin by writing its
  // own first line over it, so an unchanged marker shows that none was started.
  dialog->SetReportText("marker");
  dialog->OnCheckDeps();
  EXPECT_EQ(dialog->ReportText(), "marker") << "a second click while busy does nothing";
  EXPECT_TRUE(WaitUntil([&] { return !dialog->busy(); }));
  EXPECT_NE(dialog->ReportText().find("[Python]"), std::string::npos) << dialog->ReportText();
  // A check still running when the dialog closes is dropped.
  dialog->OnCheckDeps();
  dialog->Destroy();
  RunGuiFor(300);
}

}  // namespace
}  // namespace quorvel::gateway::mt5
