// The global agent manager over scripted processes and a recording page.
#include "agent/global/global_agent_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zov/clock.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "agent_test_support.h"
#include "fake_agent_process.h"

namespace quorvel::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::FakeAgentProcess;
using testing::FakeProcessLog;

// Drives the global agent manager through its own methods and the page's JSON commands, with
// scripted processes and a manual clock. A test usually sets a fake's state, transcript or queued
// calls, polls the manager and then compares the events the page recorded. Taking the events also
// empties the list, so tests do it first to drop what their preparation caused. Agent timing
// follows the manual clock, but the environment check and the install run on worker threads, so
// their tests wait in real time. The config folder and the preferred interpreter are process-wide
// and have to be put back.
class RecordingPage final : public IAgentPage {
 public:
  // Parsing throws on text that is not JSON, so an event in the list is known to be well formed.
  void PushEvent(const std::string& text) override { events.push_back(json::parse(text)); }
  std::vector<json> Take() { return std::exchange(events, {}); }
  std::vector<json> events;
};

// The row width is what the manager reads, and the widths it applies are kept in order. The second
// argument of ApplyDock is not recorded.
class RecordingLayout final : public IAgentDockLayout {
 public:
  int ContentRowWidth() const override { return row; }
  void ApplyDock(int width, int) override { widths.push_back(width); }
  int row = 1000;
  std::vector<int> widths;
};

class GlobalAgentManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The config folder has to be in place before the manager is built, because the manager gets
    // the same path in its options.
    dir_ = testing::FreshTestDir("global_agents");
    SetAgentConfigDir((dir_ / "config").string());
    manager_ = Make();
  }
  void TearDown() override {
    // This comes before the reset so that an install worker still in its waiting loop can finish.
    release_install_ = true;
    // The manager goes while the page, the layout and the counters its callbacks use are still
    // alive.
    manager_.reset();
    SetAgentConfigDir({});
    fs::remove_all(dir_);
  }

  // Builds a manager over the fixture's folders. A second call within a test therefore acts like a
  // restart of the program: the new manager reads what the first one saved. Both add their
  // processes to the same fakes_ list.
  std::unique_ptr<GlobalAgentManager> Make() {
    GlobalAgentOptions options;
    options.clock = &clock_;
    options.config_dir = (dir_ / "config").string();
    options.workspace_root = (dir_ / "agent_workspaces").string();
    options.factory = [this] {
      auto p = std::make_unique<FakeAgentProcess>(log_, static_cast<int>(fakes_.size()));
      // The manager owns the process; this pointer is just for the test and dangles once the
      // manager has destroyed it.
      fakes_.push_back(p.get());
      // The launch flags are copied when the process is made, so a test has to set them before the
      // call that starts an agent.
      p->launch_result = launch_ok_;
      p->launch_throws = launch_throws_;
      return p;
    };
    // Strategy 8 passes as a paper strategy and 7 as a live one. Other ids return false and count
    // as unknown. The third text of 7 names the investor and turns up in the grant sentence.
    options.strategies = [](int32_t id, StrategyRef& out) {
      if (id == 8)
        out = {"模拟", 2};
      else if (id == 7)
        out = {"实盘", 3, "5 模拟期货 880001"};
      else
        return false;
      return true;
    };
    // An agent with no strategy of its own runs its tools with this id, which is why a general
    // agent's answers contain "@9".
    options.default_strategy = [] { return 9; };
    // Each answer spells out what the manager passed on: list_strategies for strategy 8 comes back
    // as "list_strategies@8/global:" plus the agent id. A wrong strategy or owner then shows up in
    // the compared text.
    options.host_tools = [this](const std::vector<PendingHostToolCall>& calls, int32_t sid,
                                const std::string&, const TraderBinding&, const std::string& owner) {
      std::vector<HostToolResult> out;
      for (const auto& c : calls)
        out.push_back({c.id, true, c.name + "@" + std::to_string(sid) + "/" + owner});
      return out;
    };
    options.probe_environment = [this] {
      ++probes_;
      return probe_answer_;
    };
    // Stands in the middle of an install until the test releases it or the manager raises the stop
    // flag, which gives tests time to act while it runs. The exit code is read after the wait, so
    // it can be chosen while the install is running.
    options.install_dependencies = [this](const InstallLineSink& sink, const std::atomic<bool>& stop) {
      ++installs_;
      sink("Collecting anyio");
      while (!release_install_.load() && !stop.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      sink("Successfully installed anyio");
      return install_exit_.load();
    };
    auto m = std::make_unique<GlobalAgentManager>(options);
    AgentApiSettings settings;
    settings.api_key = "k";
    // The key has to be there before an agent is created: without one, creation makes the entry
    // but starts no process.
    m->SetApiSettings(settings);
    m->SetPage(&page_);
    m->SetDockLayout(&layout_);
    return m;
  }

  static std::vector<std::string> Types(const std::vector<json>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e["type"]);
    return out;
  }

  // Polls until `done` or two seconds of real time pass (worker threads).
  template <typename Pred>
  std::vector<json> DrainUntil(Pred done) {
    std::vector<json> all;
    // The condition is tested before each round. When time runs out, the events so far are
    // returned and the caller's own checks report what is missing.
    for (int i = 0; i < 2000 && !done(all); ++i) {
      // Results of the worker threads reach the page through this call, on the test's thread, so
      // the recorded list needs no lock.
      manager_->DrainEnvEvents();
      for (auto& e : page_.Take()) all.push_back(std::move(e));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return all;
  }

  fs::path dir_;
  // The counters and the install flags are atomic because the worker threads touch them while the
  // test reads or sets them.
  std::atomic<int> probes_{0};
  std::atomic<int> installs_{0};
  std::atomic<bool> release_install_{false};
  std::atomic<int> install_exit_{0};
  // Not atomic: a test fills it in before it starts the check that reads it.
  AgentEnvProbe probe_answer_;
  zov::ManualClock clock_;
  std::shared_ptr<FakeProcessLog> log_ = std::make_shared<FakeProcessLog>();
  // In order of creation, so after a restart the agent's new process is the next index.
  std::vector<FakeAgentProcess*> fakes_;
  bool launch_ok_ = true;  // what the next fake's launch returns
  bool launch_throws_ = false;
  RecordingPage page_;
  RecordingLayout layout_;
  // Declared last so that it is destroyed first, before the members its callbacks refer to.
  std::unique_ptr<GlobalAgentManager> manager_;
};

