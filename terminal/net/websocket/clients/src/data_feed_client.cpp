/*
 * Runs the quote feed's session over a WebSocket and turns its frames into receiver calls. The URL
 * is set first, then Start builds and connects the transport, and StartIoThread lets its callbacks
 * run. Each new connection sends the login, and the login reply sends the stored symbol list, so a
 * reconnection restores the quotes without the caller's help. Depth quotes are checked, and one
 * older than its symbol's last is dropped. Atomics carry the state between the I/O thread and the
 * callers, while the settings and the symbol list have a mutex each, held only to copy or change
 * them.
 */
#include "quorvel/net/data_feed_client.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "datafeed.pb.h"
#include "net/market_records.h"
#include "net/transport_security.h"
#include "zov/hex_text.h"
#include "zov/network/reconnecting_web_socket_client.h"

namespace {

// A short hexadecimal preview: the payload is binary and may be anything.
std::string HexPreview(const std::string& bytes) {
  // A payload of 64 bytes is shown whole; one of 65 shows its first 64 and then the dots, so a
  // huge frame cannot flood the log.
  const std::size_t n = std::min<std::size_t>(bytes.size(), 64);
  std::string out = zov::HexOf(std::string_view(bytes).substr(0, n));
  if (bytes.size() > n) out += "...";
  return out;
}

// Parses `payload` into the reused `reply`. Parsing over the message directly
// would free the depth sub-message and its arrays and allocate them again for
// every frame; clearing it in place keeps their memory, and a field the frame
// lacks still reads as unset.
bool ParseReusing(const std::string& payload, datafeed::DF_ApiReply& reply) {
  reply.clear_api();
  // The depth message stays present after this in-place Clear, so has_depth_market() does not tell
  // whether the current frame carried one. The other sub-messages are dropped whole, which is what
  // lets OnMessage notice a login reply without its answer.
  if (reply.has_depth_market()) reply.mutable_depth_market()->Clear();
  if (reply.has_user_login()) reply.clear_user_login();
  if (reply.has_change_push_status()) reply.clear_change_push_status();
  if (reply.has_kline_data_rsp()) reply.clear_kline_data_rsp();
  const auto* reflection = reply.GetReflection();
  // MergeFromString adds to what the message already holds, so unknown fields left here would pile
  // up frame after frame.
  if (!reflection->GetUnknownFields(reply).empty()) reflection->MutableUnknownFields(&reply)->Clear();
  return reply.MergeFromString(payload);
}

}  // namespace

CDataFeedClient::CDataFeedClient(const zov::IClock& clock, TransportFactory make_transport)
    : clock_(clock),
      make_transport_(std::move(make_transport)),
      reply_(std::make_unique<datafeed::DF_ApiReply>()) {
  // The member is tested because the parameter has been moved from. The default factory keeps a
  // reference to the clock, as clock_ does, so the clock must outlive the client.
  if (!make_transport_) {
    make_transport_ = [&clock] { return std::make_unique<CWebSocketClient>(clock); };
  }
}

CDataFeedClient::~CDataFeedClient() {
  // The transport was given a plain pointer to this client, so it has to go before the members its
  // callbacks use.
  Stop();
}

// Call it before Start, which connects to url_ as it then stands; the callbacks also read url_
// without a lock for their log lines.
void CDataFeedClient::SetServerUrl(const std::string& text) {
  // wss:// wherever the transport policy asks for TLS (every host that is not loopback).
  url_ = quorvel::net::WebSocketUrl(text);
}

// Used from the next login on; a session already logged in is not touched.
void CDataFeedClient::SetSettings(DataFeedSettings settings) {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  settings_ = std::move(settings);
}

void CDataFeedClient::Start() {
  transport_ = make_transport_();
  transport_->RegisterSpi(this);
  if (quorvel::net::UsesTls(url_)) {
    transport_->SetTrustedRoots(quorvel::net::TrustedRootsPem());
  } else {
    quorvel::net::NotePlaintextConnection(url_);
  }
  transport_->Connect(url_);
}

void CDataFeedClient::StartIoThread() {
  if (!transport_) return;
  // Set before the thread starts: a quick OnConnected could otherwise have its kConnected
  // overwritten by this older state.
  state_ = kConnecting;
  transport_->StartIoThread();
}

