/*
 * Keeps a logged-in session with the message centre and turns its frames into posted records.
 * Opening a connection sends the login; a good reply sends every channel still held, so
 * subscriptions outlive a reconnection. Replies to the client's own requests end in OnMessage, and
 * other frames go through BuildPushRecord to the poster. Credentials, poster and channels each
 * have their own mutex, and the state the callers poll is atomic. Credentials must be set before
 * the connection opens, as the login is sent only then.
 */
#include "quorvel/net/message_push_client.h"

#include <spdlog/spdlog.h>

#include <vector>

#include "message_push.pb.h"
#include "net/transport_security.h"
#include "quorvel/net/push_record_builder.h"

namespace {

// Base-128 encoding, lowest seven bits first, the top bit marking that more follow: 300 becomes AC
// 02. Zero still yields one byte.
void AppendVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

}  // namespace

std::shared_ptr<CMessagePushClient> CMessagePushClient::Instance() {
  // The mutex makes racing first callers share one client. The static pointer keeps it alive until
  // the process ends, even when every caller has let go.
  static std::mutex mutex;
  static std::shared_ptr<CMessagePushClient> instance;
  std::lock_guard<std::mutex> lock(mutex);
  if (!instance) instance = std::make_shared<CMessagePushClient>();
  return instance;
}

CMessagePushClient::CMessagePushClient(const zov::IClock& clock) : clock_(clock) {}

CMessagePushClient::~CMessagePushClient() {
  // Stopped here, not left to the base: by the time the base destructor runs, this class's members
  // and overrides are gone, and a late callback could not use them.
  Stop();
}

bool CMessagePushClient::Connect(const std::string& url, int timer_interval_ms) {
  const std::string target = quorvel::net::WebSocketUrl(url);
  if (quorvel::net::UsesTls(target)) {
    SetTrustedRoots(quorvel::net::TrustedRootsPem());
  } else {
    quorvel::net::NotePlaintextConnection(target);
  }
  // The qualified name is needed: a plain Connect would call this method again without end.
  return websocket_client::Connect(target, timer_interval_ms);
}

std::string CMessagePushClient::LastFailure() const {
  std::lock_guard<std::mutex> lock(cred_mutex_);
  // Nothing clears the text when a later connection succeeds, so read it together with the
  // connection state.
  return last_failure_;
}

void CMessagePushClient::SetCredentials(std::string user_id, std::string token) {
  std::lock_guard<std::mutex> lock(cred_mutex_);
  user_id_ = std::move(user_id);
  token_ = std::move(token);
}

void CMessagePushClient::SetPoster(std::shared_ptr<quorvel::net::IPushPoster> poster) {
  std::lock_guard<std::mutex> lock(poster_mutex_);
  poster_ = std::move(poster);
}

std::string CMessagePushClient::GetUserId() const {
  std::lock_guard<std::mutex> lock(cred_mutex_);
  return user_id_;
}

std::string CMessagePushClient::GetToken() const {
  std::lock_guard<std::mutex> lock(cred_mutex_);
  return token_;
}

std::string CMessagePushClient::EncodeHeartbeat(int64_t client_timestamp_ms) {
  std::string inner;
  // 08 is the protobuf tag of field 1 as a varint, and 4A that of field 9 as a length-delimited
  // message. A timestamp of 300 gives 4A 03 08 AC 02. The bytes bypass the generated classes, so
  // renumbering those fields in the schema means changing them here by hand.
  inner.push_back(0x08);
  AppendVarint(inner, static_cast<uint64_t>(client_timestamp_ms));
  std::string frame;
  frame.push_back(0x4A);
  AppendVarint(frame, inner.size());
  frame += inner;
  return frame;
}

void CMessagePushClient::OnOpen(zov::network::connection_hdl) {
  spdlog::info("连接成功, 消息推送中心：{}", url());
  // Cleared before the login goes out, so Subscribe only stores channels until the reply arrives.
  logged_in_ = false;
  state_ = kConnected;
  last_receive_ms_ = clock_.SteadyMs();
  Login();
}

void CMessagePushClient::Login() {
  std::string user_id;
  std::string token;
  {
    std::lock_guard<std::mutex> lock(cred_mutex_);
    user_id = user_id_;
    token = token_;
  }
  // The connection then stays open in kConnected, and setting credentials later does not log in by
  // itself; the next OnOpen does.
  if (user_id.empty() || token.empty()) {
    spdlog::warn("消息推送中心：未设置登录凭据，跳过登录");
    return;
  }
  message_push::PushMessage frame;
  auto* req = frame.mutable_user_login_req();
  req->set_user_id(user_id);
  req->set_token(token);
  SendBinary(frame.SerializeAsString());
  spdlog::info("正在登录, 消息推送中心：{}", url());
}

