#include "quorvel/gateway/sp/data_feed_client.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "datafeed.pb.h"
#include "quorvel/gateway/service_links.h"
#include "zov/hex_text.h"
#include "zov/network/reconnecting_web_socket_client.h"
#include "zov/network/transport_security.h"

namespace quorvel::gateway::sp {

namespace {

// A short hex preview of a frame that did not parse.
std::string HexPreview(const std::string& payload) {
  return zov::HexOf(std::string_view(payload).substr(0, 32));
}

}  // namespace

CDataFeedClient::CDataFeedClient(std::string login_id, std::string password)
    : login_id_(std::move(login_id)), password_(std::move(password)) {}

CDataFeedClient::~CDataFeedClient() {
  Stop();
  ReleaseTransport();
}

bool CDataFeedClient::Start() {
  transport_ = std::make_unique<CWebSocketClient>();
  transport_->RegisterSpi(this);
  // The quote feed is one of the operator's services: wss:// under the transport rule.
  const ServiceLink link = WebSocketServiceLink(url_);
  if (link.tls) transport_->SetTrustedRoots(zov::network::TrustedRootsPem());
  return transport_->Connect(link.target.empty() ? url_ : link.target);
}

void CDataFeedClient::RegisterSpi(IDataFeedSpi* spi) {
  spi_ = spi;
}

void CDataFeedClient::SetSubscriptions(const std::vector<std::string>& symbols) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (&symbols != &symbols_) symbols_ = symbols;
  }
  if (logged_in_) SendSubscriptions();
}

bool CDataFeedClient::StartIoThread() {
  return transport_ && transport_->StartIoThread();
}

void CDataFeedClient::Stop() {
  if (transport_) transport_->Stop();
}

void CDataFeedClient::ReleaseTransport() {
  transport_.reset();
}

void CDataFeedClient::OnConnected() {
  spdlog::info("连接到行情服务器：{}", url_);
  SendLogin();
}

void CDataFeedClient::SendLogin() {
  datafeed::DF_ApiRequest request;
  request.set_api(datafeed::USER_LOGIN);
  request.mutable_user_login()->set_login_id(login_id_);
  request.mutable_user_login()->set_password(password_);
  transport_->Send(request.SerializeAsString());
  spdlog::info("正在登录, 行情服务器: {} {}", login_id_, "(已隐藏)");
}

void CDataFeedClient::OnDisconnected() {
  spdlog::info("OnDisconnected()");
}

void CDataFeedClient::OnConnectFailed(const std::string&) {}

void CDataFeedClient::OnMessage(const std::string& payload) {
  datafeed::DF_ApiReply reply;
  if (!reply.ParseFromString(payload)) {
    spdlog::error("行情帧无法解析: {} 字节 {}", payload.size(), HexPreview(payload));
    return;
  }
  IDataFeedSpi* spi = spi_;
  switch (reply.api()) {
    case datafeed::USER_LOGIN:
      spdlog::info("登录成功，行情服务器：{} {}", reply.user_login().login_id(),
                   reply.user_login().login_time());
      logged_in_ = true;
      SendSubscriptions();
      break;
    case datafeed::DEPTH_MARKET_PUSH:
      if (spi) spi->OnDepthMarketPush(reply.depth_market());
      break;
    case datafeed::CHANGE_PUSH_STATUS:
      if (spi) spi->OnChangePushStatus(reply.change_push_status());
      break;
    case datafeed::KLINE_DATA_RSP:
      if (spi) spi->OnKLineData(reply.kline_data_rsp());
      break;
    case datafeed::DEPTH_MARKET_BATCH:
      if (spi) {
        for (const auto& push : reply.depth_market_batch()) spi->OnDepthMarketPush(push);
      }
      break;
    default:
      break;
  }
}

void CDataFeedClient::SendSubscriptions() {
  datafeed::DF_ApiRequest request;
  request.set_api(datafeed::DEPTH_MARKET_PUSH);
  request.mutable_depth_market()->set_action(1);
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& symbol : symbols_) {
      request.mutable_depth_market()->add_symbol(symbol);
      spdlog::info("订阅行情：{}", symbol);
    }
  }
  if (transport_) transport_->Send(request.SerializeAsString());
}

}  // namespace quorvel::gateway::sp
