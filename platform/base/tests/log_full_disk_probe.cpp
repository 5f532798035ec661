// A program's log set-up and exit with its log file at `argv[1]`: the full-
// disk test points that file at /dev/full, which opens and takes no byte.
#include <spdlog/spdlog.h>

#include <string>
#include <thread>
#include <vector>

#include "zov/log_setup.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  zov::ProgramLogOptions options;
  options.file = argv[1];
  zov::SetUpProgramLog(options);
  std::vector<std::thread> writers;
  for (int writer = 0; writer < 4; ++writer) {
    writers.emplace_back([writer] {
      for (int line = 0; line < 200; ++line) {
        spdlog::info("writer {} line {}", writer, line);
        if (line % 50 == 0) spdlog::warn("writer {} warns", writer);
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  spdlog::info("{}", std::string(8192, 'x'));  // left in the file's buffer for the exit's flush
  return 0;
}
