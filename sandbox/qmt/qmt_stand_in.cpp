/*
 * Plays the broker side of a Redis order channel: messages read on one connection are checked
 * against a small in-memory account, answered with status messages, and followed by an account
 * snapshot when the account changes. Run's thread loops over reading, handling, saving the
 * snapshot key and repricing resting orders, while SetLastPrice and the getters may come from
 * other threads. One mutex therefore covers the account, the order maps and the publishing
 * connection, and the methods ending in Locked expect it held. Stop joins the thread before
 * freeing the connection it reads from. The last part launches a redis-server child in a temporary
 * directory and waits until it answers.
 */
#include "sandbox/qmt/qmt_stand_in.h"

#include <arpa/inet.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace sandbox::qmt {
namespace {

using nlohmann::json;

// Binding with port 0 lets the kernel choose an unused port, which getsockname reads back. The
// socket is closed so that the server can bind the port itself; 0 comes back when no port could be
// obtained.
int FreeLoopbackPort(const std::string& host) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // A host that is not a dotted IPv4 address, such as "localhost", falls back to 127.0.0.1.
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

// Waits at most two seconds for the connection. hiredis can report a failure through a non-null
// context with err set; that one is freed here, so the caller sees either null or a connected
// context it must free.
redisContext* ConnectTo(const std::string& host, int port) {
  const timeval timeout{2, 0};
  redisContext* context = redisConnectWithTimeout(host.c_str(), port, timeout);
  if (context && context->err) {
    redisFree(context);
    return nullptr;
  }
  return context;
}

// "600000.SH" -> "600000"; other texts unchanged.
std::string CodeOf(const std::string& symbol) {
  const auto dot = symbol.find('.');
  return dot == std::string::npos ? symbol : symbol.substr(0, dot);
}

bool WellFormedCode(const std::string& symbol) {
  // The length test comes first so that the indexing and substr below stay in range: "600000.SH"
  // has nine characters and passes, "60000.SH" has eight and stops here.
  if (symbol.size() != 9 || symbol[6] != '.') return false;
  for (int i = 0; i < 6; ++i) {
    if (symbol[i] < '0' || symbol[i] > '9') return false;
  }
  const std::string market = symbol.substr(7);
  return market == "SH" || market == "SZ" || market == "BJ";
}

int64_t FrozenShares(const std::map<std::string, int64_t>& frozen, const std::string& code) {
  // Uses find because operator[] would insert an entry, which the const BuildSnapshotLocked may
  // not do.
  const auto it = frozen.find(code);
  return it == frozen.end() ? 0 : it->second;
}

}  // namespace

// options_ is declared before the other two members, so it is already filled when they read it;
// the parameter itself has been moved from by then.
QmtStandIn::QmtStandIn(StandInOptions options)
    : options_(std::move(options)),
      next_qmt_order_id_(options_.first_qmt_order_id),
      cash_(options_.initial_cash) {}

QmtStandIn::~QmtStandIn() {
  Stop();
}

zov::Status QmtStandIn::Start() {
  if (running_) return {};
  // Two connections are needed: once a connection has subscribed, Redis does not take PUBLISH or
  // SET on it.
  subscriber_ = ConnectTo(options_.host, options_.port);
  publisher_ = ConnectTo(options_.host, options_.port);
  if (!subscriber_ || !publisher_) {
    Stop();
    return zov::Status::Fail(
        1, "QMT 模拟端无法连接 Redis " + options_.host + ":" + std::to_string(options_.port));
  }
  // Waits for the reply, so the subscription is in force before Start returns and an order sent
  // right afterwards is received.
  auto* reply = static_cast<redisReply*>(
      redisCommand(subscriber_, "SUBSCRIBE %b", options_.channel_in.data(), options_.channel_in.size()));
  if (!reply) {
    Stop();
    return zov::Status::Fail(1, "QMT 模拟端订阅失败");
  }
  freeReplyObject(reply);
  // Set before the thread starts, because Run leaves its loop as soon as it reads false. The first
  // snapshot also goes out before any order can be handled.
  running_ = true;
  PublishSnapshot();
  thread_ = std::thread([this] { Run(); });
  return {};
}

