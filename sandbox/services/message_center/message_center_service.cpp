/*
 * Serves logins, subscriptions and relays over websocket and forwards channel bus events to
 * subscribers. OnFrame parses a frame, copies the sender's identity from its session and hands
 * both to the handler for that message type. Bus events and relayed payloads meet in Deliver,
 * which sends them to each session that joined the channel. The mutex mu_ guards the sessions and
 * the retained payloads; handlers take it themselves, so none may be called with it held.
 */
#include "sandbox/services/message_center/message_center_service.h"

#include "message_push.pb.h"
#include "sandbox/core/password_digest.h"

namespace sandbox {
namespace {

// Codes for refused requests; an accepted one leaves the code field unset.
constexpr int kLoginRefused = 1001;
constexpr int kNotLoggedIn = 1401;
constexpr int kNoAccess = 1403;
const char* const kTextLoginRefused = "用户名或令牌错误";
const char* const kTextNotLoggedIn = "请先登录";
const char* const kTextNoAccess = "无权订阅该频道";

// The id after `prefix`, when the channel is prefix + a positive decimal.
int IdAfter(const std::string& channel, const std::string& prefix) {
  // 0 stands for "no id", so callers can test the result directly: with prefix "stgylog.", the
  // channels "stgylog.", "stgylog.0" and "stgylog.12a" all give 0, and "stgylog.12" gives 12.
  if (channel.size() <= prefix.size() || channel.compare(0, prefix.size(), prefix) != 0) return 0;
  int64_t value = 0;
  for (size_t idx = prefix.size(); idx < channel.size(); ++idx) {
    const char c = channel[idx];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // Checked after each digit, so a long run of digits cannot overflow the 64-bit value;
    // 2147483648 is already refused.
    if (value > INT32_MAX) return 0;
  }
  return static_cast<int>(value);
}

// True only when something follows the prefix; the bare prefix does not count.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

MessageCenterService::MessageCenterService(SandboxState* state, ChannelBus* bus, SandboxLog* log,
                                           MessageCenterOptions options)
    : state_(state),
      bus_(bus),
      log_(log),
      options_(std::move(options)),
      server_(SessionHandlers(
          mu_, sessions_,
          [this](WebSocketServer::ConnectionId id, const std::string& bytes) { OnFrame(id, bytes); })) {}

MessageCenterService::~MessageCenterService() {
  // Needed here because members go in reverse order of declaration: sessions_ and mu_ would be
  // destroyed before server_, whose handlers use them.
  Stop();
}

zov::Result<int> MessageCenterService::Start(const std::string& host, int port) {
  auto bound = server_.Start(host, port);
  // The token check keeps a repeated Start from subscribing twice, which would send each event
  // twice.
  if (bound && bus_token_ == 0) {
    bus_token_ = bus_->Subscribe([this](const ChannelEvent& event) { Deliver(event.channel, event.frame); });
  }
  return bound;
}

void MessageCenterService::Stop() {
  // The bus goes first, so that no new event is passed to a stopping server. mu_ is taken only
  // after the server has stopped, because the frame handlers lock it too. Retained payloads are
  // not cleared and outlast a restart until they expire.
  if (bus_token_ != 0) {
    bus_->Unsubscribe(bus_token_);
    bus_token_ = 0;
  }
  server_.Stop();
  std::lock_guard lock(mu_);
  sessions_.clear();
}

int MessageCenterService::LoggedInCount() const {
  std::lock_guard lock(mu_);
  int count = 0;
  for (const auto& [id, session] : sessions_) count += session.reader.user_id != 0 ? 1 : 0;
  return count;
}

int MessageCenterService::SubscriberCount(const std::string& channel) const {
  std::lock_guard lock(mu_);
  int count = 0;
  for (const auto& [id, session] : sessions_) count += session.channels.count(channel) != 0 ? 1 : 0;
  return count;
}

// Decides by channel prefix from the shared state alone, without mu_. A user reads what belongs to
// any of its investors; a gateway with investor id 12 is held to investor 12, even for channels of
// the same user. Unknown prefixes, malformed ids and missing records all end in false.
bool MessageCenterService::MayRead(const Reader& reader, const std::string& channel) const {
  const int user_id = reader.user_id;
  if (user_id == 0) return false;
  const int gateway_of = reader.investor_id;  // 0: the whole user
  for (const char* prefix : {"stgylog.", "stgyorder.", "stgyposition.", "stgystatus.", "stgybalance."}) {
    // Once a prefix and id match, the answer is final and no later prefix is tried.
    if (const int id = IdAfter(channel, prefix); id != 0) {
      auto strategy = state_->FindStrategy(id);
      return strategy && strategy->user_id == user_id &&
             (gateway_of == 0 || strategy->investor_id == gateway_of);
    }
  }
  for (const char* prefix : {"investorlog.", "investorstatus."}) {
    if (const int id = IdAfter(channel, prefix); id != 0) {
      auto investor = state_->FindInvestor(id);
      return investor && investor->user_id == user_id && (gateway_of == 0 || id == gateway_of);
    }
  }
  if (StartsWith(channel, "accountsnapshot.")) {
    const std::string account = channel.substr(std::string("accountsnapshot.").size());
    // An account number is one user's; held by two it is nobody's.
    if (state_->TradeAccountOwner(account) != user_id) return false;
    // Owning the account is not enough for a gateway: the walk also checks that the account
    // belongs to the gateway's own investor.
    for (const auto& investor : state_->InvestorsOf(user_id)) {
      if (gateway_of != 0 && investor.investor_id != gateway_of) continue;
      if (investor.trade_account == account) return true;
    }
    return false;
  }
  if (gateway_of != 0) return false;  // a gateway reads nothing of the user's agents
  for (const std::string prefix : {"agentchat.", "agentpresence."}) {
    if (!StartsWith(channel, prefix)) continue;
    const std::string who = channel.substr(prefix.size());
    // The suffix may be the user id in decimal or a login name; the id is compared first and needs
    // no lookup.
    if (who == std::to_string(user_id)) return true;
    auto user = state_->FindUserByLogin(who);
    return user && user->user_id == user_id;
  }
  return false;
}

// Tries three kinds of login in turn: login name with password, investor id with api key, user id
// with api key. A failed try falls through to the next, so a login name made of digits can still
// match as an id. An empty name or token is refused at once.
MessageCenterService::Reader MessageCenterService::CheckLogin(const std::string& user_text,
                                                              const std::string& token) const {
  if (user_text.empty() || token.empty()) return {};
  // The terminal: login name and password, checked as the strategy centre checks them.
  if (auto user = state_->FindUserByLogin(user_text)) {
    // Digests are kept per login name, and the name goes into the digest, so the entry must be the
    // one for the name typed.
    auto it = user->digests.find(user_text);
    if (it != user->digests.end() && DigestEquals(it->second, PasswordDigest(user_text, token))) {
      return {user->user_id, 0};
    }
  }
  // With an empty prefix the whole text must be a positive decimal.
  const int id = IdAfter(user_text, "");
  if (id == 0) return {};
  auto key_of = [&](const InvestorRecord& investor) {
    return investor.auth_code.empty() ? options_.default_investor_apikey : investor.auth_code;
  };
  // A gateway without a configured user: its investor id and that investor's api key.
  if (auto investor = state_->FindInvestor(id); investor && DigestEquals(key_of(*investor), token)) {
    // Setting the investor id here is what narrows MayRead to one investor; the user id login
    // below leaves it 0 and reads for the whole user.
    return {investor->user_id, investor->investor_id};
  }
  // A gateway with a configured user: the user id and the api key of one of that user's investors.
  for (const auto& investor : state_->InvestorsOf(id)) {
    if (DigestEquals(key_of(investor), token)) return {id, 0};
  }
  return {};
}

void MessageCenterService::Reply(WebSocketServer::ConnectionId id, const std::string& frame) {
  server_.Send(id, frame);
}

void MessageCenterService::OnFrame(WebSocketServer::ConnectionId id, const std::string& bytes) {
  message_push::PushMessage in;
  if (!in.ParseFromString(bytes)) return;  // dropped without a reply, as clients expect
  message_push::PushMessage out;
  Reader reader;
  {
    std::lock_guard lock(mu_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    // Copied so that the handlers can run without the lock; they lock mu_ again, and std::mutex is
    // not recursive.
    reader = it->second.reader;
  }

  switch (in.message_type_case()) {
    case message_push::PushMessage::kUserLoginReq:
      return OnLogin(id, in);
    case message_push::PushMessage::kSubscriberReq:
      return OnSubscribe(id, reader, in);
    case message_push::PushMessage::kUnsubscriberReq:
      return OnUnsubscribe(id, in);
    // Answered before login as well; the client's own timestamp is returned next to the server's.
    case message_push::PushMessage::kHeartbeatReq: {
      auto* rsp = out.mutable_heartbeat_rsp();
      rsp->set_server_timestamp(state_->clock().WallMs());
      rsp->set_client_timestamp(in.heartbeat_req().client_timestamp());
      Reply(id, out.SerializeAsString());
      return;
    }
    case message_push::PushMessage::kRelayReq:
      return OnRelay(id, reader, in);
    default: {
      // Pushes and answers are the centre's to send; a client sending one gets an error.
      auto* rsp = out.mutable_error_rsp();
      rsp->set_code(400);
      rsp->set_message("不支持的消息类型 " + std::to_string(static_cast<int>(in.message_type_case())));
      rsp->set_error_type("unsupported");
      Reply(id, out.SerializeAsString());
      return;
    }
  }
}

// A refused login changes nothing in the session: an earlier identity and its channels stay in
// force.
void MessageCenterService::OnLogin(WebSocketServer::ConnectionId id, const message_push::PushMessage& in) {
  message_push::PushMessage out;
  const auto& login = in.user_login_req();
  const Reader logged = CheckLogin(login.user_id(), login.token());
  auto* rsp = out.mutable_user_login_rsp();
  rsp->set_user_id(login.user_id());
  if (logged.user_id == 0) {
    rsp->set_code(kLoginRefused);
    rsp->set_message(kTextLoginRefused);
    log_->Info("message centre refused login of \"" + login.user_id() + "\"");
  } else {
    const int64_t now_ms = state_->clock().WallMs();
    rsp->set_login_time(LoginTimeText(now_ms));
    rsp->set_server_timestamp(now_ms);
    rsp->set_heartbeat_interval(options_.heartbeat_interval_s);
    std::lock_guard lock(mu_);
    auto& session = sessions_[id];
    // Another login on the same connection starts afresh.
    if (session.reader.user_id != logged.user_id || session.reader.investor_id != logged.investor_id) {
      session.channels.clear();
    }
    session.reader = logged;
    session.login = login.user_id();
  }
  Reply(id, out.SerializeAsString());
}

// Each channel is judged on its own. Of three channels with one refused, two are joined and listed
// as successes, while the reply still carries code 1403 and names the third as failed. Before
// login MayRead refuses each channel, so nothing is joined.
void MessageCenterService::OnSubscribe(WebSocketServer::ConnectionId id, const Reader& reader,
                                       const message_push::PushMessage& in) {
  message_push::PushMessage out;
  const int user_id = reader.user_id;
  auto* rsp = out.mutable_subscriber_rsp();
  std::vector<std::string> joined;
  for (const auto& channel : in.subscriber_req().channels()) {
    if (MayRead(reader, channel)) {
      rsp->add_success_channels(channel);
      joined.push_back(channel);
    } else {
      rsp->add_failed_channels(channel);
    }
  }
  if (user_id == 0) {
    rsp->set_code(kNotLoggedIn);
    rsp->set_message(kTextNotLoggedIn);
  } else if (rsp->failed_channels_size() > 0) {
    rsp->set_code(kNoAccess);
    rsp->set_message(kTextNoAccess);
  }
  std::vector<std::string> retained;
  {
    std::lock_guard lock(mu_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    const int64_t now_ms = state_->clock().WallMs();
    for (const auto& channel : joined) {
      it->second.channels.insert(channel);
      auto kept = retained_.find(channel);
      // An expired payload is skipped but stays in the map until the next permitted relay to that
      // channel replaces or erases it.
      if (kept != retained_.end() && kept->second.expires_ms > now_ms)
        retained.push_back(kept->second.payload);
    }
  }
  // The reply goes out ahead of the retained payloads, so the client learns of its subscription
  // before the first content arrives.
  Reply(id, out.SerializeAsString());
  for (auto& payload : retained) Reply(id, payload);
}

void MessageCenterService::OnUnsubscribe(WebSocketServer::ConnectionId id,
                                         const message_push::PushMessage& in) {
  message_push::PushMessage out;
  auto* rsp = out.mutable_unsubscriber_rsp();
  {
    std::lock_guard lock(mu_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    // Each requested channel is echoed as left, whether or not it was joined; no login is needed.
    for (const auto& channel : in.unsubscriber_req().channels()) {
      it->second.channels.erase(channel);
      rsp->add_channels(channel);
    }
  }
  Reply(id, out.SerializeAsString());
}

// Whoever may read a channel may also relay to it. The payload is passed on unparsed, and a sender
// that subscribed to the channel receives its own payload, ahead of the relay reply.
void MessageCenterService::OnRelay(WebSocketServer::ConnectionId id, const Reader& reader,
                                   const message_push::PushMessage& in) {
  message_push::PushMessage out;
  const int user_id = reader.user_id;
  const auto& relay = in.relay_req();
  auto* rsp = out.mutable_relay_rsp();
  rsp->set_request_id(relay.request_id());
  if (user_id == 0) {
    rsp->set_code(kNotLoggedIn);
    rsp->set_message(kTextNotLoggedIn);
  } else if (relay.channel().empty() || !MayRead(reader, relay.channel())) {
    rsp->set_code(kNoAccess);
    rsp->set_message("无权向该频道中继");
  } else {
    // The time to live is in seconds: 30 keeps the payload for 30000 ms. A relay without one
    // erases what was retained, so late subscribers do not get a payload older than the last
    // relay.
    if (relay.retain_ttl() > 0) {
      std::lock_guard lock(mu_);
      retained_[relay.channel()] = {relay.payload(), state_->clock().WallMs() + relay.retain_ttl() * 1000LL};
    } else {
      std::lock_guard lock(mu_);
      retained_.erase(relay.channel());
    }
    // Called after the lock's scope has closed, because Deliver takes mu_ itself.
    Deliver(relay.channel(), relay.payload());
  }
  Reply(id, out.SerializeAsString());
}

void MessageCenterService::Deliver(const std::string& channel, const std::string& frame) {
  std::vector<WebSocketServer::ConnectionId> targets;
  {
    // Only the ids are gathered under the lock; sending happens after it, so a send does not hold
    // up other sessions.
    std::lock_guard lock(mu_);
    for (const auto& [id, session] : sessions_) {
      if (session.channels.count(channel) != 0) targets.push_back(id);
    }
  }
  for (auto id : targets) server_.Send(id, frame);
}

}  // namespace sandbox
