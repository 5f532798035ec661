#pragma once
// The log view: a styled-text control without its own scroll bars beside a
// separate vertical scroll bar that follows it and can be coloured dark.

#include <wx/panel.h>

class wxScrollBar;
class wxScrollEvent;
class wxStyledTextCtrl;
class wxUpdateUIEvent;

namespace quorvel::gateway {

class DarkLogPanel : public wxPanel {
 public:
  DarkLogPanel(wxWindow* parent, wxWindowID id);

  // The owner configures the control and appends to it directly.
  wxStyledTextCtrl* GetTextCtrl() const { return text_; }
  wxScrollBar* GetScrollBar() const { return scroll_bar_; }

  // Dark default, line-number and base styles, caret and margin.
  static void ApplyDarkStyles(wxStyledTextCtrl* text);

 private:
  void OnTextUpdateUi(wxUpdateUIEvent& event);
  void OnScroll(wxScrollEvent& event);

  wxStyledTextCtrl* text_ = nullptr;
  wxScrollBar* scroll_bar_ = nullptr;
  // What the bar last showed: setting it re-lays the bar out and wakes the idle loop again.
  int shown_first_ = -1;
  int shown_on_screen_ = -1;
  int shown_lines_ = -1;
};

}  // namespace quorvel::gateway