TEST_F(GlobalAgentManagerTest, ANinthAgentIsRefused) {
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(manager_->CreateAgent({}));
    // Keeps two agents from being created at the same clock time.
    clock_.Advance(1);
  }
  const std::string active = manager_->ActiveAgentId();
  page_.Take();
  EXPECT_FALSE(manager_->CreateAgent({}));
  const auto events = page_.Take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0],
            (json{{"type", "error"}, {"agent_id", active}, {"message", "最多同时打开 8 个 Agent"}}));
  EXPECT_EQ(manager_->Agents().size(), 8u);
  // The limit counts open agents: closing one of the eight makes room for another.
  manager_->CloseAgent(active, true);
  EXPECT_TRUE(manager_->CreateAgent({}));
}

// The page reads the host's texts in the user's language; the observer
// (the phone) gets them as written.
TEST_F(GlobalAgentManagerTest, ThePageShowsTheHostsTextsTranslated) {
  std::vector<json> observed;
  // The observer is set next to the translator to show that translation applies to the page's copy
  // alone. The translator changes one known sentence and returns other texts as they are.
  manager_->SetEventObserver([&](const json& e) { observed.push_back(e); });
  manager_->SetTranslator([](std::string_view text) {
    return text == "最多同时打开 8 个 Agent" ? std::string("At most 8 agents are open at once")
                                             : std::string(text);
  });
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(manager_->CreateAgent({}));
    clock_.Advance(1);
  }
  page_.Take();
  // The eight creations were observed too; they are dropped so that the refusal is the single
  // event left on both sides.
  observed.clear();
  EXPECT_FALSE(manager_->CreateAgent({}));
  const auto events = page_.Take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["message"], "At most 8 agents are open at once");
  ASSERT_EQ(observed.size(), 1u);
  EXPECT_EQ(observed[0]["message"], "最多同时打开 8 个 Agent");
}

TEST_F(GlobalAgentManagerTest, TraderBindingIsValidated) {
  struct Row {
    const char* name;
    CreateAgentRequest request;
    bool created;
    const char* message;
  };
  // Each request lists name, preset, panel, strategy id, style and the auto-trade wish. The second
  // row pairs "LIVE" with the live strategy 7 and is still refused with the paper message, because
  // only the exact lower-case word selects the live panel.
  const Row rows[] = {
      {"paper ok", {"", "trader", "paper", 8, "dip", true}, true, ""},
      {"LIVE means paper", {"", "trader", "LIVE", 7, "", false}, false, "请绑定一条模拟交易策略"},
      {"live of paper", {"", "trader", "live", 8, "", false}, false, "请绑定一条实盘交易策略"},
      {"unknown id", {"", "trader", "paper", 0, "", false}, false, "请绑定一条模拟交易策略"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    page_.Take();
    EXPECT_EQ(manager_->CreateAgent(row.request), row.created);
    const auto events = page_.Take();
    if (!row.created) {
      EXPECT_EQ(events.back(), (json{{"type", "error"}, {"message", row.message}}));
    }
    clock_.Advance(1);
  }
  // One of the four rows was accepted. Its empty name was replaced by the default name for
  // traders.
  ASSERT_EQ(manager_->Agents().size(), 1u);
  EXPECT_EQ(manager_->Agents()[0].name, "智能体交易员");
  EXPECT_EQ(fakes_[0]->launched_spec.strategy_id, 8);
  EXPECT_EQ(fakes_[0]->launched_spec.preset, "trader");
  EXPECT_TRUE(fakes_[0]->launched_spec.global_runtime);
}

// A hand-edited file: every trader entry is checked as it loads. One that
// fails is listed with its reason, never starts and never authorises orders.
TEST_F(GlobalAgentManagerTest, TraderEntriesFromTheFileAreCheckedWhenLoaded) {
  fs::create_directories(dir_ / "config");
  std::ofstream(dir_ / "config" / "global_agents.json") << R"({"active_id": "ga_1", "agents": [
    {"id": "ga_1", "name": "未绑定", "preset": "trader", "panel": "live", "strategy_id": 0, "auto_trade": true},
    {"id": "ga_2", "name": "模拟绑实盘", "preset": "trader", "panel": "paper", "strategy_id": 7, "auto_trade": true},
    {"id": "ga_3", "name": "别人的", "preset": "trader", "panel": "live", "strategy_id": 5009, "auto_trade": true},
    {"id": "ga_4", "name": "好的", "preset": "trader", "panel": "paper", "strategy_id": 8, "auto_trade": true},
    {"id": "ga_5", "name": "普通", "preset": "general"}]})";
  // Loading succeeds although three of the entries are unusable: they stay in the list with a
  // reason instead of being dropped.
  ASSERT_TRUE(manager_->LoadAgentsMeta());
  struct Row {
    const char* id;
    const char* reason;  // "" when the entry holds
  };
  const Row rows[] = {{"ga_1", "交易员没有绑定策略"},
                      {"ga_2", "绑定的策略 7 不是模拟交易策略"},
                      {"ga_3", "绑定的策略 5009 不存在或不属于当前用户"},
                      {"ga_4", ""},
                      {"ga_5", ""}};
  manager_->BuildUiSnapshot();
  page_.Take();
  manager_->SelectAgent("ga_1");
  const auto listed = page_.Take();
  ASSERT_FALSE(listed.empty());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    const GlobalAgentEntry* entry = manager_->FindEntry(row.id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(manager_->TraderEntryProblem(*entry), row.reason);
    const TraderBinding binding = manager_->TraderContext(*entry);
    // The grant needs both the flag from the file and a valid binding. ga_1 has the flag but a
    // problem, so it gets false; ga_4 has the flag and no problem, so it gets true; ga_5 has no
    // flag and gets false.
    EXPECT_EQ(binding.auto_trade_authorised, entry->auto_trade && std::string(row.reason).empty());
    json shown;
    for (const auto& item : listed.back()["agents"]) {
      if (item["id"] == row.id) shown = item;
    }
    // A missing reason counts as empty, which is what sound entries expect. If the agent itself
    // was not in the list, shown is still null and value() throws, which fails the test.
    EXPECT_EQ(shown.value("disabled_reason", ""), row.reason);
    // Counted before the message is sent, because sending is what would start a process.
    const size_t launched = fakes_.size();
    page_.Take();
    EXPECT_EQ(manager_->SendAgentMessage(row.id, "买入 sh600000"), std::string(row.reason).empty());
    if (*row.reason) {
      EXPECT_EQ(fakes_.size(), launched) << "a disabled trader never starts";
      const auto events = page_.Take();
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(events.front()["type"], "error");
      EXPECT_NE(events.front()["message"].get<std::string>().find(row.reason), std::string::npos);
    }
  }
}

