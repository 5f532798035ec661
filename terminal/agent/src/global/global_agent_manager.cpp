/*
 * Keeps the terminal's list of AI agents, runs child processes for them, and carries messages,
 * tool calls and events between the children, the page and an observer. An entry in agents_ is the
 * saved record and the process under the same id in processes_ is its running child, so an entry
 * can exist without a process. ReloadConfig brings in the API settings and the saved list that
 * launching needs. After that PollAgents has to be called repeatedly, because state changes,
 * finished chat, tool calls and timeouts move on there. The manager takes no lock around its own
 * maps, so its methods must be called from one thread.
 */
#include "agent/global/global_agent_manager.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <zov/os/user_paths.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "agent/pyenv/agent_python.h"
#include "agent/tools/host_tools.h"
#include "net/user_context.h"

namespace quorvel::agent {

using quorvel::net::kRunLiveTrading;
using quorvel::net::kRunPaperTrading;

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kStartingText =
    "正在启动 Agent 并连接模型，通常数秒内就绪；若超过 1 分钟请检查 API 设置…";
// The 60 seconds are written into the text, while the limit that applies is kStartTimeoutMs in
// PollAgents, so change the two together.
constexpr const char* kStartTimeoutText =
    "Agent 启动超时（60 秒未就绪）。常见原因：API 无法连接、claude-agent-sdk 卡住、依赖缺失。请检查设置中的 "
    "API "
    "Key/URL，或点设置「检测环境」后重新创建 Agent。";
constexpr const char* kBusyTimeoutText = "等待模型响应超时，已自动中断。";
constexpr const char* kSessionFailedText = "Agent 会话创建异常，请重试";

std::string DockModeName(DockMode mode) {
  switch (mode) {
    case DockMode::kExpanded:
      return "expanded";
    case DockMode::kDocked:
      return "docked";
    default:
      return "hidden";
  }
}

// Tool use and tool result share one name, and an unknown role becomes "system" rather than
// failing.
std::string ChatRoleName(int32_t role) {
  switch (role) {
    case kRoleUser:
      return "user";
    case kRoleAgent:
      return "assistant";
    case kRoleThinking:
      return "thinking";
    case kRoleToolUse:
    case kRoleToolResult:
      return "tool";
    default:
      return "system";
  }
}

// Ids name folders: anything but letters, digits, '_' and '-' becomes '_'.
std::string SafeFolderName(const std::string& id) {
  // An empty id becomes "_" so that it still gets a folder of its own below the parent. For
  // example "ga_1/../x" becomes "ga_1____x", which cannot climb out of the root. Two ids that
  // differ in replaced characters share a folder.
  std::string out = id.empty() ? "_" : id;
  for (char& c : out) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) c = '_';
  }
  return out;
}

// Copies the strategy's fields while holding the user's mutex, so the caller keeps no pointer into
// the shared maps. On false nothing has been written to out.
bool UserContextStrategy(int32_t id, StrategyRef& out) {
  auto user = T_UserContext::Instance();
  if (!user) return false;
  std::lock_guard lock(user->mutex);
  auto it = user->strategies.find(id);
  if (it == user->strategies.end() || !it->second) return false;
  out.name = it->second->name;
  out.run_type = it->second->run_type;
  out.investor.clear();
  // An investor id of 0 or less leaves the text empty, which TraderGrantText shows as unbound. A
  // positive id missing from the investors map falls back to the bare number, so id 7 gives "7".
  if (const int32_t investor_id = it->second->investor_id; investor_id > 0) {
    auto found = user->trade_investors.find(investor_id);
    out.investor =
        found != user->trade_investors.end() && found->second
            ? fmt::format("{} {} {}", investor_id, found->second->broker_name, found->second->trade_account)
            : std::to_string(investor_id);
  }
  return true;
}

// Returns the first non-zero id in the listed order, with 0 meaning none. If the backtest id is 0,
// live is 12 and paper is 5, the answer is 12; reordering the list changes which strategy unbound
// agents work on.
int32_t UserContextDefaultStrategy() {
  auto user = T_UserContext::Instance();
  if (!user) return 0;
  std::lock_guard lock(user->mutex);
  for (int32_t id : {user->current_backtest_id, user->current_livetrading_id, user->current_papertrading_id,
                     user->current_research_id, user->current_strategy_id}) {
    if (id != 0) return id;
  }
  return 0;
}

}  // namespace

// Unknown states read as "idle", the same word PushStatus sends for an agent that has no process.
std::string AgentStateName(int32_t state) {
  switch (state) {
    case kStateStarting:
      return "starting";
    case kStateReady:
      return "ready";
    case kStateBusy:
      return "busy";
    case kStateError:
      return "error";
    case kStateShutDown:
      return "shutdown";
    default:
      return "idle";
  }
}

std::string PanelLabel(const std::string& panel) {
  if (panel == "live") return "实盘交易";
  if (panel == "paper") return "模拟交易";
  return panel;
}

std::string AgentStyleLabel(const std::string& style) {
  if (style == "dip") return "低吸高抛";
  if (style == "trend") return "跟随趋势";
  if (style == "mixed") return "综合（趋势优先，回调低吸）";
  return style;
}

// The live sentence names the investor and says that orders are real. Any panel other than "live"
// gets the paper sentence.
std::string TraderGrantText(const std::string& panel, int32_t strategy_id, const StrategyRef& strategy) {
  if (panel == "live") {
    return fmt::format(
        "允许此 Agent 在实盘策略「{}」({}) 上通过投资人 {} 下实盘单和撤单，每笔不再询问；订单会真实成交。",
        strategy.name, strategy_id, strategy.investor.empty() ? "（未绑定）" : strategy.investor);
  }
  return fmt::format("允许此 Agent 在模拟策略「{}」({}) 上下单和撤单，每笔不再询问。", strategy.name,
                     strategy_id);
}

