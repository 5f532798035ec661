/*
 * Stores log lines and text messages under one mutex; the sink is copied there but called after
 * release, so a slow sink does not hold the lock, and SendTextMessage likewise unlocks before Info
 * locks again.
 */
#include "sandbox/core/sandbox_log.h"

namespace sandbox {

void SandboxLog::SetSink(Sink sink) {
  std::lock_guard lock(mu_);
  sink_ = std::move(sink);
}

void SandboxLog::Info(const std::string& line) {
  Sink sink;
  {
    std::lock_guard lock(mu_);
    lines_.push_back(line);
    // The 10001st line drops the oldest 5000, leaving 5001.
    if (lines_.size() > 10000) lines_.erase(lines_.begin(), lines_.begin() + 5000);
    sink = sink_;
  }
  if (sink) sink(line);
}

void SandboxLog::SendTextMessage(const std::string& mobile, const std::string& text) {
  {
    std::lock_guard lock(mu_);
    texts_.push_back({mobile, text});
  }
  Info("[短信] " + mobile + ": " + text);
}

std::vector<std::string> SandboxLog::Lines() const {
  std::lock_guard lock(mu_);
  return lines_;
}

std::vector<TextMessage> SandboxLog::TextMessages() const {
  std::lock_guard lock(mu_);
  return texts_;
}

}  // namespace sandbox
