/*
 * Serves the functions a strategy script calls for settings, reference data, history bars, stock
 * selection and orders, all acting on the one StrategyContext. An order takes one of two paths:
 * when sending is switched on and an order client exists it goes to the trading centre, otherwise
 * its arguments are checked and it is booked in the simulated ledger. After a booking the context
 * snapshot is refreshed, and for some functions the main window and the trade sound are told too.
 * Refused orders come back as null with a log line. Reference data is read through a snapshot
 * pointer taken in each call.
 */
#include "pyapi/script_functions.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <zov/ascii_text.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "net/data_center_client.h"
#include "pyapi/script_records.h"
#include "pyapi/sound_player.h"
#include "strategy/backtest_report.h"
#include "strategy/fill_rule.h"
#include "strategy/kline_cache.h"
#include "strategy/order_forwarding.h"
#include "strategy/strategy_context.h"
#include "strategy/strategy_log.h"
#include "strategy/strategy_portfolio.h"
#include "strategy/window_poster.h"

namespace quorvel::pyapi {

using quorvel::net::CurrentReferenceData;
using quorvel::net::ReferenceData;
using quorvel::net::SymbolFlagSet;

using strategy::StrategyContext;
using strategy::StrategyPortfolio;

namespace {

// Settings shared by the whole process. They are atomic so that a read on one thread and a change
// on another need no lock. Zero here means that unfilled orders are not cancelled by time.
std::atomic<int32_t> g_order_timeout_s{0};
std::atomic<int32_t> g_position_mode{kPositionModeFifo};
// Half of the routing choice, which SendingOrders completes by also asking for an order client.
// ResetRunSettings leaves this flag as it is.
std::atomic<bool> g_orders_to_trading_centre{false};

StrategyContext& Context() {
  return StrategyContext::Instance();
}

// The ledger as a script function reaches it: a callback's deferred portfolio
// snapshot is taken first, so the script reads it as it stood at the call.
StrategyPortfolio* Ledger() {
  ContextSnapshot::TakeDeferred();
  return Context().Portfolio();
}

// Keeps the ASCII letters and drops everything else, so rb2405 gives rb and a code made of digits
// gives an empty string. Case is kept, since product keys are compared exactly.
std::string ProductCode(const std::string& symbol) {
  std::string code;
  for (char c : symbol) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) code.push_back(c);
  }
  return code;
}

// The outer loop runs over the products, so the result follows the order the caller asked in, and
// within one product the order of the contract list. No products give an empty result.
std::vector<std::string> MainContractsOf(const std::vector<std::string>& contracts,
                                         const std::vector<std::string>& products) {
  std::vector<std::string> out;
  for (const std::string& product : products) {
    for (const std::string& contract : contracts) {
      if (contract.compare(0, product.size(), product) == 0) out.push_back(contract);
    }
  }
  return out;
}

// ---- order reports

void PostOrder(strategy::IMainWindowPoster* window, const OrderPtr& order) {
  strategy::PostRecord(window, strategy::kMsgOrder, *order);
}

// The portfolio may have no row to give for a symbol. A null row posts nothing, and a real one is
// moved out of its pointer into the record.
void PostHoldRow(strategy::IMainWindowPoster* window, std::unique_ptr<strategy::Position> row) {
  if (row) strategy::PostRecord(window, strategy::kMsgHoldRow, std::move(*row));
}

// One closed-trade row per closing order: its whole quantity and profit.
void PostClosePair(strategy::IMainWindowPoster* window, const StrategyPortfolio& portfolio,
                   const OrderPtr& order) {
  strategy::PostRecord(window, strategy::kMsgOpenClosePair, strategy::ClosePairOf(portfolio, *order));
}

// What AfterOrder posts. The Long and Short halves choose which side's hold row is sent, and the C
// kinds add a closed-trade row when the order sold or covered something. kNone posts nothing but
// still refreshes the snapshot.
enum class Report { kNone, kA, kLongB, kShortB, kLongC, kShortC };

// Reports A, B or C to the context's window and the trade sound.
void AfterOrder(const OrderPtr& order, const std::string& symbol, Report report, const char* sound) {
  // A null order means the ledger booked nothing, so there is nothing to refresh or report.
  // Callers have already found a ledger, which is why the pointer below is used without a test.
  if (!order) return;
  // Comes before any posting, so that the script's view of the account already includes this order
  // when the call returns, even if there is no window.
  ContextSnapshot::RefreshCurrent();
  StrategyPortfolio& portfolio = *Ledger();
  strategy::IMainWindowPoster* window = Context().MainWindow();
  if (window != nullptr) {
    switch (report) {
      case Report::kNone:
        break;
      // Unlike the B and C kinds, this one posts the order even when its quantity is zero. It
      // shows the long hold row.
      case Report::kA:
        PostOrder(window, order);
        PostHoldRow(window, portfolio.MakeLongHoldRow(symbol));
        if (order->real_sell_qty > 0) PostClosePair(window, portfolio, order);
        break;
      case Report::kLongB:
      case Report::kShortB:
      case Report::kLongC:
      case Report::kShortC:
        // An order with no quantity changed no holding, so neither it nor a hold row is posted.
        if (order->qty <= 0) break;
        PostOrder(window, order);
        PostHoldRow(window, report == Report::kLongB || report == Report::kLongC
                                ? portfolio.MakeLongHoldRow(symbol)
                                : portfolio.MakeShortHoldRow(symbol));
        // Opening orders have no trade to pair. A close with real_sell_qty of 3 posts its pair
        // row, and one with 0 posts the order and hold row alone.
        if ((report == Report::kLongC || report == Report::kShortC) && order->real_sell_qty > 0)
          PostClosePair(window, portfolio, order);
        break;
    }
  }
  // Independent of the window: a run without one still plays the sound, provided the order has a
  // quantity and the caller named a sound.
  if (sound != nullptr && order->qty > 0) CurrentSoundPlayer().Play(sound);
}

