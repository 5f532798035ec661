// Mt5TradeChannel's connections to the operator's services: message centre,
// strategy centre and the strategy router with its order core.
#include <spdlog/spdlog.h>

#include "quorvel/gateway/investor_client.h"
#include "quorvel/gateway/message_push_client.h"
#include "quorvel/gateway/mt5/mt5_payloads.h"
#include "quorvel/gateway/mt5/mt5_trade_channel.h"
#include "quorvel/gateway/router_core/strategy_center.h"
#include "quorvel/gateway/strategy_center_client.h"
#include "tolmarx/event_bus/i_event_bus.h"

namespace quorvel::gateway::mt5 {
namespace {

constexpr const char* kProgramName = "mt5-varnel";

}  // namespace

std::string MessageCentreAddress(const std::string& configured) {
  std::string address = configured.empty() ? "ws://127.0.0.1:8601/" : configured;
  if (address.rfind("ws://", 0) != 0 && address.rfind("wss://", 0) != 0) address = "ws://" + address;
  if (address.back() != '/') address += '/';
  return address;
}

// Starts from a default T_AppConfig, so nothing the caller left in `config` survives. Only router
// and service settings are copied; the broker login and password stay in the channel.
void Mt5TradeChannel::BuildCoreConfig(router_core::T_AppConfig& config) const {
  config = router_core::T_AppConfig{};
  config.router_server = config_.router_server;
  config.investor_id = config_.investor_id;
  config.router_apikey = config_.router_apikey;
  config.router_enabled = config_.router_enabled;
  config.message_center_server = config_.message_center_server;
  config.message_center_enabled = config_.message_center_enabled;
  config.message_center_user_id = config_.message_center_user_id;
  config.message_center_token = config_.message_center_token;
  config.strategy_center_server = config_.strategy_center_server;
  config.strategy_center_enabled = config_.strategy_center_enabled;
}

// Starts each enabled service on its shared client instance and records that in a flag, which
// StopServiceClients uses to leave alone a client this channel did not start. Disabled services
// are skipped silently.
void Mt5TradeChannel::StartServiceClients() {
  const std::string investor = std::to_string(config_.investor_id);
  if (config_.message_center_enabled) {
    const std::string address = MessageCentreAddress(config_.message_center_server);
    auto client = CMessagePushClient::Instance();
    // Identity, credentials and the shutdown condition are set before Connect and the I/O thread,
    // so they are in place when the connection begins. An empty user id becomes the investor id as
    // text, for example "10040".
    client->SetProgramName(kProgramName);
    client->SetInvestorId(config_.investor_id);
    client->SetUserId(config_.message_center_user_id.empty() ? investor : config_.message_center_user_id);
    // The investor id is never a token: without a key the client skips its login and says so.
    client->SetToken(config_.message_center_token.empty() ? config_.router_apikey
                                                          : config_.message_center_token);
    if (shutdown_) client->SetShutdownCondition(shutdown_);
    client->Connect(address, 0);
    Log("[消息中心] 已连接 " + address + "，订阅 investorstatus." + investor);
    client->StartIoThread();
    message_center_started_ = true;
  }
  if (config_.strategy_center_enabled) {
    const std::string address =
        config_.strategy_center_server.empty() ? "127.0.0.1:8400" : config_.strategy_center_server;
    auto client = CStrategyCenterClient::Instance();
    client->SetProgramName(kProgramName);
    client->Start(address, shutdown_);
    client->PushInvestorAuth(config_.investor_id, config_.router_apikey);
    Log("[策略中心] 已连接 " + address + "，可接收 STOPPING 推送");
    strategy_center_started_ = true;
  }
}

void Mt5TradeChannel::StopServiceClients() {
  if (message_center_started_) CMessagePushClient::Instance()->Stop();
  if (strategy_center_started_) CStrategyCenterClient::Instance()->Finish();
  // Clearing the flags makes a repeated stop do nothing.
  message_center_started_ = false;
  strategy_center_started_ = false;
}

// Builds the order core without connecting to the router; StartStrategyRouterBridge later picks it
// up from router_core_. The sink and limits are set first, then the journal is attached, and only
// then is the core shared. Reconciliation comes last because the unfinished orders restored from
// the journal must be among those it checks.
void Mt5TradeChannel::PrepareRouterCore() {
  if (!config_.router_enabled) return;
  auto core = std::make_shared<router_core::CStrategyCenter>();
  // An order signal goes to the bridge as one line on the calling thread. A failed write is logged
  // and also returned as a failed status, so the core learns that the order did not go out. The
  // lambda keeps a plain `this`, so the core must be stopped before the channel is destroyed.
  core->SetTradeSignalSink([this](const std::string& signal) -> zov::Status {
    std::string error;
    if (WriteBridgeLine(signal, error)) return {};
    Log("[策略路由] 下发订单失败: " + error);
    return zov::Status::Fail(1, error);
  });
  // MT5 names a symbol in 31 bytes; 100,000 lots (router quantities are hundredths) is beyond any
  // broker's volume limit.
  core->SetOrderLimits(OrderLimits{10'000'000, 31});
  {
    // In the program's log as well: the window that shows bus lines may not be up yet.
    const std::string line =
        router_core::AttachJournalBeside(*core, config_path_, "mt5", config_.investor_id);
    spdlog::info("{}", line);
    Log(line);
  }
  {
    std::lock_guard lock(router_mutex_);
    router_core_ = core;
  }
  BeginReconciling("网关重启后经纪商无此订单");
}

// Connects the core that PrepareRouterCore made to the strategy router; without a core it returns
// with no client created.
void Mt5TradeChannel::StartStrategyRouterBridge() {
  if (!config_.router_enabled) {
    Log("[策略路由] 未启用（可在设置中打开）");
    return;
  }
  router_core::T_AppConfig core_config;
  BuildCoreConfig(core_config);
  auto core = router_core();
  if (!core) return;
  auto client = std::make_shared<CInvestorClient>(core, InvestorClientOptions::Mt5OrQmt());
  client->SetInvestorId(config_.investor_id);
  client->SetApiKey(config_.router_apikey);
  {
    // The lock covers only the assignment. The failure path below calls StopStrategyRouterBridge,
    // which takes the same non-recursive mutex and would deadlock if it were still held.
    std::lock_guard lock(router_mutex_);
    router_client_ = client;
  }
  const std::string id = std::to_string(config_.investor_id);
  // The log says only whether an API key is set, not what it is.
  Log("[策略路由] 正在连接 investor_id=" + id + " server=" + config_.router_server +
      " apikey=" + (config_.router_apikey.empty() ? "(empty)" : "(set)"));
  // An empty address fails before Connect is tried. The failure path drops the core as well as the
  // client, so another attempt needs PrepareRouterCore first.
  if (config_.router_server.empty() || !client->Connect(config_.router_server, 0)) {
    Log("[策略路由] WebSocket 地址无效: " + config_.router_server);
    StopStrategyRouterBridge();
    return;
  }
  core->SetSharedLink(client);
  // The strip says "已连接" once the trading centre accepted the login, as in every gateway.
  core->SetLoginCallback([bus = bus_](bool logged_in) {
    if (bus) bus->Publish(mt5gw::stMt5RouterStatusPayload{logged_in});
  });
  // The I/O thread starts last, once the link, the login callback and the core's configuration are
  // in place.
  core->Start(core_config);
  client->StartIoThread();
  Log("[策略路由] 已启动（直连 MT5 管道）investor_id=" + id + " server=" + config_.router_server);
}

// Copies both pointers under the lock but stops them outside it, so other users of router_mutex_
// are not blocked while the stops run. The client goes first, cutting the link before the core
// shuts down. Null pointers are skipped, so it also works after a partial start or a second call.
void Mt5TradeChannel::StopStrategyRouterBridge() {
  std::shared_ptr<CInvestorClient> client;
  std::shared_ptr<router_core::CStrategyCenter> core;
  {
    std::lock_guard lock(router_mutex_);
    client = router_client_;
    core = router_core_;
  }
  if (client) client->Stop();
  if (core) core->Stop();
  std::lock_guard lock(router_mutex_);
  router_client_.reset();
  router_core_.reset();
}

}  // namespace quorvel::gateway::mt5
