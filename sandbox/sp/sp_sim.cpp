// Simulated SP trading API: a shared library with the vendor's export names,
// written from what the gateway expects of it. One event thread delivers
// every callback in order; a ticker thread streams subscribed prices.
// Accounts, positions and prices come from sp_sim.yml beside the library or
// from the file named by SPSIM_CONFIG.

#include <dlfcn.h>
#include <sys/stat.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sp_sim_controls.h"
#include "spapi/sp_api.h"

// C linkage keeps the names unmangled for lookup by name, and default visibility exports them even
// when the library is built with hidden symbols.
#define SPSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Logged in place of the licence and the password, since SPSIM_CallLog hands the log out.
constexpr const char* kHidden = "(已隐藏)";

// Clears the whole field, then copies at most N - 1 bytes, so the text is always terminated. An
// 8-byte field given "ABCDEFGHIJ" keeps "ABCDEFG".
template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::strncpy(field, text.c_str(), N - 1);
}

// Bounded by the field's size, because a record from a caller may fill the field without a
// terminator.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// A null pointer becomes an empty text; building a std::string from null is undefined.
std::string Str(const char* text) {
  return text ? text : "";
}

constexpr int32_t kNoBuyingPower = 4005;

// `tick` is also the distance of the bid and the ask from `last`. `decimals` is passed on in price
// records and takes no part in the arithmetic.
struct Product {
  double last = 0;
  double tick = 1;
  int decimals = 0;
  double multiplier = 50;  // money per point of one contract
};

// The prev fields come from the configuration; the others add up fills, with buys and sells kept
// apart until BuyingPower nets them. SaveState writes the struct as raw bytes, so it must stay
// trivially copyable and a change of layout changes the file format.
struct Holding {
  int prev_qty = 0;
  char prev_side = 'B';
  double prev_amount = 0;
  int long_qty = 0;
  int short_qty = 0;
  double long_amount = 0;
  double short_amount = 0;
};

// Null until registered, so each delivery tests its pointer first.
struct Callbacks {
  SPApiLoginReply login = nullptr;
  SPApiConnectingReply connecting = nullptr;
  SPApiOrderReport order_report = nullptr;
  SPApiOrderRequestFailed request_failed = nullptr;
  SPApiAccountLoginReply account_login = nullptr;
  SPApiAccountInfoPush account_info = nullptr;
  SPApiPositionPush position = nullptr;
  SPApiPositionPush updated_position = nullptr;
  SPApiBalancePush balance = nullptr;
  SPApiTradeReport trade = nullptr;
  SPApiPriceUpdate price = nullptr;
};

// A return code imposed on one export by SPSIM_ForceReturn and used up by TakeForced.
struct Forced {
  int code = 0;
  int times = 0;  // 0: every call
};

// The whole simulated broker. An export locks mu, changes the state and posts closures holding
// copies of the records; the event thread runs them one by one without mu, so a callback may call
// an export again. Where locks nest, mu is taken before thread_mu_ and thread_mu_ before
// queue_mu_; log_mu_ comes last.
class Sim {
 public:
  ~Sim() { StopThreads(); }

  // Guards the controls and the account state below. The log has its own mutex, and next_rec_no
  // belongs to the event thread.
  std::mutex mu;
  Callbacks cb;
  std::vector<std::string> log;
  // Keyed by the export's name without its prefix, as in "AddOrder".
  std::map<std::string, Forced> forced;
  bool silent = false;
  // Each entry refuses one coming AddOrder, oldest first.
  std::deque<std::pair<int32_t, std::string>> failures;

  // Account state.
  bool initialized = false;
  bool logged_in = false;
  std::string user_id;
  std::string confirm_user_id;  // login confirms this id when set
  std::string account_no;
  double cash = 1'000'000;
  double margin_rate = 0.1;  // of a contract's value, held while it is open or resting
  std::map<std::string, Product> products;
  std::map<std::string, Holding> holdings;
  // Orders still working. One that is filled or deleted moves to `known`, so an order number is in
  // one of the two maps.
  std::map<int32_t, SPApiOrder> resting;  // by IntOrderNo
  std::map<int32_t, SPApiOrder> known;
  std::set<std::string> subscribed;
  bool books_loaded = false;  // this login read the books of an earlier process
  // Saved with the books, so a later process does not hand out a number again.
  int32_t next_order_no = 5001;
  int32_t next_trade_no = 1;
  // Advanced inside posted closures alone, which run on one thread, and so needs no lock. It is
  // not saved.
  int32_t next_rec_no = 1;
  // Zero or less stops the price pushes but not the watch on the market file.
  int price_interval_ms = 500;

  // Has its own mutex, so it can be called with or without mu held.
  void Log(std::string line) {
    std::lock_guard<std::mutex> lock(log_mu_);
    log.push_back(std::move(line));
  }
  std::string LogText() {
    std::lock_guard<std::mutex> lock(log_mu_);
    std::string out;
    for (const auto& l : log) out += l + "\n";
    return out;
  }
  void ClearLog() {
    std::lock_guard<std::mutex> lock(log_mu_);
    log.clear();
  }

  // Caller holds mu. True (and `code` set) when the export is forced.
  bool TakeForced(const std::string& name, int* code) {
    auto it = forced.find(name);
    if (it == forced.end()) return false;
    *code = it->second.code;
    // With times 2 the first call leaves 1, the second reaches 0 and removes the entry, and the
    // third behaves normally. A count of 0 is never lowered and lasts until SPSIM_Reset.
    if (it->second.times > 0 && --it->second.times == 0) forced.erase(it);
    return true;
  }

  // Starts the threads if they are not running. `fn` runs later and without mu, so it should
  // capture copies of records rather than references into the books.
  void Post(std::function<void()> fn) {
    EnsureThreads();
    {
      std::lock_guard<std::mutex> lock(queue_mu_);
      queue_.push_back(std::move(fn));
    }
    // Both threads wait on this condition, and waking just one could pick the ticker and leave the
    // job lying.
    queue_cv_.notify_all();
  }

