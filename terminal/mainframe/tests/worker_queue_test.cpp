// The worker queue: order, superseded requests, shutdown with a running
// task, dialog results, throwing tasks, and a refused strategy start against
// the sandbox's strategy centre.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "agent/core/agent_hooks.h"
#include "app/shell/dialog_tasks.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/agent_callbacks.h"
#include "mainframe/worker/worker_task_queue.h"
#include "mainframe_test_support.h"
#include "net/data_center_client.h"
#include "net/session_token.h"
#include "net/strategy_center_client.h"
#include "sandbox/sandbox.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::mainframe {
namespace {

using zov::uikit::UINT;

// Holds the worker inside a task until released.
class Gate {
 public:
  // Runs on the worker thread. It announces its arrival before blocking, and the wait releases the
  // mutex so that Open can take it. An Open that came first is not lost, since the predicate
  // checks the flag.
  void Wait() {
    std::unique_lock lock(mutex_);
    entered_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return open_; });
  }
  // Once this returns, the worker is inside the gated task, so whatever is posted next has to
  // queue behind it.
  void WaitEntered() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return entered_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  // Both flags are guarded by mutex_ and are not reset, so a Gate serves for one pass.
  bool entered_ = false;
  bool open_ = false;
};

using WorkerQueueTest = testing::RecordingWindowTest;

TEST_F(WorkerQueueTest, TasksRunOneAtATimeInPostingOrder) {
  WorkerTaskQueue queue(window_.GetHWND());
  std::vector<int> order;
  std::mutex mutex;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::promise<void> done;
  for (int i = 0; i < 5; ++i) {
    queue.Post([&, i] {
      // fetch_add returns the count before the increment, so anything but 0 means another task was
      // still between its own increment and decrement. The short sleep widens the span in which an
      // overlap would be caught.
      if (running.fetch_add(1) != 0) overlapped = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      {
        std::lock_guard lock(mutex);
        order.push_back(i);
      }
      running.fetch_sub(1);
      // Signalled as the last step of the last task, so the test thread can read order without the
      // mutex once the future is ready.
      if (i == 4) done.set_value();
    });
  }
  // Counted when posted, before the worker runs them.
  EXPECT_EQ(queue.TasksPosted(), 5u);
  done.get_future().wait();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(overlapped);
}

TEST_F(WorkerQueueTest, OnlyTheNewestNewsRequestReachesTheWindow) {
  auto queue = std::make_unique<WorkerTaskQueue>(window_.GetHWND());
  Gate gate;
  queue->Post([&] { gate.Wait(); });
  // Without this wait the worker might not have reached the gate yet; with it, the three news
  // requests are sure to be waiting together, and the first two are superseded before they run.
  gate.WaitEntered();
  queue->PostLoadNews("sh600000");
  queue->PostLoadNews("sh600519");
  queue->PostLoadNews("sz000001");
  std::vector<std::string> symbols;
  window_.on_message = [&](UINT msg, zov::uikit::LPARAM lparam) {
    if (msg != kMsgNewsLoaded) return;
    if (auto news = zov::uikit::TakePostedPayload<NewsResult>(lparam)) symbols.push_back(news->symbol);
  };
  gate.Open();
  // The count of 4 is the gate task plus three news tasks: a superseded request still runs as a
  // task but posts no result.
  ASSERT_TRUE(PumpUntil([&] { return queue->Pending() == 0 && queue->TasksRun() == 4; }));
  // One more pump delivers messages still in the queue, so a stray result for an older symbol
  // would show up in the list.
  host_.Pump();
  EXPECT_EQ(symbols, (std::vector<std::string>{"sz000001"}));
}

TEST_F(WorkerQueueTest, DestructionFinishesTheRunningTaskAndDropsTheRest) {
  auto queue = std::make_unique<WorkerTaskQueue>(window_.GetHWND());
  // Constructing the queue installs it both as the global worker queue and as the poster for
  // dialog tasks; the destructor must clear both, as checked at the end.
  EXPECT_EQ(g_workerTaskQueue, queue.get());
  EXPECT_EQ(quorvel::app::CurrentDialogTaskPoster(), queue.get());
  Gate gate;
  std::atomic<bool> first_finished{false};
  std::atomic<int> later_runs{0};
  queue->Post([&] {
    gate.Wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    first_finished = true;
  });
  for (int i = 0; i < 3; ++i) queue->Post([&] { ++later_runs; });
  gate.WaitEntered();
  // The gate has to be opened from another thread, because reset() blocks this one until the
  // running task ends. The delay lets the destruction begin first; if the gate opened too early,
  // the worker could go on to the later tasks.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    gate.Open();
  });
  // Must not return before the running task is done, since that task uses gate and first_finished
  // by reference.
  queue.reset();
  opener.join();
  EXPECT_TRUE(first_finished);
  EXPECT_EQ(later_runs, 0);
  EXPECT_EQ(g_workerTaskQueue, nullptr);
  EXPECT_EQ(quorvel::app::CurrentDialogTaskPoster(), nullptr);
}

