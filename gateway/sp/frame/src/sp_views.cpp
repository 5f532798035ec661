/*
 * Turns orders, positions, funds and quotes into texts and colours for the gateway's tables,
 * without touching any window. The order predicates at the top decide which list an order belongs
 * to; SplitOrders and BuildOrderViews build on them. The two Equal functions let a caller detect
 * that a new snapshot holds the same data as the old one. The Build functions produce one row
 * each, with texts placed by column index, so their order has to match the column definitions of
 * the tables that show them. Everything here works from its arguments and keeps no state between
 * calls.
 */
#include "quorvel/gateway/sp/sp_views.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace quorvel::gateway::sp {

namespace {
// Absolute tolerance, bounds included: it absorbs rounding noise in prices and amounts. NaN is
// near nothing, not even itself, so a NaN field makes two lists count as different.
bool Near(double a, double b) {
  return std::fabs(a - b) <= 1e-8;
}
}  // namespace

// The test for a positive total keeps an order with no volume yet (0 of 0) from counting as
// filled. 5 of 5 is filled, 3 of 5 is not.
bool OrderIsFilled(const stStrategyOrder& order) {
  return order.volume_total > 0 && order.volume_traded >= order.volume_total;
}

// Status codes after which an order no longer works. OrderIsCancelledOrRejected repeats this set
// without 3, so a new code may have to be added in both places.
bool OrderStatusIsTerminal(int status) {
  return status == 3 || status == 4 || status == 5 || status == 6 || status == 53;
}

// Exact opposite of OrderIsFinished, so each order is one or the other. A full fill ends an order
// even while its status still says otherwise.
bool OrderIsWorking(const stStrategyOrder& order) {
  return !OrderIsFilled(order) && !OrderStatusIsTerminal(order.order_status);
}

// Looks at the status alone, not at the fills: an order with 2 of 5 traded and status 5 passes
// here and also appears among the trades in BuildOrderViews.
bool OrderIsCancelledOrRejected(const stStrategyOrder& order) {
  const int s = order.order_status;
  return s == 4 || s == 5 || s == 6 || s == 53;
}

bool OrderIsFinished(const stStrategyOrder& order) {
  return OrderIsFilled(order) || OrderStatusIsTerminal(order.order_status);
}

// Copies each order into exactly one list and keeps the incoming order within both.
SpOrderLists SplitOrders(const std::vector<stStrategyOrder>& orders) {
  SpOrderLists lists;
  for (const auto& order : orders) (OrderIsFinished(order) ? lists.finished : lists.working).push_back(order);
  return lists;
}

// Compares content regardless of sequence: both lists are sorted by (strategy_id, order_id) and
// then checked pair by pair. This relies on that key being unique within a list. Prices are
// compared with Near, the other fields exactly.
bool OrderListsEqual(const std::vector<stStrategyOrder>& a, const std::vector<stStrategyOrder>& b) {
  if (a.size() != b.size()) return false;
  // Sort pointers, not records: the poller runs this every 500 ms on the whole book.
  auto sorted = [](const std::vector<stStrategyOrder>& list) {
    // The pointers refer to the caller's vectors, which must stay unchanged until the comparison
    // is over.
    std::vector<const stStrategyOrder*> out;
    out.reserve(list.size());
    for (const auto& o : list) out.push_back(&o);
    std::sort(out.begin(), out.end(), [](const stStrategyOrder* x, const stStrategyOrder* y) {
      return std::tie(x->strategy_id, x->order_id) < std::tie(y->strategy_id, y->order_id);
    });
    return out;
  };
  const auto left = sorted(a);
  const auto right = sorted(b);
  for (size_t i = 0; i < left.size(); ++i) {
    const stStrategyOrder& x = *left[i];
    const stStrategyOrder& y = *right[i];
    if (x.strategy_id != y.strategy_id || x.order_id != y.order_id || x.sp_order_no != y.sp_order_no ||
        x.cl_order_id != y.cl_order_id || x.symbol != y.symbol || x.buy_sell != y.buy_sell ||
        x.open_close != y.open_close || !Near(x.price, y.price) || x.qty != y.qty ||
        x.volume_traded != y.volume_traded || x.volume_total != y.volume_total ||
        x.order_status != y.order_status || x.status_msg != y.status_msg ||
        !Near(x.trade_price, y.trade_price) || x.trade_qty != y.trade_qty || x.trade_time != y.trade_time ||
        x.trade_date != y.trade_date) {
      return false;
    }
  }
  return true;
}

