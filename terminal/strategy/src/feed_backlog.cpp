#include "strategy/feed_backlog.h"

#include <utility>

namespace quorvel::strategy {

FeedBacklog::FeedBacklog(std::function<bool()> post_drain, std::function<bool()> on_strategy_thread)
    : post_drain_(std::move(post_drain)), on_strategy_thread_(std::move(on_strategy_thread)) {}

void FeedBacklog::EndBatch() {
  batched_.store(true, std::memory_order_relaxed);
  HandOff();
}

void FeedBacklog::HandOff() {
  if (batch_.empty()) return;
  std::unique_lock lock(mutex_);
  WaitForRoom(lock);
  if (closed_) {
    batch_.clear();
    return;
  }
  pending_records_ += batch_.size();
  last_batch_size_ = batch_.size();
  pending_.push_back(std::move(batch_));
  batch_ = SpareBatchLocked();
  PostDrainLocked();
}

void FeedBacklog::WaitForRoom(std::unique_lock<std::mutex>& lock) {
  // The strategy thread's own events cannot wait for it; they are few.
  if (pending_records_ < backlog_max_ || closed_ || on_strategy_thread_()) return;
  ++waits_;
  room_.wait(lock, [this] { return pending_records_ < backlog_max_ || closed_; });
}

void FeedBacklog::PostDrainLocked() {
  if (drain_posted_) return;
  drain_posted_ = post_drain_();
  if (!drain_posted_) {  // the strategy thread has stopped: nothing will take them
    closed_ = true;
    pending_.clear();
    pending_records_ = 0;
    room_.notify_all();
  }
}

FeedBacklog::Batch& FeedBacklog::OpenBatchLocked() {
  if (pending_.empty()) pending_.push_back(SpareBatchLocked());
  return pending_.back();
}

FeedBacklog::Batch FeedBacklog::SpareBatchLocked() {
  Batch spare;
  if (spare_.empty()) {
    spare.reserve(last_batch_size_);  // the next read is like the last: no regrowing slot by slot
    return spare;
  }
  spare = std::move(spare_.back());
  spare_.pop_back();
  spare_records_ -= spare.capacity();
  return spare;
}

void FeedBacklog::Drain(const std::function<void(FeedEvent&)>& handle) {
  draining_.clear();  // what a throwing handler left is not taken twice
  {
    std::lock_guard lock(mutex_);
    pending_.swap(draining_);
    pending_records_ = 0;
    drain_posted_ = false;
  }
  room_.notify_all();
  for (Batch& batch : draining_) {
    for (FeedEvent& event : batch) handle(event);
    batch.clear();
  }
  std::lock_guard lock(mutex_);
  // The spares hold no more slots than the backlog; a batch grown one event at a time past a
  // batch's size is freed.
  for (Batch& batch : draining_) {
    const size_t slots = batch.capacity();
    if (slots > 2 * kBatchMax || spare_records_ + slots > backlog_max_ + kBatchMax) continue;
    spare_records_ += slots;
    spare_.push_back(std::move(batch));
  }
  draining_.clear();
}

void FeedBacklog::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    pending_.clear();
    pending_records_ = 0;
    spare_.clear();
    spare_records_ = 0;
  }
  room_.notify_all();
}

size_t FeedBacklog::Waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
}

void FeedBacklog::SetBacklogMaxForTest(size_t records) {
  std::lock_guard lock(mutex_);
  backlog_max_ = records;
}

}  // namespace quorvel::strategy
