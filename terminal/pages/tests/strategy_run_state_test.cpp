// The run state of the strategy lists: selection channels, F5 and F6 on the
// live page, the account synchronisation's checks; starts and stops against
// an in-process sandbox strategy centre.

#include <gtest/gtest.h>

#include "mainframe/frame/strategy_list_builder.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/strategy_center_client.h"
#include "pages/editor/code_editor_actions.h"
#include "pages/frame/page_model.h"
#include "pages_sandbox_support.h"
#include "strategy_center.pb.h"
#include "zov/uikit/clipboard.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/popup_menu.h"

namespace quorvel::pages {

using quorvel::net::kRunLiveTrading;
using quorvel::net::kRunPaperTrading;
using quorvel::net::kRunResearch;

namespace {

using namespace zov::uikit;

using RunStateTest = testing::PagesTest;

// The first selection only sets the scene: clearing the recorded calls after it leaves just what
// moving from 11 to 12 does. A change that dropped a channel too many, or kept one of 11's three,
// fails the comparison below.
TEST_F(RunStateTest, SelectingAnotherLiveStrategyMovesExactlyItsStreams) {
  AddToContext(testing::MakeStrategy(11, kRunLiveTrading));
  AddToContext(testing::MakeStrategy(12, kRunLiveTrading));
  Open();
  ASSERT_TRUE(SelectRow(quorvel::mainframe::kLiveTradingList, 11));
  channels_.calls.clear();
  ASSERT_TRUE(SelectRow(quorvel::mainframe::kLiveTradingList, 12));
  // The vectors are compared as a whole, so the order of release counts too: log, then orders,
  // then positions.
  const std::vector<std::string> released = {"-stgylog.11", "-stgyorder.11", "-stgyposition.11"};
  std::vector<std::string> unsubscribed;
  for (const std::string& call : channels_.calls) {
    // A leading '-' marks a release. Other entries are passed over here, since the new
    // subscription is checked through the held set instead.
    if (call[0] == '-') unsubscribed.push_back(call);
  }
  EXPECT_EQ(unsubscribed, released);
  // The status channels stay with the main window, which holds every listed strategy's.
  EXPECT_TRUE(frame_->state().subscribed_channels.count("stgystatus.11"));
  EXPECT_TRUE(channels_.held.count("stgylog.12"));
  // The selected id is also stored as text under settings key 13, so a selection has a lasting
  // effect besides the channels.
  EXPECT_EQ(settings_.values[13], "12");
}

// Three strategies reach three different ends. The gateway name is matched case-sensitively: "QMT"
// is refused as unsupported while "qmt" gets as far as the confirmation prompt.
TEST_F(RunStateTest, AccountSynchronisationChecksTheGateway) {
  auto qmt_upper = testing::MakeStrategy(21, kRunLiveTrading, 301);
  auto qmt = testing::MakeStrategy(22, kRunLiveTrading, 302);
  AddToContext(qmt_upper);
  AddToContext(qmt);
  // Investor id 0 means no bound investor, which is answered with the paper-trading notice before
  // any gateway matters.
  AddToContext(testing::MakeStrategy(23, kRunLiveTrading, 0));
  AddInvestor(301, "QMT", "88001");
  // The trade account is left empty on purpose: the prompt must then say 未配置 in its place.
  AddInvestor(302, "qmt", "");
  Open();
  pages_->lists().SyncStrategyAccount(21);
  ASSERT_EQ(toasts_.size(), 1u);
  EXPECT_EQ(toasts_[0], "0|提示|该策略绑定的投资人网关暂不支持从客户端同步（仅支持东财/QMT）。");
  pages_->lists().SyncStrategyAccount(23);
  EXPECT_EQ(toasts_.back(), "0|提示|该策略为模拟盘，未绑定实盘投资人，无法同步账户。");
  // The answer has to be queued before the call, because the prompt is answered inside it.
  // Cancelling ends the synchronisation there.
  dialogs_.QueueMessageBoxAnswer(IDCANCEL);
  pages_->lists().SyncStrategyAccount(22);
  ASSERT_EQ(dialogs_.message_boxes().size(), 1u);
  EXPECT_NE(dialogs_.message_boxes()[0].text.find("（QMT 账号 未配置）"), std::string::npos);
  EXPECT_EQ(dialogs_.message_boxes()[0].caption, "同步账户资金与持仓");
  // Still the two refusals from above: a cancelled prompt adds no toast of its own.
  EXPECT_EQ(toasts_.size(), 2u);
}

TEST_F(RunStateTest, ApiKeyGoesToTheClipboard) {
  AddToContext(testing::MakeStrategy(31, kRunLiveTrading));
  auto keyless = testing::MakeStrategy(32, kRunLiveTrading);
  // The key is cleared before the strategy enters the context, so the copy finds an entry that
  // exists but has nothing to copy. That must give a notice rather than a success message over an
  // empty clipboard.
  keyless->apikey.clear();
  AddToContext(keyless);
  Open();
  pages_->lists().CopyStrategyApiKey(31);
  EXPECT_EQ(Clipboard().GetText(), "key-31");
  EXPECT_EQ(toasts_.back(), "1|已复制|API Key 已复制到剪切板。");
  pages_->lists().CopyStrategyApiKey(32);
  EXPECT_EQ(toasts_.back(), "0|提示|该策略没有可用的 API Key。");
}

TEST_F(RunStateTest, LiveRowMenuCopiesTheKeyAndPaperRowsHaveNone) {
  AddToContext(testing::MakeStrategy(61, kRunLiveTrading));
  AddToContext(testing::MakeStrategy(62, kRunPaperTrading));
  Open();
  std::vector<std::string> items;
  // The runner stands in for the popup menu and returns the id of the chosen command; 5202 is the
  // one that copies the key. It stores one item count per menu shown, so the size of items also
  // tells how many menus appeared.
  pages_->lists().SetRowMenuRunner([&](HMENU menu, int, int, HWND) -> UINT {
    items.push_back(std::to_string(GetMenuItemCount(menu)));
    return 5202;
  });
  // Gives the first row, which is enough because the test puts one strategy in each list. A
  // missing or empty list gives null.
  auto row_of = [&](const char* list_name) -> CControlUI* {
    auto* list = dynamic_cast<CListUI*>(Find(list_name));
    return list != nullptr && list->GetCount() > 0 ? list->GetItemAt(0) : nullptr;
  };
  CControlUI* live_row = row_of(quorvel::mainframe::kLiveTradingList);
  ASSERT_NE(live_row, nullptr);
  // The row's first child is passed, not the row itself, so the method has to find the row from a
  // control inside it, as with a click on a cell.
  EXPECT_TRUE(
      pages_->StrategyLists().ShowStrategyRowMenu(dynamic_cast<CContainerUI*>(live_row)->GetItemAt(0)));
  EXPECT_EQ(items, std::vector<std::string>{"3"});
  EXPECT_EQ(Clipboard().GetText(), "key-61");
  EXPECT_FALSE(pages_->StrategyLists().ShowStrategyRowMenu(row_of(quorvel::mainframe::kPaperTradingList)));
  EXPECT_FALSE(pages_->StrategyLists().ShowStrategyRowMenu(nullptr));
  // The paper row and the null control were turned away before the runner was called, so no second
  // count was added.
  EXPECT_EQ(items.size(), 1u);
}

// A simulated live strategy, one whose investor's gateway is not running,
// and a paper strategy.
class RunStateSandboxTest : public testing::SandboxPagesTest {
 protected:
  // The investor comes first because its new id binds the second strategy to it. Logging in comes
  // last, once the sandbox holds all the records.
  void SetUp() override {
    SandboxPagesTest::SetUp();
    sandbox::InvestorRecord investor;
    investor.user_id = user_id_;
    investor.gateway = "qmt";
    investor.trade_account = "88001";
    const int investor_id = world_->state().CreateInvestor(investor).investor_id;
    simulated_id_ = AddStrategy(kRunLiveTrading, "模拟B");
    real_id_ = AddStrategy(kRunLiveTrading, "实盘C", investor_id);
    paper_id_ = AddStrategy(kRunPaperTrading, "模拟交易");
    LogIn();
  }
  // Counts the start requests that arrived at the centre, whatever it answered, so a refused start
  // is counted as well.
  size_t Starts() {
    return world_->strategy_center()
        .router()
        .ReceivedAs<strategy_center::StartupStrategyReq>("StartupStrategy")
        .size();
  }
  // Reads the label under the context's mutex. The id must belong to a strategy in the context, as
  // its entry is dereferenced unchecked; an entry without a label gives an empty string.
  std::string StatusText(int32_t strategy_id) {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    auto* label = static_cast<CControlUI*>(context->strategies[strategy_id]->row_status_label);
    return label != nullptr ? label->GetText() : "";
  }
  void ShowLivePage() {
    frame_->SwitchTopPage(kTopPageStrategy);
    frame_->SwitchStrategyPage(kPageLive);
  }

