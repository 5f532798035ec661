#pragma once
// The main window's one worker thread: a first-in-first-out queue of slow
// service calls whose results come back to a window as posted records, so
// the UI thread never waits on the network. Tasks run one at a time in
// posting order; the destructor lets the running task finish and drops the
// rest.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/shell/dialog_tasks.h"
#include "mainframe/worker/task_records.h"
#include "zov/uikit/message_loop.h"

namespace quorvel::mainframe {

class WorkerTaskQueue final : public quorvel::app::IDialogTaskPoster {
 public:
  using Task = std::function<void()>;
  using ResultTask = std::function<void(GrpcBoolResult*)>;

  // Starts the worker; installs itself as g_workerTaskQueue and as the
  // dialogs' task poster.
  explicit WorkerTaskQueue(zov::uikit::HWND owner);
  ~WorkerTaskQueue() override;
  WorkerTaskQueue(const WorkerTaskQueue&) = delete;
  WorkerTaskQueue& operator=(const WorkerTaskQueue&) = delete;

  // Any thread. A task posted after shutdown began never runs.
  void Post(Task task);
  // A result task whose GrpcBoolResult goes to the owner as WM_USER+119.
  void PostGrpcTask(ResultTask task, int tag);
  // The same with an explicit target (a dialog); null target: the owner.
  void PostDialogTask(zov::uikit::HWND window, quorvel::app::DialogTask task, int tag) override;

  // ---- typed posts (task bodies: background_tasks.cpp)
  void PostStartupStrategy(int32_t strategy_id);
  void PostStopStrategy(int32_t strategy_id);
  void PostStartupTradeInvestor(int32_t user_id, int32_t investor_id);
  void PostStopTradeInvestor(int32_t user_id, int32_t investor_id);
  void PostLoadStrategyLogs(int32_t strategy_id);
  void PostLoadInvestorLogs(int32_t investor_id);
  void PostLoadStrategyData(int32_t strategy_id, std::string text1 = {}, std::string text2 = {},
                            std::string text3 = {}, std::string text4 = {});
  void PostStrategyListRefresh(int32_t user_id);
  void PostDeleteStrategyLogs(int32_t strategy_id);
  void PostDeleteInvestorLogs(int32_t investor_id);
  void PostLoadNews(std::string symbol);
  void PostLoadStockXdxr(std::string symbol);
  void PostLoadStockFinance(std::string symbol);
  void PostLoadZndpStocks(int32_t strategy_id);

  // Posts a record to the owner; frees it when there is no owner or the
  // window is gone. True when the window took it.
  template <typename T>
  bool PostToOwner(uint32_t message, std::unique_ptr<T> record) const {
    if (owner_ == nullptr) return false;
    return zov::uikit::PostMessage(owner_, message, 0, std::move(record));
  }

  zov::uikit::HWND owner() const { return owner_; }
  // Supersede counters: a task whose value is no longer current drops its work.
  std::atomic<int64_t>& financeSeq() { return finance_seq_; }
  std::atomic<int64_t>& exRightsSeq() { return ex_rights_seq_; }
  std::atomic<int64_t>& newsSeq() { return news_seq_; }
  std::atomic<int32_t>& latestZndpStrategyId() { return latest_zndp_strategy_id_; }

  // Counts for tests and diagnostics. TasksPosted counts every task taken,
  // so a caller can tell what it posted whatever the worker is running.
  size_t Pending() const;
  uint64_t TasksPosted() const { return tasks_posted_.load(); }
  uint64_t TasksRun() const { return tasks_run_.load(); }
  uint64_t TasksFailed() const { return tasks_failed_.load(); }

 private:
  void RunLoop();
  void PostResultTask(zov::uikit::HWND target, ResultTask task, int tag);

  zov::uikit::HWND owner_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  std::atomic<bool> stopping_{false};
  std::atomic<int32_t> latest_zndp_strategy_id_{0};
  std::atomic<int64_t> finance_seq_{0};
  std::atomic<int64_t> ex_rights_seq_{0};
  std::atomic<int64_t> news_seq_{0};
  std::atomic<uint64_t> tasks_posted_{0};
  std::atomic<uint64_t> tasks_run_{0};
  std::atomic<uint64_t> tasks_failed_{0};
  std::unique_ptr<std::thread> worker_;
};

// The main window's queue: null before the main window exists and after it
// is gone. Written on the UI thread only.
extern WorkerTaskQueue* g_workerTaskQueue;

}  // namespace quorvel::mainframe
