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
};

}  // namespace quorvel::gateway
