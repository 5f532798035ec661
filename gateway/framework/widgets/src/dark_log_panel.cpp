#include "quorvel/gateway/widgets/dark_log_panel.h"

#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include <algorithm>

#include "quorvel/gateway/widgets/dark_theme.h"

namespace quorvel::gateway {

using Theme = GatewayDarkTheme;

DarkLogPanel::DarkLogPanel(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel") {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  text_ = new wxStyledTextCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "stcwindow");
  text_->SetUseHorizontalScrollBar(false);
  text_->SetUseVerticalScrollBar(false);
  scroll_bar_ = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL,
                                wxDefaultValidator, "scrollBar");
  scroll_bar_->SetBackgroundColour(Theme::WindowBackground());
  row->Add(text_, 1, wxEXPAND);
  row->Add(scroll_bar_, 0, wxEXPAND);
  SetSizer(row);

  text_->Bind(wxEVT_UPDATE_UI, &DarkLogPanel::OnTextUpdateUi, this);
  for (wxEventType type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                           wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                           wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}) {
    scroll_bar_->Bind(wxEventTypeTag<wxScrollEvent>(type), &DarkLogPanel::OnScroll, this);
  }
  ApplyDarkStyles(text_);
  Theme::ApplyToWindowTree(this);
}

void DarkLogPanel::ApplyDarkStyles(wxStyledTextCtrl* text) {
  if (text == nullptr) return;
  text->StyleSetForeground(wxSTC_STYLE_DEFAULT, Theme::TextColour());
  text->StyleSetBackground(wxSTC_STYLE_DEFAULT, Theme::WindowBackground());
  text->StyleSetForeground(wxSTC_STYLE_LINENUMBER, Theme::SecondaryTextColour());
  text->StyleSetBackground(wxSTC_STYLE_LINENUMBER, Theme::WindowBackground());
  text->StyleSetBackground(0, Theme::WindowBackground());
  text->StyleSetForeground(0, Theme::TextColour());
  text->SetCaretForeground(Theme::TextColour());
  text->SetMarginBackground(0, Theme::WindowBackground());
  text->SetForegroundColour(Theme::TextColour());
  text->SetBackgroundColour(Theme::WindowBackground());
  Theme::ApplyToWindowTree(text);
}

void DarkLogPanel::OnTextUpdateUi(wxUpdateUIEvent& event) {
  event.Skip();
  const int on_screen = std::max(1, text_->LinesOnScreen());
  const int first = text_->GetFirstVisibleLine();
  const int lines = text_->GetLineCount();
  if (first == shown_first_ && on_screen == shown_on_screen_ && lines == shown_lines_) return;
  shown_first_ = first;
  shown_on_screen_ = on_screen;
  shown_lines_ = lines;
  scroll_bar_->SetScrollbar(first, on_screen, lines, on_screen, true);
}

void DarkLogPanel::OnScroll(wxScrollEvent& event) {
  const int first = text_->GetFirstVisibleLine();
  const int position = scroll_bar_->GetThumbPosition();
  if (position != first) text_->LineScroll(0, position - first);
  event.Skip();
}

}  // namespace quorvel::gateway
