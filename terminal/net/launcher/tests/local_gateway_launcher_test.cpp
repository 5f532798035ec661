// The launcher with a fake gateway program copied into a temporary install folder.
#include "quorvel/launcher/local_gateway_launcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "net/user_context.h"
#include "test_dir.h"

namespace {

using namespace quorvel::launcher;
using namespace std::chrono_literals;

// The line end after the last line adds no empty entry: "a\nb\n" gives {"a", "b"}, so a record can
// be compared as a whole.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) out.push_back(line);
  return out;
}

// Collects notices that arrive from the launcher's asynchronous work, so that a test can wait for
// them.
class RecordingNoticePoster : public ILocalGatewayNoticePoster {
 public:
  bool Post(std::unique_ptr<LocalGatewayNotice> notice) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The notice is destroyed when Post returns, so a copy is kept.
    notices_.push_back(*notice);
    changed_.notify_all();
    return true;
  }
  bool WaitFor(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before the first wait, so a notice that came earlier is not missed,
    // and again after each wake-up. The result is false if 30 seconds pass with fewer than n
    // notices.
    return changed_.wait_for(lock, 30s, [&] { return notices_.size() >= n; });  // a bound, not a pace
  }
  std::vector<LocalGatewayNotice> notices_;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Gateways are found system-wide, so investor ids are made per test process:
// two test runs side by side (two build folders) never stop each other's.
const int32_t kOwnId = 100000 + static_cast<int32_t>(::getpid() % 1000000) * 3;
// The factor 3 in kOwnId leaves room for these two: process 1234 gets 103702 to 103704, and
// process 1235 starts at 103705.
const int32_t kOtherId = kOwnId + 1;
const int32_t kThirdId = kOwnId + 2;

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override { launcher_ = std::make_unique<LocalGatewayLauncher>(Options(), writers_); }
  // Returns a new value on each call, so a test can change its copy and build another launcher
  // from it.
  LauncherOptions Options() {
    LauncherOptions options;
    options.install_dir = dir_.path();
    options.watch_ms = 300;  // the 1.5 s watch only matters for gateways that end early
    return options;
  }
  void TearDown() override {
    // No stray gateways, whatever a test left running.
    for (int32_t id : {kOwnId, kOtherId, kThirdId}) {
      // The launcher finds gateways by program and id, so this also reaches one that the test
      // started by hand. It runs before the members are destroyed, while the install folder still
      // exists.
      auto inv = Investor(id);
      (void)launcher_->StopLocalGateway(inv);
    }
  }
  void InstallFakeGateway(const std::string& mode, const std::string& name = "ctp-varnel") {
    const auto target = dir_.path() / name;
    // It has to be a copy, not a symbolic link: the fake program finds its folder through
    // /proc/self/exe, which resolves links, and would then look for its mode file and leave its
    // record elsewhere.
    std::filesystem::copy_file(FAKE_GATEWAY, target, std::filesystem::copy_options::overwrite_existing);
    ::chmod(target.c_str(), 0755);
    WriteFile(dir_.path() / "fake-gateway-mode", mode);
  }
  GatewayInvestor Investor(int32_t id, const std::string& kind = "ctp") {
    GatewayInvestor inv;
    inv.investor_id = id;
    inv.user_id = 1;
    inv.gateway = kind;
    inv.remote_local = "local";
    return inv;
  }
  // Arguments the fake gateway recorded: first its working folder, then its arguments.
  std::vector<std::vector<std::string>> StartedRecords() {
    // One entry per started process, because the fake names its record after its process id. The
    // order of directory entries is not defined, so a test may rely on records[0] only when there
    // is exactly one.
    std::vector<std::vector<std::string>> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path().filename().string().rfind("started-", 0) == 0)
        out.push_back(Lines(ReadFile(entry.path())));
    }
    return out;
  }

  TestDir dir_;
  // The endpoints are empty, which is enough here: these tests look at whether a config file
  // exists and where, not at its contents.
  std::shared_ptr<GatewayConfigWriters> writers_ =
      std::make_shared<GatewayConfigWriters>(GatewayConfigSettings{}, [] { return GatewayEndpoints{}; });
  std::unique_ptr<LocalGatewayLauncher> launcher_;
};

