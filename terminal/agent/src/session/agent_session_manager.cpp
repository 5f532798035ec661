/*
 * Keeps one agent process per strategy and carries messages between it and the host. StartAgent
 * replaces an earlier session; PollSessions, meant to be called repeatedly, runs requested tool
 * calls, returns their results, delivers queued prompts and ends turns that have gone silent. A
 * finished backtest is answered through SendBacktestResult, an overdue one through PollSessions,
 * with context_ recording who waits. The session map, the queue and context_ are used without a
 * lock, so calls must not overlap.
 */
#include "agent/session/agent_session_manager.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <zov/clock.h>

#include <filesystem>
#include <set>
#include <system_error>
#include <thread>

#include "agent/session/agent_prompts.h"
#include "agent/tools/host_tools.h"
#include "net/user_context.h"
#include "strategy/strategy_versions.h"

namespace quorvel::agent {
namespace {

constexpr const char* kNoKeyNotice = "API Key 未配置，请点击 ⚙ 按钮设置 API Key、模型和 API URL 后重试。";
constexpr const char* kIdleTimeoutText =
    "等待模型响应超时（180s），已自动中断。请检查 API 配置或网络后重试。";

// Copies the name out while the user's mutex is held. Empty stands for no user or no such
// strategy, but also for a strategy without a name, so KnownStrategy answers the question of
// existence.
std::string StrategyName(int32_t strategy_id) {
  auto user = T_UserContext::Instance();
  if (!user) return {};
  std::lock_guard lock(user->mutex);
  auto it = user->strategies.find(strategy_id);
  return it != user->strategies.end() && it->second ? it->second->name : std::string();
}

bool KnownStrategy(int32_t strategy_id) {
  auto user = T_UserContext::Instance();
  if (!user) return false;
  std::lock_guard lock(user->mutex);
  auto it = user->strategies.find(strategy_id);
  return it != user->strategies.end() && it->second;
}

}  // namespace

// A null clock falls back to the system clock. The manager keeps only a pointer, so a clock passed
// in must outlive it. context_ is built from clock_, which relies on clock_ being declared first
// in the class.
AgentSessionManager::AgentSessionManager(AgentProcessFactory factory, const zov::IClock* clock)
    : factory_(std::move(factory)), clock_(clock ? clock : &zov::SystemClock::Instance()), context_(clock_) {}

AgentSessionManager::~AgentSessionManager() {
  ShutdownAllSessions();
}

std::unique_ptr<IAgentProcess> AgentSessionManager::NewProcess() {
  return factory_ ? factory_() : MakeAgentProcess();
}

// The session that asked for a backtest need not belong to the strategy tested, so the owner id is
// matched first and the strategy's session is the fallback. The result may be null.
IAgentProcess* AgentSessionManager::WaiterOf(const std::string& owner_id, int32_t strategy_id) const {
  for (const auto& [id, process] : sessions_) {
    if (OwnerIdOf(id) == owner_id) return process.get();
  }
  return FindSession(strategy_id);
}

// The cut to 32 bits wraps after about 49.7 days; PollSessions takes differences in a way that
// allows for it.
uint32_t AgentSessionManager::TickMs() const {
  return static_cast<uint32_t>(clock_->SteadyMs());
}

bool AgentSessionManager::LoadConfig() {
  return LoadAgentConfig(AgentConfigPath(), config_);
}
bool AgentSessionManager::SaveConfig() {
  return SaveAgentConfig(AgentConfigPath(), config_);
}

IAgentProcess* AgentSessionManager::FindSession(int32_t strategy_id) const {
  auto it = sessions_.find(strategy_id);
  return it == sessions_.end() ? nullptr : it->second.get();
}

int32_t AgentSessionManager::GetSessionState(int32_t strategy_id) const {
  const IAgentProcess* p = FindSession(strategy_id);
  return p ? p->State() : 0;
}

uint64_t AgentSessionManager::GetSessionRevision(int32_t strategy_id) const {
  const IAgentProcess* p = FindSession(strategy_id);
  return p ? p->Revision() : 0;
}

std::vector<AgentChatEntry> AgentSessionManager::GetSessionTranscript(int32_t strategy_id) const {
  const IAgentProcess* p = FindSession(strategy_id);
  return p ? p->CopyTranscript() : std::vector<AgentChatEntry>{};
}

void AgentSessionManager::GetTokenUsage(int32_t strategy_id, int64_t& input, int64_t& output) const {
  const IAgentProcess* p = FindSession(strategy_id);
  input = p ? p->InputTokens() : 0;
  output = p ? p->OutputTokens() : 0;
}

std::string AgentSessionManager::GetSessionWorkspaceDir(int32_t strategy_id, const std::string& name) {
  const std::filesystem::path dir = strategy::MakeStrategyWorkspaceDirName(strategy_id, name);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);  // a failure shows when the agent starts
  return std::filesystem::absolute(dir, ec).string();
}