  int32_t simulated_id_ = 0;
  int32_t real_id_ = 0;
  int32_t paper_id_ = 0;
};

TEST_F(RunStateSandboxTest, F5StartsTheSelectedLiveStrategyAndARefusalPutsItBack) {
  Open();
  // F5 on the paper page does nothing.
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPagePaper);
  ASSERT_TRUE(SelectRow(quorvel::mainframe::kPaperTradingList, paper_id_));
  // Nothing is checked right here. A start sent by this key press would show up later, where the
  // count of starts must be exactly one.
  host_.KeyDown(frame_->GetHWND(), VK_F5);
  ShowLivePage();
  ASSERT_TRUE(SelectRow(quorvel::mainframe::kLiveTradingList, simulated_id_));
  // With Ctrl held, F5 does nothing either.
  host_.KeyDown(frame_->GetHWND(), VK_F5, true);
  EXPECT_EQ(StatusText(simulated_id_), "已停止");
  host_.KeyDown(frame_->GetHWND(), VK_F5);
  // No messages have been pumped since the key press, so the row changes at once and does not wait
  // for the centre's answer.
  EXPECT_EQ(StatusText(simulated_id_), "运行中");
  // The request reaches the centre before the worker is done with the reply, so the wait also
  // needs the worker's queue to be empty.
  ASSERT_TRUE(PumpUntil([&] { return Starts() == 1 && frame_->state().worker->Pending() == 0; }, 10000));
  // One more pump lets anything handed back to the window run, so a late refusal would be seen by
  // the checks that follow.
  host_.Pump();
  EXPECT_EQ(Starts(), 1u);
  EXPECT_EQ(StatusText(simulated_id_), "运行中");
  EXPECT_TRUE(dialogs_.message_boxes().empty());