  // busy_ covers a job already taken off the queue but still running. For the same reason a call
  // from inside a callback can only time out.
  bool WaitIdle(int timeout_ms) {
    std::unique_lock<std::mutex> lock(queue_mu_);
    return idle_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [this] { return queue_.empty() && !busy_; });
  }

  void EnsureThreads() {
    std::lock_guard<std::mutex> lock(thread_mu_);
    if (running_) return;
    {
      std::lock_guard<std::mutex> q(queue_mu_);
      // Cleared before the threads start, or they would see the earlier stop and leave at once.
      stop_ = false;
    }
    running_ = true;
    events_ = std::thread([this] { EventLoop(); });
    ticker_ = std::thread([this] { TickLoop(); });
  }

  // Drops callbacks not yet delivered. The caller must not hold mu: the ticker locks it, and the
  // join would never return.
  void StopThreads() {
    std::lock_guard<std::mutex> lock(thread_mu_);
    if (!running_) return;
    {
      std::lock_guard<std::mutex> q(queue_mu_);
      // Set under queue_mu_, so a thread between testing its condition and going to sleep cannot
      // miss it.
      stop_ = true;
      queue_.clear();
    }
    queue_cv_.notify_all();
    idle_cv_.notify_all();
    for (std::thread* t : {&events_, &ticker_}) {
      if (!t->joinable()) continue;
      // A callback may call SPAPI_Uninitialize, which brings the event thread here, and a thread
      // cannot join itself.
      if (t->get_id() == std::this_thread::get_id()) {
        t->detach();
      } else {
        t->join();
      }
    }
    running_ = false;
  }

  // Caller holds mu. Products and holdings are replaced, not merged. A file that is missing or
  // malformed is reported on stderr and what was read before the error stays, so SPAPI_Initialize
  // still succeeds.
  void LoadConfig() {
    std::string path = Str(std::getenv("SPSIM_CONFIG"));
    if (path.empty()) {
      Dl_info info{};
      // Asks the loader which file holds this code. "/a/lib.so" leads to "/a/sp_sim.yml", and a
      // bare "lib.so" to "./sp_sim.yml".
      if (dladdr(reinterpret_cast<void*>(&SimConfigAnchor), &info) && info.dli_fname) {
        std::string self = info.dli_fname;
        const auto slash = self.find_last_of('/');
        path = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/sp_sim.yml";
      }
    }
    if (const char* interval = std::getenv("SPSIM_PRICE_INTERVAL_MS"))
      price_interval_ms = std::atoi(interval);
    products.clear();
    holdings.clear();
    try {
      YAML::Node root = YAML::LoadFile(path);
      confirm_user_id = root["confirm_user_id"].as<std::string>("");
      // The environment variable wins, so the file's value counts only when it is unset.
      if (root["price_interval_ms"] && !std::getenv("SPSIM_PRICE_INTERVAL_MS")) {
        price_interval_ms = root["price_interval_ms"].as<int>();
      }
      for (const auto& p : root["prices"]) {
        Product product;
        product.last = p.second["last"].as<double>(0);
        product.tick = p.second["tick"].as<double>(1);
        product.decimals = p.second["decimals"].as<int>(0);
        product.multiplier = p.second["multiplier"].as<double>(50);
        products[p.first.as<std::string>()] = product;
      }
      // Only the first account in the list is used.
      if (root["accounts"] && root["accounts"].IsSequence() && root["accounts"].size() > 0) {
        const auto account = root["accounts"][0];
        account_no = account["account_no"].as<std::string>("");
        cash = account["cash"].as<double>(1'000'000);
        margin_rate = account["margin_rate"].as<double>(0.1);
        for (const auto& pos : account["positions"]) {
          Holding h;
          h.prev_qty = pos["qty"].as<int>(0);
          h.prev_side = pos["side"].as<std::string>("B").c_str()[0];
          // The total, not the unit price: 2 contracts at 20000 give 40000.
          h.prev_amount = pos["price"].as<double>(0) * h.prev_qty;
          holdings[pos["prod_code"].as<std::string>()] = h;
        }
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "spsim: %s: %s\n", path.c_str(), e.what());
    }
  }

  // Empty because only its address is used, to find the library's own path.
  static void SimConfigAnchor() {}

  // ---- records (caller holds mu)

  SPApiPrice PriceRecord(const std::string& prod) {
    // One level on each side: last 20000 with tick 1 gives a bid of 19999 and an ask of 20001, 10
    // each. An unknown product yields a record with just its code and zeros.
    SPApiPrice price{};
    CopyText(price.ProdCode, prod);
    auto it = products.find(prod);
    if (it == products.end()) return price;
    const Product& p = it->second;
    price.Bid[0] = p.last - p.tick;
    price.Ask[0] = p.last + p.tick;
    price.BidQty[0] = price.AskQty[0] = 10;
    price.Last[0] = p.last;
    price.DecInPrice = static_cast<uint8_t>(p.decimals);
    return price;
  }

  SPApiPos PositionRecord(const std::string& prod, const Holding& h) {
    SPApiPos pos{};
    pos.Qty = h.prev_qty;
    pos.LongShort = h.prev_side;
    pos.TotalAmt = h.prev_amount;
    pos.LongQty = h.long_qty;
    pos.ShortQty = h.short_qty;
    pos.LongTotalAmt = h.long_amount;
    pos.ShortTotalAmt = h.short_amount;
    // Until an account number is known, the user id stands in for it.
    CopyText(pos.AccNo, account_no.empty() ? user_id : account_no);
    CopyText(pos.ProdCode, prod);
    return pos;
  }

  SPApiAccInfo AccountInfo() {
    SPApiAccInfo info{};
    info.Amounts[0] = cash;  // NAV
    info.Amounts[1] = cash;  // buying power
    info.Amounts[2] = cash;  // cash balance
    CopyText(info.AccNo, account_no.empty() ? user_id : account_no);
    CopyText(info.BaseCcy, "HKD");
    return info;
  }

  // Funds, then every position: after login and after an account login.
  void PostAccountState() {
    // Everything is copied now, under the caller's lock, and delivered by one closure, so no other
    // callback comes between the funds and the positions.
    SPApiAccInfo info = AccountInfo();
    SPApiAccBal bal{};
    bal.CashBf = cash;
    CopyText(bal.Ccy, "HKD");
    std::vector<SPApiPos> positions;
    for (const auto& [prod, h] : holdings) positions.push_back(PositionRecord(prod, h));
    Post([this, info, bal, positions]() mutable {
      if (cb.account_info) cb.account_info(&info);
      if (cb.balance) cb.balance(&bal);
      for (auto& pos : positions) {
        Log("→AccountPositionPush(" + FieldText(pos.ProdCode) + ")");
        if (cb.position) cb.position(&pos);
      }
    });
  }

  // ---- the broker's books outside the gateway's process (caller holds mu)

  // "$SPSIM_STATE_DIR/<user id>.state" when the folder is set; else the books live and die with the process.
  std::string StatePath() const {
    // An empty path switches saving and loading off. The file is named by user id, so the id must
    // be settled before this is used.
    const std::string dir = Str(std::getenv("SPSIM_STATE_DIR"));
    if (dir.empty() || user_id.empty()) return "";
    return dir + "/" + user_id + ".state";
  }

  static constexpr char kStateMagic[8] = {'S', 'P', 'S', 'I', 'M', 'S', '1', '\0'};
  // The two counts let LoadState work out the exact file size before it reads on. `orders` covers
  // resting and known together.
  struct StateHead {
    char magic[8];
    int32_t next_order_no;
    int32_t next_trade_no;
    double cash;
    uint32_t orders;
    uint32_t holdings;
  };
  struct StateHolding {
    char prod[32];
    Holding holding;
  };

  // Caller holds mu. Writes the head, then each order as a flag byte and its raw struct, then the
  // holdings. Raw structs tie the file to this build's layout.
  void SaveState() const {
    const std::string path = StatePath();
    if (path.empty()) return;
    std::string bytes;
    StateHead head{};
    std::memcpy(head.magic, kStateMagic, sizeof head.magic);
    head.next_order_no = next_order_no;
    head.next_trade_no = next_trade_no;
    head.cash = cash;
    head.orders = static_cast<uint32_t>(resting.size() + known.size());
    head.holdings = static_cast<uint32_t>(holdings.size());
    bytes.append(reinterpret_cast<const char*>(&head), sizeof head);
    for (const auto* book : {&resting, &known}) {
      // Tells LoadState which map the order goes back to: 1 for resting, 0 for known.
      const char working = book == &resting ? 1 : 0;
      for (const auto& [no, order] : *book) {
        bytes.push_back(working);
        bytes.append(reinterpret_cast<const char*>(&order), sizeof order);
      }
    }
    for (const auto& [prod, h] : holdings) {
      StateHolding item{};
      CopyText(item.prod, prod);
      item.holding = h;
      bytes.append(reinterpret_cast<const char*>(&item), sizeof item);
    }
    // Written whole and renamed: a process killed mid-write leaves the last books.
    const std::string temp = path + ".tmp";
    if (FILE* out = std::fopen(temp.c_str(), "wb")) {
      const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
      // The close is checked too, because buffered data may fail to reach the disk only then. On
      // any failure the previous file stays in place.
      if (std::fclose(out) == 0 && written) std::rename(temp.c_str(), path.c_str());
    }
  }

  // True when the books were read back; the configured account stays otherwise.
  bool LoadState() {
    // Caller holds mu. Nothing in memory changes until the file has passed the checks on its head
    // and size.
    const std::string path = StatePath();
    if (path.empty()) return false;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    std::string bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, n);
    std::fclose(in);
    StateHead head{};
    if (bytes.size() < sizeof head) return false;
    std::memcpy(&head, bytes.data(), sizeof head);
    // The size must match exactly, so a file cut short or one with structs of another size is
    // refused as a whole.
    const size_t need =
        sizeof head + head.orders * (1 + sizeof(SPApiOrder)) + head.holdings * sizeof(StateHolding);
    if (std::memcmp(head.magic, kStateMagic, sizeof head.magic) != 0 || bytes.size() != need) return false;
    resting.clear();
    known.clear();
    holdings.clear();
    size_t at = sizeof head;
    for (uint32_t i = 0; i < head.orders; ++i) {
      const bool working = bytes[at] != 0;
      SPApiOrder order;
      // Copied out byte by byte because the flag bytes leave the records unaligned.
      std::memcpy(&order, bytes.data() + at + 1, sizeof order);
      at += 1 + sizeof order;
      (working ? resting : known)[order.IntOrderNo] = order;
    }
    for (uint32_t i = 0; i < head.holdings; ++i) {
      StateHolding item;
      std::memcpy(&item, bytes.data() + at, sizeof item);
      at += sizeof item;
      holdings[FieldText(item.prod)] = item.holding;
    }
    next_order_no = head.next_order_no;
    next_trade_no = head.next_trade_no;
    cash = head.cash;
    return true;
  }

  // After a login, as a broker does for a client that reconnects: every
  // working order as an order report, every traded one as its last
  // (cumulative) trade report, every deleted one as deleted.
  void PostOrderBook() {
    // Caller holds mu. The reports are queued in order-number order, working orders first, then
    // the finished ones.
    for (const auto& [no, order] : resting) PostOrderReport(order);
    for (const auto& [no, order] : known) {
      if (order.TradedQty > 0) {
        // The order's own price serves as the trade price, since FillAll fills at the limit.
        PostTradeReport(order, order.Price);
      } else {
        PostOrderReport(order);
      }
    }
  }

  void PostOrderReport(const SPApiOrder& order) {
    // Takes a copy, because the order may change or leave its map before the event thread gets
    // here. It is mutable as the callback wants a non-const pointer.
    Post([this, o = order]() mutable {
      SPApiOrder& order = o;
      Log("→OrderReport(" + std::to_string(order.IntOrderNo) + "," + std::to_string(order.Status) + ")");
      if (cb.order_report) cb.order_report(next_rec_no++, &order);
    });
  }

  // One fill of `qty` at `price`: the order report then its trade report.
  void Fill(SPApiOrder& order, int qty, double price) {
    // Caller holds mu. The quantity and the status are updated first because the trade record
    // copies both: status 9 when nothing is left, 8 otherwise.
    order.TradedQty += qty;
    order.Status = order.TradedQty >= order.Qty ? 9 : 8;
    SPApiTrade trade = TradeRecord(order, qty, price);
    // Creates an empty holding for a product not held so far.
    Holding& h = holdings[FieldText(order.ProdCode)];
    if (order.BuySell == 'B') {
      h.long_qty += qty;
      h.long_amount += qty * price;
    } else {
      h.short_qty += qty;
      h.short_amount += qty * price;
    }
    // The position and the funds are captured as they stand after this fill, so a second fill
    // queued right behind does not show in the first report.
    SPApiPos pos = PositionRecord(FieldText(order.ProdCode), h);
    SPApiAccInfo info = AccountInfo();
    PostOrderReport(order);
    Post([this, trade, pos, info]() mutable {
      Log("→TradeReport(" + std::to_string(trade.IntOrderNo) + "," + std::to_string(trade.Status) + "," +
          std::to_string(trade.TradedQty) + ")");
      if (cb.trade) cb.trade(next_rec_no++, &trade);
      if (cb.updated_position) cb.updated_position(&pos);
      if (cb.account_info) cb.account_info(&info);
    });
  }

  // The order's trades so far as one report (cumulative quantities).
  void PostTradeReport(const SPApiOrder& order, double price) {
    // The replayed report takes a new trade number.
    SPApiTrade trade = TradeRecord(order, order.TradedQty, price);
    Post([this, trade]() mutable {
      Log("→TradeReport(" + std::to_string(trade.IntOrderNo) + "," + std::to_string(trade.Status) + "," +
          std::to_string(trade.TradedQty) + ")");
      if (cb.trade) cb.trade(next_rec_no++, &trade);
    });
  }

  SPApiTrade TradeRecord(const SPApiOrder& order, int qty, double price) {
    SPApiTrade trade = TradeOf(order, qty, price);
    // Every report built here uses up a number; DayTrades calls TradeOf directly to avoid that.
    trade.TradeNo = next_trade_no++;
    return trade;
  }

  // The record of a fill of `qty` (cumulative quantities from `order`), without a trade number.
  static SPApiTrade TradeOf(const SPApiOrder& order, int qty, double price) {
    SPApiTrade trade{};
    trade.Price = price;
    trade.AvgTradedPrice = price;
    trade.OrderPrice = order.Price;
    // `Qty` is this fill and `TradedQty` the running total: the second fill of a 5-lot order split
    // 2 and 3 has Qty 3 and TradedQty 5.
    trade.Qty = qty;
    trade.TradedQty = order.TradedQty;
    trade.TotalQty = order.Qty;
    trade.IntOrderNo = order.IntOrderNo;
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    trade.TradeDate =
        static_cast<uint32_t>((local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday);
    // Digits packed as HHMMSS in local time: 09:05:07 becomes 90507.
    trade.TradeTime = static_cast<uint32_t>(local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec);
    // The lengths come from the trade's fields, so the order's fields of the same name must be at
    // least as long.
    std::memcpy(trade.AccNo, order.AccNo, sizeof trade.AccNo);
    std::memcpy(trade.ProdCode, order.ProdCode, sizeof trade.ProdCode);
    std::memcpy(trade.Initiator, order.Initiator, sizeof trade.Initiator);
    std::memcpy(trade.Ref, order.Ref, sizeof trade.Ref);
    std::memcpy(trade.Ref2, order.Ref2, sizeof trade.Ref2);
    std::memcpy(trade.ClOrderId, order.ClOrderId, sizeof trade.ClOrderId);
    trade.BuySell = order.BuySell;
    trade.OpenClose = order.OpenClose;
    trade.Status = order.Status;
    trade.DecInPrice = order.DecInPrice;
    return trade;
  }

  // A limit must reach the other side of the book. With last 20000 and tick 1, a buy at 20001
  // fills at once and one at 20000 rests. The 1e-9 absorbs rounding. A product that is unknown or
  // has no price never fills here.
  bool Marketable(const SPApiOrder& order) {
    auto it = products.find(FieldText(order.ProdCode));
    if (it == products.end() || it->second.last <= 0) return false;
    const Product& p = it->second;
    return order.BuySell == 'B' ? order.Price >= p.last + p.tick - 1e-9
                                : order.Price <= p.last - p.tick + 1e-9;
  }

  // Two contracts at 20000 with multiplier 50 and rate 0.1 hold 2 * 20000 * 50 * 0.1 = 200000. An
  // unknown product holds nothing.
  double Margin(const std::string& prod, double qty) const {
    auto it = products.find(prod);
    if (it == products.end()) return 0;
    return std::abs(qty) * it->second.last * it->second.multiplier * margin_rate;
  }

  // Cash less the margin of open positions and resting orders.
  double BuyingPower() const {
    // Caller holds mu. Positions are netted within a product, so 3 bought and 1 sold hold margin
    // for 2. Resting orders are added in full, even those that would reduce a position.
    double used = 0;
    for (const auto& [prod, h] : holdings) {
      const double prev = h.prev_side == 'B' ? h.prev_qty : -h.prev_qty;
      used += Margin(prod, prev + h.long_qty - h.short_qty);
    }
    for (const auto& [no, order] : resting)
      used += Margin(FieldText(order.ProdCode), order.Qty - order.TradedQty);
    return cash - used;
  }

  // A marketable limit fills in two steps when it can (part, then the rest).
  void FillAll(SPApiOrder& order) {
    // Caller holds mu. Five lots fill as 5 / 2 = 2 and then 3, giving a partial and a final
    // report. A single lot fills once.
    const int remaining = order.Qty - order.TradedQty;
    if (remaining <= 0) return;
    if (remaining >= 2) {
      Fill(order, remaining / 2, order.Price);
    }
    // Worked out again, because the first Fill raised TradedQty.
    Fill(order, order.Qty - order.TradedQty, order.Price);
  }

  // Caller holds mu and saves the books afterwards. A resting order fills once `last` touches its
  // limit, without the tick that Marketable asks for: a buy at 20000 fills at last 20000. Orders
  // taken while silent rest here too and fill the same way.
  void Reprice(const std::string& prod) {
    auto product = products.find(prod);
    if (product == products.end()) return;
    const double last = product->second.last;
    for (auto it = resting.begin(); it != resting.end();) {
      SPApiOrder& order = it->second;
      const bool reached = FieldText(order.ProdCode) == prod &&
                           (order.BuySell == 'B' ? last <= order.Price + 1e-9 : last >= order.Price - 1e-9);
      if (!reached) {
        ++it;
        continue;
      }
      FillAll(order);
      // Copied before the erase, which ends the life of the reference.
      known[order.IntOrderNo] = order;
      it = resting.erase(it);
    }
  }

 private:
  // Delivers one job at a time, which is what keeps callbacks in the order they were posted.
  void EventLoop() {
    std::unique_lock<std::mutex> lock(queue_mu_);
    while (true) {
      queue_cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      // Checked before the queue, so a stop wins over waiting jobs.
      if (stop_) break;
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      // Released while the job runs, since a callback may call an export that posts again.
      lock.unlock();
      fn();
      lock.lock();
      busy_ = false;
      if (queue_.empty()) idle_cv_.notify_all();
    }
    // Wakes anyone in WaitIdle when the loop ends.
    busy_ = false;
    idle_cv_.notify_all();
  }

  void TickLoop() {
    std::unique_lock<std::mutex> lock(queue_mu_);
    while (!stop_) {
      // With pushes off it still wakes each second to look at the market file.
      const int interval = price_interval_ms > 0 ? price_interval_ms : 1000;
      // The condition tests stop_ alone, so the wake-ups meant for the event thread do not shorten
      // the interval.
      queue_cv_.wait_for(lock, std::chrono::milliseconds(interval), [this] { return stop_; });
      if (stop_) continue;
      // FollowMarketFile locks mu, and exports lock queue_mu_ while holding mu. Keeping queue_mu_
      // here would take the two in the opposite order and could deadlock.
      lock.unlock();
      FollowMarketFile();
      lock.lock();
      if (price_interval_ms <= 0) continue;
      lock.unlock();
      std::vector<SPApiPrice> prices;
      {
        std::lock_guard<std::mutex> g(mu);
        // Records are copied under mu and posted after it is released. A product never configured
        // is pushed with zero prices.
        for (const auto& prod : subscribed) prices.push_back(PriceRecord(prod));
      }
      for (auto& price : prices) {
        Post([this, price]() mutable {
          if (cb.price) cb.price(&price);
        });
      }
      lock.lock();
    }
  }

  // "<state dir>/market.yml" ({prod: last}): the market moving while no
  // gateway runs or from outside its process; read again whenever it changes.
  void FollowMarketFile() {
    const std::string dir = Str(std::getenv("SPSIM_STATE_DIR"));
    if (dir.empty()) return;
    const std::string path = dir + "/market.yml";
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return;
    // Nanoseconds together with the size catch two writes within the same second.
    const auto stamp = std::make_pair(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    if (stamp == market_stamp_ && info.st_size == market_size_) return;
    // Noted before parsing, so a malformed file is reported once and not again until it changes.
    market_stamp_ = stamp;
    market_size_ = info.st_size;
    std::map<std::string, double> lasts;
    try {
      // The whole file is read before any price is touched, so an error leaves the market as it
      // was.
      for (const auto& p : YAML::LoadFile(path)) lasts[p.first.as<std::string>()] = p.second.as<double>();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "spsim: %s: %s\n", path.c_str(), e.what());
      return;
    }
    std::lock_guard<std::mutex> g(mu);
    if (!logged_in) return;
    for (const auto& [prod, last] : lasts) {
      // A product not seen before is created with the default tick, multiplier and decimals.
      products[prod].last = last;
      Reprice(prod);
    }
    SaveState();
  }

  // Used by the ticker thread alone, hence no lock. A size of -1 matches no file, so the first one
  // found is read.
  std::pair<long, long> market_stamp_{0, 0};
  long market_size_ = -1;
  std::mutex log_mu_;
  // Guards running_ and the two thread objects, so starts and stops cannot overlap.
  std::mutex thread_mu_;
  std::mutex queue_mu_;
  std::condition_variable queue_cv_;
  std::condition_variable idle_cv_;
  std::deque<std::function<void()>> queue_;
  bool stop_ = false;
  bool busy_ = false;
  bool running_ = false;
  std::thread events_;
  std::thread ticker_;
};

