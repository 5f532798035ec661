/*
 * Stands in for the main window and supplies time helpers for the strategy tests. Code under test
 * hands messages to Post, which stores them in arrival order, and the test reads them back by
 * index or by message and type. One mutex guards the stored entries, so posting and reading may
 * happen on different threads.
 */
#pragma once
// Fixtures of the strategy tests: a recording main window, a log capture
// and wall-clock times.

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <zov/testing/log_capture.h>
#include <zov/testing/temp_dir.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "strategy/window_poster.h"

namespace quorvel::strategy::testing {

// Records every post; refuses them while `refuse` is set.
class RecordingPoster final : public quorvel::strategy::IMainWindowPoster {
 public:
  struct Entry {
    uint32_t message;
    std::unique_ptr<quorvel::strategy::PostedPayload> payload;
  };

  bool Post(uint32_t message, std::unique_ptr<quorvel::strategy::PostedPayload> payload) override {
    std::lock_guard lock(mutex_);
    // A refused payload is destroyed, not recorded, so size() stays unchanged.
    if (refuse) return false;
    entries_.push_back(Entry{message, std::move(payload)});
    return true;
  }

  size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }
  uint32_t MessageAt(size_t index) const {
    std::lock_guard lock(mutex_);
    return entries_.at(index).message;
  }
  // The pointer stays owned by the entry. Later posts may move entries but not the payload
  // objects, so it holds as long as the poster lives. An index past the end throws
  // std::out_of_range.
  template <typename T>
  const T* PayloadAt(size_t index) const {
    std::lock_guard lock(mutex_);
    return quorvel::strategy::PayloadAs<T>(entries_.at(index).payload.get());
  }
  template <typename T>
  std::vector<T> All(uint32_t message) const {
    std::lock_guard lock(mutex_);
    std::vector<T> out;
    for (const auto& entry : entries_) {
      if (entry.message != message) continue;
      if (const T* value = quorvel::strategy::PayloadAs<T>(entry.payload.get())) out.push_back(*value);
    }
    return out;
  }

  // The messages it takes (Takes); empty: every one.
  std::set<uint32_t> takes;
  // Post does not consult this filter: a message outside the set is still recorded if posted.
  bool Takes(uint32_t message) const override { return takes.empty() || takes.count(message) > 0; }

  bool refuse = false;

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

using zov::testing::LogCapture;

// Wall-clock seconds (the exchange clock read as UTC) of a calendar time.
inline int64_t Wall(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return static_cast<int64_t>(timegm(&parts));
}

// Seconds since midnight, so 9:30:05 gives 34205; nothing is range-checked.
inline int32_t Clock(int hour, int minute, int second = 0) {
  return hour * 3600 + minute * 60 + second;
}

using zov::testing::TempDir;

}  // namespace quorvel::strategy::testing
