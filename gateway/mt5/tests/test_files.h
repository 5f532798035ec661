#pragma once
// A temporary folder per test, small file helpers, and waiting on the bus.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "zov/testing/temp_dir.h"

namespace tolmarx::event_bus {
class QueuedEventBus;
}

namespace quorvel::gateway::mt5::testing {

class TempDir {
 public:
  const std::string& path() const { return dir_.path(); }
  std::string Write(const std::string& name, const std::string& text, bool executable = false) const;
  std::string Read(const std::string& name) const;

 private:
  zov::testing::TempDir dir_{"quorvel-mt5"};
};

// Pumps the bus until `done` holds or the limit passes; the last answer of `done`.
bool PumpUntil(tolmarx::event_bus::QueuedEventBus& bus, const std::function<bool()>& done,
               std::chrono::milliseconds limit);
// True when a line holds `text`.
bool AnyLineHolds(const std::vector<std::string>& lines, const std::string& text);

}  // namespace quorvel::gateway::mt5::testing