// Built on first use, and its destructor stops the threads when the process exits or the library
// is unloaded.
Sim& S() {
  static Sim sim;
  return sim;
}

// One line for the call log. The price has six significant digits, so 20001.5 stays whole while
// 123456.7 shows as 123457. An unset side prints as '?' instead of putting a zero byte in the
// text.
std::string Describe(const SPApiOrder& o) {
  char price[64];
  std::snprintf(price, sizeof price, "%g", o.Price);
  return FieldText(o.ProdCode) + "," + std::string(1, o.BuySell ? o.BuySell : '?') + "," +
         std::to_string(o.Qty) + "@" + price + ",Ref=" + FieldText(o.Ref) + ",Ref2=" + FieldText(o.Ref2) +
         ",AccNo=" + FieldText(o.AccNo);
}

}  // namespace

// ---------------------------------------------------------------- registration

#define SPSIM_REGISTER(export_name, type, member) \
  SPSIM_EXPORT void export_name(type callback) {  \
    std::lock_guard<std::mutex> lock(S().mu);     \
    S().cb.member = callback;                     \
  }

// Each line below becomes one exported setter that stores the pointer under mu. Registering again
// replaces the callback, and null turns it off.
SPSIM_REGISTER(SPAPI_RegisterLoginReply, SPApiLoginReply, login)
SPSIM_REGISTER(SPAPI_RegisterConnectingReply, SPApiConnectingReply, connecting)
SPSIM_REGISTER(SPAPI_RegisterOrderReport, SPApiOrderReport, order_report)
SPSIM_REGISTER(SPAPI_RegisterOrderRequestFailed, SPApiOrderRequestFailed, request_failed)
#ifndef SPSIM_LITE
SPSIM_REGISTER(SPAPI_RegisterAccountLoginReply, SPApiAccountLoginReply, account_login)
#endif
SPSIM_REGISTER(SPAPI_RegisterAccountInfoPush, SPApiAccountInfoPush, account_info)
SPSIM_REGISTER(SPAPI_RegisterAccountPositionPush, SPApiPositionPush, position)
SPSIM_REGISTER(SPAPI_RegisterUpdatedAccountPositionPush, SPApiPositionPush, updated_position)
SPSIM_REGISTER(SPAPI_RegisterUpdatedAccountBalancePush, SPApiBalancePush, balance)
SPSIM_REGISTER(SPAPI_RegisterTradeReport, SPApiTradeReport, trade)
SPSIM_REGISTER(SPAPI_RegisterApiPriceUpdate, SPApiPriceUpdate, price)

