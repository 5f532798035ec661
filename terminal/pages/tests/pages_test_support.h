#pragma once
// A headless main window with the strategy pages, a settings store in
// memory, and the channels the pages hold recorded.

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/dialog_kit/ui_language.h"
#include "mainframe/main_frame.h"
#include "mainframe_test_support.h"
#include "net/login_settings.h"
#include "net/user_context.h"
#include "pages/frame/strategy_pages_controller.h"
#include "test_stores.h"
#include "zov/testing/temp_dir.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::pages::testing {

using quorvel::app::testing::MemorySettingsStore;

// Whether `text` holds a character of U+3400..U+9FFF or the CJK punctuation
// block, in UTF-8.
inline bool HasCjk(const std::string& text) {
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if ((b0 >= 0xE4 && b0 <= 0xE9) || (b0 == 0xE3 && b1 >= 0x90)) return true;
  }
  return false;
}

// Back to Chinese and no catalogue: the other tests of this process run
// untranslated.
inline void ResetUiLanguage() {
  auto& language = quorvel::app::CUiLanguageManager::Instance();
  language.SetLanguage(quorvel::app::kLangZhCN);
  language.ApplyToAllWindows();
  language.Clear();
}

// Every subscribe and unsubscribe, in order ("+ch" / "-ch"), and the held set.
struct ChannelLog {
  std::vector<std::string> calls;
  std::set<std::string> held;
};

class RecordingChannels final : public IPushChannels {
 public:
  explicit RecordingChannels(ChannelLog& log) : log_(log) {}
  void Subscribe(const std::string& channel) override {
    log_.calls.push_back("+" + channel);
    log_.held.insert(channel);
  }
  void Unsubscribe(const std::string& channel) override {
    log_.calls.push_back("-" + channel);
    log_.held.erase(channel);
  }

 private:
  ChannelLog& log_;
};

inline quorvel::net::StrategyInfoPtr MakeStrategy(int32_t id, int32_t run_type, int32_t investor_id = 0,
                                                  int32_t running = 0) {
  auto s = std::make_shared<T_StrategyInfo>();
  s->strategy_id = id;
  s->run_type = run_type;
  s->investor_id = investor_id;
  s->name = "策略" + std::to_string(id);
  s->run_status = running;
  s->apikey = "key-" + std::to_string(id);
  return s;
}

class PagesTest : public quorvel::mainframe::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ResetContext();
    // What the pages keep for the user (the last local backtests) stays out of the real home.
    ::setenv("XDG_DATA_HOME", user_data_.path().c_str(), 1);
  }
  void TearDown() override {
    frame_.reset();
    host_.Pump();
    ResetContext();
    ::unsetenv("XDG_DATA_HOME");
    HeadlessTest::TearDown();
  }
  static void ResetContext() {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->current_strategy_id = context->current_research_id = context->current_backtest_id = 0;
    context->current_papertrading_id = context->current_livetrading_id = context->current_stockselection_id =
        0;
    context->research_strategies.clear();
    context->backtest_strategies.clear();
    context->papertrading_strategies.clear();
    context->livetrading_strategies.clear();
    context->stockselection_strategies.clear();
    context->strategies.clear();
    context->trade_investors.clear();
  }
  static void AddToContext(const quorvel::net::StrategyInfoPtr& s) {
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
  static void AddInvestor(int32_t id, const std::string& gateway, const std::string& account) {
    auto investor = std::make_shared<T_TradeInvestor>();
    investor->investor_id = id;
    investor->gateway = gateway;
    investor->trade_account = account;
    investor->broker_name = "券商";
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->trade_investors[id] = investor;
  }
  quorvel::mainframe::CMainFrame& Open() {
    quorvel::mainframe::MainFrameOptions options;
    options.settings = &settings_;
    options.clock = &clock_;
    options.make_market = make_market_;
    options.services = services_;
    options.chrome.show_toast = [this](int kind, const std::string& title, const std::string& text,
                                       std::optional<zov::uikit::POINT>) {
      toasts_.push_back(std::to_string(kind) + "|" + title + "|" + text);
    };
    frame_ = std::make_unique<quorvel::mainframe::CMainFrame>(std::move(options));
    auto pages =
        std::make_unique<StrategyPagesController>(*frame_, std::make_unique<RecordingChannels>(channels_));
    pages_ = pages.get();
    frame_->state().pages = std::move(pages);
    EXPECT_TRUE(frame_->CreateMainWindow("Quorvel量化交易终端")) << frame_->GetBuildError();
    // Wide enough for the normal layout, as a maximised window on a 1920 screen.
    frame_->ResizeClient(1920, 1040);
    return *frame_;
  }
  zov::uikit::CControlUI* Find(const std::string& name) { return frame_->paint_manager().FindControl(name); }
  // Selects the row of a strategy list whose first cell is the id, with the
  // list's selection notification.
  bool SelectRow(const char* list_name, int32_t strategy_id) {
    auto* list = dynamic_cast<zov::uikit::CListUI*>(Find(list_name));
    if (list == nullptr) return false;
    for (int index = 0; index < list->GetCount(); ++index) {
      auto* row = dynamic_cast<zov::uikit::CContainerUI*>(list->GetItemAt(index));
      if (row != nullptr && row->GetCount() > 0 &&
          row->GetItemAt(0)->GetText() == std::to_string(strategy_id)) {
        return list->SelectItem(index, false, true);
      }
    }
    return false;
  }

  zov::testing::TempDir user_data_{"pages_user_data"};
  MemorySettingsStore settings_;
  // The market watch, for tests of pages that share its panels; none by default.
  std::function<std::unique_ptr<quorvel::mainframe::IMarketWatchController>(quorvel::mainframe::CMainFrame&)>
      make_market_;
  ChannelLog channels_;
  std::vector<std::string> toasts_;
  // The window's services (the agent dock beside the pages, say); none by default.
  quorvel::mainframe::MainFrameServices services_;
  std::unique_ptr<quorvel::mainframe::CMainFrame> frame_;
  StrategyPagesController* pages_ = nullptr;
};

}  // namespace quorvel::pages::testing
