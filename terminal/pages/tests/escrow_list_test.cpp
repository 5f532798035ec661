// The trade-escrow investor list against an in-process sandbox strategy
// centre; the local gateway launcher recorded.

#include <gtest/gtest.h>

#include "pages/escrow/escrow_services.h"
#include "pages/frame/page_model.h"
#include "pages_sandbox_support.h"
#include "zov/uikit/list_header_ui.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::pages {
namespace {

using namespace zov::uikit;

// Drives the trade-escrow investor list through the page's own handlers and checks the row cells,
// the held push channels, the message boxes and what the gateway launcher was told. The fixture
// owns one GatewayLog; RecordingGateways writes into it by reference, so a test can flip start_ok
// between calls and read the attempts afterwards. Investors go straight into the sandbox centre's
// state, and OpenPage fills the list as its last step, so a row wanted from the start has to be
// added before it. Handlers that act on a row receive a control from that row, which is why the
// tests pass cells by index.
struct GatewayLog {
  std::vector<std::string> calls;
  // The answer the next Start gives. A failed launch is still recorded in calls, so attempts can
  // be counted apart from successes.
  bool start_ok = true;
};

// Keeps a reference to the log rather than a copy: the object itself is handed over to the
// services, and the log is the test's remaining way to steer and observe it.
class RecordingGateways final : public ILocalGatewayControl {
 public:
  explicit RecordingGateways(GatewayLog& log) : log_(log) {}
  bool Start(const T_TradeInvestor& investor, std::string& message) override {
    // Recorded before the result is decided, so investor 7 gives "start 7" whether or not the
    // launch succeeds.
    log_.calls.push_back("start " + std::to_string(investor.investor_id));
    // The message is written on failure alone; a successful start leaves the caller's string as it
    // was.
    if (!log_.start_ok) message = "找不到 ctp-varnel";
    return log_.start_ok;
  }
  void StopAsync(const T_TradeInvestor& investor, bool remove_config) override {
    // The flag becomes a suffix: "stop 7" for a plain stop, "stop 7 remove" when the configuration
    // goes too. The start/stop and delete tests tell the two apart by it.
    log_.calls.push_back("stop " + std::to_string(investor.investor_id) + (remove_config ? " remove" : ""));
  }

 private:
  GatewayLog& log_;
};

class EscrowListTest : public testing::SandboxPagesTest {
 protected:
  // Writes the record into the centre directly, without the page noticing; a list that is already
  // open shows it after its next read. Returns the id the centre assigned, which channel names and
  // expected calls are built from.
  int AddInvestor(const std::string& gateway, const std::string& mode, const std::string& account,
                  int status = 0) {
    sandbox::InvestorRecord record;
    record.user_id = user_id_;
    record.broker_id = "9999";
    record.broker_name = "模拟期货公司";
    record.trade_account = account;
    // The password and authorisation code hold readable text, so the masking test has something to
    // hide.
    record.trade_password = "secret-password";
    record.auth_code = "secret-code";
    record.app_id = "client_app";
    record.gateway = gateway;
    record.remote_local = mode;
    record.status = status;
    return world_->state().CreateInvestor(record).investor_id;
  }
  // The order matters: the pages must exist before their services can be replaced, and the
  // services are replaced before the page is shown and filled, so that every later start or stop
  // reaches the recorder.
  void OpenPage() {
    LogIn();
    Open();
    pages_->escrow().SetEscrowServices(
        MakeCentreEscrowServices(std::make_shared<RecordingGateways>(gateways_)));
    frame_->SwitchTopPage(kTopPageStrategy);
    frame_->SwitchStrategyPage(kPageTradeEscrow);
    pages_->Escrow().FillTradeEscrowList();
  }
  // Gives null both for a missing list and for an index past the end, and the tests use null to
  // mean "no such row". The list is searched on each call, so a refill between two calls leaves no
  // stale row pointer.
  CContainerUI* Row(int index) {
    auto* list = dynamic_cast<CListUI*>(Find("list.tradeescrow"));
    return list != nullptr ? dynamic_cast<CContainerUI*>(list->GetItemAt(index)) : nullptr;
  }
  // The cast is not checked, so the page must be open. The effects of the selection, channels and
  // page state, are expected as soon as this returns.
  void Select(int index) { dynamic_cast<CListUI*>(Find("list.tradeescrow"))->SelectItem(index, false, true); }