// An agent that dies before it is ready says why, as an error event the
// phone bridge forwards.
TEST_F(GlobalAgentManagerTest, AStartFailureIsAnErrorWithTheReason) {
  ASSERT_TRUE(manager_->CreateAgent({}));
  const std::string id = manager_->ActiveAgentId();
  // The first poll reports the starting state, so that the events taken later belong to the
  // failure.
  manager_->PollAgents();
  page_.Take();
  // The reason in the error is taken from the transcript, so the system entry is added before the
  // state changes.
  fakes_[0]->AddSystemEntry("模型服务拒绝连接：HTTP 401: invalid x-api-key");
  fakes_[0]->state = kStateError;
  manager_->PollAgents();
  const auto events = page_.Take();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(),
            (json{{"type", "error"},
                  {"agent_id", id},
                  {"message", "Agent 启动失败：模型服务拒绝连接：HTTP 401: invalid x-api-key"}}));
  // The state is still kStateError on this poll; the failure must not be reported again.
  manager_->PollAgents();
  for (const auto& e : page_.Take()) EXPECT_NE(e["type"], "error") << "said once";
}

// A failed agent starts again only when asked (a phone message), never by
// itself; each start that fails says why, and so does a running agent that dies.
TEST_F(GlobalAgentManagerTest, AFailedAgentStartsAgainOnlyWhenAskedAndSaysWhyEachTime) {
  ASSERT_TRUE(manager_->CreateAgent({}));
  const std::string id = manager_->ActiveAgentId();
  manager_->PollAgents();
  EXPECT_FALSE(manager_->RestartFailedAgent(id)) << "a starting agent is left alone";
  EXPECT_FALSE(manager_->RestartFailedAgent("ga_unknown"));
  // Returns the error messages since the last call and drops all other events, so calling it
  // without using the result clears the page.
  auto errors = [this] {
    std::vector<std::string> out;
    for (const auto& e : page_.Take())
      if (e["type"] == "error") out.push_back(e["message"]);
    return out;
  };
  errors();
  fakes_[0]->AddSystemEntry("模型服务拒绝连接：HTTP 401: invalid x-api-key");
  fakes_[0]->state = kStateError;
  // Many polls of a failed agent must give one message and no new launch.
  for (int i = 0; i < 50; ++i) manager_->PollAgents();
  EXPECT_EQ(errors(),
            std::vector<std::string>{"Agent 启动失败：模型服务拒绝连接：HTTP 401: invalid x-api-key"});
  EXPECT_EQ(log_->launches, 1) << "no start of its own";

  ASSERT_TRUE(manager_->RestartFailedAgent(id));  // fakes_[0] now belongs to its shutdown thread
  EXPECT_EQ(log_->launches, 2);
  ASSERT_EQ(fakes_.size(), 2u);
  // Once the restart returns, the manager already has the new process. From here on the test uses
  // fakes_[1] and leaves the old one alone.
  ASSERT_EQ(manager_->FindProcess(id), fakes_[1]);
  fakes_[1]->AddSystemEntry("无法加载 Agent SDK");
  fakes_[1]->state = kStateError;
  manager_->PollAgents();
  EXPECT_EQ(errors(), std::vector<std::string>{"Agent 启动失败：无法加载 Agent SDK"});

  ASSERT_TRUE(manager_->RestartFailedAgent(id));
  // Having once been ready changes the wording: the later failure is reported as 已出错 and not as a
  // failed start.
  fakes_[2]->state = kStateReady;
  manager_->PollAgents();
  EXPECT_FALSE(manager_->RestartFailedAgent(id)) << "a ready agent is left alone";
  fakes_[2]->AddSystemEntry("AI Agent 子进程已退出。");
  fakes_[2]->state = kStateError;
  manager_->PollAgents();
  manager_->PollAgents();
  EXPECT_EQ(errors(), std::vector<std::string>{"Agent 已出错：AI Agent 子进程已退出。"});

  // A restart that cannot even spawn answers at once and leaves no process.
  launch_ok_ = false;
  EXPECT_FALSE(manager_->RestartFailedAgent(id));
  EXPECT_EQ(errors(),
            std::vector<std::string>{"Agent 启动失败。请确认已安装：pip install claude-agent-sdk anyio"});
  EXPECT_EQ(manager_->FindProcess(id), nullptr);
  // The fake counts a launch before it reports failure, so the refused one is included: one from
  // the creation and three from the restarts.
  EXPECT_EQ(log_->launches, 4);
}

TEST_F(GlobalAgentManagerTest, DockWidths) {
  struct Row {
    DockMode mode;
    int row;
    int width;
  };
  // An expanded dock takes the row less 364: a row of 1000 gives 636, 700 gives 336, and 364
  // leaves 0. The docked width is the default 420, and a hidden dock has width 0.
  const Row rows[] = {{DockMode::kExpanded, 1000, 636},
                      {DockMode::kExpanded, 700, 336},
                      {DockMode::kExpanded, 364, 0},
                      {DockMode::kDocked, 1000, 420},
                      {DockMode::kHidden, 1000, 0}};
  for (const auto& row : rows) {
    layout_.row = row.row;
    manager_->SetDockMode(row.mode);
    EXPECT_EQ(layout_.widths.back(), row.width) << row.row;
  }
  // Widths are held between 280 and 900, so 100 becomes 280 and 1200 becomes 900.
  manager_->SetDockWidth(100);
  EXPECT_EQ(manager_->DockWidth(), 280);
  manager_->SetDockWidth(1200);
  EXPECT_EQ(manager_->DockWidth(), 900);
}

