#pragma once
// The terminal's crash reports: lines into "logs/quorvel.log" and dump files
// into "logs/crashdumps", both beside the executable.

#include <string>

namespace quorvel::app {

// Installs the fatal-signal handler with the terminal's folders; an empty
// `exe_dir` means the running executable's folder. Call first thing in main.
void InstallCrashFilter(const std::string& exe_dir = {});

// Where the crash lines and dumps of a program in `exe_dir` go.
std::string CrashLogPath(const std::string& exe_dir);
std::string CrashDumpDir(const std::string& exe_dir);

}  // namespace quorvel::app