// ---- argument checks: a bad argument is refused with one line naming it

// Whether the reference data knows a product: its own entry or a listed contract of it.
bool ProductListed(const ReferenceData& data, const std::string& product) {
  // A symbol without letters yields an empty product, which must not match a contract entry whose
  // product field happens to be blank.
  if (product.empty()) return false;
  if (data.productMap.count(product) != 0) return true;
  // A full scan of the contracts, made when the product has no entry of its own. One listed
  // contract is enough to make the product known.
  return std::any_of(data.instrumentMap.begin(), data.instrumentMap.end(),
                     [&product](const auto& entry) { return entry.second.product == product; });
}

// A Hong Kong contract month the data centre does not list (HSIZ6 beside its
// listed HSIF7): the listed month of the same product, whose terms it shares.
const stMarketSymbolData* HongKongSibling(const ReferenceData& data, const std::string& symbol) {
  static constexpr std::string_view kMonthLetters = "FGHJKMNQUVXZ";
  const auto is_month = [](const std::string& code) {
    // The length test must come first, because the later tests index and slice from the end. HSIZ6
    // passes: digit 6, month letter Z, capitals HSI. A code such as rb2405 fails at the second
    // last character, which is a digit and not a letter.
    return code.size() >= 4 && std::isdigit(static_cast<unsigned char>(code.back())) != 0 &&
           kMonthLetters.find(code[code.size() - 2]) != std::string_view::npos &&
           std::all_of(code.begin(), code.end() - 2, [](char c) { return c >= 'A' && c <= 'Z'; });
  };
  if (!is_month(symbol)) return nullptr;
  const std::string_view product(symbol.data(), symbol.size() - 2);
  for (const auto& [listed, entry] : data.marketSymbolMap) {
    // Equal length keeps a product from matching a longer one that begins with the same letters:
    // for HSIZ6 the prefix is HSI, so HSIF7 matches and a six-character code does not. The
    // returned pointer points into data, so it is valid only as long as the caller holds that
    // snapshot.
    if (listed.size() == symbol.size() && is_month(listed) && std::string_view(listed).starts_with(product))
      return &entry;
  }
  return nullptr;
}