TEST_F(GlobalAgentManagerTest, PollPushesOnlyChanges) {
  ASSERT_TRUE(manager_->CreateAgent({}));
  // The first poll after creation reports the initial state. Only after it can a poll be expected
  // to push nothing.
  manager_->PollAgents();
  page_.Take();
  manager_->PollAgents();
  EXPECT_TRUE(page_.Take().empty());  // a quiet tick pushes nothing
  FakeAgentProcess& p = *fakes_[0];
  p.state = kStateReady;
  // The last entry is a reply still being streamed. It counts towards the revision, which is 3 in
  // the fake, but is left out of the messages, so the page gets two.
  p.transcript = {{kRoleSystem, "就绪", "", false, 0},
                  {kRoleToolUse, "[宿主工具] x", "x", false, 0},
                  {kRoleAgent, "半句", "__streaming__", false, 0}};
  manager_->PollAgents();
  const auto events = page_.Take();
  EXPECT_EQ(Types(events), (std::vector<std::string>{"status", "tokens", "chat_sync"}));
  const json& chat = events[2];
  EXPECT_EQ(chat["revision"], 3);
  ASSERT_EQ(chat["messages"].size(), 2u);
  EXPECT_EQ(chat["messages"][1],
            (json{{"role", "tool"}, {"text", "[宿主工具] x"}, {"tool_name", "x"}, {"is_error", false}}));
  // A busy agent gets no transcript.
  p.state = kStateBusy;
  // This poll reports the change to busy. Its events are dropped so that the next poll shows what
  // the new transcript entry alone causes.
  manager_->PollAgents();
  page_.Take();
  p.transcript.push_back({kRoleAgent, "更多", "", false, 0});
  manager_->PollAgents();
  EXPECT_TRUE(page_.Take().empty());
}

TEST_F(GlobalAgentManagerTest, StartFailsAtSixtySeconds) {
  ASSERT_TRUE(manager_->CreateAgent({}));
  // One millisecond under the limit the agent may still be starting; at exactly 60000 it is shut
  // down.
  clock_.Advance(59999);
  manager_->PollAgents();
  EXPECT_EQ(log_->shutdowns, 0);
  clock_.Advance(1);
  manager_->PollAgents();
  EXPECT_EQ(log_->shutdowns, 1);
  // The process object is kept after the shutdown, and its transcript tells the user why the start
  // failed.
  ASSERT_FALSE(fakes_[0]->transcript.empty());
  EXPECT_NE(fakes_[0]->transcript.back().text.find("60 秒未就绪"), std::string::npos);
}

TEST_F(GlobalAgentManagerTest, TheMessageThatStartsAnAgentIsSentWhenReady) {
  AgentApiSettings none;
  manager_->SetApiSettings(none);
  manager_->CreateAgent({});
  const std::string id = manager_->ActiveAgentId();
  // Without a key the agent exists and can be selected, but no process is made for it.
  EXPECT_TRUE(fakes_.empty());
  page_.Take();
  EXPECT_FALSE(manager_->SendAgentMessage(id, "hi"));
  EXPECT_EQ(page_.Take()[0]["message"], "请先在设置中配置 API Key");
  AgentApiSettings key;
  // A token on its own is enough to count as configured; the API key stays empty here.
  key.auth_token = "t";
  manager_->SetApiSettings(key);
  EXPECT_FALSE(manager_->SendAgentMessage("ga_unknown", "hi"));
  EXPECT_EQ(page_.Take()[0]["message"], "Agent 会话不存在，请重新创建");

  // True means the text was accepted, not delivered: the call starts the process and the manager
  // holds the text until a poll finds the agent ready.
  EXPECT_TRUE(manager_->SendAgentMessage(id, "第一句"));
  ASSERT_EQ(fakes_.size(), 1u);
  page_.Take();
  // Only the message that caused the start is held. A second one is refused and not queued, and a
  // status event after the error tells the page that the agent is still starting.
  EXPECT_FALSE(manager_->SendAgentMessage(id, "第二句"));
  const auto refused = page_.Take();
  EXPECT_EQ(refused[0]["message"], "Agent 正在启动，请稍候");
  EXPECT_EQ(refused[1]["state"], "starting");
  fakes_[0]->state = kStateReady;
  manager_->PollAgents();
  EXPECT_EQ(fakes_[0]->user_messages, std::vector<std::string>{"第一句"});
  // Delivering the first message makes the agent busy, which is why the third is refused as well.
  EXPECT_EQ(fakes_[0]->state, kStateBusy);
  EXPECT_FALSE(manager_->SendAgentMessage(id, "第三句"));
}

TEST_F(GlobalAgentManagerTest, ASessionThatCannotBeMadeAsksForAnotherTry) {
  AgentApiSettings none;
  manager_->SetApiSettings(none);
  manager_->CreateAgent({});
  const std::string id = manager_->ActiveAgentId();
  AgentApiSettings key;
  key.api_key = "k";
  manager_->SetApiSettings(key);
  page_.Take();
  // The exception is thrown from the launch itself. The manager has to catch it, drop the
  // half-made process and report idle, or the next attempt could not start afresh.
  launch_throws_ = true;
  EXPECT_FALSE(manager_->SendAgentMessage(id, "你好"));
  const auto events = page_.Take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0],
            (json{{"type", "error"}, {"agent_id", id}, {"message", "Agent 会话创建异常，请重试"}}));
  EXPECT_EQ(events[1]["state"], "idle");
  EXPECT_EQ(manager_->FindProcess(id), nullptr);
  launch_throws_ = false;
  EXPECT_TRUE(manager_->SendAgentMessage(id, "你好"));
}

