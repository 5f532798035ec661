// The browser pane with the headless page stand-in: page URL and theme,
// code handed over as Base64, code coming back, editor shortcuts, and saving
// to an in-process sandbox off the UI thread.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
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

// Each test starts with a visible editor window whose pane has already made its page view. The
// factory hands out fakes that the pane owns, while fake_ merely points at the latest one.
class BrowserPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrentHost(&host_);
    SetPagesFolder("/opt/quorvel/web");
    // Must be installed before the window is created, because creating it makes the view; the
    // ASSERT on fake_ below relies on that.
    SetWebViewFactory([this](HWND) {
      auto view = std::make_unique<FakeWebView>("/opt/quorvel/web");
      fake_ = view.get();
      ++views_made_;
      return view;
    });
    // Palette 2 is what later appears as skin=2 in the page address.
    quorvel::app::SelectThemePalette(2, quorvel::app::CurrentThemePalette());
    ASSERT_NE(window_.Create(nullptr, "editor", WS_POPUP | WS_VISIBLE, 0), nullptr);
    ASSERT_NE(fake_, nullptr);
  }
  void TearDown() override {
    // The window goes first, while the host it was created on is still installed.
    window_.DestroyWindow();
    SetWebViewFactory(nullptr);
    SetCurrentHost(nullptr);
    quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
  }
  zov::ManualClock clock_;
  HeadlessHost host_{clock_};
  FakeWebView* fake_ = nullptr;
  int views_made_ = 0;
  EditorWindow window_;
};

TEST_F(BrowserPaneTest, LoadsTheEditorInTheThemeAndRoundTripsCode) {
  ASSERT_EQ(fake_->loaded_urls().size(), 1u);
  EXPECT_EQ(fake_->loaded_urls()[0], "file:///opt/quorvel/web/index.html?skin=2");
  // Mixes quotes, backslashes, a tab, both kinds of line end and Chinese, the characters most
  // likely to be damaged on the way into a script.
  const std::string code = "print(\"他说 \\\"你好\\\"\")\n\tx = 'a\\\\b'\r\n# 中文注释";
  window_.Pane()->SetText(code);
  ASSERT_FALSE(fake_->scripts().empty());
  EXPECT_NE(fake_->scripts().back().find("setVal(code);"), std::string::npos);
  std::vector<std::string> received;
  window_.Pane()->FetchCode([&](const std::string& text) { received.push_back(text); });
  fake_->CallBridge("jsSendCodeToHost", {BridgeArg::String(code)});
  // One FetchCode takes one answer: the second reply finds no waiting callback, so received keeps
  // a single entry.
  fake_->CallBridge("jsSendCodeToHost", {BridgeArg::String("second")});
  EXPECT_EQ(received, std::vector<std::string>{code});
  // A style number outside the known ones falls back to 0 in the script.
  window_.Pane()->ApplySkinStyle(7);
  EXPECT_NE(fake_->scripts().back().find("setSkinStyle(0)"), std::string::npos);
}

