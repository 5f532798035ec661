#pragma once
// Headless fixture of the main-window tests: the skin from the source tree,
// the headless host on a manual clock, scripted message boxes, and a small
// window that records what is posted to it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/theme_palette.h"
#include "mainframe/services/dui_event_bus.h"
#include "net/user_context.h"
#include "zov/clock.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/ui_host.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::mainframe::testing {

// Records every posted message 101..140 and 500 (delivering the bus's).
class RecordingWindow final : public zov::uikit::WindowImplBase {
 public:
  struct Received {
    zov::uikit::UINT msg;
    zov::uikit::LPARAM lparam;
  };
  const char* GetWindowClassName() const override { return "RecordingWindow"; }
  std::string GetSkinFolder() override { return {}; }
  std::string GetSkinFile() override { return R"(<Window size="100,100"><VerticalLayout/></Window>)"; }

  bool Open() { return Create(nullptr, "recorder", zov::uikit::WS_POPUP, 0) != nullptr; }

  // Called inside the handler, so a test may take the record.
  std::function<void(zov::uikit::UINT, zov::uikit::LPARAM)> on_message;
  std::vector<Received> received;

 protected:
  zov::uikit::LRESULT HandleMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                    zov::uikit::LPARAM lparam) override {
    if (msg == tolmarx::event_bus::kMsgEventBusDelivery) {
      received.push_back({msg, lparam});
      return tolmarx::event_bus::DuiEventBus::Deliver(lparam);
    }
    if (msg >= zov::uikit::WM_USER + 101 && msg <= zov::uikit::WM_USER + 141) {
      received.push_back({msg, lparam});
      if (on_message) on_message(msg, lparam);
      return 0;
    }
    return WindowImplBase::HandleMessage(msg, wparam, lparam);
  }
};

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* src = std::getenv("QUORVEL_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    auto skin = zov::uikit::OpenSkinFolder(std::string(src) + "/terminal/skin");
    ASSERT_TRUE(skin.ok());
    zov::uikit::SetProcessSkin(*skin);
    zov::uikit::SetCurrentHost(&host_);
    zov::uikit::SetMessageBoxService(&dialogs_);
    quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
    host_.SetModalGiveUpMs(2000);
  }
  void TearDown() override {
    host_.SetIdleHandler(nullptr);
    zov::uikit::SetMessageBoxService(nullptr);
    zov::uikit::SetCurrentHost(nullptr);
    zov::uikit::SetProcessSkin(nullptr);
  }
  // Pumps until `done` or the real-time limit (posts from other threads).
  bool PumpUntil(const std::function<bool()>& done, int limit_ms = 5000) {
    for (int waited = 0; waited < limit_ms; waited += 2) {
      host_.Pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    host_.Pump();
    return done();
  }

  zov::ManualClock clock_;
  zov::uikit::HeadlessHost host_{clock_};
  zov::uikit::ScriptedDialogs dialogs_;
};

// The process's user context as a test leaves it: no user, no current
// strategies, no lists.
inline void ResetUserContext() {
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  context->user_id = 0;
  context->user_name.clear();
  context->current_strategy_id = context->current_backtest_id = context->current_livetrading_id = 0;
  context->current_papertrading_id = context->current_stockselection_id = context->current_research_id = 0;
  context->research_strategies.clear();
  context->backtest_strategies.clear();
  context->papertrading_strategies.clear();
  context->livetrading_strategies.clear();
  context->stockselection_strategies.clear();
  context->strategies.clear();
}

// Lists the strategy in the user context: the strategy map and its run type's list.
inline void AddToUserContext(const quorvel::net::StrategyInfoPtr& s) {
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  context->strategies[s->strategy_id] = s;
  switch (s->run_type) {
    case quorvel::net::kRunResearch:
      context->research_strategies.push_back(s);
      break;
    case quorvel::net::kRunBacktest:
      context->backtest_strategies.push_back(s);
      break;
    case quorvel::net::kRunPaperTrading:
      context->papertrading_strategies.push_back(s);
      break;
    case quorvel::net::kRunLiveTrading:
      context->livetrading_strategies.push_back(s);
      break;
    default:
      context->stockselection_strategies.push_back(s);
      break;
  }
}

// A headless test with one open recording window.
class RecordingWindowTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(window_.Open());
  }
  void TearDown() override {
    window_.DestroyWindow();
    HeadlessTest::TearDown();
  }
  RecordingWindow window_;
};

}  // namespace quorvel::mainframe::testing
