#pragma once
// Copies the default logger's lines, as "[level] text\n", into a string for
// the life of the object, at every level.

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "zov/log_setup.h"

namespace zov::testing {

// Lines kept in a string that is read under the same lock other threads log under.
class StringLogSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::string Text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    text_.append(formatted.data(), formatted.size());
  }
  void flush_() override {}

 private:
  std::string text_;
};

// The default logger of a test program: one logger for the whole run whose
// lines go to the console (info and above) and to every live capture. spdlog's
// free functions read the default logger through a plain pointer, so it is set
// once, on the main thread before any test starts another (the test main calls
// this), and captures come and go as sinks under the dispatch sink's lock.
inline spdlog::sinks::dist_sink_mt& CaptureDispatch() {
  // Never destroyed, and held here so that the leak checker sees it held.
  static std::shared_ptr<spdlog::sinks::dist_sink_mt>* const dispatch = [] {
    auto* sinks =
        new std::shared_ptr<spdlog::sinks::dist_sink_mt>(std::make_shared<spdlog::sinks::dist_sink_mt>());
    const auto outside = spdlog::default_logger();
    for (const auto& sink : outside->sinks()) sink->set_level(outside->level());
    // The console folds repeats as a program's log does; captures see every line.
    (*sinks)->add_sink(zov::MakeRateLimitedSink(outside->sinks()));
    auto logger = std::make_shared<spdlog::logger>(outside->name(), *sinks);
    logger->set_level(outside->level());
    spdlog::set_default_logger(logger);
    return sinks;
  }();
  return **dispatch;
}

class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<StringLogSink>()) {
    sink_->set_pattern("[%l] %v");
    CaptureDispatch().add_sink(sink_);
    Live(+1);
  }
  // Once out of the dispatch sink no thread reaches this capture's sink.
  ~LogCapture() {
    Live(-1);
    CaptureDispatch().remove_sink(sink_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return sink_->Text(); }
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
  // While any capture lives the logger passes every level; the level it had
  // comes back when the last one ends, in whatever order they end.
  static void Live(int change) {
    static std::mutex mutex;
    static int live = 0;
    static spdlog::level::level_enum before = spdlog::level::info;
    std::lock_guard<std::mutex> lock(mutex);
    if (change > 0 && live++ == 0) {
      before = spdlog::default_logger_raw()->level();
      spdlog::default_logger_raw()->set_level(spdlog::level::trace);
    } else if (change < 0 && --live == 0) {
      spdlog::default_logger_raw()->set_level(before);
    }
  }

  std::shared_ptr<StringLogSink> sink_;
};

}  // namespace zov::testing
