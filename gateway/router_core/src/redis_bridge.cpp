/*
 * Carries order signals to Redis and brings order reports and account snapshots back, over two
 * hiredis connections: context_ for commands, used under mutex_, and subscriber_, read by the
 * worker thread. Init must connect both before Start subscribes and launches the worker; Stop
 * joins it before either connection is closed. WorkerMain passes incoming text to
 * HandleRedisMessage, which hands it to the snapshot callback or, through ApplyOrderStatus, to the
 * core. Saved orders are also kept in one JSON document in Redis, which AttachRedisBridge uses to
 * seed new ids and to vouch for reports. ReconcileWithQmtSide settles the core's open orders
 * against the list held by the QMT side.
 */
#include "quorvel/gateway/router_core/redis_bridge.h"

#include <hiredis/hiredis.h>
#include <poll.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include "quorvel/gateway/router_core/strategy_center.h"
#include "quorvel/gateway/router_core/trade_signal.h"
#include "zov/text_encoding.h"

namespace quorvel::gateway::router_core {
namespace {

// A dropped message is logged with its head only.
constexpr std::size_t kLoggedPayloadBytes = 200;

struct ReplyDeleter {
  void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using ReplyPtr = std::unique_ptr<redisReply, ReplyDeleter>;

// The format must hold one %b, which hiredis fills from a pointer and a size_t. The value
// therefore stays a single argument even with spaces or zero bytes in it.
ReplyPtr Command(redisContext* context, const char* format, const std::string& a) {
  return ReplyPtr(static_cast<redisReply*>(redisCommand(context, format, a.data(), a.size())));
}

ReplyPtr Command(redisContext* context, const char* format, const std::string& a, const std::string& b) {
  return ReplyPtr(
      static_cast<redisReply*>(redisCommand(context, format, a.data(), a.size(), b.data(), b.size())));
}

// Empty text means success, and only then may a caller dereference the reply: hiredis returns null
// on an I/O or protocol failure and leaves the reason in the context.
std::string ReplyError(redisContext* context, const ReplyPtr& reply) {
  if (!reply) return context->errstr[0] ? context->errstr : "no reply";
  if (reply->type == REDIS_REPLY_ERROR) return std::string(reply->str, reply->len);
  return {};
}

// A dropped connection (as opposed to an error reply) needs a reconnection.
bool ConnectionLost(redisContext* context, const ReplyPtr& reply) {
  return !reply && context->err != 0;
}

// A missing member and a JSON null both give empty text; a member of another type throws, which
// the callers' handlers turn into a log line.
std::string OptionalText(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  return it->get<std::string>();
}

// A whole number of the field's type; a fraction or a value outside the type's
// range is refused (the library's own conversion would cast it unchecked).
template <class T>
T NumberOf(const nlohmann::json& value) {
  if constexpr (std::is_integral_v<T>) {
    // JSON may write a whole number as a float: 7.0 is taken as 7, while 7.5 throws.
    if (value.is_number_float()) {
      const double number = value.get<double>();
      // The range is tested before the cast, since casting an out-of-range double to an integer is
      // undefined. Written as a negated "inside" test, it also refuses NaN, for which every
      // comparison is false.
      if (!(number >= static_cast<double>(std::numeric_limits<T>::min()) &&
            number <= static_cast<double>(std::numeric_limits<T>::max())) ||
          number != std::trunc(number)) {
        throw std::out_of_range("not a whole number in range: " + value.dump());
      }
      return static_cast<T>(number);
    }
  }
  return value.get<T>();
}

// Absent and null members become zero, so the receiver can't tell them from a zero that was sent.
template <class T>
T OptionalNumber(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return T{};
  return NumberOf<T>(*it);
}

// Tests only that both members are present; their types are checked when ApplyOrderStatus converts
// them, and a wrong one throws there.
bool IsOrderStatus(const nlohmann::json& value) {
  return value.is_object() && value.contains("external_id") && value.contains("status");
}

// One order-status message (wire format 3) to the core; throws on a field of the wrong type.
void ApplyOrderStatus(CStrategyCenter& core, const nlohmann::json& value) {
  const auto external_id = NumberOf<int32_t>(value.at("external_id"));
  const auto status = value.at("status").get<std::string>();
  const auto filled = OptionalNumber<int32_t>(value, "filled_qty");
  std::string qmt_order_id;
  if (auto it = value.find("qmt_order_id"); it != value.end() && !it->is_null()) {
    // The id may come as text or as a number; a number is kept as its JSON text, so 1234 becomes
    // "1234".
    qmt_order_id = it->is_string() ? it->get<std::string>() : it->dump();
  }
  spdlog::info("HandleRedisMessage 解析: external_id={}, status={}, filled_qty={}, qmt_order_id='{}'",
               external_id, status, filled, qmt_order_id);
  // The remaining members are converted as arguments, before the call is entered, so a message
  // with one bad field throws without the core having seen any of it.
  core.OnRedisOrderStatus(external_id, status, filled, qmt_order_id,
                          OptionalNumber<int32_t>(value, "strategy_id"),
                          OptionalNumber<int32_t>(value, "order_id"), OptionalText(value, "symbol"),
                          OptionalNumber<double>(value, "price"), OptionalNumber<int32_t>(value, "quantity"),
                          OptionalText(value, "direction"), OptionalText(value, "reason"),
                          OptionalNumber<double>(value, "traded_price"));
}

}  // namespace

void CRedisBridge::ContextDeleter::operator()(redisContext* context) const {
  redisFree(context);
}

// core_ is locked anew for each message, so the bridge doesn't keep the core alive.
CRedisBridge::CRedisBridge(std::shared_ptr<CStrategyCenter> core) : core_(std::move(core)) {}

// The worker must be joined here: destroying a std::thread that is still joinable terminates the
// process.
CRedisBridge::~CRedisBridge() {
  Stop();
}

// Opens one connection from the stored host, port and password. Code 1 means it couldn't connect,
// code 2 that the password was refused; on either path the context is freed by its owner.
zov::Result<CRedisBridge::ContextPtr> CRedisBridge::Connect(const char* what) const {
  // timeval wants seconds and microseconds: 2500 ms becomes 2 s and 500000 µs.
  const timeval timeout{policy_.connect_timeout_ms / 1000, (policy_.connect_timeout_ms % 1000) * 1000};
  ContextPtr context(redisConnectWithTimeout(host_.c_str(), port_, timeout));
  if (!context || context->err) {
    const std::string reason = context ? context->errstr : "out of memory";
    return zov::Result<ContextPtr>::Fail(1, std::string(what) + " 连接失败: " + reason);
  }
  // A server that stops answering never hangs a command for longer than the connect time-out.
  redisSetTimeout(context.get(), timeout);
  if (!password_.empty()) {
    ReplyPtr reply(
        static_cast<redisReply*>(redisCommand(context.get(), "AUTH %b", password_.data(), password_.size())));
    const std::string error = ReplyError(context.get(), reply);
    if (!error.empty()) return zov::Result<ContextPtr>::Fail(2, std::string(what) + " 认证失败: " + error);
  }
  return context;
}

// Call it before Start, because subscriber_ is replaced without a lock. The settings are stored
// first since Connect reads them; both connections must succeed before either member is replaced.
zov::Status CRedisBridge::Init(const std::string& host, int port, const std::string& password,
                               const std::string& channel_in, const std::string& channel_out,
                               const std::string& channel_snapshot) {
  spdlog::info("CRedisBridge::Init 开始: {}:{}, channel_in={}", host, port, channel_in);
  host_ = host;
  port_ = port;
  password_ = password;
  channel_in_ = channel_in;
  channel_out_ = channel_out;
  channel_snapshot_ = channel_snapshot;
  spdlog::info("CRedisBridge 正在连接 redis_client");
  spdlog::info("正在连接Redis: {}:{}", host, port);
  auto client = Connect("Redis");
  if (!client.ok()) {
    spdlog::error("Redis连接失败: {}:{} ({})", host, port, client.message());
    return zov::Status::Fail(client.code(), client.message());
  }
  spdlog::info("Redis连接成功: {}:{}", host, port);
  spdlog::info("CRedisBridge 正在连接 redis_subscriber");
  spdlog::info("正在连接Redis订阅: {}:{}", host, port);
  auto subscriber = Connect("Redis订阅");
  if (!subscriber.ok()) {
    spdlog::error("Redis订阅连接失败: {}:{} ({})", host, port, subscriber.message());
    return zov::Status::Fail(subscriber.code(), subscriber.message());
  }
  spdlog::info("Redis订阅连接成功: {}:{}", host, port);
  {
    std::lock_guard lock(mutex_);
    context_ = std::move(client).value();
    // Lets PublishOrder reconnect again after an earlier round of attempts was given up.
    client_stopped_ = false;
  }
  subscriber_ = std::move(subscriber).value();
  spdlog::info("CRedisBridge::Init 完成");
  return {};
}

void CRedisBridge::SetSnapshotCallback(SnapshotCallback callback) {
  std::lock_guard lock(callback_mutex_);
  snapshot_callback_ = std::move(callback);
}

// The callback hears of a lost subscription and of its recovery, on the worker thread; the first
// subscription made by Start isn't reported.
void CRedisBridge::SetStateCallback(std::function<void(bool connected)> callback) {
  std::lock_guard lock(callback_mutex_);
  state_callback_ = std::move(callback);
}

void CRedisBridge::ReportState(bool connected) {
  std::function<void(bool)> callback;
  {
    std::lock_guard lock(callback_mutex_);
    // Copied under the lock and called outside it, so the callback can take its time or set a new
    // callback without blocking on callback_mutex_.
    callback = state_callback_;
  }
  if (callback) callback(connected);
}

// Only queues and writes the requests. The acknowledgements arrive in the same stream as the
// messages, so WorkerMain reads them and sets subscribed_ there.
bool CRedisBridge::SendSubscribe() {
  redisAppendCommand(subscriber_.get(), "SUBSCRIBE %b", channel_out_.data(), channel_out_.size());
  if (!channel_snapshot_.empty() && channel_snapshot_ != channel_out_) {
    redisAppendCommand(subscriber_.get(), "SUBSCRIBE %b", channel_snapshot_.data(), channel_snapshot_.size());
  }
  int done = 0;
  // One write may send only part of the buffer; done turns non-zero once it is empty.
  while (!done) {
    if (redisBufferWrite(subscriber_.get(), &done) != REDIS_OK) return false;
  }
  return true;
}

bool CRedisBridge::Start() {
  spdlog::info("CRedisBridge::Start 开始");
  // Test and set are one atomic step, so of two simultaneous calls only one goes on to create a
  // worker.
  if (running_.exchange(true)) {
    spdlog::warn("CRedisBridge 已在运行，Start 跳过");
    return false;
  }
  if (!subscriber_) {
    // Taken back so that a later Start can succeed once Init has connected.
    running_ = false;
    spdlog::error("CRedisBridge::Start 失败: 未连接 Redis");
    return false;
  }
  spdlog::info("CRedisBridge 正在订阅频道: {}", channel_out_);
  if (!channel_snapshot_.empty() && channel_snapshot_ != channel_out_) {
    spdlog::info("CRedisBridge 正在订阅快照频道: {}", channel_snapshot_);
  }
  if (!SendSubscribe()) spdlog::warn("Redis订阅连接断开: {}:{}", host_, port_);  // the worker reconnects
  worker_ = std::thread([this] { WorkerMain(); });
  spdlog::info("Redis桥接已启动，监听频道: {}", channel_out_);
  return true;
}

// The order matters: clearing running_ ends the worker's loop and any Pause, the join leaves
// subscriber_ to this thread alone, and only then are the connections closed. A second call finds
// running_ false and returns.
void CRedisBridge::Stop() {
  if (!running_.exchange(false)) return;
  if (worker_.joinable()) worker_.join();
  if (subscriber_ && subscriber_->err == 0) {
    redisAppendCommand(subscriber_.get(), "UNSUBSCRIBE");
    int done = 0;
    // A single attempt whose result is ignored, as the connection is closed right after.
    redisBufferWrite(subscriber_.get(), &done);
  }
  subscriber_.reset();
  {
    std::lock_guard lock(mutex_);
    context_.reset();
  }
  subscribed_ = false;
  spdlog::info("Redis桥接已停止");
}

// Sleeps in 20 ms slices so that Stop isn't held up for a whole reconnect interval. False means
// the bridge was stopped meanwhile.
bool CRedisBridge::Pause(int ms) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (!running_) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return running_;
}

// PublishOrder calls this with mutex_ held, so ReadKey and SaveOrderTrackEntry wait until the
// attempts are over. Taking the lock again in here would deadlock.
bool CRedisBridge::ReconnectClient() {
  spdlog::warn("Redis连接断开: {}:{}", host_, port_);
  context_.reset();
  for (int attempt = 0; attempt < policy_.attempts; ++attempt) {
    if (!Pause(policy_.interval_ms)) break;
    spdlog::info("正在连接Redis: {}:{}", host_, port_);
    auto client = Connect("Redis");
    if (client.ok()) {
      context_ = std::move(client).value();
      spdlog::info("Redis连接成功: {}:{}", host_, port_);
      return true;
    }
    spdlog::error("Redis连接失败: {}:{}", host_, port_);
  }
  spdlog::info("Redis连接停止: {}:{}", host_, port_);
  // From now on PublishOrder fails at once instead of going through all the attempts for every
  // order.
  client_stopped_ = true;
  return false;
}

// Runs on the worker thread. False, after a stop or when the attempts are used up, ends the loop
// in WorkerMain.
bool CRedisBridge::ReconnectSubscriber() {
  subscribed_ = false;
  spdlog::warn("Redis订阅连接断开: {}:{}", host_, port_);
  ReportState(false);
  subscriber_.reset();
  for (int attempt = 0; attempt < policy_.attempts; ++attempt) {
    if (!Pause(policy_.interval_ms)) return false;
    spdlog::info("正在连接Redis订阅: {}:{}", host_, port_);
    auto subscriber = Connect("Redis订阅");
    if (subscriber.ok()) {
      subscriber_ = std::move(subscriber).value();
      // A subscription belongs to its connection, so the new one has to ask for the channels
      // again; subscribed_ stays false until the server acknowledges.
      if (SendSubscribe()) {
        spdlog::info("Redis订阅连接成功: {}:{}", host_, port_);
        ReportState(true);
        return true;
      }
      subscriber_.reset();
    }
    spdlog::error("Redis订阅连接失败: {}:{}", host_, port_);
  }
  spdlog::info("Redis订阅连接停止: {}:{}", host_, port_);
  return false;
}

void CRedisBridge::WorkerMain() {
  // A failed SendSubscribe in Start leaves err set on the context, which leads straight to a
  // reconnection here.
  bool alive = subscriber_ && subscriber_->err == 0;
  if (!alive) alive = ReconnectSubscriber();
  while (running_ && alive) {
    // Replies already read come first: one read may hold several messages.
    void* raw = nullptr;
    // Gives a null raw when the buffer holds no complete reply, and only then is the socket
    // polled. Polling first would leave messages already buffered waiting until more bytes arrive.
    if (redisReaderGetReply(subscriber_->reader, &raw) != REDIS_OK) {
      alive = ReconnectSubscriber();
      continue;
    }
    if (raw) {
      ReplyPtr reply(static_cast<redisReply*>(raw));
      // Pub/sub pushes have three elements: kind, channel, and the payload, or for "subscribe" a
      // count. Other replies are ignored.
      if (reply->type == REDIS_REPLY_ARRAY && reply->elements == 3 &&
          reply->element[0]->type == REDIS_REPLY_STRING) {
        const std::string kind(reply->element[0]->str, reply->element[0]->len);
        if (kind == "message") {
          HandleRedisMessage(std::string(reply->element[1]->str, reply->element[1]->len),
                             std::string(reply->element[2]->str, reply->element[2]->len));
        } else if (kind == "subscribe") {
          subscribed_ = true;
        }
      }
      continue;
    }
    pollfd descriptor{subscriber_->fd, POLLIN, 0};
    // The 100 ms limit bounds how long an idle worker takes to notice that running_ was cleared.
    const int ready = poll(&descriptor, 1, 100);
    if (ready < 0) {
      spdlog::error("Redis订阅线程异常: {}", std::strerror(errno));
      // Keeps a lasting poll error from turning the loop into a busy one.
      Pause(1000);
      continue;
    }
    if (ready == 0) continue;
    // A connection closed by the server also shows up here: poll reports it readable and the read
    // fails.
    if (redisBufferRead(subscriber_.get()) != REDIS_OK) alive = ReconnectSubscriber();
  }
  subscribed_ = false;
}

// Succeeds only when at least one subscriber received the signal. The lock is held throughout, so
// orders go out one at a time, and a reconnection delays the others.
zov::Status CRedisBridge::PublishOrder(const std::string& signal) {
  std::lock_guard lock(mutex_);
  if (!running_) return zov::Status::Fail(1, "Redis桥接未运行");
  if (!context_ && (client_stopped_ || !ReconnectClient())) return zov::Status::Fail(1, "Redis 未连接");
  ReplyPtr reply = Command(context_.get(), "PUBLISH %b %b", channel_in_, signal);
  if (ConnectionLost(context_.get(), reply)) {
    if (!ReconnectClient()) {
      spdlog::error("发布订单到Redis失败: Redis 未连接");
      return zov::Status::Fail(1, "发布订单到Redis失败: Redis 未连接");
    }
    // Sent again once on the new connection; if that is lost too, ReplyError below reports it and
    // the order fails.
    reply = Command(context_.get(), "PUBLISH %b %b", channel_in_, signal);
  }
  const std::string error = ReplyError(context_.get(), reply);
  if (!error.empty()) {
    spdlog::error("发布订单到Redis失败: {}", error);
    return zov::Status::Fail(1, "发布订单到Redis失败: " + error);
  }
  // PUBLISH answers with the number of receivers and Redis stores nothing for late ones. With zero
  // the signal is gone, so the order is failed now instead of waiting for a report.
  if (reply->type == REDIS_REPLY_INTEGER && reply->integer == 0) {
    spdlog::error("发布订单到Redis失败: 频道 {} 无订阅者", channel_in_);
    return zov::Status::Fail(1, "发布订单到Redis失败: 频道 " + channel_in_ + " 无订阅者");
  }
  spdlog::debug("已发布订单到Redis: {}", signal);
  return {};
}

zov::Result<std::string> CRedisBridge::ReadOrderTrack() {
  return ReadKey(MakeOrderTrackKey(channel_out_));
}

// The document's keys are external ids as text. Zero stands for no ids as well as for a document
// that couldn't be read.
int32_t CRedisBridge::HighestTrackedExternalId() {
  auto stored = ReadOrderTrack();
  if (!stored.ok() || stored.value().empty()) return 0;
  const auto document = nlohmann::json::parse(stored.value(), nullptr, false);
  if (!document.is_object()) return 0;
  int32_t highest = 0;
  for (const auto& [key, entry] : document.items()) {
    char* end = nullptr;
    const long id = std::strtol(key.c_str(), &end, 10);
    // The whole key must be a number: "12" counts, while "12x" stops at the x and is skipped, as
    // is an empty key.
    if (end != key.c_str() && *end == '\0' && id > highest && id <= INT32_MAX)
      highest = static_cast<int32_t>(id);
  }
  return highest;
}

// The external id alone isn't enough: the stored strategy and order ids must match too. Anything
// unreadable counts as not tracked. Each call fetches and parses the whole document.
bool CRedisBridge::IsTrackedOrder(int32_t external_id, int32_t strategy_id, int32_t order_id) {
  if (external_id < 1) return false;
  auto stored = ReadOrderTrack();
  if (!stored.ok() || stored.value().empty()) return false;
  const auto document = nlohmann::json::parse(stored.value(), nullptr, false);
  if (!document.is_object()) return false;
  auto it = document.find(std::to_string(external_id));
  if (it == document.end() || !it->is_object()) return false;
  return it->value("strategy_id", -1) == strategy_id && it->value("order_id", -1) == order_id;
}

void CRedisBridge::SaveOrderTrackEntry(const stQmtOrder& order) {
  std::lock_guard lock(mutex_);
  // Doesn't reconnect: without a connection the entry is skipped silently, leaving that to
  // PublishOrder.
  if (!context_ || order.external_id < 1) return;
  const std::string key = MakeOrderTrackKey(channel_out_);
  auto fail = [&](const std::string& why) {
    spdlog::warn("SaveOrderTrackEntry failed: external_id={} err={}", order.external_id, why);
  };
  ReplyPtr got = Command(context_.get(), "GET %b", key);
  std::string error = ReplyError(context_.get(), got);
  if (!error.empty()) return fail(error);
  const std::string stored =
      got->type == REDIS_REPLY_STRING ? std::string(got->str, got->len) : std::string();
  // The document as this bridge last wrote it takes a new order without being read and written
  // whole again: a day's orders would make every order cost more than the one before.
  std::optional<std::string> merged;
  // Equality with the text last written proves that nobody else changed the key, which the append
  // relies on. If the text differs, or the order is already in it, the full merge below takes
  // over.
  if (!stored.empty() && stored == track_written_) merged = AppendOrderTrackEntry(stored, order);
  if (!merged) {
    auto whole = MergeOrderTrackEntry(stored, order);
    if (!whole.ok()) return fail(whole.message());  // the stored value stays as it was
    merged = std::move(whole).value();
  }
  ReplyPtr set = Command(context_.get(), "SET %b %b", key, *merged);
  error = ReplyError(context_.get(), set);
  if (!error.empty()) return fail(error);
  // Remembered only after SET succeeded, so it matches what Redis was last given.
  track_written_ = std::move(*merged);
  // SET clears a key's time to live, so the expiry must be renewed after each write; the document
  // lasts 24 hours from the latest saved order.
  ReplyPtr expire(
      static_cast<redisReply*>(redisCommand(context_.get(), "EXPIRE %b 86400", key.data(), key.size())));
  error = ReplyError(context_.get(), expire);
  if (!error.empty()) return fail(error);
  spdlog::info("SaveOrderTrackEntry: key={} external_id={} strategy_id={} order_id={}", key,
               order.external_id, order.strategy_id, order.order_id);
}

// Checks the outline only: account_id as text or number, positions and account as arrays. Their
// contents are left to the callback.
bool CRedisBridge::IsQmtLiveSnapshot(const nlohmann::json& value) {
  if (!value.is_object()) return false;
  auto id = value.find("account_id");
  auto positions = value.find("positions");
  auto account = value.find("account");
  return id != value.end() && (id->is_string() || id->is_number()) && positions != value.end() &&
         positions->is_array() && account != value.end() && account->is_array();
}

// A key that doesn't exist is a success with empty text; failure means no connection or an error
// from Redis. Callers rely on the difference.
zov::Result<std::string> CRedisBridge::ReadKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (!context_) return zov::Result<std::string>::Fail(1, "Redis 未连接");
  ReplyPtr got = Command(context_.get(), "GET %b", key);
  const std::string error = ReplyError(context_.get(), got);
  if (!error.empty()) return zov::Result<std::string>::Fail(1, error);
  return got->type == REDIS_REPLY_STRING ? std::string(got->str, got->len) : std::string();
}

