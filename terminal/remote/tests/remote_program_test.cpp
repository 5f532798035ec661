// The phone's whole road: quorvel-remote (the terminal's phone side) and
// sandbox-phone started as their READMEs say against quorvel-sandbox on free
// ports; the model service answers, the agent runtime beside the programs
// runs the turns, the host tools act on the sandbox.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "sandbox/testing/sandbox_program.h"
#include "zov/os/process.h"

namespace {

namespace fs = std::filesystem;

// Gives each test one sandbox, a home folder named after the process and the SDK switch. RunPhone
// starts both programs with these, so a test only writes the phone's script and reads the two
// outputs.
class RemoteProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.ready()) << world_.text();
    home_ = fs::temp_directory_path() / ("remote_program_home_" + std::to_string(::getpid()));
    FreshHome("sandbox-model-key");
  }
  void TearDown() override { fs::remove_all(home_); }

  // An empty home whose agent settings use `api_key` on the sandbox's model service.
  void FreshHome(const std::string& api_key) {
    // Clearing first keeps anything the programs stored during an earlier run in the same test
    // from reaching the next one.
    fs::remove_all(home_);
    fs::create_directories(home_ / ".config" / "quorvel");
    std::ofstream(home_ / ".config" / "quorvel" / "ai_agent.yml")
        << "api_key: " << api_key << "\nbase_url: " << world_.Address("model_service")
        << "\nmodel: deepseek-v4-flash\n";
  }

  zov::os::SpawnOptions Options(std::vector<std::string> argv) const {
    zov::os::SpawnOptions options;
    options.argv = std::move(argv);
    options.env_set = {{"HOME", home_.string()}};
    // These variables would take precedence over the folders under HOME, and the programs could
    // then miss the settings that FreshHome writes to .config.
    options.env_unset = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
    // PYTHONPATH is either set or removed, not left as inherited; otherwise the caller's
    // environment could supply the SDK to the row that needs it missing.
    if (with_sdk_) {
      options.env_set["PYTHONPATH"] = QUORVEL_AGENT_SDK_DIR;
    } else {
      options.env_unset.push_back("PYTHONPATH");
    }
    return options;
  }

  // Runs the phone with `script` while the terminal's side runs; returns the phone's output.
  std::string RunPhone(const std::string& script, std::string& terminal_out,
                       const std::vector<std::string>& phone_args = {}) {
    auto options =
        Options({QUORVEL_REMOTE_PROGRAM, "--login", "13800138000", "--server", world_.CatalogEntry()});
    options.stdin_mode = zov::os::StdioMode::kPipe;
    options.stdout_mode = zov::os::StdioMode::kPipe;
    // Both streams share one pipe, so a single reader collects everything the terminal's side
    // prints and failure messages can show it.
    options.stderr_to_stdout = true;
    auto terminal = zov::os::Process::Spawn(options);
    if (!terminal) return "terminal did not start";
    // The program reads its password from standard input; the pipe stays open afterwards, and
    // closing it later is the signal to finish.
    if (!terminal->WriteStdin("quorvel123\n").ok()) return "password not written";
    std::string out;
    std::mutex out_mutex;
    // Reads for the whole run, because a full pipe would block the program. The loop ends when
    // read returns 0 or an error, that is, once the writing end is closed.
    std::thread reader([&] {
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::read(terminal->stdout_fd(), buffer, sizeof buffer);
        if (n <= 0) break;
        std::lock_guard lock(out_mutex);
        out.append(buffer, static_cast<size_t>(n));
      }
    });
    // Waits up to 600 times 50 ms, 30 seconds, for the terminal's side to report that it is ready.
    // Running out of time is not an error here: the phone starts anyway and the test's own checks
    // fail with both outputs shown.
    for (int i = 0; i < 600; ++i) {
      {
        std::lock_guard lock(out_mutex);
        if (out.find("ready ") != std::string::npos) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::vector<std::string> phone_argv = {QUORVEL_PHONE_PROGRAM, "--login", "13800138000", "--server",
                                           world_.CatalogEntry()};
    phone_argv.insert(phone_argv.end(), phone_args.begin(), phone_args.end());
    // The phone gets its whole input at once, the password on the first line and the script after
    // it; the /await lines in the script do the pacing.
    auto phone = zov::os::Process::Run(Options(std::move(phone_argv)), "quorvel123\n" + script, 240000);
    // The order matters: end of input asks the program to leave, WaitFor gives it time, Stop
    // follows, and only then can the reader see the pipe close. After the join no other thread
    // touches `out`, so it is copied without the lock.
    terminal->CloseStdin();
    terminal->WaitFor(10000);
    terminal->Stop(1000);
    reader.join();
    terminal_out = out;
    return phone ? phone->out + phone->err : "phone did not start";
  }

  sandbox::testing::SandboxProgram world_;
  fs::path home_;
  bool with_sdk_ = true;  // the agent runtime finds its SDK
};