// Leaves a session in the map even when it returns false, so the transcript and state of the
// failed start can still be read.
bool AgentSessionManager::StartAgent(int32_t strategy_id, const std::string& name) {
  queued_prompts_.erase(strategy_id);
  if (!config_.IsConfigured()) {
    spdlog::warn("[AI Agent] StartAgent: API key not configured");
    DestroySessionSync(strategy_id, true);
    auto process = NewProcess();
    process->AddSystemEntry(kNoKeyNotice);
    sessions_[strategy_id] = std::move(process);
    return false;
  }
  // Waits for the old process to shut down before the new one is launched for the same strategy.
  DestroySessionSync(strategy_id, true);
  AgentLaunchSpec spec;
  spec.working_dir = GetSessionWorkspaceDir(strategy_id, name);
  spec.system_prompt = BuildSystemPrompt(strategy_id, name);
  spec.owner_window = owner_window_;
  spec.strategy_id = strategy_id;
  spdlog::info("[AI Agent] Starting agent for strategy_id={} name={} model={} base_url={} workspace={}",
               strategy_id, name, config_.model, config_.base_url, spec.working_dir);
  auto process = NewProcess();
  const bool launched = process->Launch(config_, spec);
  sessions_[strategy_id] = std::move(process);
  if (launched) {
    spdlog::info("[AI Agent] Agent started for strategy_id={} name={}", strategy_id, name);
  } else {
    spdlog::error("[AI Agent] StartAgent failed for strategy_id={}", strategy_id);
  }
  return launched;
}

bool AgentSessionManager::SendUserText(int32_t strategy_id, const std::string& text) {
  IAgentProcess* p = FindSession(strategy_id);
  return p && p->SendUserMessage(text);
}

// Starts a session if there is none. The prompt is sent at once when the agent is ready, queued
// while it starts, and refused in any other state, such as busy.
bool AgentSessionManager::RunQuickAction(int32_t strategy_id, const std::string& action) {
  if (!FindSession(strategy_id)) {
    if (!KnownStrategy(strategy_id)) return false;
    if (!StartAgent(strategy_id, StrategyName(strategy_id)) || !FindSession(strategy_id)) return false;
  }
  IAgentProcess* p = FindSession(strategy_id);
  const std::string prompt = QuickActionPrompt(action);
  switch (p->State()) {
    case kStateReady:
      return p->SendUserMessage(prompt);
    case kStateStarting:
      p->AddSystemEntry(fmt::format("等待 Agent 就绪后发送: {}", prompt));
      // One slot per strategy: a second action during the start replaces the first.
      queued_prompts_[strategy_id] = prompt;  // sent by PollSessions once ready
      return true;
    default:
      return false;
  }
}

void AgentSessionManager::DestroySessionSync(int32_t strategy_id, bool wait) {
  auto it = sessions_.find(strategy_id);
  if (it == sessions_.end()) return;
  // Taken out of the map before the shutdown, so lookups no longer find the session and erase()
  // does not destroy the process.
  std::unique_ptr<IAgentProcess> process = std::move(it->second);
  sessions_.erase(it);
  queued_prompts_.erase(strategy_id);
  // Another session's backtest keeps waiting for its own answer.
  ResetPendingBacktestOf(context_, OwnerIdOf(strategy_id));
  if (wait) {
    process->Shutdown();
    process.reset();
    spdlog::info("[AI Agent] Session destroyed (sync), strategy_id={}", strategy_id);
    return;
  }
  // The thread becomes the owner of the process, so the caller need not wait for the shutdown. The
  // thread object is kept because ShutdownAllSessions has to join it.
  background_shutdowns_.emplace_back([owned = std::move(process)]() mutable {
    owned->Shutdown();
    owned.reset();
    spdlog::info("[AI Agent] Session destroyed on background thread");
  });
}

