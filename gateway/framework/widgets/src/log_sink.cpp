/*
 * Carries spdlog output to a text control from whichever thread logs. The sink formats a line on
 * the logging thread and queues it as an event with a level code, so it never writes to the
 * control there. A shared target holds the control's pointer and a mutex; the control's destroy
 * handler clears the pointer under that lock, and later lines are dropped. InstallGatewayLogSink
 * creates the sink and passes it to the program's log setup.
 */
#include "quorvel/gateway/widgets/log_sink.h"

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <wx/stc/stc.h>

#include <cstdlib>
#include <limits>

#include "zov/log_setup.h"
#include "zov/text_encoding.h"

namespace quorvel::gateway {

wxDEFINE_EVENT(EVT_GATEWAY_LOG, wxCommandEvent);

namespace {

// These codes are a contract with GatewayLogFeed::OnLogEvent, which turns 1 into the warning style
// and 2 into the error style.
int LevelCode(spdlog::level::level_enum level) {
  if (level == spdlog::level::warn) return 1;
  if (level == spdlog::level::err) return 2;
  return 0;
}

wxString WideLine(const spdlog::memory_buf_t& formatted) {
  std::string_view bytes(formatted.data(), formatted.size());
  // A stray invalid byte must not blank the whole line.
  if (!zov::IsValidUtf8(bytes)) return wxString::FromUTF8(zov::DropInvalidUtf8(bytes));
  return wxString::FromUTF8(bytes.data(), bytes.size());
}

}  // namespace

template <typename Mutex>
wxStyledTextCtrlSink<Mutex>::wxStyledTextCtrlSink(wxStyledTextCtrl* control)
    : target_(std::make_shared<LogSinkTarget>()) {
  target_->control = control;
  // A null control is allowed and gives a sink that drops its lines.
  if (control == nullptr) return;
  // Copies the default style's colours as they are now, so the control has to be themed before the
  // sink is made.
  const wxColour background = control->StyleGetBackground(wxSTC_STYLE_DEFAULT);
  control->StyleSetForeground(kLogStyleNormal, control->StyleGetForeground(wxSTC_STYLE_DEFAULT));
  control->StyleSetBackground(kLogStyleNormal, background);
  control->StyleSetForeground(kLogStyleWarning, wxColour(255, 165, 0));
  control->StyleSetBackground(kLogStyleWarning, background);
  control->StyleSetForeground(kLogStyleError, wxColour(255, 0, 0));
  control->StyleSetBackground(kLogStyleError, background);
  // The handler holds its own share of the target, so sink and control may go in either order.
  control->Bind(wxEVT_DESTROY, [target = target_, control](wxWindowDestroyEvent& event) {
    // Destroy events also travel up from child windows, so the source has to be checked.
    if (event.GetEventObject() == control) {
      std::lock_guard<std::mutex> lock(target->mutex);
      target->control = nullptr;
    }
    event.Skip();
  });
}

template <typename Mutex>
void wxStyledTextCtrlSink<Mutex>::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t formatted;
  this->formatter_->format(msg, formatted);
  wxString line = WideLine(formatted);
  // Held until the event is queued, so the control cannot be destroyed between the null test and
  // the call.
  std::lock_guard<std::mutex> lock(target_->mutex);
  if (target_->control == nullptr) return;
  auto* event = new wxCommandEvent(EVT_GATEWAY_LOG, 0);
  event->SetString(line);  // wxQueueEvent's contract: a string not shared with this thread
  event->SetInt(LevelCode(msg.level));
  event->SetEventObject(target_->control);
  // Takes ownership of the event, so it is not deleted here.
  wxQueueEvent(target_->control, event);
}

// The template's members are defined in this source file, so other code can link to these two
// mutex types only.
template class wxStyledTextCtrlSink<std::mutex>;
template class wxStyledTextCtrlSink<spdlog::details::null_mutex>;

// Only the exact value "1" turns mirroring on; an unset variable or "true" does not.
bool LogMirrorAsked() {
  const char* asked = std::getenv(kLogStderrVariable);
  return asked != nullptr && std::string(asked) == "1";
}

std::shared_ptr<wxStyledTextCtrlSink_mt> InstallGatewayLogSink(wxStyledTextCtrl* control,
                                                               const std::string& logger_name,
                                                               LogMirror mirror) {
  auto sink = std::make_shared<wxStyledTextCtrlSink_mt>(control);
  zov::ProgramLogOptions options;
  options.logger_name = logger_name;
  options.sinks = {sink};
  options.to_stderr = mirror == LogMirror::kAlways || LogMirrorAsked();
  options.pattern = "%+";
  // The panel keeps its last lines and writes no file: a burst of what the
  // operator reads (a reconcile after a restart) stays whole; repeats still fold.
  options.limits.lines_per_window = std::numeric_limits<int>::max();
  zov::SetUpProgramLog(options);
  return sink;
}

}  // namespace quorvel::gateway
