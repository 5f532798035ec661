/*
 * Fixes the command ids, list columns and widget pointers that the main window shares with its
 * base class. ServerFrame derives from it and reaches the widgets through the protected pointers,
 * while outside code gets the same pointers through the public accessors. The private Build steps
 * each receive the root sizer and stay out of a derived class's reach.
 */
#pragma once
// CtpVarnelFrameBase: the widget tree of the CTP gateway's main window (menu
// strip, account grid, order entry, order/position/trade lists, log area and
// status strip), made of the gateway frame base's steps. It holds no trading
// state; every picked menu id goes to OnMenuCommand, and the base owns the log
// toggle (6024) and the auto-scroll box (6025).

#include <vector>

#include "quorvel/gateway/frame_steps/gateway_frame_base.h"
#include "quorvel/gateway/widgets/menu_popup.h"
#include "quorvel/gateway/widgets/report_list.h"

// Forward declarations are enough because these types appear here only as pointers; code that
// calls into a widget must include its own header.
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
class GatewaySpinInput;
class GatewaySpinInputDouble;
class GatewayTabBook;
}  // namespace quorvel::gateway

namespace quorvel::gateway::ctp {

// Command and control ids of the main window.
enum CtpFrameId : int {
  // Values are written out, so adding an id does not renumber the others. 6020 to 6023 are not
  // assigned here.
  kIdStart = 6000,
  kIdStop = 6001,
  kIdTransfer = 6002,
  kIdSettings = 6003,
  kIdQueryBalance = 6004,
  // The price ids also serve as state: ServerFrame keeps the current one in price_type_, which
  // starts as kIdPriceLast.
  kIdPriceLast = 6005,
  kIdPriceCounter = 6006,
  kIdPriceLimit = 6007,
  kIdPriceMarket = 6008,
  kIdBuyOpen = 6009,
  kIdSellOpen = 6010,
  kIdClosePosition = 6011,
  kIdFilterAll = 6012,
  kIdFilterWorking = 6013,
  kIdFilterFilled = 6014,
  kIdFilterCancelled = 6015,
  // Cancelling has two pairs of ids, one for orders and one for pending orders, in step with the
  // two pairs of cancel buttons below.
  kIdCancelOrder = 6016,
  kIdCancelAllOrders = 6017,
  kIdCancelPending = 6018,
  kIdCancelAllPending = 6019,
  kIdToggleLog = 6024,
  kIdAutoScroll = 6025,
  kIdCloseAll = 6026,
};

class CtpVarnelFrameBase : public GatewayFrameBase {
 public:
  // No parameter has a default, so the derived window must state its own position, size and style.
  CtpVarnelFrameBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style);

  // The column sets are static and returned by value: they can be read without a window, and
  // changing the result affects only the caller's copy.
  static std::vector<GatewayReportColumn> AllOrderColumns();
  static std::vector<GatewayReportColumn> PendingOrderColumns();
  static std::vector<GatewayReportColumn> PositionColumns();
  static std::vector<GatewayReportColumn> TradeColumns();
  static std::vector<GatewayReportColumn> ClosedTradeColumns();
  std::vector<GatewayMenuItem> SystemMenuItems() const;
  std::vector<GatewayMenuItem> HelpMenuItems() const;

  // Test access.
  GatewayMenuStrip* menu_strip() const { return m_menuStrip; }
  // wxWidgets child windows belong to their parent window, so the pointers handed out here carry
  // no ownership and must not be deleted by the caller.
  GatewayReportListCtrl* all_orders() const { return m_listAllOrders; }
  GatewayReportListCtrl* pending_orders() const { return m_listPendingOrders; }
  GatewayReportListCtrl* positions() const { return m_listPositions; }
  GatewayReportListCtrl* trades() const { return m_listTrades; }
  GatewayReportListCtrl* closed_trades() const { return m_listClosedTrades; }
  wxGrid* account_grid() const { return m_accountGrid; }
  // Takes an index instead of having one accessor per label; the labels themselves are the four
  // m_status pointers at the end of the protected section.
  wxStaticText* status_label(int index) const;
  wxStyledTextCtrl* log_text() const { return m_logText; }
  wxCheckBox* auto_scroll_box() const { return m_checkAutoScroll; }
  GatewayInputBox* symbol_input() const { return m_textSymbol; }
  GatewaySpinInput* volume_input() const { return m_spinVolume; }
  GatewaySpinInputDouble* price_input() const { return m_spinPrice; }

 protected:
  // All widget pointers start as null, so code that could run before a widget is created has to
  // test its pointer first.
  GatewayMenuStrip* m_menuStrip = nullptr;
  wxPanel* m_accountPanel = nullptr;
  wxGrid* m_accountGrid = nullptr;
  wxButton* m_btnQueryBalance = nullptr;
  wxPanel* m_orderEntryPanel = nullptr;
  GatewayInputBox* m_textSymbol = nullptr;
  GatewaySpinInput* m_spinVolume = nullptr;
  GatewaySpinInputDouble* m_spinPrice = nullptr;
  GatewayRadioBar* m_priceTypeBar = nullptr;
  wxButton* m_btnBuyOpen = nullptr;
  wxButton* m_btnSellOpen = nullptr;
  wxButton* m_btnClosePosition = nullptr;
  // Each tab book is followed by its page panels, and each panel by the controls that go with it;
  // keep a new control beside its page.
  GatewayTabBook* m_orderBook = nullptr;
  wxPanel* m_allOrdersPage = nullptr;
  GatewayReportListCtrl* m_listAllOrders = nullptr;
  GatewayRadioBar* m_orderFilterBar = nullptr;
  wxButton* m_btnCancelOrder = nullptr;
  wxButton* m_btnCancelAllOrders = nullptr;
  wxPanel* m_pendingOrdersPage = nullptr;
  GatewayReportListCtrl* m_listPendingOrders = nullptr;
  wxButton* m_btnCancelPending = nullptr;
  wxButton* m_btnCancelAllPending = nullptr;
  GatewayTabBook* m_positionBook = nullptr;
  wxPanel* m_positionsPage = nullptr;
  GatewayReportListCtrl* m_listPositions = nullptr;
  wxButton* m_btnCloseAll = nullptr;
  GatewayTabBook* m_tradeBook = nullptr;
  wxPanel* m_tradesPage = nullptr;
  GatewayReportListCtrl* m_listTrades = nullptr;
  wxPanel* m_closedTradesPage = nullptr;
  GatewayReportListCtrl* m_listClosedTrades = nullptr;
  GatewayTabBook* m_logBook = nullptr;
  wxPanel* m_logPage = nullptr;
  wxCheckBox* m_checkAutoScroll = nullptr;
  wxStaticText* m_statusCtpFront = nullptr;
  wxStaticText* m_statusQuoteServer = nullptr;
  wxStaticText* m_statusStrategyRouter = nullptr;
  wxStaticText* m_statusMessageCenter = nullptr;

 private:
  // A box sizer lays items out in the order they were added, so the order in which these steps add
  // to root decides the order of the areas in the window.
  void BuildMenuStrip(wxBoxSizer* root);
  void BuildAccountStrip(wxBoxSizer* root);
  void BuildMiddleRow(wxBoxSizer* root);
  void BuildLowerRow(wxBoxSizer* root);
  void BuildLogArea(wxBoxSizer* root);
  void BuildStatusStrip(wxBoxSizer* root);
};

}  // namespace quorvel::gateway::ctp
