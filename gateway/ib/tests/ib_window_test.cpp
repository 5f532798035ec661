// The IB window and its settings dialog as real wx windows on a private Xvfb display.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/init.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "empty_working_folder.h"
#include "fake_strategy_center.h"
#include "gateway_gui_options.h"
#include "gui_capture.h"
#include "quorvel/gateway/ib/ib_main_frame.h"
#include "quorvel/gateway/ib/ib_settings_dialog.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "sandbox/ib/ib_peer.h"
#include "sandbox/ib/mariadb_server.h"
#include "text_fit.h"

namespace quorvel::gateway::ib {
namespace {

// A namespace-scope object, so the environment is registered before the first test body asks it
// for ready().
auto* const kEnvironment = zov::testing::AddGuiEnvironment(testing::GatewayGuiOptions("ib_window_test"));

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the test running. It belongs first in the body, before any window is made.
#define REQUIRE_GUI() \
  if (!kEnvironment->ready()) GTEST_SKIP() << "no Xvfb display"

struct Notice {
  std::string title, text;
};

// Collects the notices in place of the normal display. The hook is one for the whole process and
// holds this pointer, so the destructor clears it before the object is gone. Two recorders alive
// at once would not work: the second takes over the hook, and either one's end removes it.
class NoticeRecorder {
 public:
  NoticeRecorder() {
    SetIbNoticeShower([this](wxWindow*, const wxString& title, const wxString& text) {
      notices.push_back({title.utf8_string(), text.utf8_string()});
    });
  }
  ~NoticeRecorder() { SetIbNoticeShower(nullptr); }
  std::vector<Notice> notices;
};

// A working folder without any ib-dorvan.yml, so the window finds none.
class EmptyFolder : public testing::EmptyWorkingFolder {
 public:
  EmptyFolder() : EmptyWorkingFolder("ib-window-") {}
};

std::string LogText(IbVarnelMainFrame* frame) {
  return frame->m_logText->GetText().utf8_string();
}

// Funds of a large account and a loss: every label, list header and funds
// cell has to be shown whole at the default size, on every tab.
TEST(IbWindow, ShowsEveryTextWholeAtTheDefaultSize) {
  REQUIRE_GUI();
  EmptyFolder folder;
  auto* frame = new IbVarnelMainFrame(IbFrameArgs{});
  frame->Show();
  RunGuiFor(50);
  struct Case {
    const char* name;
    const char* value;
  };
  // The values are 10 and 11 characters long; the minus sign makes the loss the longer of the two.
  const Case cases[] = {{"a million", "1000000.00"}, {"a loss", "-9876543.21"}};
  // Checked before the texts are measured, because what gets cut depends on the window's width.
  EXPECT_EQ(frame->GetSize(), wxSize(1430, 800));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quorvel::gateway::FillGridValues(frame, c.value);
    const auto cuts = quorvel::gateway::FindCutTextsOnEveryPage(frame, [] { RunGuiFor(30); });
    EXPECT_TRUE(cuts.empty()) << quorvel::gateway::Describe(cuts);
  }
  // Destroy() on a top-level window only queues the deletion, so the event loop has to run once
  // more for the frame to go before its folder does.
  frame->Destroy();
  RunGuiFor(20);
}

// Walks one idle window through its start, its payloads and its log. The bus works without a
// running channel, so the lists can be filled by hand.
TEST(IbWindow, WithoutConfigurationNothingStarts) {
  REQUIRE_GUI();
  EmptyFolder folder;
  auto* frame = new IbVarnelMainFrame(IbFrameArgs{});
  frame->Show();
  RunGuiFor(50);
  EXPECT_FALSE(frame->started());
  EXPECT_FALSE(frame->m_logPanel->IsShown());
  EXPECT_NE(LogText(frame).find("[ib-varnel] 未找到 ib-dorvan.yml"), std::string::npos);
  EXPECT_EQ(frame->GetTitle().utf8_string(), "Quorvel — 盈透证券交易网关 · IB · 账户 —");
  EXPECT_EQ(frame->m_tradeServerStatus->GetLabel().utf8_string(), "未连接");
  EXPECT_EQ(frame->m_messageLogStatus->GetLabel().utf8_string(), "0个连接");
  EXPECT_FALSE(frame->m_buyButton->IsEnabled());
  frame->OnMenuCommand(kIdQuery);  // stopped: nothing logged
  EXPECT_EQ(LogText(frame).find("[查询]"), std::string::npos);

  // Payloads fill the grid and lists; an unchanged one leaves them be.
  frame->bus().Publish(ibgw::stIbAccountFundsPayload{"DU123", {{"NetLiquidation", "12.5USD"}}});
  // A filled order still shows in m_pendingOrdersList, and it adds no row to m_tradeList: the
  // checks below expect 1 and 0.
  stStrategyOrder order;
  order.strategy_id = 3;
  order.order_id = 1;
  order.symbol = "AAPL";
  order.order_status = "filled";
  frame->bus().Publish(ibgw::stIbStrategyOrdersPayload{{order}});
  // Two positions go in and one row comes out: the short of -5 stays, while 1e-9 counts as no
  // holding. The quantity shows as "-5", without decimals.
  frame->bus().Publish(ibgw::stIbPositionsPayload{{{"MSFT", "STK", -5, 300}, {"AAPL", "STK", 1e-9, 1}}});
  RunGuiFor(50);
  // The funds text "12.5USD" loses its currency and is shown with two decimals.
  EXPECT_EQ(frame->m_fundsGrid->GetCellValue(1, 0).utf8_string(), "12.50");
  EXPECT_EQ(frame->m_fundsGrid->GetCellValue(1, 8).utf8_string(), "DU123");
  EXPECT_EQ(frame->m_pendingOrdersList->GetItemCount(), 1);
  EXPECT_EQ(frame->m_tradeList->GetItemCount(), 0);
  ASSERT_EQ(frame->m_positionList->GetItemCount(), 1);
  EXPECT_EQ(frame->m_positionList->GetItemText(0, 2).utf8_string(), "-5");

  // The log panel starts hidden, as checked above, so this shows it for the picture.
  frame->OnMenuCommand(kIdToggleLog);
  RunGuiFor(200);
  const std::string png = ::testing::TempDir() + "ib_window.png";
  const wxImage image = CaptureWindow(frame);
  ASSERT_TRUE(image.SaveFile(png, wxBITMAP_TYPE_PNG));
  std::cout << "window image: " << png << "\n";
  EXPECT_GT(std::filesystem::file_size(png), 1000u);

  // One line more than the log keeps, on top of those already there. Every line ends with a line
  // feed, so the control counts an empty last one: 2501 counted less 1 gives 2500.
  for (int i = 1; i <= 2501; ++i) frame->AppendLogLine(wxString::Format("line %d", i));
  EXPECT_EQ(frame->m_logText->GetLineCount() - 1, 2500);
  frame->Destroy();
  RunGuiFor(20);
}

// Closing takes two steps: the first Close() is refused while the shutdown runs, and the window
// later destroys itself. The fake centre must then hold a single report, although Close() was
// called twice.
TEST(IbWindow, CloseIsVetoedAndReportsTheExitOnce) {
  REQUIRE_GUI();
  EmptyFolder folder;
  quorvel::gateway::testing::FakeStrategyCenter centre;
  // The stream is a temporary that ends with the statement, so the file is flushed and closed
  // before the frame reads it.
  const std::string config = folder.path("ib-dorvan.yml").string();
  // IB is not listening: the channel stays idle, the window still reports its exit.
  std::ofstream(config) << "brand:\n  display_name: Tavrino\n"
                        << "trading_center:\n  server: ws://127.0.0.1:1/\n  investor_id: 205\n  apikey: k\n"
                        << "ib-trade:\n  host: 127.0.0.1\n  port: " << sandbox::ib::FreeLoopbackTcpPort()
                        << "\n  client_id: 0\n  account: DU205\nmysql-server:\n  host: 127.0.0.1\n  port: 1\n"
                        << "  database: d\n  user: u\n  password: p\nstrategy_center:\n  server: "
                        << centre.Address() << "\n";
  IbFrameArgs args;
  args.config_path = config;
  args.has_config = true;
  args.investor_id = 205;
  auto* frame = new IbVarnelMainFrame(args);
  frame->Show();
  RunGuiFor(50);
  EXPECT_EQ(frame->GetTitle().utf8_string(), "Tavrino — 盈透证券交易网关 · IB · DU205");
  EXPECT_NE(LogText(frame).find("[ib-varnel] 通道启动失败"), std::string::npos);
  // The weak reference turns null when the window is deleted, so the loop below can poll it
  // without touching a dead pointer. After that loop frame must not be used.
  wxWeakRef<wxWindow> alive(frame);
  EXPECT_FALSE(frame->Close());
  EXPECT_TRUE(frame->shutting_down());
  EXPECT_NE(LogText(frame).find("[ib-varnel] 正在关闭，请稍候…"), std::string::npos);
  frame->Close();  // vetoed again, nothing new starts
  // Runs the event loop for up to 100 times 50 ms, about 5 seconds, and stops as soon as the
  // window is gone.
  for (int i = 0; i < 100 && alive; ++i) RunGuiFor(50);
  EXPECT_FALSE(alive);
  const auto reports = centre.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].gateway(), "ib");
  EXPECT_EQ(reports[0].investor_id(), 205);
}