// The agent's reply pieces, tool starts and tool results go to the observer as
// they happen, a call's start before its result; the page follows the transcript.
TEST_F(GlobalAgentManagerTest, TheAgentsWorkReachesTheObserverInOrder) {
  ASSERT_TRUE(manager_->CreateAgent({}));
  const std::string id = manager_->ActiveAgentId();
  // The process must be asked for these events at launch; the manager sets this flag in the launch
  // spec.
  EXPECT_TRUE(fakes_[0]->launched_spec.owner_events);
  std::vector<json> seen;
  // Keeps three event types. Whatever becomes of the kError entry below is not compared here, so
  // it has no row in the expected list.
  manager_->SetEventObserver([&seen](const json& e) {
    const std::string type = e["type"];
    if (type == "assistant_text" || type == "tool_use" || type == "tool_result") seen.push_back(e);
  });
  fakes_[0]->state = kStateBusy;
  fakes_[0]->owner_events = {{AgentOwnerEvent::kText, "先读", true},
                             {AgentOwnerEvent::kToolUse, "", false, "r1", "Read"},
                             {AgentOwnerEvent::kToolResult, "Read failed", false, "r1", "Read", false},
                             {AgentOwnerEvent::kError, "子进程退出"}};
  fakes_[0]->queued_calls = {{"h1", "list_strategies", json::object()}};
  // The host call's start is read after the first look at the events.
  fakes_[0]->after_take_calls = [p = fakes_[0]] {
    // The hook runs inside the taking of the calls, after the manager may have collected the
    // earlier events. The manager has to look at them again before it reports the result, or h1
    // would finish before it had started.
    p->owner_events.push_back({AgentOwnerEvent::kToolUse, "", false, "h1", "list_strategies"});
  };
  page_.Take();
  manager_->PollAgents();
  const std::vector<json> expected = {
      {{"type", "assistant_text"}, {"agent_id", id}, {"text", "先读"}, {"delta", true}},
      {{"type", "tool_use"}, {"agent_id", id}, {"id", "r1"}, {"name", "Read"}},
      {{"type", "tool_result"}, {"agent_id", id}, {"id", "r1"}, {"ok", false}, {"content", "Read failed"}},
      {{"type", "tool_use"}, {"agent_id", id}, {"id", "h1"}, {"name", "list_strategies"}},
      {{"type", "tool_result"},
       {"agent_id", id},
       {"id", "h1"},
       {"ok", true},
       {"content", "list_strategies@9/global:" + id}},
  };
  EXPECT_EQ(seen, expected);
  // The page learns the same facts from the transcript, so pushing these events to it as well
  // would show them twice.
  for (const auto& e : page_.Take()) {
    const std::string type = e["type"];
    EXPECT_TRUE(type != "assistant_text" && type != "tool_use" && type != "tool_result") << e.dump();
  }
}

TEST_F(GlobalAgentManagerTest, HostCallsPassTheGate) {
  ASSERT_TRUE(manager_->CreateAgent({"", "trader", "paper", 8, "trend", false}));
  const std::string id = manager_->ActiveAgentId();
  // One tool for each of the gate's three answers: deny, ask and allow.
  manager_->SetToolGate([](const std::string&, const PendingHostToolCall& call, std::string&) {
    return call.name == "place_strategy_order" ? kToolGateDeny
           : call.name == "start_strategy"     ? kToolGateAsk
                                               : kToolGateAllow;
  });
  fakes_[0]->queued_calls = {{"a", "place_strategy_order", json::object()},
                             {"b", "start_strategy", json::object()},
                             {"c", "list_strategies", json::object()}};
  manager_->PollAgents();
  const auto& r = fakes_[0]->responses;
  // The denied call is answered at once and the allowed one is run. The call that needs asking has
  // no response yet, so the agent keeps waiting for it.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].content, "该操作未被授权");
  EXPECT_EQ(r[1].content, "list_strategies@8/global:" + id);
  // The user's yes runs the waiting call by the same agent's id; an agent that does not exist
  // returns false, as the last check shows.
  EXPECT_TRUE(manager_->ExecuteApprovedToolCall(id, {"b", "start_strategy", json::object()}));
  // An empty reason is replaced by the standard refusal text, so the agent gets an answer it can
  // read.
  manager_->RejectHostToolCall(id, "z", "");
  EXPECT_EQ(r.back().content, "该操作已被拒绝");
  EXPECT_FALSE(manager_->ExecuteApprovedToolCall("ga_none", {"b", "x", json::object()}));
}

TEST_F(GlobalAgentManagerTest, AgentsFileRoundTripAndBadFileKept) {
  ASSERT_TRUE(manager_->CreateAgent({"交易员一", "trader", "paper", 8, "dip", true}));
  const std::string path = manager_->AgentsFilePath();
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The file may be read and written by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  EXPECT_NE(text.str().find("交易员一"), std::string::npos);  // raw UTF-8
  EXPECT_NE(text.str().back(), '\n');
  // The second manager uses the same folders, so it can only know the agent from the file.
  auto again = Make();
  ASSERT_TRUE(again->LoadAgentsMeta());
  ASSERT_EQ(again->Agents().size(), 1u);
  EXPECT_EQ(again->Agents()[0].trading_style, "dip");
  EXPECT_EQ(again->ActiveAgentId(), manager_->ActiveAgentId());

  // Loading fails but leaves the damaged file where it is. The creation below saves the list, and
  // that save first puts the old content aside under .bad.
  std::ofstream(path) << "{ broken";
  auto broken = Make();
  EXPECT_FALSE(broken->LoadAgentsMeta());
  broken->CreateAgent({});
  std::stringstream kept;
  kept << std::ifstream(path + ".bad").rdbuf();
  EXPECT_EQ(kept.str(), "{ broken");
}

// One wrongly typed entry costs only itself: the others load, and the file
// as it was is kept aside at the next save.
TEST_F(GlobalAgentManagerTest, ABadEntryIsSkippedAndTheRestLoad) {
  const std::string path = manager_->AgentsFilePath();
  fs::create_directories(fs::path(path).parent_path());
  // Two entries are unusable: one has text where the strategy id should be a number, the other is
  // a bare 7 and no object at all. They stand between good entries to show that reading goes on
  // after them.
  const std::string file = R"({"active_id": "ga_b", "agents": [)"
                           R"({"id": "ga_a", "name": "一号"},)"
                           R"({"id": "ga_bad", "name": "坏", "strategy_id": "not a number"},)"
                           R"(7,)"
                           R"({"id": "ga_b", "name": "二号"}]})";
  std::ofstream(path) << file;
  auto loaded = Make();
  ASSERT_TRUE(loaded->LoadAgentsMeta());
  ASSERT_EQ(loaded->Agents().size(), 2u);
  EXPECT_EQ(loaded->Agents()[0].id, "ga_a");
  EXPECT_EQ(loaded->Agents()[1].id, "ga_b");
  EXPECT_EQ(loaded->ActiveAgentId(), "ga_b");
  loaded->CreateAgent({});
  std::stringstream kept;
  kept << std::ifstream(path + ".bad").rdbuf();
  // The whole file is kept byte for byte, with the skipped entries, so they can still be repaired
  // by hand.
  EXPECT_EQ(kept.str(), file);
}

