// The editor page in a real WebKit pane inside a kit window under Xvfb: the
// page takes the theme, code comes back unchanged, lines of Chinese keep the
// rows' height, and "savecode" saves a sandbox strategy.

#include <gtest/gtest.h>
#include <wx/wx.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/shell/cef_control_ui.h"
#include "app/theme_palette.h"
#include "editor_test_window.h"
#include "net/strategy_center_client.h"
#include "net/user_context.h"
#include "sandbox/sandbox.h"
#include "zov/browser/wx_web_view.h"
#include "zov/testing/xvfb.h"
#include "zov/uikit/window_impl_base.h"
#include "zov/uikit/wx_host.h"

namespace quorvel::app::testing {
namespace {

using namespace zov::uikit;

TEST(EditorPage, ThemeCodeRoundTripAndSaveInARealPane) {
  const char* bin = std::getenv("QUORVEL_BINARY_DIR");
  const char* src = std::getenv("QUORVEL_SOURCE_DIR");
  if (bin == nullptr || src == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  // The pages are a build product, looked up beside the binaries; without them the test is skipped
  // and does not fail.
  const std::string pages = std::string(bin) + "/bin/web";
  if (!std::filesystem::exists(pages + "/codemirror/lib/codemirror.js"))
    GTEST_SKIP() << "no editor pages built";
  zov::testing::XvfbDisplay xvfb;
  if (!xvfb.Start()) GTEST_SKIP() << "Xvfb is not available";
  // WebKit's own sandbox cannot start as root inside a container.
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);

  auto options = sandbox::SandboxOptions::ForTests();
  options.data_dir = std::string(src) + "/sandbox/data";
  sandbox::Sandbox world(options);
  ASSERT_TRUE(world.Start().ok());
  std::string error;
  // This also logs in the process-wide client and fills the user context, which the saves and the
  // GetCode call below rely on.
  const int strategy_id = CreateDemoStrategy(world.Address("strategy_center"), "编辑器页面", error);
  ASSERT_NE(strategy_id, 0) << error;
  auto client = CStrategyCenterClient::Instance();

  int argc = 1;
  char name[] = "app_editor_tests";
  char* argv[] = {name, nullptr};
  wxApp::SetInstance(new wxApp());
  ASSERT_TRUE(wxEntryStart(argc, argv));
  ASSERT_TRUE(wxTheApp->CallOnInit());
  {
    // The inner scopes set the order of the end: the window goes first, then the host, and only
    // then is wxWidgets cleaned up.
    WxHost host;
    SetCurrentHost(&host);
    // The palette is chosen before the pane exists; the page's answer below, "skin-2", carries
    // this 2.
    quorvel::app::SelectThemePalette(2, quorvel::app::CurrentThemePalette());
    SetPagesFolder(std::filesystem::canonical(pages).string());
    SetWebViewFactory([](HWND hwnd) -> std::unique_ptr<zov::browser::IWebView> {
      wxWindow* parent = WxWindowOf(hwnd);
      return parent ? zov::browser::CreateWxWebView(parent, {PagesFolder(), {}}) : nullptr;
    });
    {
      EditorWindow window;
      ASSERT_NE(window.Create(nullptr, "editor", WS_POPUP | WS_VISIBLE, 0, 20, 20), nullptr);
      CCEFControlUI* pane = window.Pane();
      ASSERT_NE(pane->web_view(), nullptr);

      // The page answers once it has loaded with CodeMirror in the white skin's theme.
      std::string probe;
      // The script does nothing until both page functions exist, so asking too early is harmless
      // and simply leaves `probe` empty.
      auto ask = [&] {
        pane->SetCodeReceivedCallback([&](const std::string& text) { probe = text; });
        pane->web_view()->RunScript(
            "if (typeof jsSendCodeToHost === 'function' && typeof setSkinStyle === 'function') "
            "jsSendCodeToHost(document.body.className + '|' + (editor ? editor.getOption('theme') : "
            "'plain'));");
      };
      // At most 60 rounds of 500 ms, so about 30 seconds for the page to load, ending with the
      // first answer.
      for (int attempt = 0; attempt < 60 && probe.empty(); ++attempt) {
        ask();
        host.RunUntil([&] { return !probe.empty(); }, 500);
      }
      ASSERT_FALSE(probe.empty()) << "the editor page never answered";
      EXPECT_EQ(probe, "skin-2|idea");

      // Quotes, backslashes, a tab, Chinese text and a final newline are the characters most
      // easily lost when code passes through a script string.
      const std::string code = "print(\"他说 \\\"你好\\\"\")\n\tpath = 'C:\\\\data\\\\x'\n# 中文注释 ✓\n";
      pane->SetText(code);
      std::string back;
      pane->FetchCode([&](const std::string& text) { back = text; });
      ASSERT_TRUE(host.RunUntil([&] { return !back.empty(); }, 10000));
      EXPECT_EQ(back, code);

      // A Chinese line falls back to a CJK font taller than the code font's:
      // every row keeps one height, so each number sits beside its line.
      std::string heights;
      pane->SetCodeReceivedCallback([&](const std::string& text) { heights = text; });
      pane->web_view()->RunScript(
          "var h = []; for (var i = 0; i < editor.lineCount(); ++i) h.push(editor.getLineHandle(i).height);"
          "jsSendCodeToHost(h.join(','));");
      ASSERT_TRUE(host.RunUntil([&] { return !heights.empty(); }, 10000));
      // The code has three newlines, so the editor counts four lines, the last one empty: hence
      // four equal heights.
      EXPECT_EQ(heights, "19,19,19,19");

      // The optional tells "no answer yet" from "answered with false", which a plain bool could
      // not.
      std::optional<std::pair<bool, std::string>> saved;
      pane->SaveCode(strategy_id, [&](bool ok, const std::string& text) { saved.emplace(ok, text); });
      ASSERT_TRUE(host.RunUntil([&] { return saved.has_value(); }, 10000));
      EXPECT_TRUE(saved->first) << saved->second;
      std::string stored;
      // Read back through the client and not from the pane, so the comparison covers what the
      // service stored.
      ASSERT_TRUE(client->GetCode(strategy_id, "", stored, error)) << error;
      EXPECT_EQ(stored, code);

      saved.reset();
      // An id that is no strategy of this user must still be answered through the callback, with
      // false and a reason; otherwise the wait below would run out.
      pane->SaveCode(424242, [&](bool ok, const std::string& text) { saved.emplace(ok, text); });
      ASSERT_TRUE(host.RunUntil([&] { return saved.has_value(); }, 10000));
      EXPECT_FALSE(saved->first);
      EXPECT_EQ(saved->second, "策略信息无效");
      window.DestroyWindow();
    }
    SetWebViewFactory(nullptr);
    // The condition is never true, so the loop runs for the full 100 ms and handles events left by
    // the closed window while the host is still current.
    host.RunUntil([] { return false; }, 100);
    SetCurrentHost(nullptr);
  }
  // The client outlives this test but the sandbox does not, so its link is dropped before `world`
  // is destroyed.
  client->InstallLink(nullptr);
  wxEntryCleanup();
}

}  // namespace
}  // namespace quorvel::app::testing
