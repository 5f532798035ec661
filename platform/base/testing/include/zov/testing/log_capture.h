#pragma once
// Sends the default logger's lines, as "[level] text\n", into a string for
// the life of the object; the previous default logger comes back afterwards.

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace zov::testing {

// Lines kept in a string that is read under the same lock other threads log under.
class StringLogSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::string Text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  // Later lines are dropped and the kept ones freed.
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    std::string().swap(text_);
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (closed_) return;
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    text_.append(formatted.data(), formatted.size());
  }
  void flush_() override {}

 private:
  std::string text_;
  bool closed_ = false;
};

class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<StringLogSink>()), previous_(spdlog::default_logger()) {
    sink_->set_pattern("[%l] %v");
    logger_ = std::make_shared<spdlog::logger>("capture", sink_);
    logger_->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger_);
  }
  // spdlog's free functions log through a raw pointer to the default logger, so
  // a thread still running (a library's callback, a worker) may be inside this
  // logger after the swap back: it is closed and kept, never destroyed.
  ~LogCapture() {
    spdlog::set_default_logger(previous_);
    sink_->Close();
    static auto* retired_mu = new std::mutex;  // never destroyed, not even at exit
    static auto* retired = new std::vector<std::shared_ptr<spdlog::logger>>;
    std::lock_guard<std::mutex> lock(*retired_mu);
    retired->push_back(std::move(logger_));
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
  std::shared_ptr<StringLogSink> sink_;
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace zov::testing
