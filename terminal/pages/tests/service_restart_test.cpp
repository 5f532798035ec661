// The services restarted under a logged-in main window: the restarted
// strategy centre and data centre know none of the terminal's sessions. The
// terminal logs in again with what it stored and the backtest page shows the
// stored figures again; while the centre refuses the login, the page says so
// and no status-bar pill is green.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mainframe/services/session_watch.h"
#include "net/data_center_client.h"
#include "net/service_endpoints.h"
#include "net/session_token.h"
#include "net/strategy_center_client.h"
#include "pages_test_support.h"
#include "quorvel/net/message_push_client.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "sandbox/testing/test_investor_ids.h"
#include "zov/testing/log_capture.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::pages::testing {
namespace {

using namespace std::chrono_literals;
using quorvel::mainframe::ProgramIndicatorSources;
using quorvel::mainframe::StatusIndicators;

constexpr const char* kLogin = "13800138000";
constexpr const char* kPassword = "quorvel123";

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The status bar's pills as the main window's layout has them.
const char* const kPillTexts[] = {"label.quoteconn.text", "label.msgconn.text"};

class ServiceRestartTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    net::ResetSessionState();
    ASSERT_TRUE(StartWorld());
    strategy_center_ = CStrategyCenterClient::Instance();
    data_center_ = CDataCenterClient::Instance();
    strategy_center_->Connect(world_->Address("strategy_center"));
    data_center_->Connect(world_->Address("data_center"));
    std::string error;
    ASSERT_TRUE(strategy_center_->UserLogin(kLogin, kPassword, error)) << error;
    // What start-up installs after its login.
    net::SetSessionRenewer(
        [client = strategy_center_](std::string& why) { return client->UserLogin(kLogin, kPassword, why); });
    ASSERT_TRUE(strategy_center_->QueryStrategyList(UserId()));
    push_ = std::make_shared<CMessagePushClient>();
    push_->SetCredentials(kLogin, kPassword);
    ASSERT_TRUE(push_->Connect(world_->Address("message_center"), 0));
    push_->MarkConnecting();
    ASSERT_TRUE(push_->StartIoThread());
    ServiceEndpoints endpoints;
    endpoints.strategy_center = world_->Address("strategy_center");
    endpoints.discovered = true;
    CurrentServiceEndpoints() = endpoints;

