#include "quorvel/gateway/ib/ib_trade_channel.h"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdio>

#include "quorvel/gateway/ib/ib_payloads.h"
#include "quorvel/gateway/ib/ib_trade_spi_impl.h"
#include "quorvel/gateway/ib/strategy_order_book.h"
#include "quorvel/gateway/investor_client.h"
#include "quorvel/gateway/message_push_client.h"
#include "quorvel/gateway/strategy_center_client.h"

namespace quorvel::gateway::ib {

namespace {
constexpr const char* kProgramName = "ib-varnel";

void SetConsoleTitle(const std::string& title) {
  if (::isatty(STDOUT_FILENO)) std::printf("\033]0;%s\007", title.c_str()), std::fflush(stdout);
}
}  // namespace

IbTradeChannel::IbTradeChannel() = default;
IbTradeChannel::~IbTradeChannel() {
  Stop();
}

void IbTradeChannel::BusLine(const std::string& text) {
  if (bus_) bus_->Publish(ibgw::stIbGatewayLogLine{text});
}

void IbTradeChannel::PublishStatus(int index, int status) {
  if (bus_) bus_->Publish(ibgw::stIbServerStatus{index, status});
}

std::shared_ptr<CStrategyCenter> IbTradeChannel::GetStrategyCenter() const {
  std::lock_guard lock(mutex_);
  return order_book_;
}

std::shared_ptr<IbTradeSpiImpl> IbTradeChannel::GetTradeClient() const {
  std::lock_guard lock(mutex_);
  return trade_api_;
}

bool IbTradeChannel::FailStart(const std::string& text) {
  spdlog::error("{}", text);
  BusLine(text);
  Stop();
  return false;
}

void IbTradeChannel::OpenStrategyCentre() {
  auto strategy_centre = CStrategyCenterClient::Instance();
  // What an earlier start could not deliver is not this start's news.
  strategy_centre->DropPendingLogs();
  strategy_centre->SetProgramName(kProgramName);
  strategy_centre->SetStoppingAction(StoppingAction::kLogOnly);
  strategy_centre->Start(strategy_centre_address_, shutdown_);
  // The centre checks the investor's key: the trading-centre key, never an empty one.
  strategy_centre->PushInvestorAuth(config_.investor_id, config_.api_key);
}

bool IbTradeChannel::Start(IbVarnelMainFrame*, tolmarx::event_bus::IEventBus& bus,
                           const std::string& config_path, std::shared_ptr<std::condition_variable> shutdown,
                           int32_t investor_id_override) {
  if (running_.exchange(true)) return false;
  shutdown_ = std::move(shutdown);
  bus_ = &bus;
  auto loaded = LoadIbConfig(config_path);
  if (!loaded.ok()) {
    const std::string text = "[ib-varnel] 读取配置失败: " + loaded.error().message;
    spdlog::error("{}", text);
    BusLine(text);
    running_ = false;
    return false;
  }
  config_ = loaded.value().config;
  message_centre_url_ = loaded.value().message_centre_url;
  strategy_centre_address_ = loaded.value().strategy_centre_address;
  if (investor_id_override > 0) {
    config_.investor_id = investor_id_override;
    BusLine("[ib-varnel] 命令行 --id 覆盖投资人 ID: " + std::to_string(investor_id_override));
  }
  BusLine("[ib-varnel] 加载配置并开始启动: " + config_path);
  SetConsoleTitle("盈透证券程序化交易【" + config_.account + "】");

  // Message centre: logs in as this investor with the trading-centre key, then
  // watches the investor's status channel.
  auto centre = CMessagePushClient::Instance();
  centre->SetProgramName(kProgramName);
  centre->SetLogTexts(quorvel::gateway::IbMessageCentreTexts());
  centre->SetInvestorId(config_.investor_id);
  centre->SetUserId(std::to_string(config_.investor_id));
  centre->SetToken(config_.api_key);
  centre->SetStatusCallback([this](int status) { PublishStatus(1, status); });
  if (shutdown_) centre->SetShutdownCondition(shutdown_);
  centre->Connect(message_centre_url_, 0);
  message_centre_started_ = true;

  auto order_book = std::make_shared<CStrategyCenter>();
  order_book->SetServerStatusCallback([this](int index, int status) {
    if (index == kRouterServerIndex) PublishStatus(2, status);
  });
  // The strip's "策略交易中心" follows the router client: 已连接 once the login is accepted.
  auto router_options = InvestorClientOptions::SpOrIb();
  router_options.report_status = true;
  auto router = std::make_shared<CInvestorClient>(order_book, router_options);
  router->SetInvestorId(config_.investor_id);
  router->SetApiKey(config_.api_key);
  router->Connect(config_.router_url, 0);
  auto trade_api = std::make_shared<IbTradeSpiImpl>(order_book);
  trade_api->SetConnectionParams(config_.ib_host, config_.ib_port, config_.client_id, config_.account);
  // Orders go to IB over its socket unless a test put its own road in.
  trade_api->SetOrderTransport(transport_ ? transport_ : trade_api->WireTransport());
  trade_api->SetLinkCallback([this](bool connected) {
    PublishStatus(0, connected ? 2 : 0);
    PublishStatus(3, connected ? 2 : 0);
  });
  order_book->SetTradeApi(trade_api);
  order_book->SetInvestorClient(router);
  // Before any request can arrive: the earlier life's unfinished orders are held again.
  const std::string journal_line = AttachIbJournal(*order_book, config_path, config_.investor_id);
  spdlog::info("{}", journal_line);
  BusLine("[ib-varnel] " + journal_line);
  {
    std::lock_guard lock(mutex_);
    order_book_ = order_book;
    router_client_ = router;
    trade_api_ = trade_api;
  }

  centre->StartIoThread();
  if (auto opened = order_book->OpenOrderStore(config_); !opened.ok()) {
    return FailStart("[ib-varnel] 订单库无法打开: " + opened.error().message);
  }
  PublishStatus(0, 1);
  if (!trade_api->ConnectIbGateway()) {
    PublishStatus(0, 3);
    FailStart("[ib-varnel] IB Gateway 连接失败");
    // The start gives up before its stream would open: it opens now and stays
    // open (the next start or the process's end finishes it), so the centre
    // hears why and marks the investor failed.
    OpenStrategyCentre();
    CStrategyCenterClient::ReportLoginFailure(
        fmt::format("登录失败, IB Gateway 连接失败: {}:{}", config_.ib_host, config_.ib_port));
    return false;
  }
  // What IB holds settles what the journal held, and what it holds beyond the journal is taken
  // on. The router's requests queue behind that on the book's thread: none meets a book that
  // does not yet know what IB holds.
  order_book->ReconcileWithIb();
  router->StartIoThread();

  OpenStrategyCentre();
  strategy_centre_started_ = true;

  spdlog::info("【OK】ib-varnel 已启动，IB {}:{} account={}", config_.ib_host, config_.ib_port,
               config_.account);
  BusLine("[ib-varnel] 通道就绪，交易中心 " + config_.router_url + "，IB " + config_.ib_host + ":" +
          std::to_string(config_.ib_port));
  return true;
}

void IbTradeChannel::Stop() {
  if (!running_.exchange(false)) return;
  std::shared_ptr<CStrategyCenter> order_book;
  std::shared_ptr<CInvestorClient> router;
  std::shared_ptr<IbTradeSpiImpl> trade_api;
  {
    std::lock_guard lock(mutex_);
    order_book = std::move(order_book_);
    router = std::move(router_client_);
    trade_api = std::move(trade_api_);
  }
  if (router) router->Stop();
  if (message_centre_started_) {
    auto centre = CMessagePushClient::Instance();
    centre->SetStatusCallback(nullptr);
    centre->Stop();
    message_centre_started_ = false;
  }
  if (trade_api) {
    trade_api->Disconnect();
    trade_api->SetLinkCallback(nullptr);
  }
  if (order_book) {
    order_book->Stop();
    order_book->SetServerStatusCallback(nullptr);
    // The book and the trade API hold each other: break the cycle.
    order_book->SetTradeApi(nullptr);
    order_book->SetRouterLink(nullptr);
  }
  if (strategy_centre_started_) {
    CStrategyCenterClient::Instance()->Finish();
    strategy_centre_started_ = false;
  }
  spdlog::info("ib-varnel 通道已停止");
}

}  // namespace quorvel::gateway::ib
