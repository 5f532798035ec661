/*
 * Fixes the wording and column layout of the IB window: menu, status label and three report
 * tables, packed into one spec for the shared frame constructor. Column order is a contract with
 * the row builders, because IbVarnelMainFrame fills cells by position, 12 for an order, 8 for a
 * trade and 6 for a position.
 */
#include "quorvel/gateway/ib/ib_frame_base.h"

#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway::ib {

// FrameSpec runs while the base is still being built, so it must not read members of this class.
IbVarnelFrameBase::IbVarnelFrameBase(wxWindow* parent, wxWindowID id, const wxString& title,
                                     const wxPoint& pos, const wxSize& size, long style)
    : GatewayStockFrameBase(parent, id, title, pos, size, style, FrameSpec()) {}

GatewayStockFrameSpec IbVarnelFrameBase::FrameSpec() {
  GatewayStockFrameSpec spec;
  spec.system_items = {{kIdStart, U("启动(&R)")},
                       {kIdStop, U("停止(&S)")},
                       {-3, "", true},
                       {kIdSettings, U("设置盈透证券网关(&G)")},
                       {-3, "", true},
                       {kIdExit, U("退出(&X)")}};
  spec.router_status_label = U("策略交易中心");
  spec.order_columns = StrategyOrderColumns();
  spec.position_columns = PositionColumns();
  spec.trade_columns = TradeColumns();
  return spec;
}

std::vector<GatewayReportColumn> IbVarnelFrameBase::StrategyOrderColumns() {
  return {{U("策略ID"), 72}, {U("订单ID"), 80}, {U("代码"), 100},  {U("类型"), 56},
          {U("交易所"), 72}, {U("方向"), 48},   {U("委托价"), 88}, {U("数量"), 72},
          {U("已成交"), 72}, {U("剩余"), 72},   {U("状态"), 100},  {U("IB单号"), 88}};
}

std::vector<GatewayReportColumn> IbVarnelFrameBase::PositionColumns() {
  return {{U("代码"), 100},  {U("类型"), 56}, {U("持仓"), 88},
          {U("成本价"), 88}, {U("市值"), 96}, {U("浮动盈亏"), 100}};
}

std::vector<GatewayReportColumn> IbVarnelFrameBase::TradeColumns() {
  return {{U("成交编号"), 120}, {U("代码"), 100},    {U("买卖"), 48},      {U("类型"), 56},
          {U("成交价格"), 88},  {U("成交数量"), 80}, {U("成交时间"), 150}, {U("手续费"), 72}};
}

}  // namespace quorvel::gateway::ib