// Can be called repeatedly and after a failed Start: a thread that is not joinable, a fresh key
// and null connections are each skipped.
void QmtStandIn::Stop() {
  running_ = false;
  // The join must come before subscriber_ is freed, since Run reads that connection without the
  // mutex. Clearing running_ ends the loop after its current round.
  if (thread_.joinable()) thread_.join();
  // Saves what the last messages changed while publisher_ still exists. It takes the mutex itself,
  // so it has to run before the lock below.
  SaveSnapshotKey();
  if (subscriber_) redisFree(subscriber_);
  subscriber_ = nullptr;
  // PublishStatus or SetLastPrice on another thread may be using publisher_; under the lock they
  // see either the live connection or null.
  std::lock_guard lock(mutex_);
  if (publisher_) redisFree(publisher_);
  publisher_ = nullptr;
}

void QmtStandIn::Run() {
  while (running_) {
    void* raw = nullptr;
    // Takes replies already buffered before polling, because poll reports new bytes on the socket
    // and not those hiredis has read. A null raw means no complete reply is left.
    if (redisReaderGetReply(subscriber_->reader, &raw) != REDIS_OK) return;
    if (raw) {
      auto* reply = static_cast<redisReply*>(raw);
      // A pushed message is an array of three: the word "message", the channel and the payload,
      // which is why element 2 is handled.
      if (reply->type == REDIS_REPLY_ARRAY && reply->elements == 3 &&
          std::string(reply->element[0]->str, reply->element[0]->len) == "message") {
        Handle(std::string(reply->element[2]->str, reply->element[2]->len));
      }
      freeReplyObject(reply);
      continue;
    }
    // Idle rounds come through here too, so a key marked stale by SetLastPrice on another thread
    // is written without waiting for a message.
    SaveSnapshotKey();
    Reprice();
    pollfd descriptor{subscriber_->fd, POLLIN, 0};
    // The 50 ms limit lets the loop notice Stop and reprice resting orders even when no message
    // arrives.
    const int ready = poll(&descriptor, 1, 50);
    if (ready > 0 && redisBufferRead(subscriber_) != REDIS_OK) return;  // server gone
  }
}

// Symbols are collected under the lock and priced after it is released, because SetLastPrice takes
// the same non-recursive mutex. The set asks the market once per symbol however many orders rest
// on it.
void QmtStandIn::Reprice() {
  if (!options_.market) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - repriced_ < std::chrono::milliseconds(500)) return;
  repriced_ = now;
  std::set<std::string> symbols;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, working] : working_) symbols.insert(working.order.value("symbol", ""));
  }
  for (const auto& symbol : symbols) {
    const double price = options_.market(symbol);
    // A price of 0 means no quote, so the last known price stays.
    if (price > 0) SetLastPrice(symbol, price);
  }
}

// Uses publisher_ without locking, so callers must hold the mutex. A null reply is ignored: the
// account and order records do not depend on delivery.
void QmtStandIn::Publish(const std::string& channel, const std::string& text) {
  if (!publisher_) return;
  auto* reply = static_cast<redisReply*>(
      redisCommand(publisher_, "PUBLISH %b %b", channel.data(), channel.size(), text.data(), text.size()));
  if (reply) freeReplyObject(reply);
}

// The text goes out as given; neither the account nor the kept orders change.
zov::Status QmtStandIn::PublishStatus(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (!publisher_) return zov::Status::Fail(1, "QMT 模拟端未连接");
  Publish(options_.channel_out, text);
  return {};
}

void QmtStandIn::Handle(const std::string& message) {
  std::lock_guard lock(mutex_);
  // Recorded before parsing, so Received also returns messages that are not valid JSON.
  received_.push_back(message);
  try {
    if (HandleLocked(message)) PublishSnapshotLocked();
  } catch (const json::exception& error) {
    // A field of the wrong kind ("price": null for a number no JSON holds) refuses that order,
    // as the QMT side does; it never ends the sandbox.
    try {
      // With exceptions off, bad JSON yields a discarded value that is_object rejects.
      // StatusLocked reads "action" and "remark" itself and can throw again on a wrong kind, hence
      // the inner try.
      const json order = json::parse(message, nullptr, false);
      if (order.is_object() && order.contains("external_id"))
        StatusLocked(order, "Rejected", 0, "委托数量或价格错误");
    } catch (const json::exception&) {
      // Not even its ids can be read back: nothing to answer.
    }
  }
  // The key a restarted gateway reads, whatever the message changed: written once the
  // messages read so far are handled, so a burst costs one write of the day's orders, not one
  // per message.
  key_stale_ = true;
}

