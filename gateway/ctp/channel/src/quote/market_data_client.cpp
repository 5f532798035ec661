/*
 * Keeps a websocket session to the quote server and feeds its depth pushes to the strategy centre.
 * Opening the connection sends the login, and a successful login reply resends every symbol asked
 * for so far, so a reconnect restores the subscriptions by itself. A close or a failure clears the
 * login flag and schedules another try unless Stop has been called. One mutex guards the
 * credentials and the symbol set, while the login and stop flags are read without it.
 */
#include "quorvel/gateway/ctp/quote/market_data_client.h"

#include <spdlog/spdlog.h>

#include <exception>

#include "datafeed.pb.h"

namespace quorvel::gateway::ctp {

CMarketDataClient::CMarketDataClient(std::shared_ptr<CStrategyCenter> core) : core_(std::move(core)) {}

CMarketDataClient::~CMarketDataClient() {
  Stop();
}

void CMarketDataClient::SetLogin(std::string login_id, std::string password) {
  std::lock_guard lock(mutex_);
  login_id_ = std::move(login_id);
  password_ = std::move(password);
}

void CMarketDataClient::Stop() {
  // Set before the socket closes, so the close callback that may follow finds it in Lost and
  // schedules no reconnect.
  stopping_.store(true);
  try {
    websocket_client::Stop();
  } catch (const std::exception& e) {
    spdlog::error("websocket_client::stop: {}", e.what());
  }
}

void CMarketDataClient::OnOpen(zov::network::connection_hdl) {
  spdlog::info("连接成功, 行情服务器：{}", url());
  if (core_) core_->PostServerStatus(kQuoteServerIndex, 2);
  Login();
}

void CMarketDataClient::Login() {
  datafeed::DF_ApiRequest request;
  request.set_api(datafeed::USER_LOGIN);
  std::string login_id;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock so that sending and logging run after it is released.
    login_id = login_id_;
    request.mutable_user_login()->set_login_id(login_id_);
    request.mutable_user_login()->set_password(password_);
  }
  SendBinary(request.SerializeAsString());
  spdlog::info("正在登录, 行情服务器: {} {}", login_id, "******");
}

void CMarketDataClient::OnMessage(zov::network::connection_hdl, const std::string& payload) {
  datafeed::DF_ApiReply reply;
  if (!reply.ParseFromString(payload)) return;
  switch (reply.api()) {
    case datafeed::USER_LOGIN:
      spdlog::info("登录成功，行情服务器：{} {}", reply.user_login().login_id(),
                   reply.user_login().login_time());
      // Raised before ResubscribeAll reads the set: a symbol that Subscribe inserts meanwhile is
      // either in that set or sent by Subscribe itself, at worst both.
      logged_in_.store(true);
      ResetReconnectBackoff();
      ResubscribeAll();
      return;
    case datafeed::DEPTH_MARKET_PUSH:
      if (core_) core_->OnDepthMarketPush(reply.depth_market());
      return;
    default:
      return;  // push-status changes, K-lines and batches are not ours
  }
}

void CMarketDataClient::Lost(int status) {
  logged_in_.store(false);
  if (stopping_.load()) return;
  if (core_) core_->PostServerStatus(kQuoteServerIndex, status);
  ScheduleReconnect();
}

void CMarketDataClient::OnClose(zov::network::connection_hdl) {
  Lost(1);
}

void CMarketDataClient::OnFail(zov::network::connection_hdl) {
  Lost(3);
}

void CMarketDataClient::Subscribe(const std::vector<std::string>& symbols) {
  std::vector<std::string> fresh;
  {
    std::lock_guard lock(mutex_);
    for (const auto& s : symbols) {
      // Only symbols new to the set are sent: asking for A, B and then B, C sends just C the
      // second time. Before login they are merely stored.
      if (!s.empty() && subscribed_.insert(s).second) fresh.push_back(s);
    }
  }
  if (logged_in_.load()) SendSubscribe(fresh);
}

void CMarketDataClient::ResubscribeAll() {
  std::vector<std::string> all;
  {
    std::lock_guard lock(mutex_);
    all.assign(subscribed_.begin(), subscribed_.end());
  }
  SendSubscribe(all);
}

std::vector<std::string> CMarketDataClient::Subscribed() const {
  std::lock_guard lock(mutex_);
  return {subscribed_.begin(), subscribed_.end()};
}

void CMarketDataClient::SendSubscribe(const std::vector<std::string>& symbols) {
  if (symbols.empty()) return;
  datafeed::DF_ApiRequest request;
  request.set_api(datafeed::DEPTH_MARKET_PUSH);
  auto* sub = request.mutable_depth_market();
  sub->set_action(1);
  for (const auto& s : symbols) {
    sub->add_symbol(s);
    spdlog::info("订阅行情：{}", s);
  }
  SendBinary(request.SerializeAsString());
}

}  // namespace quorvel::gateway::ctp
