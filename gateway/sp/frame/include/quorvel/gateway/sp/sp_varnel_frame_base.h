/*
 * Declares the SP window's widgets and the ids its commands travel under, leaving all behaviour to
 * the derived frame. Each Build method receives a sizer to fill, and the controls stay reachable
 * through public pointers that start null. SpVarnelMainFrame reads and writes them through those
 * pointers, so a control must exist before a handler or view touches it. Gateway widgets are only
 * forward declared here; code that calls into one needs its full header.
 */
#pragma once
// SpVarnelFrameBase: every control, sizer and menu of the SP main window and
// nothing else, made of the gateway frame base's steps; the base gives the log
// toggle (6020) and the auto-scroll box (6021). SpVarnelMainFrame binds the
// handlers and fills the controls.

#include <vector>

#include "quorvel/gateway/frame_steps/gateway_frame_base.h"
#include "quorvel/gateway/widgets/menu_popup.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxGrid;
class wxPanel;
class wxStaticText;
class wxStyledTextCtrl;

namespace quorvel::gateway {
class DarkLogPanel;
class GatewayInputBox;
class GatewayRadioBar;
class GatewayReportList;
class GatewaySpinInput;
class GatewaySpinInputDouble;
class GatewayTabBook;
}  // namespace quorvel::gateway

namespace quorvel::gateway::sp {

// Control and command ids of the window.
enum SpFrameId : int {
  kIdStart = 6000,
  kIdStop = 6001,
  kIdSettings = 6003,
  kIdQuery = 6004,
  kIdPriceLast = 6005,
  kIdPriceCounter = 6006,
  kIdPriceLimit = 6007,
  kIdPriceMarket = 6008,
  kIdBuyOpen = 6009,
  kIdSellOpen = 6010,
  kIdCancelEntry = 6011,
  // The numbers 6012 to 6015 are left out because sp_views.h uses them for the order filter
  // choices (kFilterAll to kFilterCancelled). A new command must not take one of them.
  kIdCancelAll1 = 6016,
  kIdCancelAllAll1 = 6017,
  kIdCancelWorking = 6018,
  kIdCancelAllWorking = 6019,
  // This id and the next must stay equal to the numbers the frame base gives its own log toggle
  // and auto-scroll box.
  kIdToggleLog = 6020,
  kIdAutoScroll = 6021,
  kIdCloseAll = 6022,
  kIdExit = 5006,
  kIdAbout = 5014,
};

class SpVarnelFrameBase : public GatewayFrameBase {
 public:
  SpVarnelFrameBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                    const wxSize& size, long style);

  // Items of a menu, built at each opening (0 系统, 1 查看, 2 帮助).
  std::vector<quorvel::gateway::GatewayMenuItem> MenuItems(int menu) const;

  // Controls by role.
  std::vector<wxButton*> menu_titles_;
  // The pointers from here on don't own their controls: wxWidgets destroys child windows with
  // their parent, so never delete one through them.
  wxGrid* funds_grid_ = nullptr;
  wxButton* query_button_ = nullptr;
  quorvel::gateway::GatewayInputBox* symbol_input_ = nullptr;
  quorvel::gateway::GatewaySpinInput* quantity_input_ = nullptr;
  quorvel::gateway::GatewaySpinInputDouble* price_input_ = nullptr;
  quorvel::gateway::GatewayRadioBar* price_type_bar_ = nullptr;
  wxButton* buy_open_button_ = nullptr;
  wxButton* sell_open_button_ = nullptr;
  wxButton* cancel_entry_button_ = nullptr;
  quorvel::gateway::GatewayTabBook* orders_book_ = nullptr;
  // Shows the orders left by the filter bar, while working_orders_list_ is independent of that
  // choice.
  quorvel::gateway::GatewayReportList* all_orders_list_ = nullptr;
  quorvel::gateway::GatewayRadioBar* order_filter_bar_ = nullptr;
  wxButton* cancel_all_page_button_ = nullptr;
  wxButton* cancel_all_all_page_button_ = nullptr;
  quorvel::gateway::GatewayReportList* working_orders_list_ = nullptr;
  wxButton* cancel_working_button_ = nullptr;
  wxButton* cancel_all_working_button_ = nullptr;
  quorvel::gateway::GatewayTabBook* positions_book_ = nullptr;
  quorvel::gateway::GatewayReportList* positions_list_ = nullptr;
  wxButton* close_all_button_ = nullptr;
  quorvel::gateway::GatewayTabBook* trades_book_ = nullptr;
  // Both trade lists take their rows from the same SpOrderViews::trades vector.
  quorvel::gateway::GatewayReportList* trades_list_ = nullptr;
  quorvel::gateway::GatewayReportList* closed_trades_list_ = nullptr;
  quorvel::gateway::GatewayTabBook* log_book_ = nullptr;
  wxCheckBox* auto_scroll_box_ = nullptr;
  wxStaticText* trading_label_ = nullptr;
  wxStaticText* trading_value_ = nullptr;
  wxStaticText* message_label_ = nullptr;
  wxStaticText* message_value_ = nullptr;
  wxStaticText* strategy_label_ = nullptr;
  wxStaticText* strategy_value_ = nullptr;
  wxStaticText* gateway_label_ = nullptr;
  wxStaticText* gateway_value_ = nullptr;

  // The pointer belongs to the inherited frame state; a const frame still hands out a control that
  // can be changed.
  wxStyledTextCtrl* LogText() const { return m_logText; }

 private:
  void BuildMenuBar(wxBoxSizer* top);
  void BuildTradingRow(wxBoxSizer* top);
  // Takes a column's sizer instead of the window's top sizer, since the order book shares its row
  // with other controls.
  void BuildOrderBook(wxBoxSizer* orders_column);
  void BuildPositionsRow(wxBoxSizer* top);
  void BuildStatusRow(wxBoxSizer* top);
};

}  // namespace quorvel::gateway::sp
