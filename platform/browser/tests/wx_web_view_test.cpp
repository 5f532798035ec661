// The WebKitGTK backend in a real window under Xvfb: our local page reaches
// the host through the bridge, a page from another origin does not.
#include <gtest/gtest.h>
#include <wx/wx.h>
#include <zov/browser/wx_web_view.h>
#include <zov/testing/loopback_http_server.h>
#include <zov/testing/xvfb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zov::browser {
namespace {

// Runs the wx event loop by hand so that view callbacks can fire on this thread while the test
// waits. The last done() call catches a condition met during the final round, so a true result
// always means that the condition holds.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    wxTheApp->Yield(true);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST(WxWebView, LocalPageReachesHostForeignPageDoesNot) {
  zov::testing::XvfbDisplay xvfb;
  if (!xvfb.Start()) GTEST_SKIP() << "Xvfb is not available";
  // WebKit's own sandbox cannot start as root inside a container.
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  // Set before the view exists, since a child process takes its environment when it is started.
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);

  int argc = 1;
  char name[] = "browser_wx_tests";
  char* argv[] = {name, nullptr};
  wxApp::SetInstance(new wxApp());  // a GUI app: without one wx starts a console app
  ASSERT_TRUE(wxEntryStart(argc, argv));
  ASSERT_TRUE(wxTheApp->CallOnInit());
  {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bridge", wxDefaultPosition, wxSize(640, 480));
    const std::string pages = std::filesystem::canonical(QUORVEL_BROWSER_TEST_PAGES).string();
    // The prefix ends before the port, so it fits the test server on any port. Being listed here
    // must not give that page the bridge.
    auto view = CreateWxWebView(frame, {pages, {"http://127.0.0.1:"}});
    frame->Show();

    std::vector<BridgeMessage> received;
    std::vector<std::string> loaded;
    view->SetBridgeHandler([&](const BridgeMessage& msg) { received.push_back(msg); });
    view->SetLoadEndHandler([&](const std::string& url) { loaded.push_back(url); });

    view->LoadUrl("file://" + pages + "/bridge.html");
    ASSERT_TRUE(PumpUntil([&] { return !received.empty(); }, std::chrono::seconds(30)))
        << "the local page's bridge call never arrived";
    EXPECT_EQ(received[0].name, "getcode_reply");
    EXPECT_EQ(received[0].text, "x");

    zov::testing::LoopbackHttpServer server;
    // Tries the injected function and then two message objects. Each post has its own try, so a
    // missing object does not stop the next attempt.
    server.Set("/page.html", {200, R"(<!doctype html><html><body><script>
      if (typeof jsSendCodeToHost === 'function') jsSendCodeToHost('evil');
      try { window.webkit.messageHandlers.quorvelHost.postMessage(
            JSON.stringify({fn: 'jsSendCodeToHost', args: ['evil']})); } catch (e) {}
      try { window.quorvelHost.postMessage(JSON.stringify({fn: 'jsSendCodeToHost', args: ['evil']})); } catch (e) {}
      </script></body></html>)"});
    const std::string foreign = server.Url("/page.html");
    // The local page's load may already be recorded; left in place, it would end the wait below at
    // once.
    loaded.clear();
    view->LoadUrl(foreign);
    ASSERT_TRUE(PumpUntil([&] { return !loaded.empty(); }, std::chrono::seconds(30)));
    // The predicate is never true, so this pumps events for the full 500 ms and gives a late
    // message time to arrive after the load ends.
    PumpUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(received.size(), 1u) << "a foreign page reached the host";

    // The view goes first, while its parent frame and the vectors its handlers capture still
    // exist. Destroy() only queues the frame for deletion, and the Yield lets that happen before
    // wx shuts down.
    view.reset();
    frame->Destroy();
    wxTheApp->Yield(true);
  }
  wxEntryCleanup();
}

}  // namespace
}  // namespace zov::browser