// These keys are both the file format that LoadAgentsMeta reads back and the fields sent to the
// page, so renaming one affects saved files as well as the page.
json AgentEntryToJson(const GlobalAgentEntry& e) {
  return {{"id", e.id},
          {"name", e.name},
          {"preset", e.preset},
          {"panel", e.panel},
          {"strategy_id", e.strategy_id},
          {"trading_style", e.trading_style},
          {"auto_trade", e.auto_trade}};
}

// Non-ASCII characters are escaped, and invalid UTF-8 is replaced instead of making dump throw, so
// a broken byte in a child's output cannot stop an event.
std::string PageEventText(const json& event) {
  return event.dump(-1, ' ', true, json::error_handler_t::replace);
}

// The initialisers read options_ because the parameter has been moved from. Members are built in
// declaration order, so options_ must be declared before clock_, and clock_ before host_tools_.
GlobalAgentManager::GlobalAgentManager(GlobalAgentOptions options)
    : options_(std::move(options)),
      clock_(options_.clock ? options_.clock : &zov::SystemClock::Instance()),
      host_tools_(clock_),
      env_jobs_(options_.probe_environment, options_.install_dependencies) {}

// Environment jobs stop first, then the children are shut down on this thread, so both are
// finished before the members go away.
GlobalAgentManager::~GlobalAgentManager() {
  env_jobs_.Stop();
  ShutdownAllAgents();
}

// ---- files

std::string GlobalAgentManager::AgentsFilePath() const {
  const fs::path dir =
      options_.config_dir.empty() ? fs::path(AgentConfigPath()).parent_path() : fs::path(options_.config_dir);
  return (dir / "global_agents.json").string();
}

// The interpreter choice comes from the settings just loaded, so it must follow them. The result
// speaks for the agents list alone and is also false when there is no list file yet.
bool GlobalAgentManager::ReloadConfig() {
  LoadAgentConfig(AgentConfigPath(), api_settings_);
  SetPreferredPython(api_settings_.python_exe);
  return LoadAgentsMeta();
}

// Entries are collected in a local list and put in place only once the document is accepted, so a
// failed load leaves agents_ and the active id as they were.
bool GlobalAgentManager::LoadAgentsMeta() {
  const std::string path = AgentsFilePath();
  std::error_code ec;
  // A missing file is no error: nothing is logged, and agents_file_bad_ stays unset because there
  // is nothing to keep aside.
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions switched off, bad JSON comes back as a discarded value, which is tested below.
  const json doc = json::parse(text.str(), nullptr, false);
  auto fail = [&](const std::string& why) {
    spdlog::error("[GlobalAgent] LoadAgentsMeta failed: {}", why);
    agents_file_bad_ = true;  // kept aside before the next save
    return false;
  };
  if (doc.is_discarded()) return fail("not valid JSON");
  std::vector<GlobalAgentEntry> loaded;
  if (doc.is_object() && doc.contains("agents") && doc["agents"].is_array()) {
    size_t index = 0;
    for (const json& item : doc["agents"]) {
      ++index;
      // One bad entry costs only itself: one warning naming it, the rest load,
      // and the file is kept aside before the next save so nothing is lost.
      auto skip = [&](const std::string& why) {
        const std::string id = item.is_object() && item.contains("id") && item["id"].is_string()
                                   ? item["id"].get<std::string>()
                                   : std::string("?");
        spdlog::warn("[GlobalAgent] {} entry {} (id {}) skipped: {}", path, index, id, why);
        agents_file_bad_ = true;
      };
      if (!item.is_object()) {
        skip("not an object");
        continue;
      }
      GlobalAgentEntry e;
      e.name = "AI Agent";
      try {
        // An absent key keeps the default set above. A key of the wrong type throws, and the catch
        // below turns that into a skipped entry.
        auto str = [&](const char* key, std::string& out) {
          if (item.contains(key)) out = item.at(key).get<std::string>();
        };
        str("id", e.id);
        str("name", e.name);
        str("preset", e.preset);
        str("panel", e.panel);
        str("trading_style", e.trading_style);
        if (item.contains("strategy_id")) e.strategy_id = item.at("strategy_id").get<int32_t>();
        if (item.contains("auto_trade")) e.auto_trade = item.at("auto_trade").get<bool>();
      } catch (const json::exception& ex) {
        skip(ex.what());
        continue;
      }
      if (e.id.empty()) continue;
      // The file may have been edited by hand: a binding is checked here as at creation.
      if (const std::string problem = TraderEntryProblem(e); !problem.empty()) {
        // The agent is still loaded and listed. The binding is checked again at launch and for its
        // tool calls, so it works again once the strategy is back.
        spdlog::warn("[GlobalAgent] agent {} disabled: {}", e.id, problem);
      }
      loaded.push_back(std::move(e));
    }
  }
  // An object without an "agents" array is accepted and gives an empty list; a top level of any
  // other kind is refused before agents_ is touched.
  if (!doc.is_object()) return fail("top level is not an object");
  agents_ = std::move(loaded);
  active_agent_id_ =
      doc.contains("active_id") && doc["active_id"].is_string() ? doc["active_id"].get<std::string>() : "";
  return true;
}

