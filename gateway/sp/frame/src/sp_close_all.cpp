#include "quorvel/gateway/sp/sp_close_all.h"

#include <fmt/format.h>

namespace quorvel::gateway::sp {

CloseAllPlan PlanCloseAll(const std::vector<SpPositionRow>& positions,
                          const std::map<std::string, SpQuoteSnap>& displayed,
                          const std::function<std::optional<SpQuoteSnap>(const std::string&)>& pending_quote,
                          const std::string& account_no) {
  CloseAllPlan plan;
  for (const SpPositionRow& row : positions) {
    if (row.prod_code.empty() || row.net_qty <= 0) continue;
    // A close order goes to the logged-in account: another account's row
    // would open a reverse position there instead.
    if (!account_no.empty() && !row.account_no.empty() && row.account_no != account_no) {
      plan.log_lines.push_back(fmt::format("[全平] 跳过 {}：持仓属于账户 {}，当前账户 {}", row.prod_code,
                                           row.account_no, account_no));
      continue;
    }
    std::optional<SpQuoteSnap> quote;
    if (auto it = displayed.find(row.prod_code); it != displayed.end()) {
      quote = it->second;
    } else if (pending_quote) {
      quote = pending_quote(row.prod_code);
    }
    const bool long_side = row.side == 'B' || row.side == 'b';
    double price = 0;
    if (quote && long_side && quote->has_bid && quote->bid > 1e-9) {
      price = quote->bid;
    } else if (quote && !long_side && quote->has_ask && quote->ask > 1e-9) {
      price = quote->ask;
    } else if (quote && quote->has_last && quote->last_price > 1e-9) {
      price = quote->last_price;
    } else {
      price = row.cost_amount / row.net_qty;
    }
    if (!(price > 1e-9)) {
      plan.log_lines.push_back(fmt::format("[全平] 跳过 {}：无有效平仓价格", row.prod_code));
      continue;
    }
    plan.items.push_back({row.prod_code, long_side, row.net_qty, price});
  }
  return plan;
}

std::string CloseAllQuestion(const std::vector<CloseAllItem>& items) {
  std::string list;
  int total = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    total += items[i].quantity;
    if (i < 8) {
      list += fmt::format("  {}  {}  {} 手 @ {:.2f}\n", items[i].symbol, items[i].long_side ? "多平" : "空平",
                          items[i].quantity, items[i].price);
    }
  }
  if (items.size() > 8) list += fmt::format("  … 另有 {} 笔\n", items.size() - 8);
  return fmt::format(
      "将对 {} 笔持仓发起平仓委托，合计 {} "
      "手：\n\n{}\n多单卖出平仓，空单买入平仓；价格优先对手价/最新价。\n\n是否确认一键全平？",
      items.size(), total, list);
}

CloseAllResult SubmitCloseAll(const std::vector<CloseAllItem>& items, const CloseAllSubmit& submit) {
  CloseAllResult result;
  for (const CloseAllItem& item : items) {
    std::string error;
    const int32_t side = item.long_side ? 'S' : 'B';
    if (submit(item.symbol, side, 'C', item.quantity, item.price, error)) {
      result.log_lines.push_back(fmt::format("[全平] 已发送{} {} {} 手 @ {:.2f}",
                                             item.long_side ? "卖平" : "买平", item.symbol, item.quantity,
                                             item.price));
      ++result.submitted;
    } else {
      result.log_lines.push_back(fmt::format("[全平失败] {} {}手: {}", item.symbol, item.quantity, error));
      ++result.failed;
    }
  }
  if (result.submitted > 0 && result.failed == 0) {
    result.log_lines.push_back(fmt::format("[全平] 已提交 {} 笔平仓委托", result.submitted));
  } else if (result.submitted > 0) {
    result.log_lines.push_back(
        fmt::format("[全平] 已提交 {} 笔平仓委托（失败 {} 笔）", result.submitted, result.failed));
  }
  return result;
}

}  // namespace quorvel::gateway::sp
