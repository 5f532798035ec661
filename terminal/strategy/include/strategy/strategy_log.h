#pragma once
// Strategy log lines: what a script logs or prints, the engine's system
// messages and script error reports. Every line goes to the main log file
// and, as a posted message, to the strategy log view of the main window.
//
// The interpreter binds `log`, `sys.stdout` and `sys.stderr` to the stream
// classes below; this side knows nothing of Python (a script error arrives
// behind IScriptError).

#include <zov/result.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/service_records.h"  // stStrategyLog

namespace quorvel::strategy {

enum StrategyLogLevel : int32_t {
  kLogInfo = 1,
  kLogWarn = 2,
  kLogError = 3,
  kLogSystem = 4,
};

using ::stStrategyLog;

// The payload of one WM_USER+111 message (always one line).
struct T_UpdateStrategyLog {
  int32_t strategy_id = 0;
  std::vector<stStrategyLog> logs;
};

// The sink: main log as "[strategy_log L{}] {}", then a post to the main
// window of the context (when there is one) tagged with the run's strategy id.
void WriteStrategyLogLine(int32_t level, const std::string& text);
void LogStrategySystemLine(const std::string& text);

// A line as the log views show it: "{exchange time} [info] {text}".
std::string RenderStrategyLogLine(const stStrategyLog& line);

// `log` and `sys.stdout` of a script: text written is kept until a lone
// "\n" or a flush emits it as one info line.
class CStrategyLog {
 public:
  static CStrategyLog& Instance();

  void info(const std::string& text) const;
  void warn(const std::string& text) const;
  void error(const std::string& text) const;
  void write(const std::string& text);
  void flush();

  const std::string& pending() const { return pending_; }

 private:
  std::string pending_;
};

// `sys.stderr` of a script: as CStrategyLog, emitting error lines.
class CStrategyLogStderr {
 public:
  static CStrategyLogStderr& Instance();

  void write(const std::string& text);
  void flush();

  const std::string& pending() const { return pending_; }

 private:
  std::string pending_;
};

// A script error as the interpreter side hands it over.
class IScriptError {
 public:
  virtual ~IScriptError() = default;
  // The traceback module's formatted lines, joined with "\n"; an error when
  // the traceback cannot be formatted.
  virtual zov::Result<std::string> FormatTraceback() const = 0;
  // The exception's own message.
  virtual std::string Message() const = 0;
};

// `where`, a newline and the traceback; the message when there is none; the
// label alone when both are empty.
std::string FormatPythonException(const IScriptError& error, const std::string& where);
// Logs the report, writes it as an error line and a hint as a system line,
// and asks the running strategy to stop.
void ReportScriptError(const std::string& where, const IScriptError& error);

}  // namespace quorvel::strategy
