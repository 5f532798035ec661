#pragma once
// Crash reports: on a fatal signal, a stack trace (module + offset per frame)
// goes into the log and a dump file into the crash folder, then the process
// dies of the same signal. The handler uses async-signal-safe calls only:
// it never enters the logger, the allocator or anything that takes a lock.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zov::os {

struct CrashHandlerOptions {
  // Log file the crash lines are appended to. Opened at crash time without
  // creating it: before the log exists the lines are lost, as the dump is not.
  std::string log_path;
  // Descriptor to write the lines to instead of log_path (-1: none).
  int log_fd = -1;
  // Folder of the dump files; created with its parents at crash time.
  std::string dump_dir;
  // Also copy the crash lines to stderr.
  bool copy_to_stderr = false;
};

// Installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS
// and SIGTRAP, with an alternate signal stack for the calling thread (stack
// overflows on other threads end the process without a report). Installing
// again replaces the options.
void InstallCrashHandler(const CrashHandlerOptions& options);

// Labels the step in progress for the next crash line. `stage` must be a
// static literal; null keeps the current stage, a negative id keeps the id.
void SetCrashContext(const char* stage, int strategy_id);
// The current label ("" when none) and strategy id (0 when none).
const char* CrashStage();
int CrashStrategyId();

// Writes "quorvel_%04d%02d%02d_%02d%02d%02d_%lu.dmp" into `out` (NUL-ended,
// async-signal-safe); returns the length, or 0 when it does not fit.
size_t FormatCrashDumpName(int year, int month, int day, int hour, int minute, int second, unsigned long pid,
                           char* out, size_t out_size);

}  // namespace zov::os
