// A stand-in gateway program for the launcher tests. Copied into a test's
// install folder under a gateway's name. It writes its arguments and working
// folder to "started-<pid>.txt" beside itself, then behaves as the file
// "fake-gateway-mode" beside it says: "run" (default; ends on SIGTERM),
// "exit3" (exits at once with code 3), "ignore-term" (only SIGKILL ends it),
// "abort" (dies at once by SIGABRT).
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  const auto self_dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  {
    std::ofstream out(self_dir / ("started-" + std::to_string(::getpid()) + ".txt"));
    out << std::filesystem::current_path().string() << "\n";
    for (int arg_idx = 1; arg_idx < argc; ++arg_idx) out << argv[arg_idx] << "\n";
  }
  std::string mode = "run";
  std::ifstream(self_dir / "fake-gateway-mode") >> mode;
  if (mode == "exit3") return 3;
  if (mode == "abort") {
    ::signal(SIGABRT, SIG_DFL);
    ::raise(SIGABRT);
  }
  if (mode == "ignore-term") ::signal(SIGTERM, SIG_IGN);
  for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}
