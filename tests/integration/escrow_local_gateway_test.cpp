// A local "ctp" trade-escrow investor as a user runs one from the escrow
// list: the sandbox's services and its simulated CTP broker in this process,
// the strategy pages in a headless main window, and the real ctp-varnel
// started by the launcher behind the list (on Xvfb for its window). The
// gateway logs in to the broker and the order channel, the row shows
// running, a buy from the escrow ticket (of a remote investor, whose panel
// shows) fills in the sandbox's account, and the row's stop ends the gateway.
// A gateway whose broker refuses its login (ctp's authentication, mt5's
// bridge, qmt's Redis) says so to the centre, which stops the investor, and
// the row reads why, never 运行中. (A local ib investor starts no program
// from the list, and the simulated SP library takes every login.)

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "escrow_test_support.h"
#include "mainframe/services/window_posters.h"
#include "net/trading_center_client.h"
#include "pages/escrow/account_snapshot.h"
#include "pages/escrow/local_gateway_control.h"
#include "pages/frame/page_model.h"
#include "pages_sandbox_support.h"
#include "quorvel/net/message_push_client.h"
#include "sandbox/ctp/service/ctp_front_service.h"
#include "sandbox/ib/mariadb_server.h"  // FreeLoopbackTcpPort
#include "sandbox/services/live_services/live_services.h"
#include "stderr_to_file.h"
#include "zov/testing/xvfb.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::pages {
namespace {

namespace fs = std::filesystem;
using namespace zov::uikit;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class EscrowLocalGatewayTest : public testing::SandboxPagesTest {
 protected:
  void AddServices(sandbox::Sandbox& world) override {
    live_ = sandbox::AddLiveServices(world);
    sandbox::AddCtpFront(world, live_);
  }
  void TearDown() override {
    CTradingCenterClient::Instance()->InstallLink(nullptr);
    SandboxPagesTest::TearDown();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The gateway program in a folder of its own: its flow files and database go there.
  bool CopyGateway(const char* binary_dir, const std::string& name, const std::vector<const char*>& files) {
    dir_ = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "gateways");
    const fs::path bin = fs::path(binary_dir) / "bin";
    std::error_code ec;
    for (const char* file : files) {
      if (!fs::copy_file(bin / file, dir_ / "gateways" / file, ec)) return false;
    }
    return true;
  }
  std::shared_ptr<const quorvel::launcher::LocalGatewayLauncher> MakeLauncher(
      quorvel::launcher::GatewayConfigSettings settings) {
    settings.ctp_front_9999 = world_->Address("ctp_front");
    quorvel::launcher::GatewayEndpoints endpoints;
    endpoints.strategy_center = world_->Address("strategy_center");
    endpoints.data_center = world_->Address("data_center");
    endpoints.quote_ws = world_->Address("quote_feed");
    endpoints.message_ws = world_->Address("message_center");
    endpoints.strategy_router = world_->Address("strategy_router");
    quorvel::launcher::LauncherOptions options;
    options.install_dir = dir_;
    options.gateway_dir = dir_ / "gateways";
    return std::make_shared<const quorvel::launcher::LocalGatewayLauncher>(
        options, std::make_shared<const quorvel::launcher::GatewayConfigWriters>(
                     settings, [endpoints] { return endpoints; }));
  }
  void UseLauncher(const std::shared_ptr<const quorvel::launcher::LocalGatewayLauncher>& launcher) {
    pages_->escrow().SetEscrowServices(MakeCentreEscrowServices(std::make_shared<LauncherGatewayControl>(
        launcher, [this]() -> std::shared_ptr<quorvel::launcher::ILocalGatewayNoticePoster> {
          return frame_->Posters();
        })));
  }

  sandbox::LiveServices live_;
  fs::path dir_;
};

TEST_F(EscrowLocalGatewayTest, ALocalCtpInvestorRunsItsGatewayTradesAndStops) {
  const char* binary_dir = std::getenv("QUORVEL_BINARY_DIR");
  if (binary_dir == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  zov::testing::XvfbDisplay display;
  if (!display.Start()) GTEST_SKIP() << "no Xvfb";

  // The gateway in a folder of its own: its flow files and database go there.
  dir_ = fs::temp_directory_path() / ("escrow_gateway_" + std::to_string(::getpid()));
  fs::remove_all(dir_);
  fs::create_directories(dir_ / "gateways");
  const fs::path bin = fs::path(binary_dir) / "bin";
  fs::copy_file(bin / "ctp-varnel", dir_ / "gateways" / "ctp-varnel");
  fs::copy_file(bin / "ctp-varnel.deploy.yml", dir_ / "gateways" / "ctp-varnel.deploy.yml");
  fs::copy_file(bin / "libthosttraderapi_se.so", dir_ / "gateways" / "libthosttraderapi_se.so");

  const auto [record, remote] = quorvel::integration::AddCtpEscrowInvestors(world_->state(), user_id_);
  const int investor_id = record.investor_id;
  live_.board->SetPrice("sh600000", 10.00);

  quorvel::launcher::GatewayConfigSettings settings;
  settings.ctp_front_9999 = world_->Address("ctp_front");
  quorvel::launcher::GatewayEndpoints endpoints;
  endpoints.strategy_center = world_->Address("strategy_center");
  endpoints.data_center = world_->Address("data_center");
  endpoints.quote_ws = world_->Address("quote_feed");
  endpoints.message_ws = world_->Address("message_center");
  endpoints.strategy_router = world_->Address("strategy_router");
  quorvel::launcher::LauncherOptions options;
  options.install_dir = dir_;
  options.gateway_dir = dir_ / "gateways";
  auto launcher = std::make_shared<const quorvel::launcher::LocalGatewayLauncher>(
      options, std::make_shared<const quorvel::launcher::GatewayConfigWriters>(
                   settings, [endpoints] { return endpoints; }));

  LogIn();
  CTradingCenterClient::Instance()->Connect(world_->Address("trading_center"));
  Open();
  pages_->escrow().SetEscrowServices(MakeCentreEscrowServices(std::make_shared<LauncherGatewayControl>(
      launcher, [this]() -> std::shared_ptr<quorvel::launcher::ILocalGatewayNoticePoster> {
        return frame_->Posters();
      })));
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageTradeEscrow);
  pages_->Escrow().FillTradeEscrowList();
  auto* list = dynamic_cast<CListUI*>(Find("list.tradeescrow"));
  ASSERT_NE(list, nullptr);
  auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(0));
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->GetItemAt(0)->GetText(), std::to_string(investor_id));

  // The row's start button starts the gateway with its window on the display.
  ::setenv("DISPLAY", display.display().c_str(), 1);
  ::setenv("QUORVEL_GATEWAY_LOG_STDERR", "1", 1);
  ::setenv("XDG_CONFIG_HOME", (dir_ / "config-home").c_str(), 1);
  const fs::path log_path = dir_ / "gateway.log";
  {
    quorvel::integration::StderrToFile capture(log_path);
    pages_->Escrow().StartTradeInvestor(row->GetItemAt(11));
  }
  EXPECT_TRUE(dialogs_.message_boxes().empty())
      << (dialogs_.message_boxes().empty() ? "" : dialogs_.message_boxes()[0].text);
  EXPECT_EQ(row->GetItemAt(10)->GetText(), "运行中");
  EXPECT_EQ(row->GetItemAt(11)->GetName(), "btn.tradeescrow.stop");
  EXPECT_EQ(launcher->FindGatewayProcesses("ctp-varnel", investor_id).size(), 1u);
  const std::string config =
      ReadText(dir_ / "config" / ("ctp-gateway-" + std::to_string(investor_id) + ".yml"));
  EXPECT_NE(config.find(world_->Address("ctp_front")), std::string::npos) << config;

  // It logs in to the order channel and the simulated broker, and confirms
  // the settlement, as it does for a user.
  auto log = [&] { return ReadText(log_path); };
  auto contains = [&](const std::string& part) { return log().find(part) != std::string::npos; };
  EXPECT_TRUE(PumpUntil([&] { return live_.order_channel->LoggedInCount() > 0; }, 30000)) << log();
  EXPECT_TRUE(PumpUntil([&] { return contains("确认成功, 投资者结算结果确认"); }, 30000)) << log();

  // A buy from the escrow ticket of a remote investor fills in its account.
  list->SelectItem(1, false, true);
  ASSERT_TRUE(Find("panel.tradeescrow.snapshot")->IsVisible());
  Find("te.order.symbol")->SetText("600000");
  Find("te.order.price")->SetText("10.00");
  Find("te.order.qty")->SetText("200");
  pages_->Escrow().SubmitEscrowOrder(false);
  ASSERT_FALSE(toasts_.empty());
  EXPECT_EQ(toasts_.back().rfind("1|委托已提交|买入 sh600000  10.00 × 200", 0), 0u) << toasts_.back();
  const auto json = world_->state().AccountSnapshot(remote.trade_account);
  ASSERT_TRUE(json.has_value());
  const auto snapshot = ParseAccountSnapshot(*json);
  ASSERT_TRUE(snapshot.ok()) << snapshot.message();
  ASSERT_EQ(snapshot->positions.size(), 1u);
  EXPECT_EQ(snapshot->positions[0].symbol, "sh600000");
  EXPECT_EQ(snapshot->positions[0].volume, 200);
  // Its funds as the escrow panel reads them: 2,000.00 less the commission.
  ASSERT_TRUE(snapshot->funds.has_value());
  EXPECT_LT(snapshot->funds->available, snapshot->funds->init_balance - 2000);
  EXPECT_GT(snapshot->funds->available, snapshot->funds->init_balance - 2010);

  // The row's stop ends the gateway.
  pages_->Escrow().StopTradeInvestor(row->GetItemAt(11));
  EXPECT_EQ(row->GetItemAt(10)->GetText(), "已停止");
  EXPECT_TRUE(
      PumpUntil([&] { return launcher->FindGatewayProcesses("ctp-varnel", investor_id).empty(); }, 10000));
  if (!launcher->FindGatewayProcesses("ctp-varnel", investor_id).empty()) {
    launcher->StopLocalGateway(
        quorvel::launcher::ToGatewayInvestor(*T_UserContext::Instance()->trade_investors[investor_id]));
  }
  ::unsetenv("QUORVEL_GATEWAY_LOG_STDERR");
}