// ---------------------------------------------------------------- session

SPSIM_EXPORT int SPAPI_SetLanguageId(int language) {
  S().Log("SetLanguageId(" + std::to_string(language) + ")");
  return 0;
}

// The call is logged before a forced code is looked up, so forced calls show in the log as well. A
// forced return leaves the state untouched.
SPSIM_EXPORT int SPAPI_Initialize() {
  Sim& s = S();
  s.Log("Initialize()");
  std::lock_guard<std::mutex> lock(s.mu);
  int code = 0;
  if (s.TakeForced("Initialize", &code)) return code;
  s.LoadConfig();
  s.initialized = true;
  s.EnsureThreads();
  return 0;
}

// Of all this only the user id is kept; the host, port, licence and password are not checked.
SPSIM_EXPORT void SPAPI_SetLoginInfo(char* host, int port, char* license, char* app_id, char* user_id,
                                     char* password) {
  Sim& s = S();
  (void)license;
  (void)password;
  s.Log("SetLoginInfo(" + Str(host) + "," + std::to_string(port) + "," + kHidden + "," + Str(app_id) + "," +
        Str(user_id) + "," + kHidden + ")");
  std::lock_guard<std::mutex> lock(s.mu);
  s.user_id = Str(user_id);
}

// Returns before the login is complete. logged_in turns true on the event thread just before the
// reply, so calls that need a login get -1 until then.
SPSIM_EXPORT int SPAPI_Login() {
  Sim& s = S();
  s.Log("Login()");
  std::lock_guard<std::mutex> lock(s.mu);
  int code = 0;
  if (s.TakeForced("Login", &code)) return code;
  if (!s.initialized) return -1;
  const std::string confirmed = s.confirm_user_id.empty() ? s.user_id : s.confirm_user_id;
  s.user_id = confirmed;
  // Comes after the id is settled, because the file is named by it, and before PostAccountState,
  // which reports the holdings just loaded.
  s.books_loaded = s.LoadState();
  s.Post([&s, confirmed] {
    {
      // Released before the callbacks, as a client may well call an export from its login reply
      // and that locks mu.
      std::lock_guard<std::mutex> g(s.mu);
      s.logged_in = true;
      s.user_id = confirmed;
    }
    s.Log("→LoginReply(" + confirmed + ",0)");
    std::string id = confirmed;
    char empty[1] = {0};
    if (s.cb.login) s.cb.login(id.data(), 0, empty);
    for (int host : {80, 81, 83, 88}) {
      s.Log("→ConnectingReply(" + std::to_string(host) + ",2)");
      if (s.cb.connecting) s.cb.connecting(host, 2);
    }
  });
  // Queued behind the login closure, so the client hears of the login before its funds and
  // positions.
  s.PostAccountState();
  return 0;
}