// Unlike OrderListsEqual this compares row by row in the given sequence, so the same positions in
// another order count as a change.
bool PositionRowsEqual(const std::vector<SpPositionRow>& a, const std::vector<SpPositionRow>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const SpPositionRow& x = a[i];
    const SpPositionRow& y = b[i];
    if (x.prod_code != y.prod_code || x.side != y.side || x.net_qty != y.net_qty ||
        x.long_qty != y.long_qty || x.short_qty != y.short_qty || !Near(x.cost_amount, y.cost_amount) ||
        !Near(x.long_amount, y.long_amount) || !Near(x.short_amount, y.short_amount) ||
        !Near(x.profit_loss, y.profit_loss) || x.account_no != y.account_no) {
      return false;
    }
  }
  return true;
}

// Accepts both numeric codes (0 and 1) and letters in either case. An unknown code is shown as its
// number: 7 gives "7".
std::string OrderSideText(int32_t code) {
  if (code == 0 || code == 'B' || code == 'b') return "买";
  if (code == 1 || code == 'S' || code == 's') return "卖";
  return std::to_string(code);
}

std::string OpenCloseText(int32_t code) {
  if (code == 0 || code == 'O' || code == 'o') return "开";
  if (code == 'T' || code == 't') return "平今";
  if (code == 'Y' || code == 'y') return "平昨";
  if (code == 'M' || code == 'm') return "强平";
  // 1 to 6 all read as a plain close; only the letters T, Y and M name a special kind.
  if (code == 1 || code == 'C' || code == 'c' || (code >= 2 && code <= 6)) return "平";
  return std::to_string(code);
}

std::string PositionSideText(char side) {
  if (side == 'B' || side == 'b') return "多";
  if (side == 'S' || side == 's') return "空";
  // A zero char means that no side is set. Without this test the fallback below would put a NUL
  // character into the text.
  if (side == 0) return kDash;
  return std::string(1, side);
}

std::string FormatFundsAmount(bool valid, double amount) {
  return valid ? fmt::format("{:.2f}", amount) : kDash;
}

std::string FormatLastPrice(const SpQuoteSnap* quote) {
  if (quote == nullptr || !quote->has_last) return kDash;
  // Precision outside 0 to 8 falls back to 4 decimals: 23150.5 is shown as "23150.5" with decimals
  // 1, but as "23150.5000" with decimals 12 or -1.
  const int decimals = quote->decimals >= 0 && quote->decimals <= 8 ? quote->decimals : 4;
  return fmt::format("{:.{}f}", quote->last_price, decimals);
}

// Takes the same codes as OrderSideText, so text and colour agree; a code it does not know gets no
// colour.
SpColour SideColour(int32_t code) {
  if (code == 0 || code == 'B' || code == 'b') return kBuyColour;
  if (code == 1 || code == 'S' || code == 's') return kSellColour;
  return kNoColour;
}

// Only ever widens: with width 100, padding 12 and a text measuring 94 the result is 106, while
// shorter texts leave it at 100. An empty list returns width unchanged.
int FitColumnWidth(int width, const std::vector<std::string>& texts,
                   const std::function<int(const std::string&)>& measure, int padding) {
  for (const std::string& text : texts) width = std::max(width, measure(text) + padding);
  return width;
}

