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
#include <sstream>
#include <thread>

#include "sandbox/testing/sandbox_program.h"
#include "zov/os/process.h"

namespace {

namespace fs = std::filesystem;

class RemoteProgramTest : public ::testing::Test {
 protected:
  explicit RemoteProgramTest(std::vector<std::string> sandbox_args = {}) : world_(std::move(sandbox_args)) {}

  void SetUp() override {
    ASSERT_TRUE(world_.ready()) << world_.text();
    home_ = fs::temp_directory_path() / ("remote_program_home_" + std::to_string(::getpid()));
    FreshHome("sandbox-model-key");
  }
  void TearDown() override { fs::remove_all(home_); }

  // An empty home whose agent settings use `api_key` on the sandbox's model service.
  void FreshHome(const std::string& api_key) {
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
    options.env_unset = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
    if (with_sdk_) {
      options.env_set["PYTHONPATH"] = QUORVEL_AGENT_SDK_DIR;
    } else {
      options.env_unset.push_back("PYTHONPATH");
    }
    return options;
  }

  // quorvel-remote as the terminal's side, with its output gathered as it comes.
  class RunningTerminal {
   public:
    explicit RunningTerminal(zov::Result<zov::os::Process> process) : process_(std::move(process)) {
      if (!process_) return;
      reader_ = std::thread([this] {
        char buffer[4096];
        for (;;) {
          const ssize_t n = ::read(process_->stdout_fd(), buffer, sizeof buffer);
          if (n <= 0) break;
          std::lock_guard lock(mutex_);
          out_.append(buffer, static_cast<size_t>(n));
        }
      });
    }
    ~RunningTerminal() { Finish(); }
    bool started() const { return static_cast<bool>(process_); }
    bool WriteStdin(const std::string& text) { return process_ && process_->WriteStdin(text).ok(); }
    std::string Output() const {
      std::lock_guard lock(mutex_);
      return out_;
    }
    // Waits (30 s at most) until it prints "ready".
    bool WaitReady() const {
      for (int i = 0; i < 600; ++i) {
        if (Output().find("ready ") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return false;
    }
    // Ends its input, waits for it to leave, returns all it printed.
    std::string Finish() {
      if (process_ && reader_.joinable()) {
        process_->CloseStdin();
        process_->WaitFor(10000);
        process_->Stop(1000);
        reader_.join();
      }
      return Output();
    }

   private:
    zov::Result<zov::os::Process> process_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::string out_;
  };

  std::unique_ptr<RunningTerminal> StartTerminal() const {
    auto options =
        Options({QUORVEL_REMOTE_PROGRAM, "--login", "13800138000", "--server", world_.CatalogEntry()});
    options.stdin_mode = zov::os::StdioMode::kPipe;
    options.stdout_mode = zov::os::StdioMode::kPipe;
    options.stderr_to_stdout = true;
    auto terminal = std::make_unique<RunningTerminal>(zov::os::Process::Spawn(options));
    if (terminal->started()) terminal->WriteStdin("quorvel123\n");
    return terminal;
  }

  std::string Phone(const std::string& script, const std::vector<std::string>& phone_args = {}) const {
    std::vector<std::string> phone_argv = {QUORVEL_PHONE_PROGRAM, "--login", "13800138000", "--server",
                                           world_.CatalogEntry()};
    phone_argv.insert(phone_argv.end(), phone_args.begin(), phone_args.end());
    auto phone = zov::os::Process::Run(Options(std::move(phone_argv)), "quorvel123\n" + script, 240000);
    return phone ? phone->out + phone->err : "phone did not start";
  }

  // Runs the phone with `script` while the terminal's side runs; returns the phone's output.
  std::string RunPhone(const std::string& script, std::string& terminal_out,
                       const std::vector<std::string>& phone_args = {}) {
    auto terminal = StartTerminal();
    if (!terminal->started()) return "terminal did not start";
    terminal->WaitReady();
    const std::string phone = Phone(script, phone_args);
    terminal_out = terminal->Finish();
    return phone;
  }

  sandbox::testing::SandboxProgram world_;
  fs::path home_;
  bool with_sdk_ = true;  // the agent runtime finds its SDK
};

TEST_F(RemoteProgramTest, PhoneListsBacktestsAndOrdersWithConfirmations) {
  std::string terminal;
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
      ASSERT_NE(at, std::string::npos) << id << "\n" << phone << terminal;
      const std::string line = phone.substr(at, phone.find('\n', at) - at);
      EXPECT_NE(line.find(row.reason), std::string::npos) << line;
    }
  }
}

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
  EXPECT_EQ(phone.find("已下单", final_at), std::string::npos) << phone;
}