void AgentSessionManager::ShutdownAllSessions() {
  for (auto& [id, process] : sessions_) process->Shutdown();
  sessions_.clear();
  queued_prompts_.clear();
  // Destroying a thread that is still joinable terminates the program, so each one is joined
  // before the list is cleared.
  for (auto& shutdown : background_shutdowns_) shutdown.join();
  background_shutdowns_.clear();
}

void AgentSessionManager::PollSessions() {
  for (auto& [id, process] : sessions_) {
    std::vector<PendingHostToolCall> calls = process->TakePendingHostToolCalls();
    if (calls.empty()) continue;
    const std::string name = StrategyName(id);
    // Results are matched by call id, so the ids of code changes are noted before dispatch. Only a
    // successful one leads to an editor refresh.
    std::set<std::string> modify_ids;
    for (const auto& call : calls) {
      if (call.name == "modify_strategy_code") modify_ids.insert(call.id);
    }
    std::vector<HostToolResult> results;
    DispatchHostToolCall(context_, results, calls, id, name, TraderBinding{}, OwnerIdOf(id));
    bool modified = false;
    for (const auto& r : results) {
      process->SendHostToolResponse(r.call_id, r.ok, r.content);
      if (r.ok && modify_ids.count(r.call_id)) modified = true;
    }
    if (modified) {
      code_modified_.push_back(id);
      spdlog::info("[AI Agent] Code modified, scheduling editor refresh for strategy_id={}", id);
    }
  }
  // Read before WaitBacktestResult, since the owner is still needed once the pending backtest has
  // been given up.
  const std::string waiting_owner = PendingBacktestOwner(context_);
  if (auto timed_out = WaitBacktestResult(context_)) {
    if (IAgentProcess* p = WaiterOf(waiting_owner, timed_out->strategy_id)) {
      p->SendHostToolResponse(timed_out->call_id, timed_out->ok, timed_out->content);
    }
  }
  for (auto it = queued_prompts_.begin(); it != queued_prompts_.end();) {
    IAgentProcess* p = FindSession(it->first);
    if (p && p->State() == kStateReady) {
      // The entry is removed whatever the send returns, so a prompt is tried once and not again on
      // the next poll.
      p->SendUserMessage(it->second);
      it = queued_prompts_.erase(it);
    } else if (!p || p->State() != kStateStarting) {
      it = queued_prompts_.erase(it);  // the start failed: nothing to send to
    } else {
      ++it;
    }
  }
  const uint32_t now = TickMs();
  for (auto& [id, process] : sessions_) {
    if (process->State() != kStateBusy) continue;
    // A session waiting for a backtest is silent for a good reason, whether the test is of its own
    // strategy or one it asked for, so the idle limit does not apply.
    if (IsBacktestPending(context_, id) || PendingBacktestOwner(context_) == OwnerIdOf(id)) continue;
    const uint32_t since = process->BusySince();
    // Zero means no start time is recorded.
    if (since == 0) continue;
    // Unsigned subtraction stays right across the wrap: with since = 4294967290 and now = 10 the
    // difference is 16 ms.
    if (static_cast<uint32_t>(now - since) >= kBusyIdleTimeoutMs) {
      spdlog::warn("[AI Agent] Busy idle timeout, strategy_id={}", id);
      process->Interrupt();
      process->AbortTurn(kIdleTimeoutText);
    }
  }
}

// The swap empties the list, so a change is reported once. An id can appear twice if its code
// changed in two polls since the last call.
std::vector<int32_t> AgentSessionManager::TakeCodeModifiedStrategies() {
  std::vector<int32_t> out;
  out.swap(code_modified_);
  return out;
}

// Does nothing when no answer is due for this strategy. If no session is left to receive the
// answer, it is dropped.
void AgentSessionManager::SendBacktestResult(int32_t strategy_id) {
  const std::string waiting_owner = PendingBacktestOwner(context_);
  auto answer = TakeFinishedBacktest(context_, strategy_id);
  if (!answer) return;
  if (IAgentProcess* p = WaiterOf(waiting_owner, strategy_id)) {
    p->SendHostToolResponse(answer->call_id, answer->ok, answer->content);
    spdlog::info("[AI Agent] Backtest result sent to agent, strategy_id={}", strategy_id);
  }
}

}  // namespace quorvel::agent