// Whether a mainland contract code's digits name a month (rb2405, SA501):
// rb2799 names none and is no contract of rb.
bool ContractMonthExists(const std::string& symbol) {
  // Takes everything from the first digit to the end, so trailing letters make the code fail the
  // digit test below.
  const size_t first = symbol.find_first_of("0123456789");
  if (first == std::string::npos) return false;
  const std::string_view digits = std::string_view(symbol).substr(first);
  if ((digits.size() != 3 && digits.size() != 4) ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // The last two digits are the month in both the three and four digit forms: 2405 gives 0 * 10 +
  // 5 = 5, 501 gives 1, and 2799 gives 99, which is refused.
  const int month = (digits[digits.size() - 2] - '0') * 10 + (digits.back() - '0');
  return month >= 1 && month <= 12;
}

// The most units one order may ask for (the ledger counts in 32 bits).
constexpr int64_t kMaxOrderQuantity = 1'000'000'000;

// The bound applies to both signs and lies inside the 32-bit limit of 2147483647. Callers rely on
// it when they later negate the value or cast it to int32_t, so it has to run before either.
bool QuantityFits(const char* function, const char* argument, int64_t value) {
  if (value >= -kMaxOrderQuantity && value <= kMaxOrderQuantity) return true;
  spdlog::warn("{}: 参数 {}={} 超出范围，已拒绝", function, argument, value);
  return false;
}

// Catches NaN and both infinities. NaN makes ordinary comparisons false, so it could slip past a
// range test instead of being refused.
bool FiniteArgument(const char* function, const char* argument, double value) {
  if (std::isfinite(value)) return true;
  spdlog::warn("{}: 参数 {}={} 不是有限数，已拒绝", function, argument, value);
  return false;
}

// A symbol the reference data lists (or whose product it lists), or that has traded in this run.
bool KnownSymbol(const char* function, const std::string& symbol) {
  // Holding the snapshot in a local keeps the pointers found in it valid for the whole check, even
  // if newer reference data is published meanwhile.
  const auto data = CurrentReferenceData();
  if (data->FindStock(symbol) != nullptr || data->FindInstrument(symbol) != nullptr ||
      data->FindMarketSymbol(symbol) != nullptr || HongKongSibling(*data, symbol) != nullptr) {
    return true;
  }
  // A known product vouches for contracts that are no longer listed, provided the month is real.
  // With rb known, rb2405 passes and rb2799 is refused here, without a look at the ledger.
  if (ProductListed(*data, ProductCode(symbol))) {
    if (ContractMonthExists(symbol)) return true;
    spdlog::warn("{}: 合约 {} 的月份不存在，已拒绝", function, symbol);
    return false;
  }
  // Last resort for symbols the reference data does not name at all: a position that has seen a
  // positive price shows that the symbol has traded. A position without a price does not count.
  if (const StrategyPortfolio* portfolio = Ledger()) {
    const auto held = portfolio->position_map.find(symbol);
    if (held != portfolio->position_map.end() && held->second && held->second->last_price > 0) return true;
  }
  spdlog::warn("{}: 未知代码 {}，已拒绝", function, symbol);
  return false;
}

// A finite price, then the one fill rule (strategy/fill_rule.h); `price`
// becomes the price the order fills at.
bool FillPrice(const char* function, const std::string& symbol, double& price, bool buy) {
  return FiniteArgument(function, "price", price) && strategy::JudgeOrderPrice(function, symbol, price, buy);
}

// Every order function's checks before the ledger sees the order; `price`
// becomes the price the order fills at.
bool OrderArgumentsPass(const char* function, const std::string& symbol, double& price, bool buy) {
  // The symbol is judged first and the check stops at the first refusal, so the fill rule is not
  // consulted for an unknown code.
  return KnownSymbol(function, symbol) && FillPrice(function, symbol, price, buy);
}

// An order of a strategy the services run: to the trading centre through the
// published order client, which fills it (simulated account or broker); the
// record says what was sent, not what filled.
OrderPtr SendOrder(const char* function, const std::string& symbol, double price, int64_t qty, bool open,
                   bool buy) {
  // This path checks quantity and price only. Whether the symbol is known and whether the price
  // can fill are not judged here, unlike in Book.
  if (!QuantityFits(function, "qty", qty) || !FiniteArgument(function, "price", price)) return nullptr;
  if (qty < 1) {
    spdlog::warn("{}: 参数 qty={} 不是正数，已拒绝", function, qty);
    return nullptr;
  }
  const int32_t strategy_id = Context().StrategyId();
  // Cannot overflow, because the quantity was held to one thousand million above.
  const int32_t volume = static_cast<int32_t>(qty);
  // The same 1e-6 threshold decides the order type, the price text in the log and the price in the
  // record, so the three agree. A price of 0 gives MKT and a recorded price of 0, and 3500 gives
  // LMT and 3500.
  const std::string type = price > 1e-6 ? "LMT" : "MKT";
  const quorvel::net::TradeReply reply =
      open ? (buy ? strategy::SubmitBuyOpenOrder(strategy_id, symbol, price, volume, type)
                  : strategy::SubmitSellOpenOrder(strategy_id, symbol, price, volume, type))
           : (buy ? strategy::SubmitBuyCloseOrder(strategy_id, symbol, price, volume, type, 0)
                  : strategy::SubmitSellCloseOrder(strategy_id, symbol, price, volume, type, 0));
  const std::string what = fmt::format("{} {} {} {} @ {}", function, symbol, volume, type,
                                       price > 1e-6 ? fmt::format("{}", price) : std::string("市价"));
  // The reply's message goes to the strategy's own log, where its user can read it. The script
  // sees null, just as for a refused argument.
  if (!reply.ok()) {
    strategy::WriteStrategyLogLine(strategy::kLogWarn, fmt::format("{} 未下单: {}", what, reply.message));
    return nullptr;
  }
  strategy::WriteStrategyLogLine(strategy::kLogInfo, fmt::format("{} 已提交，订单 {}", what, reply.order_id));
  // Built from the request and the reply alone. The simulated ledger is not touched and AfterOrder
  // is not called, so no hold row or sound follows from here.
  auto order = std::make_shared<strategy::Py_StrategyOrder>();
  order->strategy_id = strategy_id;
  order->orderid = reply.order_id;
  order->symbol = symbol;
  order->timestamp = Context().Timestamp();
  order->openclose = open ? "O" : "C";
  order->buysell = buy ? 0 : 1;
  order->qty = volume;
  order->price = price > 1e-6 ? price : 0;
  order->status_msg = reply.message;
  return order;
}

// A signed quantity: a buy opens, a sell closes.
OrderPtr SendSigned(const char* function, const std::string& symbol, double price, int64_t qty) {
  // Has to precede the negation below, because the lowest int64_t has no positive counterpart.
  if (!QuantityFits(function, "qty", qty)) return nullptr;
  // A quantity of 5 becomes a buy that opens 5, and -5 a sell that closes 5. Zero goes through as
  // a buy of 0 and is refused by SendOrder.
  return SendOrder(function, symbol, price, qty < 0 ? -qty : qty, qty >= 0, qty >= 0);
}

// Both conditions are needed. With the flag on but no order client, orders fall back to the
// simulated ledger.
bool SendingOrders() {
  return g_orders_to_trading_centre.load() && Context().OrderClient() != nullptr;
}

// What a strategy the services run cannot send: the helpers that size from the simulated ledger.
OrderPtr NotSent(const char* function) {
  strategy::WriteStrategyLogLine(strategy::kLogWarn,
                                 fmt::format("{}: 由服务端运行的策略请用 buy_open/sell_open/buy_close/"
                                             "sell_close/order_shares/order_lots 下单，未下单",
                                             function));
  return nullptr;
}

using LedgerOrder = OrderPtr (StrategyPortfolio::*)(int64_t, const std::string&, double&, int32_t);
// The common path of the fixed-quantity functions: find the ledger, check the arguments, call the
// given ledger method, report. The price is a local copy that the checks replace with the fill
// price, so the ledger books at that price and the caller's own value is unchanged.
OrderPtr Book(const char* function, const char* argument, LedgerOrder operation, const std::string& symbol,
              double price, int64_t qty, bool buy, Report report, const char* sound) {
  StrategyPortfolio* portfolio = Ledger();
  if (portfolio == nullptr) return nullptr;
  // The quantity is bounded before the cast two statements below. The argument name is passed in
  // so the warning uses the word the script's author typed, such as shares or lots.
  if (!QuantityFits(function, argument, qty) || !OrderArgumentsPass(function, symbol, price, buy))
    return nullptr;
  OrderPtr order = (portfolio->*operation)(Context().Timestamp(), symbol, price, static_cast<int32_t>(qty));
  AfterOrder(order, symbol, report, sound);
  return order;
}

}  // namespace

