#pragma once
// The live feed's records on their way from the feed's I/O thread to the
// strategy thread: made in their slot, in arrival order, handed over once per
// batch of frames, and bounded, so that a strategy thread that falls behind
// holds the feed instead of letting the queue grow.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "strategy/market_records.h"

namespace datafeed {
class ChangePushStatus;
}

namespace quorvel::strategy {

// A checked push as the strategy thread takes it: the record, and the figures
// the bar builders keep at the push's own precision.
struct LiveQuote {
  T_TickData tick;
  double price = 0;
  int64_t volume = 0;
  double open_interest = 0;
};

// One feed event: a quote, or a push status when `status` is set.
struct FeedEvent {
  LiveQuote quote;
  std::shared_ptr<const datafeed::ChangePushStatus> status;
};

class FeedBacklog {
 public:
  // Records waiting for the strategy thread, at most; at the bound the feed
  // thread waits (so the socket is not read) until the strategy thread takes
  // them. Nothing is dropped; once closed, the feed's records are discarded.
  static constexpr size_t kBacklogMax = 8192;
  // A batch this long is handed over without waiting for its end.
  static constexpr size_t kBatchMax = 1024;

  // `post_drain` queues one Drain on the strategy thread (false once it takes
  // no more tasks); `on_strategy_thread` tells whether the caller is that thread.
  FeedBacklog(std::function<bool()> post_drain, std::function<bool()> on_strategy_thread);

  // ---- feed thread. Until the feed first ends a batch each event is handed
  // over by itself; from then on they gather until the batch's end.
  template <typename Fill>
  void Add(Fill&& fill) {
    if (batched_.load(std::memory_order_relaxed)) {
      fill(batch_.emplace_back());
      if (batch_.size() >= kBatchMax) HandOff();
      return;
    }
    std::unique_lock lock(mutex_);
    WaitForRoom(lock);
    if (closed_) return;
    fill(OpenBatchLocked().emplace_back());
    ++pending_records_;
    PostDrainLocked();
  }
  void EndBatch();

  // ---- strategy thread: every event handed over so far, in order.
  void Drain(const std::function<void(FeedEvent&)>& handle);

  // Discards what waits and frees a waiting feed thread; later events are dropped.
  void Close();
  // Times the feed thread has waited at the bound (diagnostics, tests).
  size_t Waits() const;
  void SetBacklogMaxForTest(size_t records);

 private:
  using Batch = std::vector<FeedEvent>;
  void HandOff();
  void WaitForRoom(std::unique_lock<std::mutex>& lock);
  void PostDrainLocked();
  // The batch an event without batches joins.
  Batch& OpenBatchLocked();
  Batch SpareBatchLocked();

  std::function<bool()> post_drain_;
  std::function<bool()> on_strategy_thread_;
  std::atomic<bool> batched_{false};  // set by the feed's first batch end
  Batch batch_;                       // feed thread, once batched
  mutable std::mutex mutex_;
  std::condition_variable room_;
  // Handed-over batches in arrival order; emptied ones come back as spares,
  // so that their capacity is kept and no record is copied twice.
  std::vector<Batch> pending_;
  size_t pending_records_ = 0;
  std::vector<Batch> spare_;
  size_t spare_records_ = 0;    // slots of the spares
  size_t last_batch_size_ = 0;  // of the last batch handed over
  bool drain_posted_ = false;
  bool closed_ = false;
  size_t backlog_max_ = kBacklogMax;
  size_t waits_ = 0;
  std::vector<Batch> draining_;  // strategy thread
};

}  // namespace quorvel::strategy