void CDataFeedClient::Stop() {
  if (!transport_) return;
  transport_->Stop();
  transport_.reset();
}

void CDataFeedClient::OnConnected() {
  spdlog::info("连接到行情服务器：{}", url_);
  // Restarts the silence count, so the login reply gets the full 30 s. A mark left from the
  // previous connection could make the watchdog cut the new one at once.
  last_receive_ms_ = clock_.SteadyMs();
  logged_in_ = false;
  state_ = kConnected;
  SendLogin();
}

void CDataFeedClient::SendLogin() {
  datafeed::DF_ApiRequest request;
  request.set_api(datafeed::USER_LOGIN);
  std::string login_id;
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    // Copied out for the log line, so that neither sending nor logging happens under the lock.
    login_id = settings_.login_id;
    request.mutable_user_login()->set_login_id(settings_.login_id);
    request.mutable_user_login()->set_password(settings_.password);
  }
  SendRequest(request);
  spdlog::info("正在登录行情服务器：{}", login_id);
}

void CDataFeedClient::OnDisconnected() {
  // last_receive_ms_ keeps its value, so the watchdog goes on counting from it, now against the
  // shorter limit for a client not logged in.
  logged_in_ = false;
  state_ = kConnecting;
  spdlog::warn("与行情服务器断开：{}", url_);
}

void CDataFeedClient::OnConnectFailed(const std::string& reason) {
  logged_in_ = false;
  state_ = kConnecting;
  // One line for a dead server, not one per retry; a good login starts over.
  if (failure_reported_) {
    spdlog::debug("连接行情服务器失败（重试）：{} {}", url_, reason);
    return;
  }
  failure_reported_ = true;
  spdlog::error("连接行情服务器失败：{} {}", url_, reason);
}

void CDataFeedClient::NoteInvalidFrame() {
  const int64_t now = clock_.SteadyMs();
  int64_t since = invalid_since_ms_.load(std::memory_order_relaxed);
  // Zero means no invalid frame since the last valid quote. With a first invalid frame at 1,000
  // ms, one at 15,999 stays quiet, one at 16,000 logs the warning, and later ones are silent until
  // a valid quote resets the mark and a new run begins.
  if (since == 0) {
    invalid_since_ms_.store(now, std::memory_order_relaxed);
    invalid_told_ = false;
    return;
  }
  if (!invalid_told_ && now - since >= kNoValidQuoteMs) {
    invalid_told_ = true;
    spdlog::warn("行情数据异常：{} 秒内收到的数据都不是有效行情：{}", (now - since) / 1000, url_);
  }
}

bool CDataFeedClient::ReceivesNoValidQuotes() const {
  const int64_t since = invalid_since_ms_.load(std::memory_order_relaxed);
  if (since == 0) return false;
  const int64_t now = clock_.SteadyMs();
  // The second test tells bad data from silence: once no frame at all has come for 15 s the answer
  // turns false, and the case is left to CheckFeedTimeout.
  return now - since >= kNoValidQuoteMs &&
         now - last_frame_ms_.load(std::memory_order_relaxed) < kNoValidQuoteMs;
}

bool CDataFeedClient::InTimeOrder(std::string_view symbol, int64_t timestamp, int32_t millisec) {
  // Checked quotes only: the time lies within 1990-2100, so milliseconds fit.
  const int64_t at = timestamp * 1000 + std::clamp(millisec, 0, 999);
  auto found = last_quote_time_.find(symbol);
  if (found == last_quote_time_.end()) {
    // A peer naming ever new symbols does not grow the table without end.
    if (last_quote_time_.size() >= kMostTimedSymbols) last_quote_time_.clear();
    // After the table was cleared, each symbol's next quote lands here and is accepted whatever
    // its time.
    last_quote_time_.emplace(std::string(symbol), at);
    return true;
  }
  // Equal times pass, so several quotes within one millisecond all get through.
  if (at < found->second) {
    spdlog::warn("行情时间早于该品种上一笔，丢弃：{} {} 早于 {}", symbol, at, found->second);
    return false;
  }
  found->second = at;
  return true;
}

