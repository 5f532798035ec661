#pragma once
// The frame side of the log: queued log lines collect in a pending buffer and
// reach the view in one append at most every 80 ms; the view keeps its last
// 2500 lines. Warning lines show orange and error lines red.

#include <wx/checkbox.h>
#include <wx/stc/stc.h>
#include <wx/string.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <cstddef>
#include <deque>

class wxCommandEvent;

namespace quorvel::gateway {

// Wide text waiting for the next flush, with the level style of each stretch.
class PendingLogBuffer {
 public:
  static constexpr size_t kMaxChars = 0x80000;   // beyond this the buffer is cut...
  static constexpr size_t kKeepChars = 0x40000;  // ...to its last this many characters

  struct Run {
    size_t length = 0;  // wide characters
    int style = 0;
  };

  void Append(const wxString& text, int style);
  bool empty() const { return text_.empty(); }
  size_t size() const { return text_.length(); }
  const wxString& text() const { return text_; }
  const std::deque<Run>& runs() const { return runs_; }
  void Clear();

 private:
  void DropFront(size_t count);

  wxString text_;
  std::deque<Run> runs_;
};

// Appends one line and its line break to `view`, keeps its last
// GatewayLogFeed::kMaxLines lines and scrolls to the end (the windows' own
// log lines; the feed below carries the logger's).
void AppendGatewayLogLine(wxStyledTextCtrl* view, const wxString& text);

class GatewayLogFeed {
 public:
  static constexpr int kFlushDelayMs = 80;
  static constexpr int kMaxLines = 2500;

  // Binds the log event on `owner` (it rises from the view through its
  // parents). `scroll_to_bottom` may be null: then every flush scrolls. A
  // view or owner destroyed first is noticed: the feed then does nothing.
  GatewayLogFeed(wxWindow* owner, wxStyledTextCtrl* view, wxCheckBox* scroll_to_bottom);
  ~GatewayLogFeed();
  GatewayLogFeed(const GatewayLogFeed&) = delete;
  GatewayLogFeed& operator=(const GatewayLogFeed&) = delete;

  void OnLogEvent(wxCommandEvent& event);
  // Timer tick, and once more when the gateway begins to shut down.
  void Flush();

  bool IsTimerRunning() const { return timer_.IsRunning(); }
  const PendingLogBuffer& pending() const { return pending_; }

 private:
  void TrimToLastLines();

  wxWeakRef<wxWindow> owner_;
  wxWeakRef<wxStyledTextCtrl> view_;
  wxWeakRef<wxCheckBox> scroll_to_bottom_;
  bool scroll_always_;  // no check box given
  PendingLogBuffer pending_;
  wxTimer timer_;
};

}  // namespace quorvel::gateway
