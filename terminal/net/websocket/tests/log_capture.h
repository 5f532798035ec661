/*
 * Swaps the process-wide default spdlog logger for one that writes into an in-memory ring, so a
 * test can search what was logged while a LogCapture lives. The constructor remembers the old
 * logger and the destructor reinstates it, so nested captures must end in reverse order.
 */
#pragma once
// Captures what the default logger writes during a test, and puts the
// previous logger back afterwards.

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <string>
#include <vector>

class LogCapture {
 public:
  LogCapture() : previous_(spdlog::default_logger()) {
    // The ring holds 512 lines; once it is full, a new line pushes out the oldest, and a search
    // can no longer find that one.
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(512);
    sink_->set_pattern("%l %v");
    auto logger = std::make_shared<spdlog::logger>("capture", sink_);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }

  std::vector<std::string> Lines() const { return sink_->last_formatted(); }
  bool Contains(const std::string& text) const {
    for (const auto& line : Lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::shared_ptr<spdlog::logger> previous_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};