void CDataFeedClient::OnMessage(const std::string& payload) {
  // Counts junk too, unlike last_receive_ms_, which moves only for a frame that could be read. A
  // peer sending nothing but unreadable bytes therefore still runs into the watchdog.
  last_frame_ms_.store(clock_.SteadyMs(), std::memory_order_relaxed);
  IDataFeedSpi* receiver = receiver_.load(std::memory_order_acquire);
  // A quote the reader takes whole skips the message; any other frame is parsed.
  if (receiver != nullptr && receiver->TakesDepthQuotes() &&
      quorvel::net::ReadDepthQuoteFrame(payload, quote_)) {
    last_receive_ms_ = clock_.SteadyMs();
    // A refused quote skips InTimeOrder, whose arithmetic and stored marks rely on a checked time,
    // but it is still handed to the receiver. Only a late quote is dropped here.
    if (quorvel::net::CheckDepthQuote(quote_).ok()) {
      NoteValidQuote();
      if (!InTimeOrder(quote_.symbol, quote_.timestamp, quote_.update_millisec)) return;
    } else {
      NoteInvalidFrame();
    }
    receiver->OnDepthQuote(quote_);
    return;
  }
  datafeed::DF_ApiReply& reply = *reply_;
  if (!ParseReusing(payload, reply)) {
    NoteInvalidFrame();
    spdlog::error("行情数据无法解析（{} 字节）：{}", payload.size(), HexPreview(payload));
    return;
  }
  last_receive_ms_ = clock_.SteadyMs();
  switch (reply.api()) {
    case datafeed::USER_LOGIN: {
      // Only a reply that carries the login answer logs the client in.
      if (!reply.has_user_login()) {
        spdlog::error("行情服务器登录应答缺少登录信息，忽略");
        return;
      }
      spdlog::info("登录成功，行情服务器：{} {}", reply.user_login().login_id(),
                   reply.user_login().login_time());
      // The flag is set before the list is read, while SetSubscriptions stores its list before
      // reading the flag. Whichever way the two threads interleave, at least one of them sends the
      // new list; both may, which only repeats it.
      logged_in_ = true;
      state_ = kLoggedIn;
      failure_reported_ = false;
      if (transport_) transport_->ResetBackoff();
      std::size_t count = 0;
      {
        std::lock_guard<std::mutex> lock(subscriptions_mutex_);
        count = subscriptions_.size();
      }
      spdlog::info("开始恢复/发送行情订阅，订阅数量：{}", count);
      SendSubscriptions();
      return;
    }
    case datafeed::DEPTH_MARKET_PUSH: {
      const datafeed::DepthMarketPush& push = reply.depth_market();
      // Same rules as the direct path above; both share the time marks, so a symbol's order holds
      // even when its quotes arrive by turns on either path.
      if (quorvel::net::CheckDepthPush(push).ok()) {
        NoteValidQuote();
        if (!InTimeOrder(push.symbol(), push.timestamp(), push.updatemillisec())) return;
      } else {
        NoteInvalidFrame();
      }
      if (receiver) receiver->OnDepthMarketPush(push);
      return;
    }
    // Status and K-line frames leave the invalid mark as it is: they neither start a run of bad
    // data nor end one.
    case datafeed::CHANGE_PUSH_STATUS:
      if (receiver) receiver->OnChangePushStatus(reply.change_push_status());
      return;
    case datafeed::KLINE_DATA_RSP:
      if (receiver) receiver->OnKLineDataRsp(reply.kline_data_rsp());
      return;
    default:
      return;
  }
}

void CDataFeedClient::OnMessagesDelivered() {
  // Sent even when every quote of the batch was dropped, so a receiver must cope with an end that
  // had no pushes before it.
  if (IDataFeedSpi* receiver = receiver_.load(std::memory_order_acquire)) receiver->OnFeedBatchEnd();
}

void CDataFeedClient::SetSubscriptions(const std::vector<std::string>& symbols) {
  {
    std::lock_guard<std::mutex> lock(subscriptions_mutex_);
    subscriptions_ = symbols;
  }
  spdlog::info("更新行情订阅缓存，数量：{}", symbols.size());
  if (logged_in_) SendSubscriptions();
}