// Needs a live IB peer and a live database, both started before the configuration is written
// because their ports go into it. The trading and message centres get ports without a listener,
// and the channel must count as started all the same.
TEST(IbWindow, RunningChannelShowsTheIbLinkAndFollowsItsClose) {
  REQUIRE_GUI();
  EmptyFolder folder;
  sandbox::ib::IbPeer peer;
  sandbox::ib::MariaDbServer db;
  ASSERT_TRUE(peer.Start(0).ok());
  bool db_ok = false;
  // Gives the database up to three attempts and stops at the first that works.
  for (int attempt = 0; attempt < 3 && !db_ok; ++attempt) db_ok = db.Start().ok();
  ASSERT_TRUE(db_ok);
  const std::string config = folder.path("ib-dorvan.yml").string();
  std::ofstream(config) << "trading_center:\n  server: ws://127.0.0.1:" << sandbox::ib::FreeLoopbackTcpPort()
                        << "/\n  investor_id: 3\n  apikey: k\nib-trade:\n  host: 127.0.0.1\n  port: "
                        << peer.port()
                        << "\n  client_id: 0\n  account: DU3\nmysql-server:\n  host: 127.0.0.1\n  port: "
                        << db.port() << "\n  database: " << db.options().database
                        << "\n  user: " << db.options().user << "\n  password: " << db.options().password
                        << "\nmessage_center:\n  server: ws://127.0.0.1:"
                        << sandbox::ib::FreeLoopbackTcpPort() << "\n";
  // No path is passed: the frame finds ib-dorvan.yml in the working folder by itself, unlike the
  // close test, which names the file in its arguments.
  auto* frame = new IbVarnelMainFrame(IbFrameArgs{});
  frame->Show();
  RunGuiFor(50);
  ASSERT_TRUE(frame->started()) << LogText(frame);
  EXPECT_EQ(frame->m_tradeServerStatus->GetLabel().utf8_string(), "已连接");
  EXPECT_EQ(frame->m_tradeServerStatus->GetForegroundColour(), wxColour(54, 186, 90));
  EXPECT_EQ(frame->m_messageLogStatus->GetLabel().utf8_string(), "1个连接");
  frame->OnMenuCommand(kIdQuery);
  EXPECT_NE(LogText(frame).find("[查询] 已请求 IB 账户与持仓刷新"), std::string::npos);
  // IB closes the link: the strip follows.
  ASSERT_TRUE(peer.WaitForConnections(1, 2000));
  peer.CloseConnection(0);
  // Polls with RunGuiFor for up to 2 seconds, not with a plain sleep, since the label can change
  // only while the event loop runs. FromUTF8 keeps the comparison independent of the locale.
  for (int i = 0; i < 100 && frame->m_tradeServerStatus->GetLabel() != wxString::FromUTF8("未连接"); ++i) {
    RunGuiFor(20);
  }
  EXPECT_EQ(frame->m_tradeServerStatus->GetLabel().utf8_string(), "未连接");
  EXPECT_EQ(frame->m_messageLogStatus->GetLabel().utf8_string(), "0个连接");
  frame->OnMenuCommand(kIdStop);
  EXPECT_FALSE(frame->started());
  frame->Destroy();
  RunGuiFor(20);
}