TEST_F(LauncherTest, StartsWithConfigAndIdArgumentsAndStopsPolitely) {
  // A grace no loaded machine comes near: a stop well inside it ended on the gateway's own exit.
  LauncherOptions options = Options();
  // The launcher made by SetUp has the default grace, so a new one is built with this value.
  options.stop_grace_ms = 60'000;
  launcher_ = std::make_unique<LocalGatewayLauncher>(options, writers_);
  InstallFakeGateway("run");
  T_TradeInvestor record;  // as the main window holds it
  record.investor_id = kOwnId;
  record.gateway = "ctp";
  record.remote_local = "local";
  // Goes through the overload for the main window's record type; the later starts pass a
  // GatewayInvestor.
  const auto result = launcher_->StartLocalGateway(record);
  ASSERT_TRUE(result.ok) << result.message;

  const std::string id = std::to_string(kOwnId);
  const auto config = dir_.path() / "config" / ("ctp-gateway-" + id + ".yml");
  ASSERT_TRUE(std::filesystem::exists(config));
  const auto records = StartedRecords();
  ASSERT_EQ(records.size(), 1u);
  // The first line is the working folder, which must be the install folder. The arguments follow
  // in the order they were passed.
  const std::vector<std::string> want = {dir_.path().string(), "--config", config.string(), "--id", id};
  EXPECT_EQ(records[0], want);
  // The gateway runs in another working folder than the test, so a relative config path would
  // point to a different place. Index 2 is the path after the folder and --config.
  EXPECT_TRUE(std::filesystem::path(records[0][2]).is_absolute());

  const auto running = launcher_->FindGatewayProcesses("ctp-varnel", kOwnId);
  ASSERT_EQ(running.size(), 1u);
  // Dropping the last digit gives a true prefix, such as 10370 for 103702, so the id has to be
  // compared as a whole.
  EXPECT_TRUE(launcher_->FindGatewayProcesses("ctp-varnel", kOwnId / 10).empty())
      << "an id is not its own prefix";

  const auto second = launcher_->StartLocalGateway(Investor(kOwnId));
  EXPECT_FALSE(second.ok);
  EXPECT_NE(second.message.find("已在运行"), std::string::npos) << second.message;
  // Still one record: the second start was refused before any program ran.
  EXPECT_EQ(StartedRecords().size(), 1u);

  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(launcher_->StopLocalGateway(Investor(kOwnId)).ok);
  // The bound is half the grace, so waiting until the grace runs out would fail this check.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s) << "a gateway that ends on SIGTERM is not waited out";
  EXPECT_TRUE(launcher_->FindGatewayProcesses("ctp-varnel", kOwnId).empty());
}

TEST_F(LauncherTest, GatewayThatExitsAtOnceReportsItsCode) {
  InstallFakeGateway("exit3");
  const auto result = launcher_->StartLocalGateway(Investor(kOwnId));
  EXPECT_FALSE(result.ok);
  // The fake returns 3, and that very number must come through in the text shown to the user.
  EXPECT_EQ(result.message, "ctp-varnel 启动后立即退出（退出码 3）。");
}

TEST_F(LauncherTest, GatewayThatDiesBySignalIsReportedAsACrash) {
  InstallFakeGateway("abort");
  const auto result = launcher_->StartLocalGateway(Investor(kOwnId));
  EXPECT_FALSE(result.ok);
  // An end by signal has no exit code, so it takes a different text with the signal number;
  // SIGABRT is 6.
  EXPECT_EQ(result.message, "ctp-varnel 启动后立即崩溃（信号 6）。请使用较新的网关程序。");
}