// Ends the subscriptions but keeps the orders and holdings in memory. Callbacks already queued are
// still delivered.
SPSIM_EXPORT int SPAPI_Logout(char* user_id) {
  Sim& s = S();
  s.Log("Logout(" + Str(user_id) + ")");
  std::lock_guard<std::mutex> lock(s.mu);
  int code = 0;
  if (s.TakeForced("Logout", &code)) return code;
  s.logged_in = false;
  s.subscribed.clear();
  return 0;
}

// Refused with -1 while logged in, so SPAPI_Logout has to come first.
SPSIM_EXPORT int SPAPI_Uninitialize(char* user_id) {
  Sim& s = S();
  s.Log("Uninitialize(" + Str(user_id) + ")");
  {
    std::lock_guard<std::mutex> lock(s.mu);
    int code = 0;
    if (s.TakeForced("Uninitialize", &code)) return code;
    if (s.logged_in) return -1;
    s.initialized = false;
  }
  // Outside the lock above, because the ticker may need mu to finish its round before it can be
  // joined.
  s.StopThreads();
  return 0;
}

#ifndef SPSIM_LITE
// Queues the reply, then funds and positions, then the earlier orders, and returns without waiting
// for any of them.
SPSIM_EXPORT int SPAPI_AccountLogin(char* user_id, char* acc_no) {
  Sim& s = S();
  s.Log("AccountLogin(" + Str(user_id) + "," + Str(acc_no) + ")");
  std::lock_guard<std::mutex> lock(s.mu);
  int code = 0;
  if (s.TakeForced("AccountLogin", &code)) return code;
  if (!s.logged_in) return -1;
  s.account_no = Str(acc_no);
  const std::string acc = s.account_no;
  s.Post([&s, acc] {
    s.Log("→AccountLoginReply(" + acc + ",0)");
    std::string a = acc;
    char empty[1] = {0};
    if (s.cb.account_login) s.cb.account_login(a.data(), 0, empty);
  });
  s.PostAccountState();
  // Orders are replayed only when this login read them from a file; in a process without saved
  // books the client has heard of them already.
  if (s.books_loaded) s.PostOrderBook();
  return 0;
}