// Each test gets a new fixture, so it starts with an empty folder and no notices. Both members
// exist before REQUIRE_GUI is reached.
class IbSettingsDialogTest : public ::testing::Test {
 protected:
  EmptyFolder folder_;
  NoticeRecorder recorder_;
};

TEST_F(IbSettingsDialogTest, NewFileGetsDefaultsInOrder) {
  REQUIRE_GUI();
  const std::string path = folder_.path("ib-dorvan.yml").string();
  auto* dialog = new IbVarnelSettingsDialog(nullptr, path);
  EXPECT_TRUE(recorder_.notices.empty());
  EXPECT_EQ(dialog->Collect().config.ib_port, 4001);
  // Sends the settings through the controls and back: client id 0 is a valid value and must
  // survive, while investor id 0 is raised to the control's minimum of 1.
  LoadedIbConfig settings = dialog->Collect();
  settings.config.client_id = 0;
  settings.config.investor_id = 0;  // below the control's range
  dialog->Fill(settings);
  EXPECT_EQ(dialog->Collect().config.client_id, 0);
  EXPECT_EQ(dialog->Collect().config.investor_id, 1);
  // Called directly, without a modal loop, so the outcome is read from the return code and the
  // recorded notice.
  dialog->OnSave();
  ASSERT_EQ(recorder_.notices.size(), 1u);
  EXPECT_EQ(recorder_.notices[0].title, "盈透证券网关");
  EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
  const YAML::Node root = YAML::LoadFile(path);
  // Iterating the loaded map follows the order in the file, so this compares the order of the
  // sections as well as their names.
  std::vector<std::string> keys;
  for (const auto& item : root) keys.push_back(item.first.as<std::string>());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "trading_center", "ib-trade", "mysql-server",
                                            "message_center", "strategy_center"}));
  EXPECT_EQ(root["name"].as<std::string>(), "ib-dorvan");
  EXPECT_EQ(root["ib-trade"]["client_id"].as<int>(), 0);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits. Only the owner may read or write the file, which holds the
  // API key and the database password.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  dialog->Show();
  RunGuiFor(150);
  EXPECT_TRUE(CaptureWindow(dialog).SaveFile(::testing::TempDir() + "ib_settings.png", wxBITMAP_TYPE_PNG));
  dialog->Destroy();
}

