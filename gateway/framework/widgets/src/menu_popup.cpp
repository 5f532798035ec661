/*
 * Shows a themed drop-down menu as a popup of buttons, and a strip whose buttons open such menus.
 * A click on the strip asks the provider for its items anew and builds a fresh popup under the
 * button, so a menu reflects the state at that moment. Picking an entry runs the callback and then
 * dismisses the popup, which destroys itself later from the event loop.
 */
#include "quorvel/gateway/widgets/menu_popup.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "quorvel/gateway/widgets/dark_theme.h"

namespace quorvel::gateway {

using Theme = GatewayDarkTheme;

GatewayMenuPopup::GatewayMenuPopup(wxWindow* parent, const std::vector<GatewayMenuItem>& items,
                                   std::function<void(int)> on_select)
    : wxPopupTransientWindow(parent, wxBORDER_NONE) {
  SetBackgroundColour(Theme::WindowBackground());
  auto* column = new wxBoxSizer(wxVERTICAL);
  const wxFont font = Theme::UiFont(11);
  for (const GatewayMenuItem& item : items) {
    wxWindow* window = nullptr;
    if (item.separator) {
      auto* line = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 1), wxBORDER_NONE);
      line->SetBackgroundColour(Theme::BorderColour());
      window = line;
    } else {
      auto* button = new wxButton(this, item.id, item.label, wxDefaultPosition, wxSize(210, 28),
                                  wxBORDER_NONE | wxBU_LEFT);
      button->SetFont(font);
      Theme::ApplyToButton(button);
      // Each button holds its own copy of the callback: the popup stores none.
      button->Bind(wxEVT_BUTTON, [this, on_select, id = item.id](wxCommandEvent&) { Pick(on_select, id); });
      window = button;
    }
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddSpacer(10);
    row->Add(window, 1, wxEXPAND);
    column->Add(row, 0, wxEXPAND | wxTOP | wxBOTTOM, item.separator ? 4 : 2);
  }
  column->AddSpacer(2);
  SetSizer(column);
  SetMinSize(wxSize(220, -1));
  Fit();
  Layout();
}

// Returns null when there is nothing to show. Otherwise the popup manages its own life: the caller
// must not delete it, and the pointer goes stale once it has been dismissed.
GatewayMenuPopup* GatewayMenuPopup::ShowBelow(wxWindow* parent, wxWindow* anchor,
                                              const std::vector<GatewayMenuItem>& items,
                                              std::function<void(int)> on_select) {
  if (parent == nullptr || anchor == nullptr || items.empty()) return nullptr;
  auto* popup = new GatewayMenuPopup(parent, items, std::move(on_select));
  const wxSize anchor_size = anchor->GetSize();
  // The anchor's lower left corner in screen coordinates, which is what Position expects.
  const wxPoint origin = anchor->ClientToScreen(wxPoint(0, anchor_size.GetHeight()));
  popup->Position(origin, wxDefaultSize);
  popup->Popup(nullptr);
  return popup;
}

void GatewayMenuPopup::Pick(const std::function<void(int)>& on_select, int id) {
  // A modal dialog opened by the callback may take the activation, which
  // dismisses the popup meanwhile; it is destroyed only after this returns.
  picking_ = true;
  if (on_select) on_select(id);
  picking_ = false;
  // With picking_ cleared, this call schedules the destruction even if the popup was already
  // hidden during the callback.
  Dismiss();
}

// While a callback runs this only hides the window, because the callback and the button that holds
// it are still in use.
void GatewayMenuPopup::Dismiss() {
  wxPopupTransientWindow::Dismiss();
  if (!picking_) ScheduleDestroy();
}

void GatewayMenuPopup::ScheduleDestroy() {
  // Dismiss can run more than once for one popup; the flag lets a single Destroy be queued.
  if (destroy_scheduled_) return;
  destroy_scheduled_ = true;
  // Later, never inside the click handler of one of its own buttons.
  CallAfter([this] { Destroy(); });
}

GatewayMenuStrip::GatewayMenuStrip(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxSize(-1, 30), wxBORDER_NONE) {
  Theme::ApplyToMenuStrip(this);
  SetSizer(new wxBoxSizer(wxHORIZONTAL));
}

wxButton* GatewayMenuStrip::AddMenu(const wxString& title, ItemsProvider items, wxWindow* owner,
                                    std::function<void(int)> on_command) {
  // The menu is anchored to this holder, not to the button, so it lines up with the strip's 10
  // pixel indent.
  auto* holder = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  holder->SetBackgroundColour(Theme::WindowBackground());
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddSpacer(10);
  auto* button =
      new wxButton(holder, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxBU_LEFT);
  Theme::ApplyToButton(button);
  row->Add(button, 0, wxEXPAND);
  holder->SetSizer(row);
  GetSizer()->Add(holder, 0, wxEXPAND);
  Layout();
  // The provider is called at click time. An empty provider, an empty item list or a null owner
  // opens nothing.
  button->Bind(wxEVT_BUTTON, [holder, items = std::move(items), owner, on_command](wxCommandEvent&) {
    if (items) GatewayMenuPopup::ShowBelow(owner, holder, items(), on_command);
  });
  return button;
}

}  // namespace quorvel::gateway