// Mode 1 subscribes and any other value unsubscribes. Subscribing twice still gives one push per
// tick, and the product code is not checked.
SPSIM_EXPORT int SPAPI_SubscribePrice(char* user_id, char* prod_code, int mode) {
  Sim& s = S();
  s.Log("SubscribePrice(" + Str(user_id) + "," + Str(prod_code) + "," + std::to_string(mode) + ")");
  std::lock_guard<std::mutex> lock(s.mu);
  int code = 0;
  if (s.TakeForced("SubscribePrice", &code)) return code;
  if (!s.logged_in) return -1;
  if (mode == 1) {
    s.subscribed.insert(Str(prod_code));
  } else {
    s.subscribed.erase(Str(prod_code));
  }
  return 0;
}

// Answers at once from the current price, with no subscription needed. A null pointer or an
// unknown product gives -3.
SPSIM_EXPORT int SPAPI_GetPriceByCode(char* user_id, char* prod_code, SPApiPrice* price) {
  Sim& s = S();
  s.Log("GetPriceByCode(" + Str(user_id) + "," + Str(prod_code) + ")");
  std::lock_guard<std::mutex> lock(s.mu);
  int code = 0;
  if (s.TakeForced("GetPriceByCode", &code)) return code;
  if (!price || s.products.count(Str(prod_code)) == 0) return -3;
  *price = s.PriceRecord(Str(prod_code));
  return 0;
}
#endif