// A gateway started by hand, with any form of the id its command line accepts,
// is refused a twin and stopped like one the launcher started.
TEST_F(LauncherTest, HandStartedGatewaysAreFoundInEveryIdForm) {
  InstallFakeGateway("run");
  const std::string id = std::to_string(kOwnId);
  // The long and short option, each with the id as a separate argument or after an equals sign,
  // and the short one with the id directly attached.
  const std::vector<std::vector<std::string>> forms = {
      {"--id", id}, {"--id=" + id}, {"-i", id}, {"-i=" + id}, {"-i" + id}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form[0]);
    // Another option stands before the id, so the search cannot rely on a fixed position. The fake
    // never opens x.yml.
    std::vector<std::string> args = {(dir_.path() / "ctp-varnel").string(), "-c", "x.yml"};
    args.insert(args.end(), form.begin(), form.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must not change from here until the spawn.
    // The list has to end with a null pointer.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    // Until the program has replaced itself, /proc still shows the test's arguments.
    for (int tries = 0; tries < 200 && launcher_->FindGatewayProcesses("ctp-varnel", kOwnId).empty();
         ++tries) {
      std::this_thread::sleep_for(10ms);
    }
    // The wait above gives up after 200 tries without failing, so the result is checked here.
    EXPECT_EQ(launcher_->FindGatewayProcesses("ctp-varnel", kOwnId).size(), 1u);
    EXPECT_TRUE(launcher_->FindGatewayProcesses("ctp-varnel", kOwnId + 1).empty());
    const auto twin = launcher_->StartLocalGateway(Investor(kOwnId));
    EXPECT_FALSE(twin.ok);
    EXPECT_NE(twin.message.find("已在运行"), std::string::npos) << twin.message;
    EXPECT_TRUE(launcher_->StopLocalGateway(Investor(kOwnId)).ok);
    int status = 0;
    // The test is the parent of this process and must collect its exit status itself. Getting the
    // pid back also shows that the launcher did not collect it first.
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(launcher_->FindGatewayProcesses("ctp-varnel", kOwnId).empty());
  }
}

TEST_F(LauncherTest, GatewayThatIgnoresThePoliteStopIsKilled) {
  InstallFakeGateway("ignore-term");
  const auto started = launcher_->StartLocalGateway(Investor(kOwnId));
  ASSERT_TRUE(started.ok) << started.message;
  // Taken after the start has returned, so the time spent watching the new process is not counted.
  const auto t0 = std::chrono::steady_clock::now();
  const auto result = launcher_->StopLocalGateway(Investor(kOwnId));
  const auto elapsed = std::chrono::steady_clock::now() - t0;
  EXPECT_TRUE(result.ok) << result.message;
  // The lower bound shows that the launcher waited before using SIGKILL, since an immediate kill
  // would end far sooner. The upper one shows that it does not go on waiting. The grace is the
  // default here, as Options does not set it.
  EXPECT_GE(elapsed, 2400ms);
  EXPECT_LT(elapsed, 4500ms);
  EXPECT_TRUE(launcher_->FindGatewayProcesses("ctp-varnel", kOwnId).empty());
}

TEST_F(LauncherTest, StopFindsOnlyTheInvestorsOwnGateway) {
  InstallFakeGateway("run");
  ASSERT_TRUE(launcher_->StartLocalGateway(Investor(kOtherId)).ok);
  // Same program, same folder and ids that differ by one: only the id can tell the two processes
  // apart.
  ASSERT_TRUE(launcher_->StartLocalGateway(Investor(kThirdId)).ok);
  EXPECT_TRUE(launcher_->StopLocalGateway(Investor(kOtherId)).ok);
  EXPECT_TRUE(launcher_->FindGatewayProcesses("ctp-varnel", kOtherId).empty());
  EXPECT_EQ(launcher_->FindGatewayProcesses("ctp-varnel", kThirdId).size(), 1u);
}

