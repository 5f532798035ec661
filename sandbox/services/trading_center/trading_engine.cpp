/*
 * Keeps the books of strategy orders and quick orders. A strategy with no investor is matched
 * against the quote board, while one bound to an investor has its orders sent to that investor's
 * gateway and booked from the gateway's reports. The state's records hold orders, positions and
 * balances; working_ holds, by strategy and order id, what an unfinished order has frozen or still
 * awaits. mu_ guards that map, the quick orders, gateways and sinks, and the Locked, Publish and
 * SendToGateway helpers expect it held. A change is stored first and then published to the bus and
 * the sinks.
 */
#include "sandbox/services/trading_center/trading_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>

#include "investor.pb.h"
#include "message_push.pb.h"
#include "sandbox/core/password_digest.h"
#include "sandbox/core/rpc_types.h"

namespace sandbox {
namespace gwi = ::investor;
namespace {

// These are the ASCII codes of O, C, B and S, carried as ints in the order messages. Quick orders
// use another coding, 0 for buy and 1 for sell, so the two must not be mixed.
constexpr int kOpen = 79;
constexpr int kClose = 67;
constexpr int kBuy = 66;
constexpr int kSell = 83;

// Strategy-order statuses.
constexpr int kNotFilled = 1;
constexpr int kPartFilled = 2;
constexpr int kFilled = 3;
// Not an end state: an order waiting for its cancel can still fill, so it stays in working_ until
// the gateway reports its end or says it has no such order.
constexpr int kCancelPending = 4;
constexpr int kCancelled = 5;
constexpr int kRejected = 6;

// Refusal codes and texts, written once.
constexpr int kBadOrder = 1001;
constexpr int kNoFunds = 1201;
constexpr int kNoPosition = 1202;
constexpr int kBadKey = 1401;
constexpr int kNoStrategy = 1404;
constexpr int kNotBound = 1409;
constexpr int kNoGateway = 1503;
constexpr int kGatewaySilent = 1504;
constexpr int kNoOrder = 2;
constexpr int kOrderOver = 3;
const char* const kTextNoStrategy = "策略不存在";
const char* const kTextBadKey = "策略认证失败";
const char* const kTextNoGateway = "交易网关未连接";
const char* const kTextGatewaySilent = "交易网关无响应";
const char* const kTextNoOrder = "该订单不存在";
// The gateways' answer to an order id they have seen before ("订单编号出现重复").
constexpr int kGatewayDuplicate = 8;
// The gateways' answer to an order they cannot write down: not sent now, and
// no telling whether an earlier run of the gateway sent it.
const char* const kTextGatewayNoJournal = "网关无法记录订单，未下单";
// Compared by its whole text. OnCancelAnswerLocked keeps the order waiting for its cancel on this
// answer and stores the text, and ResendUnanswered looks for it in the stored order, so a change
// of wording on one side only would stop the cancel from going out again.
const char* const kTextGatewayNoJournalCancel = "网关无法记录订单，未撤单";
// A cancel the gateway answers with one of these has no order behind it: the
// gateway, its journal and its broker know none under that key.
bool GatewayLacksOrder(const std::string& answer) {
  // Whole texts are compared, so a message with anything added counts as an ordinary refusal of
  // the cancel and the order goes back to working.
  return answer == "订单不存在" || answer == "该订单不存在";
}
const char* const kTextGatewayLacksOrder = "交易网关无此订单，已撤单";

// Strategy ids are handed out in sequence from here (see SandboxState).
constexpr int kFirstStrategyId = 5001;
constexpr int kStrategyIdGap = 500;  // misses in a row that end a scan

// The records' order, position and lot messages share field numbers and types
// with the trading centre's and the message centre's forms.
template <class To, class From>
To Rewire(const From& from) {
  // The copy goes through the wire bytes, so fields are matched by number and not by name. A field
  // renumbered in one of the messages would land in the wrong place without a compile error.
  // Fields the target does not know are dropped, not passed on.
  To to;
  to.ParseFromString(from.SerializeAsString());
  to.DiscardUnknownFields();
  return to;
}

bool Final(int status) {
  return status == kFilled || status == kCancelled || status == kRejected;
}

// Maps the gateway's status numbers to the strategy-order statuses. Both 0 and 1 become
// kNotFilled, and so does a number not listed here, such as 9, so an unknown status never ends an
// order.
int FromGatewayStatus(int status) {
  switch (status) {
    case 2:
      return kPartFilled;
    case 3:
      return kFilled;
    case 4:
      return kCancelPending;
    case 5:
      return kCancelled;
    case 6:
      return kRejected;
    default:
      return kNotFilled;  // 0 created, 1 working
  }
}

int YmdNumber(const std::string& text) {
  return ParseYmd(text);
}

}  // namespace

// State, demo data, bus and log are held as plain pointers and not owned, so they must outlive the
// engine; the board is shared. No thread or quote watch exists until Start.
TradingEngine::TradingEngine(SandboxState* state, const DemoData* demo, ChannelBus* bus, SandboxLog* log,
                             std::shared_ptr<QuoteBoard> board, TradingEngineOptions options)
    : state_(state),
      demo_(demo),
      bus_(bus),
      log_(log),
      board_(std::move(board)),
      options_(std::move(options)) {}

// The matching thread has to be joined before the members go: destroying a std::thread that is
// still joinable terminates the program.
TradingEngine::~TradingEngine() {
  Stop();
}

void TradingEngine::Start() {
  {
    // Simulated orders resting in the records from a life before this one (the services
    // started again on their state) rest on, their funds or volume still frozen in the books.
    std::lock_guard lock(mu_);
    for (const auto& strategy : state_->Strategies()) {
      // Orders of strategies bound to an investor are left out, as their state is the gateway's to
      // tell. ResendUnanswered and OnOrderPushLocked take them back into working_.
      if (strategy.investor_id != 0) continue;
      state_->ReadRecords(strategy.strategy_id, [&](const StrategyRecords& records) {
        for (const auto& order : records.orders) {
          const Key key{strategy.strategy_id, order.order_id()};
          // Entries already tracked are kept as they are, so a second Start does not overwrite
          // what they have frozen.
          if (Final(order.status()) || working_.count(key)) continue;
          Working working{false, 0, 0, 0};
          // The frozen amount is rebuilt from the stored order. CreateOrder saved the cost of an
          // opening order as its margin, and a closing order of 10 with 3 traded still holds 7.
          if (order.openclose() == kOpen) {
            working.frozen_cash = order.margin();
          } else {
            working.frozen_volume = order.volume() - order.trade_volume();
          }
          working_[key] = working;
        }
      });
    }
  }
  std::lock_guard timer_lock(timer_mu_);
  // A running matcher means the engine has been started already, so neither a second thread nor a
  // second watch is made.
  if (matcher_.joinable()) return;
  stopping_ = false;
  // A quote change matches only the orders of its own symbol, at once; the thread below passes
  // over all symbols at intervals.
  watch_token_ = board_->Watch([this](const std::string& symbol) {
    std::lock_guard lock(mu_);
    MatchLocked(symbol);
  });
  matcher_ = std::thread([this] {
    std::unique_lock lock(timer_mu_);
    while (!stopping_) {
      // An interval of 0 or less turns the periodic pass off. The thread then only sleeps until
      // Stop wakes it, and matching follows the quote changes alone.
      if (options_.match_interval_ms <= 0) {
        timer_cv_.wait(lock);
        continue;
      }
      timer_cv_.wait_for(lock, std::chrono::milliseconds(options_.match_interval_ms));
      if (stopping_) break;
      // The timer lock is let go during a pass so that Stop can set its flag meanwhile and this
      // thread never holds timer_mu_ while it waits for mu_. The loop condition sees the flag
      // after the pass.
      lock.unlock();
      MatchOpenOrders();
      lock.lock();
    }
  });
}

// The flag is set under the timer lock so that the wake-up cannot fall between the thread's check
// and its wait. The join is made with no lock held, because a pass still under way needs mu_ to
// finish.
void TradingEngine::Stop() {
  {
    std::lock_guard timer_lock(timer_mu_);
    stopping_ = true;
  }
  timer_cv_.notify_all();
  if (matcher_.joinable()) matcher_.join();
  if (watch_token_ != 0) {
    board_->Unwatch(watch_token_);
    watch_token_ = 0;
  }
  std::lock_guard lock(mu_);
  // Calls blocked in RequestInvestorSync are marked as done with code 1504, so they return now and
  // do not wait out their time limit.
  for (auto& [id, wait] : sync_waits_) {
    wait.done = true;
    wait.code = kGatewaySilent;
    wait.message = "交易中心正在停止";
  }
  sync_cv_.notify_all();
}

int64_t TradingEngine::NowS() const {
  return state_->clock().WallMs() / 1000;
}

double TradingEngine::InitCashOf(const StrategyRecord& strategy) const {
  return strategy.init_cash > 0 ? strategy.init_cash : options_.default_init_cash;
}

// A symbol the demo data knows as an instrument gets its multiplier and long margin ratio, with 1
// and the configured rate standing in for values that are not positive. Other symbols keep the
// default multiplier and margin rate of ContractTerms and get only the stock commission.
ContractTerms TradingEngine::TermsOf(const std::string& symbol) const {
  ContractTerms terms;
  if (const auto instrument = demo_->InstrumentOf(symbol)) {
    terms.multiplier = instrument->multiple() > 0 ? instrument->multiple() : 1;
    terms.margin_rate =
        instrument->long_margin_ratio() > 0 ? instrument->long_margin_ratio() : options_.futures_margin_rate;
    terms.commission_rate = options_.futures_commission_rate;
    return terms;
  }
  // Stocks and the round-the-clock markets trade for cash.
  terms.commission_rate = options_.stock_commission_rate;
  return terms;
}

std::string TradingEngine::InvestorApiKey(const InvestorRecord& investor) const {
  return investor.auth_code.empty() ? options_.default_investor_apikey : investor.auth_code;
}

std::optional<StrategyRecord> TradingEngine::StrategyByKey(const std::string& apikey) const {
  if (apikey.empty()) return std::nullopt;
  // The state lists strategies per user only; ids are sequential, so a scan finds every key.
  int misses = 0;
  // A hit sets the count of misses back to 0, so gaps shorter than 500 ids are crossed. If 5003 is
  // the last strategy, the scan reads on through 5503 and ends there. The work grows with the
  // number of strategies, which is why Authorise does it before taking mu_.
  for (int id = kFirstStrategyId; misses < kStrategyIdGap; ++id) {
    auto record = state_->FindStrategy(id);
    if (!record) {
      ++misses;
      continue;
    }
    misses = 0;
    if (DigestEquals(record->apikey, apikey)) return record;
  }
  return std::nullopt;
}

// The side is that of the position and not of an order: a sell that closes has to be looked up
// under kBuy.
int64_t TradingEngine::PositionVolume(int strategy_id, const std::string& symbol, int side) const {
  int64_t volume = 0;
  state_->ReadRecords(strategy_id, [&](const StrategyRecords& records) {
    for (const auto& position : records.positions) {
      if (position.symbol() == symbol && position.buysell() == side) volume += position.volume();
    }
  });
  return volume;
}

// Called for every gateway frame: only the one order is copied, not the
// strategy's whole day, which grows with every order.
std::optional<datacenter::StrategyOrder> TradingEngine::FindOrder(int strategy_id, int order_id) const {
  // The caller gets a copy, so a change to it reaches the records only through StoreOrder.
  std::optional<datacenter::StrategyOrder> found;
  state_->ReadRecords(strategy_id, [&](const StrategyRecords& records) {
    for (const auto& order : records.orders) {
      if (order.order_id() == order_id) {
        found = order;
        return;
      }
    }
  });
  return found;
}

// Replaces the order with the same id or appends a new one. The whole order is overwritten, so the
// caller must hold mu_ from FindOrder to here; otherwise a fill booked in between would be lost.
void TradingEngine::StoreOrder(const datacenter::StrategyOrder& order) {
  state_->UpdateRecords(order.strategy_id(), [&](StrategyRecords& records) {
    for (auto& kept : records.orders) {
      if (kept.order_id() == order.order_id()) {
        kept = order;
        return;
      }
    }
    records.orders.push_back(order);
  });
}

// ------------------------------------------------------------------ pushes

void TradingEngine::ToSinks(int strategy_id, const strategy::PushMessage& frame) {
  // Without sinks the frame is not even serialised. The sinks run under mu_ in the middle of a
  // walk over the map, so a sink must not add or remove sinks or call other locking methods of the
  // engine.
  if (sinks_.empty()) return;
  const std::string bytes = frame.SerializeAsString();
  for (const auto& [token, sink] : sinks_) sink(strategy_id, bytes);
}

// The same order goes out in two forms: the message centre's on the bus topic named after the
// strategy, and the trading centre's own to the sinks.
void TradingEngine::PublishOrder(const datacenter::StrategyOrder& order) {
  message_push::PushMessage frame;
  *frame.mutable_strategy_order_push() = Rewire<message_push::StrategyOrderPush>(order);
  bus_->Publish("stgyorder." + std::to_string(order.strategy_id()), frame.SerializeAsString());
  strategy::PushMessage own;
  *own.mutable_order_push()->add_strategy_orders() = Rewire<strategy::StrategyOrder>(order);
  ToSinks(order.strategy_id(), own);
}

// Sends the full list of positions each time, so a closed position is told by its absence and an
// empty list still goes out. The balance figures travel only in the bus form, and only if the
// records have a balance.
void TradingEngine::PublishPositions(int strategy_id) {
  message_push::PushMessage frame;
  auto* push = frame.mutable_strategy_position_push();
  push->set_strategy_id(strategy_id);
  strategy::PushMessage own;
  auto* own_push = own.mutable_position_push();
  own_push->set_strategy_id(strategy_id);
  state_->ReadRecords(strategy_id, [&](const StrategyRecords& records) {
    for (const auto& position : records.positions) {
      *push->add_strategy_position() = Rewire<message_push::StrategyPosition>(position);
      *own_push->add_strategy_position() = Rewire<strategy::StrategyPosition>(position);
    }
    if (records.balance) {
      const auto& b = *records.balance;
      push->set_balance(b.balance());
      push->set_margin(b.margin());
      push->set_frozen(b.frozen());
      push->set_commission(b.commission());
      push->set_close_pl(b.close_pl());
      push->set_equity(b.equity());
    }
  });
  bus_->Publish("stgyposition." + std::to_string(strategy_id), frame.SerializeAsString());
  ToSinks(strategy_id, own);
}

void TradingEngine::PublishBalance(int strategy_id) {
  std::optional<datacenter::StrategyBalance> balance;
  // The balance is copied out so that both frames are built and sent after the read of the records
  // has ended. A strategy without a balance publishes nothing.
  state_->ReadRecords(strategy_id, [&](const StrategyRecords& records) { balance = records.balance; });
  if (!balance) return;
  const auto& b = *balance;
  message_push::PushMessage frame;
  auto* push = frame.mutable_strategy_balance_push();
  push->set_strategy_id(strategy_id);
  push->set_init_cash(b.init_cash());
  push->set_balance(b.balance());
  push->set_margin(b.margin());
  push->set_frozen(b.frozen());
  push->set_profit(b.profit());
  bus_->Publish("stgybalance." + std::to_string(strategy_id), frame.SerializeAsString());
  strategy::PushMessage own;
  auto* own_balance = own.mutable_balance_push()->mutable_strategy_balance();
  own_balance->set_strategy_id(strategy_id);
  own_balance->set_init_cash(b.init_cash());
  own_balance->set_balance(b.balance());
  own_balance->set_equity(b.equity());
  own_balance->set_margin(b.margin());
  own_balance->set_frozen(b.frozen());
  own_balance->set_close_pl(b.close_pl());
  own_balance->set_commission(b.commission());
  own_balance->set_profit(b.profit());
  own_balance->set_modify_time(b.modify_time());
  ToSinks(strategy_id, own);
}

int64_t TradingEngine::AddPushSink(PushSink sink) {
  std::lock_guard lock(mu_);
  const int64_t token = next_sink_++;
  sinks_[token] = std::move(sink);
  return token;
}

// Sinks are called under mu_, so once this returns the sink is not running and will not be called
// again. The owner may then destroy what the sink captured.
void TradingEngine::RemovePushSink(int64_t token) {
  std::lock_guard lock(mu_);
  sinks_.erase(token);
}

// ---------------------------------------------------------- strategy orders

void TradingEngine::Reject(const StrategyRecord& strategy, datacenter::StrategyOrder order,
                           const std::string& text) {
  // A refused order is still stored and published, so the strategy sees it in its list with the
  // reason. It froze nothing and never enters working_. The cancel time serves as the time it
  // ended.
  order.set_status(kRejected);
  order.set_status_msg(text);
  order.set_cancel_time(NowS());
  StoreOrder(order);
  PublishOrder(order);
  log_->Info("trading centre rejected order " + std::to_string(order.order_id()) + " of strategy " +
             std::to_string(strategy.strategy_id) + ": " + text);
}

// A market order always trades; a limit order needs a quote above 0. A buy limited to 10.00 trades
// at 9.98 but not at 10.02, and a sell the other way round. The 1e-9 lets a quote equal to the
// limit pass despite rounding in the doubles.
bool TradingEngine::Marketable(const datacenter::StrategyOrder& order, double last) const {
  if (order.order_type() == "MKT") return true;
  if (last <= 0) return false;
  return order.buysell() == kBuy ? last <= order.price() + 1e-9 : last >= order.price() - 1e-9;
}

// Once the strategy is found, every order gets an id and a record, refused ones included. mu_ is
// held from the choice of the id to the end, so two calls cannot take the same number.
strategy::CreateOrderRsp TradingEngine::CreateOrder(const strategy::CreateOrderReq& req) {
  strategy::CreateOrderRsp rsp;
  rsp.set_strategy_id(req.strategy_id());
  rsp.set_order_id(req.order_id());
  auto strategy = state_->FindStrategy(req.strategy_id());
  if (!strategy) return SetRefusal(rsp, kNoStrategy, kTextNoStrategy);

  std::lock_guard lock(mu_);
  // The terminal's counter restarts with every run; a number already taken gets the next free one.
  int order_id = req.order_id();
  int max_id = 0;
  bool taken = false;
  state_->ReadRecords(req.strategy_id(), [&](const StrategyRecords& before) {
    for (const auto& order : before.orders) {
      max_id = std::max(max_id, order.order_id());
      taken = taken || order.order_id() == order_id;
    }
  });
  // Ids a life before this one gave (the records went with it, the gateways' journals did not)
  // are taken too: an order of this life never meets an old one at the gateway.
  const int last_life = state_->LastOrderId(req.strategy_id());
  // With 12 the highest id in the records and 20 the last one given, a request for 5 or 0 becomes
  // 21, while 25 is kept. The caller must read the id from the reply, as it may differ from the
  // one it asked for.
  if (order_id <= 0 || taken || order_id <= last_life) order_id = std::max(max_id, last_life) + 1;
  // Noted before the checks, so the number of a refused order is used up too and is not given out
  // again.
  state_->NoteOrderId(req.strategy_id(), order_id);
  rsp.set_order_id(order_id);

  const ContractTerms terms = TermsOf(req.symbol());
  datacenter::StrategyOrder order;
  order.set_strategy_id(req.strategy_id());
  order.set_order_id(order_id);
  order.set_symbol(req.symbol());
  order.set_multiplier(terms.multiplier);
  order.set_openclose(req.openclose());
  order.set_buysell(req.buysell());
  order.set_order_type(req.order_type());
  order.set_price(req.price());
  order.set_volume(req.volume());
  order.set_submit_time(NowS());
  order.set_status(kNotFilled);

  // The checks form one chain, so only the first failure is reported. A limit order needs a price
  // above 0; a market order may carry 0, but infinity and NaN are refused for both.
  std::string bad;
  if (req.symbol().empty())
    bad = "合约代码为空";
  else if (req.buysell() != kBuy && req.buysell() != kSell)
    bad = "错误买卖";
  else if (req.openclose() != kOpen && req.openclose() != kClose)
    bad = "错误开平仓";
  else if (req.volume() < 1)
    bad = "错误数量";
  else if (req.order_type() != "LMT" && req.order_type() != "MKT")
    bad = "不支持的委托类型 " + req.order_type();
  else if (!std::isfinite(req.price()) || (req.order_type() == "LMT" && !(req.price() > 0)))
    bad = "错误价格";  // no book, here or at a broker, holds a price that is not a number
  if (!bad.empty()) {
    Reject(*strategy, order, bad);
    return SetRefusal(rsp, kBadOrder, bad);
  }

  const Key key{req.strategy_id(), order_id};
  if (strategy->investor_id != 0) {
    // A live strategy trades through its investor's gateway, never the simulated market.
    if (!gateways_.count(strategy->investor_id)) {
      // silent_ holds investors whose gateway was dropped for not answering. They get code 1504
      // and those with no gateway get 1503, so the client can tell the two apart.
      const bool silent = silent_.count(strategy->investor_id) != 0;
      Reject(*strategy, order, silent ? kTextGatewaySilent : kTextNoGateway);
      return silent ? SetRefusal(rsp, kGatewaySilent, kTextGatewaySilent)
                    : SetRefusal(rsp, kNoGateway, kTextNoGateway);
    }
    // The order is in the records and in working_ before it is sent, so the gateway's answer finds
    // it. The result of the send is not looked at: an order that did not get out stays unanswered,
    // and ResendUnanswered sends it again. Funds and positions are not checked or frozen here for
    // a live order.
    StoreOrder(order);
    Working working{true, 0, 0, req.close_order_id()};
    working.timeout_seconds = req.order_timeout_seconds();
    working_[key] = working;
    const std::string frame = CreateFrame(order, working);
    PublishOrder(order);
    SendToGateway(strategy->investor_id, frame);
    rsp.set_message("已报送交易网关");
    return rsp;
  }

  const QuoteSnapshot quote = board_->Quote(req.symbol());
  const bool fill_now = Marketable(order, quote.last);
  // An order that trades at once is costed at the quote, a resting one at its limit. A buy limited
  // to 10.50 with the quote at 10.20 is checked against 10.20, the price it will fill at.
  const double cost_price = fill_now || req.order_type() == "MKT" ? quote.last : req.price();
  // A close works on the opposite position: buying to close reduces a sold one.
  const int close_side = req.buysell() == kBuy ? kSell : kBuy;
  Working working{false, 0, 0, req.close_order_id()};
  std::string refusal;
  int refusal_code = 0;
  // Check, freeze and append happen within one update, so nothing can change the account between
  // them. A refusal is only noted here, since Reject updates the records itself and has to run
  // after this update has ended.
  state_->UpdateRecords(req.strategy_id(), [&](StrategyRecords& records) {
    StrategyAccount account(records, req.strategy_id(), InitCashOf(*strategy), NowS());
    if (req.openclose() == kOpen) {
      const double cost = StrategyAccount::OpenCost(cost_price, req.volume(), terms);
      if (cost > account.balance().balance() + 1e-9) {
        refusal = "可用资金不足";
        refusal_code = kNoFunds;
        return;
      }
      // The cost is kept on the order because Start rebuilds the frozen cash from it. An order
      // that fills at once freezes no cash; FillLocked books it directly.
      order.set_margin(cost);
      if (!fill_now && account.Freeze(cost)) working.frozen_cash = cost;
    } else {
      if (account.Closable(req.symbol(), close_side) < req.volume()) {
        refusal = "可平仓位不足";
        refusal_code = kNoPosition;
        return;
      }
      // Volume is frozen even for a close that fills at once. FillLocked then finds it in
      // working.frozen_volume and hands it to the account as the frozen part of the fill.
      account.FreezeVolume(req.symbol(), close_side, req.volume());
      working.frozen_volume = req.volume();
    }
    records.orders.push_back(order);
  });
  if (!refusal.empty()) {
    Reject(*strategy, order, refusal);
    return SetRefusal(rsp, refusal_code, refusal);
  }
  // FillLocked looks the order up in working_, so the entry has to be in place before the call.
  working_[key] = working;
  if (fill_now) {
    FillLocked(*strategy, key, req.volume(), quote.last, kFilled, "");
  } else {
    PublishOrder(order);
    PublishBalance(req.strategy_id());
  }
  rsp.set_message("OK");
  return rsp;
}

// Books one fill and publishes the order, positions and balance; mu_ must be held. The quantity is
// what was newly traded, not the running total, and must be above 0 because the average price
// divides by the new total.
void TradingEngine::FillLocked(const StrategyRecord& strategy, const Key& key, int qty, double price,
                               int new_status, const std::string& status_msg) {
  // A late report on an order no longer working books its fill but never revives it.
  auto held = working_.find(key);
  const bool was_working = held != working_.end();
  Working working = was_working ? held->second : Working{true, 0, 0, 0};
  datacenter::StrategyOrder order;
  bool found = false;
  // The symbol is read before the update starts, as FindOrder opens the records itself. An order
  // that is missing gives an empty symbol here and is caught by the found flag below.
  const ContractTerms terms = TermsOf(FindOrder(key.first, key.second).value_or(order).symbol());
  state_->UpdateRecords(key.first, [&](StrategyRecords& records) {
    auto it = std::find_if(records.orders.begin(), records.orders.end(),
                           [&](const auto& o) { return o.order_id() == key.second; });
    if (it == records.orders.end()) return;
    found = true;
    StrategyAccount account(records, key.first, InitCashOf(strategy), NowS());
    // All the frozen cash is released at the first fill, before the account books the fill. It is
    // set to 0 further down so that a later part does not release it again.
    if (working.frozen_cash > 0) account.Unfreeze(working.frozen_cash);
    // A fill of 3 on a close with 10 frozen uses 3 and leaves 7. Gateway orders froze nothing, so
    // their part is 0.
    const int frozen_part = std::min(qty, working.frozen_volume);
    account.Fill(*it, qty, price, terms, working.close_order_id, frozen_part);
    const int traded = it->trade_volume() + qty;
    // The average weighs the earlier trades by their volume: 2 at 10 followed by 3 at 11 give (20
    // + 33) / 5 = 10.6. The price is worked out before the traded volume is overwritten, because
    // it needs the old one.
    it->set_trade_price((it->trade_price() * it->trade_volume() + price * qty) / traded);
    it->set_trade_volume(traded);
    it->set_trade_time(NowS());
    it->set_status(new_status);
    if (!status_msg.empty()) it->set_status_msg(status_msg);
    order = *it;
    working.frozen_cash = 0;
    working.frozen_volume -= frozen_part;
  });
  if (!found) return;
  // An end state removes the entry. Otherwise the entry is written back only if there was one, so
  // a late fill does not make an ended order look like a working one.
  if (Final(new_status)) {
    working_.erase(key);
  } else if (was_working) {
    working_[key] = working;
  }
  PublishOrder(order);
  PublishPositions(key.first);
  PublishBalance(key.first);
}

void TradingEngine::MatchOpenOrders() {
  std::lock_guard lock(mu_);
  MatchLocked("");
}

// An empty symbol means all symbols. Both kinds of simulated orders are matched here, first those
// of strategies and then the quick orders. mu_ must be held.
void TradingEngine::MatchLocked(const std::string& only_symbol) {
  std::map<std::string, double> last;  // one quote per symbol per pass
  auto last_of = [&](const std::string& symbol) {
    auto it = last.find(symbol);
    if (it == last.end()) it = last.emplace(symbol, board_->Quote(symbol).last).first;
    return it->second;
  };
  // The keys are copied first because FillLocked and the branches below erase from working_, which
  // would upset a loop over the map itself. Gateway orders are left out, as only their broker
  // fills them.
  std::vector<Key> keys;
  for (const auto& [key, working] : working_) {
    if (!working.via_gateway) keys.push_back(key);
  }
  for (const auto& key : keys) {
    auto order = FindOrder(key.first, key.second);
    if (!order) {
      working_.erase(key);
      continue;
    }
    if (!only_symbol.empty() && order->symbol() != only_symbol) continue;
    if (!Marketable(*order, last_of(order->symbol()))) continue;
    auto strategy = state_->FindStrategy(key.first);
    if (!strategy) {
      working_.erase(key);
      continue;
    }
    // A resting limit order fills at its limit once the market reaches it.
    FillLocked(*strategy, key, order->volume() - order->trade_volume(), order->price(), kFilled, "");
  }
  std::set<int> changed_investors;
  for (auto& quick : quick_orders_) {
    // Status 1 is a resting quick order, 3 a filled one and 5 a cancelled one. A quote of 0
    // matches nothing.
    if (quick.status != 1 || (!only_symbol.empty() && quick.symbol != only_symbol)) continue;
    const double price = last_of(quick.symbol);
    if (price > 0 && (quick.buy_sell == 0 ? price <= quick.price + 1e-9 : price >= quick.price - 1e-9)) {
      // The last argument is true because SubmitQuickOrder called Hold when the order came to
      // rest; an order filled on arrival passes false. The fill is made at the order's own limit.
      BookOf(quick.investor_id).Fill(quick, quick.price, true);
      quick.status = 3;
      quick.trade_price = quick.price;
      quick.trade_volume = quick.volume;
      changed_investors.insert(quick.investor_id);
    }
  }
  // Snapshots go out after the loop, one per investor: three fills of one investor make a single
  // snapshot showing all three.
  for (int investor_id : changed_investors) PublishSnapshot(investor_id);
}

// Four cases part here: a quick order, an order only the gateway knows, a live order and a
// simulated one. The first and last end at once, while the other two only ask the gateway and are
// ended by its reports.
strategy::CancelOrderRsp TradingEngine::CancelOrder(const strategy::CancelOrderReq& req) {
  strategy::CancelOrderRsp rsp;
  rsp.set_strategy_id(req.strategy_id());
  rsp.set_order_id(req.order_id());
  std::lock_guard lock(mu_);
  if (req.strategy_id() == 0) {
    // A quick order (the quick order window sends strategy 0).
    for (auto& quick : quick_orders_) {
      if (quick.order_id != req.order_id()) continue;
      if (quick.status != 1 && quick.status != 2) return SetRefusal(rsp, kOrderOver, "订单已结束，无法撤单");
      // The book gives back what it held for the order before the snapshot is made, so the
      // snapshot shows the freed amount.
      BookOf(quick.investor_id).Release(quick);
      quick.status = 5;
      PublishSnapshot(quick.investor_id);
      rsp.set_message("OK");
      return rsp;
    }
    return SetRefusal(rsp, kNoOrder, kTextNoOrder);
  }
  auto strategy = state_->FindStrategy(req.strategy_id());
  if (!strategy) return SetRefusal(rsp, kNoStrategy, kTextNoStrategy);
  auto order = FindOrder(req.strategy_id(), req.order_id());
  const Key key{req.strategy_id(), req.order_id()};
  auto working = working_.find(key);
  if (!order) {
    // An order the gateway told of that the records lack: its cancel goes to the gateway.
    const auto orphan = orphans_.find({strategy->investor_id, req.strategy_id(), req.order_id()});
    if (orphan == orphans_.end()) return SetRefusal(rsp, kNoOrder, kTextNoOrder);
    gwi::PushMessage frame;
    auto* out = frame.mutable_cancel_order_req();
    out->set_strategy_id(req.strategy_id());
    out->set_order_id(req.order_id());
    out->set_symbol(orphan->second);
    // A false result means the request did not get out. The orphan entry stays, so the cancel can
    // be tried again.
    if (!SendToGateway(strategy->investor_id, frame.SerializeAsString())) {
      if (silent_.count(strategy->investor_id)) return SetRefusal(rsp, kGatewaySilent, kTextGatewaySilent);
      return SetRefusal(rsp, kNoGateway, kTextNoGateway);
    }
    log_->Info("cancel of order " + std::to_string(req.order_id()) + " of strategy " +
               std::to_string(req.strategy_id()) +
               ", unknown to the records, sent to the gateway of investor " +
               std::to_string(strategy->investor_id));
    rsp.set_message("撤单请求已报送交易网关");
    return rsp;
  }
  // An order that is in the records but not in working_ counts as over, even if its stored status
  // is not final.
  if (working == working_.end() || Final(order->status()))
    return SetRefusal(rsp, kOrderOver, "订单已结束，无法撤单");

  if (working->second.via_gateway) {
    gwi::PushMessage frame;
    auto* out = frame.mutable_cancel_order_req();
    out->set_strategy_id(req.strategy_id());
    out->set_order_id(req.order_id());
    out->set_symbol(order->symbol());
    if (!SendToGateway(strategy->investor_id, frame.SerializeAsString())) {
      if (silent_.count(strategy->investor_id)) return SetRefusal(rsp, kGatewaySilent, kTextGatewaySilent);
      return SetRefusal(rsp, kNoGateway, kTextNoGateway);
    }
    // Set only once the request has been sent, so a failed send leaves the order as it was. The
    // entry in working_ stays, since fills may still arrive before the cancel takes effect.
    order->set_status(kCancelPending);
    StoreOrder(*order);
    PublishOrder(*order);
    rsp.set_message("撤单请求已报送交易网关");
    return rsp;
  }

  const Working held = working->second;
  const int close_side = order->buysell() == kBuy ? kSell : kBuy;
  state_->UpdateRecords(req.strategy_id(), [&](StrategyRecords& records) {
    StrategyAccount account(records, req.strategy_id(), InitCashOf(*strategy), NowS());
    if (held.frozen_cash > 0) account.Unfreeze(held.frozen_cash);
    // A negative volume gives the freeze back: a close that froze 5 calls FreezeVolume with -5.
    if (held.frozen_volume > 0) account.FreezeVolume(order->symbol(), close_side, -held.frozen_volume);
    // The stored order is changed in place and then copied to the local one, so what is published
    // is what the records hold.
    for (auto& kept : records.orders) {
      if (kept.order_id() != req.order_id()) continue;
      kept.set_status(kCancelled);
      kept.set_cancel_time(NowS());
      *order = kept;
    }
  });
  working_.erase(working);
  PublishOrder(*order);
  PublishBalance(req.strategy_id());
  rsp.set_message("OK");
  return rsp;
}

// ----------------------------------------------------------------- accounts

bool TradingEngine::Authorise(const std::string& apikey, strategy::StrategyAuthRsp* reply) {
  auto strategy = StrategyByKey(apikey);
  if (!strategy) return false;
  std::lock_guard lock(mu_);
  // The account is built only for what its construction does to the records. SyncAccountPosition
  // reads records.balance straight after the same step, so this puts the balance in place before
  // the copy below.
  state_->UpdateRecords(strategy->strategy_id, [&](StrategyRecords& records) {
    StrategyAccount account(records, strategy->strategy_id, InitCashOf(*strategy), NowS());
  });
  const StrategyRecords records = state_->Records(strategy->strategy_id);
  reply->set_code(0);
  reply->set_message("OK");
  reply->set_user_id(strategy->user_id);
  reply->set_strategy_id(strategy->strategy_id);
  // The client is told the highest id ever given or recorded, for example 20 when 20 was given and
  // the records end at 12. If it counts on from there, CreateOrder can keep its numbers.
  int max_id = state_->LastOrderId(strategy->strategy_id);
  for (const auto& order : records.orders) max_id = std::max(max_id, order.order_id());
  reply->set_max_orderid(max_id);
  reply->set_name(strategy->name);
  reply->set_run_type(strategy->run_type);
  reply->set_market_type(strategy->market_type);
  reply->set_start_dt(YmdNumber(strategy->start_dt));
  reply->set_end_dt(YmdNumber(strategy->end_dt));
  reply->set_freq_type(strategy->freq_type);
  if (records.balance) {
    const auto& b = *records.balance;
    auto* out = reply->mutable_strategy_balance();
    out->set_strategy_id(strategy->strategy_id);
    out->set_init_cash(b.init_cash());
    out->set_balance(b.balance());
    out->set_equity(b.equity());
    out->set_margin(b.margin());
    out->set_frozen(b.frozen());
    out->set_float_pl(b.float_pl());
    out->set_close_pl(b.close_pl());
    out->set_commission(b.commission());
    out->set_profit(b.profit());
    out->set_modify_time(b.modify_time());
  }
  for (const auto& order : records.orders)
    *reply->add_strategy_orders() = Rewire<strategy::StrategyOrder>(order);
  for (const auto& position : records.positions) {
    *reply->add_strategy_positions() = Rewire<strategy::StrategyPosition>(position);
  }
  for (const auto& hold : records.holds) *reply->add_strategy_holds() = Rewire<strategy::StrategyHold>(hold);
  return true;
}

strategy::QueryOpenHoldsRsp TradingEngine::OpenHolds(const strategy::QueryOpenHoldsReq& req) {
  strategy::QueryOpenHoldsRsp rsp;
  rsp.set_strategy_id(req.strategy_id());
  if (!state_->FindStrategy(req.strategy_id())) return SetRefusal(rsp, kNoStrategy, kTextNoStrategy);
  for (const auto& hold : state_->Records(req.strategy_id()).holds) {
    // Only opening lots with something left are listed: 10 opened and 4 closed leave 6. An empty
    // symbol or a side of 0 in the request means no filter on that field.
    const int left = hold.open_volume() - hold.close_volume();
    if (hold.openclose() != kOpen || left <= 0) continue;
    if (!req.symbol().empty() && hold.symbol() != req.symbol()) continue;
    if (req.buysell() != 0 && hold.buysell() != req.buysell()) continue;
    const ContractTerms terms = TermsOf(hold.symbol());
    const double last = board_->Quote(hold.symbol()).last;
    const double sign = hold.buysell() == kBuy ? 1.0 : -1.0;
    auto* out = rsp.add_holds();
    out->set_order_id(hold.order_id());
    out->set_symbol(hold.symbol());
    out->set_buysell(hold.buysell());
    out->set_multiplier(hold.multiplier());
    out->set_open_time(hold.open_time());
    out->set_open_volume(hold.open_volume());
    out->set_close_volume(hold.close_volume());
    out->set_available_volume(left);
    out->set_open_price(hold.open_price());
    // Margin and profit count only what is left, rounded to two decimals. With 2 left at 3000, a
    // multiplier of 10 and a rate of 0.1, the margin is 6000. At a quote of 3010 a bought lot
    // shows a profit of 200 and a sold one a loss of 200.
    out->set_open_margin(std::round(hold.open_price() * left * hold.multiplier() * terms.margin_rate * 100) /
                         100);
    out->set_stop_loss(hold.stop_loss());
    out->set_target_profit(hold.target_profit());
    out->set_commission(hold.commission());
    out->set_profit(std::round((last - hold.open_price()) * left * hold.multiplier() * sign * 100) / 100);
  }
  return rsp;
}

// Overwrites the strategy's positions and cash with what the caller reports. The key in the
// request itself has to match the strategy's, and an empty one is refused before the comparison.
strategy::SyncAccountPositionRsp TradingEngine::SyncAccountPosition(
    const strategy::SyncAccountPositionReq& req) {
  strategy::SyncAccountPositionRsp rsp;
  auto strategy = state_->FindStrategy(req.strategy_id());
  if (!strategy) return SetRefusal(rsp, kNoStrategy, kTextNoStrategy);
  if (req.apikey().empty() || !DigestEquals(strategy->apikey, req.apikey())) {
    return SetRefusal(rsp, kBadKey, kTextBadKey);
  }
  std::lock_guard lock(mu_);
  state_->UpdateRecords(req.strategy_id(), [&](StrategyRecords& records) {
    StrategyAccount account(records, req.strategy_id(), InitCashOf(*strategy), NowS());
    auto& b = *records.balance;
    if (req.init_cash() > 0) b.set_init_cash(req.init_cash());
    records.positions.clear();
    // Lots are replaced only on a reset, when each reported position becomes one opening lot at
    // its cost price. Without a reset the old lots stay beside the new positions.
    if (req.reset()) records.holds.clear();
    double margin = 0;
    int position_id = 0;
    for (const auto& item : req.positions()) {
      // Entries with no volume are passed over and get no position id, so the count returned is
      // that of the positions really stored.
      if (item.volume() <= 0) continue;
      const ContractTerms terms = TermsOf(item.symbol());
      datacenter::StrategyPosition position;
      position.set_position_id(++position_id);
      position.set_symbol(item.symbol());
      position.set_buysell(kBuy);
      position.set_multiplier(terms.multiplier);
      position.set_volume(item.volume());
      position.set_avg_price(item.cost_price());
      position.set_used_margin(
          std::round(item.cost_price() * item.volume() * terms.multiplier * terms.margin_rate * 100) / 100);
      margin += position.used_margin();
      records.positions.push_back(position);
      if (req.reset()) {
        datacenter::StrategyHold lot;
        lot.set_symbol(item.symbol());
        lot.set_buysell(kBuy);
        lot.set_openclose(kOpen);
        lot.set_multiplier(terms.multiplier);
        lot.set_open_time(NowS());
        lot.set_open_volume(item.volume());
        lot.set_open_price(item.cost_price());
        records.holds.push_back(lot);
      }
    }
    // The available cash is taken as reported, the margin is the sum of the positions above and
    // nothing stays frozen. Settle runs after the three are set, and the reply is read after it.
    b.set_balance(req.available_cash());
    b.set_margin(margin);
    b.set_frozen(0);
    account.Settle();
    rsp.set_synced_positions(position_id);
    rsp.set_init_cash(b.init_cash());
    rsp.set_balance(b.balance());
    rsp.set_margin(b.margin());
  });
  PublishPositions(req.strategy_id());
  PublishBalance(req.strategy_id());
  rsp.set_message("OK");
  return rsp;
}

// Asks the investor's gateway to report the account and blocks until it answers, the time limit
// passes or Stop is called.
strategy::RequestInvestorSyncAccountRsp TradingEngine::RequestInvestorSync(
    const strategy::RequestInvestorSyncAccountReq& req) {
  strategy::RequestInvestorSyncAccountRsp rsp;
  auto strategy = state_->FindStrategy(req.strategy_id());
  if (!strategy) return SetRefusal(rsp, kNoStrategy, kTextNoStrategy);
  if (req.apikey().empty() || !DigestEquals(strategy->apikey, req.apikey())) {
    return SetRefusal(rsp, kBadKey, kTextBadKey);
  }
  if (strategy->investor_id == 0) return SetRefusal(rsp, kNotBound, "策略未绑定交易托管账号");

  std::unique_lock lock(mu_);
  // The number ties an answer to its caller, so several calls can wait at the same time without
  // taking each other's result.
  const int request_id = next_sync_request_++;
  gwi::PushMessage frame;
  auto* out = frame.mutable_sync_account_req();
  out->set_strategy_id(req.strategy_id());
  out->set_apikey(req.apikey());
  out->set_request_id(request_id);
  out->set_reset(true);
  sync_waits_[request_id] = SyncWait{};
  if (!SendToGateway(strategy->investor_id, frame.SerializeAsString())) {
    sync_waits_.erase(request_id);
    return SetRefusal(rsp, kNoGateway, kTextNoGateway);
  }
  // The wait gives up mu_, without which OnGatewayFrame could not record the answer. The entry is
  // looked up by its number at each wake-up, since a notify may be meant for another caller.
  const bool answered = sync_cv_.wait_for(lock, std::chrono::milliseconds(options_.gateway_sync_timeout_ms),
                                          [&] { return sync_waits_[request_id].done; });
  // Copied before the entry is erased. An answer that comes after the time limit finds no entry
  // and is ignored.
  const SyncWait wait = sync_waits_[request_id];
  sync_waits_.erase(request_id);
  if (!answered) return SetRefusal(rsp, kGatewaySilent, "交易网关未在时限内应答账户同步");
  rsp.set_code(wait.code);
  rsp.set_message(wait.message);
  rsp.set_synced_positions(wait.synced);
  return rsp;
}

// ------------------------------------------------------------- quick orders

strategy::SubmitQuickOrderRsp TradingEngine::SubmitQuickOrder(const strategy::SubmitQuickOrderReq& req) {
  strategy::SubmitQuickOrderRsp rsp;
  if (!state_->FindInvestor(req.investor_id())) return SetRefusal(rsp, 1404, "交易托管账号不存在");
  if (req.symbol().empty()) return SetRefusal(rsp, kBadOrder, "合约代码为空");
  if (!(req.price() > 0) || !std::isfinite(req.price())) return SetRefusal(rsp, kBadOrder, "错误价格");
  if (req.volume() < 1) return SetRefusal(rsp, kBadOrder, "错误数量");
  if (req.buy_sell() != 0 && req.buy_sell() != 1) return SetRefusal(rsp, kBadOrder, "错误买卖");
  const double last = board_->Quote(req.symbol()).last;
  std::lock_guard lock(mu_);
  InvestorAccount& book = BookOf(req.investor_id());
  QuickOrder quick;
  quick.order_id = next_quick_order_;
  quick.investor_id = req.investor_id();
  quick.symbol = req.symbol();
  quick.price = req.price();
  quick.volume = req.volume();
  quick.buy_sell = req.buy_sell();
  quick.submit_time = NowS();
  // A buy is checked against the book's available cash and a sell against the sellable volume. A
  // refused quick order is not recorded, unlike a strategy order, and as the counter moves only
  // after both checks it uses up no number.
  if (quick.buy_sell == 0 && book.BuyCost(quick.price, quick.volume) > book.available() + 1e-9) {
    return SetRefusal(rsp, kNoFunds, "可用资金不足");
  }
  if (quick.buy_sell == 1 && book.Sellable(quick.symbol) < quick.volume) {
    return SetRefusal(rsp, kNoPosition, "可用持仓不足");
  }
  ++next_quick_order_;
  // On arrival a crossing order trades at the quote: a buy limited to 10.50 with the quote at
  // 10.20 fills at 10.20. One that rests is held in the book and later fills at its limit in
  // MatchLocked.
  if (last > 0 && (quick.buy_sell == 0 ? last <= quick.price + 1e-9 : last >= quick.price - 1e-9)) {
    book.Fill(quick, last, false);
    quick.status = 3;
    quick.trade_price = last;
    quick.trade_volume = quick.volume;
  } else {
    book.Hold(quick);
  }
  quick_orders_.push_back(quick);
  PublishSnapshot(quick.investor_id);
  rsp.set_order_id(quick.order_id);
  return rsp;
}

// The book is made at first use with the default cash and the stock commission; later calls find
// the same book and ignore these arguments.
InvestorAccount& TradingEngine::BookOf(int investor_id) {
  return investor_books_.try_emplace(investor_id, options_.default_init_cash, options_.stock_commission_rate)
      .first->second;
}

// Rebuilds the investor's whole account picture from its book and all its quick orders. The same
// JSON is kept in the state and published on the bus. Without a trade account there is no name to
// file it under, so nothing goes out.
void TradingEngine::PublishSnapshot(int investor_id) {
  auto investor = state_->FindInvestor(investor_id);
  if (!investor || investor->trade_account.empty()) return;
  std::vector<QuickOrder> orders;
  for (const auto& quick : quick_orders_) {
    if (quick.investor_id == investor_id) orders.push_back(quick);
  }
  const bool futures = investor->gateway == "ctp" || investor->gateway == "sp";
  const std::string json =
      BookOf(investor_id)
          .SnapshotJson(NowS(), futures ? "futures" : "stock", orders,
                        [this](const std::string& symbol) { return board_->Quote(symbol).last; });
  state_->SetAccountSnapshot(investor->trade_account, json);
  message_push::PushMessage frame;
  frame.mutable_live_account_snapshot_push()->set_account_id(investor->trade_account);
  frame.mutable_live_account_snapshot_push()->set_snapshot_json(json);
  bus_->Publish("accountsnapshot." + investor->trade_account, frame.SerializeAsString());
}

// Tells whose order it is so that the service can check ownership before a cancel; 0 means no such
// quick order.
int TradingEngine::QuickOrderInvestor(int order_id) const {
  std::lock_guard lock(mu_);
  for (const auto& quick : quick_orders_) {
    if (quick.order_id == order_id) return quick.investor_id;
  }
  return 0;
}

strategy::GetQuickOrdersRsp TradingEngine::QuickOrders(int investor_id) const {
  strategy::GetQuickOrdersRsp rsp;
  std::lock_guard lock(mu_);
  for (const auto& quick : quick_orders_) {
    if (quick.investor_id != investor_id) continue;
    auto* out = rsp.add_orders();
    out->set_order_id(quick.order_id);
    out->set_symbol(quick.symbol);
    out->set_price(quick.price);
    out->set_volume(quick.volume);
    out->set_buy_sell(quick.buy_sell);
    out->set_status(quick.status);
  }
  return rsp;
}

// ----------------------------------------------------------------- gateways

int64_t TradingEngine::AttachGateway(int investor_id, GatewaySend send) {
  std::lock_guard lock(mu_);
  // Each login gets its own token. A new login replaces the investor's earlier gateway and clears
  // its silent mark, and calls made with the old token then change nothing.
  const int64_t token = next_gateway_token_++;
  gateways_[investor_id] = Gateway{token, std::move(send)};
  silent_.erase(investor_id);
  return token;
}

void TradingEngine::MarkGatewaySilent(int investor_id, int64_t token) {
  {
    std::lock_guard lock(mu_);
    auto it = gateways_.find(investor_id);
    if (it == gateways_.end() || it->second.token != token) return;
    gateways_.erase(it);
    silent_.insert(investor_id);
  }
  // The investor's log is written after mu_ has been released; the return above makes sure that an
  // outdated token writes nothing.
  state_->AppendInvestorLog(investor_id, 2,
                            std::string(kTextGatewaySilent) + "，已断开，恢复应答后重新登录并对账");
}

// Forgets what this run knew of working orders and gateways. The stored records, the quick orders
// and the investors' books are left alone, so Start and ResendUnanswered can build the working
// orders again from the records.
void TradingEngine::ForgetRunState() {
  std::lock_guard lock(mu_);
  working_.clear();
  gateways_.clear();
  silent_.clear();
  unknown_told_.clear();
  orphans_.clear();
}

bool TradingEngine::GatewaySilent(int investor_id) const {
  std::lock_guard lock(mu_);
  return silent_.count(investor_id) != 0;
}

void TradingEngine::DetachGateway(int investor_id, int64_t token) {
  std::lock_guard lock(mu_);
  auto it = gateways_.find(investor_id);
  // If login 4 has replaced login 3, a late detach of 3 must not cut off 4, hence the comparison
  // of tokens.
  if (it != gateways_.end() && it->second.token == token) gateways_.erase(it);
}

bool TradingEngine::GatewayConnected(int investor_id) const {
  std::lock_guard lock(mu_);
  return gateways_.count(investor_id) != 0;
}

int64_t TradingEngine::GatewayLogin(int investor_id) const {
  std::lock_guard lock(mu_);
  const auto it = gateways_.find(investor_id);
  return it == gateways_.end() ? 0 : it->second.token;
}

// The order timeout comes from the working entry, where CreateOrder put it, and not from the
// stored order.
std::string TradingEngine::CreateFrame(const datacenter::StrategyOrder& order, const Working& working) {
  gwi::PushMessage frame;
  auto* out = frame.mutable_create_order_req();
  out->set_strategy_id(order.strategy_id());
  out->set_order_id(order.order_id());
  out->set_symbol(order.symbol());
  out->set_open_close(order.openclose());
  out->set_buy_sell(order.buysell());
  out->set_price(order.price());
  out->set_qty(order.volume());
  out->set_order_type(order.order_type());
  out->set_order_timeout_seconds(working.timeout_seconds);
  return frame.SerializeAsString();
}

// Works in two steps: unfinished orders in the records that are not tracked are taken into
// working_, and then this investor's gateway orders that were never answered are sent once more.
void TradingEngine::ResendUnanswered(int investor_id) {
  std::lock_guard lock(mu_);
  // Orders the records hold unfinished that this run never sent (the services
  // started again since): the gateway tells what it holds, and an order it
  // never had goes out again as one it never answered.
  if (const auto investor = state_->FindInvestor(investor_id)) {
    for (const auto& strategy : state_->StrategiesOf(investor->user_id)) {
      if (strategy.investor_id != investor_id) continue;
      state_->ReadRecords(strategy.strategy_id, [&](const StrategyRecords& records) {
        for (const auto& order : records.orders) {
          const Key key{strategy.strategy_id, order.order_id()};
          if (Final(order.status()) || working_.count(key)) continue;
          working_[key] = Working{true, 0, 0, 0};
        }
      });
    }
  }
  for (auto& [key, working] : working_) {
    if (!working.via_gateway) continue;
    const auto strategy = state_->FindStrategy(key.first);
    const auto order = FindOrder(key.first, key.second);
    if (!strategy || strategy->investor_id != investor_id || !order || Final(order->status())) continue;
    // A cancel a gateway without its journal could not carry out is still wanted.
    const bool cancel_refused =
        order->status() == kCancelPending && order->status_msg() == kTextGatewayNoJournalCancel;
    // An answered order is in the gateway's hands and is not sent again, apart from a cancel the
    // gateway could not carry out.
    if (working.answered && !cancel_refused) continue;
    if (order->status() == kCancelPending) {
      // The strategy wants it cancelled: its cancel goes again, never its placement. A gateway
      // that lost its journal cannot tell an order its broker ended without fills from one
      // never placed, and would place it a second time.
      gwi::PushMessage frame;
      auto* out = frame.mutable_cancel_order_req();
      out->set_strategy_id(key.first);
      out->set_order_id(key.second);
      out->set_symbol(order->symbol());
      log_->Info("order " + std::to_string(key.second) + " of strategy " + std::to_string(key.first) +
                 " is being cancelled and was never answered by the gateway of investor " +
                 std::to_string(investor_id) + ": its cancel sent again");
      SendToGateway(investor_id, frame.SerializeAsString());
      continue;
    }
    // The mark changes how OnGatewayFrame reads the answer. A duplicate-id refusal then means that
    // the gateway already has the order, where it would otherwise reject the order.
    working.resent = true;
    log_->Info("order " + std::to_string(key.second) + " of strategy " + std::to_string(key.first) +
               " was never answered by the gateway of investor " + std::to_string(investor_id) +
               ": sent again");
    SendToGateway(investor_id, CreateFrame(*order, working));
  }
}

// False when the investor has no gateway or the gateway's own send reports failure. The send runs
// under mu_, so it must not call back into the engine on the same thread.
bool TradingEngine::SendToGateway(int investor_id, const std::string& frame) {
  auto it = gateways_.find(investor_id);
  return it != gateways_.end() && it->second.send(frame);
}

// A gateway speaks only for the strategies bound to its own investor.
std::optional<StrategyRecord> TradingEngine::BoundStrategy(int investor_id, int strategy_id) const {
  auto strategy = state_->FindStrategy(strategy_id);
  if (!strategy || strategy->investor_id != investor_id) return std::nullopt;
  return strategy;
}

void TradingEngine::OnCancelAnswerLocked(int investor_id, const gwi::CancelOrderRsp& answer) {
  // A cancel the gateway accepts changes nothing yet; the order ends with the report that follows.
  // Answers for strategies not bound to this investor are dropped.
  if (answer.code() == 0 || !BoundStrategy(investor_id, answer.strategy_id())) return;
  auto order = FindOrder(answer.strategy_id(), answer.order_id());
  // Only an order still waiting for its cancel is touched, so a refusal that arrives after the
  // order has ended or filled cannot alter it.
  if (!order || order->status() != kCancelPending) return;
  if (GatewayLacksOrder(answer.message())) {
    // The gateway told everything it and its broker hold at its login: an order it has no
    // record of works nowhere, and nothing more of it will fill. Ended with what it traded,
    // never left working for ever.
    log_->Info("order " + std::to_string(answer.order_id()) + " of strategy " +
               std::to_string(answer.strategy_id()) + ": the gateway of investor " +
               std::to_string(investor_id) + " has no such order (" + answer.message() +
               "): cancelled with " + std::to_string(order->trade_volume()) + " traded");
    order->set_status(kCancelled);
    order->set_status_msg(std::string(kTextGatewayLacksOrder) + ": " + answer.message());
    order->set_cancel_time(NowS());
    StoreOrder(*order);
    working_.erase({answer.strategy_id(), answer.order_id()});
    PublishOrder(*order);
    return;
  }
  // A gateway without its journal could not look the order up: the cancel is still wanted,
  // and goes again at the gateway's next login (never the order's placement).
  if (answer.message() != kTextGatewayNoJournalCancel)
    order->set_status(order->trade_volume() > 0 ? kPartFilled : kNotFilled);
  // The text is stored in both cases, and ResendUnanswered reads it to find the cancels that have
  // to go out again.
  order->set_status_msg(answer.message());
  StoreOrder(*order);
  PublishOrder(*order);
}

// A report under this order's key whose side or size is not the order's is another order's
// (one of an earlier life of the ids): nothing of it is booked. True when it is.
bool TradingEngine::ForeignReportLocked(int investor_id, const gwi::OrderPush& push,
                                        const datacenter::StrategyOrder& order) {
  // A side or quantity of 0 means that the report does not tell it, so it cannot disagree. For an
  // order of 5, a report with quantity 8 is foreign and one with quantity 0 passes.
  if ((push.buy_sell() != 0 && push.buy_sell() != order.buysell()) ||
      (push.qty() > 0 && push.qty() != order.volume())) {
    const std::string text = "故障: 订单回报与柜台记录不符，未记账: 策略 " +
                             std::to_string(push.strategy_id()) + " 订单 " + std::to_string(push.order_id()) +
                             " 回报数量 " + std::to_string(push.qty()) + " 柜台数量 " +
                             std::to_string(order.volume());
    // Each order is told of once, however often the gateway repeats the report, and the set stops
    // growing at 100000 entries. Past that, new cases are no longer logged, but the report is
    // still refused.
    if (unknown_told_.size() < 100000 &&
        unknown_told_.insert({investor_id, push.strategy_id(), push.order_id()}).second) {
      log_->Info("investor " + std::to_string(investor_id) + ": " + text);
      state_->AppendInvestorLog(investor_id, 2, text);
    }
    return true;
  }
  return false;
}

// A push for an order the records do not hold (its records went with a restart, or the
// strategy is not this investor's): said, not dropped; its end corrects what was said.
void TradingEngine::OnUnknownOrderPushLocked(int investor_id, const gwi::OrderPush& push, int status,
                                             bool bound) {
  // Only the text for the log is cut to 32 bytes and freed of control characters. The orphan entry
  // keeps the symbol as received, because CancelOrder sends it back to the gateway.
  std::string symbol = push.symbol().substr(0, 32);
  for (char& c : symbol) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  const std::tuple<int, int, int> orphan{investor_id, push.strategy_id(), push.order_id()};
  if (Final(status)) {
    // Its end corrects what the investor's log said of it.
    if (orphans_.erase(orphan) == 0) return;
    const std::string text = "柜台未知委托已结束: 策略 " + std::to_string(push.strategy_id()) + " 订单 " +
                             std::to_string(push.order_id()) + " 状态 " +
                             std::to_string(push.order_status()) + " 已成交 " +
                             std::to_string(push.trade_qty());
    log_->Info("investor " + std::to_string(investor_id) + ": " + text);
    state_->AppendInvestorLog(investor_id, 2, text);
    return;
  }
  // Only orders of strategies bound to this investor are kept for a later cancel. At 100000
  // entries no new ones are added, but those already there are still updated.
  if (bound && (orphans_.size() < 100000 || orphans_.count(orphan) != 0)) orphans_[orphan] = push.symbol();
  const std::string text = "柜台仍有未知委托: 策略 " + std::to_string(push.strategy_id()) + " 订单 " +
                           std::to_string(push.order_id()) + " " + symbol + " 状态 " +
                           std::to_string(push.order_status()) + " 已成交 " +
                           std::to_string(push.trade_qty());
  if (unknown_told_.size() < 100000 &&
      unknown_told_.insert({investor_id, push.strategy_id(), push.order_id()}).second) {
    log_->Info("investor " + std::to_string(investor_id) + ": " + text);
    state_->AppendInvestorLog(investor_id, 2, text);
  }
}

// The order of the steps matters: reports that cannot be matched go first, then bad fills are
// refused, then orders already ended are dealt with, and only then are fills and plain status
// changes booked. Each order reaches at most one booking per report.
void TradingEngine::OnOrderPushLocked(int investor_id, const gwi::OrderPush& push) {
  auto strategy = BoundStrategy(investor_id, push.strategy_id());
  auto order = strategy ? FindOrder(push.strategy_id(), push.order_id()) : std::nullopt;
  int status = FromGatewayStatus(push.order_status());
  if (!order) {
    OnUnknownOrderPushLocked(investor_id, push, status, strategy.has_value());
    return;
  }
  if (ForeignReportLocked(investor_id, push, *order)) return;
  const Key key{push.strategy_id(), push.order_id()};
  if (auto held = working_.find(key); held != working_.end()) {
    // Any report shows that the gateway has the order, so it need not be sent again at the next
    // login.
    held->second.answered = true;
  } else if (!Final(order->status()) && !Final(status)) {
    // An order still at the broker that this centre's run never sent (it started
    // again since): taken back, so that its cancel goes out and its fills are booked.
    Working adopted{true, 0, 0, 0};
    adopted.answered = true;
    working_[key] = adopted;
    log_->Info("order " + std::to_string(push.order_id()) + " of strategy " +
               std::to_string(push.strategy_id()) + " is still working at the broker of investor " +
               std::to_string(investor_id) + ": tracked again");
  }
  // Fills come from the cumulative trade quantity and the trade price
  // alone: a gateway may report "all traded" (volume_traded) before the
  // trade itself, and a trade at no price or quantity is a broken report.
  const int traded = std::min(order->volume(), push.trade_qty());
  // The report carries the running total, so only the difference is booked. For an order of 10
  // with 4 booked, a total of 7 gives 3, the same report again gives 0, and a total of 12 is cut
  // to 10 and gives 6. A lower total from an older report gives a negative number and books
  // nothing.
  const int delta = traded - order->trade_volume();
  std::string reason;
  if (push.trade_qty() < 0 || (delta > 0 && !(push.trade_price() > 0))) {
    reason = "成交回报无效: 成交价 " + std::to_string(push.trade_price()) + " 成交量 " +
             std::to_string(push.trade_qty()) + "，未记账";
  } else if (delta > 0 && order->openclose() == kOpen &&
             PositionVolume(push.strategy_id(), order->symbol(), order->buysell()) + delta >
                 std::numeric_limits<int32_t>::max()) {
    // The records carry a position in 32 bits: a fill beyond that is refused, never wrapped.
    reason = "成交后持仓超出上限 " + std::to_string(std::numeric_limits<int32_t>::max()) + "，未记账";
  }
  // The order is left untouched and the gateway is told why. As totals are cumulative, a later
  // correct report still books the full difference.
  if (!reason.empty()) {
    log_->Info("refused the fill report of order " + std::to_string(push.order_id()) + " of strategy " +
               std::to_string(push.strategy_id()) + " from investor " + std::to_string(investor_id) +
               ": trade_price " + std::to_string(push.trade_price()) + " trade_qty " +
               std::to_string(push.trade_qty()) + ": " + reason);
    gwi::PushMessage refusal;
    auto* answer = refusal.mutable_create_order_rsp();
    answer->set_code(kBadOrder);
    answer->set_message(reason);
    answer->set_strategy_id(push.strategy_id());
    answer->set_order_id(push.order_id());
    SendToGateway(investor_id, refusal.SerializeAsString());
    return;
  }
  if (delta > 0 && order->order_type() != "MKT" &&
      (order->buysell() == kBuy ? push.trade_price() > order->price() + 1e-9
                                : push.trade_price() < order->price() - 1e-9)) {
    // The broker traded beyond the order's limit: booked as the broker reported it, and said.
    log_->Info("FAULT: order " + std::to_string(push.order_id()) + " of strategy " +
               std::to_string(push.strategy_id()) + " from investor " + std::to_string(investor_id) +
               " filled at " + std::to_string(push.trade_price()) + " beyond its limit " +
               std::to_string(order->price()));
  }
  if (Final(order->status()) && (delta > 0 || status != order->status())) {
    // A final order stays final. A fill still reaching it is the broker's and is booked
    // under that final state; one for an order the gateway called failed is a fault.
    const std::string what = "order " + std::to_string(push.order_id()) + " of strategy " +
                             std::to_string(push.strategy_id()) + " from investor " +
                             std::to_string(investor_id) + " is final (" + std::to_string(order->status()) +
                             ")";
    if (delta > 0) {
      std::string message = push.status_msg();
      if (order->status() == kRejected) {
        log_->Info("FAULT: " + what + " yet the broker filled " + std::to_string(delta) +
                   ": booked, status kept");
        message = "故障: 已失败的订单收到成交 " + std::to_string(delta) + "，已记账";
      }
      // The order's own final status is passed on, not the reported one, so the trade changes
      // volume and average price but not how the order ended.
      FillLocked(*strategy, key, delta, push.trade_price(), order->status(), message);
    } else {
      log_->Info(what + ": ignored the later status " + std::to_string(status) + " " + push.status_msg());
    }
    return;
  }
  if (delta > 0) {
    // Every lot traded: filled, whatever word ended it (a broker that no longer lists an
    // order tells its fills, not its size).
    if (status == kCancelled && traded == order->volume()) status = kFilled;
    // For an order of 10 with 6 booked, a cancel report with a total of 8 books 2 and leaves it
    // cancelled with 8 traded; with a total of 10 it books 4 and the order is filled.
    FillLocked(*strategy, key, delta, push.trade_price(), status, push.status_msg());
    return;
  }
  // A status ahead of the booked trades waits for them.
  if ((status == kFilled && order->trade_volume() < order->volume()) ||
      (status == kPartFilled && order->trade_volume() == 0)) {
    // If the gateway says filled while only 4 of 10 are booked, the order shows as part filled
    // until the missing trades come in.
    status = order->trade_volume() > 0 ? kPartFilled : kNotFilled;
  }
  if (status == order->status() && push.status_msg().empty()) return;  // a repeat changes nothing
  order->set_status(status);
  if (!push.status_msg().empty()) order->set_status_msg(push.status_msg());
  if (status == kCancelled || status == kRejected) order->set_cancel_time(NowS());
  StoreOrder(*order);
  // No fill was booked on this path, so FillLocked has not removed the entry and it has to be done
  // here.
  if (Final(status)) working_.erase(key);
  PublishOrder(*order);
}

// Entry point for all that a gateway sends; it takes mu_ once for the whole frame. Bytes that do
// not parse are dropped without an answer.
void TradingEngine::OnGatewayFrame(int investor_id, const std::string& bytes) {
  gwi::PushMessage frame;
  if (!frame.ParseFromString(bytes)) return;
  std::lock_guard lock(mu_);
  switch (frame.message_type_case()) {
    case gwi::PushMessage::kCreateOrderRsp: {
      const auto& answer = frame.create_order_rsp();
      if (!BoundStrategy(investor_id, answer.strategy_id())) return;
      auto held = working_.find({answer.strategy_id(), answer.order_id()});
      if (held != working_.end()) {
        held->second.answered = true;
        // An accepted order only gets its answered mark; its status comes with the order reports.
        if (answer.code() == 0) return;
        // A resent order the gateway already holds: its own reports tell its state (one of
        // them may have come before this answer).
        if (held->second.resent && answer.code() == kGatewayDuplicate) return;
        // A resent order may be at the broker from before the journal was lost: it stays
        // unanswered, sent again at the next login, until the gateway can tell what it holds.
        if (held->second.resent && answer.message() == kTextGatewayNoJournal) {
          held->second.answered = false;
          return;
        }
      }
      if (answer.code() == 0) return;
      auto order = FindOrder(answer.strategy_id(), answer.order_id());
      // An order that is missing or has already ended keeps what the records say. Any other is
      // ended as rejected, with the gateway's text as the reason.
      if (!order || Final(order->status())) return;
      order->set_status(kRejected);
      order->set_status_msg(answer.message());
      order->set_cancel_time(NowS());
      StoreOrder(*order);
      working_.erase({answer.strategy_id(), answer.order_id()});
      PublishOrder(*order);
      return;
    }
    case gwi::PushMessage::kCancelOrderRsp:
      OnCancelAnswerLocked(investor_id, frame.cancel_order_rsp());
      return;
    case gwi::PushMessage::kOrderPush:
      OnOrderPushLocked(investor_id, frame.order_push());
      return;
    case gwi::PushMessage::kSyncAccountRsp: {
      const auto& answer = frame.sync_account_rsp();
      auto it = sync_waits_.find(answer.request_id());
      if (it == sync_waits_.end()) return;
      it->second.done = true;
      it->second.code = answer.code();
      it->second.message = answer.message();
      it->second.synced = answer.synced_positions();
      // All waiters share one condition variable, so all are woken, and each checks the done flag
      // of its own request.
      sync_cv_.notify_all();
      return;
    }
    default:
      return;  // requests are the centre's to send
  }
}

}  // namespace sandbox