    Open();
    frame_->state().push = push_;
    frame_->SwitchTopPage(6);
    frame_->SwitchStrategyPage(1);
    indicators_ =
        std::make_unique<StatusIndicators>(frame_->paint_manager(), ProgramIndicatorSources(*frame_));
    indicators_->BindStatusBar();
    ASSERT_TRUE(Tick([&] { return push_->GetConnectionState() == CMessagePushClient::kLoggedIn; }));
    backtest_id_ = SecondDemoBacktest();
    ASSERT_NE(backtest_id_, 0) << "the sandbox's demo backtests are missing";
  }
  void TearDown() override {
    indicators_.reset();
    if (frame_) frame_->state().push.reset();
    push_->Stop();
    PagesTest::TearDown();
    net::ResetSessionState();
    net::ClearSessionToken();
    strategy_center_->InstallLink(nullptr);
    data_center_->InstallLink(nullptr);
    CurrentServiceEndpoints() = ServiceEndpoints{};
    world_->Stop();
  }

  // The demo world, on the ports of the first one once there was one.
  bool StartWorld() {
    for (int attempt = 0; attempt < 50; ++attempt) {
      sandbox::SandboxOptions options = sandbox::SandboxOptions::ForTests();
      options.demo_accounts = true;
      options.first_investor_id = first_investor_id_;
      for (const auto& [name, port] : ports_) options.ports[name] = port;
      world_ = std::make_unique<sandbox::Sandbox>(options);
      live_ = sandbox::AddLiveServices(*world_);
      if (world_->Start().ok()) break;
      // The old listeners' ports are being released.
      world_.reset();
      std::this_thread::sleep_for(100ms);
    }
    if (!world_) return false;
    if (ports_.empty()) {
      for (const char* name : {"strategy_center", "data_center", "message_center", "catalog", "ticks_server"})
        ports_[name] = world_->Port(name);
    }
    return true;
  }
  // Kills the services and starts them again on the same ports.
  void RestartWorld(bool refuse_logins) {
    world_->Stop();
    ASSERT_TRUE(StartWorld());
    if (refuse_logins) {
      world_->strategy_center().router().InjectFault("UserLogin",
                                                     {.reply_code = 1003, .reply_message = "账号已停用"});
    }
  }
  static int UserId() {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    return context->user_id;
  }
  static int32_t SecondDemoBacktest() {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    return context->backtest_strategies.size() >= 2 ? context->backtest_strategies[1]->strategy_id : 0;
  }

  // Runs the window's 50-ms tick, the clock a tick further each time, until `done`.
  bool Tick(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      clock_.Advance(50);
      frame_->OnUiTick();
      indicators_->RefreshConnectionIndicators();
      host_.Pump();
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }

  // The overview's value cells, left to right, top to bottom.
  std::vector<std::string> Overview() {
    std::vector<std::string> cells;
    for (const char* name : {"list_left.backtest", "list_center.backtest", "list_right.backtest"}) {
      auto* list = dynamic_cast<zov::uikit::CListUI*>(Find(name));
      if (list == nullptr) continue;
      for (int row = 0; row < list->GetCount(); ++row) {
        auto* element = dynamic_cast<zov::uikit::CContainerUI*>(list->GetItemAt(row));
        auto* line =
            element != nullptr ? dynamic_cast<zov::uikit::CContainerUI*>(element->GetItemAt(0)) : nullptr;
        for (int i = 1; line != nullptr && i < line->GetCount(); i += 2)
          cells.push_back(line->GetItemAt(i)->GetText());
      }
    }
    return cells;
  }
  std::string ChartText() {
    auto* chart = Find("strategy.plchart.backtest");
    return chart == nullptr ? "<no chart>" : chart->GetText();
  }
  bool AnyPillGreen() {
    for (const char* name : kPillTexts) {
      if (Find(name)->GetText() == "已连接") return true;
    }
    return false;
  }
  void SelectBacktest() {
    // Another row first, so that selecting ours is a change.
    auto* list = dynamic_cast<zov::uikit::CListUI*>(Find("backtest.strategy"));
    ASSERT_NE(list, nullptr);
    list->SelectItem(-1, false, false);
    ASSERT_TRUE(SelectRow("backtest.strategy", backtest_id_));
    host_.Pump();
  }

  std::unique_ptr<sandbox::Sandbox> world_;
  sandbox::LiveServices live_;
  std::map<std::string, int> ports_;
  int first_investor_id_ = sandbox::testing::TestInvestorIds();
  std::shared_ptr<CStrategyCenterClient> strategy_center_;
  std::shared_ptr<CDataCenterClient> data_center_;
  std::shared_ptr<CMessagePushClient> push_;
  std::unique_ptr<StatusIndicators> indicators_;
  int32_t backtest_id_ = 0;
};

TEST_F(ServiceRestartTest, AfterARestartTheTerminalLogsInAgainAndShowsTheStoredFigures) {
  SelectBacktest();
  const std::vector<std::string> before = Overview();
  ASSERT_FALSE(before.empty());
  ASSERT_NE(before.front(), "0.00") << "the demo backtest shows no figures before the restart";
  EXPECT_TRUE(AnyPillGreen());

  RestartWorld(false);
  const auto restarted = std::chrono::steady_clock::now();
  // The websocket drops and comes back; the session is proven again.
  ASSERT_TRUE(Tick([&] {
    return net::CurrentSessionStatus().renewals >= 1 &&
           net::CurrentSessionStatus().health == net::SessionHealth::kGood && AnyPillGreen();
  })) << "health "
      << static_cast<int>(net::CurrentSessionStatus().health) << " pill "
      << Find("label.msgconn.text")->GetText();
  SelectBacktest();
  EXPECT_EQ(Overview(), before);
  EXPECT_LT(std::chrono::steady_clock::now() - restarted, 10s);
  EXPECT_EQ(ChartText(), "") << "no failure is left on the page";
}

