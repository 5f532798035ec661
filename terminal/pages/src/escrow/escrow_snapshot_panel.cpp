// The escrow page's account snapshot panel: the subscription to the selected
// remote investor's account, snapshots applied in time order, funds, position
// and order rows, and the panel cleared or showing why a snapshot failed.

#include <fmt/format.h>

#include <ctime>

#include "app/dialog_kit/ui_language.h"
#include "mainframe/main_frame.h"
#include "pages/escrow/account_snapshot.h"
#include "pages/escrow/escrow_page_controller.h"
#include "pages/escrow/escrow_ticket.h"
#include "pages/frame/page_state.h"
#include "pages/frame/push_channels.h"
#include "pages/theme/page_palette.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/scroll_bar_ui.h"

namespace quorvel::pages {

using namespace zov::uikit;

namespace {

constexpr const char* kRequiredSnapshotControls[] = {
    "label.tradeescrow.balance",    "label.tradeescrow.available", "label.tradeescrow.marketvalue",
    "label.tradeescrow.positionpl", "list.tradeescrow.positions",  "list.tradeescrow.orders"};

uint32_t SnapshotAccent(const PagePalette& palette) {
  return palette.AccentColor == 0xFFF85E1C ? 0xFF409EFF : palette.AccentColor;
}

void SetLabel(CControlUI* control, const std::string& text, uint32_t colour) {
  auto* label = dynamic_cast<CLabelUI*>(control);
  if (label == nullptr) return;
  label->SetText(text);
  label->SetTextColor(colour);
}

CLabelUI* AppendSnapshotLabel(CContainerUI& row, const std::string& text, int width, uint32_t colour,
                              bool mouse_transparent) {
  auto* label = new CLabelUI();
  label->SetText(text);
  label->SetTextColor(colour);
  label->SetFixedWidth(width);
  label->SetTextStyle(DT_CENTER | DT_VCENTER);
  if (mouse_transparent) label->SetMouseEnabled(false);
  row.Add(label);
  return label;
}

// A position row of the snapshot panel; odd rows take the alternate fill.
void AppendPositionRow(CListUI& positions, const SnapshotPosition& position, const PagePalette& palette,
                       int row_index) {
  auto* row = new CListHBoxElementUI();
  row->SetFixedHeight(26);
  const uint32_t direction_colour = position.direction == "多"   ? palette.RiseColor
                                    : position.direction == "空" ? palette.FallColor
                                                                 : palette.TextColor;
  const uint32_t profit_colour = SignedValueColor(palette, position.profit);
  AppendSnapshotLabel(*row, position.symbol, 78, palette.TextColor, true);
  AppendSnapshotLabel(*row, position.name, 70, palette.TextColor, true);
  AppendSnapshotLabel(*row, position.direction.empty() ? "--" : position.direction, 36, direction_colour,
                      true);
  AppendSnapshotLabel(*row, fmt::format("{}", position.volume), 46, palette.TextColor, true);
  AppendSnapshotLabel(*row, fmt::format("{}", position.can_use), 52, palette.TextColor, true);
  AppendSnapshotLabel(*row, fmt::format("{:.2f}", position.last_price), 64, palette.TextColor, true);
  AppendSnapshotLabel(*row, fmt::format("{:.2f}", position.market_value), 72, palette.TextColor, true);
  AppendSnapshotLabel(*row, fmt::format("{:.2f}", position.profit), 76, profit_colour, true);
  AppendSnapshotLabel(*row, fmt::format("{:.2f}%", position.profit_rate * 100), 62, profit_colour, true);
  if (row_index % 2 == 1) row->SetBkColor(palette.InputBackground);
  positions.Add(row);
}

// An order row of the snapshot panel; odd rows take the alternate fill.
void AppendOrderRow(CListUI& orders, const SnapshotOrder& order, const PagePalette& palette, int row_index) {
  auto* row = new CListHBoxElementUI();
  row->SetFixedHeight(26);
  const bool buy = order.direction == '0';
  const std::string side = !order.side_text.empty() ? order.side_text : (buy ? "买" : "卖");
  AppendSnapshotLabel(*row, order.symbol, 78, palette.TextColor, false);
  AppendSnapshotLabel(*row, order.name, 86, palette.TextColor, false);
  AppendSnapshotLabel(*row, side, 40, buy ? palette.RiseColor : palette.FallColor, false);
  AppendSnapshotLabel(*row, fmt::format("{:.2f}", order.limit_price), 64, palette.TextColor, false);
  AppendSnapshotLabel(*row, fmt::format("{}", order.volume_total), 52, palette.TextColor, false);
  AppendSnapshotLabel(*row, fmt::format("{}", order.volume_traded), 52, palette.TextColor, false);
  AppendSnapshotLabel(*row, SnapshotOrderStatusText(order.status), 64, palette.MutedTextColor, false);
  AppendSnapshotLabel(*row, FormatOrderInsertTime(order.insert_date, order.insert_time), 140,
                      palette.MutedTextColor, false);
  if (row_index % 2 == 1) row->SetBkColor(palette.InputBackground);
  orders.Add(row);
}

}  // namespace

std::string EscrowPageController::TradeEscrowAccountId() {
  return state_.snapshot_account;
}

void EscrowPageController::ShowTradeEscrowSnapshot(bool visible) {
  if (CControlUI* panel = Find("panel.tradeescrow.snapshot")) panel->SetVisible(visible);
}

void EscrowPageController::WatchSnapshotAccount(const std::string& account, int32_t investor_id) {
  ShowTradeEscrowSnapshot(true);
  last_snapshot_time_ = 0;
  ApplyLiveAccountSnapshot(0, "");
  SetSnapshotAccount(account, investor_id);
}

void EscrowPageController::UnwatchSnapshotAccount() {
  SetSnapshotAccount("", state_.trade_investor_id);
  ShowTradeEscrowSnapshot(false);
  last_snapshot_time_ = 0;
  ApplyLiveAccountSnapshot(0, "");
}

void EscrowPageController::ResetSnapshotValueLabels() {
  const PagePalette palette = CurrentPagePalette();
  ticket_.funds = 0;
  SetLabel(Find("label.tradeescrow.available"), "--", SnapshotAccent(palette));
  for (const char* name :
       {"label.tradeescrow.balance", "label.tradeescrow.marketvalue", "label.tradeescrow.positionpl",
        "label.tradeescrow.frozen", "label.tradeescrow.initbalance"}) {
    SetLabel(Find(name), "--", palette.TextColor);
  }
}

void EscrowPageController::ApplyLiveAccountSnapshot(int has_data_flag, const std::string& text) {
  for (const char* name : kRequiredSnapshotControls) {
    if (Find(name) == nullptr) return;
  }
  const bool has_data = has_data_flag != 0 && !text.empty();
  if (has_data) {
    if (auto peek = ParseAccountSnapshot(text); peek.ok() && peek->timestamp > 0) {
      // Pushes may overtake each other: an older snapshot than the shown one is dropped.
      if (last_snapshot_time_ > 0 && last_snapshot_time_ > peek->timestamp + 1e-9) return;
      last_snapshot_time_ = peek->timestamp;
    }
  } else {
    last_snapshot_time_ = 0;
  }
  snapshot_has_data_ = has_data_flag != 0;
  snapshot_json_ = text;

  auto* positions = dynamic_cast<CListUI*>(Find("list.tradeescrow.positions"));
  auto* orders = dynamic_cast<CListUI*>(Find("list.tradeescrow.orders"));
  const SIZE position_scroll = positions != nullptr ? positions->GetScrollPos() : SIZE{};
  const SIZE order_scroll = orders != nullptr ? orders->GetScrollPos() : SIZE{};
  if (positions != nullptr) positions->RemoveAll();
  if (orders != nullptr) orders->RemoveAll();
  quorvel::app::SetI18nText(Find("label.tradeescrow.snapshot.title"), "交易账户");
  quorvel::app::SetI18nText(Find("label.tradeescrow.pos.count"), "0 条");
  quorvel::app::SetI18nText(Find("label.tradeescrow.ord.count"), "0 条");
  const PagePalette palette = CurrentPagePalette();
  CControlUI* time_label = Find("label.tradeescrow.snapshot.time");

  auto captions = [this](bool futures) {
    quorvel::app::SetI18nText(Find("label.tradeescrow.marketvalue.caption"), futures ? "保证金" : "持仓市值");
    quorvel::app::SetI18nText(Find("label.tradeescrow.initbalance.caption"),
                              futures ? "上日结存" : "初始资金");
    quorvel::app::SetI18nText(Find("header.tradeescrow.pos.marketvalue"), futures ? "保证金" : "市值");
  };
  if (!has_data) {
    captions(false);
    if (time_label != nullptr) {
      quorvel::app::SetI18nText(time_label, "暂无数据");
      SetLabel(time_label, time_label->GetText(), palette.MutedTextColor);
    }
    ResetSnapshotValueLabels();
    UpdateEscrowOrderHint();
    return;
  }

  auto parsed = ParseAccountSnapshot(text);
  if (!parsed.ok()) {
    SetLabel(time_label, "解析失败 " + parsed.message(), palette.MutedTextColor);
    ResetSnapshotValueLabels();
    UpdateEscrowOrderHint();
    return;
  }
  const AccountSnapshot& snapshot = *parsed;
  captions(snapshot.futures);
  if (snapshot.funds) {
    const SnapshotFunds& funds = *snapshot.funds;
    SetLabel(Find("label.tradeescrow.balance"), fmt::format("{:.2f}", funds.balance), palette.TextColor);
    SetLabel(Find("label.tradeescrow.available"), fmt::format("{:.2f}", funds.available),
             SnapshotAccent(palette));
    ticket_.funds = funds.available;
    SetLabel(Find("label.tradeescrow.marketvalue"), fmt::format("{:.2f}", funds.instrument_value),
             palette.TextColor);
    SetLabel(Find("label.tradeescrow.positionpl"), fmt::format("{:.2f}", funds.position_profit),
             SignedValueColor(palette, funds.position_profit));
    SetLabel(Find("label.tradeescrow.frozen"), fmt::format("{:.2f}", funds.frozen_margin + funds.frozen_cash),
             palette.TextColor);
    SetLabel(Find("label.tradeescrow.initbalance"), fmt::format("{:.2f}", funds.init_balance),
             palette.TextColor);
  } else {
    ResetSnapshotValueLabels();
  }
  SetLabel(time_label,
           "更新 " + LocalTimeText(snapshot.timestamp > 0 ? snapshot.timestamp
                                                          : static_cast<double>(std::time(nullptr))),
           palette.MutedTextColor);

  const std::string ticket_symbol = NormalizeEscrowSymbol(ticket_.symbol);
  bool matched = false;
  int row_index = 0;
  for (const SnapshotPosition& position : snapshot.positions) {
    if (positions == nullptr) break;
    AppendPositionRow(*positions, position, palette, row_index++);
    if (!ticket_symbol.empty() && NormalizeEscrowSymbol(position.symbol) == ticket_symbol) {
      ticket_.sellable = position.can_use;
      matched = true;
    }
  }
  if (!ticket_symbol.empty() && !matched) ticket_.sellable = 0;
  if (snapshot.has_positions) {
    if (CControlUI* count = Find("label.tradeescrow.pos.count")) {
      count->SetText(quorvel::app::TrFormat("{} 条", snapshot.positions.size()));
    }
  }
  row_index = 0;
  for (const SnapshotOrder& order : snapshot.orders) {
    if (orders == nullptr) break;
    AppendOrderRow(*orders, order, palette, row_index++);
  }
  if (CControlUI* count = Find("label.tradeescrow.ord.count")) {
    count->SetText(quorvel::app::TrFormat("{} 条", snapshot.orders.size()));
  }
  if (positions != nullptr) positions->SetScrollPos(position_scroll);
  if (orders != nullptr) orders->SetScrollPos(order_scroll);
  UpdateEscrowOrderHint();
}

}  // namespace quorvel::pages