// ---- settings

int32_t OrderTimeoutSeconds() {
  return g_order_timeout_s.load();
}

// A negative value is ignored and the earlier setting stays in force. Zero is valid and turns the
// timeout off.
void set_order_timeout_seconds(int32_t seconds) {
  if (seconds < 0) {
    spdlog::warn("set_order_timeout_seconds: 忽略负数 {}，请使用 0 关闭超时撤单", seconds);
    return;
  }
  g_order_timeout_s.exchange(seconds);
  if (seconds > 0) {
    spdlog::info("set_order_timeout_seconds: 未成交自动撤单 {} 秒", seconds);
  } else {
    spdlog::info("set_order_timeout_seconds: 已关闭委托未成交自动撤单");
  }
}

int32_t get_position_mode() {
  return g_position_mode.load();
}

// Any mode other than the two known ones leaves the current mode unchanged, so readers of
// get_position_mode never see an unknown value.
void set_position_mode(int32_t mode) {
  if (mode != kPositionModeFifo && mode != kPositionModeLot) {
    spdlog::warn("set_position_mode: 非法模式 {}，仅支持 0=先进先出 1=一一对应，已忽略", mode);
    return;
  }
  g_position_mode.exchange(mode);
  spdlog::info(mode == kPositionModeLot ? "set_position_mode: 平仓模式=一一对应(LOT)，平仓需指定开仓订单号"
                                        : "set_position_mode: 平仓模式=先进先出(FIFO)撮合");
}

// Puts the position mode back to first in, first out and turns the order timeout off, so that one
// run's settings do not carry over into the next.
void ResetRunSettings() {
  g_position_mode.exchange(kPositionModeFifo);
  g_order_timeout_s.exchange(0);
}

// ---- reference data and universe

void set_starting_cash(double cash) {
  if (StrategyPortfolio* portfolio = Ledger()) portfolio->set_starting_cash(cash);
}

void set_available_cash(double cash) {
  if (StrategyPortfolio* portfolio = Ledger()) portfolio->set_available_cash(cash);
}

void set_benchmark(const std::string& symbol) {
  spdlog::info("设置基准: {}", symbol);
  Context().SetBenchmark(symbol);
}

std::string get_benchmark() {
  return Context().Benchmark();
}

// An unknown symbol gives a default-built record instead of an error, so a caller has to look at
// the contents to tell whether the stock was found.
stStocks get_stockinfo(const std::string& symbol) {
  const auto data = CurrentReferenceData();
  const stStocks* stock = data->FindStock(symbol);
  return stock ? *stock : stStocks{};
}