void CMessagePushClient::OnClose(zov::network::connection_hdl hdl) {
  // The channels are kept, and the login after the reconnection asks for them again.
  logged_in_ = false;
  state_ = kConnecting;
  spdlog::warn("[{}] 连接断开", hdl.lock().get());
  ScheduleReconnect();
}

void CMessagePushClient::OnFail(zov::network::connection_hdl hdl) {
  logged_in_ = false;
  state_ = kConnecting;
  const std::string reason = FailureReason(hdl);
  {
    std::lock_guard<std::mutex> lock(cred_mutex_);
    last_failure_ = reason;
  }
  // One line for a dead server, not one per retry; a good login starts over.
  if (RetryingSinceBackoffReset()) {
    spdlog::debug("连接消息推送中心失败（重试）：{} {}", url(), reason);
  } else {
    spdlog::error("连接消息推送中心失败：{} {}", url(), reason);
  }
  ScheduleReconnect();
}

void CMessagePushClient::OnMessage(zov::network::connection_hdl, const std::string& payload) {
  // Taken before parsing, so an unreadable frame also counts as a sign of life for
  // CheckReceiveTimeout.
  last_receive_ms_ = clock_.SteadyMs();
  message_push::PushMessage frame;
  if (!quorvel::net::ParseRepairingUtf8(payload, &frame)) return;
  switch (frame.message_type_case()) {
    case message_push::PushMessage::kUserLoginRsp:
      HandleLoginReply(frame.user_login_rsp());
      return;
    case message_push::PushMessage::kSubscriberRsp:
      HandleSubscribeReply(frame.subscriber_rsp());
      return;
    case message_push::PushMessage::kRelayRsp:
      if (frame.relay_rsp().code() != 0) {
        spdlog::warn("消息中心中继失败：{} {}", frame.relay_rsp().code(), frame.relay_rsp().message());
      }
      return;
    default:
      break;
  }
  // Nothing is built for a frame that is not a push, and it ends here.
  if (auto built = quorvel::net::BuildPushRecord(frame)) PostRecord(built->message, std::move(built->record));
}

void CMessagePushClient::HandleLoginReply(const message_push::UserLoginRsp& rsp) {
  // The connection stays up but not logged in: heartbeats and relays are held back, and the
  // receive timeout does not apply. No second login is sent on it.
  if (rsp.code() != 0) {
    state_ = kConnected;
    spdlog::error("消息推送中心登录失败：{} {}", rsp.code(), rsp.message());
    return;
  }
  // An interval of zero or less keeps the one in use, 30 s at first.
  if (rsp.heartbeat_interval() > 0) heartbeat_interval_s_ = rsp.heartbeat_interval();
  spdlog::info("消息推送中心登录成功：{} {}，心跳间隔 {}s", rsp.user_id(), rsp.login_time(),
               heartbeat_interval_s_.load());
  ResetReconnectBackoff();
  // A Subscribe that gets the lock first sees the flag false and leaves its channel to the loop
  // below; one that gets it afterwards sees true and sends by itself. SendChannelRequest runs
  // under this lock, so it must not take it.
  std::lock_guard<std::mutex> lock(channel_mutex_);
  logged_in_ = true;
  state_ = kLoggedIn;
  for (const auto& [channel, owners] : channels_) SendChannelRequest(true, channel);
}

void CMessagePushClient::HandleSubscribeReply(const message_push::SubscriberRsp& rsp) {
  // A refused channel stays in the set: its users still want it, and the
  // next login asks for it again.
  for (const auto& channel : rsp.failed_channels()) {
    spdlog::warn("消息中心订阅失败，下次登录时重试: {}", channel);
  }
}

bool CMessagePushClient::SendChannelRequest(bool subscribe, const std::string& channel) {
  message_push::PushMessage frame;
  if (subscribe) {
    frame.mutable_subscriber_req()->add_channels(channel);
  } else {
    frame.mutable_unsubscriber_req()->add_channels(channel);
  }
  return SendBinary(frame.SerializeAsString());
}

void CMessagePushClient::Subscribe(const std::string& channel, const std::string& owner) {
  if (channel.empty()) return;
  bool send_now = false;
  {
    std::lock_guard<std::mutex> lock(channel_mutex_);
    // Creates the entry when the channel is new. With owners a and b, only a's call sends a
    // request; b's just joins the set.
    std::set<std::string>& owners = channels_[channel];
    const bool first_owner = owners.empty();
    owners.insert(owner);
    send_now = first_owner && logged_in_.load();
  }
  if (send_now) SendChannelRequest(true, channel);
}

