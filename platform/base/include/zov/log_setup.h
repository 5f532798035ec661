#pragma once
// The one log set-up of every program: files that rotate by size, so a log
// folder has a fixed bound, and a limit on repeats, so a peer that sends the
// same bad thing ten thousand times a second costs one line a minute.

#include <spdlog/common.h>
#include <spdlog/logger.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zov/clock.h"

namespace zov {

inline constexpr std::size_t kLogFileBytes = 10 * 1024 * 1024;  // per file
inline constexpr std::size_t kLogFiles = 5;                     // the live file and four older ones

struct LogLimits {
  int64_t repeat_window_ms = 60'000;  // a kind of warning is told at most once per window
  std::size_t max_kinds = 1024;       // kinds remembered; beyond, the table starts over
  int lines_per_window = 1200;        // lines of any level per window, whatever their kind
};

// A sink in front of `targets`: warnings and errors of one kind (the text up
// to its first digit or colon) pass once per window; the repeats are counted
// and told as one line "同类消息已省略 N 条：<latest>" with the next repeat after
// the window, or when the sink goes. Lines of every level beyond the window's
// budget are counted and told as "日志过多，已省略 N 条".
spdlog::sink_ptr MakeRateLimitedSink(std::vector<spdlog::sink_ptr> targets,
                                     const IClock& clock = SystemClock::Instance(), LogLimits limits = {});

// Tells now what the repeat limits among `logger`'s sinks hold back: one
// "同类消息已省略 N 条：<latest>" line per kind (and the budget's count), as
// at the end of a run that ends within the minute; the windows go on.
void TellHeldBackLines(spdlog::logger& logger);

// `path`, then path.1 … path.(files-1) before its extension, each at most
// `file_bytes`; throws spdlog::spdlog_ex when the file cannot be opened.
spdlog::sink_ptr MakeRotatingFileSink(const std::string& path, std::size_t file_bytes = kLogFileBytes,
                                      std::size_t files = kLogFiles);

struct ProgramLogOptions {
  std::string logger_name = "file_logger";
  std::string file;                     // rotating log file; empty: none
  bool to_stderr = false;               // also standard error
  std::vector<spdlog::sink_ptr> sinks;  // further targets (a log panel, a host's console)
  std::string pattern = "[%Y-%m-%d %H:%M:%S.%e] [%l] %v";
  bool rate_limited = true;
  LogLimits limits;                                       // when rate limited
  const IClock* clock = nullptr;                          // null: the system clock
  spdlog::level::level_enum level = spdlog::level::info;  // unless QUORVEL_LOG names one
};

// The sink SetUpProgramLog gives its logger: the targets `options` names,
// behind the repeat limit unless it is off.
spdlog::sink_ptr MakeProgramLogSink(const ProgramLogOptions& options);

// Builds the program's logger from `options`, makes it the default logger
// and sets its level from QUORVEL_LOG (debug, info, warn, error, off;
// `options.level` when unset or unknown). A file that cannot be opened is left out and told
// on standard error. Call once, before any thread logs.
std::shared_ptr<spdlog::logger> SetUpProgramLog(const ProgramLogOptions& options);

// A command-line tool's log: the console the process logs to, behind the
// repeat limit, at `level` unless QUORVEL_LOG names another. Call once,
// before any thread logs.
std::shared_ptr<spdlog::logger> SetUpConsoleLog(spdlog::level::level_enum level = spdlog::level::info);

// The level QUORVEL_LOG asks for; `unset` when it names none.
spdlog::level::level_enum WantedLogLevel(spdlog::level::level_enum unset = spdlog::level::info);

}  // namespace zov
