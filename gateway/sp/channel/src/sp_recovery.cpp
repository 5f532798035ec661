// The engine's order journal and the reconciliation after each login: a
// gateway started again finds what it had in flight and asks the library what
// the broker holds, so no order is lost, orphaned or booked twice.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "quorvel/gateway/order_journal.h"
#include "quorvel/gateway/sp/sp_session.h"
#include "quorvel/gateway/sp/sp_text.h"
#include "quorvel/gateway/sp/strategy_center.h"

namespace quorvel::gateway::sp {

using quorvel::gateway::JournalOrder;

namespace {

constexpr const char* kNeverSent = "报单未送达柜台（网关重启前未发出），已置为失败";
constexpr const char* kGone = "柜台当日已无此订单，已置为失败";

JournalOrder ToJournal(const stStrategyOrder& o) {
  JournalOrder j;
  j.strategy_id = o.strategy_id;
  j.order_id = o.order_id;
  j.own_ref = ClientRef(o.strategy_id, o.order_id);
  j.broker_id = o.sp_order_no != 0 ? std::to_string(o.sp_order_no) : "";
  j.symbol = o.symbol;
  j.buy_sell = o.buy_sell;
  j.open_close = o.open_close;
  j.price = o.price;
  j.qty = o.qty;
  j.status = o.order_status;
  j.status_text = o.status_msg;
  j.filled_qty = o.trade_qty;
  j.fill_price = o.trade_price;
  j.detail = o.cl_order_id;
  return j;
}

std::shared_ptr<stStrategyOrder> FromJournal(const JournalOrder& j) {
  auto o = std::make_shared<stStrategyOrder>();
  o->strategy_id = j.strategy_id;
  o->order_id = j.order_id;
  o->client_ref = ClientRef(j.strategy_id, j.order_id);
  o->sp_order_no = ParseSpRefNumber(j.broker_id);
  o->cl_order_id = j.detail;
  o->symbol = j.symbol;
  o->buy_sell = j.buy_sell;
  o->open_close = j.open_close;
  o->price = j.price;
  o->qty = o->volume_total = j.qty;
  o->order_status = static_cast<uint8_t>(j.status);
  o->status_msg = j.status_text;
  o->volume_traded = o->trade_qty = j.filled_qty;
  o->trade_price = j.fill_price;
  o->restored = !j.Final();
  return o;
}

// The export's records: a count, then the array (with room for records added in between).
template <typename Record, typename Count, typename Read>
int ReadDay(Count count, Read read, std::vector<Record>& out) {
  const SpSessionValues session = SpSession::Get().Snapshot();
  std::string user = session.EffectiveUserId();
  std::string acc = !session.currentAccNo.empty() ? session.currentAccNo : session.accountLoginNo;
  const int n = count(user.data(), acc.data());
  if (n < 0) return n;
  out.assign(static_cast<std::size_t>(n) + 256, Record{});
  const int got = read(user.data(), acc.data(), out.data());
  if (got < 0) return got;
  out.resize(std::min<std::size_t>(out.size(), static_cast<std::size_t>(got)));
  return got;
}

}  // namespace

void CStrategyCenter::SetJournal(std::shared_ptr<quorvel::gateway::OrderJournal> journal, int day) {
  journal_ = std::move(journal);
  journal_day_ = day;
}

bool CStrategyCenter::Journal(const stStrategyOrder& order) {
  if (!journal_) return true;
  return journal_->SaveOrder(journal_day_, ToJournal(order));
}

int CStrategyCenter::RestoreFromJournal() {
  if (!journal_) return 0;
  const quorvel::gateway::JournalDay day = journal_->Load(journal_->LatestDay());
  orders_.clear();
  const bool earlier_day = day.day != journal_day_;
  int held = 0;
  int32_t local = 0;
  for (const auto& kept : day.orders) {
    // An earlier day's ended orders are done with: their ids may come again today.
    if (earlier_day && kept.Final()) continue;
    auto order = FromJournal(kept);
    orders_[order->client_ref] = order;
    if (order->strategy_id == kLocalStrategyId) local = std::max(local, order->order_id);
    // Back under today's day: the day's rows are all the journal keeps.
    if (earlier_day) journal_->SaveOrder(journal_day_, kept);
    if (!order->restored) continue;
    ++held;
    spdlog::info("[恢复] 日志中未结束的订单: strategy_id={} order_id={} 合约={} 状态={} 已成交={} SP单号={}",
                 order->strategy_id, order->order_id, order->symbol, static_cast<int>(order->order_status),
                 order->trade_qty, order->sp_order_no);
  }
  if (earlier_day) journal_->KeepOnly(journal_day_);
  // The window's own orders go on numbering past the restored ones.
  if (local > local_order_counter_) local_order_counter_ = local;
  spdlog::info("[恢复] 订单日志 {}: {} 笔订单, {} 笔未结束，登录后与柜台对账", day.day, day.orders.size(),
               held);
  return held;
}

void CStrategyCenter::ReconcileWithBroker() {
  auto& api = SpApi();
  if (!api.GetOrderCount || !api.GetOrdersByArray || !api.GetTradeCount || !api.GetAllTradesByArray) {
    spdlog::warn("[恢复] SP 接口无当日委托/成交查询，本次登录不对账");
    TellRouterReady();  // nothing more can be known
    return;
  }
  // Before the first pass the router waits: a failed query is asked again.
  std::vector<SPApiOrder> orders;
  if (const int rc = ReadDay(api.GetOrderCount, api.GetOrdersByArray, orders); rc < 0) {
    spdlog::warn("[恢复] 当日委托查询失败 ret={} ({})，本次登录不对账", rc, SpApiErrorText(rc));
    pass_again_ = !passed_books_;
    return;
  }
  std::vector<SPApiTrade> trades;
  if (const int rc = ReadDay(api.GetTradeCount, api.GetAllTradesByArray, trades); rc < 0) {
    spdlog::warn("[恢复] 当日成交查询失败 ret={} ({})，本次登录不对账", rc, SpApiErrorText(rc));
    pass_again_ = !passed_books_;
    return;
  }
  Reconcile(orders, trades);
  passed_books_ = true;
  TellRouterReady();
}

void CStrategyCenter::Reconcile(const std::vector<SPApiOrder>& orders,
                                const std::vector<SPApiTrade>& trades) {
  int continued = 0, booked = 0, never_sent = 0, gone = 0;
  std::set<std::string> named;
  for (const auto& record : orders) {
    const SpOrderReportRecord r = MakeSpOrderReportRecord(record);
    if (r.strategy_id <= 0 || r.order_id <= 0) continue;
    const std::string key = ClientRef(r.strategy_id, r.order_id);
    named.insert(key);
    auto it = orders_.find(key);
    const bool restored = it != orders_.end() && it->second->restored;
    const bool behind = it == orders_.end() || it->second->sp_order_no == 0 ||
                        RouterStatusOfSpStatus(r.status) != it->second->order_status ||
                        r.traded_qty > it->second->volume_traded;
    // A state the replayed reports did not bring (a library that replays nothing) is applied here.
    if (behind) HandleOrderReport(r);
    if (!restored) continue;
    it->second->restored = false;
    spdlog::info(
        "[恢复] 柜台仍持有订单，继续跟踪: strategy_id={} order_id={} 合约={} SP单号={} 状态={} 已成交={}",
        r.strategy_id, r.order_id, r.prod_code, r.int_order_no, SpOrderStatusName(r.status), r.traded_qty);
    ++continued;
  }
  // Cumulative quantities: a record at or below what is booked is booked already.
  std::vector<SPApiTrade> sorted = trades;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const SPApiTrade& a, const SPApiTrade& b) { return a.TradedQty < b.TradedQty; });
  for (const auto& trade : sorted) {
    const int32_t strategy_id = ParseSpRefNumber(RawSpText(trade.Ref));
    const int32_t order_id = ParseSpRefNumber(RawSpText(trade.Ref2));
    if (strategy_id <= 0 || order_id <= 0) continue;
    auto it = orders_.find(ClientRef(strategy_id, order_id));
    if (it != orders_.end() && it->second->trade_qty >= trade.TradedQty) continue;
    spdlog::info(
        "[恢复] 补记停机期间成交: strategy_id={} order_id={} 合约={} SP单号={} 累计成交={} 已记账={}",
        strategy_id, order_id, RawSpText(trade.ProdCode), trade.IntOrderNo, trade.TradedQty,
        it != orders_.end() ? it->second->trade_qty : 0);
    HandleTrade(trade);
    ++booked;
  }
  for (auto& [key, order] : orders_) {
    if (!order->restored || key != order->client_ref) continue;
    order->restored = false;
    if (named.count(key) || quorvel::gateway::IsFinalOrderStatus(order->order_status)) continue;
    const bool sent = order->sp_order_no != 0;
    spdlog::info("[恢复] {}，置为失败: strategy_id={} order_id={} 合约={} SP单号={}",
                 sent ? "柜台已无此订单" : "报单未送达柜台", order->strategy_id, order->order_id,
                 order->symbol, order->sp_order_no);
    order->order_status = 6;
    order->status_msg = sent ? kGone : kNeverSent;
    OrderPush(order);
    ++(sent ? gone : never_sent);
  }
  spdlog::info("[恢复] 对账完成: 柜台委托{} 柜台成交{} 继续跟踪{} 补记成交{} 未送达失败{} 柜台无单{}",
               orders.size(), trades.size(), continued, booked, never_sent, gone);
}

