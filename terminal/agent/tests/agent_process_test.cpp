// AgentProcess against small scripted runtimes: start, streaming, a dying
// child, one that ignores "shutdown", host-tool requests.
#include <gtest/gtest.h>
#include <signal.h>
#include <zov/testing/log_capture.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "agent/config/agent_config.h"
#include "agent/process/agent_runtime_process.h"
#include "agent_test_support.h"

namespace quorvel::agent {
namespace {

namespace fs = std::filesystem;

// Reads "init", says ready, then runs `on_user` (Python, `msg` in scope) for
// every user message; ends on "shutdown" or end of input.
constexpr const char* kPrologue = R"(import json, os, sys, time, signal
def emit(**m):
    sys.stdout.write(json.dumps(m) + "\n"); sys.stdout.flush()
init = json.loads(sys.stdin.readline())
open(os.path.join(os.environ["FAKE_DIR"], "init.json"), "w").write(json.dumps(init))
open(os.path.join(os.environ["FAKE_DIR"], "pid"), "w").write(str(os.getpid()))
)";

// Runs AgentProcess against a real Python child whose script is the prologue plus a body given by
// the test. The child inherits FAKE_DIR and leaves its init line and process id there, so a test
// can look at the runtime's side as well.
class AgentProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::FreshTestDir("agent_process");
    ::setenv("FAKE_DIR", dir_.c_str(), 1);
    config_.api_key = "sk-secret-123";
    config_.base_url = "http://127.0.0.1:1/anthropic";
    config_.model = "sandbox-model";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The file name is fixed, so a second call in the same test overwrites the first script.
  std::string Script(const std::string& body) {
    const auto path = dir_ / "runtime.py";
    std::ofstream(path) << kPrologue << body;
    return path.string();
  }

  // Returns as soon as the child is launched, before it has said ready, so a test must wait for
  // kStateReady before it sends anything. No preset is set in the spec, which the init check in
  // the streaming test relies on.
  std::unique_ptr<AgentProcess> Start(const std::string& body, bool owner_events = false) {
    auto process = std::make_unique<AgentProcess>(AgentRuntimeCommand{QUORVEL_TEST_PYTHON, Script(body)});
    AgentLaunchSpec spec;
    spec.working_dir = dir_.string();
    spec.system_prompt = "系统提示";
    spec.strategy_id = 9;
    spec.owner_events = owner_events;
    EXPECT_TRUE(process->Launch(config_, spec));
    return process;
  }

  static bool WaitFor(const std::function<bool()>& done) { return testing::WaitUntil(done); }

  static std::vector<std::string> Texts(const AgentProcess& p) {
    std::vector<std::string> out;
    for (const auto& e : p.CopyTranscript()) out.push_back(e.text);
    return out;
  }

  // The prologue writes the pid file before the body runs, so it is there once the state is ready.
  // Gives 0 if the file can't be read; check for that before passing the pid to kill, where 0
  // means the caller's own process group.
  int ChildPid() {
    std::ifstream in(dir_ / "pid");
    int pid = 0;
    in >> pid;
    return pid;
  }

  fs::path dir_;
  AgentConfig config_;
};

// One reply in three forms: the pieces A, B and C add up to "ABC", the full text "ABCD" extends
// it, and "BC" is already contained in it. All five lines must end as the single entry "ABCD".
constexpr const char* kStreaming = R"(emit(type="ready")
for line in sys.stdin:
    msg = json.loads(line)
    if msg["type"] == "shutdown":
        break
    if msg["type"] == "user_message":
        for t in ("A", "B", "C"):
            emit(type="assistant_text", text=t, delta=True)
        emit(type="assistant_text", text="ABCD")
        emit(type="assistant_text", text="BC")
        emit(type="turn_complete", text="", usage={"input_tokens": 3, "output_tokens": 4})
)";

