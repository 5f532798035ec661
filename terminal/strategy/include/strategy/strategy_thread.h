#pragma once
// The strategy thread's event loop: work reaches it only as posted tasks,
// run one at a time in posting order. Whatever a task throws is caught and
// logged at the task boundary; the loop goes on with the next task.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quorvel::strategy {

class StrategyThread {
 public:
  using Task = std::function<void()>;

  explicit StrategyThread(std::string name = "strategy");
  ~StrategyThread();  // stops and joins
  StrategyThread(const StrategyThread&) = delete;
  StrategyThread& operator=(const StrategyThread&) = delete;

  void Start();
  // Queues a task; false once the loop is stopping (the task is dropped).
  bool Post(Task task);
  // Lets the running task finish, drops the queued ones and joins.
  void Stop();
  bool OnThisThread() const { return std::this_thread::get_id() == thread_.get_id(); }
  size_t FailedTasks() const;

 private:
  void Run();

  std::string name_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  bool stopping_ = false;
  size_t failed_tasks_ = 0;
  std::thread thread_;
};

// Whether the calling thread is a strategy's own loop (any StrategyThread's).
bool OnAStrategyThread();

// Runs one task, logging what it throws under `thread_name`; true when it
// returned normally.
bool RunTaskGuarded(const std::function<void()>& task, const std::string& thread_name);

}  // namespace quorvel::strategy
