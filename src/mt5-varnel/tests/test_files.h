#pragma once
// A temporary folder per test, small file helpers, and waiting on the bus.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tolmarx::event_bus {
class QueuedEventBus;
}

namespace quorvel::gateway::mt5::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& text, bool executable = false) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

// Pumps the bus until `done` holds or the limit passes; the last answer of `done`.
bool PumpUntil(tolmarx::event_bus::QueuedEventBus& bus, const std::function<bool()>& done,
               std::chrono::milliseconds limit);
// True when a line holds `text`.
bool AnyLineHolds(const std::vector<std::string>& lines, const std::string& text);

}  // namespace quorvel::gateway::mt5::testing
