// The automatic update check on a test clock: the feed is read on the delay
// thread, the UI thread compares, writes key 25 and posts the badge once.

#include "app/shell/update_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/service_endpoints.h"
#include "test_stores.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::app::testing {
namespace {

using namespace zov::uikit;

// Serves a one-item feed from memory. The upper-case attribute name, the spaces around the equals
// sign and the single quotes mean a test passes only if the reader under test accepts such loosely
// written XML.
class FeedFetcher final : public zov::update::IHttpFetcher {
 public:
  zov::Result<std::string> Get(const std::string& url, const zov::network::HttpGetOptions&) override {
    ++calls;
    last_url = url;
    return "<rss><channel><item><enclosure SPARKLE:VERSION = '" + version + "'/></item></channel></rss>";
  }
  std::string version = "0.60.0";
  // Atomic because the fetch runs on the delay thread while the test thread polls the count.
  std::atomic<int> calls{0};
  std::string last_url;
};

// Stands for the main window: runs the check on +128 and counts +129.
class TargetWindow final : public WindowImplBase {
 public:
  // Keeps only a reference, so the check must outlive the window; the tests declare the window
  // after the check for that reason.
  explicit TargetWindow(TerminalUpdateCheck& check) : check_(check) {}
  const char* GetWindowClassName() const override { return "TargetWindow"; }
  std::string GetSkinFolder() override { return {}; }
  std::string GetSkinFile() override { return R"(<Window size="100,100"><VerticalLayout/></Window>)"; }
  int badges = 0;

 protected:
  // Both messages are consumed here and all others go to the base class. The check runs inside
  // message handling, so after the delay nothing is compared or stored until the host is pumped.
  LRESULT HandleCustomMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override {
    if (msg == kMsgRunAutoUpdateCheck) {
      handled = true;
      check_.RunAutoUpdateCheck();
      return 0;
    }
    if (msg == kMsgUpdateBadge) {
      handled = true;
      ++badges;
      return 0;
    }
    return WindowImplBase::HandleCustomMessage(msg, wparam, lparam, handled);
  }

 private:
  TerminalUpdateCheck& check_;
};

class UpdateCheckTest : public ::testing::Test {
 protected:
  // The running version 0.59.0 is below the fetcher's default 0.60.0, so a test that changes
  // nothing sees a newer feed. The key must not be empty, since a check without one refuses to
  // offer updates.
  void SetUp() override {
    SetCurrentHost(&host_);
    fetcher_ = std::make_shared<FeedFetcher>();
    TerminalUpdateCheck::Config config;
    config.current_version = "0.59.0";
    config.appcast_url = zov::update::AppcastUrl("127.0.0.1");
    config.public_key_base64 = "dGVzdC1rZXk=";
    check_ = std::make_unique<TerminalUpdateCheck>(config, zov::update::MakeNullUpdateComponent(), fetcher_,
                                                   clock_);
    check_->SetSettingsStore(&store_);
    check_->InitWinSparkle();
  }
  // CleanupStopsAWaitingCheck has already called Cleanup when it gets here, so this can be the
  // second call on the same check. It runs while the host is still current.
  void TearDown() override {
    check_->Cleanup();
    SetCurrentHost(nullptr);
  }
  // Pumps until `done` or about two seconds of real time.
  template <typename Pred>
  bool PumpUntil(Pred done) {
    // 400 rounds of 5 ms make the two seconds. The condition is tested before each sleep, so one
    // that already holds returns at once, and the return statement tests it again after the last
    // pump. A condition that is always false turns this into a fixed wait, used to show that
    // nothing more arrives.
    for (int spin = 0; spin < 400 && !done(); ++spin) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      host_.Pump();
    }
    return done();
  }

  // Declaration order matters: the host is built on the clock, and the check holds a pointer to
  // the store. Members are destroyed in reverse, so the check goes first and the things it uses go
  // after it.
  zov::ManualClock clock_;
  HeadlessHost host_{clock_};
  MemorySettingsStore store_;
  std::shared_ptr<FeedFetcher> fetcher_;
  std::unique_ptr<TerminalUpdateCheck> check_;
};

