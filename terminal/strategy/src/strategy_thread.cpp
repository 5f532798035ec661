#include "strategy/strategy_thread.h"

#include <spdlog/spdlog.h>

#include <exception>

namespace quorvel::strategy {

bool RunTaskGuarded(const std::function<void()>& task, const std::string& thread_name) {
  try {
    task();
    return true;
  } catch (const std::exception& error) {
    spdlog::error("{} 线程任务异常: {}", thread_name, error.what());
  } catch (...) {
    spdlog::error("{} 线程任务异常: 未知异常", thread_name);
  }
  return false;
}

StrategyThread::StrategyThread(std::string name) : name_(std::move(name)) {}

StrategyThread::~StrategyThread() {
  Stop();
  if (thread_.joinable()) thread_.detach();  // destroyed by its own task: nothing can join it
}

void StrategyThread::Start() {
  std::lock_guard lock(mutex_);
  if (thread_.joinable() || stopping_) return;
  thread_ = std::thread([this] { Run(); });
}

bool StrategyThread::Post(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void StrategyThread::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  wake_.notify_all();
  // A task that stops its own loop cannot join it; the loop ends after that
  // task and the owner's next Stop (or the destructor) joins.
  if (thread_.joinable() && !OnThisThread()) thread_.join();
}

size_t StrategyThread::FailedTasks() const {
  std::lock_guard lock(mutex_);
  return failed_tasks_;
}

namespace {
thread_local bool t_strategy_thread = false;
}  // namespace

bool OnAStrategyThread() {
  return t_strategy_thread;
}

void StrategyThread::Run() {
  t_strategy_thread = true;
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    if (!RunTaskGuarded(task, name_)) {
      std::lock_guard lock(mutex_);
      ++failed_tasks_;
    }
  }
}

}  // namespace quorvel::strategy