// An editor on a page not shown makes no view (one web process each) until it
// shows; the code it was handed meanwhile is its code and goes in then.
TEST_F(BrowserPaneTest, AHiddenEditorMakesItsViewWhenFirstShown) {
  class HiddenEditorWindow final : public zov::uikit::WindowImplBase {
   public:
    const char* GetWindowClassName() const override { return "HiddenEditorWindow"; }
    std::string GetSkinFolder() override { return {}; }
    std::string GetSkinFile() override {
      // The editor sits inside a page that starts invisible, so the window itself is shown while
      // the editor is not.
      return R"(<Window size="640,420"><VerticalLayout><VerticalLayout name="page" visible="false">)"
             R"(<CEFControlUI name="pyeditor.live"/></VerticalLayout></VerticalLayout></Window>)";
    }
    CControlUI* CreateControl(std::string_view name) override {
      return name == "CEFControlUI" ? new CCEFControlUI() : nullptr;
    }
  } hidden;
  // Clears what the fixture's own editor window left, so that the checks below see just the hidden
  // editor's view.
  fake_ = nullptr;
  views_made_ = 0;
  ASSERT_NE(hidden.Create(nullptr, "hidden", WS_POPUP | WS_VISIBLE, 0), nullptr);
  auto* pane = static_cast<CCEFControlUI*>(hidden.GetPaintManager().FindControl("pyeditor.live"));
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->web_view(), nullptr);
  EXPECT_EQ(fake_, nullptr);
  pane->SetText("x = 1\n");
  std::vector<std::string> received;
  pane->FetchCode([&](const std::string& text) { received.push_back(text); });
  // The answer arrives inside the FetchCode call itself; no pumping or bridge reply is needed.
  EXPECT_EQ(received, std::vector<std::string>{"x = 1\n"}) << "the code it holds, with no page to ask";

  // Showing the parent page is what triggers the view, although the editor's own visibility was
  // not touched.
  hidden.GetPaintManager().FindControl("page")->SetVisible(true);
  ASSERT_NE(pane->web_view(), nullptr);
  ASSERT_EQ(pane->web_view(), fake_);
  ASSERT_FALSE(fake_->scripts().empty());
  EXPECT_EQ(fake_->scripts().back(), zov::browser::BuildSetTextScript("x = 1\n"));
  // Hidden and shown again, it keeps its one view.
  hidden.GetPaintManager().FindControl("page")->SetVisible(false);
  hidden.GetPaintManager().FindControl("page")->SetVisible(true);
  EXPECT_EQ(pane->web_view(), fake_);
  // A second view would mean a second web process and an editor without the user's text.
  EXPECT_EQ(views_made_, 1);
  hidden.DestroyWindow();
}

// A view whose pages finish loading when the test says so, as WebKit's do.
class LoadingView final : public zov::browser::IWebView {
 public:
  void LoadUrl(const std::string& url) override { url_ = url; }
  std::string CurrentUrl() const override { return url_; }
  void RunScript(const std::string& script) override { scripts.push_back(script); }
  void Show(bool) override {}
  void Move(int, int, int, int) override {}
  // Stands for the browser's load-end event; does nothing while the pane has no handler
  // registered.
  void FinishLoad(const std::string& url) {
    if (load_end_handler_) load_end_handler_(url);
  }
  std::vector<std::string> scripts;

 private:
  std::string url_;
};

// Until the editor page has loaded, code handed over is kept, not scripted
// into a page that would drop it; asking for the code gets the kept code, and
// saving with none kept saves nothing.
TEST_F(BrowserPaneTest, BeforeTheEditorPageLoadsThePaneAnswersWithTheCodeItHolds) {
  LoadingView* view = nullptr;
  SetWebViewFactory([&](HWND) {
    auto made = std::make_unique<LoadingView>();
    view = made.get();
    return made;
  });
  EditorWindow loading;
  ASSERT_NE(loading.Create(nullptr, "loading", WS_POPUP | WS_VISIBLE, 0), nullptr);
  CCEFControlUI* pane = loading.Pane();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(pane->web_view(), view);
  // A load end for some other page must not count as the editor being ready.
  view->FinishLoad("about:blank");  // the blank page the view starts on

  constexpr int kStrategy = 4242;
  auto context = T_UserContext::Instance();
  // Takes the lock for each read because the strategies are shared with the save, which runs off
  // this thread. The entry is put in below before the first call; on a missing id, operator[]
  // would insert a null pointer and the access would crash.
  auto stored_code = [&] {
    std::lock_guard lock(context->mutex);
    return context->strategies[kStrategy]->python_code;
  };
  {
    auto strategy = std::make_shared<T_StrategyInfo>();
    strategy->strategy_id = kStrategy;
    strategy->python_code = "# stored";
    std::lock_guard lock(context->mutex);
    context->strategies[kStrategy] = strategy;
  }
  // Lives outside the lambda because the callback holds a reference to it: a reply that comes
  // after fetch() has returned still lands here, as in the last fetch below.
  std::vector<std::string> fetched;
  auto fetch = [&] {
    fetched.clear();
    pane->FetchCode([&](const std::string& text) { fetched.push_back(text); });
    return fetched;
  };
  std::optional<std::pair<bool, std::string>> answer;
  auto save = [&] {
    answer.reset();
    pane->SaveCode(kStrategy, [&](bool saved, const std::string& text) { answer.emplace(saved, text); });
    // Waits at most 500 rounds of 5 ms, about 2.5 seconds, and leaves answer empty on a timeout so
    // that the ASSERT after it fails.
    for (int spin = 0; spin < 500 && !answer; ++spin) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      host_.Pump();
    }
  };

  // Nothing or empty code handed over: the code is empty and a save stores nothing.
  for (const bool handed_empty : {false, true}) {
    SCOPED_TRACE(handed_empty ? "empty code handed over" : "nothing handed over");
    if (handed_empty) pane->SetText("");
    EXPECT_EQ(fetch(), std::vector<std::string>{""});
    save();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->first);
    EXPECT_EQ(answer->second, "没有可保存的策略代码");
    EXPECT_EQ(stored_code(), "# stored");
  }

  pane->SetText("x = 1\n");
  EXPECT_EQ(fetch(), std::vector<std::string>{"x = 1\n"});
  save();  // the kept code is saved (no centre here, so the centre refuses)
  ASSERT_TRUE(answer.has_value());
  // The user's copy is updated even though the centre does not accept the save, so the edit is
  // kept locally.
  EXPECT_EQ(stored_code(), "x = 1\n");
  for (const std::string& script : view->scripts) {
    EXPECT_EQ(script.find("setVal("), std::string::npos) << "scripted before the editor exists";
    EXPECT_EQ(script.find("saveCode("), std::string::npos) << "scripted before the editor exists";
  }

  // Loaded: the kept code goes in, and the page answers from then on.
  view->FinishLoad(zov::browser::EditorPageUrl(PagesFolder(), 2));
  ASSERT_FALSE(view->scripts.empty());
  EXPECT_EQ(view->scripts.back(), zov::browser::BuildSetTextScript("x = 1\n"));
  EXPECT_TRUE(fetch().empty()) << "the page answers, not the pane";
  EXPECT_EQ(view->scripts.back(), zov::browser::kFetchCodeScript);
  // LoadingView has no bridge of its own, so the page's reply is handed straight to the pane. It
  // completes the fetch started two lines above.
  pane->OnBridgeMessage({.name = "getcode_reply", .text = "x = 2"});
  EXPECT_EQ(fetched, std::vector<std::string>{"x = 2"});
  {
    std::lock_guard lock(context->mutex);
    // The user context outlives the test, so the made-up strategy is taken out again.
    context->strategies.erase(kStrategy);
  }
  loading.DestroyWindow();
}

