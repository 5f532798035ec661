// The browser pane with the headless page stand-in: page URL and theme,
// code handed over as Base64, code coming back, editor shortcuts, and saving
// to an in-process sandbox off the UI thread.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/shell/cef_control_ui.h"
#include "app/theme_palette.h"
#include "editor_test_window.h"
#include "net/strategy_center_client.h"
#include "net/user_context.h"
#include "sandbox/sandbox.h"
#include "zov/browser/editor_scripts.h"
#include "zov/browser/fake_web_view.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::app::testing {
namespace {

using namespace zov::uikit;
using zov::browser::BridgeArg;
using zov::browser::FakeWebView;

class BrowserPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrentHost(&host_);
    SetPagesFolder("/opt/quorvel/web");
    SetWebViewFactory([this](HWND) {
      auto view = std::make_unique<FakeWebView>("/opt/quorvel/web");
      fake_ = view.get();
      return view;
    });
    quorvel::app::SelectThemePalette(2, quorvel::app::CurrentThemePalette());
    ASSERT_NE(window_.Create(nullptr, "editor", WS_POPUP | WS_VISIBLE, 0), nullptr);
    ASSERT_NE(fake_, nullptr);
  }
  void TearDown() override {
    window_.DestroyWindow();
    SetWebViewFactory(nullptr);
    SetCurrentHost(nullptr);
    quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
  }
  zov::ManualClock clock_;
  HeadlessHost host_{clock_};
  FakeWebView* fake_ = nullptr;
  EditorWindow window_;
};

TEST_F(BrowserPaneTest, LoadsTheEditorInTheThemeAndRoundTripsCode) {
  ASSERT_EQ(fake_->loaded_urls().size(), 1u);
  EXPECT_EQ(fake_->loaded_urls()[0], "file:///opt/quorvel/web/index.html?skin=2");
  const std::string code = "print(\"他说 \\\"你好\\\"\")\n\tx = 'a\\\\b'\r\n# 中文注释";
  window_.Pane()->SetText(code);
  ASSERT_FALSE(fake_->scripts().empty());
  EXPECT_NE(fake_->scripts().back().find("setVal(code);"), std::string::npos);
  std::vector<std::string> received;
  window_.Pane()->FetchCode([&](const std::string& text) { received.push_back(text); });
  fake_->CallBridge("jsSendCodeToHost", {BridgeArg::String(code)});
  fake_->CallBridge("jsSendCodeToHost", {BridgeArg::String("second")});
  EXPECT_EQ(received, std::vector<std::string>{code});
  window_.Pane()->ApplySkinStyle(7);
  EXPECT_NE(fake_->scripts().back().find("setSkinStyle(0)"), std::string::npos);
}

TEST_F(BrowserPaneTest, EditorShortcutsBecomeHostMessages) {
  struct Row {
    zov::browser::KeyEvent key;
    bool taken;
  } rows[] = {{{'S', true, false, false}, true},
              {{'S', true, true, false}, false},
              {{zov::browser::kKeyF5, false, false, false}, false}};
  for (const Row& row : rows) EXPECT_EQ(fake_->PressKey(row.key), row.taken) << row.key.key_code;
  host_.Pump();
  ASSERT_EQ(window_.posted.size(), 1u);
  EXPECT_EQ(window_.posted[0].first, kMsgEditorSave);
}

TEST_F(BrowserPaneTest, SaveCodeStoresItForTheUserAndUnknownIdsAreRefused) {
  const char* src = std::getenv("QUORVEL_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  auto options = sandbox::SandboxOptions::ForTests();
  options.data_dir = std::string(src) + "/sandbox/data";
  sandbox::Sandbox world(options);
  ASSERT_TRUE(world.Start().ok());
  std::string error;
  const int strategy_id = CreateDemoStrategy(world.Address("strategy_center"), "编辑器测试", error);
  ASSERT_NE(strategy_id, 0) << error;
  auto client = CStrategyCenterClient::Instance();
  auto context = T_UserContext::Instance();
  auto save = [&](int id, const std::string& code) {
    std::optional<std::pair<bool, std::string>> answer;
    window_.Pane()->SaveCode(id, [&](bool saved, const std::string& text) { answer.emplace(saved, text); });
    fake_->CallBridge("jsSaveCode", {BridgeArg::Int(id), BridgeArg::String(code)});
    for (int spin = 0; spin < 500 && !answer; ++spin) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      host_.Pump();
    }
    return answer;
  };
  const std::string code = "def on_bar(ctx):\n    pass  # 保存\n";
  auto saved = save(strategy_id, code);
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(saved->first) << saved->second;
  {
    std::lock_guard lock(context->mutex);
    EXPECT_EQ(context->strategies[strategy_id]->python_code, code);
  }
  std::string stored;
  ASSERT_TRUE(client->GetCode(strategy_id, "", stored, error)) << error;
  EXPECT_EQ(stored, code);
  auto refused = save(987654, "x");
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(refused->first);
  EXPECT_EQ(refused->second, "策略信息无效");
  client->InstallLink(nullptr);
}

}  // namespace
}  // namespace quorvel::app::testing
