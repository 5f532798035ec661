/*
 * Points the process's crash handler at a log file and a dump folder under one base directory. An
 * empty argument falls back to the executable's directory, and if that is unknown to the current
 * one.
 */
#include <app/crash_filter.h>
#include <zov/os/crash_handler.h>
#include <zov/os/user_paths.h>

namespace quorvel::app {

std::string CrashLogPath(const std::string& exe_dir) {
  return exe_dir + "/logs/quorvel.log";
}
std::string CrashDumpDir(const std::string& exe_dir) {
  return exe_dir + "/logs/crashdumps";
}

void InstallCrashFilter(const std::string& exe_dir) {
  std::string dir = exe_dir.empty() ? zov::os::ExecutableDir() : exe_dir;
  if (dir.empty()) dir = ".";
  zov::os::CrashHandlerOptions options;
  options.log_path = CrashLogPath(dir);
  options.dump_dir = CrashDumpDir(dir);
  zov::os::InstallCrashHandler(options);
}

}  // namespace quorvel::app