// Labels, widths and kAmount in BuildFundsRow share one column index, so a column has to be moved
// or added in all three together.
const std::array<const char*, kFundsColumns> kFundsLabels = {
    "购买力",     "资产净值", "追收金额", "平仓盈亏", "基本保证金", "维持保证金",
    "保证金水平", "现金结余", "交易金额", "冻结金额", "给予信贷"};
const std::array<int, kFundsColumns> kFundsColumnWidths = {120, 100, 100, 100, 110, 110,
                                                           110, 100, 100, 100, 120};

SpFundsRowView BuildFundsRow(const SpAccountFundsSnapshot& funds) {
  // Amount index behind each column; -1 is the margin level.
  static constexpr std::array<int, kFundsColumns> kAmount = {1, 0, 3, 4, 11, 12, -1, 2, 13, 5, 6};
  SpFundsRowView view;
  for (int c = 0; c < kFundsColumns; ++c) {
    if (kAmount[c] >= 0) {
      // The index goes through kAmount because the columns are shown in another order than the
      // amounts are stored: column 0 shows amounts[1], column 1 shows amounts[0].
      view.texts[c] = FormatFundsAmount(funds.info_valid, funds.amounts[kAmount[c]]);
    } else if (funds.info_valid && funds.amounts[12] > 1e-8) {
      // Margin level is net assets over maintenance margin: 150000 against 120000 gives "125.00%".
      // The check above avoids dividing by a zero margin, in which case a dash is shown.
      view.texts[c] = fmt::format("{:.2f}%", funds.amounts[0] / funds.amounts[12] * 100.0);
    } else {
      view.texts[c] = kDash;
    }
  }
  // The colour follows the shown text, so "—" and 0.00 keep the default.
  if (funds.info_valid) {
    // An amount of 0.004 is shown as "0.00" and parses back to 0, so neither test below colours
    // it.
    const double shown = std::strtod(view.texts[3].c_str(), nullptr);
    if (shown > 1e-6) view.closed_profit_colour = kPositiveAmount;
    if (shown < -1e-6) view.closed_profit_colour = kNegativeAmount;
  }
  return view;
}

// Values a position at the last price when there is one and the position is not flat; otherwise it
// returns the cost amount and the profit already in the row. The net_qty check also protects the
// division that gives the average.
SpPositionValue ValuePosition(const SpPositionRow& row, const SpQuoteSnap* quote) {
  if (quote != nullptr && quote->has_last && row.net_qty != 0) {
    SpPositionValue value;
    value.market_value = row.net_qty * quote->last_price;
    // The row's own multiplier wins; SpContractMultiplier is asked only when the row has none. If
    // neither is positive, the row's reported profit is used.
    const double multiplier = row.multiplier > 1e-6 ? row.multiplier : SpContractMultiplier(row);
    if (multiplier > 1e-6) {
      const double average = row.cost_amount / row.net_qty;
      const bool is_short = row.side == 'S' || row.side == 's';
      // Example for a long of 2 with cost 40000, last price 20100 and multiplier 50: the average
      // is 20000, so the profit is 100 * 2 * 50 = 10000. For a short the difference is reversed,
      // so a falling price gains.
      value.profit =
          (is_short ? average - quote->last_price : quote->last_price - average) * row.net_qty * multiplier;
    } else {
      value.profit = row.profit_loss;
    }
    return value;
  }
  return {row.cost_amount, row.profit_loss};
}

SpPositionRowView BuildPositionRow(const SpPositionRow& row, const SpQuoteSnap* quote) {
  SpPositionRowView view;
  const SpPositionValue value = ValuePosition(row, quote);
  view.texts[0] = row.prod_code;
  view.texts[1] = PositionSideText(row.side);
  view.texts[2] = std::to_string(row.net_qty);
  view.texts[3] = kDash;
  // Average cost; a flat position shows 0.0000 instead of dividing by zero.
  view.texts[4] = fmt::format("{:.4f}", row.net_qty != 0 ? row.cost_amount / row.net_qty : 0.0);
  view.texts[5] = FormatLastPrice(quote);
  view.texts[6] = fmt::format("{:.2f}", value.market_value);
  view.texts[7] = fmt::format("{:.2f}", value.profit);
  const bool is_long = row.side == 'B' || row.side == 'b';
  view.side_colour = is_long ? kBuyColour : kSellColour;
  // A gain takes the colour of the position's own side and a loss the opposite one, so a winning
  // short is painted in the sell colour. Within 1e-6 of zero no colour is set.
  if (value.profit > 1e-6) view.profit_colour = is_long ? kBuyColour : kSellColour;
  if (value.profit < -1e-6) view.profit_colour = is_long ? kSellColour : kBuyColour;
  return view;
}

