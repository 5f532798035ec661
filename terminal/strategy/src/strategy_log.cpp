/*
 * Puts strategy log lines through one function, which writes each to the process log and then
 * posts it to the main window if there is one. Script output arrives in pieces through write():
 * two singletons, one for info and one for errors, collect it in pending_ until a lone newline or
 * flush() sends it as one line. A script exception becomes an error line with its traceback, then
 * a system line, and then a request to abort the run.
 */
#include "strategy/strategy_log.h"

#include <spdlog/spdlog.h>
#include <zov/clock.h>
#include <zov/time_text.h>

#include <memory>

#include "strategy/strategy_context.h"
#include "strategy/window_poster.h"
#include "zov/time_text.h"

namespace quorvel::strategy {

void WriteStrategyLogLine(int32_t level, const std::string& text) {
  spdlog::info("[strategy_log L{}] {}", level, text);
  StrategyContext& context = StrategyContext::Instance();
  IMainWindowPoster* window = context.MainWindow();
  if (window == nullptr) return;
  T_UpdateStrategyLog update;
  update.strategy_id = context.StrategyId();
  stStrategyLog line;
  // A clock at or below zero counts as not set, and the line takes the wall clock cut from
  // milliseconds to seconds. Otherwise eight hours come off: 1700028800 becomes 1700000000.
  const int64_t clock_s = context.Timestamp();
  // The strategy clock runs on UTC+8 wall time; the line carries UTC.
  line.timestamp = clock_s > 0 ? clock_s - zov::kExchangeUtcOffsetSeconds : context.Clock().WallMs() / 1000;
  line.level = level;
  line.text = text;
  update.logs.push_back(std::move(line));
  PostRecord(window, kMsgStrategyLog, std::move(update));
}

void LogStrategySystemLine(const std::string& text) {
  WriteStrategyLogLine(kLogSystem, text);
}

std::string RenderStrategyLogLine(const stStrategyLog& line) {
  // Stays for kLogSystem and for a level that matches no case below.
  const char* label = "system";
  switch (line.level) {
    case kLogInfo:
      label = "info";
      break;
    case kLogWarn:
      label = "warn";
      break;
    case kLogError:
      label = "error";
      break;
    default:
      break;
  }
  // Lines carry UTC; shown on the exchange's clock whatever zone the machine runs in.
  const std::string when = line.timestamp > 0 ? zov::FormatExchangeDateTime(line.timestamp) : "--";
  return when + " [" + label + "] " + line.text;
}

CStrategyLog& CStrategyLog::Instance() {
  static CStrategyLog log;
  return log;
}

void CStrategyLog::info(const std::string& text) const {
  WriteStrategyLogLine(kLogInfo, text);
}
void CStrategyLog::warn(const std::string& text) const {
  WriteStrategyLogLine(kLogWarn, text);
}
void CStrategyLog::error(const std::string& text) const {
  WriteStrategyLogLine(kLogError, text);
}

void CStrategyLog::write(const std::string& text) {
  // print() sends its parts and the final newline as separate writes.
  if (text == "\n") {
    flush();
    return;
  }
  pending_ += text;
}

void CStrategyLog::flush() {
  if (pending_.empty()) return;
  std::string line;
  // The swap empties pending_ before the line goes out, so a second flush() finds nothing to send
  // again.
  line.swap(pending_);
  WriteStrategyLogLine(kLogInfo, line);
}

CStrategyLogStderr& CStrategyLogStderr::Instance() {
  static CStrategyLogStderr log;
  return log;
}

// Fills its own pending_, so error text written halfway through a print() does not mix into the
// info line.
void CStrategyLogStderr::write(const std::string& text) {
  if (text == "\n") {
    flush();
    return;
  }
  pending_ += text;
}

void CStrategyLogStderr::flush() {
  if (pending_.empty()) return;
  std::string line;
  line.swap(pending_);
  WriteStrategyLogLine(kLogError, line);
}

std::string FormatPythonException(const IScriptError& error, const std::string& where) {
  const zov::Result<std::string> traceback = error.FormatTraceback();
  if (traceback.ok() && !traceback.value().empty()) return where + "\n" + traceback.value();
  const std::string message = error.Message();
  if (!message.empty()) return where + "\n" + message;
  return where;
}

void ReportScriptError(const std::string& where, const IScriptError& error) {
  const std::string text = FormatPythonException(error, where);
  // The traceback reaches the main log once, as the strategy log line; the
  // error line only names the step and the message.
  spdlog::error("策略在「{}」发生异常: {}", where, error.Message());
  CStrategyLog::Instance().error(text);
  // Must follow the traceback line: its text sends the user to the traceback above.
  LogStrategySystemLine("【系统】策略在「" + where + "」发生异常。请根据上方 traceback 修改策略代码。");
  StrategyContext::Instance().RequestAbort();
}

}  // namespace quorvel::strategy
