#pragma once
// QmtVarnelFrameBase: the QMT window's layout: the shared stock-gateway layout with
// the QMT menus, status labels and list columns; no trading logic.

#include <vector>

#include "quorvel/gateway/frame_steps/stock_frame_base.h"

namespace quorvel::gateway::qmt {

class QmtVarnelFrameBase : public GatewayStockFrameBase {
 public:
  QmtVarnelFrameBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style);

  static GatewayStockFrameSpec FrameSpec();
  static std::vector<GatewayReportColumn> StrategyOrderColumns();
  static std::vector<GatewayReportColumn> PositionColumns();
  static std::vector<GatewayReportColumn> TradeColumns();
};

}  // namespace quorvel::gateway::qmt