TEST_F(LauncherTest, NothingToDoAndInvalidInvestors) {
  // A working gateway is installed, so the absence of records at the end means that nothing was
  // started, not that nothing could be.
  InstallFakeGateway("run");
  struct Row {
    const char* name;
    GatewayInvestor investor;
    bool want_start_ok;
    std::string want_start_message;
    bool want_stop_ok;
    std::string want_stop_message;
  };
  auto with = [&](int32_t id, std::string kind, std::string where) {
    auto inv = Investor(id, kind);
    inv.remote_local = where;
    return inv;
  };
  // The place and kind are compared exactly, so "Local" and "CTP" count as nothing to do and
  // succeed without a message. The last row shows the order of the checks: a start passes over an
  // unlisted kind before it looks at the id, while a stop refuses id 0 whatever the kind.
  const Row rows[] = {
      {"remote", with(12, "ctp", "remote"), true, "", true, ""},
      {"Local in another case", with(12, "ctp", "Local"), true, "", true, ""},
      {"unlisted kind", with(12, "xtp", "local"), true, "", true, ""},
      {"kind in capitals", with(12, "CTP", "local"), true, "", true, ""},
      {"ctp with id 0", with(0, "ctp", "local"), false, "投资人 ID 无效，无法启动 ctp-varnel", false,
       "投资人 ID 无效，无法停止本地交易网关"},
      {"unlisted kind with id 0", with(0, "xtp", "local"), true, "", false,
       "投资人 ID 无效，无法停止本地交易网关"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto start = launcher_->StartLocalGateway(row.investor);
    EXPECT_EQ(start.ok, row.want_start_ok);
    EXPECT_EQ(start.message, row.want_start_message);
    const auto stop = launcher_->StopLocalGateway(row.investor);
    EXPECT_EQ(stop.ok, row.want_stop_ok);
    EXPECT_EQ(stop.message, row.want_stop_message);
  }
  EXPECT_TRUE(StartedRecords().empty());
}

TEST_F(LauncherTest, OnlyTheInstallFolderIsSearched) {
  // A gateway one folder up is not a candidate.
  TestDir outer;
  LauncherOptions options;
  // The install folder lies inside the folder that holds the program, so a search that climbed to
  // the parent would find it.
  options.install_dir = outer.path() / "app";
  std::filesystem::create_directories(options.install_dir);
  std::filesystem::copy_file(FAKE_GATEWAY, outer.path() / "ctp-varnel");
  LocalGatewayLauncher launcher(options, writers_);
  const auto result = launcher.StartLocalGateway(Investor(kOwnId));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message.rfind("未找到 ctp-varnel", 0), 0u) << result.message;
  // The program is looked for before the config is written, so a failed start leaves no file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(options.install_dir / "config" /
                                       ("ctp-gateway-" + std::to_string(kOwnId) + ".yml")));

  // A configured gateway folder is used instead.
  options.gateway_dir = outer.path();
  LocalGatewayLauncher configured(options, writers_);
  EXPECT_EQ(configured.FindGatewayExecutable("ctp-varnel"), outer.path() / "ctp-varnel");
}

TEST_F(LauncherTest, AsyncStopPostsFailuresAndDeletionRemovesTheConfig) {
  InstallFakeGateway("run");
  ASSERT_TRUE(launcher_->StartLocalGateway(Investor(kOwnId)).ok);
  const auto config = dir_.path() / "config" / ("ctp-gateway-" + std::to_string(kOwnId) + ".yml");
  ASSERT_TRUE(std::filesystem::exists(config));

  auto poster = std::make_shared<RecordingNoticePoster>();
  // Id 0 makes the stop fail at once, without needing a process, which gives a sure case for a
  // posted failure.
  launcher_->StopLocalGatewayAsync(Investor(0), poster);
  ASSERT_TRUE(poster->WaitFor(1));
  EXPECT_FALSE(poster->notices_[0].ok);
  EXPECT_EQ(poster->notices_[0].message, "投资人 ID 无效，无法停止本地交易网关");

  launcher_->StopLocalGatewayAsync(Investor(kOwnId), poster, /*remove_config=*/true);
  // Nothing is posted when a stop succeeds, so the removal of the file is the sign to wait for,
  // over up to 300 pauses of 10 ms.
  for (int tries = 0; tries < 300 && std::filesystem::exists(config); ++tries)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(std::filesystem::exists(config));
  // Checked without a further wait: the config goes only after the gateway has ended.
  EXPECT_TRUE(launcher_->FindGatewayProcesses("ctp-varnel", kOwnId).empty());
  // The count is still that of the earlier failure, so the successful stop posted no notice.
  EXPECT_EQ(poster->notices_.size(), 1u);
}

}  // namespace

namespace {

TEST(GatewayKindTableTest, EveryGatewayKindHasItsProgramAndWriter) {
  struct Row {
    const char* kind;
    const char* executable;
    const char* config_name;
  };
  // The config name is the start of the file name: "ctp-gateway" with id 12 becomes
  // ctp-gateway-12.yml. It need not resemble the kind, as "sp" and "qmt" show.
  const Row rows[] = {{"ctp", "ctp-varnel", "ctp-gateway"},
                      {"mt5", "mt5-varnel", "mt5-gateway"},
                      {"sp", "sp-varnel", "hk-futures-gateway"},
                      {"qmt", "qmt-varnel", "stock-gateway"},
                      {"ib", "ib-varnel", "ib-dorvan"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    const quorvel::launcher::GatewayKindEntry* entry = quorvel::launcher::FindGatewayKind(row.kind);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->executable, row.executable);
    EXPECT_STREQ(entry->config_name, row.config_name);
    EXPECT_NE(entry->writer, nullptr);
  }
  // The lookup is case-sensitive and gives null for a name it does not know, so callers have to
  // test the result.
  EXPECT_EQ(quorvel::launcher::FindGatewayKind("IB"), nullptr);
}

}  // namespace
