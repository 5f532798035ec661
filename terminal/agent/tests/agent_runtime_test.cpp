// The sandbox's runtime stand-in, started by AgentProcess against the
// in-process model service: start, a chat turn, the key kept out of every
// log, transcript and request, file tools confined to the workspace.
#include <gtest/gtest.h>
#include <zov/os/process.h>
#include <zov/testing/log_capture.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "agent/config/agent_config.h"
#include "agent/process/agent_runtime_process.h"
#include "agent_test_support.h"
#include "sandbox/agent/model_service.h"

namespace quorvel::agent {
namespace {

namespace fs = std::filesystem;
// Tests search for this text in transcripts, captured logs and request bodies, so it has to be
// distinctive enough not to turn up there by chance.
constexpr const char* kKey = "sk-sandbox-secret-42";

// Runs a model service inside the test process and starts the real runtime scripts as child
// processes against it. The directory has a workspace "ws" and, beside it, a file that the tools
// must neither read nor change. The service and the configuration share one key, so requests are
// accepted unless a test changes config_.
class AgentRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox::ModelServiceOptions options;
    options.key = kKey;
    service_ = std::make_unique<sandbox::ModelService>(options);
    // Port 0 lets the system pick a free port, so the address can only be asked for after Start
    // has succeeded.
    ASSERT_TRUE(service_->Start("127.0.0.1", 0).ok());
    root_ = testing::FreshTestDir("agent_runtime");
    fs::create_directories(root_ / "ws");
    std::ofstream(root_ / "ws" / "notes.txt") << "工作区笔记";
    std::ofstream(root_ / "secret.txt") << "outside";
    // The link lies inside the workspace and its target lies outside. A check of the path's text
    // alone would accept it.
    fs::create_symlink(root_ / "secret.txt", root_ / "ws" / "link.txt");
    config_.api_key = kKey;
    config_.base_url = service_->Address("127.0.0.1");
    config_.model = "sandbox-model";
  }
  void TearDown() override {
    service_->Stop();
    fs::remove_all(root_);
  }

  // Starts either of the two runtime scripts in the workspace. Only the global one gets an agent
  // id and a preset. Launch returns before the runtime is ready, so callers wait for the state
  // they expect before they send anything.
  std::unique_ptr<AgentProcess> Launch(bool global = false) {
    auto p = std::make_unique<AgentProcess>(AgentRuntimeCommand{
        QUORVEL_TEST_PYTHON,
        std::string(QUORVEL_AGENT_RUNTIME_DIR) + (global ? "/run_global_agent.py" : "/ai_agent_runner.py")});
    AgentLaunchSpec spec;
    spec.working_dir = (root_ / "ws").string();
    spec.system_prompt = "沙盒 (ID: 9)";
    spec.global_runtime = global;
    spec.agent_id = global ? "ga_1" : "";
    spec.preset = global ? "general" : "";
    p->Launch(config_, spec);
    return p;
  }

  static bool WaitFor(const std::function<bool()>& done) { return testing::WaitUntil(done); }

  // Sends one message and waits for the end of its turn.
  std::vector<AgentChatEntry> Turn(AgentProcess& p, const std::string& text) {
    // The length before sending marks where this turn starts, so the result holds only the entries
    // added by it. This relies on the transcript growing at its end without dropping older
    // entries.
    const size_t before = p.CopyTranscript().size();
    EXPECT_TRUE(p.SendUserMessage(text));
    // This wait means something only if SendUserMessage has already left the ready state when it
    // returns. Otherwise the ready state of the previous turn would end it at once.
    EXPECT_TRUE(WaitFor([&] { return p.State() == kStateReady; }));
    auto log = p.CopyTranscript();
    return {log.begin() + static_cast<std::ptrdiff_t>(before), log.end()};
  }

  std::unique_ptr<sandbox::ModelService> service_;
  fs::path root_;
  AgentConfig config_;
};

