/*
 * Builds tabbed books whose tabs are wxButtons in a strip on top or at the left, and a row of
 * buttons acting as one radio group, coloured from the dark theme. AddPage makes the tab with
 * BuildTab, then hands the window to a wxSimplebook. A tab's place in tabs_, its page's place in
 * the book and its button id less first_tab_id_ are one number, so a click becomes a page index by
 * subtraction. SetSelection turns a change of page into tab colours.
 */
#include "quorvel/gateway/widgets/tab_books.h"

#include <wx/button.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

#include "quorvel/gateway/widgets/dark_theme.h"

namespace quorvel::gateway {
namespace {

using Theme = GatewayDarkTheme;

void StyleTab(wxButton* button, bool selected) {
  button->SetBackgroundColour(Theme::WindowBackground());
  button->SetForegroundColour(selected ? Theme::AccentColour() : Theme::SecondaryTextColour());
  button->SetFont(Theme::UiFont(11, selected));
  button->Refresh();
}

wxPanel* MakeLine(wxWindow* parent, const wxSize& size, const wxColour& colour) {
  auto* line = new wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxBORDER_NONE);
  line->SetBackgroundColour(colour);
  return line;
}

}  // namespace

// --- both tab books -----------------------------------------------------------------

GatewayTabBookBase::GatewayTabBookBase(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                       const wxSize& size, bool side)
    : wxPanel(parent, id, pos, size, wxBORDER_NONE),
      side_(side),
      first_tab_id_(side ? GatewaySideTabBook::kFirstTabId : GatewayTabBook::kFirstTabId) {
  SetBackgroundColour(Theme::DeepBackground());
  // The outer sizer runs across the strip's own: a side book sets strip, divider and pages left to
  // right while its tabs stack downwards. The pages alone have proportion 1 and take the spare
  // room.
  auto* outer = new wxBoxSizer(side ? wxHORIZONTAL : wxVERTICAL);
  strip_ =
      new wxPanel(this, wxID_ANY, wxDefaultPosition, side ? wxSize(132, -1) : wxDefaultSize, wxBORDER_NONE);
  strip_->SetBackgroundColour(Theme::WindowBackground());
  strip_sizer_ = new wxBoxSizer(side ? wxVERTICAL : wxHORIZONTAL);
  strip_->SetSizer(strip_sizer_);
  outer->Add(strip_, 0, wxEXPAND);
  divider_ = MakeLine(this, side ? wxSize(1, -1) : wxSize(-1, 1), Theme::BorderColour());
  outer->Add(divider_, 0, wxEXPAND);
  book_ = new wxSimplebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  book_->SetBackgroundColour(Theme::PanelBackground());
  book_->SetForegroundColour(Theme::TextColour());
  outer->Add(book_, 1, wxEXPAND);
  SetSizer(outer);
}

// A side tab's idle indicator has the strip's background colour and so disappears; a top tab's
// takes the divider's colour.
const wxColour& GatewayTabBookBase::IdleIndicator() const {
  return side_ ? Theme::WindowBackground() : Theme::BorderColour();
}

bool GatewayTabBookBase::AddPage(wxWindow* page, const wxString& label, bool select) {
  if (page == nullptr || book_ == nullptr) return false;
  if (page->GetParent() != book_) page->Reparent(book_);
  // In a side book a page that is no wxPanel keeps its own colours.
  if (!side_ || wxDynamicCast(page, wxPanel) != nullptr) {
    page->SetBackgroundColour(Theme::PanelBackground());
    page->SetForegroundColour(Theme::TextColour());
  }
  // Read before BuildTab grows tabs_: with two tabs present the new one is index 2.
  const size_t n = tabs_.size();
  BuildTab(label, select);
  book_->AddPage(page, label, select);
  // The book was already asked to switch by AddPage above; this restyles every tab, so the one
  // selected before loses its accent.
  if (select) SetSelection(n);
  strip_->Layout();
  book_->Layout();
  Layout();
  AfterPageAdded();
  return true;
}

void GatewayTabBookBase::BuildTab(const wxString& label, bool select) {
  // tabs_ does not hold this tab yet, so the third tab gets first_tab_id_ + 2, which OnTabClicked
  // turns back into 2.
  const int id = first_tab_id_ + static_cast<int>(tabs_.size());
  const wxColour& indicator_colour = select ? Theme::AccentColour() : IdleIndicator();
  wxButton* button = nullptr;
  wxPanel* indicator = nullptr;
  if (side_) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    indicator = MakeLine(strip_, wxSize(3, -1), indicator_colour);
    button = new wxButton(strip_, id, label, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxBU_LEFT);
    button->SetMinSize(wxSize(120, 30));
    row->Add(indicator, 0, wxEXPAND);
    row->Add(button, 1, wxEXPAND);
    strip_sizer_->Add(row, 0, wxEXPAND);
  } else {
    auto* column = new wxBoxSizer(wxVERTICAL);
    button = new wxButton(strip_, id, label, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    button->SetMinSize(wxSize(92, 26));
    indicator = MakeLine(strip_, wxSize(-1, 2), indicator_colour);
    column->Add(button, 0, wxEXPAND);
    column->Add(indicator, 0, wxEXPAND);
    strip_sizer_->Add(column, 0, wxRIGHT, 6);
  }
  StyleTab(button, select);
  Theme::ResetNativeTheme(button);
  button->Bind(wxEVT_BUTTON, &GatewayTabBookBase::OnTabClicked, this);
  tabs_.emplace_back(button, indicator);
}

