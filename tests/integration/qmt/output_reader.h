/*
 * A thread started by the constructor polls the child's pipe and appends what it reads to one
 * string under a mutex. The query methods search copies of that string, so a test can ask about
 * the output while the child still writes. The destructor sets the stop flag and joins the thread.
 */
#pragma once
// A child's output, read on a thread of its own, for the QMT program tests.

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "zov/os/process.h"

namespace sandbox::testing {

// Collects a child's output lines on a thread of its own.
class OutputReader {
 public:
  explicit OutputReader(zov::os::UniqueFd fd) : fd_(std::move(fd)), thread_([this] { Run(); }) {}
  ~OutputReader() {
    stop_ = true;
    thread_.join();
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  bool WaitFor(const std::string& part, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (text().find(part) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look, for text that came during the final sleep.
    return text().find(part) != std::string::npos;
  }
  int Count(const std::string& part) {
    const std::string all = text();
    int count = 0;
    // Goes on behind the whole match, so overlaps count once: "aa" is found once in "aaa". The
    // part must not be empty.
    for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + part.size())) ++count;
    return count;
  }

 private:
  void Run() {
    char buffer[4096];
    while (!stop_) {
      pollfd descriptor{fd_.get(), POLLIN, 0};
      // The 50 ms limit lets the loop see stop_ even when the child is quiet, which bounds the
      // join.
      if (poll(&descriptor, 1, 50) <= 0) continue;
      const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
      if (n <= 0) return;
      std::lock_guard lock(mutex_);
      text_.append(buffer, static_cast<size_t>(n));
    }
  }

  zov::os::UniqueFd fd_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string text_;
  // Declared last: Run uses the members above, which must exist before the thread starts.
  std::thread thread_;
};

}  // namespace sandbox::testing