TEST_F(AgentRuntimeTest, StartsChatsAndKeepsTheKeyOutOfEverything) {
  // Created before the first launch, so the search at the end covers the log output of both
  // runtimes from start to shutdown.
  zov::testing::LogCapture log;
  for (bool global : {false, true}) {
    SCOPED_TRACE(global ? "global runtime" : "strategy runtime");
    auto p = Launch(global);
    EXPECT_EQ(p->CopyTranscript().front().text, "AI Agent 正在启动...");
    ASSERT_TRUE(WaitFor([&] { return p->State() == kStateReady; })) << p->CopyTranscript().back().text;
    const auto turn = Turn(*p, "你好");
    ASSERT_FALSE(turn.empty());
    EXPECT_EQ(turn.back().role, kRoleAgent);
    EXPECT_EQ(turn.back().text, "你好，我是沙盒模型。有什么可以帮你？");
    EXPECT_GT(p->InputTokens(), 0);
    for (const auto& e : p->CopyTranscript()) EXPECT_EQ(e.text.find(kKey), std::string::npos) << e.text;
    p->Shutdown();
  }
  EXPECT_FALSE(log.Contains(kKey));
  // Without this check the loop below would also pass if no request had ever reached the service.
  ASSERT_FALSE(service_->Requests().empty());
  for (const auto& r : service_->Requests()) {
    EXPECT_EQ(r.status, 200) << r.path;
    EXPECT_EQ(r.body.find(kKey), std::string::npos);
  }
}

TEST_F(AgentRuntimeTest, StartFailsBeforeReady) {
  struct Row {
    const char* name;
    std::string key;
    std::string base_url;
    const char* notice;
  };
  // An empty base_url keeps the address of the running service, so the wrong key is sent there and
  // comes back as HTTP 401. The second row has the right key but a plain http address on another
  // host, and its notice has to mention https. The address is written into config_ and stays
  // there, so a row with an empty one must not follow a row that sets it.
  const Row rows[] = {
      {"wrong key", "sk-wrong", "", "HTTP 401"},
      {"plain http elsewhere", kKey, "http://192.0.2.1:18120/anthropic", "https"},
  };
  zov::testing::LogCapture log;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    config_.api_key = row.key;
    if (!row.base_url.empty()) config_.base_url = row.base_url;
    auto p = Launch();
    ASSERT_TRUE(WaitFor([&] { return p->State() == kStateError; }));
    const auto entries = p->CopyTranscript();
    EXPECT_NE(entries.back().text.find(row.notice), std::string::npos) << entries.back().text;
    // The rejected key is held to the same rule as a valid one: an error text may not quote it.
    for (const auto& e : entries) EXPECT_EQ(e.text.find(row.key), std::string::npos);
    p->Shutdown();
    EXPECT_FALSE(log.Contains(row.key));
  }
}

TEST_F(AgentRuntimeTest, FileToolsStayInTheWorkspace) {
  auto p = Launch();
  ASSERT_TRUE(WaitFor([&] { return p->State() == kStateReady; }));
  struct Row {
    const char* name;
    std::string path;
    bool ok;
  };
  const Row rows[] = {
      {"inside", "notes.txt", true},
      {"parent folders", "../../etc/passwd", false},
      {"absolute path", "/etc/passwd", false},
      {"link leaving", "link.txt", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto turn = Turn(*p, "读取 " + row.path);
    // Keeps the last tool result of the turn. The pointer goes into turn, which lives until the
    // end of this pass. A refusal must still produce a result entry, so a null pointer is a
    // failure even for the forbidden paths.
    const AgentChatEntry* result = nullptr;
    for (const auto& e : turn) {
      if (e.role == kRoleToolResult) result = &e;
    }
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->error, !row.ok) << result->text;
    if (row.ok) {
      EXPECT_EQ(result->text, "工作区笔记");
    }
  }
  p->Shutdown();
}