TEST_F(RemoteProgramTest, PhoneListsBacktestsAndOrdersWithConfirmations) {
  std::string terminal;
  // The plain lines become messages that the phone numbers phone-1, phone-2 and phone-3. Each
  // "yes" answers the confirmation awaited just before it and takes no number of its own, so both
  // confirmations belong to phone-3.
  const std::string phone = RunPhone(
      "列出我的策略\n/await AGENT_FINAL\n"
      "修改参数并回测\n/await AGENT_FINAL\n"
      "买入 100 股 sh600000\n/await tool=request_capability\nyes\n/await "
      "tool=place_strategy_order\nyes\n/await AGENT_FINAL\n",
      terminal);
  EXPECT_NE(phone.find("chat TOOL_EVENT reply_to=phone-1 finished=0 text=已收到，正在处理…"),
            std::string::npos)
      << phone << terminal;
  const size_t list = phone.find("chat AGENT_FINAL reply_to=phone-1");
  ASSERT_NE(list, std::string::npos) << phone << terminal;
  // Searching from the position of the final answer keeps an earlier mention of the same words
  // from passing the check.
  EXPECT_NE(phone.find("演示回测 茅台", list), std::string::npos) << phone;
  const size_t backtest = phone.find("chat AGENT_FINAL reply_to=phone-2");
  ASSERT_NE(backtest, std::string::npos) << phone << terminal;
  EXPECT_NE(phone.find("✓ 回测完成", backtest), std::string::npos) << phone;
  EXPECT_NE(phone.find("chat CONFIRM_REQ reply_to=phone-3 finished=0 tool=request_capability"),
            std::string::npos)
      << phone << terminal;
  EXPECT_NE(phone.find("capabilities=trade,session"), std::string::npos) << phone;
  EXPECT_NE(phone.find("tool=place_strategy_order"), std::string::npos) << phone << terminal;
  const size_t placed = phone.find("chat AGENT_FINAL reply_to=phone-3");
  ASSERT_NE(placed, std::string::npos) << phone << terminal;
  EXPECT_NE(phone.find("已下单", placed), std::string::npos) << phone;
  EXPECT_NE(terminal.find("status 待确认"), std::string::npos) << terminal;
  // The password went in through standard input and must not be echoed in the phone's output.
  EXPECT_EQ(phone.find("quorvel123", 0), std::string::npos);
}

// An agent that cannot start answers every phone message within 10 s (each
// /await waits that long) with the reason, not only the first one.
TEST_F(RemoteProgramTest, EveryMessageToAnAgentThatCannotStartGetsTheReason) {
  struct Row {
    const char* name;
    const char* api_key;
    bool with_sdk;
    const char* reason;
  };
  // Each row spoils one condition and keeps the other good, so the expected reason can only come
  // from the spoiled one.
  const Row rows[] = {{"the model service refuses the key", "wrong-key", true, "invalid x-api-key"},
                      {"the agent SDK is missing", "sandbox-model-key", false, "claude_agent_sdk"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FreshHome(row.api_key);
    with_sdk_ = row.with_sdk;
    std::string terminal;
    const std::string phone =
        RunPhone("你好\n/await reply_to=phone-1 finished=1\n再试一次\n/await reply_to=phone-2 finished=1\n",
                 terminal, {"--await-ms", "10000"});
    EXPECT_EQ(phone.find("await timed out"), std::string::npos) << phone << terminal;
    for (const char* id : {"phone-1", "phone-2"}) {
      const std::string head = std::string("chat ERROR reply_to=") + id + " finished=1 text=Agent 启动失败：";
      const size_t at = phone.find(head);
      // A fatal check, because the substr below needs a valid position; it ends the whole test, so
      // the remaining rows do not run.
      ASSERT_NE(at, std::string::npos) << id << "\n" << phone << terminal;
      // Cuts out the one reply line, so the reason has to stand in the answer to this very message
      // and not elsewhere in the output.
      const std::string line = phone.substr(at, phone.find('\n', at) - at);
      EXPECT_NE(line.find(row.reason), std::string::npos) << line;
    }
  }
}

// The first confirmation grants the capability and the second turns the order down, so the refusal
// is tested at the order itself and not at the permission before it.
TEST_F(RemoteProgramTest, RefusedOrderPlacesNone) {
  std::string terminal;
  const std::string phone = RunPhone(
      "买入 100 股 sh600000\n/await tool=request_capability\nyes\n/await "
      "tool=place_strategy_order\nno\n/await AGENT_FINAL\n",
      terminal);
  const size_t final_at = phone.find("chat AGENT_FINAL reply_to=phone-1");
  ASSERT_NE(final_at, std::string::npos) << phone << terminal;
  // The question names the strategy, 模拟, the symbol's name and the unit of a stock.
  EXPECT_NE(
      phone.find("text=【模拟】策略「演示模拟盘」（ID 5004） 下单：买入开仓 「sh600000」 浦发银行 100 股 @ "),
      std::string::npos)
      << phone;
  EXPECT_NE(phone.find("手机已拒绝：【模拟】策略「演示模拟盘」（ID 5004）"), std::string::npos) << phone;
  // Looks from the final answer onwards, where a placed order would be reported.
  EXPECT_EQ(phone.find("已下单", final_at), std::string::npos) << phone;
}

}  // namespace
