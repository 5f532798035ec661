/*
 * Runs the QMT trading channel: it loads the configuration, then wires an order core to a Redis
 * bridge and, where enabled, to a router client, a message centre and a strategy centre. Start
 * builds these in a fixed order, setting callbacks before the parts that fire them are started,
 * and stores the finished objects under mutex_. Stop takes them back under the same mutex, clears
 * the callbacks and shuts the parts down. Link changes and log lines go out over the event bus,
 * which must outlive a running channel. SyncAccountPositions stands apart and sends positions to
 * the router over gRPC.
 */
#include "quorvel/gateway/qmt/qmt_trade_channel.h"

#include <grpcpp/grpcpp.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "investor.pb.h"
#include "quorvel/gateway/investor_client.h"
#include "quorvel/gateway/message_push_client.h"
#include "quorvel/gateway/qmt/qmt_payloads.h"
#include "quorvel/gateway/router_core/redis_bridge.h"
#include "quorvel/gateway/router_core/strategy_center.h"
#include "quorvel/gateway/service_links.h"
#include "quorvel/gateway/strategy_center_client.h"
#include "strategy.grpc.pb.h"

namespace quorvel::gateway::qmt {
namespace {

constexpr const char* kProgramName = "qmt-varnel";

// The link number tells the listener which connection changed: 0 is the Redis bridge, 1 the
// message centre and 2 the router login. A null bus drops the event.
void PublishLink(tolmarx::event_bus::IEventBus* bus, int link, bool connected) {
  if (bus) bus->Publish(stockgw::stStockLinkStatusPayload{link, connected});
}

// The console title, only when there is a terminal to show it.
void SetConsoleTitle(const std::string& title) {
  // The escape sequence ends without a newline, so without the flush it could sit in the stdout
  // buffer and the title would appear late.
  if (::isatty(STDOUT_FILENO)) std::printf("\033]0;%s\007", title.c_str()), std::fflush(stdout);
}

// The message centre's login for this investor (its I/O thread starts later).
void ConnectMessageCentre(const QmtChannelConfig& config, tolmarx::event_bus::IEventBus* bus,
                          const std::shared_ptr<std::condition_variable>& shutdown) {
  const std::string investor = std::to_string(config.investor_id);
  auto client = CMessagePushClient::Instance();
  client->SetProgramName(kProgramName);
  client->SetInvestorId(config.investor_id);
  client->SetUserId(config.message_center_user_id.empty() ? investor : config.message_center_user_id);
  // The token is picked in order: the message centre's own, then the router key, then the investor
  // ID as text. source records which one was taken, so the log can name the origin without
  // printing the token.
  std::string source = "message_center.token/apikey";
  std::string token = config.message_center_token;
  if (token.empty() && !config.router_apikey.empty()) {
    token = config.router_apikey;
    source = "strategy_router.apikey";
  }
  if (token.empty()) {
    token = investor;
    source = "investor_id(兜底)";
  }
  client->SetToken(token);
  spdlog::info("[消息中心] 登录参数 user_id={} token来源={} 订阅频道=investorstatus.{}",
               config.message_center_user_id.empty() ? investor : config.message_center_user_id, source,
               investor);
  // Only the logged-in status counts as connected; every other status is published as link 1 down.
  // The lambda holds the bus pointer itself, so Stop clears this callback before it stops the
  // client.
  client->SetStatusCallback([bus](int status) { PublishLink(bus, 1, status == kCentreLoggedIn); });
  if (shutdown) client->SetShutdownCondition(shutdown);
  client->Connect(QmtMessageCentreAddress(config.message_center_server), 0);
}

// Router requests for an account synchronisation are answered by the window, on its thread.
void AnswerAccountSyncsOnWindow(router_core::CStrategyCenter& core, IQmtFrameHooks* frame) {
  core.SetSyncAccountHandler(
      [frame](const investor::SyncAccountReq& request, router_core::CStrategyCenter::SyncReply reply) {
        // Without a window there is nobody to collect positions, so the request is refused at once
        // with code 1. The IDs are echoed so that the sender can match the answer.
        if (frame == nullptr) {
          investor::SyncAccountRsp rsp;
          rsp.set_code(1);
          rsp.set_message("网关界面未就绪");
          rsp.set_strategy_id(request.strategy_id());
          rsp.set_request_id(request.request_id());
          reply(rsp);
          return;
        }
        // The closure may run after the handler has returned, so it copies the request and the
        // reply function; a reference to request could dangle by then. frame is only a pointer and
        // has to stay valid until the task has run.
        frame->PostToGuiThread([frame, request, reply] {
          std::string message;
          int32_t synced = 0;
          const bool ok =
              frame->CollectAccountPositions(request.strategy_id(), request.apikey(), message, synced);
          investor::SyncAccountRsp rsp;
          rsp.set_code(ok ? 0 : 1);
          rsp.set_message(message);
          rsp.set_strategy_id(request.strategy_id());
          rsp.set_request_id(request.request_id());
          rsp.set_synced_positions(synced);
          reply(rsp);
        });
      });
}

// What the order core starts with.
router_core::T_AppConfig CoreConfigOf(const QmtChannelConfig& config) {
  router_core::T_AppConfig core_config;
  core_config.router_server = config.router_server;
  core_config.investor_id = config.investor_id;
  core_config.router_enabled = config.router_enabled;
  core_config.redis_host = config.redis_host;
  core_config.redis_port = config.redis_port;
  core_config.redis_channel_in = config.channel_in;
  core_config.redis_channel_out = config.channel_out;
  return core_config;
}
}  // namespace

std::string DeriveGrpcAddress(const std::string& router_server) {
  std::string host = router_server;
  if (host.size() >= 3) {
    if (auto scheme = host.find("://"); scheme != std::string::npos) host = host.substr(scheme + 3);
  }
  if (auto slash = host.find('/'); slash != std::string::npos) host = host.substr(0, slash);
  if (auto colon = host.rfind(':'); colon != std::string::npos) host = host.substr(0, colon);
  if (host.empty()) host = "127.0.0.1";
  return host + ":8310";
}

std::string QmtMessageCentreAddress(const std::string& configured) {
  std::string address = configured.empty() ? "ws://127.0.0.1:8601/" : configured;
  if (address.back() != '/') address += '/';
  return address;
}

QmtStockTradeChannel::QmtStockTradeChannel() = default;

QmtStockTradeChannel::~QmtStockTradeChannel() {
  Stop();
}

void QmtStockTradeChannel::BusLine(const std::string& text) {
  if (bus_) bus_->Publish(stockgw::stZodirOzazoduLogLine{text});
}

// Hands out a shared copy, so the core stays alive for the caller even if Stop runs meanwhile. The
// result is null until Start has stored the core, and again after Stop.
std::shared_ptr<router_core::CStrategyCenter> QmtStockTradeChannel::GetStrategyCenter() const {
  std::lock_guard lock(mutex_);
  return core_;
}

bool QmtStockTradeChannel::Start(IQmtFrameHooks* frame, tolmarx::event_bus::IEventBus& bus,
                                 const std::string& config_path,
                                 std::shared_ptr<std::condition_variable> shutdown,
                                 int32_t investor_id_override) {
  // The exchange makes the check and the claim one step, so of two concurrent calls only one goes
  // on. The failing exits below set running_ back to false, or no later Start could succeed.
  if (running_.exchange(true)) return false;
  shutdown_ = std::move(shutdown);
  bus_ = &bus;
  auto loaded = LoadQmtChannelConfig(config_path);
  if (!loaded.ok()) {
    spdlog::error("[qmt-varnel] 读取配置失败: {}", loaded.message());
    BusLine("[qmt-varnel] 读取配置失败: " + loaded.message());
    running_ = false;
    return false;
  }
  config_ = std::move(loaded).value();
  // The override is applied before anything uses the ID, because the title, the message centre
  // login, the journal and the router client all take it from config_. A value below 1 leaves the
  // configured ID in place.
  if (investor_id_override >= 1) {
    config_.investor_id = investor_id_override;
    BusLine("[qmt-varnel] 命令行 --id 覆盖投资人 ID: " + std::to_string(investor_id_override));
  }
  BusLine("[qmt-varnel] 加载配置并开始启动: " + config_path);
  const std::string investor = std::to_string(config_.investor_id);
  SetConsoleTitle("qmt-varnel(QMT) investor " + investor);

  // Message centre (its I/O thread starts later).
  if (config_.message_center_enabled) ConnectMessageCentre(config_, bus_, shutdown_);

  // Order core and Redis bridge. The core journals every router order beside the configuration
  // file, and holds the unfinished ones of an earlier life again before any report arrives.
  auto core = std::make_shared<router_core::CStrategyCenter>();
  // A-share limit orders take at most 1,000,000 shares; codes are "600000.SH" and its other forms.
  core->SetOrderLimits(OrderLimits{1'000'000, 16});
  {
    const std::string line = router_core::AttachJournalBeside(*core, config_path, "qmt", config_.investor_id);
    spdlog::info("{}", line);
    BusLine(line);
  }
  auto bridge = std::make_shared<router_core::CRedisBridge>(core);
  // On failure core and bridge go away with this scope. Neither core_ nor the started flags are
  // set yet, so a later Stop would not undo anything; the message centre client is therefore
  // stopped right here.
  if (auto init = bridge->Init(config_.redis_host, config_.redis_port, config_.redis_password,
                               config_.channel_in, config_.channel_out, config_.channel_snapshot);
      !init.ok()) {
    spdlog::error("[qmt-varnel] Redis 不可用: {}", init.message());
    BusLine("[qmt-varnel] Redis 不可用: " + init.message());
    ReportRedisLoginFailure(init);
    if (config_.message_center_enabled) CMessagePushClient::Instance()->Stop();
    running_ = false;
    return false;
  }
  bridge->SetSnapshotCallback(
      [bus = bus_](const std::string& json) { bus->Publish(stockgw::stStockLiveSnapshotPayload{json}); });
  bridge->SetStateCallback([bus = bus_](bool connected) { PublishLink(bus, 0, connected); });
  bridge->Start();
  // The snapshot key is the configured name, a colon and the account ID, so both parts are needed
  // to read it: "qmt:live:snapshot" and account "42" give "qmt:live:snapshot:42".
  if (!config_.key_account_snapshot.empty() && !config_.qmt_account_id.empty()) {
    bridge->PullSnapshotFromRedisKey(config_.key_account_snapshot + ":" + config_.qmt_account_id);
  }
  router_core::AttachRedisBridge(*core, bridge);
  // The held orders of an earlier life against what the QMT side holds today.
  if (!config_.key_account_snapshot.empty() && !config_.qmt_account_id.empty()) {
    router_core::ReconcileWithQmtSide(*core, *bridge,
                                      config_.key_account_snapshot + ":" + config_.qmt_account_id);
  } else if (!core->ActiveExternalIds().empty()) {
    BusLine("[恢复] 未配置 QMT 账户快照键，未结束订单继续保留，等待 QMT 端回报");
  }

  // Stays null when the router is disabled; the later tests of client rely on that to skip its I/O
  // thread and to choose the closing message.
  std::shared_ptr<CInvestorClient> client;
  if (config_.router_enabled) {
    client = std::make_shared<CInvestorClient>(core, InvestorClientOptions::Mt5OrQmt());
    client->SetInvestorId(config_.investor_id);
    client->SetApiKey(config_.router_apikey);
    client->Connect(config_.router_server, 0);
    core->SetSharedLink(client);
    core->SetLoginCallback([bus = bus_](bool logged_in) { PublishLink(bus, 2, logged_in); });
  } else {
    BusLine("[qmt-varnel] 已禁用策略路由 WebSocket，未连接 investor 通道");
  }
  {
    // The lock covers only the hand-over of the three pointers. From here on GetStrategyCenter
    // returns the core, though its Start comes a few steps later.
    std::lock_guard lock(mutex_);
    core_ = core;
    bridge_ = bridge;
    router_client_ = client;
  }
  if (config_.message_center_enabled) {
    CMessagePushClient::Instance()->StartIoThread();
    message_center_started_ = true;
  }

  // Installed before the core and the router client's thread are started, so an early
  // synchronisation request finds its handler.
  AnswerAccountSyncsOnWindow(*core, frame);

  const router_core::T_AppConfig core_config = CoreConfigOf(config_);
  core->Start(core_config);
  if (client) client->StartIoThread();

  if (config_.strategy_center_enabled) {
    OpenStrategyCentre();
    strategy_center_started_ = true;
  }

  if (client) {
    spdlog::info("【OK】qmt-varnel QMT 通道已启动，连接策略路由 {}", config_.router_server);
    BusLine("[qmt-varnel] QMT 通道就绪，策略路由 " + config_.router_server);
  } else {
    spdlog::info("qmt-varnel QMT 通道已启动（Redis 已连接，策略路由未启用）");
    BusLine("[qmt-varnel] QMT 通道就绪（未连接策略路由 WebSocket）");
  }
  PublishLink(bus_, 0, true);
  return true;
}

void QmtStockTradeChannel::OpenStrategyCentre() {
  auto centre = CStrategyCenterClient::Instance();
  // What an earlier start could not deliver is not this start's news.
  centre->DropPendingLogs();
  centre->SetProgramName(kProgramName);
  centre->Start(config_.strategy_center_server.empty() ? "127.0.0.1:8400" : config_.strategy_center_server,
                shutdown_);
  // The centre checks the investor's key: the router key, never an empty one.
  centre->PushInvestorAuth(config_.investor_id, config_.router_apikey);
}

void QmtStockTradeChannel::ReportRedisLoginFailure(const zov::Status& init) {
  if (!config_.strategy_center_enabled) return;
  // The start gives up before its stream would open: it opens now and stays
  // open (the next start or the process's end finishes it), so the centre
  // hears why, marks the investor failed and may stop the gateway.
  OpenStrategyCentre();
  // Code 2 from the bridge's Init is worded as a failed authentication, any other code as a failed
  // login.
  CStrategyCenterClient::ReportLoginFailure((init.code() == 2 ? "认证失败, " : "登录失败, ") +
                                            init.message());
}

void QmtStockTradeChannel::Stop() {
  // A repeated call, or one after a failed Start, ends here, so the destructor can call Stop
  // without knowing the state.
  if (!running_.exchange(false)) return;
  std::shared_ptr<router_core::CStrategyCenter> core;
  std::shared_ptr<router_core::CRedisBridge> bridge;
  std::shared_ptr<CInvestorClient> client;
  {
    // The members are emptied under the lock but stopped outside it, so GetStrategyCenter does not
    // wait for a slow shutdown and gets null straight away.
    std::lock_guard lock(mutex_);
    core = std::move(core_);
    bridge = std::move(bridge_);
    client = std::move(router_client_);
  }
  if (bridge) {
    // Callbacks are cleared first, so that disconnects caused by the shutdown itself are not
    // published as link changes. The router client is then stopped ahead of the bridge and the
    // core, while both still exist to serve what it has already passed on.
    bridge->SetSnapshotCallback(nullptr);
    bridge->SetStateCallback(nullptr);
  }
  if (core) core->SetLoginCallback(nullptr);
  if (client) client->Stop();
  if (message_center_started_) {
    auto centre = CMessagePushClient::Instance();
    centre->SetStatusCallback(nullptr);
    centre->Stop();
  }
  message_center_started_ = false;
  if (bridge) bridge->Stop();
  if (core) core->Stop();
  if (strategy_center_started_) CStrategyCenterClient::Instance()->Finish();
  strategy_center_started_ = false;
  spdlog::info("qmt-varnel QMT 通道已停止");
}

std::string QmtStockTradeChannel::GetGrpcServerAddress() const {
  if (!config_.router_grpc_server.empty()) return config_.router_grpc_server;
  return DeriveGrpcAddress(config_.router_server);
}

// Blocks the caller until the router answers or 15 seconds pass. False comes either from the gRPC
// call or from a non-zero code in the reply. message is filled in each of these outcomes, and
// synced stays 0 when the call itself fails.
bool QmtStockTradeChannel::SyncAccountPositions(int32_t strategy_id, const std::string& apikey,
                                                double available_cash,
                                                const std::vector<stSyncPositionEntry>& positions, bool reset,
                                                std::string& message, int32_t& synced) {
  synced = 0;
  auto channel = CreateServiceChannel(GetGrpcServerAddress());
  auto stub = strategy::StrategyService::NewStub(channel);
  strategy::SyncAccountPositionReq request;
  request.set_strategy_id(strategy_id);
  request.set_apikey(apikey);
  request.set_available_cash(available_cash);
  request.set_reset(reset);
  request.set_init_cash(0);
  for (const auto& position : positions) {
    // Positions with a volume below 1 or without a positive cost are left out silently, so the
    // request may hold fewer positions than the caller passed.
    if (position.volume < 1 || position.cost_price <= 0) continue;
    auto* item = request.add_positions();
    item->set_symbol(position.symbol);
    item->set_volume(position.volume);
    item->set_cost_price(position.cost_price);
    item->set_last_price(position.last_price);
  }
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(15));
  strategy::SyncAccountPositionRsp reply;
  const grpc::Status status = stub->SyncAccountPosition(&context, request, &reply);
  if (!status.ok()) {
    message =
        fmt::format("gRPC 调用失败({}): {}", static_cast<int>(status.error_code()), status.error_message());
    return false;
  }
  synced = reply.synced_positions();
  message = reply.message();
  if (reply.code() != 0) {
    if (message.empty()) message = fmt::format("策略路由返回错误码 {}", reply.code());
    return false;
  }
  if (message.empty()) {
    message = fmt::format("同步成功：持仓 {} 条，初始资金 {:.2f}，可用余额 {:.2f}，持仓成本 {:.2f}",
                          reply.synced_positions(), reply.init_cash(), reply.balance(), reply.margin());
  }
  return true;
}

}  // namespace quorvel::gateway::qmt