// ---------------------------------------------------------------- orders

SPSIM_EXPORT int SPAPI_AddOrder(SPApiOrder* order) {
  // The return value says whether the request was taken; what becomes of the order comes through
  // callbacks. The checks run in a fixed sequence: forced code, login and initiator, price,
  // injected failure, silence, margin.
  Sim& s = S();
  if (!order) return -3;
  s.Log("AddOrder(" + Describe(*order) + ")");
  std::lock_guard<std::mutex> lock(s.mu);
  int code = 0;
  const bool forced = s.TakeForced("AddOrder", &code);
  // A negative forced code refuses the order. Zero or a positive one lets it run its course and
  // only replaces the return value.
  if (forced && code < 0) return code;
  if (!s.logged_in || FieldText(order->Initiator) != s.user_id) return -1;
  // No book holds a price that is not a number.
  if (!std::isfinite(order->Price) || (order->Price <= 0 && order->OrderType == 0)) return -3;
  // Works on a copy, so the caller's struct is unchanged and the new order number is learned from
  // the callbacks.
  SPApiOrder o = *order;
  o.IntOrderNo = s.next_order_no++;
  o.TotalQty = o.Qty;
  o.TradedQty = 0;
  CopyText(o.ClOrderId, "SIM" + std::to_string(o.IntOrderNo));
  if (!s.failures.empty()) {
    // An injected failure uses up an order number but leaves nothing in the books, and the call
    // itself still reports success.
    auto [err, text] = s.failures.front();
    s.failures.pop_front();
    s.Post([&s, o, err, text]() mutable {
      s.Log("→OrderRequestFailed(1," + std::to_string(err) + ")");
      std::string t = text;
      if (s.cb.request_failed) s.cb.request_failed(1, &o, err, t.data());
    });
    return forced ? code : 0;
  }
  if (s.silent) {
    // Kept and saved without any report. This comes before the margin check, so a silent order is
    // not refused for lack of funds.
    s.resting[o.IntOrderNo] = o;
    s.SaveState();
    return forced ? code : 0;
  }
  // As a broker would: an order whose margin exceeds the buying power is refused.
  if (s.Margin(FieldText(o.ProdCode), o.Qty) > s.BuyingPower() + 1e-9) {
    // The order is not booked yet at this point, so its own margin is not counted in the buying
    // power it is compared with.
    s.Post([&s, o]() mutable {
      s.Log("→OrderRequestFailed(1," + std::to_string(kNoBuyingPower) + ")");
      std::string text = "购买力不足";
      if (s.cb.request_failed) s.cb.request_failed(1, &o, kNoBuyingPower, text.data());
    });
    return forced ? code : 0;
  }
  o.Status = 1;
  // Queued before any fill, so the client sees the order accepted before it trades.
  s.PostOrderReport(o);
  if (s.Marketable(o)) {
    s.FillAll(o);
    // Stored after FillAll, so the copy carries the final quantity and status.
    s.known[o.IntOrderNo] = o;
  } else {
    s.resting[o.IntOrderNo] = o;
  }
  s.SaveState();
  return forced ? code : 0;
}

// Finds the order by its number alone; the product and the client order id are only logged. An
// order that is filled, deleted or unknown gives -2.
SPSIM_EXPORT int SPAPI_DeleteOrderBy(char* user_id, char* acc_no, int32_t int_order_no, char* prod_code,
                                     char* cl_order_id) {
  Sim& s = S();
  s.Log("DeleteOrderBy(" + Str(user_id) + "," + Str(acc_no) + "," + std::to_string(int_order_no) + "," +
        Str(prod_code) + "," + Str(cl_order_id) + ")");
  std::lock_guard<std::mutex> lock(s.mu);
  int code = 0;
  if (s.TakeForced("DeleteOrderBy", &code)) return code;
  if (!s.logged_in) return -1;
  auto it = s.resting.find(int_order_no);
  if (it == s.resting.end()) return -2;
  // A silent library takes the cancel and never answers: the order stays.
  if (s.silent) return 0;
  SPApiOrder o = it->second;
  s.resting.erase(it);
  // Two reports follow, first with status 6 and then with 10. Each post takes its own copy, so the
  // second change does not reach the first report.
  o.Status = 6;
  s.PostOrderReport(o);
  o.Status = 10;
  s.PostOrderReport(o);
  // Stored with status 10, which is what a later query or replay shows. A fill before the cancel
  // would still be in its traded quantity.
  s.known[o.IntOrderNo] = o;
  s.SaveState();
  return 0;
}

// ---------------------------------------------------------------- the day's books

