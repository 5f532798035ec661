// Several WebKitGTK views in one window, as the strategy pages' code editors
// are: they share one web process instead of starting one each, started with
// the first view and ended with the last.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/wx.h>
#include <zov/browser/wx_web_view.h>
#include <zov/testing/xvfb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zov::browser {
namespace {

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    wxTheApp->Yield(true);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Descendants of this process whose name starts with `prefix`.
int CountDescendants(const std::string& prefix) {
  std::map<int, int> parent_of;
  std::map<int, std::string> name_of;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...; comm may hold spaces and parentheses.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    parent_of[std::stoi(pid)] = ppid;
    name_of[std::stoi(pid)] = line.substr(open + 1, close - open - 1);
  }
  const int self = static_cast<int>(getpid());
  int count = 0;
  for (const auto& [pid, name] : name_of) {
    if (name.rfind(prefix, 0) != 0) continue;
    for (int up = parent_of[pid]; up > 1; up = parent_of.count(up) ? parent_of[up] : 0) {
      if (up == self) {
        ++count;
        break;
      }
    }
  }
  return count;
}

TEST(WxWebProcess, FiveEditorViewsShareOneWebProcess) {
  zov::testing::XvfbDisplay xvfb;
  if (!xvfb.Start()) GTEST_SKIP() << "Xvfb is not available";
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);

  int argc = 1;
  char name[] = "browser_wx_process_tests";
  char* argv[] = {name, nullptr};
  wxApp::SetInstance(new wxApp());
  ASSERT_TRUE(wxEntryStart(argc, argv));
  ASSERT_TRUE(wxTheApp->CallOnInit());
  {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "editors", wxDefaultPosition, wxSize(640, 480));
    frame->Show();
    const std::string pages = std::filesystem::canonical(QUORVEL_BROWSER_TEST_PAGES).string();
    const std::string url = "file://" + pages + "/bridge.html";
    std::vector<std::unique_ptr<IWebView>> views;
    std::set<int> answered;
    EXPECT_EQ(CountDescendants("WebKitWebProces"), 0) << "a web process before any view";
    // One after another, as the pages are visited; each view's page works.
    for (int k = 0; k < 5; ++k) {
      views.push_back(CreateWxWebView(frame, {pages, {}}));
      views.back()->SetBridgeHandler([&answered, k](const BridgeMessage& message) {
        if (message.name == "getcode_reply") answered.insert(k);
      });
      views.back()->LoadUrl(url);
      ASSERT_TRUE(PumpUntil([&] { return answered.count(k) == 1; }, std::chrono::seconds(30)))
          << "view " << k << " never reached the host";
    }
    EXPECT_EQ(CountDescendants("WebKitWebProces"), 1);

    // The first view gone, a new one still joins the process the others use.
    views.front().reset();
    views.push_back(CreateWxWebView(frame, {pages, {}}));
    views.back()->SetBridgeHandler([&answered](const BridgeMessage& message) {
      if (message.name == "getcode_reply") answered.insert(5);
    });
    views.back()->LoadUrl(url);
    ASSERT_TRUE(PumpUntil([&] { return answered.count(5) == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(CountDescendants("WebKitWebProces"), 1);

    // The last view gone, its pages go with the process.
    views.clear();
    EXPECT_TRUE(PumpUntil([] { return CountDescendants("WebKitWebProces") == 0; }, std::chrono::seconds(30)))
        << "the web process outlived every view";
    frame->Destroy();
    wxTheApp->Yield(true);
  }
  wxEntryCleanup();
}

}  // namespace
}  // namespace zov::browser
