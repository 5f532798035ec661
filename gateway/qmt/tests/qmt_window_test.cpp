// The QMT window and its settings dialog as real wx windows on a private Xvfb display.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/init.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>

#include "empty_working_folder.h"
#include "gateway_gui_options.h"
#include "gui_capture.h"
#include "quorvel/gateway/qmt/qmt_main_frame.h"
#include "quorvel/gateway/qmt/qmt_notices.h"
#include "quorvel/gateway/qmt/qmt_settings_dialog.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/dialogs.h"
#include "text_fit.h"

namespace quorvel::gateway::qmt {
namespace {

// Drives the gateway window and its settings dialog as live widgets. The window tests publish
// order and snapshot payloads on the frame's bus, run the GUI loop briefly so handlers can act,
// then read the lists, grids and log. The dialog tests call OnSave directly and judge it by the
// recorded notices, the return code and the YAML on disk. Without a display the tests are skipped,
// not failed.
auto* const kEnvironment = zov::testing::AddGuiEnvironment(testing::GatewayGuiOptions("qmt_window_test"));

// A macro because GTEST_SKIP returns from the function it stands in; in a helper function it would
// leave just the helper and the test body would run on.
#define REQUIRE_GUI() \
  if (!kEnvironment->ready()) GTEST_SKIP() << "no Xvfb display"

struct Notice {
  std::string title;
  std::string text;
};

// Replaces the notice display while it lives. Create it before the code that may raise a notice,
// since earlier ones are not recorded.
class NoticeRecorder {
 public:
  NoticeRecorder() {
    SetNoticeShower([this](wxWindow*, const wxString& title, const wxString& text, NoticeKind) {
      notices.push_back({title.utf8_string(), text.utf8_string()});
    });
  }
  // The installed lambda holds this, so it has to be removed before notices is destroyed.
  ~NoticeRecorder() { SetNoticeShower(nullptr); }
  std::vector<Notice> notices;
};

// A working folder without any stock-gateway.yml, so the window finds none.
class EmptyFolder : public testing::EmptyWorkingFolder {
 public:
  EmptyFolder() : EmptyWorkingFolder("qmt-window-") {}
};

// Builds an order for 100 whose side follows from the id and whose trade fields follow from the
// fill. Order(12, "Filled", 100) is a sell with 0 left, trade price 10.5 and broker id 555;
// Order(11, "Submitted", 0) is a buy with 100 left and no broker id.
router_core::stQmtOrder Order(int id, const std::string& status, int filled) {
  router_core::stQmtOrder o;
  o.strategy_id = 3;
  o.order_id = id;
  o.external_id = id;
  o.symbol = "sh600000";
  o.buy_sell = id % 2 ? 'B' : 'S';
  o.price = 10.5;
  o.qty = 100;
  o.order_type = "LMT";
  o.volume_traded = filled;
  o.volume_total = 100 - filled;
  o.trade_qty = filled;
  o.trade_price = filled ? 10.5 : 0;
  o.status = status;
  o.qmt_order_id = filled ? "555" : "";
  o.create_time = "2026-Dec-17 09:31:05.123456";
  return o;
}

class QmtWindowTest : public ::testing::Test {
 protected:
  // With no display frame_ stays null and the test body still runs, so a test has to call
  // REQUIRE_GUI before it touches the frame.
  void SetUp() override {
    if (!kEnvironment->ready()) return;
    frame_ = new QmtVarnelMainFrame(QmtFrameArgs{});
    frame_->Show();
    RunGuiFor(50);
  }
  void TearDown() override {
    // Destroy on a top-level window defers the deletion to the event loop, so the loop runs
    // briefly afterwards.
    if (frame_) frame_->Destroy();
    if (kEnvironment->ready()) RunGuiFor(20);
  }
  // As a member it is built before SetUp creates the frame, so the frame's search for a
  // configuration file starts in an empty folder.
  EmptyFolder folder_;
  QmtVarnelMainFrame* frame_ = nullptr;
};

TEST_F(QmtWindowTest, StartsStoppedWithTheLogHiddenAndToggles) {
  REQUIRE_GUI();
  EXPECT_FALSE(frame_->channel_running());
  EXPECT_NE(frame_->m_logText->GetText().utf8_string().find("[qmt-varnel] 未找到配置文件"),
            std::string::npos);
  EXPECT_FALSE(frame_->m_logPanel->IsShown());
  EXPECT_EQ(frame_->ViewMenuItems()[0].label.utf8_string(), "显示日志(&D)");
  frame_->OnMenuCommand(kIdToggleLog);
  EXPECT_TRUE(frame_->m_logPanel->IsShown());
  EXPECT_EQ(frame_->ViewMenuItems()[0].label.utf8_string(), "隐藏日志(&D)");
  frame_->OnMenuCommand(kIdToggleLog);
  EXPECT_FALSE(frame_->m_logPanel->IsShown());
  EXPECT_EQ(frame_->GetTitle().utf8_string(), "Quorvel — 股票交易网关 · QMT · 交易账号 —");
  EXPECT_FALSE(frame_->m_buyButton->IsEnabled());
  EXPECT_TRUE(frame_->m_queryButton->IsEnabled());
}

TEST_F(QmtWindowTest, OrdersRedrawOnlyOnChangeAndFilledOrdersAreTrades) {
  REQUIRE_GUI();
  stockgw::stStockStrategyOrdersPayload payload;
  payload.orders = {Order(11, "Submitted", 0)};
  payload.recent = {Order(12, "Filled", 100), Order(13, "Canceled", 0)};
  frame_->bus().Publish(payload);
  RunGuiFor(30);
  const int refreshes = frame_->order_list_refreshes();
  // One current order plus two recent ones. Order 11 alone is pending and 12 alone has a filled
  // quantity, so the cancelled 13 stays out of both trade lists.
  EXPECT_EQ(frame_->m_allOrdersList->GetItemCount(), 3);
  EXPECT_EQ(frame_->m_pendingOrdersList->GetItemCount(), 1);
  ASSERT_EQ(frame_->m_tradeList->GetItemCount(), 1);
  ASSERT_EQ(frame_->m_closedTradeList->GetItemCount(), 1);
  EXPECT_EQ(frame_->m_tradeList->GetItemText(0, 0).utf8_string(), "555");
  // The month name becomes a number and the fraction of a second is dropped. All three orders
  // share this time, so it does not matter which one row 0 shows.
  EXPECT_EQ(frame_->m_allOrdersList->GetItemText(0, 11).utf8_string(), "2026-12-17 09:31:05");
  frame_->bus().Publish(payload);  // the same book again
  RunGuiFor(30);
  EXPECT_EQ(frame_->order_list_refreshes(), refreshes);

  // The filter buttons ask the radio bar.
  EXPECT_TRUE(frame_->m_orderFilterBar->IsSelected(kIdFilterAll));
  EXPECT_FALSE(frame_->m_orderFilterBar->IsSelected(kIdToggleLog));
}

TEST_F(QmtWindowTest, SnapshotFillsFundsAndPositionsAndAPngIsKept) {
  REQUIRE_GUI();
  // The zero total_assets counts as missing, so the total is derived: 1000.5 + 2000 = 3000.50. The
  // account names no profit either, so its 50.00 comes from the position, and 50 on a cost of 100
  // x 10 agrees with the 5.00% shown.
  frame_->bus().Publish(stockgw::stStockLiveSnapshotPayload{
      R"({"account_id":"829315726084","account":[{"m_dAvailable":1000.5,"m_dMarketValue":2000,"total_assets":0}],)"
      R"("positions":[{"m_strInstrumentID":"600000","m_strInstrumentName":"浦发银行","m_nVolume":100,)"
      R"("m_dOpenPrice":10,"m_dLastPrice":10.5,"m_dPositionProfit":50}]})"});
  stockgw::stStockStrategyOrdersPayload payload;
  payload.orders = {Order(11, "Submitted", 0)};
  payload.recent = {Order(12, "Filled", 100)};
  frame_->bus().Publish(payload);
  // Coming last, the unreadable snapshot must add a log line yet leave the funds, position and
  // status from the good one in place.
  frame_->bus().Publish(stockgw::stStockLiveSnapshotPayload{"{broken"});
  RunGuiFor(100);
  EXPECT_EQ(frame_->m_fundsGrid->GetCellValue(1, 1).utf8_string(), "3000.50");
  EXPECT_EQ(frame_->m_fundsGrid->GetCellValue(1, 4).utf8_string(), "50.00");
  ASSERT_EQ(frame_->m_positionList->GetItemCount(), 1);
  EXPECT_EQ(frame_->m_positionList->GetItemText(0, 8).utf8_string(), "5.00%");
  EXPECT_NE(frame_->m_logText->GetText().utf8_string().find("[快照解析错误] "), std::string::npos);
  EXPECT_EQ(frame_->m_tradeServerStatus->GetLabel().utf8_string(), "快照已更新");
  frame_->OnMenuCommand(kIdToggleLog);
  RunGuiFor(200);
  const std::string png = ::testing::TempDir() + "qmt_window.png";
  ASSERT_TRUE(CaptureWindow(frame_).SaveFile(png, wxBITMAP_TYPE_PNG));
  std::cout << "window image: " << png << "\n";
}

// Funds as a live account of a million shows them; every label, header and
// funds cell has to be shown whole at the default size.
TEST_F(QmtWindowTest, ShowsEveryTextWholeAtTheDefaultSize) {
  REQUIRE_GUI();
  struct Case {
    const char* name;
    const char* account;
  };
  // The loss row adds a minus sign to a seven-digit amount, so -1234567.89 needs one character
  // more than 1000000.00.
  const Case cases[] = {
      {"a million", R"({"m_dBalance":1000000.00,"m_dAvailable":1000000.00,"m_dMarketValue":1000000.00,)"
                    R"("m_dPositionProfit":1000000.00,"m_dFrozenCash":1000000.00,"m_dCommission":10000.00})"},
      {"a loss", R"({"m_dBalance":9876543.21,"m_dAvailable":8765432.10,"m_dMarketValue":7654321.09,)"
                 R"("m_dPositionProfit":-1234567.89,"m_dFrozenCash":6543210.98,"m_dCommission":12345.67})"},
  };
  // Whether a text is cut depends on the window size, so the size is pinned before the search.
  EXPECT_EQ(frame_->GetSize(), wxSize(1430, 800));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame_->bus().Publish(stockgw::stStockLiveSnapshotPayload{
        std::string(R"({"account_id":"829315726084","account":[)") + c.account + "]}"});
    RunGuiFor(50);
    const auto cuts = FindCutTextsOnEveryPage(frame_, [] { RunGuiFor(30); });
    EXPECT_TRUE(cuts.empty()) << Describe(cuts);
  }
}

TEST_F(QmtWindowTest, LogKeepsTheLast2500Lines) {
  REQUIRE_GUI();
  frame_->m_logText->ClearAll();
  for (int i = 1; i <= 2501; ++i) frame_->AppendLogLine(wxString::Format("line %d", i));
  EXPECT_EQ(frame_->m_logText->GetLineCount() - 1, 2500);
  EXPECT_EQ(frame_->m_logText->GetLineText(0).utf8_string(), "line 2");
}

TEST_F(QmtWindowTest, SyncRefusesWithoutARunningChannel) {
  REQUIRE_GUI();
  NoticeRecorder recorder;
  frame_->OnMenuCommand(kIdSyncAccount);
  ASSERT_EQ(recorder.notices.size(), 1u);
  EXPECT_EQ(recorder.notices[0].text, "请先启动交易网关并等待账户数据刷新后再同步。");
  std::string message;
  // Starts at -1 so that the 0 checked below shows the refusal wrote the count itself.
  int32_t synced = -1;
  EXPECT_FALSE(frame_->CollectAccountPositions(3, "k", message, synced));
  EXPECT_EQ(message, "请先启动交易网关");
  EXPECT_EQ(synced, 0);
}

TEST(QmtMessageDialog, KeepsItsCreatedSize) {
  REQUIRE_GUI();
  wxDialog* dialog = CreateMessageDialogPreview(nullptr, "关于", wxString('x', 2000));
  dialog->Show();
  RunGuiFor(30);
  EXPECT_EQ(dialog->GetSize(), wxSize(480, 200));
  dialog->Destroy();
}

class QmtSettingsDialogTest : public ::testing::Test {
 protected:
  EmptyFolder folder_;
  // Present before a dialog is built, because the constructor itself can raise a notice; the
  // counts in the tests include that one.
  NoticeRecorder recorder_;
};

TEST_F(QmtSettingsDialogTest, NewFileGetsDefaultsAndIsWritten) {
  REQUIRE_GUI();
  const std::string path = folder_.path("stock-gateway.yml").string();
  auto* dialog = new QmtVarnelSettingsDialog(nullptr, path);
  ASSERT_EQ(recorder_.notices.size(), 1u);
  EXPECT_EQ(recorder_.notices[0].text, "未能读取 YAML，已填入默认项；可直接修改后保存。");
  dialog->OnSave();
  ASSERT_EQ(recorder_.notices.size(), 2u);
  EXPECT_EQ(recorder_.notices[1].text, "已保存配置。\n若网关正在运行，请停止后重新启动以载入新配置。");
  EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
  EXPECT_EQ(YAML::LoadFile(path)["strategy_router"]["investor_id"].as<int>(), 10026);
  dialog->Show();
  RunGuiFor(150);
  EXPECT_TRUE(CaptureWindow(dialog).SaveFile(::testing::TempDir() + "qmt_settings.png", wxBITMAP_TYPE_PNG));
  dialog->Destroy();
}

TEST_F(QmtSettingsDialogTest, ReadOnlyFileKeepsTheDialogOpen) {
  REQUIRE_GUI();
  const std::string path = folder_.path("stock-gateway.yml").string();
  // The ~ is a YAML null, which has to load as an empty host and not as text. The key extra has to
  // survive the later save, so saving must keep what the document already holds.
  std::ofstream(path) << "redis:\n  host: ~\n  port: 6380\nextra: kept\n";
  ::chmod(path.c_str(), 0444);
  auto* dialog = new QmtVarnelSettingsDialog(nullptr, path);
  EXPECT_TRUE(recorder_.notices.empty());
  EXPECT_EQ(dialog->Collect().redis_host, "");
  EXPECT_EQ(dialog->Collect().redis_port, 6380);
  dialog->OnSave();
  ASSERT_EQ(recorder_.notices.size(), 1u);
  EXPECT_EQ(recorder_.notices[0].title, "错误");
  EXPECT_EQ(recorder_.notices[0].text, "无法写入文件: " + path);
  EXPECT_NE(dialog->GetReturnCode(), wxID_OK);
  ::chmod(path.c_str(), 0644);
  // The same dialog object saves once the file is writable, so a failed attempt must leave it
  // usable.
  dialog->OnSave();
  EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
  EXPECT_EQ(YAML::LoadFile(path)["extra"].as<std::string>(), "kept");
  dialog->Destroy();
}

TEST_F(QmtSettingsDialogTest, EmptyPathAsksForOneAndACancelWritesNothing) {
  REQUIRE_GUI();
  auto* dialog = new QmtVarnelSettingsDialog(nullptr, "");
  ASSERT_EQ(recorder_.notices.size(), 1u);
  EXPECT_EQ(recorder_.notices[0].text, "未找到配置文件路径，保存时将提示选择 stock-gateway.yml 路径。");
  // An empty string from the chooser means a cancel: OnSave then raises no further notice.
  QmtVarnelSettingsDialog::SetPathChooserForTests([] { return std::string(); });
  dialog->OnSave();
  EXPECT_EQ(recorder_.notices.size(), 1u);
  const std::string chosen = folder_.path("chosen.yml").string();
  QmtVarnelSettingsDialog::SetPathChooserForTests([chosen] { return chosen; });
  dialog->OnSave();
  // The chooser is static and would stay in place for later dialogs, so it is cleared here.
  QmtVarnelSettingsDialog::SetPathChooserForTests(nullptr);
  EXPECT_EQ(dialog->GetConfigPath(), chosen);
  EXPECT_TRUE(std::filesystem::exists(chosen));
  dialog->Destroy();
}

}  // namespace
}  // namespace quorvel::gateway::qmt