// Runs the callback on the calling thread, while HandleRedisMessage runs it on the worker, so the
// callback must cope with both at once.
bool CRedisBridge::PullSnapshotFromRedisKey(const std::string& key) {
  SnapshotCallback callback;
  {
    std::lock_guard lock(callback_mutex_);
    callback = snapshot_callback_;
  }
  if (key.empty() || !callback) return false;
  auto read = ReadKey(key);
  if (!read.ok()) {
    spdlog::warn("PullSnapshotFromRedisKey sync_commit failed: {}", read.message());
    return false;
  }
  const std::string value = *read;
  if (value.empty()) {
    spdlog::info(
        "PullSnapshotFromRedisKey: key={} 无数据（等待 QMT 策略推送后重试或依赖 channel_snapshot 订阅）",
        key);
    return false;
  }
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(value);
  } catch (const std::exception& e) {
    spdlog::warn("PullSnapshotFromRedisKey parse failed: {}", e.what());
    return false;
  }
  if (!IsQmtLiveSnapshot(parsed)) {
    spdlog::warn("PullSnapshotFromRedisKey: key={} JSON 非 QMT 实盘快照格式", key);
    return false;
  }
  spdlog::info("PullSnapshotFromRedisKey: 已从 {} 加载快照 ({} bytes)", key, value.size());
  callback(value);
  return true;
}