TEST_F(WorkerQueueTest, DialogTaskAnswersTheDialogNotTheOwner) {
  testing::RecordingWindow dialog;
  ASSERT_TRUE(dialog.Open());
  WorkerTaskQueue queue(window_.GetHWND());
  int kind = -1;
  std::string message;
  dialog.on_message = [&](UINT msg, zov::uikit::LPARAM lparam) {
    if (msg != kMsgServiceResult) return;
    if (auto result = zov::uikit::TakePostedPayload<GrpcBoolResult>(lparam)) {
      kind = result->kind;
      message = result->message;
    }
  };
  // The dialog's handle is passed along with the task, so the answer goes there and not to the
  // window the queue was built with. The 7 is handed back unchanged as the result's kind, which
  // lets a dialog tell its requests apart.
  auto direct = quorvel::app::RunDialogTask(
      dialog.GetHWND(),
      [](GrpcBoolResult* result) {
        result->ok = true;
        result->message = "123456";
      },
      7);
  EXPECT_FALSE(direct.has_value()) << "with the queue installed the result arrives as a message";
  ASSERT_TRUE(PumpUntil([&] { return kind != -1; }));
  EXPECT_EQ(kind, 7);
  EXPECT_EQ(message, "123456");
  EXPECT_TRUE(window_.received.empty());
  dialog.DestroyWindow();
}

TEST_F(WorkerQueueTest, ThrowingTaskIsCaughtAndItsResultCarriesTheError) {
  WorkerTaskQueue queue(window_.GetHWND());
  std::optional<GrpcBoolResult> got;
  window_.on_message = [&](UINT msg, zov::uikit::LPARAM lparam) {
    if (msg != kMsgServiceResult) return;
    if (auto result = zov::uikit::TakePostedPayload<GrpcBoolResult>(lparam)) got = *result;
  };
  queue.Post([] { throw std::runtime_error("plain task failed"); });
  queue.PostGrpcTask(
      [](GrpcBoolResult* result) {
        // Set before the throw on purpose: the result must still arrive with ok false and the
        // exception's text as its message, so a half-finished success is not reported.
        result->ok = true;
        throw std::runtime_error("stub exploded");
      },
      3);
  std::atomic<bool> after{false};
  // This task runs only if the worker thread survived both exceptions before it.
  queue.Post([&] { after = true; });
  ASSERT_TRUE(PumpUntil([&] { return got.has_value() && after.load(); }));
  EXPECT_FALSE(got->ok);
  EXPECT_EQ(got->message, "stub exploded");
  EXPECT_EQ(got->kind, 3);
  EXPECT_EQ(queue.TasksFailed(), 1u) << "the result task reports, only the plain task counts as failed";
}

// With no window to post to, the task still runs, and no message may be left behind holding its
// result.
TEST_F(WorkerQueueTest, ResultWithoutWindowIsFreedByTheTask) {
  WorkerTaskQueue queue(nullptr);
  std::atomic<bool> ran{false};
  queue.PostGrpcTask([&](GrpcBoolResult*) { ran = true; }, 0);
  ASSERT_TRUE(PumpUntil([&] { return ran.load() && queue.Pending() == 0; }));
  EXPECT_EQ(zov::uikit::PendingMessageCount(), 0u);
}

TEST_F(WorkerQueueTest, StrategyLogDeletionIsReportedWhateverTheOutcome) {
  sandbox::Sandbox box(sandbox::SandboxOptions::ForTests());
  ASSERT_TRUE(box.Start().ok());
  auto data_center = CDataCenterClient::Instance();
  WorkerTaskQueue queue(window_.GetHWND());
  std::vector<LogDeleteResult> results;
  window_.on_message = [&](UINT msg, zov::uikit::LPARAM lparam) {
    if (msg != kMsgStrategyLogsDeleted) return;
    if (auto result = zov::uikit::TakePostedPayload<LogDeleteResult>(lparam)) results.push_back(*result);
  };
  data_center->Connect(box.Address("data_center"));
  sandbox::StrategyRecord record;
  record.user_id = 1001;
  const int32_t strategy_id = box.state().CreateStrategy(record).strategy_id;
  // The session belongs to user 1001, the same user the strategy record was created for.
  quorvel::net::SetSessionToken(box.state().OpenSession(1001));
  queue.PostDeleteStrategyLogs(strategy_id);
  ASSERT_TRUE(PumpUntil([&] { return results.size() == 1; }, 10000));
  data_center->InstallLink(nullptr);  // no connection: still reported, as not done by the centre
  queue.PostDeleteStrategyLogs(12);
  queue.PostDeleteInvestorLogs(5);  // reports nothing; a failure is only logged
  // Waiting for Pending() to reach 0 covers the investor deletion as well, so the pump and the
  // size check that follow would expose a third, unwanted result.
  ASSERT_TRUE(PumpUntil([&] { return results.size() == 2 && queue.Pending() == 0; }, 10000));
  host_.Pump();
  ASSERT_EQ(results.size(), 2u);
  quorvel::net::ClearSessionToken();
  EXPECT_EQ(results[0].strategyId, strategy_id);
  EXPECT_TRUE(results[0].ok);
  // done is true in both results and says that the request is over; ok alone tells success from
  // failure.
  EXPECT_TRUE(results[0].done);
  EXPECT_EQ(results[1].strategyId, 12);
  EXPECT_FALSE(results[1].ok);
  EXPECT_TRUE(results[1].done);
  box.Stop();
}

