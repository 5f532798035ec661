#pragma once
// The live feed's records on their way from the feed's I/O thread to the
// strategy thread: made in their slot, in arrival order, handed over once per
// batch of frames, and bounded. A strategy thread that falls behind holds the
// feed a moment, so a burst passes whole; one that stays behind loses quotes,
// never the feed, which also serves the screens.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
  // Records waiting for the strategy thread, at most. At the bound the feed
  // thread waits up to kRoomWait for the strategy thread to take them; when
  // it does not, quotes are dropped (push statuses never) until it has taken
  // what waits, and the strategy's log says how many. Once closed, the feed's
  // records are discarded.
  static constexpr size_t kBacklogMax = 8192;
  static constexpr std::chrono::milliseconds kRoomWait{200};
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
    const bool room = WaitForRoom(lock);
    if (closed_) return;
    Batch& open = OpenBatchLocked();
    fill(open.emplace_back());
    if (!room && !open.back().status) {
      open.pop_back();
      ++dropped_;
      return;
    }
    ++pending_records_;
    PostDrainLocked();
  }
  void EndBatch();

  // ---- strategy thread: every event handed over so far, in order (a
  // template, so that each event costs no call through a std::function).
  template <typename Handle>
  void Drain(Handle&& handle) {
    TakeHandedOver();
    for (Batch& batch : draining_) {
      for (FeedEvent& event : batch) handle(event);
      batch.clear();
    }
    KeepSpares();
  }

  // Discards what waits and frees a waiting feed thread; later events are dropped.
  void Close();
  // Times the feed thread has waited at the bound, and quotes dropped there
  // (diagnostics, tests).
  size_t Waits() const;
  size_t Dropped() const;
  void SetBacklogMaxForTest(size_t records);
  void SetRoomWaitForTest(std::chrono::milliseconds wait);

 private:
  using Batch = std::vector<FeedEvent>;
  void HandOff();
  // Drain's two ends: the batches handed over into draining_, and the
  // emptied ones back as spares.
  void TakeHandedOver();
  void KeepSpares();
  // False when there is no room: the event is dropped unless it is a status.
  bool WaitForRoom(std::unique_lock<std::mutex>& lock);
  void TellDropped(size_t dropped);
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
  std::chrono::milliseconds room_wait_ = kRoomWait;
  size_t waits_ = 0;
  bool behind_ = false;  // waited in vain; no more waits until a drain
  size_t dropped_ = 0;   // since the last drain
  size_t dropped_total_ = 0;
  size_t untold_ = 0;                                             // dropped and not yet in the log
  std::optional<std::chrono::steady_clock::time_point> told_at_;  // of the last line
  std::vector<Batch> draining_;                                   // strategy thread
};

}  // namespace quorvel::strategy