// Switches with the page-changing/changed events, then restyles every tab
// from the selection read back, so a vetoed change shows the real page.
void GatewayTabBookBase::SetSelection(size_t index) {
  if (book_ == nullptr || index >= tabs_.size()) return;
  book_->SetSelection(index);
  const int shown = book_->GetSelection();
  for (size_t tab = 0; tab < tabs_.size(); ++tab) {
    // With no page selected, shown is wxNOT_FOUND (-1) and matches no tab.
    const bool selected = static_cast<int>(tab) == shown;
    StyleTab(tabs_[tab].first, selected);
    tabs_[tab].second->SetBackgroundColour(selected ? Theme::AccentColour() : IdleIndicator());
    tabs_[tab].second->Refresh();
  }
}

void GatewayTabBookBase::OnTabClicked(wxCommandEvent& event) {
  // A smaller id would give a negative difference that wraps to a huge size_t. Ids past the last
  // tab are stopped by the range check in SetSelection.
  if (event.GetId() >= first_tab_id_) SetSelection(static_cast<size_t>(event.GetId() - first_tab_id_));
}

// --- GatewayTabBook ---------------------------------------------------------------

GatewayTabBook::GatewayTabBook(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : GatewayTabBookBase(parent, id, pos, size, false) {}

void GatewayTabBook::AfterPageAdded() {
  Theme::ApplyToWindowTree(this);
}

// Puts a window at the right end of the strip in place of the one set before. Call it after adding
// the pages: BuildTab appends to the same sizer, so a later tab would land right of the corner
// window.
void GatewayTabBook::SetCornerWindow(wxWindow* window) {
  if (window == nullptr || strip_sizer_ == nullptr || strip_ == nullptr) return;
  if (window->GetParent() != strip_) window->Reparent(strip_);
  // Detach does not destroy the old window, which stays a child of the strip. The spacer stays in
  // the sizer too, so one is enough for later calls.
  if (corner_ != nullptr) strip_sizer_->Detach(corner_);
  if (!corner_spacer_added_) {
    strip_sizer_->AddStretchSpacer(1);
    corner_spacer_added_ = true;
  }
  strip_sizer_->Add(window, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 8);
  corner_ = window;
  strip_->Layout();
  Layout();
  Theme::ApplyToWindowTree(this);
}

// --- GatewaySideTabBook -------------------------------------------------------------

GatewaySideTabBook::GatewaySideTabBook(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                       const wxSize& size)
    : GatewayTabBookBase(parent, id, pos, size, true) {}

// --- GatewayRadioBar ------------------------------------------------------------------

GatewayRadioBar::GatewayRadioBar(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE) {
  SetBackgroundColour(Theme::WindowBackground());
  SetSizer(new wxBoxSizer(wxHORIZONTAL));
}

void GatewayRadioBar::AddOption(int id, const wxString& label, bool selected) {
  auto* button = new wxButton(this, id, label, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  button->SetMinSize(wxSize(56, 26));
  Theme::ResetNativeTheme(button);
  button->Bind(wxEVT_BUTTON, &GatewayRadioBar::OnOptionClicked, this);
  GetSizer()->Add(button, 0, wxRIGHT, 4);
  options_.emplace_back(id, button);
  // While no option is current, the one being added becomes it even if not selected. Adding 10
  // (false), 11 (true), 12 (false) leaves 11 current; no event is sent.
  if (selected || current_ == wxID_NONE) current_ = id;
  RefreshOptions();
  Layout();
}

wxButton* GatewayRadioBar::GetOptionButton(int id) const {
  for (const auto& [option_id, button] : options_) {
    if (option_id == id) return button;
  }
  return nullptr;
}

void GatewayRadioBar::RefreshOptions() {
  for (const auto& [option_id, button] : options_) {
    const bool current = option_id == current_;
    button->SetFont(Theme::UiFont(11, current));
    button->SetBackgroundColour(current ? Theme::InputBackground() : Theme::WindowBackground());
    button->SetForegroundColour(current ? Theme::AccentColour() : Theme::SecondaryTextColour());
    button->Refresh();
  }
}

// The button event is not skipped and ends here; the top-level window gets a wxEVT_RADIOBUTTON
// instead, also when the current option is clicked again.
void GatewayRadioBar::OnOptionClicked(wxCommandEvent& event) {
  current_ = event.GetId();
  RefreshOptions();
  wxWindow* top = wxGetTopLevelParent(this);
  if (top == nullptr) return;
  wxCommandEvent radio(wxEVT_RADIOBUTTON, current_);
  radio.SetEventObject(this);
  // Handlers run before this returns and find current_ and the colours already updated. The event
  // carries the option's id, with the bar as its object.
  top->GetEventHandler()->ProcessEvent(radio);
}

}  // namespace quorvel::gateway