// Writes a temporary file beside the target and renames it over the old one, so a failed write
// leaves the previous list in place, unless that file was unreadable and has just been moved
// aside.
bool GlobalAgentManager::SaveAgentsMeta() {
  const fs::path path = AgentsFilePath();
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (agents_file_bad_) {
    // Never overwrite a file we could not read: the user may want it back.
    fs::rename(path, fs::path(path.string() + ".bad"), ec);
    agents_file_bad_ = false;
  }
  json list = json::array();
  for (const auto& e : agents_) list.push_back(AgentEntryToJson(e));
  const std::string text = json{{"active_id", active_agent_id_}, {"agents", list}}.dump(2);
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) {
      spdlog::error("[GlobalAgent] SaveAgentsMeta failed: cannot open {}", tmp.string());
      return false;
    }
    ::chmod(tmp.c_str(), 0600);
    // The file mode is narrowed to the owner before the text goes in, and the flush brings write
    // errors out while the old file still exists. The closing brace then closes the stream before
    // the rename.
    out << text;
    if (!out.flush()) {
      spdlog::error("[GlobalAgent] SaveAgentsMeta failed: write error");
      return false;
    }
  }
  fs::rename(tmp, path, ec);
  if (ec) {
    spdlog::error("[GlobalAgent] SaveAgentsMeta failed: {}", ec.message());
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

// ---- agents

const GlobalAgentEntry* GlobalAgentManager::FindEntry(const std::string& id) const {
  // The pointer refers into agents_, so it must not be used after an entry is added or removed or
  // the list is reloaded.
  for (const auto& e : agents_) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

// The pointer stays owned by processes_ and ends with the map entry. Null means that no child is
// held for this id, which callers treat as idle.
IAgentProcess* GlobalAgentManager::FindProcess(const std::string& id) const {
  auto it = processes_.find(id);
  return it == processes_.end() ? nullptr : it->second.get();
}

// A lookup supplied in the options replaces the user context entirely; there is no fallback from
// one to the other.
bool GlobalAgentManager::LookupStrategy(int32_t id, StrategyRef& out) const {
  return options_.strategies ? options_.strategies(id, out) : UserContextStrategy(id, out);
}

int32_t GlobalAgentManager::DefaultStrategyId() const {
  return options_.default_strategy ? options_.default_strategy() : UserContextDefaultStrategy();
}

// A bound trader keeps its own strategy. Other agents follow the current default, so their answer
// can change between two calls.
int32_t GlobalAgentManager::AgentStrategyId(const GlobalAgentEntry& entry) const {
  if (entry.preset == "trader" && entry.strategy_id > 0) return entry.strategy_id;
  return DefaultStrategyId();
}

// Rebuilt from the entry for every batch of tool calls, so a trader loses its authorisation as
// soon as its strategy is gone or changes type, although the saved auto_trade flag remains set.
TraderBinding GlobalAgentManager::TraderContext(const GlobalAgentEntry& entry) const {
  TraderBinding b;
  b.bound = entry.preset == "trader";
  b.strategy_id = entry.strategy_id;
  b.panel = entry.panel;
  b.trading_style = entry.trading_style.empty() ? "mixed" : entry.trading_style;
  b.auto_trade_authorised = entry.auto_trade && (!b.bound || TraderEntryProblem(entry).empty());
  return b;
}

// Returns an empty string for a usable entry and otherwise the reason to show the user. The panel
// is checked first because everything after it treats "not live" as paper. For example, panel
// "paper" on a strategy whose run type is kRunLiveTrading is reported as not being a paper
// strategy.
std::string GlobalAgentManager::TraderEntryProblem(const GlobalAgentEntry& e) const {
  if (e.preset != "trader") return {};
  if (e.panel != "live" && e.panel != "paper") return "交易员版面无效（只能是实盘或模拟）";
  const bool live = e.panel == "live";
  if (e.strategy_id < 1) return "交易员没有绑定策略";
  StrategyRef ref;
  if (!LookupStrategy(e.strategy_id, ref))
    return fmt::format("绑定的策略 {} 不存在或不属于当前用户", e.strategy_id);
  if (ref.run_type != (live ? kRunLiveTrading : kRunPaperTrading)) {
    return fmt::format("绑定的策略 {} 不是{}策略", e.strategy_id, PanelLabel(e.panel));
  }
  return {};
}

// The prompt is fixed when the child starts, so the trader text tells the model to take style and
// grant from get_trader_binding instead of from these creation-time values.
std::string GlobalAgentManager::BuildAgentSystemPrompt(const GlobalAgentEntry& e) const {
  if (e.preset == "trader") {
    return fmt::format(
        "当前全局 Agent 名称：{}\n预设：智能体交易员\n绑定版面：{}（{}）\n绑定策略 "
        "ID：{}\n创建时交易风格：{}（{}）\n"
        "创建时自动交易授权：{}\n只允许操作该 strategy_id。风格和授权以 get_trader_binding 的最新返回为准。",
        e.name, PanelLabel(e.panel), e.panel, e.strategy_id, AgentStyleLabel(e.trading_style),
        e.trading_style, e.auto_trade ? "已授权" : "未授权");
  }
  return fmt::format("当前全局 Agent 名称：{}\n预设：{}\n请使用宿主 MCP 工具完成量化终端内的任务。", e.name,
                     e.preset);
}

// Creates the folder on the way. An error in doing so is not reported, and the path is returned
// either way.
std::string GlobalAgentManager::GetAgentWorkspaceDir(const std::string& id) const {
  const fs::path root = options_.workspace_root.empty()
                            ? fs::path(zov::os::UserDataDir()) / "quorvel" / "agent_workspaces"
                            : fs::path(options_.workspace_root);
  const fs::path dir = root / "global" / SafeFolderName(id);
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir.string();
}

// Returns a running child that the caller must store in processes_, or null when there is no
// process or it would not launch.
std::unique_ptr<IAgentProcess> GlobalAgentManager::LaunchFor(const GlobalAgentEntry& entry) {
  std::unique_ptr<IAgentProcess> process = options_.factory ? options_.factory() : MakeAgentProcess();
  AgentLaunchSpec spec;
  spec.working_dir = GetAgentWorkspaceDir(entry.id);
  spec.system_prompt = BuildAgentSystemPrompt(entry);
  spec.owner_window = main_window_;
  spec.strategy_id = AgentStrategyId(entry);
  spec.agent_id = entry.id;
  spec.global_runtime = true;
  spec.preset = entry.preset.empty() ? "general" : entry.preset;
  spec.owner_events = true;
  if (!process || !process->Launch(api_settings_, spec)) return nullptr;
  // The start time is noted only after a successful launch; PollAgents measures the start timeout
  // from it.
  runs_.MarkStarting(entry.id, clock_->SteadyMs());
  return process;
}

// False has two outcomes. Past the limit or with an invalid binding nothing is created, but
// without API settings or after a failed launch the entry stays saved, and SendAgentMessage can
// start it later.
bool GlobalAgentManager::CreateAgent(const CreateAgentRequest& request) {
  if (agents_.size() >= kMaxAgents) {
    // No agent was made, so the error is shown under the active one. The 8 in the text has to
    // follow kMaxAgents.
    PushError(active_agent_id_, "最多同时打开 8 个 Agent");
    return false;
  }
  GlobalAgentEntry e;
  // Ids come from the wall clock: if ga_1000 is taken, the next one tried is ga_1001.
  int64_t ms = clock_->WallMs();
  while (FindEntry("ga_" + std::to_string(ms))) ++ms;  // two in one millisecond
  e.id = "ga_" + std::to_string(ms);
  e.preset = request.preset.empty() ? "general" : request.preset;
  e.name = !request.name.empty() ? request.name : e.preset == "trader" ? "智能体交易员" : "AI Agent";
  if (e.preset == "trader") {
    // Anything but "live" falls back to paper, so a wrong panel value cannot lead to real orders.
    e.panel = request.panel == "live" ? "live" : "paper";
    e.strategy_id = request.strategy_id;
    const auto& s = request.trading_style;
    e.trading_style = (s == "dip" || s == "trend" || s == "mixed") ? s : "mixed";
    // A live grant without the user's confirmation of its sentence is not given.
    e.auto_trade = request.auto_trade && (e.panel != "live" || request.grant_confirmed);
    StrategyRef ref;
    // An id below 1 is refused before any lookup. The strategy found must then have run type 3 for
    // the live panel or 2 for paper.
    const bool valid = e.strategy_id >= 1 && LookupStrategy(e.strategy_id, ref) &&
                       ref.run_type == (e.panel == "live" ? 3 : 2);
    if (!valid) {
      PushToPage({{"type", "error"},
                  {"message", e.panel == "live" ? "请绑定一条实盘交易策略" : "请绑定一条模拟交易策略"}});
      return false;
    }
  }
  // Saved before the launch, so the agent survives a child that fails to start. The list takes a
  // copy because e is still used below.
  agents_.push_back(e);
  active_agent_id_ = e.id;
  SaveAgentsMeta();
  if (!api_settings_.IsConfigured()) {
    PushAgentsList();
    PushSystem(e.id, "请先点击 ⚙ 配置 API Key / Model / API URL");
    return false;
  }
  auto process = LaunchFor(e);
  // Read before the move, which leaves process null.
  const bool launched = process != nullptr;
  if (launched) processes_[e.id] = std::move(process);
  // The list goes out before the status, so the page knows the agent when its first state arrives.
  PushAgentsList();
  PushStatus(e.id);
  if (!launched) {
    PushError(e.id, "Agent 子进程启动失败，请确认 Python 与依赖已安装");
    return false;
  }
  std::string text = kStartingText;
  if (e.preset == "trader") {
    const char* auth = !e.auto_trade ? "尚未授权自动交易，只能查看数据并填写下单窗口。"
                       : e.panel == "live" ? "已授权实盘自动交易，订单会真实成交。"
                                           : "已授权模拟盘自动交易。";
    text = fmt::format("已绑定{}策略 {}（{}）。{}", PanelLabel(e.panel), e.strategy_id,
                       AgentStyleLabel(e.trading_style), auth);
  }
  PushSystem(e.id, text);
  return true;
}

namespace {

// The shutdown waits up to 300 ms for the child: never on the UI thread.
void ShutDownInBackground(std::unique_ptr<IAgentProcess> process) {
  // The thread owns the process and also destroys it, so its destructor does not run on the
  // caller's thread either. It is detached, so nothing can wait for it to end.
  std::thread([owned = std::move(process)]() mutable {
    owned->Shutdown();
    owned.reset();
  }).detach();
}

}  // namespace

// Takes the process out of the map before shutting it down, so later polls no longer see it. The
// id is still read after the entry is erased, so it must not refer to a string inside agents_.
void GlobalAgentManager::CloseAgent(const std::string& id, bool synchronous) {
  if (auto it = processes_.find(id); it != processes_.end()) {
    std::unique_ptr<IAgentProcess> process = std::move(it->second);
    processes_.erase(it);
    // A backtest this agent was waiting for must not keep its wait once the agent is gone.
    ResetPendingBacktestOf(host_tools_, OwnerIdOf(id));
    if (synchronous) {
      process->Shutdown();
    } else {
      ShutDownInBackground(std::move(process));
    }
  }
  runs_.Forget(id);
  agents_.erase(std::remove_if(agents_.begin(), agents_.end(), [&](const auto& e) { return e.id == id; }),
                agents_.end());
  // Closing the active agent moves the selection to the last one left: with a, b, c and b active,
  // c becomes active. With none left the id is empty.
  if (active_agent_id_ == id) active_agent_id_ = agents_.empty() ? "" : agents_.back().id;
  SaveAgentsMeta();
  PushAgentsList();
}

std::string GlobalAgentManager::EnsureRemoteAgent(const std::string& name) {
  // The first agent with this name is reused, so repeated calls do not pile up agents.
  for (const auto& e : agents_) {
    if (e.name == name) return e.id;
  }
  CreateAgentRequest request;
  request.name = name;
  // The result is ignored on purpose, since false can still leave a saved entry. The second search
  // decides, and an empty id means that none was created, for example at the agent limit.
  CreateAgent(request);
  for (const auto& e : agents_) {
    if (e.name == name) return e.id;
  }
  return {};
}

void GlobalAgentManager::SelectAgent(const std::string& id) {
  active_agent_id_ = id;
  SaveAgentsMeta();
  PushAgentsList();
}

// Without a process this starts one and holds the text; with one, the text is accepted only in the
// ready state. True means that the message was taken, not that it was answered.
bool GlobalAgentManager::SendAgentMessage(const std::string& id, const std::string& text) {
  IAgentProcess* process = FindProcess(id);
  if (!process) {
    const GlobalAgentEntry* entry = FindEntry(id);
    if (!entry || !api_settings_.IsConfigured()) {
      PushError(id,
                api_settings_.IsConfigured() ? "Agent 会话不存在，请重新创建" : "请先在设置中配置 API Key");
      PushStatus(id);
      return false;
    }
    if (const std::string problem = TraderEntryProblem(*entry); !problem.empty()) {
      PushError(id, "交易员已停用：" + problem + "。请关闭后重新创建并绑定策略。");
      PushStatus(id);
      return false;
    }
    bool launched = false;
    // Anything the launch throws as a standard exception ends as an error on the page and not in
    // the caller.
    try {
      std::unique_ptr<IAgentProcess> made = LaunchFor(*entry);
      launched = made != nullptr;
      if (launched) processes_[id] = std::move(made);
    } catch (const std::exception& e) {
      spdlog::warn("[GlobalAgent] agent session of {} not made: {}", id, e.what());
      PushError(id, kSessionFailedText);
      PushStatus(id);
      return false;
    }
    if (!launched) {
      PushError(id, "Agent 启动失败。请确认已安装：pip install claude-agent-sdk anyio");
      PushStatus(id);
      return false;
    }
    process = FindProcess(id);
    if (!process) {
      PushError(id, kSessionFailedText);
      PushStatus(id);
      return false;
    }
    // The message that started the agent goes out when it reports ready.
    runs_.Hold(id, text);
    // The text is shown at once although it is still held. PollAgents later sends it to the child
    // without another user event, so it appears once.
    PushToPage({{"type", "user"}, {"agent_id", id}, {"text", text}});
    PushStatus(id);
    return true;
  }
  // The state is read once, so the refusal text fits the state that caused it.
  const int32_t state = process->State();
  if (state != kStateReady) {
    const char* message = state == kStateStarting ? "Agent 正在启动，请稍候"
                          : state == kStateBusy ? "Agent 正在处理上一轮，请等待完成或点击停止"
                          : state == kStateError
                              ? "Agent 处于错误状态。请关闭后重建，并确认：pip install claude-agent-sdk anyio"
                              : "Agent 尚未就绪，请稍候再发送";
    PushError(id, message);
    PushStatus(id);
    return false;
  }
  // Shown before it is sent, so the user's text precedes any answer. If sending fails it stays
  // visible and an error follows.
  PushToPage({{"type", "user"}, {"agent_id", id}, {"text", text}});
  const bool sent = process->SendUserMessage(text);
  PushStatus(id);
  if (!sent) PushError(id, "发送失败，请重试");
  return sent;
}

// Acts only on an agent in the error state. The old child is dropped before the checks, so after a
// refused or failed restart the agent has no process, and the next SendAgentMessage tries a fresh
// launch.
bool GlobalAgentManager::RestartFailedAgent(const std::string& id) {
  auto it = processes_.find(id);
  const GlobalAgentEntry* entry = FindEntry(id);
  if (it == processes_.end() || !entry || it->second->State() != kStateError) return false;
  ShutDownInBackground(std::move(it->second));
  processes_.erase(it);
  ResetPendingBacktestOf(host_tools_, OwnerIdOf(id));
  runs_.Forget(id);
  if (!api_settings_.IsConfigured()) {
    PushError(id, "请先在设置中配置 API Key");
    PushStatus(id);
    return false;
  }
  if (const std::string problem = TraderEntryProblem(*entry); !problem.empty()) {
    PushError(id, "交易员已停用：" + problem + "。请关闭后重新创建并绑定策略。");
    PushStatus(id);
    return false;
  }
  auto launched = LaunchFor(*entry);
  if (!launched) {
    PushError(id, "Agent 启动失败。请确认已安装：pip install claude-agent-sdk anyio");
    PushStatus(id);
    return false;
  }
  processes_[id] = std::move(launched);
  PushStatus(id);
  return true;
}

// Runs a batch against one strategy: the trader's own if bound, otherwise the default. Results go
// to the child first and then to the observer. A backtest call can stay without a result here and
// is answered later by OnBacktestFinished or the timeout in PollAgents.
void GlobalAgentManager::RunCalls(const std::string& id, IAgentProcess& process,
                                  const std::vector<PendingHostToolCall>& calls) {
  int32_t strategy_id = DefaultStrategyId();
  TraderBinding binding;
  if (const GlobalAgentEntry* entry = FindEntry(id)) {
    binding = TraderContext(*entry);
    if (binding.bound && binding.strategy_id >= 1) strategy_id = binding.strategy_id;
  }
  StrategyRef ref;
  const std::string name = LookupStrategy(strategy_id, ref) ? ref.name : std::string();
  std::vector<HostToolResult> results;
  if (options_.host_tools) {
    results = options_.host_tools(calls, strategy_id, name, binding, OwnerIdOf(id));
  } else {
    DispatchHostToolCall(host_tools_, results, calls, strategy_id, name, binding, OwnerIdOf(id));
  }
  for (const auto& r : results) process.SendHostToolResponse(r.call_id, r.ok, r.content);
  PushToolResults(id, results);
}

// The gate is not asked again, as the caller brings the approval. The call runs on the agent's
// usual strategy and with its own binding.
bool GlobalAgentManager::ExecuteApprovedToolCall(const std::string& id, const PendingHostToolCall& call) {
  IAgentProcess* process = FindProcess(id);
  if (!process) return false;
  RunCalls(id, *process, {call});
  return true;
}

bool GlobalAgentManager::ExecuteApprovedToolCall(const std::string& id, const PendingHostToolCall& call,
                                                 int32_t strategy_id) {
  // Here the strategy named in the approval takes the place of the agent's own.
  IAgentProcess* process = FindProcess(id);
  if (!process) return false;
  TraderBinding binding;
  if (const GlobalAgentEntry* entry = FindEntry(id)) binding = TraderContext(*entry);
  StrategyRef ref;
  const bool known = strategy_id >= 1 && LookupStrategy(strategy_id, ref);
  if (known) {
    // The order tools trade only for a bound, authorised trader: the phone's
    // approval of this call is that authorisation, on the strategy it saw.
    binding.bound = true;
    // Only this local copy is changed, so the authorisation ends with the call and the saved entry
    // keeps its own auto_trade value.
    binding.strategy_id = strategy_id;
    binding.panel = ref.run_type == 3 ? "live" : "paper";
    binding.auto_trade_authorised = true;
  }
  // For an unknown strategy the agent's own binding stays as it was, the default strategy is used
  // and the name is left empty.
  const int32_t sid = known ? strategy_id : DefaultStrategyId();
  const std::string name = known ? ref.name : std::string();
  std::vector<HostToolResult> results;
  if (options_.host_tools) {
    results = options_.host_tools({call}, sid, name, binding, OwnerIdOf(id));
  } else {
    DispatchHostToolCall(host_tools_, results, {call}, sid, name, binding, OwnerIdOf(id), true);
  }
  for (const auto& r : results) process->SendHostToolResponse(r.call_id, r.ok, r.content);
  PushToolResults(id, results);
  return true;
}

// Answers the call as failed so that the child's turn can go on. Nothing is done when the agent
// has no process.
void GlobalAgentManager::RejectHostToolCall(const std::string& id, const std::string& call_id,
                                            const std::string& reason) {
  if (IAgentProcess* p = FindProcess(id))
    p->SendHostToolResponse(call_id, false, reason.empty() ? "该操作已被拒绝" : reason);
}

void GlobalAgentManager::InterruptAgent(const std::string& id) {
  if (IAgentProcess* p = FindProcess(id)) p->Interrupt();
}

bool GlobalAgentManager::IsAgentBusy(const std::string& id) const {
  IAgentProcess* p = FindProcess(id);
  return p && p->State() == kStateBusy;
}

void GlobalAgentManager::OnBacktestFinished(int32_t strategy_id) {
  // The owner is read while the wait is still in place, before the result is taken.
  const std::string owner = PendingBacktestOwner(host_tools_);
  auto result = TakeFinishedBacktest(host_tools_, strategy_id);
  if (!result) return;
  IAgentProcess* target = nullptr;
  std::string target_id;
  auto take = [&](const std::string& id, IAgentProcess* p) {
    target = p;
    target_id = id;
  };
  // The agent that waits for it, recorded with the wait.
  for (auto& [id, p] : processes_) {
    if (OwnerIdOf(id) == owner) take(id, p.get());
  }
  // Without a recorded owner, the first agent working on the same strategy gets the result, and
  // failing that the first busy one. For a result on strategy 12, an agent on 12 is preferred to a
  // busy agent on 5.
  for (auto& [id, p] : processes_) {
    if (!target && FindEntry(id) && AgentStrategyId(*FindEntry(id)) == result->strategy_id) take(id, p.get());
  }
  for (auto& [id, p] : processes_) {
    if (!target && p->State() == kStateBusy) take(id, p.get());
  }
  // The result has already been taken, so with no agent to receive it, it is dropped.
  if (!target) return;
  target->SendHostToolResponse(result->call_id, result->ok, result->content);
  PushToolResults(target_id, {*result});
}

// Returns the calls to run now. A denied call is answered at once, while any other decision leaves
// it unanswered until ExecuteApprovedToolCall or RejectHostToolCall does so. With one call
// allowed, one denied and one undecided, one is returned and one refusal is sent. Without a gate
// all are allowed.
std::vector<PendingHostToolCall> GlobalAgentManager::GateCalls(const std::string& id, IAgentProcess& process,
                                                               std::vector<PendingHostToolCall> calls) {
  std::vector<PendingHostToolCall> kept;
  for (auto& call : calls) {
    ToolGateDecision decision = kToolGateAllow;
    std::string reason;
    if (gate_) decision = gate_(id, call, reason);
    if (decision == kToolGateAllow) {
      kept.push_back(std::move(call));
    } else if (decision == kToolGateDeny) {
      process.SendHostToolResponse(call.id, false, reason.empty() ? "该操作未被授权" : reason);
    }
  }
  return kept;
}

// One tick: states and chat first, then tool calls, then the backtest timeout, then start and busy
// timeouts. The observer, gate and page are called from inside loops over processes_, so they must
// not close or create agents directly.
void GlobalAgentManager::PollAgents() {
  DrainEnvEvents();
  for (auto& [id, p] : processes_) {
    // The state first: when it shows the turn ended, every event of the turn is queued.
    const int32_t state = p->State();
    ForwardOwnerEvents(id, *p);
    const bool changed = runs_.StateChanged(id, state);
    if (changed && state == kStateError) {
      // An agent that fails says why, as an error the phone and the page both see:
      // a phone waiting for the answer of a turn has no other way to learn of it.
      const bool starting = runs_.EndStart(id);
      // The last transcript entry serves as the reason for the failure.
      const auto entries = p->CopyTranscript();
      const std::string reason = entries.empty() ? std::string("未知原因") : entries.back().text;
      PushError(id, (starting ? "Agent 启动失败：" : "Agent 已出错：") + reason);
    }
    if (changed) PushStatus(id);
    // Chat is sent when a turn is over, in ready or error, and only if the revision moved, so a
    // busy agent does not resend its whole transcript each tick.
    if ((state == kStateReady || state == kStateError) && runs_.ChatChanged(id, p->Revision())) SyncChat(id);
    if (state == kStateReady) {
      runs_.EndStart(id);
      if (std::optional<std::string> held = runs_.TakeHeld(id)) {
        p->SendUserMessage(*held);
        PushStatus(id);
      }
    }
    // When ready, the held text has already been taken above. In any other state past starting it
    // is discarded, so a failed start does not leave it for a later run.
    if (state != kStateStarting) runs_.DropHeld(id);
  }
  for (auto& [id, p] : processes_) {
    std::vector<PendingHostToolCall> calls = p->TakePendingHostToolCalls();
    if (calls.empty()) continue;
    ForwardOwnerEvents(id, *p);  // a call's start goes before its result
    std::vector<PendingHostToolCall> kept = GateCalls(id, *p, std::move(calls));
    if (!kept.empty()) RunCalls(id, *p, kept);
  }
  // A timed-out result goes to its recorded owner alone, without the fallbacks of
  // OnBacktestFinished.
  const std::string owner = PendingBacktestOwner(host_tools_);
  if (auto timed_out = WaitBacktestResult(host_tools_)) {
    for (auto& [id, p] : processes_) {
      if (OwnerIdOf(id) == owner) {
        p->SendHostToolResponse(timed_out->call_id, timed_out->ok, timed_out->content);
        PushToolResults(id, {*timed_out});
        break;
      }
    }
  }
  const int64_t now = clock_->SteadyMs();
  // BusySince is a 32-bit tick, so the clock is cut to the same width. Unsigned subtraction stays
  // right over a wrap: since 4294967000 and tick 500 give 796 ms.
  const auto tick = static_cast<uint32_t>(now);
  for (auto& [id, p] : processes_) {
    const int32_t state = p->State();
    // The start mark and the held text are cleared before the child is failed, so this start is
    // not found overdue again on the next tick.
    if (state == kStateStarting && runs_.StartOverdue(id, now, kStartTimeoutMs)) {
      runs_.EndStart(id);
      runs_.DropHeld(id);
      p->FailStartup(kStartTimeoutText);
      PushError(id, std::string("Agent 启动失败：") + kStartTimeoutText);
      PushStatus(id);
    } else if (state == kStateBusy) {
      const uint32_t since = p->BusySince();
      const GlobalAgentEntry* entry = FindEntry(id);
      // A running backtest can outlast the limit, so an agent whose own or default strategy has
      // one pending is not interrupted.
      const bool waiting = (entry && IsBacktestPending(host_tools_, AgentStrategyId(*entry))) ||
                           IsBacktestPending(host_tools_, DefaultStrategyId());
      // A zero since is left out, as the difference would then be the clock value itself and
      // nearly always look overdue.
      if (!waiting && since != 0 && tick - since >= kBusyTimeoutMs) {
        p->Interrupt();
        p->AbortTurn(kBusyTimeoutText);
        // Closes the turn for the page and the observer, which would otherwise go on waiting for
        // its end; the token counts are zero placeholders.
        PushToPage({{"type", "turn_complete"},
                    {"agent_id", id},
                    {"text", ""},
                    {"usage", {{"input_tokens", 0}, {"output_tokens", 0}}}});
        PushStatus(id);
      }
    }
  }
}

// Shuts the children down one after another on the calling thread, so at up to 300 ms each, eight
// agents can take 2.4 seconds. The entries in agents_ and the file are left alone.
void GlobalAgentManager::ShutdownAllAgents() {
  for (auto& [id, p] : processes_) p->Shutdown();
  processes_.clear();
}

// ---- page events

void GlobalAgentManager::PushToPage(const json& event) {
  // The observer gets the event first and untranslated; translation applies to the page alone.
  // Without a page the observer is still served.
  PushToObserver(event);
  if (page_) page_->PushEvent(PageEventText(translate_ ? ShowHostTexts(event, translate_) : event));
}

// A standard exception from the observer is logged and dropped, so it cannot break off a poll
// halfway through the agents.
void GlobalAgentManager::PushToObserver(const json& event) {
  if (!observer_) return;
  try {
    observer_(event);
  } catch (const std::exception& e) {
    spdlog::warn("[GlobalAgent] host push observer exception: {}", e.what());
  }
}

void GlobalAgentManager::ForwardOwnerEvents(const std::string& id, IAgentProcess& process) {
  // The queue is emptied even when nobody observes, so events do not pile up in the process.
  std::vector<AgentOwnerEvent> events = process.TakeOwnerEvents();
  if (!observer_) return;
  for (AgentOwnerEvent& e : events) {
    switch (e.kind) {
      case AgentOwnerEvent::kText:
        PushToObserver(
            {{"type", "assistant_text"}, {"agent_id", id}, {"text", std::move(e.text)}, {"delta", e.delta}});
        break;
      case AgentOwnerEvent::kToolUse:
        PushToObserver({{"type", "tool_use"}, {"agent_id", id}, {"id", e.id}, {"name", e.name}});
        break;
      case AgentOwnerEvent::kToolResult:
        PushToObserver({{"type", "tool_result"},
                        {"agent_id", id},
                        {"id", e.id},
                        {"ok", e.ok},
                        {"content", std::move(e.text)}});
        break;
      default:
        break;  // errors reach the observer with the state that follows them
    }
  }
}

// These go to the observer only; the page sees tool output in the transcript that SyncChat sends.
void GlobalAgentManager::PushToolResults(const std::string& id, const std::vector<HostToolResult>& results) {
  for (const auto& r : results) {
    PushToObserver(
        {{"type", "tool_result"}, {"agent_id", id}, {"id", r.call_id}, {"ok", r.ok}, {"content", r.content}});
  }
}

// The disabled reason and the grant sentence are worked out anew for each push and added to the
// JSON copy, so they follow the current strategies and never reach the saved file.
void GlobalAgentManager::PushAgentsList() {
  json list = json::array();
  for (const auto& e : agents_) {
    json item = AgentEntryToJson(e);
    if (const std::string problem = TraderEntryProblem(e); !problem.empty())
      item["disabled_reason"] = problem;
    if (StrategyRef ref; e.preset == "trader" && LookupStrategy(e.strategy_id, ref))
      item["grant_text"] = TraderGrantText(e.panel, e.strategy_id, ref);
    list.push_back(std::move(item));
  }
  PushToPage({{"type", "agents"}, {"agents", list}, {"active_id", active_agent_id_}});
}

// An agent without a process is reported as idle, and no token counts are sent for it.
void GlobalAgentManager::PushStatus(const std::string& id) {
  IAgentProcess* p = FindProcess(id);
  const int32_t state = p ? p->State() : kStateIdle;
  runs_.MarkPushed(id, state);
  PushToPage({{"type", "status"}, {"agent_id", id}, {"state", AgentStateName(state)}});
  if (p) {
    PushToPage({{"type", "tokens"},
                {"agent_id", id},
                {"input_tokens", static_cast<uint64_t>(p->InputTokens())},
                {"output_tokens", static_cast<uint64_t>(p->OutputTokens())}});
  }
}

void GlobalAgentManager::SyncChat(const std::string& id) {
  IAgentProcess* p = FindProcess(id);
  if (!p) return;
  const uint64_t revision = p->Revision();  // before the copy: a later change is sent next tick
  runs_.MarkSynced(id, revision);
  json messages = json::array();
  for (const auto& e : p->CopyTranscript()) {
    // Entries still being streamed are left out, as their text is not final.
    if (e.tag == "__streaming__" || e.tag == "__streaming_thinking__") continue;
    // The tag is a tool name only for the two tool roles; for the rest the field is sent empty.
    const bool tool = e.role == kRoleToolUse || e.role == kRoleToolResult;
    messages.push_back({{"role", ChatRoleName(e.role)},
                        {"text", e.text},
                        {"tool_name", tool ? e.tag : std::string()},
                        {"is_error", e.error}});
  }
  PushToPage(
      {{"type", "chat_sync"}, {"agent_id", id}, {"revision", revision}, {"messages", std::move(messages)}});
}

void GlobalAgentManager::PushSystem(const std::string& id, const std::string& text) {
  PushToPage({{"type", "system"}, {"agent_id", id}, {"text", text}});
}

void GlobalAgentManager::PushError(const std::string& id, const std::string& message) {
  PushToPage({{"type", "error"}, {"agent_id", id}, {"message", message}});
}

// Gives the page everything in one event. Its agent items are the plain entries, without the
// disabled_reason and grant_text that PushAgentsList adds, and of the API key only whether the
// settings are configured is sent.
void GlobalAgentManager::BuildUiSnapshot() {
  json list = json::array();
  json statuses = json::object();
  for (const auto& e : agents_) {
    list.push_back(AgentEntryToJson(e));
    IAgentProcess* p = FindProcess(e.id);
    statuses[e.id] = AgentStateName(p ? p->State() : kStateIdle);
  }
  PushToPage({{"type", "snapshot"},
              {"agents", list},
              {"active_id", active_agent_id_},
              {"statuses", statuses},
              {"skin", skin_},
              {"dock_mode", DockModeName(dock_.Mode())},
              {"config",
               {{"base_url", api_settings_.base_url},
                {"model", api_settings_.model},
                {"has_key", api_settings_.IsConfigured()}}}});
}

// ---- dock

void GlobalAgentManager::LayoutDock() {
  dock_.Layout(skin_);
}

void GlobalAgentManager::SetDockMode(DockMode mode) {
  dock_.SetMode(mode);
  PushToPage({{"type", "dock"}, {"mode", DockModeName(mode)}});
  LayoutDock();
}

// The layout is redone only when SetWidth returns true.
void GlobalAgentManager::SetDockWidth(int width) {
  if (dock_.SetWidth(width)) LayoutDock();
}

// Both visible modes toggle to hidden, while hidden returns to docked, so an expanded dock does
// not come back expanded.
void GlobalAgentManager::ToggleDock() {
  SetDockMode(dock_.Mode() == DockMode::kHidden ? DockMode::kDocked : DockMode::kHidden);
}

}  // namespace quorvel::agent