TEST_F(AgentProcessTest, StartsStreamsAndMergesTheReply) {
  auto p = Start(kStreaming);
  EXPECT_EQ(Texts(*p), std::vector<std::string>{"AI Agent 正在启动..."});
  ASSERT_TRUE(WaitFor([&] { return p->State() == kStateReady; }));
  EXPECT_EQ(p->StartTick(), 0u);
  ASSERT_TRUE(p->SendUserMessage("你好"));
  // The state is also ready before the turn begins, so the state alone could pass too early. The
  // output count of 4 arrives with turn_complete and marks the end of this turn.
  ASSERT_TRUE(WaitFor([&] { return p->State() == kStateReady && p->OutputTokens() == 4; }));
  const auto log = p->CopyTranscript();
  // Four entries: the starting notice, the ready notice, the user's message and one merged reply.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1].text, "AI Agent 已就绪，可以开始对话。");
  EXPECT_EQ(log[2].role, kRoleUser);
  EXPECT_EQ(log[3].role, kRoleAgent);
  EXPECT_EQ(log[3].text, "ABCD");
  // An empty tag means the reply is closed, so later text would not be merged into it.
  EXPECT_EQ(log[3].tag, "");
  EXPECT_EQ(p->InputTokens(), 3);
  EXPECT_EQ(p->BusySince(), 0u);
  // The init line as the runtime got it.
  const auto init = nlohmann::json::parse(std::ifstream(dir_ / "init.json"));
  EXPECT_EQ(init["system_prompt"], "系统提示");
  EXPECT_EQ(init["api_key"], "sk-secret-123");
  EXPECT_FALSE(init.contains("preset"));
  p->Shutdown();
  EXPECT_EQ(p->State(), kStateShutDown);
}

// A second Launch is refused and must not disturb the running child: the state stays ready, not
// error.
TEST_F(AgentProcessTest, LaunchWhileRunningChangesNothing) {
  auto p = Start(kStreaming);
  ASSERT_TRUE(WaitFor([&] { return p->State() == kStateReady; }));
  EXPECT_FALSE(p->Launch(config_, AgentLaunchSpec{}));
  EXPECT_EQ(p->State(), kStateReady);
  p->Shutdown();
}

// The child flushes a line to stderr and then kills itself with SIGKILL, so no Python cleanup runs
// and no protocol message tells of the end. The exit has to be noticed from outside, and the
// stderr line has to reach the transcript.
TEST_F(AgentProcessTest, AChildThatDiesIsReported) {
  auto p = Start(R"(emit(type="ready")
sys.stdin.readline()
sys.stderr.write("Traceback (most recent call last): boom\n"); sys.stderr.flush()
os.kill(os.getpid(), signal.SIGKILL)
)");
  ASSERT_TRUE(WaitFor([&] { return p->State() == kStateReady; }));
  ASSERT_TRUE(p->SendUserMessage("x"));
  // The two pipes are read by two threads: the notices come in either order.
  auto has = [&](const std::string& text) {
    const auto texts = Texts(*p);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  // Waits for the state and both notices together, since the state can change before the second
  // pipe has been read.
  ASSERT_TRUE(WaitFor([&] {
    return p->State() == kStateError && has("AI Agent 子进程已退出。") &&
           has("Traceback (most recent call last): boom");
  }));
  p->Shutdown();
}

// What the runtime did, in its order, for an owner that asked for it: reply
// pieces merged, tool starts (its own tools and the host's), results, and the
// child's death.
TEST_F(AgentProcessTest, TheOwnerGetsTheTurnAsItHappened) {
  constexpr const char* kTurn = R"(emit(type="ready")
sys.stdin.readline()
emit(type="assistant_text", text="先", delta=True)
emit(type="assistant_text", text="读", delta=True)
emit(type="tool_use", id="t1", name="Read", input={"file_path": "a.md"})
emit(type="tool_result", id="t1", ok=False, content="Read failed")
emit(type="host_tool_call", id="h1", name="list_strategies", input={})
os._exit(0)
)";
  // The same script runs with and without owner_events; without it nothing is queued, however much
  // the runtime sends.
  for (const bool asked : {true, false}) {
    SCOPED_TRACE(asked ? "asked for" : "not asked for");
    auto p = Start(kTurn, asked);
    ASSERT_TRUE(WaitFor([&] { return p->State() == kStateReady; }));
    ASSERT_TRUE(p->SendUserMessage("读一下"));
    // The script leaves with exit code 0, yet an exit nobody asked for still counts as an error.
    ASSERT_TRUE(WaitFor([&] { return p->State() == kStateError; }));
    const std::vector<AgentOwnerEvent> events = p->TakeOwnerEvents();
    if (!asked) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    std::vector<std::string> seen;
    for (const auto& e : events) {
      // Flattens an event to kind|text|id|name|ok, so that one comparison covers the order and the
      // fields.
      seen.push_back(std::to_string(e.kind) + "|" + e.text + "|" + e.id + "|" + e.name + "|" +
                     (e.ok ? "ok" : "failed"));
    }
    // Kind 0 is reply text, 1 a tool start, 2 a tool result and 3 the child's end. The pieces "先"
    // and "读" come out as one event, while the tool start closes the run. The failed result keeps
    // the id t1 but carries no name.
    EXPECT_EQ(seen, (std::vector<std::string>{"0|先读|||ok", "1||t1|Read|ok", "2|Read failed|t1||failed",
                                              "1||h1|list_strategies|ok", "3|子进程退出|||ok"}));
    EXPECT_TRUE(events[0].delta);
    EXPECT_TRUE(p->TakeOwnerEvents().empty()) << "taken once";
  }
}