TEST_F(UpdateCheckTest, NewerFeedAfterTheDelaySetsThePendingVersionAndOneBadge) {
  TargetWindow window(*check_);
  ASSERT_NE(window.Create(nullptr, "main", WS_POPUP, 0), nullptr);
  check_->ScheduleAutoUpdateCheck(window.GetHWND());
  check_->ScheduleAutoUpdateCheck(window.GetHWND());  // arms nothing more
  // The manual clock has not moved, so this real pause only gives the delay thread time to fetch
  // too early, if it were to ignore the clock.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(fetcher_->calls.load(), 0) << "read before the delay";
  clock_.Advance(kAutoUpdateDelayMs);
  ASSERT_TRUE(PumpUntil([&] { return window.badges > 0; }));
  // Pumps for the full two seconds after the first badge, so that a second one, from the repeated
  // scheduling above, would be counted.
  PumpUntil([] { return false; });
  EXPECT_EQ(window.badges, 1);
  EXPECT_EQ(fetcher_->calls.load(), 1);
  EXPECT_EQ(fetcher_->last_url, "http://127.0.0.1:18090/download/quorvel/appcast.xml");
  EXPECT_EQ(store_.values[kPendingUpdateKey], "0.60.0");
  EXPECT_TRUE(check_->HasPendingUpdate());
  window.DestroyWindow();
}

// A feed at 0.59 is not newer than the running 0.59.0, so the stored 0.60.0 is emptied. The badge
// message is posted in this case too, which is why the test can wait on it before reading the
// store.
TEST_F(UpdateCheckTest, OlderFeedClearsAStalePendingVersion) {
  store_.values[kPendingUpdateKey] = "0.60.0";
  fetcher_->version = "0.59";
  TargetWindow window(*check_);
  ASSERT_NE(window.Create(nullptr, "main", WS_POPUP, 0), nullptr);
  check_->ScheduleAutoUpdateCheck(window.GetHWND());
  clock_.Advance(kAutoUpdateDelayMs);
  ASSERT_TRUE(PumpUntil([&] { return window.badges > 0; }));
  EXPECT_EQ(store_.values[kPendingUpdateKey], "");
  EXPECT_FALSE(check_->HasPendingUpdate());
  window.DestroyWindow();
}

TEST_F(UpdateCheckTest, CleanupStopsAWaitingCheck) {
  TargetWindow window(*check_);
  ASSERT_NE(window.Create(nullptr, "main", WS_POPUP, 0), nullptr);
  check_->ScheduleAutoUpdateCheck(window.GetHWND());
  // The clock stands still during Cleanup, so a Cleanup that sat out the delay would not return.
  // The two-second bound is real time. Only afterwards is the clock advanced, to show that the
  // cancelled check does not wake up and fetch.
  auto started = std::chrono::steady_clock::now();
  check_->Cleanup();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  clock_.Advance(kAutoUpdateDelayMs);
  PumpUntil([] { return false; });
  EXPECT_EQ(fetcher_->calls.load(), 0);
  EXPECT_EQ(window.badges, 0);
  window.DestroyWindow();
}

// The component as the interactive check leaves it: the feed address of
// each initialisation.
class RecordingComponent final : public zov::update::IUpdateComponent {
 public:
  // The list belongs to the test, because the component itself is moved into the check and can't
  // be asked afterwards. Its length counts the initialisations and its last entry is the feed in
  // use.
  explicit RecordingComponent(std::vector<std::string>& urls) : urls_(urls) {}
  void Initialise(const zov::update::UpdateSettings& settings) override {
    urls_.push_back(settings.appcast_url);
    initialised_ = true;
  }
  void CheckWithUi(zov::update::IUpdatePrompt&) override {}
  void Cleanup() override { initialised_ = false; }
  bool initialised() const override { return initialised_; }

 private:
  std::vector<std::string>& urls_;
  bool initialised_ = false;
};

class SilentPrompt final : public zov::update::IUpdatePrompt {
 public:
  void ShowUpToDate(const std::string&) override {}
  void ShowCheckFailed(const std::string&) override {}
  bool AskToDownload(const std::string&, const std::string&) override { return false; }
  void ShowDownloaded(const std::string&) override {}
};

// Writes each answer down as text, so a test can compare the whole conversation in order, and
// declines the download, so an offer ends there.
class RecordingPrompt final : public zov::update::IUpdatePrompt {
 public:
  void ShowUpToDate(const std::string&) override { shown.push_back("up to date"); }
  void ShowCheckFailed(const std::string& message) override { shown.push_back("failed " + message); }
  bool AskToDownload(const std::string& version, const std::string&) override {
    shown.push_back("offer " + version);
    return false;
  }
  void ShowDownloaded(const std::string&) override {}
  void ShowCannotInstall(const std::string& current) override {
    shown.push_back("cannot install " + current);
  }
  std::vector<std::string> shown;
};