// One gateway kind the sandbox can make refuse: what it runs from, how its
// broker is set against it, and the words the row and the centre show.
struct Refusal {
  const char* gateway;
  const char* program;
  std::vector<const char*> files;  // the program's folder holds these
  const char* why;                 // the reason starts so
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.gateway;
}

// Each gateway kind's refused broker login: the gateway says so to the
// centre, which stops the investor, and the escrow row reads why, never 运行中.
class EscrowRefusalTest : public EscrowLocalGatewayTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(EscrowRefusalTest, AGatewayRefusedByItsBrokerLeavesTheRowSayingWhy) {
  const Refusal& refusal = GetParam();
  const char* binary_dir = std::getenv("QUORVEL_BINARY_DIR");
  if (binary_dir == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  zov::testing::XvfbDisplay display;
  if (!display.Start()) GTEST_SKIP() << "no Xvfb";
  ASSERT_TRUE(CopyGateway(binary_dir, std::string("escrow_refused_") + refusal.gateway, refusal.files));

  auto [record, remote] = quorvel::integration::AddCtpEscrowInvestors(world_->state(), user_id_);
  const int investor_id = record.investor_id;
  quorvel::launcher::GatewayConfigSettings settings;
  const std::string why = refusal.why;
  const std::string gateway = refusal.gateway;
  if (gateway == "ctp") {
    // The investor keeps no auth code of its own, so the launcher writes the
    // trader's default, which is not the one the broker expects.
    world_->state().UpdateInvestor(investor_id, [](sandbox::InvestorRecord& r) { r.auth_code.clear(); });
    settings.ctp_default_auth_code = "0000000000000000";
  } else if (gateway == "mt5") {
    // The bridge's broker knows the login with another password.
    const std::string login = std::to_string(9000 + ::getpid() % 1000);
    world_->state().UpdateInvestor(investor_id, [&login](sandbox::InvestorRecord& r) {
      r.gateway = "mt5";
      r.broker_id.clear();
      r.broker_name.clear();
      r.trade_account = login;
      r.trade_password = "wrong-secret";
    });
    fs::create_directories(dir_ / "broker");
    std::ofstream(dir_ / "broker" / (login + ".json")) << R"({"scenario":{"password":"right-secret"}})";
    ::setenv("QUORVEL_MT5_FAKE_DIR", (dir_ / "broker").c_str(), 1);
    ::setenv("PYTHONPATH", (fs::path(binary_dir) / "bin" / "sandbox-python").c_str(), 1);
  } else if (gateway == "qmt") {
    world_->state().UpdateInvestor(investor_id, [](sandbox::InvestorRecord& r) { r.gateway = "qmt"; });
    settings.qmt_redis_port = sandbox::ib::FreeLoopbackTcpPort();  // nothing listens there
  }
  const auto launcher = MakeLauncher(settings);

  LogIn();
  Open();
  UseLauncher(launcher);
  // The terminal's message-centre link, which brings the investor's state pushes.
  auto push = std::make_shared<CMessagePushClient>();
  push->SetCredentials("13800138000", "quorvel123");
  push->SetPoster(frame_->PushPoster());
  ASSERT_TRUE(push->Connect(world_->Address("message_center"), 0));
  push->MarkConnecting();
  ASSERT_TRUE(push->StartIoThread());
  ASSERT_TRUE(PumpUntil([&] { return push->GetConnectionState() == CMessagePushClient::kLoggedIn; }, 10000));
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageTradeEscrow);
  pages_->Escrow().FillTradeEscrowList();
  auto* list = dynamic_cast<CListUI*>(Find("list.tradeescrow"));
  ASSERT_NE(list, nullptr);
  auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(0));
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->GetItemAt(0)->GetText(), std::to_string(investor_id));

  ::setenv("DISPLAY", display.display().c_str(), 1);
  ::setenv("QUORVEL_GATEWAY_LOG_STDERR", "1", 1);
  ::setenv("XDG_CONFIG_HOME", (dir_ / "config-home").c_str(), 1);
  const fs::path log_path = dir_ / "gateway.log";
  // The list subscribes each investor's state channel; the link here does
  // what the program's channel set does with it.
  const std::string channel = "investorstatus." + std::to_string(investor_id);
  ASSERT_EQ(channels_.held.count(channel), 1u);
  push->Subscribe(channel);
  ASSERT_TRUE(PumpUntil([&] { return live_.message_center->SubscriberCount(channel) == 1; }, 5000));
  {
    quorvel::integration::StderrToFile capture(log_path);
    pages_->Escrow().StartTradeInvestor(row->GetItemAt(11));
  }

  // The row may read 运行中 while the centre has not yet heard the gateway;
  // once the reason shows, nothing brings 运行中 back.
  std::vector<std::string> after_reason;
  const auto watch = [&] {
    const std::string text = row->GetItemAt(10)->GetText();
    const bool reason = text.rfind(why, 0) == 0;
    if (reason || !after_reason.empty()) {
      if (after_reason.empty() || after_reason.back() != text) after_reason.push_back(text);
    }
    return reason;
  };
  EXPECT_TRUE(PumpUntil(watch, 30000)) << row->GetItemAt(10)->GetText() << "\n" << ReadText(log_path);
  EXPECT_EQ(row->GetItemAt(11)->GetName(), "btn.tradeescrow.start");
  // The centre holds the investor stopped, with the reason.
  const auto held = world_->state().FindInvestor(investor_id);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->status, 0);
  EXPECT_EQ(held->status_text.rfind(why, 0), 0u) << held->status_text;
  // The centre's stop ends the gateway, and its going changes nothing on the row.
  EXPECT_TRUE(PumpUntil(
      [&] {
        watch();
        return launcher->FindGatewayProcesses(refusal.program, investor_id).empty();
      },
      15000));
  for (const std::string& text : after_reason) EXPECT_EQ(text.rfind(why, 0), 0u) << text;
  pages_->Escrow().FillTradeEscrowList();
  row = dynamic_cast<CContainerUI*>(list->GetItemAt(0));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->GetItemAt(10)->GetText().rfind(why, 0), 0u) << row->GetItemAt(10)->GetText();
  if (!launcher->FindGatewayProcesses(refusal.program, investor_id).empty()) {
    launcher->StopLocalGateway(
        quorvel::launcher::ToGatewayInvestor(*T_UserContext::Instance()->trade_investors[investor_id]));
  }
  push->Stop();
  ::unsetenv("QUORVEL_GATEWAY_LOG_STDERR");
  ::unsetenv("QUORVEL_MT5_FAKE_DIR");
}

INSTANTIATE_TEST_SUITE_P(
    Gateways, EscrowRefusalTest,
    ::testing::Values(Refusal{"ctp",
                              "ctp-varnel",
                              {"ctp-varnel", "ctp-varnel.deploy.yml", "libthosttraderapi_se.so"},
                              "认证失败, ErrorID=63"},
                      Refusal{"mt5",
                              "mt5-varnel",
                              {"mt5-varnel", "mt5_bridge.py"},
                              "登录失败, MT5 initialize failed: -6 Authorization failed"},
                      Refusal{"qmt", "qmt-varnel", {"qmt-varnel"}, "登录失败, Redis 连接失败"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.gateway); });

}  // namespace
}  // namespace quorvel::pages