namespace {

// A contract the reference data does not list (the data centre lists only
// today's): first the data centre by name, which also serves contracts no
// longer listed; else its product's multiplier and a listed sibling's margin
// ratios, with one log line. Null when nothing names its product.
std::optional<stInstrumentData> UnlistedContract(const ReferenceData& data, const std::string& symbol) {
  const std::string product = ProductCode(symbol);
  const auto listed_product = data.productMap.find(product);
  const stInstrumentData* sibling = nullptr;
  // Any contract of the product will do as a sibling, so the scan stops at the first one in map
  // order.
  for (const auto& [name, contract] : data.instrumentMap) {
    if (contract.product == product) {
      sibling = &contract;
      break;
    }
  }
  if (listed_product == data.productMap.end() && sibling == nullptr) return std::nullopt;
  // Checked before the data centre is asked, so an impossible month costs no request.
  if (!ContractMonthExists(symbol)) {
    spdlog::warn("合约 {} 的月份不存在，没有合约条款", symbol);
    return std::nullopt;
  }
  // The contract's own terms beat anything derived from its relatives. If there is no connection,
  // or the answer does not hold this symbol, the estimate below is used.
  if (const auto client = CDataCenterClient::Instance(); client != nullptr && client->IsConnected()) {
    std::map<std::string, stInstrumentData> served;
    client->GetInstruments({symbol}, served);
    if (const auto found = served.find(symbol); found != served.end()) return found->second;
  }
  stInstrumentData spec;
  spec.symbol = symbol;
  spec.product = product;
  if (sibling != nullptr) {
    // Copies every field of the sibling, including its name for itself, so the symbol has to be
    // set again afterwards. Without a sibling the margin ratios keep their defaults.
    spec = *sibling;
    spec.symbol = symbol;
  }
  if (listed_product != data.productMap.end()) {
    // The product's own multiplier overrides the sibling's when it is positive, whereas its
    // exchange only fills a blank. With a sibling at 10 and a product at 0, the result stays 10.
    if (listed_product->second.multiple > 0) spec.multiplier = listed_product->second.multiple;
    if (spec.exchange.empty()) spec.exchange = listed_product->second.exchange_id;
  }
  spdlog::warn("合约 {} 不在合约表中，按品种 {} 计算：乘数 {}，保证金率 多{} 空{}", symbol, product,
               spec.multiplier, spec.long_margin_ratio, spec.short_margin_ratio);
  return spec;
}

}  // namespace

namespace {

// A futures contract the data centre lists as a market symbol (Hong Kong
// futures, any month of a listed product): the terms the ledger books it
// at. The data centre serves its exchange terms (multiplier, tick, margin)
// by name; without them, its market symbol's lot size and tick, and its
// whole value as margin (ratio 1). Asked once per contract.
std::optional<stInstrumentData> MarketFuturesTerms(const ReferenceData& data, const std::string& symbol) {
  static constexpr std::array<int32_t, 4> kFuturesMarkets = {2000, 2006, 2010, 2015};
  const stMarketSymbolData* market = data.FindMarketSymbol(symbol);
  // The contract's own entry is preferred, and another month of the product stands in when it has
  // none.
  if (market == nullptr) market = HongKongSibling(data, symbol);
  // Symbols of other markets give no terms, which lets callers go on to their next lookup instead
  // of treating a share as a futures contract.
  if (market == nullptr ||
      std::find(kFuturesMarkets.begin(), kFuturesMarkets.end(), market->market) == kFuturesMarkets.end())
    return std::nullopt;
  // Shared by all callers in the process. The lock covers the map alone and is released during the
  // request below, so a slow answer does not hold up threads that want other contracts. Two
  // threads may ask for the same symbol, and the later answer is then kept.
  static std::mutex served_mutex;
  static std::map<std::string, stInstrumentData> served_terms;
  {
    std::lock_guard lock(served_mutex);
    if (const auto found = served_terms.find(symbol); found != served_terms.end()) return found->second;
  }
  if (const auto client = CDataCenterClient::Instance(); client != nullptr && client->IsConnected()) {
    std::map<std::string, stInstrumentData> served;
    client->GetInstruments({symbol}, served);
    // Only an answer with a positive multiplier is used and remembered. Otherwise the fallback
    // below is built, and since it is not stored, a later call can still pick up the exchange's
    // terms.
    if (const auto found = served.find(symbol); found != served.end() && found->second.multiplier > 0) {
      std::lock_guard lock(served_mutex);
      return served_terms.insert_or_assign(symbol, found->second).first->second;
    }
  }
  stInstrumentData terms;
  terms.symbol = symbol;
  terms.name = market->cname;
  // Drops the month letter and year digit, so HSIZ6 gives HSI.
  terms.product = symbol.size() > 2 ? symbol.substr(0, symbol.size() - 2) : symbol;
  // At least 1, since a multiplier of 0 would make every position in the contract worth nothing.
  terms.multiplier = std::max(market->lotsize, 1);
  if (market->price_tick > 0) terms.price_tick = market->price_tick;
  terms.long_margin_ratio = 1;
  terms.short_margin_ratio = 1;
  return terms;
}

}  // namespace

// A contract no longer listed answers with the terms the ledger books it at.
stInstrumentData get_instrument(const std::string& symbol) {
  const auto data = CurrentReferenceData();
  // Listed contracts answer first, then futures held as market symbols, then the estimate for
  // unlisted ones. Stocks and other market symbols skip that last step, so their letters are not
  // mistaken for a product. A symbol none of these knows gives a default-built record.
  if (const stInstrumentData* contract = data->FindInstrument(symbol)) return *contract;
  if (auto terms = MarketFuturesTerms(*data, symbol)) return *std::move(terms);
  if (data->FindStock(symbol) == nullptr && data->FindMarketSymbol(symbol) == nullptr) {
    if (auto contract = UnlistedContract(*data, symbol)) return *std::move(contract);
  }
  return stInstrumentData{};
}