// The texts follow the column order of SpStrategyOrderColumns, and side_column has to be the index
// of the direction text.
SpListRowView BuildOrderRow(const stStrategyOrder& order) {
  SpListRowView view;
  view.texts = {std::to_string(order.strategy_id), std::to_string(order.order_id),
                std::to_string(order.sp_order_no), order.symbol, OrderSideText(order.buy_sell),
                OpenCloseText(order.open_close), fmt::format("{:.4f}", order.price),
                std::to_string(order.qty), std::to_string(order.volume_traded),
                // What is left: the order less its fills, 0 once filled.
                std::to_string(std::max(0, order.volume_total - order.volume_traded)),
                OrderStatusText(order.order_status), order.status_msg, order.cl_order_id};
  view.side_column = 4;
  view.side_colour = SideColour(order.buy_sell);
  return view;
}

// The texts follow SpTradeColumns. Price and quantity prefer the trade's own figures and fall back
// to the order price and the traded volume when those are not set.
SpListRowView BuildTradeRow(const stStrategyOrder& order) {
  SpListRowView view;
  view.texts = {std::to_string(order.order_id),
                order.symbol,
                OrderSideText(order.buy_sell),
                OpenCloseText(order.open_close),
                fmt::format("{:.4f}", order.trade_price > 0 ? order.trade_price : order.price),
                std::to_string(order.trade_qty >= 1 ? order.trade_qty : order.volume_traded),
                order.trade_time,
                order.status_msg};
  view.side_column = 2;
  view.side_colour = SideColour(order.buy_sell);
  return view;
}

// The filter applies to views.all only; the working and trades lists are the same whatever filter
// is chosen. Orders are tested again here, so one that has finished but still sits in the working
// list is left out of views.working.
SpOrderViews BuildOrderViews(const std::vector<stStrategyOrder>& working,
                             const std::vector<stStrategyOrder>& finished, int filter) {
  SpOrderViews views;
  auto passes = [filter](const stStrategyOrder& o) {
    switch (filter) {
      case kFilterWorking:
        return OrderIsWorking(o);
      case kFilterFilled:
        // Differs from OrderIsFilled for an order without a total: 3 traded of 0 passes here.
        return o.volume_traded > 0 && o.volume_traded >= o.volume_total;
      case kFilterCancelled:
        return OrderIsCancelledOrRejected(o);
      default:
        return true;
    }
  };
  for (const auto* list : {&working, &finished}) {
    for (const auto& o : *list) {
      if (passes(o)) views.all.push_back(o);
    }
  }
  for (const auto& o : working) {
    if (OrderIsWorking(o)) views.working.push_back(o);
  }
  auto traded = [](const stStrategyOrder& o) {
    // Needs at least one fill and an order that has ended. Cancelled after 2 of 5 counts as a
    // trade; 2 of 5 still working does not yet.
    return o.volume_traded > 0 && (OrderIsFilled(o) || OrderStatusIsTerminal(o.order_status));
  };
  // Finished orders come first in the trades list, followed by those in the working list that have
  // already ended.
  for (const auto& o : finished) {
    if (traded(o)) views.trades.push_back(o);
  }
  for (const auto& o : working) {
    if (traded(o)) views.trades.push_back(o);
  }
  return views;
}

}  // namespace quorvel::gateway::sp