// The flag is cleared and the snapshot built under one lock, so a later change marks the key stale
// again and is not lost.
void QmtStandIn::SaveSnapshotKey() {
  std::lock_guard lock(mutex_);
  if (!key_stale_) return;
  key_stale_ = false;
  SaveSnapshotKeyLocked(BuildSnapshotLocked(true));
}

// Builds the answer from the order's own fields, publishes it, then merges it into orders_ under
// the external id.
void QmtStandIn::StatusLocked(const json& order, const std::string& state, int64_t filled,
                              const std::string& reason, double traded_price) {
  const json external_id = order["external_id"];
  const std::string action = order.value("action", "");
  json out{{"external_id", external_id}, {"status", state}, {"filled_qty", filled}};
  if (!reason.empty()) out["reason"] = reason;
  // The price it traded at, not the order's limit, which "price" echoes.
  if (filled > 0 && traded_price > 0) out["traded_price"] = traded_price;
  // The maps are keyed by integers. An order with another kind of id is still answered, but gets
  // no QMT order number and is not listed in orders_.
  if (external_id.is_number_integer()) {
    auto it = qmt_ids_.find(external_id.get<int64_t>());
    if (it != qmt_ids_.end()) out["qmt_order_id"] = it->second;
  }
  // The remark carries the router's ids so a restarted gateway can find the order.
  int strategy_id = 0, order_id = 0;
  // Both numbers must convert: "strategy_id=3, order_id=12" gives 2 and sets both fields, while
  // any other remark leaves both out.
  if (std::sscanf(order.value("remark", "").c_str(), "strategy_id=%d, order_id=%d", &strategy_id,
                  &order_id) == 2) {
    out["strategy_id"] = strategy_id;
    out["order_id"] = order_id;
  }
  if (order.contains("symbol")) out["symbol"] = order["symbol"];
  if (order.contains("price")) out["price"] = order["price"];
  if (order.contains("quantity")) out["quantity"] = order["quantity"];
  if (action == "buy" || action == "sell") out["direction"] = action == "buy" ? "买入" : "卖出";
  Publish(options_.channel_out, out.dump());
  if (external_id.is_number_integer()) {
    // A cancel message carries only ids: the order's own fields, and its fills, stay.
    json& kept = orders_[external_id.get<int64_t>()];
    if (!kept.is_object()) kept = json::object();
    // Merges key by key instead of replacing the record, so an order listed with its symbol and
    // price still has them after a message without them.
    for (const auto& [key, value] : out.items()) {
      if (key != "filled_qty" || !kept.contains(key) || state != "Canceled") kept[key] = value;
    }
  }
}

void QmtStandIn::BookFillLocked(bool buy, const std::string& code, double price, int64_t quantity) {
  Position& position = positions_[code];
  if (buy) {
    // The cost is an average weighted by volume: 100 shares at 10 plus 100 at 12 give 2200 / 200 =
    // 11. After a full sale the old volume is 0, so the next buy starts from its own price.
    const double cost =
        position.cost * static_cast<double>(position.volume) + price * static_cast<double>(quantity);
    position.volume += quantity;
    position.cost = position.volume > 0 ? cost / static_cast<double>(position.volume) : 0.0;
    cash_ -= price * static_cast<double>(quantity);
  } else {
    // Capped at what is held, so the volume cannot go below zero. The average cost does not change
    // on a sale.
    position.volume -= std::min(position.volume, quantity);
    cash_ += price * static_cast<double>(quantity);
  }
  // The snapshot values the holding at this price until the next fill; SetLastPrice alone does not
  // move it.
  position.last = price;
}