// Two terminals of the user, each in its own home with its own terminal id:
// the phone's first message names neither, and only one of them takes it.
TEST_F(RemoteProgramTest, OneOfTwoTerminalsTakesTheFirstMessageNamingNone) {
  std::vector<std::unique_ptr<RunningTerminal>> terminals;
  const fs::path first_home = home_;
  for (const char* id : {"t1", "t2"}) {
    home_ = first_home.string() + "_" + id;
    FreshHome("sandbox-model-key");
    std::ofstream(home_ / ".config" / "quorvel" / "mobile_agent.yml")
        << "terminal_id: " << id << "\nterminal_name: " << id << "\n";
    terminals.push_back(StartTerminal());
    ASSERT_TRUE(terminals.back()->started());
    ASSERT_TRUE(terminals.back()->WaitReady()) << terminals.back()->Output();
  }
  const std::string phone = Phone("看看\n/await reply_to=phone-1 finished=1\n");
  std::string outputs;
  int took = 0;
  for (const auto& terminal : terminals) {
    const std::string out = terminal->Finish();
    if (out.find("line ") != std::string::npos && out.find("手机：看看") != std::string::npos) ++took;
    outputs += out + "\n----\n";
  }
  for (const char* id : {"t1", "t2"}) fs::remove_all(first_home.string() + "_" + id);
  home_ = first_home;
  EXPECT_EQ(took, 1) << phone << outputs;
  EXPECT_NE(terminals[0]->Output().find("手机：看看"), std::string::npos) << "the lower id takes it\n"
                                                                          << outputs;
  size_t acks = 0;
  for (size_t at = phone.find("text=已收到，正在处理…"); at != std::string::npos;
       at = phone.find("text=已收到，正在处理…", at + 1)) {
    ++acks;
  }
  EXPECT_EQ(acks, 1u) << phone;
}

// The model's turn as this test writes it: a sentence before each of two tool
// calls (the terminal's list, then a file that is not there), then an answer
// whose three pieces come 40 ms apart, faster than the phone is sent them.
std::vector<std::string> StreamedTurnScript() {
  const fs::path file =
      fs::temp_directory_path() / ("remote_stream_turn_" + std::to_string(::getpid()) + ".json");
  std::ofstream(file) << R"([
    {"answer": "先看看你的策略。", "calls": [{"name": "list_strategies", "input": {}}]},
    {"answer": "再读一下说明文件。", "calls": [{"name": "Read", "input": {"file_path": "没有的说明.md"}}]},
    {"answer": "结论：策略都在，说明文件不存在，无需改动。", "pace_ms": 40}
  ])";
  return {"--model-script", file.string()};
}

class RemoteStreamTest : public RemoteProgramTest {
 protected:
  RemoteStreamTest() : RemoteProgramTest(StreamedTurnScript()) {}
  ~RemoteStreamTest() override {
    fs::remove(fs::temp_directory_path() / ("remote_stream_turn_" + std::to_string(::getpid()) + ".json"));
  }
};

struct ChatLine {
  std::string kind;
  int64_t ts = 0;
  std::string text;
};

// The phone's "chat KIND ts=N ... text=T" lines, in the order they arrived.
std::vector<ChatLine> ChatLines(const std::string& phone) {
  std::vector<ChatLine> out;
  std::istringstream lines(phone);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("chat ", 0) != 0) continue;
    std::istringstream words(line.substr(5));
    ChatLine chat;
    std::string ts;
    words >> chat.kind >> ts;
    if (ts.rfind("ts=", 0) == 0) chat.ts = std::stoll(ts.substr(3));
    const size_t text = line.find(" text=");
    if (text != std::string::npos) chat.text = line.substr(text + 6);
    out.push_back(std::move(chat));
  }
  return out;
}

TEST_F(RemoteStreamTest, ThePhoneSeesTheReplyAndTheToolsAsTheyHappen) {
  std::string terminal;
  const std::string phone = RunPhone("看看策略和说明\n/await AGENT_FINAL\n", terminal, {"--stamps"});
  const std::vector<ChatLine> chats = ChatLines(phone);
  std::vector<std::string> order;  // the turn as the phone saw it, deltas merged
  std::string streamed;
  std::vector<int64_t> delta_times;
  bool answering = false;  // the agent's start-up notice may come before the acknowledgement
  for (const ChatLine& c : chats) {
    answering = answering || c.text == "已收到，正在处理…";
    if (!answering) continue;
    if (c.kind == "AGENT_DELTA") {
      streamed += c.text;
      delta_times.push_back(c.ts);
      if (order.empty() || order.back() != "DELTA") order.push_back("DELTA");
    } else if (c.kind == "TOOL_EVENT") {
      order.push_back(c.text.rfind("执行失败：", 0) == 0 ? "执行失败：" : c.text);
    } else {
      order.push_back(c.kind);
    }
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"已收到，正在处理…", "DELTA", "正在执行：list_strategies", "DELTA",
                                      "正在执行：Read", "执行失败：", "DELTA", "AGENT_FINAL"}))
      << phone << terminal;
  EXPECT_EQ(streamed, "先看看你的策略。再读一下说明文件。结论：策略都在，说明文件不存在，无需改动。")
      << phone;
  // Three text runs, the last in pieces 40 ms apart: batched into deltas at least 80 ms apart.
  ASSERT_GE(delta_times.size(), 3u) << phone;
  for (size_t i = 1; i < delta_times.size(); ++i) {
    EXPECT_GE(delta_times[i] - delta_times[i - 1], 80) << "delta " << i << "\n" << phone;
  }
  for (const ChatLine& c : chats) {
    if (c.text.rfind("执行失败：", 0) == 0) {
      EXPECT_EQ(c.text, "执行失败：Read failed: No such file or directory");
    }
  }
}

}  // namespace