void set_universe(const std::vector<std::string>& symbols) {
  // The set removes duplicates and sorts, so the universe is in symbol order and not in the order
  // the script gave. Blank entries are dropped.
  std::set<std::string> wanted;
  for (const std::string& symbol : symbols) {
    std::string trimmed(zov::Trim(symbol));
    if (!trimmed.empty()) wanted.insert(std::move(trimmed));
  }
  const std::vector<std::string> ordered(wanted.begin(), wanted.end());
  StrategyPortfolio* portfolio = Ledger();
  // Must run before the loop, which fetches each position to write its terms into it.
  if (portfolio != nullptr) portfolio->EnsurePositions(ordered);

  const auto data = CurrentReferenceData();
  strategy::SymbolDataList window_list;
  for (const std::string& symbol : ordered) {
    strategy::PositionPtr position = portfolio ? portfolio->GetPosition(symbol) : nullptr;
    strategy::SymbolDataPtr record = strategy::BuildSymbolData(*data, symbol);
    // The first source that knows the symbol sets the terms, so the order of the branches matters.
    // Futures held as market symbols are also found by the plain market symbol branch, which sets
    // margin ratios to 0, so MarketFuturesTerms has to be tried before it.
    if (const stStocks* stock = data->FindStock(symbol)) {
      if (position) position->multiplier = stock->multiple;
    } else if (const stInstrumentData* contract = data->FindInstrument(symbol)) {
      if (position) {
        position->multiplier = contract->multiplier;
        position->exchange = contract->exchange;
        position->long_margin_ratio = contract->long_margin_ratio;
        position->short_margin_ratio = contract->short_margin_ratio;
      }
    } else if (const auto terms = MarketFuturesTerms(*data, symbol)) {
      if (position) {
        position->multiplier = terms->multiplier;
        position->long_margin_ratio = terms->long_margin_ratio;
        position->short_margin_ratio = terms->short_margin_ratio;
      }
    } else if (const stMarketSymbolData* market = data->FindMarketSymbol(symbol)) {
      if (position) {
        position->multiplier = market->lotsize;
        position->long_margin_ratio = 0;
        position->short_margin_ratio = 0;
      }
    } else if (const auto contract = UnlistedContract(*data, symbol)) {
      if (position) {
        position->multiplier = contract->multiplier;
        // An estimated contract may have no exchange, and a blank must not wipe out one the
        // position already has.
        if (!contract->exchange.empty()) position->exchange = contract->exchange;
        position->long_margin_ratio = contract->long_margin_ratio;
        position->short_margin_ratio = contract->short_margin_ratio;
      }
    } else if (position) {
      // Nothing names this symbol, so one unit counts as one times its price.
      position->multiplier = 1;
    }
    // Symbols without a record are left out of the window's list but stay in the universe set
    // below.
    if (record) window_list.push_back(std::move(record));
  }
  Context().SetUniverse(ordered);
  strategy::PostRecord(Context().MainWindow(), strategy::kMsgUniverse, std::move(window_list));
}

std::vector<std::string> get_universe() {
  return Context().Universe();
}

// Asks the data centre for the universe stored under this strategy's id. A missing id or client
// gives an empty list with a warning, and a failed request looks the same as an empty universe
// unless the client reports it.
std::vector<std::string> get_default_universe() {
  const int32_t strategy_id = Context().StrategyId();
  if (strategy_id <= 0) {
    spdlog::warn("get_default_universe: strategy_id 无效");
    return {};
  }
  const std::shared_ptr<CDataCenterClient> client = CDataCenterClient::Instance();
  if (client == nullptr) {
    spdlog::warn("get_default_universe: DataCenterClient 未就绪");
    return {};
  }
  std::vector<std::string> universe;
  client->GetStrategyUniverse(strategy_id, universe);
  return universe;
}

std::vector<std::string> get_zov_stocks() {
  return CurrentReferenceData()->zovStockList;
}
std::vector<std::string> get_hs300_stocks() {
  return CurrentReferenceData()->hs300SymbolList;
}
std::vector<HotspotStockData> get_hotspot_stocks() {
  return CurrentReferenceData()->hotspotStockList;
}

std::vector<std::string> get_hotspot_stocks_id() {
  std::vector<std::string> out;
  for (const HotspotStockData& entry : CurrentReferenceData()->hotspotStockList) out.push_back(entry.symbol);
  return out;
}

std::vector<std::string> get_main_instrument(const std::vector<std::string>& products) {
  return MainContractsOf(CurrentReferenceData()->mainInstrumentList, products);
}

std::vector<std::string> get_main_instrument_2nd(const std::vector<std::string>& products) {
  return MainContractsOf(CurrentReferenceData()->secondMainInstrumentList, products);
}

std::vector<std::string> get_all_main_instrument() {
  return CurrentReferenceData()->mainInstrumentList;
}
std::vector<std::string> get_all_main_instrument_2nd() {
  return CurrentReferenceData()->secondMainInstrumentList;
}

// Scans the whole symbol map and returns the matches in the map's order. A market number with no
// symbols gives an empty list.
std::vector<std::string> get_market_symbols_list(int32_t market) {
  std::vector<std::string> out;
  for (const auto& [key, record] : CurrentReferenceData()->marketSymbolMap) {
    if (record.market == market) out.push_back(record.symbol);
  }
  return out;
}

void SetOrdersToTradingCentre(bool on) {
  g_orders_to_trading_centre.store(on);
}

// ---- history bars

std::vector<stKLineData> HistoryBars(const std::string& symbol, int32_t count, const std::string& period) {
  std::vector<stKLineData> bars;
  HistoryBars(symbol, count, period, bars);
  return bars;
}