// The child ignores SIGTERM and goes on sleeping after its input ends, so neither the shutdown
// message nor a polite signal stops it; only SIGKILL does.
TEST_F(AgentProcessTest, OneIgnoringShutdownIsKilled) {
  auto p = Start(R"(signal.signal(signal.SIGTERM, signal.SIG_IGN)
emit(type="ready")
sys.stdin.read()
while True:
    time.sleep(1)
)");
  ASSERT_TRUE(WaitFor([&] { return p->State() == kStateReady; }));
  const int pid = ChildPid();
  ASSERT_GT(pid, 0);
  const auto before = std::chrono::steady_clock::now();
  p->Shutdown();
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
  // The lower bound shows that Shutdown gives the child time to leave by itself before using
  // force; the upper one shows that it doesn't wait without limit.
  EXPECT_GE(took.count(), 250);
  EXPECT_LT(took.count(), 3000);
  // Signal 0 delivers nothing and just tests for the process. It still succeeds on a zombie, so a
  // failure here proves that the parent has also waited for the child.
  EXPECT_NE(::kill(pid, 0), 0);  // gone, and reaped
}

// The forked process inherits stdout and stderr and moves to its own session, so a signal to the
// child's group misses it. The pipes therefore stay open for up to 30 seconds after the runtime is
// gone, and a Shutdown that waited for end of file would hang that long.
TEST_F(AgentProcessTest, ADescendantHoldingThePipesDoesNotHoldTheStop) {
  auto p = Start(R"(if os.fork() == 0:
    os.setsid()
    open(os.path.join(os.environ["FAKE_DIR"], "orphan"), "w").write(str(os.getpid()))
    time.sleep(30)
    os._exit(0)
emit(type="ready")
sys.stdin.read()
)");
  // Waits for the orphan file too, which is written after setsid, so the descendant has left the
  // session before the stop begins.
  ASSERT_TRUE(WaitFor([&] { return p->State() == kStateReady && fs::exists(dir_ / "orphan"); }));
  const auto before = std::chrono::steady_clock::now();
  p->Shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  int orphan = 0;
  std::ifstream(dir_ / "orphan") >> orphan;
  // The test cleans up the descendant itself, as Shutdown doesn't reach it. The check matters:
  // kill with pid 0 would hit the test's own process group.
  if (orphan > 0) ::kill(orphan, SIGKILL);
}

TEST_F(AgentProcessTest, HostToolCallsAreTakenOnceAndAnsweredById) {
  auto p = Start(R"(emit(type="ready")
for line in sys.stdin:
    msg = json.loads(line)
    if msg["type"] == "user_message":
        emit(type="host_tool_call", id="h1", name="list_strategies", input={})
        emit(type="host_tool_call", id="h2", name="get_terminal_context", input={"x": 1})
    elif msg["type"] == "host_tool_response":
        emit(type="tool_result", id=msg["id"], ok=msg["ok"], content=msg["content"] * 100)
        if msg["id"] == "h1":
            emit(type="turn_complete", text="完成")
    elif msg["type"] == "shutdown":
        break
)");
  ASSERT_TRUE(WaitFor([&] { return p->State() == kStateReady; }));
  ASSERT_TRUE(p->SendUserMessage("go"));
  std::vector<PendingHostToolCall> calls;
  ASSERT_TRUE(WaitFor([&] {
    // Taking empties the queue, and the two calls may arrive in different polls, so they are
    // gathered across polls until both are there.
    for (auto& c : p->TakePendingHostToolCalls()) calls.push_back(std::move(c));
    return calls.size() == 2;
  }));
  EXPECT_TRUE(p->TakePendingHostToolCalls().empty());
  EXPECT_EQ(calls[1].input["x"], 1);
  // Answers in the other order.
  ASSERT_TRUE(p->SendHostToolResponse("h2", false, "no"));
  ASSERT_TRUE(p->SendHostToolResponse("h1", true, "abc"));
  // The runtime sends turn_complete after it has the answer to h1, so ready here means that both
  // answers went through: h2 was sent first and its result is already in the log.
  ASSERT_TRUE(WaitFor([&] { return p->State() == kStateReady; }));
  const auto log = p->CopyTranscript();
  std::vector<std::string> tail;
  // Skips the starting notice, the ready notice and the user's message.
  for (size_t i = 3; i < log.size(); ++i) tail.push_back(log[i].text);
  std::string no, abc;
  for (int i = 0; i < 100; ++i) no += "no", abc += "abc";
  // 200 bytes are shown whole; 300 are cut to 200 and "...".
  EXPECT_EQ(tail, (std::vector<std::string>{"[宿主工具] list_strategies", "[宿主工具] get_terminal_context",
                                            no, abc.substr(0, 200) + "...", "完成"}));
  // Entry 5 is the h2 result, answered with ok=false, and entry 6 is the h1 result: 3 skipped
  // entries and 2 tool lines come before them.
  EXPECT_TRUE(log[5].error);
  EXPECT_FALSE(log[6].error);
  p->Shutdown();
}