  // A strategy whose gateway is down: running at once, stopped on the refusal.
  ASSERT_TRUE(SelectRow(quorvel::mainframe::kLiveTradingList, real_id_));
  host_.KeyDown(frame_->GetHWND(), VK_F5);
  EXPECT_EQ(StatusText(real_id_), "运行中");
  ASSERT_TRUE(PumpUntil([&] { return !dialogs_.message_boxes().empty(); }, 10000));
  EXPECT_EQ(StatusText(real_id_), "已停止");
  EXPECT_EQ(dialogs_.message_boxes()[0].text, "交易网关未连接");
  // The second request did arrive, so the refusal came from the centre and not from a check made
  // before sending.
  EXPECT_EQ(Starts(), 2u);
}

TEST_F(RunStateSandboxTest, ResearchRunGoesThroughTheWorkerAndARefusalIsShown) {
  const int32_t research_id = AddStrategy(kRunResearch, "研究R");
  Open();
  {
    // The block ends the lock before the run is started, so the run can take the context's mutex
    // itself.
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->current_research_id = research_id;
  }
  pages_->editor().RunSelectedStrategy(kModeResearch);
  ASSERT_TRUE(PumpUntil([&] { return Starts() == 1 && frame_->state().worker->Pending() == 0; }, 10000));
  host_.Pump();
  EXPECT_TRUE(dialogs_.message_boxes().empty());
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->current_research_id = 987654;  // not the user's
  }
  pages_->editor().RunSelectedStrategy(kModeResearch);
  // Here the message box is the signal to wait for, since a refusal ends in one and a successful
  // run does not.
  ASSERT_TRUE(PumpUntil([&] { return !dialogs_.message_boxes().empty(); }, 10000));
  EXPECT_EQ(dialogs_.message_boxes()[0].text, "策略不存在");
}

}  // namespace
}  // namespace quorvel::pages