  GatewayLog gateways_;
};

TEST_F(EscrowListTest, RowsHideSecretsAndSelectionFollowsTheSnapshotRules) {
  const int ctp = AddInvestor("ctp", "remote", "880001", 2);
  const int qmt = AddInvestor("qmt", "remote", "310000001");
  OpenPage();
  // Finding row 1 also proves row 0, which the following lines dereference.
  ASSERT_NE(Row(1), nullptr);
  EXPECT_EQ(Row(0)->GetItemAt(4)->GetText(), "******");
  EXPECT_EQ(Row(0)->GetItemAt(6)->GetText(), "******");
  EXPECT_EQ(Row(0)->GetItemAt(10)->GetText(), "运行中");  // any non-zero state runs
  EXPECT_EQ(Row(0)->GetItemAt(11)->GetName(), "btn.tradeescrow.stop");
  // Held straight after the fill, before any row has been selected: a running investor's status is
  // followed regardless of the selection.
  EXPECT_TRUE(channels_.held.count("investorstatus." + std::to_string(ctp)));
  // A caption over every cell, as wide as the cell: a row no longer reads as bare numbers.
  auto* list = dynamic_cast<zov::uikit::CListUI*>(Find("list.tradeescrow"));
  ASSERT_NE(list->GetHeader(), nullptr);
  // Fatal on purpose, because the loop uses the row's cell count to index the header.
  ASSERT_EQ(list->GetHeader()->GetCount(), Row(0)->GetCount());
  for (int cell = 0; cell < Row(0)->GetCount(); ++cell) {
    EXPECT_EQ(list->GetHeader()->GetItemAt(cell)->GetFixedWidth(), Row(0)->GetItemAt(cell)->GetFixedWidth())
        << cell;
  }
  EXPECT_EQ(list->GetHeader()->GetItemAt(0)->GetText(), "投资人ID");

  Select(0);
  // The snapshot channel is keyed by trade account and the log channel by investor id, so one
  // selection holds two differently named channels.
  EXPECT_TRUE(channels_.held.count("accountsnapshot.880001"));
  EXPECT_TRUE(channels_.held.count("investorlog." + std::to_string(ctp)));
  EXPECT_EQ(pages_->page_state().trade_investor_id, ctp);
  Select(1);
  // Moving to the qmt row must release the previous account's channel and hide the panel, while
  // the page state still follows the new row.
  EXPECT_FALSE(channels_.held.count("accountsnapshot.880001"));
  EXPECT_FALSE(Find("panel.tradeescrow.snapshot")->IsVisible());
  EXPECT_EQ(pages_->page_state().trade_investor_id, qmt);

  // A stop push for the status-2 row stops it.
  pages_->Escrow().MarkInvestorStopped(ctp, "");
  // Row 1 is selected at this point, so the push has to find its row by investor id and not by the
  // selection. The button in cell 11 changes along with the status text.
  EXPECT_EQ(Row(0)->GetItemAt(10)->GetText(), "已停止");
  EXPECT_EQ(Row(0)->GetItemAt(11)->GetName(), "btn.tradeescrow.start");
}

TEST_F(EscrowListTest, LocalStartLaunchesTheGatewayAndAFailedLaunchChangesNothing) {
  const int id = AddInvestor("ctp", "local", "880002");
  OpenPage();
  gateways_.start_ok = false;
  // The handler gets just the button, so it must work out the investor from it; the id in the
  // recorded call confirms that it did.
  pages_->Escrow().StartTradeInvestor(Row(0)->GetItemAt(11));
  EXPECT_EQ(Row(0)->GetItemAt(10)->GetText(), "已停止");
  ASSERT_EQ(dialogs_.message_boxes().size(), 1u);
  EXPECT_EQ(dialogs_.message_boxes()[0].caption, "本地启动交易网关");
  // The launcher's own message has to reach the user unchanged.
  EXPECT_EQ(dialogs_.message_boxes()[0].text, "找不到 ctp-varnel");
  gateways_.start_ok = true;
  pages_->Escrow().StartTradeInvestor(Row(0)->GetItemAt(11));
  EXPECT_EQ(Row(0)->GetItemAt(10)->GetText(), "运行中");
  // Cell 11 holds the start button or the stop button depending on state, so the same index serves
  // both handlers.
  pages_->Escrow().StopTradeInvestor(Row(0)->GetItemAt(11));
  EXPECT_EQ(Row(0)->GetItemAt(10)->GetText(), "已停止");
  // Two starts, because the failed launch counts as an attempt, and a stop without " remove",
  // because stopping keeps the configuration.
  EXPECT_EQ(gateways_.calls,
            (std::vector<std::string>{"start " + std::to_string(id), "start " + std::to_string(id),
                                      "stop " + std::to_string(id)}));
}

TEST_F(EscrowListTest, DeleteAsksTheCentreFirstAndOnlyThenStopsTheGateway) {
  const int id = AddInvestor("ctp", "local", "880003");
  OpenPage();
  // Queued ahead of the call, since the handler asks and acts before it returns.
  dialogs_.QueueMessageBoxAnswer(IDCANCEL);
  pages_->Escrow().DeleteTradeInvestor(Row(0)->GetItemAt(13));
  EXPECT_NE(Row(0), nullptr);
  EXPECT_TRUE(gateways_.calls.empty());
  dialogs_.QueueMessageBoxAnswer(IDOK);
  pages_->Escrow().DeleteTradeInvestor(Row(0)->GetItemAt(13));
  EXPECT_EQ(Row(0), nullptr);
  // One entry in total: the cancelled attempt contributed nothing, and the confirmed one asked for
  // the configuration to be removed.
  EXPECT_EQ(gateways_.calls, (std::vector<std::string>{"stop " + std::to_string(id) + " remove"}));
  EXPECT_FALSE(world_->state().FindInvestor(id).has_value());
}

TEST_F(EscrowListTest, ACreatedInvestorIsListedAndSelectedAndACancelChangesNothing) {
  AddInvestor("qmt", "remote", "310000002");
  OpenPage();
  // The dialog runner captures created, result and titles by reference, so changing result later
  // alters its answer without installing it again.
  int created = 0;
  int result = 1;
  std::vector<std::string> titles;
  pages_->escrow().SetInvestorDialogRunner([&](const char* title, const T_TradeInvestor* editing, HWND) {
    titles.push_back(title);
    // A null investor is how the runner is told that this is a creation and not an edit.
    EXPECT_EQ(editing, nullptr);
    // Plays the dialog's part: the record must be in the centre before 1 is returned, or the
    // page's next read would not find it.
    if (result == 1) created = AddInvestor("ctp", "local", "880009");
    return result;
  });
  pages_->Escrow().CreateTradeInvestor();
  ASSERT_NE(Row(1), nullptr);
  auto* list = dynamic_cast<CListUI*>(Find("list.tradeescrow"));
  auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(list->GetCurSel()));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->GetItemAt(0)->GetText(), std::to_string(created));
  EXPECT_EQ(pages_->page_state().trade_investor_id, created);  // the row's selection ran
  // Cancelled: the list is read again, nothing else is selected.
  result = 2;
  // Moves the selection off the created row first; otherwise the check that row 1 is not selected
  // could not hold after the cancel.
  list->SelectItem(0, false, false);
  pages_->Escrow().CreateTradeInvestor();
  EXPECT_NE(Row(1), nullptr);
  EXPECT_EQ(Row(2), nullptr);
  EXPECT_NE(list->GetCurSel(), 1);
  EXPECT_EQ(titles, (std::vector<std::string>{"创建交易托管", "创建交易托管"}));
}

TEST_F(EscrowListTest, EditingAnUnknownInvestorSaysSo) {
  OpenPage();
  // Id 0 means no investor and is ignored silently, whereas a non-zero id the centre does not know
  // gets a message box.
  pages_->Escrow().EditTradeInvestor(0);
  EXPECT_TRUE(dialogs_.message_boxes().empty());
  pages_->Escrow().EditTradeInvestor(424242);
  ASSERT_EQ(dialogs_.message_boxes().size(), 1u);
  EXPECT_EQ(dialogs_.message_boxes()[0].text, "未找到该投资人");
  EXPECT_EQ(dialogs_.message_boxes()[0].caption, "修改交易托管");
}

}  // namespace
}  // namespace quorvel::pages