// Cancels are settled first, then an order passes the fill mode, pricing and refusal checks before
// it rests or trades. The result tells Handle whether to publish a snapshot: it is also true when
// an order starts resting or a resting one is cancelled, since both move frozen amounts.
bool QmtStandIn::HandleLocked(const std::string& message) {
  const json order = json::parse(message, nullptr, false);
  // Without an external id there is nothing to address an answer to, so the message is dropped.
  if (!order.is_object() || !order.contains("external_id")) return false;
  const json external_id = order["external_id"];
  const std::string action = order.value("action", "");
  const bool numbered = external_id.is_number_integer();
  const int64_t id = numbered ? external_id.get<int64_t>() : 0;
  if (action == "cancel") {
    // A resting order is taken back; one already over answers with its final state, as at a
    // broker (a filled one's fill is the answer, so a gateway that missed it learns it).
    if (auto working = numbered ? working_.find(id) : working_.end(); working != working_.end()) {
      if (working->second.buy) {
        frozen_cash_ -= working->second.price * static_cast<double>(working->second.quantity);
        // Adding and subtracting doubles can leave a tiny remainder; it is cut to zero so that an
        // account without holds reports exactly 0.
        if (frozen_cash_ < 1e-6) frozen_cash_ = 0.0;
      } else {
        frozen_shares_[working->second.code] -= working->second.quantity;
      }
      // Copied because erase destroys the entry. Answering with the stored order instead of the
      // cancel message puts symbol, price and quantity in the report.
      const json resting = working->second.order;
      working_.erase(working);
      StatusLocked(resting, "Canceled", 0);
      return true;  // the account's frozen cash or shares changed
    }
    const auto done = numbered ? filled_.find(id) : filled_.end();
    if (done != filled_.end() && done->second > 0) {
      StatusLocked(order, "Filled", done->second, "", filled_price_[id]);
      return false;
    }
    const auto known = numbered ? orders_.find(id) : orders_.end();
    const std::string over = known != orders_.end() ? known->second.value("status", "") : "";
    // A refused order repeats "Rejected"; an id never seen is answered "Canceled".
    StatusLocked(order, over == "Rejected" ? over : "Canceled", 0);
    return false;
  }
  if (action != "buy" && action != "sell") return false;
  // Read once, so a SetFillMode from another thread cannot change the mode halfway through an
  // order. Cancels were handled above and ignore it.
  const FillMode mode = mode_;
  if (mode == FillMode::kSilent) return false;
  if (mode == FillMode::kReject) {
    StatusLocked(order, "Rejected", 0);
    return false;
  }
  const bool buy = action == "buy";
  const std::string symbol = order.value("symbol", "");
  // Missing fields fall back to zero or empty text and meet the checks below; a field of the wrong
  // kind throws and is answered in Handle.
  const int64_t quantity = order.value("quantity", int64_t{0});
  const double price = order.value("price", 0.0);
  const bool limit = order.value("order_type", "") == "limit";
  const std::string code = CodeOf(symbol);
  if (options_.market) {
    // Called with the mutex held, so the callback must not call a method of this object that
    // locks. A positive quote replaces the stored price, which SetLastPrice also sets.
    const double now = options_.market(symbol);
    if (now > 0) options_.last_prices[symbol] = now;
  }
  const auto market = options_.last_prices.find(symbol);
  const bool priced = market != options_.last_prices.end() && market->second > 0;
  // A limit order on the far side of the market waits there; others trade at once.
  const bool rests = limit && priced && (buy ? price < market->second : price > market->second);
  // With the market at 10, a buy limit of 12 trades at min(12, 10) = 10 and a sell limit of 9.5 at
  // max(9.5, 10) = 10. Without a market price the order's own price is used.
  const double at = !priced  ? price
                    : !limit ? market->second
                    : rests  ? price
                    : buy    ? std::min(price, market->second)
                             : std::max(price, market->second);
  // The first check that fails supplies the reason. A limit buy must cover its limit, not the
  // likely trade price: 100 at a limit of 20 needs 2000 free even with the market at 10. The 1e-9
  // lets an order for exactly all free cash pass despite rounding, and testing count first keeps a
  // sell from creating an empty position.
  std::string refusal;
  if (!WellFormedCode(symbol) || (!options_.codes.empty() && !options_.codes.count(symbol)))
    refusal = "证券代码不存在: " + symbol;
  else if (quantity < 1 || (limit && !(price > 0)))
    refusal = "委托数量或价格错误";
  else if (buy && (limit ? price : at) * static_cast<double>(quantity) > cash_ - frozen_cash_ + 1e-9)
    refusal = "可用资金不足";
  else if (!buy && (positions_.count(code) == 0 || positions_[code].volume - frozen_shares_[code] < quantity))
    refusal = "可用股份不足";
  if (!refusal.empty()) {
    StatusLocked(order, "Rejected", 0, refusal);
    return false;
  }
  // Assigned after the checks, so a refused order uses up no number, and before "Submitted",
  // because StatusLocked looks the number up.
  if (numbered) qmt_ids_[id] = std::to_string(next_qmt_order_id_++);
  StatusLocked(order, "Submitted", 0);
  // Resting is decided before the mode's fill choice, so under kPartial or kSubmitOnly such an
  // order rests too, and fills in full once reached.
  if (rests && numbered) {
    working_[id] = Working{order, buy, code, price, quantity};
    if (buy)
      frozen_cash_ += price * static_cast<double>(quantity);
    else
      frozen_shares_[code] += quantity;
    return true;  // frozen cash or shares show in the account
  }
  if (mode == FillMode::kSubmitOnly) return false;
  const int64_t filled = mode == FillMode::kPartial ? quantity / 2 : quantity;
  BookFillLocked(buy, code, at, filled);
  if (numbered) {
    filled_[id] = filled;
    filled_price_[id] = at;
  }
  StatusLocked(order, mode == FillMode::kPartial ? "Partial" : "Filled", filled, "", at);
  return true;
}