void HistoryBars(const std::string& symbol, int32_t count, const std::string& period,
                 std::vector<stKLineData>& out) {
  // Cleared before the early returns, so a reused vector never shows bars of an earlier call when
  // the count is not positive or there is no cache.
  out.clear();
  if (count <= 0) return;
  if (const strategy::KLineCache* cache = Context().Cache()) {
    // The cast relies on the test above: a negative count would turn into a huge size_t.
    cache->GetLastBars(symbol, period, static_cast<size_t>(count), out);
  }
}

// Without a cache the result is a default-built bar.
stKLineData last_k_line_data(const std::string& symbol, const std::string& period) {
  stKLineData bar;
  if (const strategy::KLineCache* cache = Context().Cache()) cache->GetCurrentBar(symbol, period, bar);
  return bar;
}

// ---- stock selection

strategy::ZndpStockList save_zndp_stocks(std::vector<strategy::stZndpStockData> rows) {
  // Highest jgjk first. The rows were taken by value, so sorting does not disturb the caller's
  // vector, and rows with equal jgjk may come out in either order.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.jgjk > b.jgjk; });
  const auto data = CurrentReferenceData();
  // A symbol that is absent and one stored as false both give 0, so only an entry stored as true
  // gives 1.
  auto flag = [](const SymbolFlagSet& set, const std::string& symbol) -> uint8_t {
    const auto it = set.find(symbol);
    return it == set.end() ? 0 : static_cast<uint8_t>(it->second ? 1 : 0);
  };
  strategy::ZndpStockList list;
  list.reserve(rows.size());
  for (const auto& row : rows) {
    // Each row becomes a new record that takes the listed fields from the script, while rank,
    // pool, topic and index flags are filled from the reference data, whatever the script put in
    // them.
    auto out = std::make_shared<strategy::stZndpStockData>();
    out->symbol = row.symbol;
    out->code = row.code;
    out->name = row.name;
    out->bullbear = row.bullbear;
    out->jgjk = row.jgjk;
    out->diff = row.diff;
    out->popularity_rank = data->PopularityRank(row.symbol);
    out->stock_pool = flag(data->zovStockSet, row.symbol);
    for (size_t topic = 0; topic < out->hot_topics.size(); ++topic) {
      out->hot_topics[topic] = flag(data->hotTopicSets[topic], row.symbol);
    }
    out->index_flag = flag(data->indexSymbolSet, row.symbol);
    list.push_back(std::move(out));
  }
  strategy::PostRecord(Context().MainWindow(), strategy::kMsgZndpStocks, list);
  return list;
}

// ---- orders

OrderPtr order_shares(const std::string& symbol, double price, int64_t shares) {
  // Positive shares buy and negative ones sell. On the ledger path 1 or more is judged as a buy,
  // so 0 is judged by the sell side of the fill rule.
  if (SendingOrders()) return SendSigned("order_shares", symbol, price, shares);
  return Book("order_shares", "shares", &StrategyPortfolio::OrderShares, symbol, price, shares, shares >= 1,
              Report::kA, nullptr);
}

// Works like order_shares but counts in lots, and on the ledger path it refreshes the snapshot
// without posting to the window. When sending, the number goes out as the order volume unchanged.
OrderPtr order_lots(const std::string& symbol, double price, int64_t lots) {
  if (SendingOrders()) return SendSigned("order_lots", symbol, price, lots);
  return Book("order_lots", "lots", &StrategyPortfolio::OrderLots, symbol, price, lots, lots >= 1,
              Report::kNone, nullptr);
}

// Sized by the ledger from an amount of money, so it cannot be sent. The sign of the value picks
// the side whose fill rule applies.
OrderPtr order_value(const std::string& symbol, double price, double value) {
  if (SendingOrders()) return NotSent("order_value");
  StrategyPortfolio* portfolio = Ledger();
  if (portfolio == nullptr) return nullptr;
  if (!FiniteArgument("order_value", "value", value) ||
      !OrderArgumentsPass("order_value", symbol, price, value > 0))
    return nullptr;
  OrderPtr order = portfolio->OrderValue(Context().Timestamp(), symbol, price, value);
  AfterOrder(order, symbol, Report::kA, nullptr);
  return order;
}

OrderPtr order_target_value(const std::string& symbol, int64_t value, double price) {
  if (SendingOrders()) return NotSent("order_target_value");
  StrategyPortfolio* portfolio = Ledger();
  if (portfolio == nullptr) return nullptr;
  // The ledger takes the target as a 32-bit whole number, so a larger one is refused here, since
  // the cast below would change its value.
  if (value < INT32_MIN || value > INT32_MAX) {
    spdlog::warn("order_target_value: 参数 value={} 超出范围，已拒绝", value);
    return nullptr;
  }
  if (!OrderArgumentsPass("order_target_value", symbol, price, value >= 1)) return nullptr;
  OrderPtr order =
      portfolio->OrderTargetValue(Context().Timestamp(), symbol, price, static_cast<int32_t>(value));
  // Only the snapshot is refreshed: this function and order_percent post no row to the window and
  // play no sound.
  if (order) ContextSnapshot::RefreshCurrent();
  return order;
}

