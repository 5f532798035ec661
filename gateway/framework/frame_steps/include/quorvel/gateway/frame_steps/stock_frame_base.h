#pragma once
// GatewayStockFrameBase: every control of the QMT and IB windows, laid out with box
// sizers in the dark theme, and the menu strip; no trading logic. The log
// area starts hidden; menu id 6020 shows or hides it.

#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>

#include <functional>
#include <vector>

#include "quorvel/gateway/widgets/dark_log_panel.h"
#include "quorvel/gateway/widgets/input_controls.h"
#include "quorvel/gateway/widgets/menu_popup.h"
#include "quorvel/gateway/widgets/report_list.h"
#include "quorvel/gateway/widgets/tab_books.h"

namespace quorvel::gateway {

enum GatewayStockFrameCommandId : int {
  kIdStart = 6000,
  kIdStop = 6001,
  kIdSettings = 6003,
  kIdQuery = 6004,
  kIdBuy = 6009,
  kIdSell = 6010,
  kIdCancel = 6011,
  kIdFilterAll = 6012,
  kIdFilterPending = 6013,
  kIdFilterFilled = 6014,
  kIdFilterCanceled = 6015,
  kIdCancelOrder = 6016,
  kIdCancelAll = 6017,
  kIdPendingCancel = 6018,
  kIdPendingCancelAll = 6019,
  kIdToggleLog = 6020,
  kIdSyncAccount = 6021,  // QMT only
  kIdExit = 5006,
  kIdAbout = 5014,
};

// What differs between the windows built on this layout.
struct GatewayStockFrameSpec {
  std::vector<GatewayMenuItem> system_items;
  wxString router_status_label;
  std::vector<GatewayReportColumn> order_columns;
  std::vector<GatewayReportColumn> position_columns;
  std::vector<GatewayReportColumn> trade_columns;
};

class GatewayStockFrameBase : public wxFrame {
 public:
  GatewayStockFrameBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                        const wxSize& size, long style, const GatewayStockFrameSpec& spec);

  virtual void OnMenuCommand(int id);
  void ToggleLogPanel();
  // Writes the line to stderr and to the log area.
  void AppendLogLine(const wxString& text);
  bool shutting_down() const { return shutting_down_; }

  std::vector<GatewayMenuItem> SystemMenuItems() const { return system_items_; }
  std::vector<GatewayMenuItem> ViewMenuItems() const;
  std::vector<GatewayMenuItem> HelpMenuItems() const { return help_items_; }

  wxPanel* m_menuStrip = nullptr;
  wxPanel* m_fundsPanel = nullptr;
  wxGrid* m_fundsGrid = nullptr;
  wxButton* m_queryButton = nullptr;
  wxPanel* m_orderPanel = nullptr;
  GatewayInputBox* m_codeInput = nullptr;
  GatewaySpinInput* m_quantityInput = nullptr;
  GatewaySpinInputDouble* m_priceInput = nullptr;
  GatewayRadioBar* m_priceTypeBar = nullptr;
  wxButton* m_buyButton = nullptr;
  wxButton* m_sellButton = nullptr;
  wxButton* m_cancelButton = nullptr;
  GatewayTabBook* m_orderBook = nullptr;
  GatewayReportListCtrl* m_allOrdersList = nullptr;
  GatewayRadioBar* m_orderFilterBar = nullptr;
  wxButton* m_cancelOrderButton = nullptr;
  wxButton* m_cancelAllButton = nullptr;
  GatewayReportListCtrl* m_pendingOrdersList = nullptr;
  wxButton* m_pendingCancelButton = nullptr;
  wxButton* m_pendingCancelAllButton = nullptr;
  GatewayTabBook* m_positionBook = nullptr;
  GatewayReportListCtrl* m_positionList = nullptr;
  GatewayTabBook* m_tradeBook = nullptr;
  GatewayReportListCtrl* m_tradeList = nullptr;
  GatewayReportListCtrl* m_closedTradeList = nullptr;
  DarkLogPanel* m_logPanel = nullptr;
  wxStyledTextCtrl* m_logText = nullptr;
  wxBoxSizer* m_logSizer = nullptr;
  bool m_logVisible = false;
  wxPanel* m_statusPanel = nullptr;
  wxStaticText* m_tradeServerStatus = nullptr;
  wxStaticText* m_messageCentreStatus = nullptr;
  wxStaticText* m_routerStatus = nullptr;
  wxStaticText* m_messageLogStatus = nullptr;

 protected:
  // The gateway's way out; closing the window starts it (once) instead of closing.
  virtual void BeginAsyncShutdown() {}
  void OnClose(wxCloseEvent& event);
  // Starts the way out once: disables the window, logs `log_line` and runs
  // `work` on a thread of its own, as stopping may block. False when it had
  // started already.
  bool StartShutdown(const wxString& log_line, std::function<void()> work);

 private:
  void CreateButtonPanel(wxSizer* strip, const wxString& title,
                         std::function<std::vector<GatewayMenuItem>()> items);

  std::vector<GatewayMenuItem> system_items_;
  std::vector<GatewayMenuItem> help_items_;
  bool shutting_down_ = false;
};

}  // namespace quorvel::gateway