void ReconcileAfterLogin() {
  PostToEngine([] { CStrategyCenter::Instance()->ReconcileWithBroker(); });
}

std::string AttachSpJournal(CStrategyCenter& engine, const std::string& config_path, int32_t investor_id) {
  auto opening = quorvel::gateway::OpenJournalBeside(config_path, "sp", investor_id);
  if (!opening.journal) {
    engine.RefuseOrdersWithoutJournal();
    return quorvel::gateway::JournalUnusableLine(opening);
  }
  engine.SetJournal(opening.journal, quorvel::gateway::JournalTradingDay(std::time(nullptr)));
  const int held = engine.RestoreFromJournal();
  if (opening.journal->ReadFailed()) {
    // The day could not be read back: what was in flight is unknown, so nothing may be sent.
    engine.RefuseOrdersWithoutJournal();
    opening.error = "读取失败";
    return quorvel::gateway::JournalUnusableLine(opening);
  }
  // The reconciliation after the login takes every order the broker names under its references.
  if (opening.created)
    return quorvel::gateway::JournalCreatedLine(opening) + "，" + std::to_string(held) + " 笔未结束的订单";
  return "[恢复] 订单日志 " + opening.path.string() + ": " + std::to_string(held) + " 笔未结束的订单";
}

}  // namespace quorvel::gateway::sp
