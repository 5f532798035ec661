/*
 * Builds the static layout that the shared stock-gateway frame is constructed from: menu entries,
 * the router label and the list columns. The main frame fills those lists by column index, so the
 * order of the entries matters as much as their text.
 */
#include "quorvel/gateway/qmt/qmt_frame_base.h"

#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway::qmt {

// FrameSpec() is evaluated as a base constructor argument, before this class's own part exists;
// that works because it and the column builders are static.
QmtVarnelFrameBase::QmtVarnelFrameBase(wxWindow* parent, wxWindowID id, const wxString& title,
                                       const wxPoint& pos, const wxSize& size, long style)
    : GatewayStockFrameBase(parent, id, title, pos, size, style, FrameSpec()) {}

GatewayStockFrameSpec QmtVarnelFrameBase::FrameSpec() {
  GatewayStockFrameSpec spec;
  spec.system_items = {{kIdStart, U("启动(&R)")},
                       {kIdStop, U("停止(&S)")},
                       {-3, "", true},
                       {kIdSettings, U("设置股票交易网关(&G)")},
                       {-3, "", true},
                       {kIdSyncAccount, U("同步账户信息到策略路由(&Y)")},
                       {-3, "", true},
                       {kIdExit, U("退出(&X)")}};
  spec.router_status_label = U("策略路由");
  spec.order_columns = StrategyOrderColumns();
  spec.position_columns = PositionColumns();
  spec.trade_columns = TradeColumns();
  return spec;
}

// The main frame writes 12 cells per row and colours index 4 (方向), so a column inserted before it
// shifts both.
std::vector<GatewayReportColumn> QmtVarnelFrameBase::StrategyOrderColumns() {
  return {{U("策略ID"), 72}, {U("订单ID"), 100}, {U("外部ID"), 100},  {U("代码"), 100},
          {U("方向"), 100},  {U("委托价"), 100}, {U("数量"), 100},    {U("已成交"), 100},
          {U("剩余"), 100},  {U("状态"), 100},   {U("QMT单号"), 100}, {U("时间"), 100}};
}

// Nine columns; indexes 7 and 8 (持仓盈亏, 盈亏比例) take the profit colour.
std::vector<GatewayReportColumn> QmtVarnelFrameBase::PositionColumns() {
  return {{U("代码"), 88},   {U("名称"), 88}, {U("总持仓"), 72},    {U("可用"), 72},    {U("成本价"), 88},
          {U("最新价"), 88}, {U("市值"), 96}, {U("持仓盈亏"), 100}, {U("盈亏比例"), 88}};
}

// Eight columns; index 2 (买卖) takes the direction colour.
std::vector<GatewayReportColumn> QmtVarnelFrameBase::TradeColumns() {
  return {{U("成交编号"), 120}, {U("代码"), 100},    {U("买卖"), 48},      {U("类型"), 72},
          {U("成交价格"), 88},  {U("成交数量"), 80}, {U("成交时间"), 150}, {U("手续费"), 72}};
}

}  // namespace quorvel::gateway::qmt
