// The order book's journal and the reconciliation after each IB login: a
// gateway started again holds what it had in flight, asks IB for its open
// orders, its completed orders and the day's executions, and settles each held order once.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <climits>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "ib_book_internal.h"
#include "quorvel/gateway/ib/ib_trade_spi_impl.h"
#include "quorvel/gateway/ib/strategy_order_book.h"

namespace quorvel::gateway::ib {

namespace {

// The order as IB still works it, for its trade API to follow.
stIBOrder FollowedAtIb(const IbBrokerOrder& ib, const std::string& client_order_id) {
  stIBOrder followed;
  followed.order_id = ib.order_id;
  followed.client_order_id = client_order_id;
  followed.contract = ib.contract;
  followed.order = ib.order;
  followed.state.status = ib.status;
  followed.filled = ib.filled;
  followed.remaining = ib.remaining;
  followed.avg_fill_price = ib.avg_fill_price;
  return followed;
}

// An order the journal lost takes its contract, side, price, size and state from IB.
void TakeShapeFromIb(stStrategyOrder& order, const IbBrokerOrder& ib) {
  order.symbol = ib.contract.symbol;
  order.sec_type = ib.contract.sec_type;
  order.exchange = ib.contract.exchange;
  order.currency = ib.contract.currency;
  order.buy_sell = ib.order.action == "SELL" ? 'S' : 'B';
  order.price = ib.order.limit_price;
  order.qty = ib.order.total_quantity;
  order.ib_order_id = ib.order_id;
  order.order_status = ib.status;
}

constexpr const char* kNeverSent = "报单未送达 IB（网关重启前未发出或途中丢失），已置为失败";
constexpr const char* kGone = "IB 当日已无此订单（停机期间已撤销或失效），已置为失败";

// The journal's detail field: what the router's request does not carry, tab-separated.
std::string Detail(const stStrategyOrder& o) {
  return o.client_order_id + "\t" + o.sec_type + "\t" + o.exchange + "\t" + o.currency + "\t" + o.status_msg;
}

JournalOrder ToJournal(const stStrategyOrder& o, int32_t investor_id, int32_t status) {
  JournalOrder j;
  j.strategy_id = o.strategy_id;
  j.order_id = o.order_id;
  j.own_ref = IbOrderRef(investor_id, o.strategy_id, o.order_id);
  j.broker_id = o.ib_order_id != 0 ? std::to_string(o.ib_order_id) : "";
  j.symbol = o.symbol;
  j.buy_sell = static_cast<unsigned char>(o.buy_sell);
  j.open_close = static_cast<unsigned char>(o.open_close);
  j.price = o.price;
  j.qty = static_cast<int32_t>(o.qty);
  j.status = status;
  j.status_text = o.order_status;
  j.filled_qty = static_cast<int32_t>(o.volume_traded);
  j.fill_price = o.trade_price;
  j.detail = Detail(o);
  return j;
}

std::shared_ptr<stStrategyOrder> FromJournal(const JournalOrder& j) {
  auto o = std::make_shared<stStrategyOrder>();
  o->strategy_id = j.strategy_id;
  o->order_id = j.order_id;
  o->symbol = j.symbol;
  std::istringstream detail(j.detail);
  std::getline(detail, o->client_order_id, '\t');
  std::getline(detail, o->sec_type, '\t');
  std::getline(detail, o->exchange, '\t');
  std::getline(detail, o->currency, '\t');
  std::getline(detail, o->status_msg);
  o->buy_sell = static_cast<char>(j.buy_sell);
  o->open_close = static_cast<char>(j.open_close);
  o->price = j.price;
  o->qty = j.qty;
  o->ib_order_id = std::atoi(j.broker_id.c_str());
  o->order_key1 = OrderKey1(j.strategy_id, j.order_id);
  o->order_key2 = o->client_order_id;
  o->volume_traded = o->trade_qty = j.filled_qty;
  o->volume_total = j.qty - j.filled_qty;
  o->order_status = j.status == kJournalSent ? "Submitted" : j.status_text;
  o->trade_price = j.fill_price;
  return o;
}

}  // namespace

std::string IbOrderRef(int32_t investor_id, int32_t strategy_id, int32_t order_id) {
  return fmt::format("qv{}.{}.{}", investor_id, strategy_id, order_id);
}

std::optional<IbOrderRefIds> ParseIbOrderRef(const std::string& ref) {
  if (ref.rfind("qv", 0) != 0) return std::nullopt;
  int32_t numbers[3] = {0, 0, 0};
  size_t at = 2;
  for (int i = 0; i < 3; ++i) {
    const size_t end = i < 2 ? ref.find('.', at) : ref.size();
    if (end == std::string::npos || end == at || end - at > 10) return std::nullopt;
    int64_t value = 0;
    for (size_t k = at; k < end; ++k) {
      if (ref[k] < '0' || ref[k] > '9') return std::nullopt;
      value = value * 10 + (ref[k] - '0');
    }
    if (value < 1 || value > INT32_MAX) return std::nullopt;
    numbers[i] = static_cast<int32_t>(value);
    at = end + 1;
  }
  return IbOrderRefIds{numbers[0], numbers[1], numbers[2]};
}

void CStrategyCenter::SetJournal(std::shared_ptr<OrderJournal> journal, int day) {
  journal_ = std::move(journal);
  journal_day_ = day;
}

bool CStrategyCenter::Journal(const stStrategyOrder& order, int32_t status) {
  if (!journal_) return true;
  return journal_->SaveOrder(journal_day_, ToJournal(order, investor_id_, status));
}

int CStrategyCenter::RestoreFromJournal() {
  if (!journal_) return 0;
  const JournalDay day = journal_->Load(journal_->LatestDay());
  const bool earlier_day = day.day != journal_day_;
  if (!earlier_day) {
    for (const auto& [strategy_id, last] : day.last_order_ids)
      GetStrategyInfo(strategy_id)->last_order_id = last;
  }
  int32_t highest_ib_id = 0;
  std::vector<std::shared_ptr<stStrategyOrder>> ended;
  for (const auto& kept : day.orders) {
    highest_ib_id = std::max(highest_ib_id, std::atoi(kept.broker_id.c_str()));
    if (kept.Final()) {
      if (earlier_day) continue;
      // Held as it ended: a kill may have come between the journal and the push.
      auto order = FromJournal(kept);
      orders_[order->order_key1] = order;
      ended.push_back(order);
      continue;
    }
    auto order = FromJournal(kept);
    orders_[order->order_key1] = order;
    if (!order->order_key2.empty()) orders_[order->order_key2] = order;
    restored_[order->order_key1] = kept;
    // Carried to today: the journal keeps the current day only.
    if (earlier_day) journal_->SaveOrder(journal_day_, kept);
    spdlog::info(
        "[恢复] 日志中未结束的订单: strategy_id={} order_id={} 合约={} IB订单号={} 状态={} 已成交={}",
        kept.strategy_id, kept.order_id, kept.symbol, kept.broker_id,
        kept.status == kJournalSent ? "未获 IB 应答" : kept.status_text, kept.filled_qty);
  }
  if (earlier_day && day.day != 0) journal_->KeepOnly(journal_day_);
  // Sent again once the router login is accepted; a state the trading centre has changes nothing.
  for (const auto& order : ended) PushOrder(*order);
  if (!ended.empty()) spdlog::info("[恢复] 重发 {} 笔已结束订单的最终状态", ended.size());
  // An id IB never received may be one it hands out again: go on past every journalled one.
  if (trade_api_ && highest_ib_id > 0) trade_api_->SeedNextOrderId(highest_ib_id + 1);
  spdlog::info("[恢复] 订单日志 {}: {} 笔订单, {} 笔未结束，连接 IB 后对账", day.day, day.orders.size(),
               restored_.size());
  return static_cast<int>(restored_.size());
}

void CStrategyCenter::ReconcileWithIb(std::chrono::milliseconds timeout) {
  Post([this, timeout] {
    if (!trade_api_) return;
    book_timeout_ = timeout;
    auto book = trade_api_->QueryBrokerBook(timeout);
    if (!book) {
      spdlog::warn("[恢复] 未能读取 IB 当日委托与成交，{} 笔未结束订单继续保留，等待 IB 回报",
                   restored_.size());
      return;
    }
    Reconcile(*book);
  });
}

void CStrategyCenter::Reconcile(const IbBrokerBook& book) {
  std::map<std::string, const IbBrokerOrder*> listed;
  for (const auto& open : book.open_orders)
    if (!open.order.order_ref.empty()) listed[open.order.order_ref] = &open;
  // Completed orders are the only trace of one that ended without a fill.
  std::map<std::string, const IbBrokerOrder*> completed;
  for (const auto& done : book.completed_orders)
    if (!done.order.order_ref.empty()) completed[done.order.order_ref] = &done;
  std::map<std::string, std::vector<const IbExecution*>> executions;
  std::set<std::string> exec_ids;
  for (const auto& execution : book.executions) {
    if (execution.order_ref.empty() || !exec_ids.insert(execution.exec_id).second) continue;
    executions[execution.order_ref].push_back(&execution);
  }
  int continued = 0, booked = 0, never_sent = 0, gone = 0, finished = 0;
  const auto held = std::move(restored_);
  restored_.clear();
  for (const auto& [key1, kept] : held) {
    auto found = orders_.find(key1);
    if (found == orders_.end()) continue;
    auto& order = *found->second;
    const std::string ref = IbOrderRef(investor_id_, order.strategy_id, order.order_id);
    if (auto open = listed.find(ref); open != listed.end()) {
      const IbBrokerOrder& ib = *open->second;
      if (trade_api_) trade_api_->AdoptOrder(FollowedAtIb(ib, order.client_order_id));
      spdlog::info(
          "[恢复] IB 仍持有订单，继续跟踪: strategy_id={} order_id={} 合约={} IB订单号={} 状态={} 已成交={}",
          order.strategy_id, order.order_id, order.symbol, ib.order_id, ib.status, ib.filled);
      ++continued;
      if (ib.filled > order.volume_traded) {
        spdlog::info("[恢复] 补记停机期间成交: strategy_id={} order_id={} 累计成交={} 已记账={}",
                     order.strategy_id, order.order_id, ib.filled, order.volume_traded);
        ++booked;
      }
      order.ib_order_id = ib.order_id;
      order.order_status = ib.status;
      order.volume_traded = order.trade_qty = ib.filled;
      order.volume_total = ib.remaining;
      order.trade_price = ib.avg_fill_price;
      Journal(order, JournalStatusOfIb(order.order_status));
    } else if (auto fills = executions.find(ref); fills != executions.end()) {
      double filled = 0, cost = 0;
      for (const IbExecution* execution : fills->second) {
        filled += execution->shares;
        cost += execution->shares * execution->price;
        if (journal_) journal_->SaveTradeKey(journal_day_, execution->exec_id);
      }
      // IB no longer works it: what is not filled will not be.
      order.order_status = filled >= order.qty ? "Filled" : "Cancelled";
      spdlog::info(
          "[恢复] 补记停机期间成交: strategy_id={} order_id={} 合约={} 成交笔数={} 累计成交={} 已记账={} "
          "状态={}",
          order.strategy_id, order.order_id, order.symbol, fills->second.size(), filled, order.volume_traded,
          order.order_status);
      ++booked;
      order.volume_traded = order.trade_qty = filled;
      order.volume_total = order.qty - filled;
      order.trade_price = filled > 0 ? cost / filled : 0;
      Journal(order, JournalStatusOfIb(order.order_status));
    } else if (auto done = completed.find(ref); done != completed.end()) {
      // Ended at IB without a fill (a fill would have its execution): its final state as IB tells it.
      order.order_status = done->second->status;
      spdlog::info("[恢复] IB 已结束的订单: strategy_id={} order_id={} 合约={} IB订单号={} 状态={}",
                   order.strategy_id, order.order_id, order.symbol, order.ib_order_id, order.order_status);
      order.volume_total = 0;
      Journal(order, JournalStatusOfIb(order.order_status));
      ++finished;
    } else {
      const bool sent = kept.status != kJournalSent;
      spdlog::info("[恢复] {}，置为失败: strategy_id={} order_id={} 合约={} IB订单号={}",
                   sent ? "IB 已无此订单" : "报单未送达 IB", order.strategy_id, order.order_id, order.symbol,
                   order.ib_order_id);
      order.order_status = "Inactive";
      order.status_msg = sent ? kGone : kNeverSent;
      Journal(order, kJournalFailed);
      ++(sent ? gone : never_sent);
    }
    SaveOrder(order);
    PushOrder(order);
  }
  const int adopted = AdoptUnjournalled(listed, completed, executions);
  broker_book_read_ = true;
  spdlog::info(
      "[恢复] 对账完成: IB 委托{} IB 已结束{} IB 成交{} 未结束订单{} 继续跟踪{} 补记成交{} 已结束{} "
      "未送达失败{} IB无单{} 日志外接管{}",
      book.open_orders.size(), book.completed_orders.size(), book.executions.size(), held.size(), continued,
      booked, finished, never_sent, gone, adopted);
}

int CStrategyCenter::AdoptUnjournalled(
    const std::map<std::string, const IbBrokerOrder*>& listed,
    const std::map<std::string, const IbBrokerOrder*>& completed,
    const std::map<std::string, std::vector<const IbExecution*>>& executions) {
  // Every reference of this investor IB knows today: its open and completed orders and its executions.
  std::set<std::string> refs;
  for (const auto& [ref, open] : listed) refs.insert(ref);
  for (const auto& [ref, done] : completed) refs.insert(ref);
  for (const auto& [ref, fills] : executions) refs.insert(ref);
  int adopted = 0;
  for (const auto& ref : refs) {
    const auto ids = ParseIbOrderRef(ref);
    if (!ids || ids->investor_id != investor_id_) continue;
    const std::string key1 = OrderKey1(ids->strategy_id, ids->order_id);
    if (orders_.count(key1)) continue;
    // IB holds an order of this investor the journal does not (it was moved aside): taken on
    // as IB tells it, so its cancel reaches IB, its fills are booked and a resend is a repeat.
    auto order = std::make_shared<stStrategyOrder>();
    order->strategy_id = ids->strategy_id;
    order->order_id = ids->order_id;
    order->order_key1 = key1;
    order->open_close = 'O';
    const auto open = listed.find(ref);
    const auto done = completed.find(ref);
    const auto fills = executions.find(ref);
    double filled = 0, cost = 0;
    if (fills != executions.end()) {
      for (const IbExecution* execution : fills->second) {
        filled += execution->shares;
        cost += execution->shares * execution->price;
        if (journal_) journal_->SaveTradeKey(journal_day_, execution->exec_id);
      }
    }
    if (open != listed.end()) {
      const IbBrokerOrder& ib = *open->second;
      TakeShapeFromIb(*order, ib);
      order->volume_traded = order->trade_qty = std::max(ib.filled, filled);
      order->volume_total = ib.remaining;
      order->trade_price = ib.avg_fill_price > 0 ? ib.avg_fill_price : (filled > 0 ? cost / filled : 0);
      order->client_order_id = order->order_key2 = "ib" + std::to_string(ib.order_id);
      if (trade_api_) trade_api_->AdoptOrder(FollowedAtIb(ib, order->client_order_id));
      orders_[order->order_key2] = order;
    } else if (done != completed.end()) {
      // Ended at IB, which still tells its shape and final state; what filled is in its executions.
      const IbBrokerOrder& ib = *done->second;
      TakeShapeFromIb(*order, ib);
      order->volume_traded = order->trade_qty = filled;
      order->volume_total = 0;
      order->trade_price = filled > 0 ? cost / filled : 0;
      order->client_order_id = order->order_key2 = "ib" + std::to_string(ib.order_id);
    } else {
      // No longer worked, with executions: what filled is all it will. IB's executions carry
      // no order size, so it ends cancelled with its fills (the trading centre calls an order
      // whose fills reach its volume filled).
      order->ib_order_id = fills->second.front()->order_id;
      order->qty = filled;
      order->shape_unknown = true;
      order->order_status = "Cancelled";
      order->volume_traded = order->trade_qty = filled;
      order->volume_total = 0;
      order->trade_price = filled > 0 ? cost / filled : 0;
    }
    orders_[key1] = order;
    seen_ids_.insert(key1);
    auto info = GetStrategyInfo(order->strategy_id);
    if (order->order_id > info->last_order_id) {
      info->last_order_id = order->order_id;
      if (journal_) journal_->SaveLastOrderId(journal_day_, info->strategy_id, info->last_order_id);
    }
    if (trade_api_ && order->ib_order_id > 0) trade_api_->SeedNextOrderId(order->ib_order_id + 1);
    spdlog::info(
        "[恢复] 日志中没有的 IB 委托，按订单引用接管{}: strategy_id={} order_id={} 合约={} IB订单号={} "
        "状态={} "
        "已成交={}",
        open != listed.end() ? "，继续跟踪" : (done != completed.end() ? "，已结束" : ""), order->strategy_id,
        order->order_id, order->symbol, order->ib_order_id, order->order_status, order->volume_traded);
    Journal(*order, JournalStatusOfIb(order->order_status));
    SaveOrder(*order);
    PushOrder(*order);
    ++adopted;
  }
  return adopted;
}

std::string AttachIbJournal(CStrategyCenter& book, const std::string& config_path, int32_t investor_id) {
  auto opening = OpenJournalBeside(config_path, "ib", investor_id);
  book.SetInvestorId(investor_id);
  if (!opening.journal) {
    book.RefuseOrdersWithoutJournal();
    return JournalUnusableLine(opening);
  }
  book.SetJournal(opening.journal, JournalLocalDay());
  const int held = book.RestoreFromJournal();
  if (opening.journal->ReadFailed()) {
    // The day could not be read back: what was in flight is unknown, so nothing may be sent.
    book.RefuseOrdersWithoutJournal();
    opening.error = "读取失败";
    return JournalUnusableLine(opening);
  }
  // IB's next valid id keeps its order ids rising; its open orders are adopted by their references.
  if (opening.created) book.MarkJournalFresh();
  if (opening.created) return JournalCreatedLine(opening) + "，" + std::to_string(held) + " 笔未结束的订单";
  return "[恢复] 订单日志 " + opening.path.string() + ": " + std::to_string(held) + " 笔未结束的订单";
}

}  // namespace quorvel::gateway::ib
