#pragma once
// The gateways' only log sink: each line is formatted with the logger's
// pattern, decoded from UTF-8 to wide text (nothing dropped) and queued as
// one log event to the log view; the logging thread never touches a window.

#include <spdlog/sinks/base_sink.h>
#include <wx/event.h>

#include <memory>
#include <mutex>
#include <string>

class wxStyledTextCtrl;

namespace quorvel::gateway {

// String: the line as wide text; Int: 1 warning, 2 error, 0 other levels;
// event object: the target text control. Id 0.
wxDECLARE_EXPORTED_EVENT(, EVT_GATEWAY_LOG, wxCommandEvent);

// Text styles the sink prepares on the control.
inline constexpr int kLogStyleNormal = 0;
inline constexpr int kLogStyleWarning = 1;  // orange, RGB 255,165,0
inline constexpr int kLogStyleError = 2;    // red, RGB 255,0,0

// The target as the sink sees it; emptied when the control is destroyed, so
// a logger that outlives the window queues nothing.
struct LogSinkTarget {
  std::mutex mutex;
  wxStyledTextCtrl* control = nullptr;
};

template <typename Mutex>
class wxStyledTextCtrlSink : public spdlog::sinks::base_sink<Mutex> {
 public:
  // GUI thread: prepares styles 0 to 2 and watches the control's destruction.
  explicit wxStyledTextCtrlSink(wxStyledTextCtrl* control);

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  std::shared_ptr<LogSinkTarget> target_;
};

using wxStyledTextCtrlSink_mt = wxStyledTextCtrlSink<std::mutex>;

// Whether the default logger also writes every line on standard error:
// kWhenAsked only when QUORVEL_GATEWAY_LOG_STDERR is "1" (tests, hand runs and
// the fault drill keep a gateway's output); kAlways for gateways whose host
// follows their output.
enum class LogMirror { kWhenAsked, kAlways };
inline constexpr const char* kLogStderrVariable = "QUORVEL_GATEWAY_LOG_STDERR";
bool LogMirrorAsked();

// Makes a logger (unnamed unless given a name) with this sink, and the
// standard-error mirror when `mirror` says so, the process's default logger,
// keeping the library's pattern and level.
std::shared_ptr<wxStyledTextCtrlSink_mt> InstallGatewayLogSink(wxStyledTextCtrl* control,
                                                               const std::string& logger_name = "",
                                                               LogMirror mirror = LogMirror::kWhenAsked);

}  // namespace quorvel::gateway