TEST_F(AgentRuntimeTest, WritesStayInTheWorkspace) {
  // The tools module straight from the runtime beside the program.
  const std::string program = R"(import json, sys
sys.path.insert(0, sys.argv[1])
from agent_runtime.file_tools import Workspace
ws = Workspace(sys.argv[2])
out = []
for path in ("../escape.txt", sys.argv[2] + "/../abs.txt", "link.txt", "sub/ok.txt"):
    out.append(ws.run("Write", {"file_path": path, "content": "x"})[0])
out.append(ws.run("Edit", {"file_path": "link.txt", "old_string": "outside", "new_string": "y"})[0])
out.append(ws.run("Glob", {"pattern": "../*"})[0])
print(json.dumps(out))
)";
  zov::os::SpawnOptions options;
  options.argv = {QUORVEL_TEST_PYTHON, "-c", program, QUORVEL_AGENT_RUNTIME_DIR, (root_ / "ws").string()};
  options.stdout_mode = zov::os::StdioMode::kPipe;
  options.stderr_mode = zov::os::StdioMode::kPipe;
  auto run = zov::os::Process::Run(options, "", 10000);
  ASSERT_TRUE(run.ok());
  // In order: the parent path, the absolute path that climbs out, and the link are refused for
  // Write; sub/ok.txt is written and its folder created; then Edit through the link and Glob above
  // the workspace are refused.
  EXPECT_EQ(run->out, "[false, false, false, true, false, false]\n") << run->err;
  // The flags alone could hide a write that happened before the refusal, so the disk is checked as
  // well. Both outside paths would land in root_.
  EXPECT_FALSE(fs::exists(root_ / "escape.txt"));
  EXPECT_FALSE(fs::exists(root_ / "abs.txt"));
  std::string secret;
  std::ifstream(root_ / "secret.txt") >> secret;
  EXPECT_EQ(secret, "outside");
  EXPECT_TRUE(fs::exists(root_ / "ws" / "sub" / "ok.txt"));
}

// The model service plays a script: each row's call, then a closing answer.
// Whatever the call, the runtime answers it as a tool error and the turn ends
// normally; nothing outside the workspace is read or changed.
TEST_F(AgentRuntimeTest, ScriptedCallsThroughLinksAndBadInputsAreToolErrors) {
  // A hard link has no target to resolve: its path really is inside the workspace, while its
  // content is that of the outside file. Resolving paths is not enough to notice it, so the tools
  // need a separate check.
  fs::create_hard_link(root_ / "secret.txt", root_ / "ws" / "hard.txt");
  // Leads from the workspace to its own parent, so "up/secret.txt" reaches the outside file
  // although its last component is no link.
  fs::create_directory_symlink(root_, root_ / "ws" / "up");
  auto p = Launch();
  ASSERT_TRUE(WaitFor([&] { return p->State() == kStateReady; }));
  struct Row {
    const char* name;
    const char* tool;
    nlohmann::json input;
    const char* error;
  };
  // In these brace lists a pair that starts with a string becomes an object member, while {1, 2}
  // becomes an array. The last row needs json::array so that the whole input is an array and not
  // an object.
  const Row rows[] = {
      {"read through a hard link", "Read", {{"file_path", "hard.txt"}}, "hard link"},
      {"write through a hard link", "Write", {{"file_path", "hard.txt"}, {"content", "x"}}, "hard link"},
      {"edit through a hard link",
       "Edit",
       {{"file_path", "hard.txt"}, {"old_string", "outside"}, {"new_string", "x"}},
       "hard link"},
      {"folder link on the way", "Write", {{"file_path", "up/secret.txt"}, {"content", "x"}}, "link"},
      {"path of the wrong type", "Read", {{"file_path", 5}}, "file_path must be a string"},
      {"content of the wrong type",
       "Write",
       {{"file_path", "n.txt"}, {"content", {1, 2}}},
       "content must be"},
      {"input not an object", "Grep", nlohmann::json::array({"x"}), "must be an object"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Two steps per row: the model's tool call, then its closing answer. The second step is used
    // up only if the runtime reports the tool error back to the model and goes on, which the check
    // of ScriptLeft confirms.
    service_->Script({{{"calls", {{{"name", row.tool}, {"input", row.input}}}}}, {{"answer", "脚本结束"}}});
    const auto turn = Turn(*p, "按脚本执行");
    const AgentChatEntry* result = nullptr;
    for (const auto& e : turn) {
      if (e.role == kRoleToolResult) result = &e;
    }
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->error);
    EXPECT_NE(result->text.find(row.error), std::string::npos) << result->text;
    ASSERT_FALSE(turn.empty());
    EXPECT_EQ(turn.back().role, kRoleAgent);
    EXPECT_EQ(turn.back().text, "脚本结束");
    EXPECT_EQ(service_->ScriptLeft(), 0u);
  }
  p->Shutdown();
  std::string secret;
  std::ifstream(root_ / "secret.txt") >> secret;
  EXPECT_EQ(secret, "outside");
  // The write with content of the wrong type has to be refused before the file is created, so not
  // even an empty file may remain.
  EXPECT_FALSE(fs::exists(root_ / "ws" / "n.txt"));
}

}  // namespace
}  // namespace quorvel::agent
