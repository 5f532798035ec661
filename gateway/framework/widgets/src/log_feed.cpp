/*
 * Moves log events into a styled text control in batches and keeps only the newest lines there.
 * OnLogEvent adds text and style to a pending buffer and starts a one-shot timer; Flush then
 * appends the whole batch, colours it run by run, trims the top and scrolls if wanted. Events and
 * timer both arrive on the GUI thread, so the buffer has no lock.
 */
#include "quorvel/gateway/widgets/log_feed.h"

#include <wx/checkbox.h>
#include <wx/stc/stc.h>
#include <wx/window.h>

#include "quorvel/gateway/widgets/log_sink.h"

namespace quorvel::gateway {

// Neighbouring pieces of one style share a run. The run lengths must add up to the length of the
// text, as Flush walks both together.
void PendingLogBuffer::Append(const wxString& text, int style) {
  if (text.empty()) return;
  text_ += text;
  if (!runs_.empty() && runs_.back().style == style) {
    runs_.back().length += text.length();
  } else {
    runs_.push_back({text.length(), style});
  }
  if (text_.length() > kMaxChars) DropFront(text_.length() - kKeepChars);
}

// Dropping 7 characters from runs of 5 and 8 removes the first and shortens the second to 6.
void PendingLogBuffer::DropFront(size_t count) {
  text_.erase(0, count);
  while (count > 0 && !runs_.empty()) {
    Run& front = runs_.front();
    if (front.length <= count) {
      count -= front.length;
      runs_.pop_front();
    } else {
      front.length -= count;
      count = 0;
    }
  }
}

void PendingLogBuffer::Clear() {
  text_.clear();
  runs_.clear();
}

GatewayLogFeed::GatewayLogFeed(wxWindow* owner, wxStyledTextCtrl* view, wxCheckBox* scroll_to_bottom)
    : owner_(owner),
      view_(view),
      scroll_to_bottom_(scroll_to_bottom),
      scroll_always_(scroll_to_bottom == nullptr) {
  if (owner_ != nullptr) owner_->Bind(EVT_GATEWAY_LOG, &GatewayLogFeed::OnLogEvent, this);
  timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Flush(); });
}

GatewayLogFeed::~GatewayLogFeed() {
  timer_.Stop();
  // Without this an owner that outlives the feed would call into a destroyed object.
  if (owner_) owner_->Unbind(EVT_GATEWAY_LOG, &GatewayLogFeed::OnLogEvent, this);
}

void GatewayLogFeed::OnLogEvent(wxCommandEvent& event) {
  const int level = event.GetInt();
  const int style = level == 1 ? kLogStyleWarning : level == 2 ? kLogStyleError : kLogStyleNormal;
  pending_.Append(event.GetString(), style);
  // A running timer is not restarted, so a steady stream of lines cannot put the flush off.
  if (!timer_.IsRunning()) timer_.StartOnce(kFlushDelayMs);
}

void GatewayLogFeed::Flush() {
  if (pending_.empty() || !view_) return;
  const bool read_only = view_->GetReadOnly();
  // A read-only control ignores edits, so the flag is lifted for the append and the trim and then
  // put back.
  view_->SetReadOnly(false);
  const int start = view_->GetLength();
  view_->AppendText(pending_.text());
  // Positions of the control count UTF-8 bytes; the runs count wide characters.
  int position = start;
  size_t offset = 0;
  for (const PendingLogBuffer::Run& run : pending_.runs()) {
    // A run of "是a" is two characters but four bytes, and styling counts bytes.
    const int bytes = static_cast<int>(pending_.text().Mid(offset, run.length).utf8_str().length());
    view_->StartStyling(position);
    view_->SetStyling(bytes, run.style);
    position += bytes;
    offset += run.length;
  }
  pending_.Clear();
  // Trims after styling, because deleting at the top shifts the byte positions used above.
  TrimToLastLines();
  view_->SetReadOnly(read_only);
  if (scroll_always_ || (scroll_to_bottom_ && scroll_to_bottom_->GetValue())) view_->ScrollToEnd();
}

void GatewayLogFeed::TrimToLastLines() {
  // A final line end leaves an empty last line in the control; it is no log line.
  int lines = view_->GetLineCount();
  if (view_->GetLineLength(lines - 1) == 0) --lines;
  if (lines <= kMaxLines) return;
  view_->DeleteRange(0, view_->PositionFromLine(lines - kMaxLines));
}

// Writes at once and without styles. The control must be writable, as this does not lift a
// read-only flag.
void AppendGatewayLogLine(wxStyledTextCtrl* view, const wxString& text) {
  view->AppendText(text + "\n");
  // The final line break leaves one empty line, which does not count.
  const int lines = view->GetLineCount() - 1;
  if (lines > GatewayLogFeed::kMaxLines) {
    view->DeleteRange(0, view->PositionFromLine(lines - GatewayLogFeed::kMaxLines));
  }
  view->GotoPos(view->GetLength());
}

}  // namespace quorvel::gateway