void CMessagePushClient::Unsubscribe(const std::string& channel, const std::string& owner) {
  if (channel.empty()) return;
  bool send_now = false;
  {
    std::lock_guard<std::mutex> lock(channel_mutex_);
    auto it = channels_.find(channel);
    bool released = true;  // a channel nobody holds is still dropped at the centre
    if (it != channels_.end()) {
      // Returning here keeps an owner that never held the channel from stopping it for the others.
      if (it->second.erase(owner) == 0) return;  // this owner did not hold it
      released = it->second.empty();
      // The empty entry has to go, because the login loop asks for every channel in the map
      // without looking at its owners.
      if (released) channels_.erase(it);
    }
    send_now = released && logged_in_.load();
  }
  if (send_now) SendChannelRequest(false, channel);
}

std::set<std::string> CMessagePushClient::OwnersOf(const std::string& channel) {
  std::lock_guard<std::mutex> lock(channel_mutex_);
  // Uses find and not the index operator, which would add an ownerless entry that the next login
  // would subscribe. The caller gets a copy, so it needs no lock.
  auto it = channels_.find(channel);
  return it == channels_.end() ? std::set<std::string>{} : it->second;
}

// Wraps the serialized message as the payload of a relay frame. Nothing is queued: a relay tried
// before login is refused with false and must be tried again by the caller. A refusal by the
// centre comes later, as a relay reply that OnMessage logs.
bool CMessagePushClient::PublishRelay(const std::string& channel,
                                      const google::protobuf::MessageLite& message, int32_t retain_ttl) {
  const bool logged_in = logged_in_.load();
  if (channel.empty() || !logged_in) {
    spdlog::warn("消息中心中继跳过：channel={} logged_in={}", channel, logged_in);
    return false;
  }
  std::string payload;
  if (!message.SerializeToString(&payload)) {
    spdlog::warn("消息中心中继：序列化失败，频道 {}", channel);
    return false;
  }
  message_push::PushMessage frame;
  auto* relay = frame.mutable_relay_req();
  relay->set_channel(channel);
  relay->set_payload(std::move(payload));
  relay->set_retain_ttl(retain_ttl);
  std::string bytes;
  if (!frame.SerializeToString(&bytes)) return false;
  SendBinary(bytes);
  return true;
}

void CMessagePushClient::SendHeartbeat() {
  if (!logged_in_) return;
  SendBinary(EncodeHeartbeat(clock_.SteadyMs()));
}

void CMessagePushClient::CheckReceiveTimeout() {
  const int64_t last_ms = last_receive_ms_.load();
  // Only a logged-in session is watched here.
  if (!logged_in_ || last_ms == 0) return;
  const int64_t now_ms = clock_.SteadyMs();
  // Checked every 30 s, a silent session is replaced 90 to 120 s after its last frame.
  if (now_ms - last_ms < kReceiveTimeoutMs) return;
  spdlog::warn("消息推送中心超过 {} 秒未收包，主动重连", kReceiveTimeoutMs / 1000);
  last_receive_ms_ = now_ms;
  // Cleared before the connection is replaced, so a Subscribe in between stores its channel for
  // the next login and does not send it on the dead connection.
  logged_in_ = false;
  state_ = kConnecting;
  // The silent connection is closed, so its late events cannot start a second reconnection.
  ReplaceConnection("receive timeout");
}

uint64_t CMessagePushClient::GetIdleMillis() const {
  const int64_t last_ms = last_receive_ms_.load();
  if (last_ms == 0) return UINT64_MAX;
  const int64_t now_ms = clock_.SteadyMs();
  // A negative difference is answered as 0, since it would otherwise wrap to a huge idle time.
  return now_ms < last_ms ? 0 : static_cast<uint64_t>(now_ms - last_ms);
}

void CMessagePushClient::PostRecord(uint32_t message, std::unique_ptr<quorvel::net::PushRecord> record) {
  std::shared_ptr<quorvel::net::IPushPoster> poster;
  {
    std::lock_guard<std::mutex> lock(poster_mutex_);
    // The copy lets Post run outside the lock and keeps the poster alive if SetPoster replaces it
    // meanwhile. With no poster, the record is freed on return.
    poster = poster_;
  }
  if (poster) poster->Post(message, std::move(record));
}