namespace {

// Every order of the day in order-number order; caller holds mu.
std::vector<SPApiOrder> DayOrders(Sim& s) {
  // Copying into one map sorts finished and working orders together by number.
  std::map<int32_t, SPApiOrder> all = s.known;
  for (const auto& [no, order] : s.resting) all[no] = order;
  std::vector<SPApiOrder> out;
  for (const auto& [no, order] : all) out.push_back(order);
  return out;
}

// One record per order that traded: its fills so far (the books keep no separate trade list).
std::vector<SPApiTrade> DayTrades(Sim& s) {
  // Caller holds mu. An order of 5 filled as 2 and 3 gives one record of 5.
  std::vector<SPApiTrade> out;
  for (const auto& order : DayOrders(s)) {
    if (order.TradedQty <= 0) continue;
    SPApiTrade trade = Sim::TradeOf(order, order.TradedQty, order.Price);
    // The order number serves as the trade number, so repeated queries return the same one and
    // next_trade_no does not move.
    trade.TradeNo = order.IntOrderNo;
    out.push_back(trade);
  }
  return out;
}

// Shared by the count and array exports. `read` builds the records under mu, and a null `out`
// means that only their number is wanted.
template <typename Record, typename Read>
int Query(const char* name, char* user_id, char* acc_no, Record* out, Read read) {
  Sim& s = S();
  s.Log(std::string(name) + "(" + Str(user_id) + "," + Str(acc_no) + ")");
  std::lock_guard<std::mutex> lock(s.mu);
  int code = 0;
  if (s.TakeForced(name, &code)) return code;
  if (!s.logged_in) return -1;
  const auto records = read(s);
  // The array's size is not passed in, so the caller must provide room for every record, including
  // orders added since it asked for the count.
  if (out) std::copy(records.begin(), records.end(), out);
  return static_cast<int>(records.size());
}

}  // namespace

SPSIM_EXPORT int SPAPI_GetOrderCount(char* user_id, char* acc_no) {
  // The record type is spelled out because it cannot be deduced from a null pointer.
  return Query<SPApiOrder>("GetOrderCount", user_id, acc_no, nullptr, DayOrders);
}

SPSIM_EXPORT int SPAPI_GetOrdersByArray(char* user_id, char* acc_no, SPApiOrder* orders) {
  if (!orders) return -3;
  return Query("GetOrdersByArray", user_id, acc_no, orders, DayOrders);
}

SPSIM_EXPORT int SPAPI_GetTradeCount(char* user_id, char* acc_no) {
  return Query<SPApiTrade>("GetTradeCount", user_id, acc_no, nullptr, DayTrades);
}

SPSIM_EXPORT int SPAPI_GetAllTradesByArray(char* user_id, char* acc_no, SPApiTrade* trades) {
  if (!trades) return -3;
  return Query("GetAllTradesByArray", user_id, acc_no, trades, DayTrades);
}

// ---------------------------------------------------------------- test controls

SPSIM_EXPORT void SPSIM_Reset() {
  // Clears the test controls and the log only; the login, books, prices and queued callbacks stay
  // as they are.
  Sim& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.forced.clear();
  s.failures.clear();
  s.silent = false;
  s.ClearLog();
}

SPSIM_EXPORT void SPSIM_ForceReturn(const char* name, int code, int times) {
  std::lock_guard<std::mutex> lock(S().mu);
  // Replaces an earlier entry for the same name, including what was left of its count.
  S().forced[Str(name)] = Forced{code, times};
}

SPSIM_EXPORT void SPSIM_SetSilentOrders(int silent) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().silent = silent != 0;
}

SPSIM_EXPORT void SPSIM_FailNextOrder(int32_t err_code, const char* err_msg) {
  // Calls add up: two of them fail the next two orders that pass the earlier checks.
  std::lock_guard<std::mutex> lock(S().mu);
  S().failures.emplace_back(err_code, Str(err_msg));
}

SPSIM_EXPORT void SPSIM_QueueOrderReport(const SPApiOrder* order) {
  // Delivers the report as given, without touching the books, so a test can send one that matches
  // no order.
  if (order) S().PostOrderReport(*order);
}

SPSIM_EXPORT void SPSIM_QueueTradeReport(const SPApiTrade* trade) {
  if (!trade) return;
  Sim& s = S();
  s.Post([&s, t = *trade]() mutable {
    // The record number is taken when the event is delivered, so injected and regular reports
    // share one rising sequence.
    if (s.cb.trade) s.cb.trade(s.next_rec_no++, &t);
  });
}

SPSIM_EXPORT void SPSIM_QueuePosition(const SPApiPos* pos, int updated) {
  if (!pos) return;
  Sim& s = S();
  s.Post([&s, p = *pos, updated]() mutable {
    // The callback is chosen on delivery, so one registered after this call but before its turn is
    // used.
    auto fn = updated ? s.cb.updated_position : s.cb.position;
    if (fn) fn(&p);
  });
}

SPSIM_EXPORT void SPSIM_QueuePrice(const SPApiPrice* price) {
  if (!price) return;
  Sim& s = S();
  s.Post([&s, p = *price]() mutable {
    if (s.cb.price) s.cb.price(&p);
  });
}

SPSIM_EXPORT void SPSIM_QueueConnecting(int32_t host_type, int32_t con_status) {
  Sim& s = S();
  s.Post([&s, host_type, con_status] {
    s.Log("→ConnectingReply(" + std::to_string(host_type) + "," + std::to_string(con_status) + ")");
    if (s.cb.connecting) s.cb.connecting(host_type, con_status);
  });
}

SPSIM_EXPORT void SPSIM_QueueRequestFailed(char action, const SPApiOrder* order, int32_t err_code,
                                           const char* err_msg) {
  if (!order) return;
  Sim& s = S();
  s.Post([&s, action, o = *order, err_code, text = Str(err_msg)]() mutable {
    // A null or empty message reaches the callback as a null pointer, which lets a test cover that
    // case.
    if (s.cb.request_failed) s.cb.request_failed(action, &o, err_code, text.empty() ? nullptr : text.data());
  });
}

// Fills the resting orders the new price reaches and saves the result. Subscribers see the price
// with the next tick, and an unknown product is created with default settings.
SPSIM_EXPORT void SPSIM_PinPrice(const char* prod_code, double last) {
  Sim& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.products[Str(prod_code)].last = last;
  s.Reprice(Str(prod_code));
  s.SaveState();
}

SPSIM_EXPORT int SPSIM_WaitIdle(int timeout_ms) {
  return S().WaitIdle(timeout_ms) ? 1 : 0;
}

// Returns the full length whatever fits: with 25 bytes of log and size 10, the buffer gets 9 bytes
// and a terminator and the result is 25. A null buffer just measures. The log is not cleared.
SPSIM_EXPORT int SPSIM_CallLog(char* buffer, int size) {
  const std::string text = S().LogText();
  if (buffer && size > 0) {
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int>(text.size());
}
