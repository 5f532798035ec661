#include "quorvel/gateway/sp/run_sp_dorvan.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <yaml-cpp/yaml.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>

#include "quorvel/gateway/message_push_client.h"
#include "quorvel/gateway/service_links.h"
#include "quorvel/gateway/sp/data_feed_client.h"
#include "quorvel/gateway/sp/sp_config.h"
#include "quorvel/gateway/sp/sp_investor_client.h"
#include "quorvel/gateway/sp/strategy_center.h"
#include "quorvel/gateway/strategy_center_client.h"

namespace quorvel::gateway::sp {

using quorvel::gateway::CMessagePushClient;
using quorvel::gateway::CStrategyCenterClient;

namespace {

constexpr const char* kProgram = "sp-dorvan";
constexpr const char* kVersionText = "sp-varnel v1.0.1.287";
// QueryTradeInvestor and its retries while the stream's announcement lands.
constexpr auto kCredentialDeadline = std::chrono::seconds(10);

std::mutex g_published_mutex;
std::shared_ptr<std::condition_variable> g_published_cv;
std::atomic<bool> g_ctrl_c{false};
std::mutex g_wait_mutex;

// Stop counters of the process-wide clients when this run began.
struct StopBaselines {
  std::shared_ptr<CMessagePushClient> message;
  int message_stops = 0;
  int stream_stops = 0;
};
std::mutex g_baseline_mutex;
StopBaselines g_baselines;
// A remote stop that ended the run. The run drops its clients on the way
// out, so the counters alone no longer show it when the window asks, after
// the engine thread ended, why it ended.
std::atomic<bool> g_remote_stop_taken{false};

void Publish(std::shared_ptr<std::condition_variable> cv) {
  std::lock_guard<std::mutex> lock(g_published_mutex);
  g_published_cv = std::move(cv);
}

bool MessageStopping() {
  std::lock_guard<std::mutex> lock(g_baseline_mutex);
  return g_baselines.message && g_baselines.message->StopNotifications() > g_baselines.message_stops;
}

bool StreamStopping() {
  std::lock_guard<std::mutex> lock(g_baseline_mutex);
  return CStrategyCenterClient::Instance()->StopNotifications() > g_baselines.stream_stops;
}

}  // namespace

void OnConsoleInterrupt(int) {
  g_ctrl_c = true;
  // notify_all is not async-signal-safe in theory; the waiter also polls.
  std::shared_ptr<std::condition_variable> cv;
  if (g_published_mutex.try_lock()) {
    cv = g_published_cv;
    g_published_mutex.unlock();
  }
  if (cv) cv->notify_all();
}

bool SpRemoteStopRequested() {
  return g_remote_stop_taken.load() || MessageStopping() || StreamStopping();
}

bool IsStopRequested(const SpDorvanRunOptions& options) {
  return g_ctrl_c || (options.stop_requested && *options.stop_requested) || MessageStopping() ||
         StreamStopping();
}

SpDorvanCommandLine ParseSpDorvanCommandLine(int argc, char** argv) {
  SpDorvanCommandLine result;
  CLI::App app{"", kProgram};
  app.set_version_flag("-v,--version", kVersionText);
  int32_t id = 0;
  auto* id_option = app.add_option("-i,--id", id, "investor id");
  try {
    app.parse(argc, argv);
    result.has_id = id_option->count() > 0;
    result.id = id;
  } catch (const CLI::CallForHelp&) {
    result.exit_now = true;
    result.output = app.help();
  } catch (const CLI::CallForVersion&) {
    result.exit_now = true;
    result.output = std::string(kVersionText) + "\n";
  } catch (const CLI::ParseError& e) {
    result.ok = false;
    result.output = std::string(e.what()) + "\n" + app.help();
  }
  return result;
}

std::string FindSpDorvanConfig(const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path base = folder.empty() ? fs::path(".") : fs::path(folder);
  for (const char* name : {"config/hk-futures-gateway.yml", "config/sp-dorvan.yml"}) {
    std::error_code ec;
    if (fs::exists(base / name, ec)) return (base / name).string();
  }
  return (base / "config/hk-futures-gateway.yml").string();
}

namespace {

// The configuration file as this run is to use it: the investor settled, the router's address made whole.
bool ReadRunConfig(const SpDorvanRunOptions& options, const SpDorvanCommandLine& cli, T_AppConfig& config,
                   SpFileSettings& settings) {
  spdlog::info("[启动] 正在读取配置文件 {} ...", options.config_path);
  YAML::Node root;
  try {
    root = YAML::LoadFile(options.config_path);
  } catch (const std::exception& e) {
    spdlog::error("[启动] 读取配置文件失败: {}: {}", options.config_path, e.what());
    return false;
  }
  spdlog::info("[启动] 配置文件读取完成，正在解析...");
  ReadSpConfig(root, config, settings);
  if (!config.sp_trade.host.empty()) {
    spdlog::info("[启动] sp-trade 全局 host/port {}:{}（将覆盖按 broker_id 的 brokers 映射）",
                 config.sp_trade.host, config.sp_trade.port);
  } else if (!config.sp_trade.brokers.empty()) {
    spdlog::info(
        "[启动] sp-trade 已配置 {} 个期货公司机房（brokers），Login 按投资人 broker_id 选择 host/port",
        config.sp_trade.brokers.size());
  }
  if (!settings.message_user_id.empty() || !settings.message_token.empty()) {
    spdlog::info("[启动] 消息中心登录认证已配置 user_id={}",
                 settings.message_user_id.empty() ? "(将使用 investor_id)" : settings.message_user_id);
  }
  SettleInvestorId(config, settings, options.investor_id, cli.has_id, cli.id);
  NormaliseRouterUrl(config, settings);
  spdlog::info("[启动] 本地网关: 交易中心={}, 策略中心={}, 消息中心={}, 行情={}", config.router_url,
               settings.strategy_endpoint, settings.message_endpoint, settings.quote_endpoint);
  return true;
}

// The message centre's login for this investor; the flag turns true once it is logged in.
std::shared_ptr<std::atomic<bool>> ConnectMessageCentre(
    const T_AppConfig& config, const SpFileSettings& settings,
    const std::shared_ptr<std::condition_variable>& shutdown) {
  const std::string message_url = settings.MessageUrl();
  spdlog::info("[启动] 正在初始化消息推送客户端 url={} investor_id={} ...", message_url, config.investor_id);
  auto message = CMessagePushClient::Instance();
  message->SetLogTexts(quorvel::gateway::SpMessageCentreTexts());
  message->SetProgramName(kProgram);
  message->SetInvestorId(config.investor_id);
  const std::string user_id =
      settings.message_user_id.empty() ? std::to_string(config.investor_id) : settings.message_user_id;
  std::string token = settings.message_token;
  std::string token_source = "message_center.token/apikey";
  if (token.empty() && !config.apikey.empty()) {
    token = config.apikey;
    token_source = "trading_center.apikey";
  } else if (token.empty()) {
    token_source = "(无)";
  }
  message->SetUserId(user_id);
  message->SetToken(token);
  spdlog::info("[启动] 消息中心登录参数 user_id={} token来源={} 订阅频道=investorstatus.{}", user_id,
               token_source, config.investor_id);
  auto message_logged_in = std::make_shared<std::atomic<bool>>(false);
  message->SetStatusCallback([message_logged_in](int status) {
    if (status == quorvel::gateway::kCentreLoggedIn) *message_logged_in = true;
  });
  message->SetShutdownCondition(shutdown);
  message->Connect(message_url, 0);
  spdlog::info("[启动] 消息推送客户端初始化完成");
  return message_logged_in;
}

// The investor's SP credentials: the strategy centre's, else the YAML file's; false when neither has them.
bool TakeCredentials(T_AppConfig& config, const SpFileSettings& settings,
                     CStrategyCenterClient& strategy_center, bool sc_enabled) {
  bool have_credentials = false;
  if (sc_enabled) {
    quorvel::gateway::TradeInvestorCredentials remote;
    if (strategy_center.QueryTradeInvestor(
            config.investor_id, remote,
            std::chrono::duration_cast<std::chrono::milliseconds>(kCredentialDeadline), nullptr)) {
      config.credentials = {remote.broker_id, remote.app_id, remote.auth_code, remote.account,
                            remote.password};
      have_credentials = true;
      spdlog::info("[启动] 策略中心已返回投资人 {} 凭证 broker_id={} account={}", config.investor_id,
                   config.credentials.broker_id, config.credentials.account);
    } else {
      spdlog::warn("[启动] 策略中心 QueryTradeInvestor 失败: investor_id={} server={}", config.investor_id,
                   settings.strategy_endpoint);
    }
  }
  if (!have_credentials) {
    SpInvestorCredentials fallback;
    if (FallbackCredentials(config, settings, fallback)) {
      config.credentials = fallback;
      have_credentials = true;
      spdlog::info(
          "[启动] 已使用本地 YAML sp-trade 凭证: broker_id={} account={} "
          "（策略中心不可用或未返回账号时自动回退）",
          fallback.broker_id, fallback.account);
      return true;
    }
  }
  return have_credentials;
}

// The main thread's wait for a stop from any source, and the log lines of why it woke.
void WaitForStop(const SpDorvanRunOptions& options, const T_AppConfig& config,
                 const std::atomic<bool>& message_logged_in) {
  std::unique_lock<std::mutex> lock(g_wait_mutex);
  spdlog::info(
      "[退出] 主线程进入等待：Ctrl+C / GUI 停止 / 消息中心 INVESTOR_STOPPING / 策略中心 PushStream "
      "STOPPING；当前消息中心 "
      "authenticated={} shutdown_cv={}",
      message_logged_in.load(), options.shutdown_cv != nullptr);
  // Stop sources notify without this mutex: wake up now and then to look.
  while (!IsStopRequested(options)) {
    options.shutdown_cv->wait_for(lock, std::chrono::milliseconds(100));
  }
  if (g_ctrl_c) {
    spdlog::warn("[退出] 唤醒原因: Ctrl+C (SIGINT)");
  } else if (options.stop_requested && *options.stop_requested) {
    spdlog::warn("[退出] 唤醒原因: GUI 菜单停止");
  } else if (MessageStopping()) {
    spdlog::warn("[退出] 唤醒原因: 消息中心 INVESTOR_STOPPING (investorstatus.{})", config.investor_id);
  } else if (StreamStopping()) {
    spdlog::warn("[退出] 唤醒原因: 策略中心 gRPC PushStream ActionStatus::STOPPING");
  } else {
    spdlog::warn("[退出] 唤醒原因: 未知（未收到 Ctrl+C / 消息中心停止 / 策略中心 STOPPING）");
  }
  if (!message_logged_in.load()) {
    spdlog::warn(
        "[退出] 消息中心从未登录成功，远程「停止交易托管」可能未送达本进程；请检查 message_center 地址与 "
        "token/apikey");
  }
}

// Every link closed and the engine stopped, in the order the services expect.
void StopRun(const SpDorvanRunOptions& options, CDataFeedClient& quotes, CStrategyCenter& engine,
             SpInvestorClient& router, CMessagePushClient& message, CStrategyCenterClient& strategy_center,
             bool engine_started, bool sc_enabled) {
  if (MessageStopping() || StreamStopping()) g_remote_stop_taken = true;
  spdlog::info("[退出] 开始清理资源...");
  quotes.Stop();
  quotes.ReleaseTransport();
  spdlog::info("[退出] 行情 WebSocket 已 stop");
  engine.SetRouterReady(nullptr);
  router.Stop();
  spdlog::info("[退出] 交易中心 WebSocket 已 stop");
  message.SetStatusCallback(nullptr);
  message.Stop();
  spdlog::info("[退出] 消息中心 WebSocket 已 stop");
  if (engine_started) CStrategyCenterClient::Report(1, "停止成功。");
  if (sc_enabled) {
    strategy_center.Finish();
    spdlog::info("[退出] 策略中心 gRPC 已 stop");
  }
  // The host must not see a ready engine that is being stopped.
  if (options.engine_ready) *options.engine_ready = false;
  spdlog::info("[退出] 正在停止 SP 交易线程与 SPAPI Logout...");
  engine.Stop();
  engine.SetInvestorClient(nullptr);
  spdlog::info("[退出] SP 交易线程已结束");
}

// The engine started on the journal beside the configuration file (what an earlier process had in
// flight), and the strategy centre told how that went.
bool StartEngine(CStrategyCenter& engine, const SpDorvanRunOptions& options, const T_AppConfig& config) {
  spdlog::info("{}", AttachSpJournal(engine, options.config_path, config.investor_id));
  if (!engine.Start(config)) {
    const std::string why = engine.LastStartError();
    spdlog::error("[启动] SP 交易引擎启动失败: {}", why);
    CStrategyCenterClient::Report(3, fmt::format("SP 交易引擎启动失败: {}", why));
    return false;
  }
  CStrategyCenterClient::Report(1, "启动成功。");
  return true;
}

// The trading centre's link of the engine, connected now and logged in when the engine is ready.
std::shared_ptr<SpInvestorClient> ConnectRouter(const std::shared_ptr<CStrategyCenter>& engine,
                                                const T_AppConfig& config) {
  auto router = std::make_shared<SpInvestorClient>(engine);
  router->SetInvestorId(config.investor_id);
  router->SetApiKey(config.apikey);
  ConnectServiceWebSocket(*router, config.router_url, 0);
  engine->SetInvestorClient(router);
  // Logged in only once the journal is read and the broker's books gone through (the engine says
  // when): the login makes the trading centre send again what it never heard answered.
  engine->SetRouterReady([router] { router->StartIoThread(); });
  return router;
}
}  // namespace

int32_t RunSpDorvanBlocking(SpDorvanRunOptions& options) {
  if (!options.shutdown_cv) {
    spdlog::error("RunSpDorvanBlocking: shutdown_cv 不能为空");
    return 1;
  }
  if (options.engine_ready) *options.engine_ready = false;
  Publish(options.shutdown_cv);
  g_ctrl_c = false;
  if (!options.host_window) std::signal(SIGINT, &OnConsoleInterrupt);
  auto fail = [] {
    Publish(nullptr);
    return 1;
  };

  T_AppConfig config;
  SpFileSettings settings;
  SpDorvanCommandLine cli;
  if (options.argc > 0 && options.argv) {
    cli = ParseSpDorvanCommandLine(options.argc, options.argv);
    if (cli.exit_now) {
      std::cout << cli.output << std::flush;
      std::exit(0);
    }
    if (!cli.ok) {
      std::cerr << cli.output << std::flush;
      return fail();
    }
  }

  if (!ReadRunConfig(options, cli, config, settings)) return fail();

  // Quote feed.
  const auto& deployment = SpDeploymentSettings::Get();
  auto quotes = std::make_unique<CDataFeedClient>(deployment.datafeed_login, deployment.datafeed_password);
  quotes->SetUrl(settings.QuoteUrl());
  quotes->Start();

  // Message centre.
  const std::string message_url = settings.MessageUrl();
  auto message = CMessagePushClient::Instance();
  const auto message_logged_in = ConnectMessageCentre(config, settings, options.shutdown_cv);

  auto strategy_center = CStrategyCenterClient::Instance();
  {
    std::lock_guard<std::mutex> lock(g_baseline_mutex);
    g_baselines.message = message;
    g_baselines.message_stops = message->StopNotifications();
    g_baselines.stream_stops = strategy_center->StopNotifications();
    g_remote_stop_taken = false;
  }

  auto engine = CStrategyCenter::Instance();
  auto router = ConnectRouter(engine, config);
  quotes->RegisterSpi(engine.get());

  // What an earlier run could not deliver is not this run's news.
  strategy_center->DropPendingLogs();
  strategy_center->SetProgramName(kProgram);
  strategy_center->SetStoppingAction(quorvel::gateway::StoppingAction::kNotifyAndKeepReading);
  const bool sc_enabled = settings.strategy_center_enabled;
  if (sc_enabled) {
    // The router's key authenticates this gateway; it goes first on every stream.
    if (!config.apikey.empty()) strategy_center->PushInvestorAuth(config.investor_id, config.apikey);
    strategy_center->Start(settings.strategy_endpoint, options.shutdown_cv);
  } else {
    spdlog::info("[启动] strategy-center.enabled=false，跳过 gRPC 连接");
  }

  // Credentials.
  if (!TakeCredentials(config, settings, *strategy_center, sc_enabled)) {
    spdlog::error(
        "[启动] 无法获取投资人 SP 凭证: investor_id={} strategy_center={} enabled={}（请检查策略中心 / "
        "trade_investors 表，或在 "
        "sp-trade 中配置 user_id/password/app_id/license_code）",
        config.investor_id, settings.strategy_endpoint, sc_enabled);
    engine->SetRouterReady(nullptr);
    router->Stop();
    engine->SetInvestorClient(nullptr);
    quotes->ReleaseTransport();
    message->Stop();
    if (sc_enabled) strategy_center->Finish();
    {
      std::lock_guard<std::mutex> lock(g_baseline_mutex);
      g_baselines.message.reset();
    }
    return fail();
  }
  spdlog::info("投资人信息：{} {} {} {} {}", config.credentials.broker_id, config.credentials.app_id,
               "(已隐藏)", config.credentials.account, "(已隐藏)");

  message->StartIoThread();
  spdlog::info("[启动] 消息中心 websocket 线程已启动 url={}（登录/订阅结果见 [消息中心] 日志）", message_url);

  const bool engine_started = StartEngine(*engine, options, config);
  const int32_t exit_code = engine_started ? 0 : 1;
  quotes->SetSubscriptions(settings.symbols);
  quotes->StartIoThread();

  if (engine_started) {
    if (IsStopRequested(options)) {
      spdlog::warn("[退出] 启动完成前已收到停止请求，跳过主循环");
    } else {
      if (options.engine_ready) *options.engine_ready = true;
      WaitForStop(options, config, *message_logged_in);
    }
  }

  StopRun(options, *quotes, *engine, *router, *message, *strategy_center, engine_started, sc_enabled);
  {
    std::lock_guard<std::mutex> lock(g_baseline_mutex);
    g_baselines.message.reset();
  }
  Publish(nullptr);
  if (exit_code == 0) spdlog::info("[退出] sp-dorvan 引擎正常退出");
  return exit_code;
}

}  // namespace quorvel::gateway::sp
