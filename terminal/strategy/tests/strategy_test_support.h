#pragma once
// Fixtures of the strategy tests: a recording main window, a log capture
// and wall-clock times.

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "strategy/window_poster.h"

namespace strategy_test {

// Records every post; refuses them while `refuse` is set.
class RecordingPoster final : public quorvel::strategy::IMainWindowPoster {
 public:
  struct Entry {
    uint32_t message;
    std::unique_ptr<quorvel::strategy::PostedPayload> payload;
  };

  bool Post(uint32_t message, std::unique_ptr<quorvel::strategy::PostedPayload> payload) override {
    std::lock_guard lock(mutex_);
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

  bool refuse = false;

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// The default logger's lines as "[level] text\n" for the life of the object.
class LogCapture {
 public:
  LogCapture() : previous_(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
    sink->set_pattern("[%l] %v");
    auto logger = std::make_shared<spdlog::logger>("capture", sink);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  std::string text() const { return stream_.str(); }
  bool Contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }
  size_t Count(const std::string& needle) const {
    const std::string all = text();
    size_t count = 0;
    for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) ++count;
    return count;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::ostringstream stream_;
  std::shared_ptr<spdlog::logger> previous_;
};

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

inline int32_t Clock(int hour, int minute, int second = 0) { return hour * 3600 + minute * 60 + second; }

}  // namespace strategy_test
