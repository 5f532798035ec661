#include "quorvel/gateway/widgets/tab_books.h"

#include <wx/button.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

#include "quorvel/gateway/widgets/dark_theme.h"

namespace quorvel::gateway {
namespace {

using Theme = GatewayDarkTheme;
using Tabs = std::vector<std::pair<wxButton*, wxPanel*>>;

// What differs between the top and the side tab books.
struct TabLook {
  int first_id;
  bool side;
  const wxColour& IdleIndicator() const { return side ? Theme::WindowBackground() : Theme::BorderColour(); }
};

void StyleTab(wxButton* button, bool selected) {
  button->SetBackgroundColour(Theme::WindowBackground());
  button->SetForegroundColour(selected ? Theme::AccentColour() : Theme::SecondaryTextColour());
  button->SetFont(Theme::UiFont(11, selected));
  button->Refresh();
}

wxSimplebook* MakePageArea(wxWindow* parent) {
  auto* book = new wxSimplebook(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  book->SetBackgroundColour(Theme::PanelBackground());
  book->SetForegroundColour(Theme::TextColour());
  return book;
}

wxPanel* MakeLine(wxWindow* parent, const wxSize& size, const wxColour& colour) {
  auto* line = new wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxBORDER_NONE);
  line->SetBackgroundColour(colour);
  return line;
}

// Switches with the page-changing/changed events, then restyles every tab
// from the selection read back, so a vetoed change shows the real page.
void SelectTab(wxSimplebook* book, Tabs& tabs, size_t index, const TabLook& look) {
  if (book == nullptr || index >= tabs.size()) return;
  book->SetSelection(index);
  const int shown = book->GetSelection();
  for (size_t tab = 0; tab < tabs.size(); ++tab) {
    const bool selected = static_cast<int>(tab) == shown;
    StyleTab(tabs[tab].first, selected);
    tabs[tab].second->SetBackgroundColour(selected ? Theme::AccentColour() : look.IdleIndicator());
    tabs[tab].second->Refresh();
  }
}

// Steps 1 to 6 of adding a page, shared by both books; the caller lays out.
template <typename OnClick>
bool AddTabbedPage(OnClick on_click, wxPanel* strip, wxBoxSizer* strip_sizer, wxSimplebook* book, Tabs& tabs,
                   wxWindow* page, const wxString& label, bool select, const TabLook& look) {
  if (page == nullptr || book == nullptr) return false;
  if (page->GetParent() != book) page->Reparent(book);
  if (!look.side || wxDynamicCast(page, wxPanel) != nullptr) {
    page->SetBackgroundColour(Theme::PanelBackground());
    page->SetForegroundColour(Theme::TextColour());
  }
  const size_t n = tabs.size();
  const int id = look.first_id + static_cast<int>(n);
  wxButton* button = nullptr;
  wxPanel* indicator = nullptr;
  const wxColour& indicator_colour = select ? Theme::AccentColour() : look.IdleIndicator();
  if (look.side) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    indicator = MakeLine(strip, wxSize(3, -1), indicator_colour);
    button = new wxButton(strip, id, label, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxBU_LEFT);
    button->SetMinSize(wxSize(120, 30));
    row->Add(indicator, 0, wxEXPAND);
    row->Add(button, 1, wxEXPAND);
    strip_sizer->Add(row, 0, wxEXPAND);
  } else {
    auto* column = new wxBoxSizer(wxVERTICAL);
    button = new wxButton(strip, id, label, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    button->SetMinSize(wxSize(92, 26));
    indicator = MakeLine(strip, wxSize(-1, 2), indicator_colour);
    column->Add(button, 0, wxEXPAND);
    column->Add(indicator, 0, wxEXPAND);
    strip_sizer->Add(column, 0, wxRIGHT, 6);
  }
  StyleTab(button, select);
  Theme::ResetNativeTheme(button);
  button->Bind(wxEVT_BUTTON, on_click);
  tabs.emplace_back(button, indicator);
  book->AddPage(page, label, select);
  if (select) SelectTab(book, tabs, n, look);
  return true;
}

const TabLook kTopLook{GatewayTabBook::kFirstTabId, false};
const TabLook kSideLook{GatewaySideTabBook::kFirstTabId, true};

}  // namespace

// --- GatewayTabBook ---------------------------------------------------------------

GatewayTabBook::GatewayTabBook(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size, wxBORDER_NONE) {
  SetBackgroundColour(Theme::DeepBackground());
  auto* column = new wxBoxSizer(wxVERTICAL);
  strip_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  strip_->SetBackgroundColour(Theme::WindowBackground());
  strip_sizer_ = new wxBoxSizer(wxHORIZONTAL);
  strip_->SetSizer(strip_sizer_);
  column->Add(strip_, 0, wxEXPAND);
  divider_ = MakeLine(this, wxSize(-1, 1), Theme::BorderColour());
  column->Add(divider_, 0, wxEXPAND);
  book_ = MakePageArea(this);
  column->Add(book_, 1, wxEXPAND);
  SetSizer(column);
}

bool GatewayTabBook::AddPage(wxWindow* page, const wxString& label, bool select) {
  if (!AddTabbedPage([this](wxCommandEvent& event) { OnTabClicked(event); }, strip_, strip_sizer_, book_, tabs_, page, label, select, kTopLook)) return false;
  strip_->Layout();
  book_->Layout();
  Layout();
  Theme::ApplyToWindowTree(this);
  return true;
}

void GatewayTabBook::SetSelection(size_t index) { SelectTab(book_, tabs_, index, kTopLook); }

void GatewayTabBook::OnTabClicked(wxCommandEvent& event) {
  if (event.GetId() >= kFirstTabId) SetSelection(static_cast<size_t>(event.GetId() - kFirstTabId));
}

void GatewayTabBook::SetCornerWindow(wxWindow* window) {
  if (window == nullptr || strip_sizer_ == nullptr || strip_ == nullptr) return;
  if (window->GetParent() != strip_) window->Reparent(strip_);
  if (corner_ != nullptr && corner_ != window) strip_sizer_->Detach(corner_);
  if (corner_ == window) strip_sizer_->Detach(window);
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

GatewaySideTabBook::GatewaySideTabBook(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size, wxBORDER_NONE) {
  SetBackgroundColour(Theme::DeepBackground());
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  strip_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(132, -1), wxBORDER_NONE);
  strip_->SetBackgroundColour(Theme::WindowBackground());
  strip_sizer_ = new wxBoxSizer(wxVERTICAL);
  strip_->SetSizer(strip_sizer_);
  row->Add(strip_, 0, wxEXPAND);
  divider_ = MakeLine(this, wxSize(1, -1), Theme::BorderColour());
  row->Add(divider_, 0, wxEXPAND);
  book_ = MakePageArea(this);
  row->Add(book_, 1, wxEXPAND);
  SetSizer(row);
}

bool GatewaySideTabBook::AddPage(wxWindow* page, const wxString& label, bool select) {
  if (!AddTabbedPage([this](wxCommandEvent& event) { OnTabClicked(event); }, strip_, strip_sizer_, book_, tabs_, page, label, select, kSideLook)) return false;
  strip_->Layout();
  book_->Layout();
  Layout();
  return true;
}

void GatewaySideTabBook::SetSelection(size_t index) { SelectTab(book_, tabs_, index, kSideLook); }

void GatewaySideTabBook::OnTabClicked(wxCommandEvent& event) {
  if (event.GetId() >= kFirstTabId) SetSelection(static_cast<size_t>(event.GetId() - kFirstTabId));
}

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

void GatewayRadioBar::OnOptionClicked(wxCommandEvent& event) {
  current_ = event.GetId();
  RefreshOptions();
  wxWindow* top = wxGetTopLevelParent(this);
  if (top == nullptr) return;
  wxCommandEvent radio(wxEVT_RADIOBUTTON, current_);
  radio.SetEventObject(this);
  top->GetEventHandler()->ProcessEvent(radio);
}

}  // namespace quorvel::gateway