TEST_F(BrowserPaneTest, EditorShortcutsBecomeHostMessages) {
  // Of the three keys just the plain save shortcut is taken. With the second flag also set, S is
  // left to the page, and so is F5.
  struct Row {
    zov::browser::KeyEvent key;
    bool taken;
  } rows[] = {{{'S', true, false, false}, true},
              {{'S', true, true, false}, false},
              {{zov::browser::kKeyF5, false, false, false}, false}};
  for (const Row& row : rows) EXPECT_EQ(fake_->PressKey(row.key), row.taken) << row.key.key_code;
  host_.Pump();
  // Exactly one message for three key presses: a key that was not taken must not post either.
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
  // 0 stands for a strategy that could not be created, with the reason in error.
  ASSERT_NE(strategy_id, 0) << error;
  auto client = CStrategyCenterClient::Instance();
  auto context = T_UserContext::Instance();
  auto save = [&](int id, const std::string& code) {
    std::optional<std::pair<bool, std::string>> answer;
    window_.Pane()->SaveCode(id, [&](bool saved, const std::string& text) { answer.emplace(saved, text); });
    // Plays the page's part: SaveCode asks the page for its text, and this call is the page
    // answering with the id and the code.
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
    // The context is shared with the thread that does the saving, so it is read under its mutex.
    std::lock_guard lock(context->mutex);
    EXPECT_EQ(context->strategies[strategy_id]->python_code, code);
  }
  std::string stored;
  // Reads the code back from the centre, which proves that it was stored there and not just in the
  // local context.
  ASSERT_TRUE(client->GetCode(strategy_id, "", stored, error)) << error;
  EXPECT_EQ(stored, code);
  // An id that the user does not have must still produce an answer, a refusal with a message, and
  // not leave the caller waiting.
  auto refused = save(987654, "x");
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(refused->first);
  EXPECT_EQ(refused->second, "策略信息无效");
  // The client is a process-wide instance; its link is dropped while the local sandbox is still
  // alive.
  client->InstallLink(nullptr);
}

}  // namespace
}  // namespace quorvel::app::testing