void CRedisBridge::HandleRedisMessage(const std::string& channel, const std::string& message) {
  // Runs on the subscriber's thread: nothing a message holds may end the process.
  spdlog::info("HandleRedisMessage 收到 JSON: channel={}, message={}", channel, message);
  const auto head = [&] { return zov::DropInvalidUtf8(zov::Utf8Head(message, kLoggedPayloadBytes)); };
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(message);
  } catch (const std::exception& e) {
    // Not JSON, or a number out of range (1e400): dropped.
    spdlog::warn("Redis消息JSON解析失败: {}, 频道: {}, 消息(已丢弃): {}", e.what(), channel, head());
    return;
  }
  try {
    SnapshotCallback callback;
    {
      std::lock_guard lock(callback_mutex_);
      callback = snapshot_callback_;
    }
    // Snapshots are tried first, and the callback gets the raw text, not the parsed value. With no
    // callback set, a snapshot falls through to the order-status test.
    if (callback && IsQmtLiveSnapshot(value)) {
      callback(message);
      return;
    }
    if (!IsOrderStatus(value)) return;
    // A core that is already gone means the report is ignored.
    if (const auto core = core_.lock()) ApplyOrderStatus(*core, value);
  } catch (const std::exception& e) {
    spdlog::error("处理Redis消息异常: {}, 频道: {}, 消息(已丢弃): {}", e.what(), channel, head());
  } catch (...) {
    spdlog::error("处理Redis消息异常: 未知错误, 频道: {}, 消息(已丢弃): {}", channel, head());
  }
}

