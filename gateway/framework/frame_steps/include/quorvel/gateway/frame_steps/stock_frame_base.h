#pragma once
// GatewayStockFrameBase: the layout the QMT and IB windows share, made of the
// gateway frame base's steps; no trading logic. The log area starts hidden;
// menu id 6020 shows or hides it.

#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "quorvel/gateway/frame_steps/gateway_frame_base.h"
#include "quorvel/gateway/widgets/dark_log_panel.h"
#include "quorvel/gateway/widgets/input_controls.h"
#include "quorvel/gateway/widgets/menu_popup.h"
#include "quorvel/gateway/widgets/report_list.h"
#include "quorvel/gateway/widgets/tab_books.h"
#include "quorvel/gateway/widgets/wx_text.h"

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

class GatewayStockFrameBase : public GatewayFrameBase {
 public:
  GatewayStockFrameBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                        const wxSize& size, long style, const GatewayStockFrameSpec& spec);

  std::vector<GatewayMenuItem> SystemMenuItems() const { return system_items_; }
  std::vector<GatewayMenuItem> HelpMenuItems() const { return help_items_; }

  // The order book's filter buttons run `refresh` once the bar has taken the click.
  void BindOrderFilterButtons(const std::function<void()>& refresh);
  // Orders come only from the strategy router: the manual entry and cancel
  // buttons stay off, buy and sell telling why in `tip`.
  void DisableManualOrderEntry(const wxString& tip);
  // The filter the bar shows: 0 all, 1 pending, 2 filled, 3 cancelled (each
  // gateway's OrderFilter in that order).
  int SelectedOrderFilter() const;
  // Fills `list` with a row a record: `columns` texts from `cells_of(record)`,
  // then `decorate(index, record)` for its colours.
  template <class Record, class CellsOf, class Decorate>
  static void FillReportRows(GatewayReportListCtrl* list, const std::vector<Record>& records, int columns,
                             CellsOf cells_of, Decorate decorate) {
    list->DeleteAllItems();
    for (size_t r = 0; r < records.size(); ++r) {
      const auto cells = cells_of(records[r]);
      const long index = list->InsertItem(static_cast<long>(r), U(cells[0]));
      for (int c = 1; c < columns; ++c) list->SetItem(index, c, U(cells[c]));
      decorate(index, records[r]);
    }
  }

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
  wxStaticText* m_tradeServerStatus = nullptr;
  wxStaticText* m_messageCentreStatus = nullptr;
  wxStaticText* m_routerStatus = nullptr;
  wxStaticText* m_messageLogStatus = nullptr;

 private:
  void BuildOrderEntry(wxBoxSizer* middle);
  void BuildOrderBook(wxBoxSizer* middle, const GatewayStockFrameSpec& spec);
  void BuildLogArea(wxBoxSizer* root);

  std::vector<GatewayMenuItem> system_items_;
  std::vector<GatewayMenuItem> help_items_;
};

}  // namespace quorvel::gateway