// Walks the resting orders by ascending external id and fills each one the new price reaches, all
// on the calling thread, so the account is up to date on return.
void QmtStandIn::SetLastPrice(const std::string& symbol, double price) {
  std::lock_guard lock(mutex_);
  options_.last_prices[symbol] = price;
  bool filled_any = false;
  for (auto it = working_.begin(); it != working_.end();) {
    const Working& working = it->second;
    const bool reached = working.order.value("symbol", "") == symbol &&
                         (working.buy ? price <= working.price : price >= working.price);
    if (!reached) {
      ++it;
      continue;
    }
    if (working.buy) {
      // The hold is released before the fill is booked; otherwise the same money would count as
      // both frozen and spent.
      frozen_cash_ -= working.price * static_cast<double>(working.quantity);
      if (frozen_cash_ < 1e-6) frozen_cash_ = 0.0;
    } else {
      frozen_shares_[working.code] -= working.quantity;
    }
    BookFillLocked(working.buy, working.code, working.price, working.quantity);
    filled_[it->first] = working.quantity;
    filled_price_[it->first] = working.price;
    StatusLocked(working.order, "Filled", working.quantity, "", working.price);
    // Ends the life of the entry that working refers to, so it comes after its last use; erase
    // returns the next entry.
    it = working_.erase(it);
    filled_any = true;
  }
  // One snapshot covers all fills of this price move.
  if (filled_any) {
    PublishSnapshotLocked();
    key_stale_ = true;  // written by the reading thread, as after a message
  }
}

std::vector<StandInOrder> QmtStandIn::Orders() const {
  std::lock_guard lock(mutex_);
  std::vector<StandInOrder> out;
  for (const auto& [id, last] : orders_) {
    StandInOrder order;
    order.external_id = id;
    order.status = last.value("status", "");
    order.filled = last.value("filled_qty", int64_t{0});
    if (const auto price = filled_price_.find(id); price != filled_price_.end() && order.filled > 0)
      order.traded_price = price->second;
    // Under kSubmitOnly an order never enters working_, so its last status decides; a "Partial"
    // one counts as working too.
    order.working = working_.count(id) != 0 || order.status == "Submitted" || order.status == "Partial";
    out.push_back(order);
  }
  return out;
}

std::vector<int64_t> QmtStandIn::Resting() const {
  std::lock_guard lock(mutex_);
  std::vector<int64_t> out;
  for (const auto& [id, working] : working_) out.push_back(id);
  return out;
}

void QmtStandIn::SaveSnapshotKeyLocked(const std::string& snapshot) {
  if (options_.key_account_snapshot.empty() || !publisher_) return;
  const std::string key = options_.key_account_snapshot + ":" + options_.account_id;
  auto* reply = static_cast<redisReply*>(
      redisCommand(publisher_, "SET %b %b", key.data(), key.size(), snapshot.data(), snapshot.size()));
  if (reply) freeReplyObject(reply);
}

