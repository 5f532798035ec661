#include "zov/testing/xvfb.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace zov::testing {

bool XvfbDisplay::Start(const std::string& screen) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) return false;
  // Spread the start number by process so parallel tests rarely race for one.
  const int first = 100 + static_cast<int>(getpid() % 400);
  for (int offset = 0; offset < 200; ++offset) {
    const int number = first + offset;
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    if (access(lock.c_str(), F_OK) == 0 || access(socket.c_str(), F_OK) == 0) continue;
    const std::string name = ":" + std::to_string(number);
    std::vector<std::string> args = {"/usr/bin/Xvfb", name, "-nolisten", "tcp", "-screen", "0", screen};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {  // lost the race for this number
        pid_ = 0;
        break;
      }
      if (access(socket.c_str(), F_OK) == 0) {
        display_ = name;
        setenv("DISPLAY", name.c_str(), 1);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
  }
  return false;
}

void XvfbDisplay::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
}

}  // namespace zov::testing