TEST_F(GlobalAgentManagerTest, WorkspaceFolderStaysUnderTheRoot) {
  const std::string dir = manager_->GetAgentWorkspaceDir("../../etc");
  // The id would climb out of the root if it were used as a path. Its folder must be a direct
  // child of "global", so the separators cannot survive in the name.
  EXPECT_EQ(fs::path(dir).parent_path(), dir_ / "agent_workspaces" / "global");
  EXPECT_TRUE(fs::is_directory(dir));
}

}  // namespace
}  // namespace quorvel::agent

namespace quorvel::agent {
namespace {

TEST(GlobalAgentPageEvents, TheKeyIsInNoEvent) {
  const auto dir = testing::FreshTestDir("global_agent_events");
  std::vector<std::string> seen;
  struct Page final : IAgentPage {
    explicit Page(std::vector<std::string>& out) : out(out) {}
    void PushEvent(const std::string& text) override {
      // The character is unsigned on purpose: as a signed char, a UTF-8 byte would be negative and
      // pass the comparison.
      for (unsigned char c : text) EXPECT_LT(c, 0x80) << text;  // ASCII with \u escapes
      out.push_back(text);
    }
    std::vector<std::string>& out;
  } page(seen);
  GlobalAgentOptions options;
  options.config_dir = (dir / "config").string();
  options.workspace_root = (dir / "ws").string();
  options.factory = [] {
    return std::make_unique<testing::FakeAgentProcess>(std::make_shared<testing::FakeProcessLog>(), 0);
  };
  options.default_strategy = [] { return 0; };
  GlobalAgentManager manager(options);
  AgentApiSettings settings;
  settings.api_key = "sk-page-secret-77";
  manager.SetApiSettings(settings);
  manager.SetPage(&page);
  // The Chinese name makes the ASCII check mean something, since it has to appear in the events in
  // escaped form.
  manager.CreateAgent({"中文名", "general", "", 0, "", false});
  manager.BuildUiSnapshot();
  manager.PollAgents();
  ASSERT_FALSE(seen.empty());
  // The searched text is the exact key set above, compared with the raw event text and not with
  // parsed fields.
  for (const auto& event : seen) EXPECT_EQ(event.find("sk-page-secret-77"), std::string::npos) << event;
  std::filesystem::remove_all(dir);
}

TEST_F(GlobalAgentManagerTest, SaveConfigKeepsAMaskedKeyAndTellsWhatChanged) {
  manager_->HandleJsCommand(R"({"op":"save_config","api_key":"********","base_url":"http://127.0.0.1:1/x"})");
  // The page never holds the real key and sends the mask back unchanged. The mask must therefore
  // mean "keep the key" and not be stored as one.
  EXPECT_EQ(manager_->ApiSettings().api_key, "k");
  auto events = page_.Take();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0]["type"], "config");
  EXPECT_EQ(events[0]["config"]["api_key"], "********");
  EXPECT_EQ(events[1]["type"], "system");
  EXPECT_NE(events[1]["text"].get<std::string>().find("已切换模型："),
            std::string::npos);  // the base URL changed
  manager_->HandleJsCommand(
      R"({"op":"save_config","model_presets":[{"id":"a"},{"label":"x"},{"id":"b","label":"B","base":"u"}]})");
  events = page_.Take();
  // Nothing that affects the connection changed this time, so the message says saved and not
  // switched.
  EXPECT_EQ(events[1], (json{{"type", "system"}, {"agent_id", ""}, {"text", "配置已保存"}}));
  // Two of the three presets remain. The one without an id is dropped, and "a", which has no
  // label, uses its id as the label.
  ASSERT_EQ(manager_->ApiSettings().model_presets.size(), 2u);
  EXPECT_EQ(manager_->ApiSettings().model_presets[0].label, "a");
  EXPECT_EQ(manager_->ApiSettings().model_presets[1].base, "u");
  // Unlike the mask, an empty key is a real value and clears the stored one.
  manager_->HandleJsCommand(R"({"op":"save_config","api_key":""})");
  EXPECT_EQ(manager_->ApiSettings().api_key, "");
  EXPECT_EQ(page_.Take()[0]["config"]["api_key"], "");
}

TEST_F(GlobalAgentManagerTest, AModelChangeStopsTheProcessesInTheBackground) {
  manager_->CreateAgent({});  // configured: it starts at once
  const std::string id = manager_->ActiveAgentId();
  ASSERT_EQ(fakes_.size(), 1u);
  page_.Take();
  manager_->HandleJsCommand(R"({"op":"save_config","model":"m2"})");
  const auto events = page_.Take();
  ASSERT_EQ(Types(events), (std::vector<std::string>{"config", "status", "system"}));
  EXPECT_EQ(events[0]["config"]["model"], "m2");
  EXPECT_EQ(events[1]["state"], "idle");
  EXPECT_EQ(events[2]["text"], "已切换模型：m2。请重新发送一条消息以连接新模型。");
  // The manager lets go of the process at once, while the shutdown itself runs on another thread.
  EXPECT_EQ(manager_->FindProcess(id), nullptr);
  // The shutdown is awaited through the shared log, which outlives the process; the fake itself
  // may already be gone.
  for (int i = 0; i < 2000 && log_->shutdowns == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(log_->shutdowns, 1);
}

TEST_F(GlobalAgentManagerTest, OneInstallAtATimeThenItsLinesItsEndAndANewCheck) {
  manager_->HandleJsCommand(R"({"op":"install_agent_deps"})");
  manager_->HandleJsCommand(R"({"op":"install_agent_deps"})");
  auto events = page_.Take();
  // The second command gives a line for the user but no second "started" event.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], (json{{"type", "python_env_install"}, {"state", "started"}}));
  EXPECT_EQ(events[1]["line"], "开始安装 Agent 依赖…");
  EXPECT_EQ(events[2]["line"], "依赖安装正在进行中，请稍候…");
  // Set before the release: the worker reads the exit code as soon as its loop ends, and in the
  // other order it could still see 0.
  install_exit_ = 3;
  release_install_ = true;
  events = DrainUntil([](const std::vector<json>& all) {
    return !all.empty() && all.back()["type"] == "python_env_install";
  });
  ASSERT_GE(events.size(), 3u);
  // Counted from the end, so the check is on the order of the last three events: both output
  // lines, then the result.
  EXPECT_EQ(events[events.size() - 3]["line"], "Collecting anyio");
  EXPECT_EQ(events[events.size() - 2]["line"], "Successfully installed anyio");
  EXPECT_EQ(events.back(), (json{{"type", "python_env_install"}, {"state", "failed"}, {"exit_code", 3}}));
  EXPECT_EQ(installs_, 1);
  // The end starts a new check; its result follows on a later poll.
  events = DrainUntil([](const std::vector<json>& all) { return !all.empty(); });
  EXPECT_EQ(probes_, 1);
  ASSERT_EQ(Types(events), std::vector<std::string>{"python_env"});
  // With nothing missing the page still gets an array, so it can loop over it without a null
  // check.
  EXPECT_EQ(events[0]["status"]["missing"], json::array());
}

TEST_F(GlobalAgentManagerTest, ACheckFillsAnEmptyInterpreterSetting) {
  probe_answer_.python_found = true;
  probe_answer_.python_path = "/usr/bin/python3";
  manager_->HandleJsCommand(R"({"op":"check_python_env"})");
  const auto events = DrainUntil([](const std::vector<json>& all) { return all.size() >= 2; });
  // The setting is filled in first, so the page has the new path before it reads the result of the
  // check.
  ASSERT_EQ(Types(events), (std::vector<std::string>{"config", "python_env"}));
  EXPECT_EQ(manager_->ApiSettings().python_exe, "/usr/bin/python3");
  EXPECT_TRUE(fs::exists(dir_ / "config" / "ai_agent.yml"));
  // The preferred interpreter outlives the manager and would otherwise carry over into later
  // tests.
  SetPreferredPython({});
}

TEST_F(GlobalAgentManagerTest, AnInterpreterThatIsNoProgramFileRefusesTheCommand) {
  const fs::path plain = dir_ / "not_a_program";
  std::ofstream(plain) << "print(1)";
  // Readable but not executable, so the file exists and fails only as a program.
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  const std::string plain_json = "\"" + plain.string() + "\"";
  // Each value is already JSON text: a bare name, a folder, a path that does not exist, a file
  // without execute permission, and a number.
  for (const std::string& value : {std::string(R"("python3")"), std::string(R"("/etc")"),
                                   std::string(R"("/nonexistent/python")"), plain_json, std::string("42")}) {
    SCOPED_TRACE(value);
    for (const char* op : {"check_python_env", "install_agent_deps", "save_config"}) {
      manager_->HandleJsCommand(std::string(R"({"op":")") + op + R"(","python_exe":)" + value + "}");
    }
    // A bad interpreter rejects the whole command, silently: no install or check starts, and the
    // old setting stays.
    EXPECT_TRUE(page_.Take().empty());
    EXPECT_EQ(manager_->ApiSettings().python_exe, "");
  }
  EXPECT_EQ(probes_, 0);
  EXPECT_EQ(installs_, 0);
  // Text that does not parse and JSON that is not an object are both ignored without an event.
  manager_->HandleJsCommand("not json");
  manager_->HandleJsCommand("[1,2]");
  EXPECT_TRUE(page_.Take().empty());
}

TEST_F(GlobalAgentManagerTest, PageCommandsReadTheirKeys) {
  // The id arrives as text, and its leading digits are used: "8abc" gives 8.
  manager_->HandleJsCommand(R"({"op":"create","preset":"trader","panel":"paper","strategy_id":"8abc"})");
  ASSERT_EQ(manager_->Agents().size(), 1u);
  EXPECT_EQ(manager_->Agents()[0].strategy_id, 8);
  const std::string id = manager_->ActiveAgentId();
  page_.Take();
  manager_->HandleJsCommand(R"({"op":"select","agent_id":"nobody"})");
  EXPECT_EQ(Types(page_.Take()), (std::vector<std::string>{"agents", "status"}));
  // Selecting does not check that the agent exists; the unknown id becomes the active one. The
  // commands below therefore name the agent by the id saved earlier.
  EXPECT_EQ(manager_->ActiveAgentId(), "nobody");
  // Modes are matched by case. "Expanded" is not recognised and falls back to docked.
  manager_->HandleJsCommand(R"({"op":"set_dock","mode":"Expanded"})");
  EXPECT_EQ(manager_->GetDockMode(), DockMode::kDocked);
  manager_->HandleJsCommand(R"({"op":"rename","agent_id":")" + id + R"(","name":"交易员"})");
  EXPECT_EQ(manager_->Agents()[0].name, "交易员");
  manager_->HandleJsCommand(R"({"op":"set_trader_style","agent_id":")" + id + R"(","trading_style":"dip"})");
  EXPECT_EQ(manager_->Agents()[0].trading_style, "dip");
  page_.Take();
  manager_->HandleJsCommand(R"({"op":"get_config"})");
  EXPECT_EQ(page_.Take()[0]["config"]["api_key"], "********");
  manager_->HandleJsCommand(R"({"op":"no_such_op"})");
  EXPECT_TRUE(page_.Take().empty());
}

// The live grant is given only with the user's confirmation of its sentence,
// which names the strategy and the investor; the page's list carries that
// sentence, and one command withdraws the grant.
TEST_F(GlobalAgentManagerTest, ALiveGrantSaysWhatItGrantsAndNeedsItsConfirmation) {
  // The same values that the fixture returns for strategy 7, so the sentence built here can be
  // compared with the one in the page's list.
  StrategyRef live{"实盘", 3, "5 模拟期货 880001"};
  EXPECT_EQ(TraderGrantText("live", 7, live),
            "允许此 Agent 在实盘策略「实盘」(7) 上通过投资人 5 模拟期货 880001 下实盘单和撤单，每笔不再询问；"
            "订单会真实成交。");
  EXPECT_EQ(TraderGrantText("paper", 8, StrategyRef{"模拟", 2, ""}),
            "允许此 Agent 在模拟策略「模拟」(8) 上下单和撤单，每笔不再询问。");

  // Created with the box ticked but not confirmed: no grant.
  manager_->HandleJsCommand(
      R"({"op":"create","preset":"trader","panel":"live","strategy_id":7,"auto_trade":true})");
  ASSERT_EQ(manager_->Agents().size(), 1u);
  // The agent is created all the same; only the grant is left out.
  EXPECT_FALSE(manager_->Agents()[0].auto_trade);
  const std::string id = manager_->ActiveAgentId();
  // Granting without the confirmation is refused and says so.
  page_.Take();
  manager_->HandleJsCommand(R"({"op":"set_trader_auth","agent_id":")" + id + R"(","auto_trade":true})");
  EXPECT_FALSE(manager_->Agents()[0].auto_trade);
  auto events = page_.Take();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["type"], "error");
  // Confirmed: granted, and the list the header reads says what.
  manager_->HandleJsCommand(R"({"op":"set_trader_auth","agent_id":")" + id +
                            R"(","auto_trade":true,"confirmed":true})");
  EXPECT_TRUE(manager_->Agents()[0].auto_trade);
  events = page_.Take();
  const auto agents =
      std::find_if(events.begin(), events.end(), [](const json& e) { return e["type"] == "agents"; });
  ASSERT_NE(agents, events.end());
  EXPECT_EQ((*agents)["agents"][0]["auto_trade"], true);
  EXPECT_EQ((*agents)["agents"][0]["grant_text"], TraderGrantText("live", 7, live));
  // The stored flag and the binding used for orders are checked separately, both here and after
  // the withdrawal.
  EXPECT_TRUE(manager_->TraderContext(*manager_->FindEntry(id)).auto_trade_authorised);
  // One command withdraws it.
  manager_->HandleJsCommand(R"({"op":"set_trader_auth","agent_id":")" + id + R"(","auto_trade":false})");
  // Withdrawing needs no confirmation, unlike granting.
  EXPECT_FALSE(manager_->Agents()[0].auto_trade);
  EXPECT_FALSE(manager_->TraderContext(*manager_->FindEntry(id)).auto_trade_authorised);
  // A confirmed creation grants at once; a paper grant needs no confirmation.
  manager_->HandleJsCommand(
      R"({"op":"create","preset":"trader","panel":"live","strategy_id":7,"auto_trade":true,"grant_confirmed":true})");
  clock_.Advance(1);
  manager_->HandleJsCommand(
      R"({"op":"create","preset":"trader","panel":"paper","strategy_id":8,"auto_trade":true})");
  // The confirmation key differs by command: "grant_confirmed" when creating, "confirmed" when
  // changing an existing agent. Index 1 is the confirmed live trader and index 2 the paper one.
  ASSERT_EQ(manager_->Agents().size(), 3u);
  EXPECT_TRUE(manager_->Agents()[1].auto_trade);
  EXPECT_TRUE(manager_->Agents()[2].auto_trade);
}