size_t CDataFeedClient::AddSubscriptions(const std::vector<std::string>& symbols) {
  size_t added = 0;
  {
    std::lock_guard<std::mutex> lock(subscriptions_mutex_);
    for (const auto& symbol : symbols) {
      // The list is searched again after each append, so repeats within the argument count once:
      // with A subscribed, passing A, B, B and an empty name adds B and returns 1.
      if (symbol.empty() ||
          std::find(subscriptions_.begin(), subscriptions_.end(), symbol) != subscriptions_.end())
        continue;
      subscriptions_.push_back(symbol);
      ++added;
    }
  }
  if (added > 0 && logged_in_) SendSubscriptions();
  return added;
}

void CDataFeedClient::SendSubscriptions() {
  datafeed::DF_ApiRequest request;
  {
    // The lock covers only the copy into the request; logging and sending work on that copy.
    std::lock_guard<std::mutex> lock(subscriptions_mutex_);
    if (subscriptions_.empty()) {
      spdlog::warn("当前无订阅标的，跳过发送行情订阅");
      return;
    }
    request.set_api(datafeed::DEPTH_MARKET_PUSH);
    auto* sub = request.mutable_depth_market();
    sub->set_action(1);
    for (const auto& symbol : subscriptions_) sub->add_symbol(symbol);
  }
  spdlog::info("发送行情订阅，请求数量：{}", request.depth_market().symbol_size());
  // Every reconnect resends the whole list: the symbols are a diagnostic, the count is the news.
  for (const auto& symbol : request.depth_market().symbol()) spdlog::debug("订阅行情：{}", symbol);
  SendRequest(request);
}

// Asks by date range, with the count at 0. The request is not held back until login, and the
// answer comes later through OnKLineDataRsp.
void CDataFeedClient::RequestKLineData(const std::string& market_id, const std::string& symbol,
                                       const std::string& ktype, const std::string& start_dt,
                                       const std::string& end_dt) {
  datafeed::DF_ApiRequest request;
  request.set_api(datafeed::KLINE_DATA_REQ);
  auto* req = request.mutable_kline_data_req();
  req->set_symbol(symbol);
  req->set_ktype(ktype);
  req->set_start_dt(start_dt);
  req->set_end_dt(end_dt);
  req->set_count(0);
  req->set_market_id(market_id);
  SendRequest(request);
}

void CDataFeedClient::RequestRecentKLineData(const std::string& market_id, const std::string& symbol,
                                             const std::string& ktype) {
  datafeed::DF_ApiRequest request;
  request.set_api(datafeed::KLINE_DATA_REQ);
  auto* req = request.mutable_kline_data_req();
  req->set_symbol(symbol);
  req->set_ktype(ktype);
  // Asks by count instead: the start and end dates stay unset.
  req->set_count(kRecentKLineCount);
  req->set_market_id(market_id);
  SendRequest(request);
}

void CDataFeedClient::SendRequest(const datafeed::DF_ApiRequest& request) {
  // Without a transport, before Start or after Stop, the request is dropped silently and not kept
  // for later.
  if (transport_) transport_->Send(request.SerializeAsString());
}

void CDataFeedClient::CheckFeedTimeout() {
  const int64_t last_ms = last_receive_ms_.load();
  // Zero means no connection has opened yet, so there is no silence to measure.
  if (!transport_ || last_ms == 0) return;
  const bool logged_in = logged_in_.load();
  const int64_t limit_ms = logged_in ? kSilenceAfterLoginMs : kSilenceBeforeLoginMs;
  const int64_t now_ms = clock_.SteadyMs();
  // With a check every 30 s, a logged-in feed is cut 90 to 120 s after its last readable frame.
  if (now_ms - last_ms < limit_ms) return;
  spdlog::warn("行情连接超过 {} 秒无响应，主动重连（已登录={}）", limit_ms / 1000, logged_in);
  // Gives the new attempt a full period; with the old mark the next check would reconnect again.
  last_receive_ms_ = now_ms;
  logged_in_ = false;
  state_ = kConnecting;
  transport_->Reconnect();
}

uint64_t CDataFeedClient::GetIdleMillis() const {
  const int64_t last_ms = last_receive_ms_.load();
  if (last_ms == 0) return UINT64_MAX;
  const int64_t now_ms = clock_.SteadyMs();
  // A negative difference would turn into a huge unsigned idle time, so it is answered as 0.
  return now_ms < last_ms ? 0 : static_cast<uint64_t>(now_ms - last_ms);
}
