#pragma once
// Mt5VarnelFrameBase: every control of the MT5 window, dark-styled, made of
// the gateway frame base's steps; the base gives the popup menus' routing and
// the log show/hide command (6020). No behaviour beyond that: the main window
// fills the controls and handles the commands.

#include <functional>
#include <vector>

#include "quorvel/gateway/frame_steps/gateway_frame_base.h"
#include "quorvel/gateway/widgets/menu_popup.h"
#include "quorvel/gateway/widgets/report_list.h"

class wxBoxSizer;
class wxButton;
class wxGrid;
class wxPanel;
class wxStaticLine;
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

namespace quorvel::gateway::mt5 {

enum Mt5CommandId {
  kIdStart = 6000,
  kIdStop = 6001,
  kIdSettings = 6003,
  kIdQuery = 6004,
  kIdPriceLast = 6005,
  kIdPriceOpposite = 6006,
  kIdPriceLimit = 6007,
  kIdPriceMarket = 6008,
  kIdBuy = 6009,
  kIdSell = 6010,
  kIdClose = 6011,
  kIdCancel = 6016,
  kIdCancelAll = 6017,
  kIdPendingCancel = 6018,
  kIdPendingCancelAll = 6019,
  kIdToggleLog = 6020,
  kIdInstallPython = 6021,
  kIdCloseAll = 6022,
  kIdExit = 5006,
  kIdAbout = 5014,
};

class Mt5VarnelFrameBase : public GatewayFrameBase {
 public:
  Mt5VarnelFrameBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style);
  ~Mt5VarnelFrameBase() override;

  static std::vector<GatewayReportColumn> OrderColumns();
  static std::vector<GatewayReportColumn> PositionColumns();
  static std::vector<GatewayReportColumn> DealColumns();

 private:
  friend struct Mt5FrameInspector;  // tests read the controls

 protected:
  wxPanel* CreateButtonPanel(const wxString& title, std::function<std::vector<GatewayMenuItem>()> items);
  static void CompactBarButtons(GatewayRadioBar* bar);

  wxPanel* m_menuBarPanel = nullptr;
  wxPanel* m_accountPanel = nullptr;
  wxGrid* m_accountGrid = nullptr;
  wxButton* m_queryButton = nullptr;
  wxPanel* m_orderPanel = nullptr;
  wxStaticText* m_codeLabel = nullptr;
  GatewayInputBox* m_codeInput = nullptr;
  wxStaticText* m_volumeLabel = nullptr;
  GatewaySpinInput* m_volumeInput = nullptr;
  wxStaticText* m_priceLabel = nullptr;
  GatewaySpinInputDouble* m_priceInput = nullptr;
  GatewayRadioBar* m_priceTypeBar = nullptr;
  wxPanel* m_depthPanel = nullptr;
  GatewayRadioBar* m_askLevelBar = nullptr;
  GatewayRadioBar* m_bidLevelBar = nullptr;
  GatewayRadioBar* m_activeLevelBar = nullptr;
  wxButton* m_buyButton = nullptr;
  wxButton* m_sellButton = nullptr;
  wxButton* m_closeButton = nullptr;
  GatewayTabBook* m_orderBook = nullptr;
  wxPanel* m_allOrdersPage = nullptr;
  GatewayReportList* m_allOrdersList = nullptr;
  GatewayRadioBar* m_orderFilterBar = nullptr;
  wxButton* m_cancelButton = nullptr;
  wxButton* m_cancelAllButton = nullptr;
  wxPanel* m_pendingPage = nullptr;
  GatewayReportList* m_pendingList = nullptr;
  wxButton* m_pendingCancelButton = nullptr;
  wxButton* m_pendingCancelAllButton = nullptr;
  GatewayTabBook* m_positionBook = nullptr;
  wxPanel* m_positionPage = nullptr;
  GatewayReportList* m_positionList = nullptr;
  wxButton* m_closeAllButton = nullptr;
  GatewayTabBook* m_dealBook = nullptr;
  wxPanel* m_dealPage = nullptr;
  GatewayReportList* m_dealList = nullptr;
  wxPanel* m_closedPage = nullptr;
  GatewayReportList* m_closedList = nullptr;
  wxStaticText* m_tradeServerLabel = nullptr;
  wxStaticText* m_tradeServerState = nullptr;
  wxStaticLine* m_statusLine1 = nullptr;
  wxStaticText* m_quoteServerLabel = nullptr;
  wxStaticText* m_quoteServerState = nullptr;
  wxStaticLine* m_statusLine2 = nullptr;
  wxStaticText* m_routerLabel = nullptr;
  wxStaticText* m_routerState = nullptr;
  wxStaticLine* m_statusLine3 = nullptr;
  wxStaticText* m_messageLabel = nullptr;
  wxStaticText* m_messageState = nullptr;

 private:
  void BuildOrderPanel();
  void BuildBooks(wxBoxSizer* middle, wxBoxSizer* bottom);
  void BuildLogPanel(wxBoxSizer* main);
  void BuildStatusPanel(wxBoxSizer* main);
};

}  // namespace quorvel::gateway::mt5
