/*
 * Gives the tests files inside a temporary folder, a bounded wait that keeps an event bus moving,
 * and a text search over collected lines.
 */
#include "test_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tolmarx/event_bus/queued_event_bus.h"

namespace quorvel::gateway::mt5::testing {

std::string TempDir::Write(const std::string& name, const std::string& text, bool executable) const {
  const std::string file = dir_.File(name);
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  // The unnamed stream closes at the end of this statement, so the text is written out before the
  // mode changes or a caller runs the file.
  std::ofstream(file, std::ios::binary) << text;
  if (executable) ::chmod(file.c_str(), 0755);
  return file;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(dir_.File(name), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool PumpUntil(tolmarx::event_bus::QueuedEventBus& bus, const std::function<bool()>& done,
               std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    bus.Pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last pump picks up events queued during the final sleep, and a zero limit still gets one
  // try.
  bus.Pump();
  return done();
}

bool AnyLineHolds(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace quorvel::gateway::mt5::testing