// The script reports an error and ends without ever saying ready. The start must end in the error
// state and not stay pending, and the start tick must be cleared.
TEST_F(AgentProcessTest, ErrorBeforeReadyFailsTheStart) {
  auto p = Start(R"(emit(type="error", message="bad key", kind="startup")
)");
  ASSERT_TRUE(WaitFor([&] { return p->State() == kStateError; }));
  // Entry 0 is the starting notice, so the error follows it.
  EXPECT_EQ(Texts(*p)[1], "[错误] bad key");
  EXPECT_EQ(p->StartTick(), 0u);
}

TEST_F(AgentProcessTest, NoInterpreterFailsWithTheNotice) {
  AgentProcess p(AgentRuntimeCommand{(dir_ / "no-python").string(), (dir_ / "x.py").string()});
  EXPECT_FALSE(p.Launch(config_, AgentLaunchSpec{}));
  EXPECT_EQ(p.State(), kStateError);
  const auto log = p.CopyTranscript();
  // A failed launch leaves the error notice alone, with no starting notice before it. The 2 in its
  // text is ENOENT, as the interpreter path doesn't exist.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].error);
  EXPECT_EQ(log[0].text,
            "AI Agent 启动失败：无法创建 Python 进程（错误 2）。请确认 Python 已安装并在设置中指定路径。");
  // A bare name is never searched for on PATH.
  AgentProcess bare(AgentRuntimeCommand{"python3", (dir_ / "x.py").string()});
  EXPECT_FALSE(bare.Launch(config_, AgentLaunchSpec{}));
}

// With a real interpreter the start error names the workspace folder when
// that is what failed, not Python.
TEST_F(AgentProcessTest, AWorkspaceFolderNameTooLongIsNamedAsTheCause) {
  const std::string python = "/usr/bin/python3";
  if (!std::filesystem::exists(python)) GTEST_SKIP() << "no " << python;
  AgentProcess p(AgentRuntimeCommand{python, (dir_ / "x.py").string()});
  AgentLaunchSpec spec;
  // A single path component of 300 bytes is over the 255-byte limit of common file systems, so the
  // folder can't be created although its parent exists and the interpreter is real.
  spec.working_dir = (dir_ / std::string(300, 'n')).string();
  EXPECT_FALSE(p.Launch(config_, spec));
  const auto log = p.CopyTranscript();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().text.rfind("AI Agent 启动失败：工作目录", 0), 0u) << log.back().text;
  EXPECT_EQ(log.back().text.find("Python 已安装"), std::string::npos) << log.back().text;
}

// Feeds protocol lines straight to HandleOutboundLine without launching a child, so the merging
// rules are tested without timing.
TEST_F(AgentProcessTest, TranscriptOperations) {
  AgentProcess p;
  // Thinking: blank deltas add nothing; full thinking texts merge.
  p.HandleOutboundLine(R"({"type":"thinking","text":" \n","delta":true})");
  EXPECT_TRUE(p.CopyTranscript().empty());
  p.HandleOutboundLine(R"({"type":"thinking","text":"想","delta":true})");
  p.HandleOutboundLine(R"({"type":"thinking","text":"一想","delta":true})");
  p.HandleOutboundLine(R"({"type":"assistant_text","text":"答","delta":true})");
  auto log = p.CopyTranscript();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].text, "想一想");
  EXPECT_EQ(log[0].tag, "");  // closed by the reply
  // The reply is still open for more pieces; turn_complete below clears the tag.
  EXPECT_EQ(log[1].tag, "__streaming__");
  // A longer final text wins.
  p.HandleOutboundLine(R"({"type":"turn_complete","text":"答案全文"})");
  log = p.CopyTranscript();
  // The full text replaces the streamed "答" in the same entry instead of adding a second one.
  EXPECT_EQ(log[1].text, "答案全文");
  EXPECT_EQ(log[1].tag, "");
  const uint64_t rev = p.Revision();
  p.HandleOutboundLine(R"({"type":"log"})");
  // A log message doesn't touch the transcript, so the revision must not move; otherwise a reader
  // that compares revisions would see a change where there is none.
  EXPECT_EQ(p.Revision(), rev);
}

}  // namespace
}  // namespace quorvel::agent