TEST_F(GlobalAgentManagerTest, AnObserverThatThrowsStillLetsThePageSeeTheEvent) {
  int seen = 0;
  manager_->SetEventObserver([&seen](const json&) {
    ++seen;
    // The exception must end inside the manager. If it got out, the page would miss the event and
    // the command would fail because of a listener.
    throw std::runtime_error("bridge down");
  });
  manager_->HandleJsCommand(R"({"op":"get_config"})");
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(Types(page_.Take()), std::vector<std::string>{"config"});
  // An empty function removes the observer, so the count stays at 1.
  manager_->SetEventObserver({});
  manager_->HandleJsCommand(R"({"op":"get_config"})");
  EXPECT_EQ(seen, 1);
}

TEST_F(GlobalAgentManagerTest, ClosingStopsARunningInstall) {
  manager_->HandleJsCommand(R"({"op":"install_agent_deps"})");
  const auto start = std::chrono::steady_clock::now();
  manager_.reset();  // release_install_ stays false: only the stop flag ends the worker
  // The scripted install looks at the stop flag about once a millisecond, so two seconds is ample.
  // A worker that was never told to stop would still be waiting.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(GlobalAgentManagerTest, BrowsingForAnInterpreterAppliesAChosenProgram) {
  const fs::path program = dir_ / "python3";
  std::ofstream(program) << "#!/bin/sh\n";
  // The execute permission is what makes this file acceptable; the test does not run it.
  fs::permissions(program, fs::perms::owner_all);
  const fs::path text = dir_ / "notes.txt";
  std::ofstream(text) << "x";
  // One answer for each of the three commands below: cancelled, a plain text file, a program.
  std::vector<std::optional<std::string>> answers = {std::nullopt, text.string(), program.string()};
  manager_->SetPythonFilePicker([&answers]() -> std::optional<std::string> {
    // Each call uses up one answer, so the picker may be opened no more than three times.
    auto answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  });
  manager_->HandleJsCommand(R"({"op":"browse_python"})");  // cancelled
  EXPECT_TRUE(page_.Take().empty());
  manager_->HandleJsCommand(R"({"op":"browse_python"})");  // not a program
  // A bad choice in the file dialog is reported, whereas a bad path inside a command is dropped
  // without an event.
  EXPECT_EQ(Types(page_.Take()), std::vector<std::string>{"error"});
  EXPECT_EQ(manager_->ApiSettings().python_exe, "");
  manager_->HandleJsCommand(R"({"op":"browse_python"})");
  const auto events = page_.Take();
  ASSERT_EQ(Types(events), std::vector<std::string>{"config"});
  EXPECT_EQ(events[0]["config"]["python_exe"], program.string());
  EXPECT_EQ(manager_->ApiSettings().python_exe, program.string());
  SetPreferredPython({});
}

}  // namespace
}  // namespace quorvel::agent