// With the services down nothing reads as a figure: the report's cells say
// "--" and the title bar, shown however the sections are folded, says why;
// the services back, a retry brings the figures and takes the sentence away.
TEST_F(ServiceRestartTest, WithTheServicesDownTheReportSaysSoWhereItsFiguresAre) {
  SelectBacktest();
  const std::vector<std::string> before = Overview();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(Find("bt.load.failure"), nullptr) << "no banner before a failure";

  world_->Stop();
  SelectBacktest();
  const std::vector<std::string> down = Overview();
  ASSERT_EQ(down.size(), before.size());
  for (const std::string& cell : down) EXPECT_EQ(cell, "--");
  zov::uikit::CControlUI* banner = Find("bt.load.failure");
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->IsVisible());
  EXPECT_EQ(banner->GetText().rfind("数据加载失败：", 0), 0u) << banner->GetText();
  EXPECT_EQ(ChartText(), banner->GetText());
  auto* bar = dynamic_cast<zov::uikit::CContainerUI*>(Find("bt.metrics.bar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetItemIndex(banner), bar->GetItemIndex(Find("bt.overview.title")) + 1);

  ASSERT_TRUE(StartWorld());
  // The message centre's websocket comes back on its own backoff first, then the retry.
  ASSERT_TRUE(Tick([&] { return !Find("bt.load.failure")->IsVisible(); }, 60s))
      << Find("bt.load.failure")->GetText();
  SelectBacktest();
  EXPECT_EQ(Overview(), before);
  EXPECT_FALSE(Find("bt.load.failure")->IsVisible());
}

TEST_F(ServiceRestartTest, ARefusedLoginShowsOnThePageAndKeepsThePillsFromGreen) {
  SelectBacktest();
  ASSERT_NE(Overview().front(), "0.00");
  zov::testing::LogCapture log;

  RestartWorld(true);
  ASSERT_TRUE(Tick([&] { return push_->GetConnectionState() == CMessagePushClient::kLoggedIn; }));
  SelectBacktest();
  EXPECT_EQ(ChartText(), "数据加载失败：账号已停用，正在重试");
  ASSERT_TRUE(Tick([&] { return net::CurrentSessionStatus().health == net::SessionHealth::kRefused; }));
  for (int i = 0; i < 40; ++i) Tick([] { return true; });  // two seconds of the window's ticks
  EXPECT_FALSE(AnyPillGreen());
  // The message centre is back and logged in; the services refuse the login.
  EXPECT_EQ(Find("label.msgconn.text")->GetText(), "登录失败");
  EXPECT_EQ(Occurrences(log.text(), "[warning] 数据加载失败：账号已停用，正在重试"), 1u) << log.text();

  // The centre takes logins again: the retries bring the figures back.
  world_->strategy_center().router().ClearFaults();
  ASSERT_TRUE(Tick([&] { return ChartText().empty() && AnyPillGreen(); }, 30s))
      << ChartText() << " / " << Find("label.msgconn.text")->GetText();
  EXPECT_NE(Overview().front(), "0.00");
  EXPECT_NE(Overview().front(), "--");
}

// The live page in any layout: its P/L chart may be in a hidden panel, so the
// toolbar says why, and its overview shows "--" rather than zeros as figures.
TEST_F(ServiceRestartTest, WithTheServicesDownTheLivePageSaysSoInItsToolbar) {
  frame_->SwitchStrategyPage(3);
  auto* strategies = dynamic_cast<zov::uikit::CListUI*>(Find("livetrading.strategy"));
  ASSERT_NE(strategies, nullptr);
  ASSERT_GT(strategies->GetCount(), 0);
  auto select = [&] {
    strategies->SelectItem(-1, false, false);
    strategies->SelectItem(0, false, true);
    host_.Pump();
  };
  select();
  EXPECT_EQ(Find("lt.load.failure"), nullptr) << "no banner before a failure";

  world_->Stop();
  select();
  ASSERT_TRUE(Tick([&] {
    zov::uikit::CControlUI* banner = Find("lt.load.failure");
    return banner != nullptr && banner->IsVisible();
  })) << "the live page never said its load failed";
  zov::uikit::CControlUI* banner = Find("lt.load.failure");
  EXPECT_EQ(banner->GetText().rfind("数据加载失败：", 0), 0u) << banner->GetText();
  EXPECT_EQ(banner->GetParent(), Find("lt.page.toolbar"));
  size_t values = 0;
  for (const char* name : {"list_left", "list_mid", "list_right"}) {
    auto* list = dynamic_cast<zov::uikit::CListUI*>(Find(name));
    ASSERT_NE(list, nullptr) << name;
    for (int row = 0; row < list->GetCount(); ++row) {
      auto* element = dynamic_cast<zov::uikit::CContainerUI*>(list->GetItemAt(row));
      auto* line =
          element != nullptr ? dynamic_cast<zov::uikit::CContainerUI*>(element->GetItemAt(0)) : nullptr;
      if (line == nullptr || line->GetCount() < 2) continue;
      EXPECT_EQ(line->GetItemAt(1)->GetText(), "--") << name << " row " << row;
      ++values;
    }
  }
  EXPECT_GT(values, 0u);

  ASSERT_TRUE(StartWorld());
  ASSERT_TRUE(Tick([&] { return !Find("lt.load.failure")->IsVisible(); }, 60s))
      << Find("lt.load.failure")->GetText();
}

}  // namespace
}  // namespace quorvel::pages::testing