// Connect the bridge first, since the stored ids are read here; a null bridge detaches the old one
// and removes the guard.
void AttachRedisBridge(CStrategyCenter& core, const std::shared_ptr<CRedisBridge>& bridge) {
  core.SetRedisBridge(bridge);
  if (!bridge) {
    core.SetReportGuard(nullptr);
    return;
  }
  // Continues above the ids already used: with 41 the highest stored, numbering resumes at 42. An
  // unreadable document gives 1.
  core.SeedExternalIds(bridge->HighestTrackedExternalId() + 1);
  // The core keeps the guard, so a shared pointer in it would keep the bridge alive. Once the
  // bridge is gone the guard answers false.
  std::weak_ptr<CRedisBridge> weak = bridge;
  core.SetReportGuard([weak](int32_t external_id, int32_t strategy_id, int32_t order_id) {
    auto live = weak.lock();
    return live && live->IsTrackedOrder(external_id, strategy_id, order_id);
  });
}

// Suppose the core holds 5, 6 and 7 and the list names 5 and 9. Order 9 is offered for adoption, 5
// goes on with its listed status, and 6, if a report ends it during the grace, is left alone.
// Order 7, still open and unlisted when the grace ends, is failed.
void ReconcileWithQmtSide(CStrategyCenter& core, CRedisBridge& bridge, const std::string& snapshot_key,
                          std::chrono::milliseconds grace) {
  // Taken before the adoption below, so an adopted order can't be among those failed at the end.
  const std::vector<int32_t> held = core.ActiveExternalIds();
  // No value means the list couldn't be read, and then no order is failed. An empty array is a
  // real answer: the QMT side holds nothing.
  auto read_list = [&]() -> std::optional<nlohmann::json> {
    auto read = bridge.ReadKey(snapshot_key);
    if (!read.ok() || read->empty()) return std::nullopt;
    try {
      const nlohmann::json snapshot = nlohmann::json::parse(*read);
      if (snapshot.is_object() && snapshot.contains("orders") && snapshot["orders"].is_array())
        return snapshot["orders"];
    } catch (const std::exception&) {
      // Unreadable: handled as no list.
    }
    return std::nullopt;
  };
  auto orders = read_list();
  if (!orders) {
    if (!held.empty())
      spdlog::warn("[恢复] 未能读取 QMT 端当日委托（{}），{} 笔未结束订单继续保留，等待 QMT 端回报",
                   snapshot_key, held.size());
    return;
  }
  // Orders of this gateway the QMT side holds and the journal does not (it was moved aside, or
  // lost its last rows): taken on from the QMT side's own word, the order-track list vouching.
  int adopted = 0;
  const std::set<int32_t> held_ids(held.begin(), held.end());
  for (const auto& entry : *orders) {
    try {
      if (!IsOrderStatus(entry)) continue;
      const auto external_id = NumberOf<int32_t>(entry.at("external_id"));
      const auto strategy_id = OptionalNumber<int32_t>(entry, "strategy_id");
      const auto order_id = OptionalNumber<int32_t>(entry, "order_id");
      // Held orders are left to apply below. A missing order_id reads as 0 and can't be matched,
      // so such entries are skipped.
      if (held_ids.count(external_id) || order_id <= 0 || core.KnowsOrder(strategy_id, order_id)) continue;
      ApplyOrderStatus(core, entry);
      // Asked again because the core may not have taken the order; only those it now knows are
      // counted.
      adopted += core.KnowsOrder(strategy_id, order_id) ? 1 : 0;
    } catch (const std::exception& e) {
      spdlog::warn("[恢复] QMT 端委托条目无法读取，已跳过: {}", e.what());
    }
  }
  if (adopted > 0) spdlog::info("[恢复] QMT 端列出日志中没有的订单 {} 笔，已按其状态接管", adopted);
  if (held.empty()) return;
  std::set<int32_t> named;
  // Held orders neither named nor ended by a report since.
  auto open = [&] {
    // Read afresh each time, as reports arriving on the worker thread can end orders while this
    // function runs.
    const std::vector<int32_t> active = core.ActiveExternalIds();
    const std::set<int32_t> still(active.begin(), active.end());
    std::set<int32_t> out;
    for (int32_t external_id : held) {
      if (still.count(external_id) && !named.count(external_id)) out.insert(external_id);
    }
    return out;
  };
  auto apply = [&](const nlohmann::json& list) {
    const std::set<int32_t> waiting = open();
    for (const auto& entry : list) {
      try {
        if (!IsOrderStatus(entry)) continue;
        const auto external_id = NumberOf<int32_t>(entry.at("external_id"));
        // Each id is applied once, so a second entry for it, or a later reading of the list,
        // changes nothing. It is marked before the entry is applied: even if that throws, the
        // order was listed and won't be failed as missing.
        if (!waiting.count(external_id) || !named.insert(external_id).second) continue;
        spdlog::info("[恢复] QMT 端仍有此订单，继续跟踪: external_id={} 状态={} 已成交={}", external_id,
                     entry.at("status").get<std::string>(), OptionalNumber<int32_t>(entry, "filled_qty"));
        ApplyOrderStatus(core, entry);
      } catch (const std::exception& e) {
        spdlog::warn("[恢复] QMT 端委托条目无法读取，已跳过: {}", e.what());
      }
    }
  };
  apply(*orders);
  // An order still queued on the channel reaches the QMT side a moment later: failed at once,
  // its fill would come to an order already ended. Looked for again until the grace is over.
  if (!open().empty() && grace.count() > 0) {
    spdlog::info("[恢复] {} 笔订单 QMT 端暂未列出，{} 毫秒内再查", open().size(), grace.count());
    const auto until = std::chrono::steady_clock::now() + grace;
    while (!open().empty() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // A reading that fails is skipped, and the next turn tries again.
      if (auto again = read_list()) apply(*again);
    }
  }
  int failed = 0;
  // Iterates over a copy, so FailOrder may change the core's active orders during the loop.
  for (int32_t external_id : open()) {
    spdlog::info("[恢复] QMT 端无此订单，置为失败: external_id={}", external_id);
    if (core.FailOrder(external_id, "网关重启后QMT端无此订单，已置为失败")) ++failed;
  }
  spdlog::info("[恢复] 对账完成: QMT 端委托{} 未结束订单{} 继续跟踪{} 置为失败{}", orders->size(),
               held.size(), named.size(), failed);
}

}  // namespace quorvel::gateway::router_core
