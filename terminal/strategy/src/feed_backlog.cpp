#include "strategy/feed_backlog.h"

#include <spdlog/spdlog.h>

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
  const bool room = WaitForRoom(lock);
  if (closed_) {
    batch_.clear();
    return;
  }
  if (!room) {
    const size_t before = batch_.size();
    std::erase_if(batch_, [](const FeedEvent& event) { return !event.status; });
    dropped_ += before - batch_.size();
    if (batch_.empty()) return;
  }
  pending_records_ += batch_.size();
  last_batch_size_ = batch_.size();
  pending_.push_back(std::move(batch_));
  batch_ = SpareBatchLocked();
  PostDrainLocked();
}

bool FeedBacklog::WaitForRoom(std::unique_lock<std::mutex>& lock) {
  // The strategy thread's own events cannot wait for it; they are few.
  if (pending_records_ < backlog_max_ || closed_ || on_strategy_thread_()) return true;
  if (behind_) return false;
  ++waits_;
  if (room_.wait_for(lock, room_wait_, [this] { return pending_records_ < backlog_max_ || closed_; }))
    return true;
  behind_ = true;
  return false;
}

void FeedBacklog::TellDropped(size_t dropped) {
  // One line at the first loss and then at most every 10 s, with the count since.
  untold_ += dropped;
  if (untold_ == 0) return;  // every drain passes here: no clock read without a loss
  const auto now = std::chrono::steady_clock::now();
  if (told_at_ && now - *told_at_ < std::chrono::seconds(10)) return;
  spdlog::warn("策略处理行情不及，积压达 {} 条，已丢弃 {} 条行情", backlog_max_, untold_);
  untold_ = 0;
  told_at_ = now;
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

void FeedBacklog::TakeHandedOver() {
  draining_.clear();  // what a throwing handler left is not taken twice
  size_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    pending_.swap(draining_);
    pending_records_ = 0;
    drain_posted_ = false;
    behind_ = false;
    dropped = std::exchange(dropped_, 0);
    dropped_total_ += dropped;
  }
  room_.notify_all();
  TellDropped(dropped);
}

void FeedBacklog::KeepSpares() {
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

size_t FeedBacklog::Dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_total_ + dropped_;
}

void FeedBacklog::SetRoomWaitForTest(std::chrono::milliseconds wait) {
  std::lock_guard lock(mutex_);
  room_wait_ = wait;
}

void FeedBacklog::SetBacklogMaxForTest(size_t records) {
  std::lock_guard lock(mutex_);
  backlog_max_ = records;
}

}  // namespace quorvel::strategy