OrderPtr order_percent(const std::string& symbol, double price, double fraction) {
  if (SendingOrders()) return NotSent("order_percent");
  StrategyPortfolio* portfolio = Ledger();
  if (portfolio == nullptr) return nullptr;
  // The side follows the sign of the amount: 0.1 of a total value of 100000 is 10000 and judged as
  // a buy, -0.1 as a sell.
  if (!FiniteArgument("order_percent", "percent", fraction) ||
      !OrderArgumentsPass("order_percent", symbol, price, fraction * portfolio->total_value > 0))
    return nullptr;
  OrderPtr order = portfolio->OrderPercent(Context().Timestamp(), symbol, price, fraction);
  if (order) ContextSnapshot::RefreshCurrent();
  return order;
}

// Opens or adds to a long position; sell_close is its counterpart. The two flags passed on when
// sending are open, then buy.
OrderPtr buy_open(const std::string& symbol, double price, int64_t qty) {
  if (SendingOrders()) return SendOrder("buy_open", symbol, price, qty, true, true);
  return Book("buy_open", "qty", &StrategyPortfolio::BuyOpen, symbol, price, qty, true, Report::kLongB,
              kBuySound);
}

// Opens a short position, so it is a sell for the fill rule and the sound, yet reports the short
// hold row. Its counterpart is buy_close.
OrderPtr sell_open(const std::string& symbol, double price, int64_t qty) {
  if (SendingOrders()) return SendOrder("sell_open", symbol, price, qty, true, false);
  return Book("sell_open", "qty", &StrategyPortfolio::SellOpen, symbol, price, qty, false, Report::kShortB,
              kSellSound);
}

OrderPtr sell_close(const std::string& symbol, double price, int64_t qty) {
  if (SendingOrders()) return SendOrder("sell_close", symbol, price, qty, false, false);
  return Book("sell_close", "qty", &StrategyPortfolio::SellClose, symbol, price, qty, false, Report::kLongC,
              kSellSound);
}

// Covers a short position: a buy for the fill rule and the sound, but a close on the short side
// for the report.
OrderPtr buy_close(const std::string& symbol, double price, int64_t qty) {
  if (SendingOrders()) return SendOrder("buy_close", symbol, price, qty, false, true);
  return Book("buy_close", "qty", &StrategyPortfolio::BuyClose, symbol, price, qty, true, Report::kShortC,
              kBuySound);
}

// Closes one particular opening lot, found by its order id, instead of letting the ledger choose.
// The lot itself tells the symbol and the side, so the script gives neither.
OrderPtr close_order(int64_t open_order_id, double price, int64_t qty) {
  if (SendingOrders()) return NotSent("close_order");
  if (!QuantityFits("close_order", "qty", qty)) return nullptr;
  if (open_order_id <= 0 || open_order_id > INT32_MAX) {
    spdlog::warn("close_order: open_order_id 无效 ({})", open_order_id);
    return nullptr;
  }
  StrategyPortfolio* portfolio = Ledger();
  if (portfolio == nullptr) return nullptr;
  std::vector<OpenHoldInfo> lots;
  portfolio->ListOpenLots("", lots);
  const auto lot = std::find_if(lots.begin(), lots.end(),
                                [&](const OpenHoldInfo& row) { return row.order_id == open_order_id; });
  if (lot == lots.end()) {
    spdlog::warn("close_order: 未找到可平的开仓单 open_order_id={}", open_order_id);
    return nullptr;
  }
  const int32_t remaining = lot->available_volume;
  // A quantity below 1 means the whole remainder. With 3 left, 0 asks for 3, 2 asks for 2, and 5
  // is refused below instead of being cut to 3.
  const int32_t requested = qty >= 1 ? static_cast<int32_t>(qty) : remaining;
  if (requested < 1 || remaining < requested) {
    spdlog::warn("close_order: 可平量不足 open_order_id={} 剩余={} 请求={}", open_order_id, remaining,
                 requested);
    return nullptr;
  }
  // A lot opened by a sell is short and has to be bought back, so this one flag picks the side for
  // the fill rule, the ledger method, the report and the sound.
  const bool short_lot = lot->buysell == 1;
  const std::string symbol = lot->symbol;
  // The symbol comes from a lot already in the ledger, so only the price is judged and KnownSymbol
  // is not asked.
  if (!FillPrice("close_order", symbol, price, short_lot)) return nullptr;
  OrderPtr order =
      short_lot ? portfolio->BuyCloseLot(Context().Timestamp(), symbol, price, requested, lot->order_id)
                : portfolio->SellCloseLot(Context().Timestamp(), symbol, price, requested, lot->order_id);
  AfterOrder(order, symbol, short_lot ? Report::kShortC : Report::kLongC, short_lot ? kBuySound : kSellSound);
  return order;
}

// Returns copies of the open lots as rows; their order_id is what close_order expects. Without a
// ledger the list is empty.
std::vector<OpenHoldInfo> get_open_orders(const std::string& symbol) {
  std::vector<OpenHoldInfo> rows;
  if (const StrategyPortfolio* portfolio = Ledger()) portfolio->ListOpenLots(symbol, rows);
  return rows;
}

}  // namespace quorvel::pyapi