// Saves twice from the same dialog: first against a read-only file, then with the mode restored.
// The failure must leave the dialog usable and its return code other than wxID_OK.
TEST_F(IbSettingsDialogTest, ReadOnlyFileIsAnErrorAndOtherKeysSurvive) {
  REQUIRE_GUI();
  const std::string path = folder_.path("ib-dorvan.yml").string();
  std::ofstream(path) << "ib-trade:\n  port: 7497\n  enabled: true\nextra: kept\n";
  ::chmod(path.c_str(), 0444);
  auto* dialog = new IbVarnelSettingsDialog(nullptr, path);
  EXPECT_EQ(dialog->Collect().config.ib_port, 7497);
  dialog->OnSave();
  ASSERT_EQ(recorder_.notices.size(), 1u);
  EXPECT_EQ(recorder_.notices[0].title, "错误");
  EXPECT_EQ(recorder_.notices[0].text, "无法写入: " + path);
  EXPECT_NE(dialog->GetReturnCode(), wxID_OK);
  ::chmod(path.c_str(), 0644);
  dialog->OnSave();
  EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
  const YAML::Node root = YAML::LoadFile(path);
  // Saving merges into the existing file: keys the dialog has no field for stay, both at the top
  // level and inside a section it does write.
  EXPECT_EQ(root["extra"].as<std::string>(), "kept");
  EXPECT_TRUE(root["ib-trade"]["enabled"].as<bool>());
  dialog->Destroy();
}

}  // namespace
}  // namespace quorvel::gateway::ib
