/*
 * Runs posted tasks one at a time, in order, on a single worker thread and sends their results to
 * a window as messages. Post appends under mutex_ and wakes RunLoop, which takes a task out under
 * the lock and runs it after letting go, so tasks may post further tasks. PostResultTask wraps a
 * call so that even an exception becomes a result. Destruction lets the running task finish and
 * drops the queued ones.
 */
#include "mainframe/worker/worker_task_queue.h"

#include <spdlog/spdlog.h>

#include <exception>

namespace quorvel::mainframe {

WorkerTaskQueue* g_workerTaskQueue = nullptr;

WorkerTaskQueue::WorkerTaskQueue(zov::uikit::HWND owner) : owner_(owner) {
  worker_ = std::make_unique<std::thread>([this] { RunLoop(); });
  g_workerTaskQueue = this;
  quorvel::app::SetDialogTaskPoster(this);
}

WorkerTaskQueue::~WorkerTaskQueue() {
  stopping_.exchange(true);
  {
    // Taking the lock orders the flag before the worker's next wait.
    std::lock_guard lock(mutex_);
  }
  wake_.notify_all();
  if (worker_ && worker_->joinable()) {
    if (worker_->get_id() == std::this_thread::get_id()) {
      // A task destroying its own queue cannot wait for itself.
      spdlog::error("后台任务队列在自身线程上销毁");
      worker_->detach();
    } else {
      worker_->join();
    }
  }
  // Cleared only if still pointing here, since a queue created later may have taken the place.
  if (g_workerTaskQueue == this) g_workerTaskQueue = nullptr;
  if (quorvel::app::CurrentDialogTaskPoster() == this) quorvel::app::SetDialogTaskPoster(nullptr);
  worker_.reset();
  std::lock_guard lock(mutex_);
  tasks_.clear();  // never run
}

void WorkerTaskQueue::Post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  tasks_posted_.fetch_add(1);
  wake_.notify_one();
}

size_t WorkerTaskQueue::Pending() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

void WorkerTaskQueue::RunLoop() {
  for (;;) {
    if (stopping_.load()) return;
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_.load() || !tasks_.empty(); });
      if (stopping_.load()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // One failing task must not end the worker: caught, logged, and the next runs.
    try {
      task();
    } catch (const std::exception& e) {
      tasks_failed_.fetch_add(1);
      spdlog::error("后台任务异常: {}", e.what());
    } catch (...) {
      tasks_failed_.fetch_add(1);
      spdlog::error("后台任务异常: 未知错误");
    }
    // Releases what the task captured before the run is counted.
    task = nullptr;
    tasks_run_.fetch_add(1);
  }
}

void WorkerTaskQueue::PostResultTask(zov::uikit::HWND target, ResultTask task, int tag) {
  Post([this, target, task = std::move(task), tag] {
    auto result = std::make_unique<GrpcBoolResult>();
    result->kind = tag;
    // Caught here, not left to RunLoop, so the window gets a failed result instead of waiting for
    // one. tasks_failed_ therefore doesn't count these.
    try {
      task(result.get());
    } catch (const std::exception& e) {
      spdlog::error("后台服务调用异常: {}", e.what());
      result->ok = false;
      result->message = e.what();
    } catch (...) {
      spdlog::error("后台服务调用异常: 未知错误");
      result->ok = false;
      result->message = "未知错误";
    }
    // A null target means the owner window, which is how PostGrpcTask calls this.
    zov::uikit::HWND to = target != nullptr ? target : owner_;
    if (to == nullptr) return;  // freed here
    zov::uikit::PostMessage(to, kMsgServiceResult, 0, std::move(result));
  });
}

void WorkerTaskQueue::PostGrpcTask(ResultTask task, int tag) {
  PostResultTask(nullptr, std::move(task), tag);
}

void WorkerTaskQueue::PostDialogTask(zov::uikit::HWND window, quorvel::app::DialogTask task, int tag) {
  PostResultTask(window, std::move(task), tag);
}

}  // namespace quorvel::mainframe