// The main window, with the strategy centre of a sandbox refusing a start.
TEST_F(WorkerQueueTest, RefusedStrategyStartShowsOneWarningWithTheCentresText) {
  sandbox::Sandbox box(sandbox::SandboxOptions::ForTests());
  ASSERT_TRUE(box.Start().ok());
  auto client = CStrategyCenterClient::Instance();
  client->Connect(box.Address("strategy_center"));
  std::string login_error;
  ASSERT_TRUE(client->UserLogin("13800138000", "quorvel123", login_error)) << login_error;
  {
    // The inner scope destroys the frame before the client's link is dropped and the sandbox
    // stops.
    CMainFrame frame;
    ASSERT_TRUE(frame.CreateMainWindow("Quorvel量化交易终端"));
    ASSERT_NE(frame.state().worker, nullptr);
    frame.state().worker->PostStartupStrategy(987654);  // no such strategy of this connection
    ASSERT_TRUE(PumpUntil([&] { return !dialogs_.message_boxes().empty(); }, 10000));
    // Pumping again gives a second warning the chance to appear before the count is checked.
    host_.Pump();
    ASSERT_EQ(dialogs_.message_boxes().size(), 1u);
    EXPECT_EQ(dialogs_.message_boxes()[0].text, "策略不存在");
    // The mask keeps the icon bits of the message box type, so the button flags do not affect the
    // comparison.
    EXPECT_EQ(dialogs_.message_boxes()[0].type & 0xF0, zov::uikit::MB_ICONWARNING);
    // Trade-investor starts and stops carry the centre's text too.
    frame.state().worker->PostStartupTradeInvestor(1001, 424242);
    frame.state().worker->PostStopTradeInvestor(1001, 424242);
    ASSERT_TRUE(PumpUntil([&] { return dialogs_.message_boxes().size() >= 3; }, 10000));
    // Start and stop of an unknown account are refused with the same text, so comparing the two
    // boxes holds in either order.
    EXPECT_EQ(dialogs_.message_boxes()[1].text, dialogs_.message_boxes()[2].text);
    EXPECT_EQ(dialogs_.message_boxes()[1].text, "交易托管账号不存在");
    frame.Close();
    host_.Pump();
  }
  client->InstallLink(nullptr);
  quorvel::net::ClearSessionToken();
  box.Stop();
}

// The agent's create_strategy against the sandbox: the dialog's submit
// creates the strategy at the centre; the list reload shows it.
TEST_F(WorkerQueueTest, AnAgentCreatedResearchStrategyShowsAfterTheListReload) {
  sandbox::Sandbox box(sandbox::SandboxOptions::ForTests());
  ASSERT_TRUE(box.Start().ok());
  auto client = CStrategyCenterClient::Instance();
  client->Connect(box.Address("strategy_center"));
  std::string error;
  ASSERT_TRUE(client->UserLogin("13800138000", "quorvel123", error)) << error;
  // Copies the names under the context's mutex, so the caller can search them without holding the
  // lock.
  auto research_names = [] {
    std::vector<std::string> names;
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    for (const auto& s : context->research_strategies) names.push_back(s->name);
    return names;
  };
  {
    CMainFrame frame;
    ASSERT_TRUE(frame.CreateMainWindow("Quorvel量化交易终端"));
    // The runner stands in for the modal dialog: it creates the strategy at the centre directly
    // and returns 1 on success and 2 on failure, so no user input is needed.
    frame.agent_callbacks().SetCreateDialogRunner([&](int run_type, const std::string& title) {
      EXPECT_EQ(title, "创建算法研究策略");
      std::string create_error;
      return client->CreateStrategy("代理研究", run_type, 0, 0, "", "", create_error) ? 1 : 2;
    });
    std::string message;
    ASSERT_TRUE(agent_hooks::CreateDialog()(0, message));
    EXPECT_EQ(message, "已通过界面创建研究策略，可用 list_strategies 查看。");
    // The hook's success message does not mean the list is up to date; the reload finishes later,
    // so the test pumps until the new name appears.
    ASSERT_TRUE(PumpUntil(
        [&] {
          auto names = research_names();
          return std::find(names.begin(), names.end(), "代理研究") != names.end();
        },
        10000));
    // The cast gives null if the control is missing or is not a list, hence the assertion before
    // its rows are counted against the context's strategies.
    auto* list = dynamic_cast<zov::uikit::CListUI*>(frame.paint_manager().FindControl("research.strategy"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), static_cast<int>(research_names().size()));
    frame.Close();
    host_.Pump();
  }
  client->InstallLink(nullptr);
  box.Stop();
}

}  // namespace
}  // namespace quorvel::mainframe