// Frozen cash lowers m_dAvailable but not m_dBalance: cash 9000 with 950 frozen and 100 shares
// last traded at 10 gives 8050 available and a balance of 10000.
std::string QmtStandIn::BuildSnapshotLocked(bool with_orders) const {
  double market_value = 0.0;
  json positions = json::array();
  for (const auto& [code, position] : positions_) {
    // A position sold out stays in positions_ with volume 0 and is left out here.
    if (position.volume == 0) continue;
    const double value = position.last * static_cast<double>(position.volume);
    market_value += value;
    positions.push_back(
        {{"m_strInstrumentID", code},
         {"m_strInstrumentName", "模拟股票" + code},
         {"m_strExchangeID", code.rfind('6', 0) == 0 ? "SH" : "SZ"},
         {"m_nVolume", position.volume},
         {"m_nCanUseVolume", position.volume - FrozenShares(frozen_shares_, code)},
         {"m_dOpenPrice", position.cost},
         {"m_dLastPrice", position.last},
         {"m_dMarketValue", value},
         {"m_dPositionProfit", (position.last - position.cost) * static_cast<double>(position.volume)}});
  }
  json account{{"m_strAccountID", options_.account_id},
               {"m_dAvailable", cash_ - frozen_cash_},
               {"m_dMarketValue", market_value},
               {"m_dBalance", cash_ + market_value},
               {"m_dFrozenCash", frozen_cash_},
               {"m_dCommission", 0.0},
               {"m_dFetchBalance", cash_}};
  json snapshot{
      {"account_id", options_.account_id}, {"account", json::array({account})}, {"positions", positions}};
  if (with_orders) {
    json& orders = snapshot["orders"] = json::array();
    for (const auto& [id, kept] : orders_) orders.push_back(kept);
  }
  return snapshot.dump();
}

void QmtStandIn::PublishSnapshotLocked() {
  // Kept so that SnapshotJson returns exactly the text sent.
  snapshot_ = BuildSnapshotLocked(false);
  Publish(options_.channel_snapshot.empty() ? options_.channel_out : options_.channel_snapshot, snapshot_);
}

void QmtStandIn::PublishSnapshot() {
  std::lock_guard lock(mutex_);
  PublishSnapshotLocked();
  // Start calls this before the thread runs, so the key is written before the first order.
  SaveSnapshotKeyLocked(BuildSnapshotLocked(true));
}

std::vector<std::string> QmtStandIn::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::string QmtStandIn::SnapshotJson() const {
  std::lock_guard lock(mutex_);
  return snapshot_;
}

RedisServerChild::~RedisServerChild() {
  Stop();
}

zov::Status RedisServerChild::Start(int port, const std::string& password, const std::string& host) {
  host_ = host;
  char pattern[] = "/tmp/quorvel-qmt-redis-XXXXXX";
  // mkdtemp replaces the X characters in place, which is why pattern is a writable array.
  if (mkdtemp(pattern) == nullptr) return zov::Status::Fail(1, "无法创建 redis 工作目录");
  dir_ = pattern;
  port_ = port > 0 ? port : FreeLoopbackPort(host_);
  zov::os::SpawnOptions options;
  options.argv = {"redis-server", "--bind", host_,   "--port", std::to_string(port_), "--save", "",
                  "--appendonly", "no",     "--dir", dir_};
  if (!password.empty()) {
    options.argv.push_back("--requirepass");
    options.argv.push_back(password);
  }
  options.stdout_mode = zov::os::StdioMode::kNull;
  options.stderr_mode = zov::os::StdioMode::kNull;
  // A sandbox that crashes takes its server with it: the next one never finds it still listening.
  options.die_with_parent = true;
  auto spawned = zov::os::Process::Spawn(options);
  if (!spawned.ok()) return zov::Status::Fail(1, "redis-server 无法启动: " + spawned.message());
  server_.emplace(std::move(*spawned));
  // 100 tries with 50 ms pauses make up the five seconds; an attempt fails while the server is not
  // yet listening.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (redisContext* context = ConnectTo(host_, port_)) {
      auto* reply = static_cast<redisReply*>(redisCommand(context, "PING"));
      // A server that wants a password answers PING with NOAUTH: it is up all the same.
      const bool ready =
          reply != nullptr && (reply->type == REDIS_REPLY_STATUS || reply->type == REDIS_REPLY_ERROR);
      if (reply) freeReplyObject(reply);
      redisFree(context);
      if (ready) return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Leaves neither the child nor its directory behind after a timeout.
  Stop();
  return zov::Status::Fail(1, "redis-server 未在 5 秒内就绪, 端口 " + std::to_string(port_));
}

// The server is stopped before its working directory is deleted. Resetting both members makes a
// second call do nothing, and the error_code overload keeps filesystem errors from throwing out of
// the destructor.
void RedisServerChild::Stop() {
  if (server_) server_->Stop(2000);
  server_.reset();
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
  }
}

}  // namespace sandbox::qmt