// A build without the publisher's key offers no update: it says so, asks
// the feed nothing and sets no badge.
TEST_F(UpdateCheckTest, WithoutAPublisherKeyNoUpdateIsOffered) {
  std::vector<std::string> initialised;
  auto fetcher = std::make_shared<FeedFetcher>();
  // The public key is left empty on purpose: that alone makes CanInstallUpdates false. The
  // interactive check must then stop before it initialises the component, so the list of addresses
  // stays empty.
  TerminalUpdateCheck::Config config;
  config.current_version = "0.59.0";
  config.appcast_url = zov::update::AppcastUrl("127.0.0.1");
  TerminalUpdateCheck check(config, std::make_unique<RecordingComponent>(initialised), fetcher, clock_);
  EXPECT_FALSE(check.CanInstallUpdates());
  RecordingPrompt prompt;
  check.CheckForUpdatesWithUi(prompt);
  EXPECT_EQ(prompt.shown, std::vector<std::string>{"cannot install 0.59.0"});
  EXPECT_TRUE(initialised.empty());
  TargetWindow window(check);
  ASSERT_NE(window.Create(nullptr, "main", WS_POPUP, 0), nullptr);
  check.ScheduleAutoUpdateCheck(window.GetHWND());
  clock_.Advance(kAutoUpdateDelayMs);
  host_.Pump();
  EXPECT_EQ(fetcher->calls.load(), 0);
  check.Cleanup();
  window.DestroyWindow();
}

// The check is made before the login; the feed it reads is on the server the
// login chose, as the other built-in loopback services are.
TEST_F(UpdateCheckTest, TheFeedFollowsTheServerTheLoginUsed) {
  // The endpoints are shared by the whole process and are changed through the returned reference,
  // so they are copied here and put back after the loop.
  const ServiceEndpoints saved = CurrentServiceEndpoints();
  struct Case {
    const char* login;  // empty: no login yet
    const char* feed;
  };
  const Case cases[] = {
      {"", "http://127.0.0.1:18090/download/quorvel/appcast.xml"},
      {"127.0.0.1", "http://127.0.0.1:18090/download/quorvel/appcast.xml"},
      {"127.0.0.74", "http://127.0.0.74:18090/download/quorvel/appcast.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login);
    // Each case starts from default endpoints, as before a login; otherwise the server of the
    // previous case would still be in force.
    CurrentServiceEndpoints() = {};
    std::vector<std::string> initialised;
    auto fetcher = std::make_shared<FeedFetcher>();
    TerminalUpdateCheck::Config config;
    config.current_version = "0.59.0";
    config.appcast_url = zov::update::AppcastUrl("127.0.0.1");
    config.public_key_base64 = "dGVzdC1rZXk=";
    TerminalUpdateCheck check(config, std::make_unique<RecordingComponent>(initialised), fetcher, clock_);
    check.InitWinSparkle();  // at start, before any login
    ASSERT_EQ(initialised, std::vector<std::string>{"http://127.0.0.1:18090/download/quorvel/appcast.xml"});
    // Set after the component is initialised, so the address changes under a component that
    // already holds the old one. The check must therefore work out the feed when asked, not keep
    // the one from its configuration.
    if (*c.login != '\0') CurrentServiceEndpoints() = MakeLegacyEndpoints(c.login, 9080);
    EXPECT_EQ(check.AppcastUrl(), c.feed);

    // The automatic check after the login.
    TargetWindow window(check);
    ASSERT_NE(window.Create(nullptr, "main", WS_POPUP, 0), nullptr);
    check.ScheduleAutoUpdateCheck(window.GetHWND());
    clock_.Advance(kAutoUpdateDelayMs);
    ASSERT_TRUE(PumpUntil([&] { return fetcher->calls.load() > 0; }));
    EXPECT_EQ(fetcher->last_url, c.feed);

    // The help menu's check: the component moves to the login's feed once.
    SilentPrompt prompt;
    check.CheckForUpdatesWithUi(prompt);
    check.CheckForUpdatesWithUi(prompt);
    EXPECT_EQ(initialised.back(), c.feed);
    EXPECT_EQ(initialised.size(), initialised.front() == c.feed ? 1u : 2u);
    check.Cleanup();
    window.DestroyWindow();
  }
  CurrentServiceEndpoints() = saved;
}

}  // namespace
}  // namespace quorvel::app::testing
