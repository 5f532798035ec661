#pragma once
// The gateways' drop-down menu: a borderless dark list of flat buttons under
// a menu-strip title. It is destroyed once dismissed, whether an item was
// picked (after its callback returned) or the user clicked elsewhere.

#include <wx/panel.h>
#include <wx/popupwin.h>

#include <functional>
#include <vector>

class wxButton;

namespace quorvel::gateway {

struct GatewayMenuItem {
  int id = 0;              // command id given to the callback; also the item button's id
  wxString label;          // "&" marks a mnemonic
  bool separator = false;  // a 1-pixel line; id and label ignored
};

class GatewayMenuPopup : public wxPopupTransientWindow {
 public:
  // Opens the menu under the anchor's bottom-left corner and returns it;
  // null (and the callback dropped) without parent, anchor or items.
  static GatewayMenuPopup* ShowBelow(wxWindow* parent, wxWindow* anchor,
                                     const std::vector<GatewayMenuItem>& items,
                                     std::function<void(int)> on_select);

 public:
  // Hides the menu (a click elsewhere does it too) and destroys it soon after.
  void Dismiss() override;

 private:
  GatewayMenuPopup(wxWindow* parent, const std::vector<GatewayMenuItem>& items,
                   std::function<void(int)> on_select);
  void Pick(const std::function<void(int)>& on_select, int id);
  void ScheduleDestroy();

  bool picking_ = false;  // a callback runs: the popup must outlive it
  bool destroy_scheduled_ = false;
};

// The 30-pixel strip of menu titles that stands in for a menu bar.
class GatewayMenuStrip : public wxPanel {
 public:
  using ItemsProvider = std::function<std::vector<GatewayMenuItem>()>;

  explicit GatewayMenuStrip(wxWindow* parent, wxWindowID id = wxID_ANY);

  // A flat title; its click asks `items` for the entries of the moment and
  // opens them under the title as a menu of `owner` (the main window); the
  // picked id goes to `on_command`. Returns the title's button.
  wxButton* AddMenu(const wxString& title, ItemsProvider items, wxWindow* owner,
                    std::function<void(int)> on_command);
};

// The name the gateway windows use for GatewayMenuPopup::ShowBelow.
inline void ShowGatewayMenuPopup(wxWindow* owner, wxWindow* anchor, const std::vector<GatewayMenuItem>& items,
                                 std::function<void(int)> on_select) {
  GatewayMenuPopup::ShowBelow(owner, anchor, items, std::move(on_select));
}

}  // namespace quorvel::gateway
