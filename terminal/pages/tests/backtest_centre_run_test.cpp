// A backtest on the strategy centre, clicked through the main window's click
// chain, against an in-process sandbox whose centre refuses the start.

#include <gtest/gtest.h>

#include "mainframe/clicks/click_chain.h"
#include "mainframe/main_frame.h"
#include "mainframe/worker/worker_task_queue.h"
#include "pages/frame/page_model.h"
#include "pages_sandbox_support.h"
#include "strategy_center.pb.h"
#include "zov/uikit/option_ui.h"

namespace quorvel::pages {

using quorvel::net::kRunBacktest;

namespace {

using namespace zov::uikit;

// Checks that a start refused by the strategy centre reaches the user as one message box with the
// centre's own text. The test prepares a strategy, selects remote mode, injects the refusal and
// sends a click through the click chain. Starts counts the start requests the sandbox received,
// which shows that the refusal was not followed by a second attempt.
class BacktestCentreRunTest : public testing::SandboxPagesTest {
 protected:
  size_t Starts() {
    return world_->strategy_center()
        .router()
        .ReceivedAs<strategy_center::StartupStrategyReq>("StartupStrategy")
        .size();
  }
};

TEST_F(BacktestCentreRunTest, ARefusedCentreRunShowsTheCentresTextOnce) {
  const int32_t strategy_id = AddStrategy(kRunBacktest, "回测A");
  LogIn();
  Open();
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageBacktest);
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->current_backtest_id = context->current_strategy_id = strategy_id;
  }
  auto* remote = dynamic_cast<COptionUI*>(Find("bt.mode.remote"));
  ASSERT_NE(remote, nullptr);
  remote->Selected(true, false);
  // The fault has to be in place before the click, since the worker may send the request at any
  // time after it.
  world_->strategy_center().router().InjectFault(
      "StartupStrategy", {.reply_code = 7, .reply_message = "回测资源不足，请稍后再试"});

  TNotifyUI click;
  click.sType = DUI_MSGTYPE_CLICK;
  click.pSender = Find("bt.backtest.code");
  ASSERT_NE(click.pSender, nullptr);
  frame_->clicks().OnClick(click);
  // The click only posts: the centre is asked on the worker.
  EXPECT_TRUE(dialogs_.message_boxes().empty());

  // Waiting for an idle worker as well as the request means no queued task can still add a start.
  ASSERT_TRUE(PumpUntil([&] { return Starts() == 1 && frame_->state().worker->Pending() == 0; }, 10000));
  ASSERT_TRUE(PumpUntil([&] { return !dialogs_.message_boxes().empty(); }, 5000));
  // One more pump gives a second message box the chance to appear before they are counted.
  host_.Pump();
  ASSERT_EQ(dialogs_.message_boxes().size(), 1u);
  EXPECT_EQ(dialogs_.message_boxes()[0].text, "回测资源不足，请稍后再试");
  EXPECT_EQ(Starts(), 1u);
  EXPECT_EQ(settings_.ReadValue(30), "0") << "the centre mode was saved";
}

}  // namespace
}  // namespace quorvel::pages
