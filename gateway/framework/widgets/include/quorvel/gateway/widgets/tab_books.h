#pragma once
// Tabs and radio choices made of flat buttons: the selected one in the orange
// accent. Pages, tabs and options are only ever added.

#include <wx/panel.h>

#include <utility>
#include <vector>

class wxBoxSizer;
class wxButton;
class wxSimplebook;

namespace quorvel::gateway {

// What both tab books share: a strip of flat tab buttons, each with its
// indicator bar, over or beside a page area. Tab i belongs to page i.
class GatewayTabBookBase : public wxPanel {
 public:
  // False for a null page; pages made on any window move into the page area.
  bool AddPage(wxWindow* page, const wxString& label, bool select);
  void SetSelection(size_t index);  // nothing when out of range

  // The page area, also the parent for new pages.
  wxSimplebook* GetPageHost() const { return book_; }
  wxSimplebook* GetPageArea() const { return book_; }
  wxPanel* GetStrip() const { return strip_; }
  size_t GetPageCount() const { return tabs_.size(); }
  wxButton* GetTabButton(size_t index) const { return index < tabs_.size() ? tabs_[index].first : nullptr; }
  wxPanel* GetTabIndicator(size_t index) const {
    return index < tabs_.size() ? tabs_[index].second : nullptr;
  }

 protected:
  // `side`: tabs down a 132-pixel column on the left, else along the top.
  GatewayTabBookBase(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, bool side);
  virtual void AfterPageAdded() {}

  wxPanel* strip_ = nullptr;
  wxPanel* divider_ = nullptr;
  wxBoxSizer* strip_sizer_ = nullptr;
  wxSimplebook* book_ = nullptr;
  std::vector<std::pair<wxButton*, wxPanel*>> tabs_;

 private:
  void OnTabClicked(wxCommandEvent& event);
  void BuildTab(const wxString& label, bool select);
  const wxColour& IdleIndicator() const;

  bool side_;
  int first_tab_id_;
};

// Tabs along the top with a 2-pixel indicator under each (ids 7000 + page);
// optionally one window at the right end of the strip.
class GatewayTabBook : public GatewayTabBookBase {
 public:
  static constexpr int kFirstTabId = 7000;

  GatewayTabBook(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);

  // Replaces the window at the strip's right end; the old one stays a child, out of the layout.
  void SetCornerWindow(wxWindow* window);
  wxWindow* GetCornerWindow() const { return corner_; }

 private:
  void AfterPageAdded() override;

  wxWindow* corner_ = nullptr;
  bool corner_spacer_added_ = false;
};

// Tabs stacked down a 132-pixel column on the left (ids 8000 + page), a
// 3-pixel indicator left of each, pages to the right.
class GatewaySideTabBook : public GatewayTabBookBase {
 public:
  static constexpr int kFirstTabId = 8000;

  GatewaySideTabBook(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);
};

// A row of option buttons of which exactly one is current. Every click sends
// a wxEVT_RADIOBUTTON command event (id: the option, object: the bar) to the
// top-level window's handler; the owner binds it there.
class GatewayRadioBar : public wxPanel {
 public:
  GatewayRadioBar(wxWindow* parent, wxWindowID id);

  // The first option added is current even when not marked selected.
  void AddOption(int id, const wxString& label, bool selected);
  int GetSelection() const { return current_; }  // wxID_NONE before the first option
  // True exactly when `id` is the selected option's id.
  bool IsSelected(int id) const { return id != wxID_NONE && id == current_; }
  wxButton* GetOptionButton(int id) const;

 private:
  void RefreshOptions();
  void OnOptionClicked(wxCommandEvent& event);

  std::vector<std::pair<int, wxButton*>> options_;
  int current_ = wxID_NONE;
};

}  // namespace quorvel::gateway
