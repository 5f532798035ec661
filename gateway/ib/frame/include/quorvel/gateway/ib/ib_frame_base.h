#pragma once
// IbVarnelFrameBase: the IB window's layout: the shared stock-gateway layout with
// the IB menus, status labels and list columns; no trading logic.

#include <vector>

#include "quorvel/gateway/frame_steps/stock_frame_base.h"

namespace quorvel::gateway::ib {

class IbVarnelFrameBase : public GatewayStockFrameBase {
 public:
  IbVarnelFrameBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                    const wxSize& size, long style);

  static GatewayStockFrameSpec FrameSpec();
  static std::vector<GatewayReportColumn> StrategyOrderColumns();
  static std::vector<GatewayReportColumn> PositionColumns();
  static std::vector<GatewayReportColumn> TradeColumns();
};

}  // namespace quorvel::gateway::ib
