// The escrow list's local gateways over the launcher, with the gateway
// process runner recorded: what a start writes and runs, what comes back of a
// failure, and what a background stop removes and reports.

#include "pages/escrow/local_gateway_control.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "net/user_context.h"

namespace quorvel::pages {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quorvel::launcher::LocalGatewayNotice;
using quorvel::launcher::LocalGatewayResult;

// One call to the gateway runner, kept by value so a test can compare the argument list and
// working directory after the control has returned.
struct RunCall {
  std::vector<std::string> argv;
  fs::path working_dir;
};

// Stands in for the window's poster and keeps the message text of each notice. A stop reports from
// the background while the test thread waits, so the mutex guards the list and the condition
// variable wakes the waiter.
class RecordingPoster final : public quorvel::launcher::ILocalGatewayNoticePoster {
 public:
  bool Post(std::unique_ptr<LocalGatewayNotice> notice) override {
    std::lock_guard lock(mutex_);
    texts_.push_back(notice->message);
    changed_.notify_all();
    return true;
  }
  std::vector<std::string> WaitForTexts(std::size_t n) {
    std::unique_lock lock(mutex_);
    // If too few notices arrive, the wait gives up after ten seconds and the caller gets whatever
    // was recorded, so a missing notice shows as a failed comparison and not as a hang.
    changed_.wait_for(lock, 10s, [&] { return texts_.size() >= n; });  // a bound, not a pace
    return texts_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> texts_;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class LocalGatewayControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing X characters in place, which is why it is given a mutable
    // string and why the same string then names the created directory.
    std::string pattern = (fs::temp_directory_path() / "escrow-gw-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Symbolic links in the temp path are resolved here because the tests compare the runner's
    // arguments as plain text built from this root.
    root_ = fs::canonical(pattern);
    fs::create_directories(root_ / "app");
    fs::create_directories(root_ / "gateways");
    fs::create_directories(root_ / "proc");  // no gateway runs: nothing to find or stop
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // The script is only a placeholder: MakeControl swaps the runner for a recorder, so it is not
  // executed. What counts is that a file of this name exists and has its executable bit set.
  void InstallGatewayProgram(const std::string& name) {
    const fs::path program = root_ / "gateways" / name;
    std::ofstream(program) << "#!/bin/sh\n";
    ::chmod(program.c_str(), 0755);
  }
  // Builds a control whose launcher works entirely under root_. The runner and poster lambdas
  // capture the fixture and read its members when called, so run_result_ may still be changed
  // after the control is built, but the control must not outlive the fixture.
  LauncherGatewayControl MakeControl() {
    quorvel::launcher::LauncherOptions options;
    options.install_dir = root_ / "app";
    options.gateway_dir = root_ / "gateways";
    options.proc_root = (root_ / "proc").string();
    options.run_gateway = [this](const std::vector<std::string>& argv, const fs::path& working_dir) {
      runs_.push_back({argv, working_dir});
      return run_result_;
    };
    quorvel::launcher::GatewayConfigSettings settings;
    settings.ctp_front_9999 = "tcp://127.0.0.9:30001";
    quorvel::launcher::GatewayEndpoints endpoints;
    endpoints.strategy_center = "127.0.0.9:8400";
    endpoints.strategy_router = "ws://127.0.0.9:8088";
    // The endpoints are captured by value because the lambda is called after this function's local
    // variable is gone.
    auto writers = std::make_shared<const quorvel::launcher::GatewayConfigWriters>(
        settings, [endpoints] { return endpoints; });
    return LauncherGatewayControl(
        std::make_shared<const quorvel::launcher::LocalGatewayLauncher>(options, writers),
        [this] { return poster_; });
  }
  // The broker number 9999 pairs with settings.ctp_front_9999, whose address the start test looks
  // for in the written file. A mode of "local" leads to a gateway run, while "remote" does not.
  static T_TradeInvestor Investor(int32_t id, const std::string& gateway, const std::string& mode) {
    T_TradeInvestor investor;
    investor.investor_id = id;
    investor.user_id = 1001;
    investor.gateway = gateway;
    investor.remote_local = mode;
    investor.broker_id = "9999";
    investor.trade_account = "880001";
    investor.trade_password = "demo-pass";
    investor.auth_code = "demo-key";
    return investor;
  }
  // For investor 301 this is app/config/ctp-gateway-301.yml. SetUp creates app but not config, so
  // a start has to create that directory itself.
  fs::path ConfigOf(int32_t id) const {
    return root_ / "app" / "config" / ("ctp-gateway-" + std::to_string(id) + ".yml");
  }

  fs::path root_;
  std::vector<RunCall> runs_;
  LocalGatewayResult run_result_ = LocalGatewayResult::Ok();
  std::shared_ptr<RecordingPoster> poster_ = std::make_shared<RecordingPoster>();
};

TEST_F(LocalGatewayControlTest, StartWritesTheInvestorsFileAndRunsItsGateway) {
  struct Case {
    const char* name;
    const char* mode;
    bool installed;
    LocalGatewayResult run;
    bool ok;
    const char* message_start;  // of the message on failure
    // Kept apart from ok because the two differ: a remote investor succeeds without a run, and a
    // gateway that ends early fails after one.
    bool runs;
  } cases[] = {
      {"started", "local", true, LocalGatewayResult::Ok(), true, "", true},
      {"ended during the watch", "local", true,
       LocalGatewayResult::Fail("ctp-varnel 启动后立即退出（退出码 3）。"), false,
       "ctp-varnel 启动后立即退出（退出码 3）。", true},
      {"no gateway program", "local", false, LocalGatewayResult::Ok(), false, "未找到 ctp-varnel", false},
      {"remote investor", "remote", true, LocalGatewayResult::Ok(), true, "", false},
  };
  int32_t id = 300;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row gets its own id, 301 to 304, so a configuration file left by an earlier row cannot
    // satisfy the checks of a later one.
    ++id;
    // The program is removed before each row so that only the row's installed flag decides whether
    // it is there. Removing a file that does not exist is not an error.
    fs::remove(root_ / "gateways" / "ctp-varnel");
    if (row.installed) InstallGatewayProgram("ctp-varnel");
    runs_.clear();
    run_result_ = row.run;
    LauncherGatewayControl control = MakeControl();
    std::string message;
    EXPECT_EQ(control.Start(Investor(id, "ctp", row.mode), message), row.ok);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // An empty message_start matches whatever message there is.
    EXPECT_EQ(message.rfind(row.message_start, 0), 0u) << message;
    ASSERT_EQ(runs_.size(), row.runs ? 1u : 0u);
    // The row that fails during the watch goes on to the file checks too, so a failed run must
    // leave its configuration file in place.
    if (!row.runs) continue;
    // The gateway reads its file by the absolute path and its investor by --id.
    EXPECT_EQ(runs_[0].argv,
              (std::vector<std::string>{(root_ / "gateways" / "ctp-varnel").string(), "--config",
                                        ConfigOf(id).string(), "--id", std::to_string(id)}));
    EXPECT_EQ(runs_[0].working_dir, root_ / "gateways");
    const std::string config = ReadText(ConfigOf(id));
    EXPECT_NE(config.find("server: tcp://127.0.0.9:30001"), std::string::npos) << config;
    EXPECT_NE(config.find("server: ws://127.0.0.9:8088"), std::string::npos) << config;
    EXPECT_NE(config.find("user_id: \"880001\""), std::string::npos) << config;
    // Masking with group_all leaves just the group bits: mode 0600 gives none, while 0640 would
    // leave group_read and fail.
    EXPECT_EQ(fs::status(ConfigOf(id)).permissions() & fs::perms::group_all, fs::perms::none);
  }
}

TEST_F(LocalGatewayControlTest, StopsRunInTheBackgroundRemoveFilesAndReportFailures) {
  InstallGatewayProgram("ctp-varnel");
  LauncherGatewayControl control = MakeControl();
  std::string message;
  ASSERT_TRUE(control.Start(Investor(401, "ctp", "local"), message)) << message;
  ASSERT_TRUE(fs::exists(ConfigOf(401)));

  // A plain stop keeps the file; a deletion's stop removes it (it holds the password).
  control.StopAsync(Investor(401, "ctp", "local"), false);
  // A successful stop sends no signal to wait for, so the test allows time for a wrong removal to
  // show before it looks for the file.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(fs::exists(ConfigOf(401)));
  control.StopAsync(Investor(401, "ctp", "local"), true);
  bool removed = false;
  // Polls up to 200 times at 25 ms, about five seconds, and leaves as soon as the file is gone.
  for (int tick = 0; tick < 200 && !removed; ++tick) {
    removed = !fs::exists(ConfigOf(401));
    if (!removed) std::this_thread::sleep_for(25ms);
  }
  EXPECT_TRUE(removed);

  // A stop that fails reaches the window's poster, asked for at the stop.
  control.StopAsync(Investor(0, "ctp", "local"), false);
  // The whole list is compared, so a notice already posted by either of the two earlier stops
  // would fail here as well.
  EXPECT_EQ(poster_->WaitForTexts(1), (std::vector<std::string>{"投资人 ID 无效，无法停止本地交易网关"}));
}

}  // namespace
}  // namespace quorvel::pages
