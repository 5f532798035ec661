/*
 * Drives the agent panel of the backtest page: clicks, Return in the input box and a periodic tick
 * come in, and session manager calls and control updates go out. A transcript is merged,
 * normalised, cut and styled before the chat view receives it. For each strategy the panel
 * remembers the last state and the revision last shown, so a tick redraws the chat only after a
 * change. Exceptions are caught and logged at the click, tick and refresh methods, so they don't
 * reach the UI code that called them.
 */
#include "agent/ui/backtest_agent_panel.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <zov/clock.h>

#include <exception>

#include "agent/session/agent_session_manager.h"
#include "app/dialog_kit/ui_language.h"
#include "net/strategy_center_client.h"
#include "net/user_context.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::agent {

using quorvel::net::StrategyInfoPtr;

using zov::uikit::CControlUI;
using zov::uikit::CPaintManagerUI;

namespace {

// Stands in for an empty model name both when the setup form is filled and when it is read back.
constexpr const char* kDefaultModel = "deepseek-v4-flash";
constexpr uint32_t kTabActive = 0xFF409EFF;
constexpr uint32_t kTabIdle = 0xFF35355A;

CControlUI* Find(CPaintManagerUI& pm, std::string_view name) {
  return pm.FindControl(name);
}

void SetVisible(CPaintManagerUI& pm, std::string_view name, bool visible) {
  if (CControlUI* c = Find(pm, name)) c->SetVisible(visible);
}

// The text goes to any control, but the colour is set only on one derived from the label class.
void SetLabel(CPaintManagerUI& pm, std::string_view name, const std::string& text, uint32_t colour) {
  CControlUI* c = Find(pm, name);
  if (!c) return;
  // The state's words in the user's language ("就绪", "Ready").
  quorvel::app::SetI18nText(c, text);
  if (auto* label = dynamic_cast<zov::uikit::CLabelUI*>(c)) label->SetTextColor(colour);
}

// Every byte up to 0x20 counts as blank, and so does an empty text. The cast matters: where char
// is signed, the bytes of a Chinese character are negative and would pass for blanks.
bool AllBlank(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 0x20) return false;
  }
  return true;
}

class ProgramPanelHost final : public IAgentPanelHost {
 public:
  // On false `name` is left as it was. The map can hold an empty pointer for an id, which counts
  // as not found.
  bool FindStrategyName(int32_t strategy_id, std::string& name) override {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    auto it = context->strategies.find(strategy_id);
    if (it == context->strategies.end() || !it->second) return false;
    name = it->second->name;
    return true;
  }

  // Works in three steps: find the record under the lock, fetch the code without it, then lock
  // again to store the code. Holding the lock across GetCode would make every other user of the
  // context wait for the fetch.
  void ReloadStrategyCode(int32_t strategy_id) override {
    StrategyInfoPtr info;
    {
      auto context = T_UserContext::Instance();
      std::lock_guard lock(context->mutex);
      auto it = context->strategies.find(strategy_id);
      if (it == context->strategies.end() || !it->second) return;
      info = it->second;
    }
    auto center = CStrategyCenterClient::Instance();
    if (!center) return;
    std::string code, error;
    // A failed fetch or an empty answer leaves the code in memory as it was.
    if (!center->GetCode(strategy_id, info->apikey, code, error) || code.empty()) return;
    {
      auto context = T_UserContext::Instance();
      std::lock_guard lock(context->mutex);
      info->python_code = code;
    }
    spdlog::info("[AI Agent] Strategy code updated in memory, strategy_id={}", strategy_id);
  }
};

}  // namespace

// The one host is made on the first call and lasts until the program ends, so a panel may keep the
// reference.
IAgentPanelHost& ProgramAgentPanelHost() {
  static ProgramPanelHost host;
  return host;
}

// Returns at most max_bytes bytes of UTF-8 text. For "你好", six bytes, and a limit of 4, byte 4 is
// inside the second character; the cut steps back to its first byte at 3 and "你" is returned.
std::string CutAtCodePoint(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  size_t cut = max_bytes;
  // Step back over continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut));
}

// The role alone picks the style. `error` changes the text colour only for system lines and tool
// results; for the other roles it is just stored in the message.
AgentChatMessage MakeChatMessage(int32_t role, const std::string& text, bool error) {
  AgentChatMessage m;
  m.text = text;
  m.error = error;
  // Fills the fields that every role sets. Kind 1 is used for the user's own messages and 0 for
  // all the rest.
  auto set = [&m](int32_t kind, const char* label, uint32_t bubble, uint32_t border, uint32_t label_colour,
                  uint32_t text_colour) {
    m.kind = kind;
    // The chat view draws labels as given: they are translated here.
    m.label = quorvel::app::Tr(label);
    m.bubble_colour = bubble;
    m.border_colour = border;
    m.label_colour = label_colour;
    m.text_colour = text_colour;
  };
  switch (role) {
    case kRoleUser:
      set(1, "你", 0xFF3D5F9A, 0xFF5A82C4, 0xFF9BB8E8, 0xFFF5F8FF);
      break;
    case kRoleAgent:
      set(0, "AI", 0xFF3A3A52, 0xFF52527A, 0xFF7EB6FF, 0xFFE8E8F2);
      m.markdown = true;
      break;
    case kRoleSystem:
      set(0, "", 0, 0, 0xFF666680, error ? 0xFFFF9A9A : 0xFF7A7A90);
      m.mono = true;
      break;
    case kRoleThinking:
      set(0, "思考", 0xFF28283C, 0xFF3E3E58, 0xFF7878A0, 0xFF9090A8);
      break;
    case kRoleToolUse:
      set(0, "工具", 0xFF32324A, 0xFF4A4A68, 0xFF8888AA, 0xFFC8C8FF);
      break;
    case kRoleToolResult:
      set(0, "结果", 0xFF2E2E44, 0xFF444460, 0xFF8888AA, error ? 0xFFFF9A9A : 0xFFD0D0E0);
      break;
    // An unknown role is still shown, in the agent's bubble colours but without a label or
    // markdown.
    default:
      set(0, "", 0xFF3A3A52, 0xFF52527A, 0xFF888888, 0xFFE8E8F2);
      break;
  }
  return m;
}

// Drops carriage returns, folds each run of line feeds into one and trims line feeds and spaces at
// the end: "a\r\n\r\nb \n" becomes "a\nb". A run at the start is folded but not removed.
std::string NormalizeThinkingText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_feeds = false;
  for (char c : text) {
    // Skipped before in_feeds is reset, so the returns inside "\r\n\r\n" don't break the run into
    // two.
    if (c == '\r') continue;
    if (c == '\n') {
      if (!in_feeds) out.push_back('\n');
      in_feeds = true;
      continue;
    }
    in_feeds = false;
    out.push_back(c);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Folds neighbouring thinking entries into one; an entry of any other role between them starts a
// new one. The first entry of a run supplies the fields other than text and tag.
std::vector<AgentChatEntry> MergeThinkingEntries(const std::vector<AgentChatEntry>& entries) {
  std::vector<AgentChatEntry> out;
  out.reserve(entries.size());
  for (const AgentChatEntry& e : entries) {
    if (e.role == kRoleThinking && !out.empty() && out.back().role == kRoleThinking) {
      AgentChatEntry& prev = out.back();
      // An entry may repeat the whole text so far or bring only a new piece. After "ab", "abc"
      // replaces it; a following "b" is already contained and is dropped; "d" is appended, giving
      // "abcd".
      if (e.text.size() >= prev.text.size() && e.text.compare(0, prev.text.size(), prev.text) == 0) {
        prev.text = e.text;
      } else if (prev.text.find(e.text) == std::string::npos) {
        prev.text += e.text;
      }
      // One streaming entry is enough to mark the merged one, which ChatMessagesFor then labels as
      // still thinking.
      if (e.tag == "__streaming_thinking__") prev.tag = e.tag;
      continue;
    }
    out.push_back(e);
  }
  return out;
}

// Merging comes before the limit is applied, so a long run of thinking pieces uses up one place
// among the shown entries instead of many.
std::vector<AgentChatMessage> ChatMessagesFor(const std::vector<AgentChatEntry>& transcript) {
  std::vector<AgentChatEntry> entries = MergeThinkingEntries(transcript);
  // The sizes are unsigned, so the subtraction is made only when it can't wrap below zero.
  const size_t first = entries.size() > kChatShownEntries ? entries.size() - kChatShownEntries : 0;
  std::vector<AgentChatMessage> messages;
  messages.reserve(entries.size() - first);
  for (size_t i = first; i < entries.size(); ++i) {
    const AgentChatEntry& e = entries[i];
    std::string text = e.role == kRoleThinking ? NormalizeThinkingText(e.text) : e.text;
    // The suffix is added after the cut, so the shown text can be longer than kChatTextCutBytes by
    // the suffix's length.
    if (text.size() > kChatTextCutBytes) text = CutAtCodePoint(text, kChatTextCutBytes) + kTruncatedSuffix;
    // Tested after normalising, so a thinking entry of line feeds alone disappears too. Skipped
    // entries still count towards the limit, so fewer messages than the limit may come out.
    if (AllBlank(text)) continue;
    AgentChatMessage m = MakeChatMessage(e.role, text, e.error);
    const bool streaming = e.tag == "__streaming__" || e.tag == "__streaming_thinking__";
    // Agent text is drawn plain while it streams and when it is over the markdown size. Once the
    // entry has lost its streaming tag, a text within the size gets markdown on the next refresh.
    if (e.role == kRoleAgent && (streaming || text.size() > kChatMarkdownMaxBytes)) m.markdown = false;
    if (e.role == kRoleAgent && e.tag == "__streaming__") m.label = quorvel::app::Tr("AI · 生成中");
    if (e.role == kRoleThinking && e.tag == "__streaming_thinking__") m.label = quorvel::app::Tr("思考中");
    messages.push_back(std::move(m));
  }
  return messages;
}

// A null clock selects the system clock. A clock passed in is not owned and must outlive the
// panel.
BacktestAgentPanel::BacktestAgentPanel(IAgentPanelHost& host, const zov::IClock* clock)
    : host_(host), clock_(clock ? clock : &zov::SystemClock::Instance()) {}

// The cast keeps the low 32 bits, so the value wraps after about 49.7 days. Only differences
// should be used: in unsigned 32-bit arithmetic 0x10 - 0xFFFFFFF0 still gives 32.
uint32_t BacktestAgentPanel::TickMs() const {
  return static_cast<uint32_t>(clock_->SteadyMs());
}

// Called once from the owner's constructor before notifications are connected, so the config is
// loaded by the time a click asks for it. The log tells only whether a key is set.
void BacktestAgentPanel::InitAgentSessionManager(void* main_window, AgentSessionManager& manager) {
  manager.SetOwnerWindow(main_window);
  manager.LoadConfig();
  spdlog::info("[AI Agent] System initialized, api_key configured={}", manager.Config().IsConfigured());
}

void BacktestAgentPanel::SwitchToAgentPanel(CPaintManagerUI& pm, bool show) {
  spdlog::info("[AI Agent] SwitchToAgentPanel show_agent={}", show);
  CControlUI* agent = Find(pm, "bt.panel.aiagent");
  // Returns before anything is hidden; otherwise the log panel would vanish with nothing in its
  // place.
  if (!agent) {
    spdlog::warn("[AI Agent] bt.panel.aiagent not found, skip panel switch");
    return;
  }
  SetVisible(pm, "bt.panel.stgylog", !show);
  agent->SetVisible(show);
  // These controls belong to the log tab, so they follow the log panel's visibility.
  for (const char* name :
       {"bt.stgylog.wrap", "bt.stgylog.tslevel", "bt.stgylog.sysfilter", "bt.backtest.clear.log"}) {
    SetVisible(pm, name, !show);
  }
  if (CControlUI* tab = Find(pm, "bt.tab.stgylog")) tab->SetBkColor(show ? kTabIdle : kTabActive);
  if (CControlUI* tab = Find(pm, "bt.tab.aiagent")) tab->SetBkColor(show ? kTabActive : kTabIdle);
}

// An empty model is shown as the default name, but the manager's config isn't changed until the
// user saves.
void BacktestAgentPanel::FillAgentSetupControls(CPaintManagerUI& pm, const AgentConfig& config) {
  if (CControlUI* c = Find(pm, "ai_agent.apikey")) c->SetText(config.api_key);
  if (CControlUI* c = Find(pm, "ai_agent.apiurl")) c->SetText(config.base_url);
  if (CControlUI* c = Find(pm, "ai_agent.model"))
    c->SetText(config.model.empty() ? kDefaultModel : config.model);
}

// Starts from a copy of the given config, so a field whose control is missing keeps its old value.
// An emptied key or address box does overwrite the field; only an empty model is replaced by the
// default.
AgentConfig BacktestAgentPanel::ReadAgentSetupControls(CPaintManagerUI& pm, AgentConfig config) {
  if (CControlUI* c = Find(pm, "ai_agent.apikey")) config.api_key = c->GetText();
  if (CControlUI* c = Find(pm, "ai_agent.apiurl")) config.base_url = c->GetText();
  if (CControlUI* c = Find(pm, "ai_agent.model")) {
    config.model = c->GetText();
    if (config.model.empty()) config.model = kDefaultModel;
  }
  return config;
}

void BacktestAgentPanel::RefreshAgentChatLog(CPaintManagerUI& pm, AgentSessionManager& manager,
                                             int32_t strategy_id) {
  try {
    CControlUI* control = Find(pm, "ai_agent.chatlog");
    // GetInterface gives an untyped pointer, so the name asked for must match the type in the
    // cast. With no control or no such interface there is nothing to refresh.
    auto* view = control ? static_cast<IAgentChatView*>(control->GetInterface("IAgentChatView")) : nullptr;
    if (!view) return;
    // Read before the copy: what the reader thread adds meanwhile is newer
    // than the revision kept and shows on the next tick.
    const uint64_t revision = manager.GetSessionRevision(strategy_id);
    view->SetMessages(ChatMessagesFor(manager.GetSessionTranscript(strategy_id)));
    view->KeepScrolledToBottom();
    // Reached only after the view has taken the messages. If a refresh of a ready session fails,
    // the old revision stays and the next tick tries again.
    shown_revision_[strategy_id] = revision;
  } catch (const std::exception& e) {
    spdlog::error("[AI Agent] RefreshAgentChatLog exception: {}", e.what());
  } catch (...) {
    spdlog::error("[AI Agent] RefreshAgentChatLog unknown exception");
  }
}

void BacktestAgentPanel::UpdateAgentStatusLabel(CPaintManagerUI& pm, AgentSessionManager& manager,
                                                int32_t strategy_id) {
  struct StateText {
    const char* text;
    uint32_t colour;
  };
  // The state number is the index, so the order of the rows must follow the state values: 3 shows
  // "思考中...", while -1 or 6 gets an empty grey label.
  static const StateText kStates[] = {{"未启动", 0xFF888888}, {"启动中...", 0xFFFFCC00},
                                      {"就绪", 0xFF50C878},   {"思考中...", 0xFF6CB6FF},
                                      {"出错", 0xFFFF6B6B},   {"已关闭", 0xFF888888}};
  const int32_t state = manager.GetSessionState(strategy_id);
  const StateText shown = state >= 0 && state <= 5 ? kStates[state] : StateText{"", 0xFF888888};
  SetLabel(pm, "ai_agent.status", shown.text, shown.colour);
  if (CControlUI* tokens = Find(pm, "ai_agent.tokens")) {
    int64_t in = 0, out = 0;
    manager.GetTokenUsage(strategy_id, in, out);
    // The label is cleared only when both counts are zero; 0 in and 5 out still shows "in:0
    // out:5".
    tokens->SetText(in > 0 || out > 0 ? fmt::format("in:{} out:{}", in, out) : std::string());
  }
}

// A click that threw is logged and still reported as handled.
bool BacktestAgentPanel::HandleAgentButtonClick(std::string_view name, CPaintManagerUI& pm,
                                                AgentSessionManager& manager, int32_t current_id) {
  try {
    return HandleClick(name, pm, manager, current_id);
  } catch (const std::exception& e) {
    spdlog::error("[AI Agent] HandleAgentButtonClick exception: {}", e.what());
  } catch (...) {
    spdlog::error("[AI Agent] HandleAgentButtonClick unknown exception");
  }
  return true;
}

// Finds the action by control name and returns false only for a name it doesn't know. Actions that
// can't go ahead, for example with no strategy selected, still return true.
bool BacktestAgentPanel::HandleClick(std::string_view name, CPaintManagerUI& pm, AgentSessionManager& manager,
                                     int32_t current_id) {
  std::string strategy_name;
  if (name == "bt.tab.aiagent") {
    spdlog::info("[AI Agent] bt.tab.aiagent clicked, strategy_id={}", current_id);
    SwitchToAgentPanel(pm, true);
    if (manager.Config().IsConfigured()) {
      if (current_id > 0) {
        // Only an idle session is started, so coming back to the tab shows a running conversation
        // without restarting it.
        if (manager.GetSessionState(current_id) == kStateIdle && Known(current_id, strategy_name)) {
          manager.StartAgent(current_id, strategy_name);
        }
        RefreshAgentChatLog(pm, manager, current_id);
        UpdateAgentStatusLabel(pm, manager, current_id);
      }
    } else {
      // Without a usable config no agent is started; the setup form opens, filled with what is
      // there.
      SetVisible(pm, "ai_agent.setup", true);
      FillAgentSetupControls(pm, manager.Config());
    }
    return true;
  }
  if (name == "bt.tab.stgylog") {
    SwitchToAgentPanel(pm, false);
    return true;
  }
  if (name == "ai_agent.btn.close") {
    if (current_id > 0) {
      manager.DestroySessionSync(current_id, false);
      spdlog::info("[AI Agent] Agent closed by user, strategy_id={}", current_id);
    }
    SwitchToAgentPanel(pm, false);
    return true;
  }
  if (name == "ai_agent.btn.settings") {
    if (CControlUI* setup = Find(pm, "ai_agent.setup")) {
      if (setup->IsVisible()) {
        setup->SetVisible(false);
      } else {
        // Opening the form loads the manager's config again, so edits left unsaved when it was
        // last closed are lost.
        setup->SetVisible(true);
        FillAgentSetupControls(pm, manager.Config());
      }
    }
    return true;
  }
  if (name == "ai_agent.btn.save_config") {
    // Without the key box the form isn't the expected one, so nothing is read or saved.
    if (!Find(pm, "ai_agent.apikey")) {
      spdlog::error("[AI Agent] save_config: apikey edit control not found");
      return true;
    }
    const AgentConfig previous = manager.Config();
    const AgentConfig next = ReadAgentSetupControls(pm, previous);
    spdlog::info("[AI Agent] save_config: api_key.len={} base_url={} model={} (prev_model={}) strategy_id={}",
                 next.api_key.size(), next.base_url, next.model, previous.model, current_id);
    // The new config takes effect in memory first; if writing it fails, the agent started below
    // still uses it and only an error is logged.
    manager.SetConfig(next);
    if (!manager.SaveConfig()) spdlog::error("[AI Agent] save_config: SaveConfig failed");
    SetVisible(pm, "ai_agent.setup", false);
    SwitchToAgentPanel(pm, true);
    // The settings are kept even when no strategy is selected; only the start of an agent needs
    // one.
    if (current_id < 1) {
      spdlog::warn("[AI Agent] save_config: no strategy selected (current_backtest_id=0)");
      return true;
    }
    if (Known(current_id, strategy_name)) {
      // Starts the agent whatever state the session is in, unlike the tab and the send button,
      // which do so only from idle.
      manager.StartAgent(current_id, strategy_name);
    } else {
      spdlog::warn("[AI Agent] save_config: strategy_id={} not found in strategy_map", current_id);
    }
    RefreshAgentChatLog(pm, manager, current_id);
    UpdateAgentStatusLabel(pm, manager, current_id);
    return true;
  }
  if (name == "ai_agent.btn.send") {
    CControlUI* input = Find(pm, "ai_agent.input");
    if (!input || current_id < 1) return true;
    const std::string text = input->GetText();
    if (text.empty()) return true;
    if (manager.GetSessionState(current_id) == kStateIdle && Known(current_id, strategy_name)) {
      if (!manager.StartAgent(current_id, strategy_name)) return true;  // the input keeps its text
    }
    // The box is emptied only once the text was accepted, so a refused message stays there for
    // another try.
    if (manager.SendUserText(current_id, text)) {
      input->SetText("");
      RefreshAgentChatLog(pm, manager, current_id);
    }
    return true;
  }
  if (name == "ai_agent.btn.stop") {
    // With no session for the strategy there is nothing to interrupt and the click is simply used
    // up.
    if (IAgentProcess* process = manager.FindSession(current_id)) process->Interrupt();
    return true;
  }
  // Pairs each button with the action name RunQuickAction expects; a new quick button needs only a
  // row here, since its "ai_agent." prefix already lets its clicks through.
  static const std::pair<std::string_view, const char*> kQuickActions[] = {
      {"ai_agent.btn.analyze", "analyze"},   {"ai_agent.btn.optimize", "optimize"},
      {"ai_agent.btn.backtest", "backtest"}, {"ai_agent.btn.risk", "risk"},
      {"ai_agent.btn.report", "report"},     {"ai_agent.btn.fix", "fix"}};
  for (const auto& [button, action] : kQuickActions) {
    if (name == button) {
      manager.RunQuickAction(current_id, action);
      RefreshAgentChatLog(pm, manager, current_id);
      return true;
    }
  }
  // Clearing goes through StartAgent without a look at the state; the chat is then redrawn from
  // whatever transcript the manager holds.
  if (name == "ai_agent.btn.clear") {
    if (Known(current_id, strategy_name)) manager.StartAgent(current_id, strategy_name);
    RefreshAgentChatLog(pm, manager, current_id);
    return true;
  }
  return false;
}

// Return in the input box acts as a click on the send button and so gets the same checks and
// exception handling. False tells the caller that the event came from another control.
bool BacktestAgentPanel::HandleAgentInputEvent(std::string_view name, CPaintManagerUI& pm,
                                               AgentSessionManager& manager, int32_t current_id) {
  if (name != "ai_agent.input") return false;
  return HandleAgentButtonClick("ai_agent.btn.send", pm, manager, current_id);
}

void BacktestAgentPanel::NotifyAgentBacktestFinished(int32_t strategy_id, AgentSessionManager& manager) {
  manager.SendBacktestResult(strategy_id);
}

// Polling and code reloads run on every tick, even with the panel hidden or no strategy selected;
// only the drawing below depends on those.
void BacktestAgentPanel::TickAgentUI(CPaintManagerUI& pm, AgentSessionManager& manager, int32_t current_id) {
  try {
    manager.PollSessions();
    for (int32_t id : manager.TakeCodeModifiedStrategies()) host_.ReloadStrategyCode(id);
    CControlUI* panel = Find(pm, "bt.panel.aiagent");
    if (!panel || !panel->IsVisible() || current_id <= 0) return;
    UpdateAgentStatusLabel(pm, manager, current_id);
    const int32_t state = manager.GetSessionState(current_id);
    // operator[] adds a zero entry for a strategy not seen before, so its first tick needs no
    // special case.
    const int32_t previous = previous_state_[current_id];
    previous_state_[current_id] = state;
    if (state == kStateBusy) {
      const uint64_t revision = manager.GetSessionRevision(current_id);
      const uint32_t now = TickMs();
      // While busy, the chat is redrawn at most once per kBusyRefreshMs. A change that comes too
      // early isn't lost: its revision stays unequal to the shown one, so a later tick or the
      // ready branch draws it.
      if (revision != shown_revision_[current_id] && now - busy_refresh_ms_[current_id] >= kBusyRefreshMs) {
        busy_refresh_ms_[current_id] = now;
        shown_revision_[current_id] = revision;
        RefreshAgentChatLog(pm, manager, current_id);
      }
    } else if (state == kStateReady && (previous == kStateBusy || manager.GetSessionRevision(current_id) !=
                                                                      shown_revision_[current_id])) {
      // A short turn can begin and end between two ticks; its answer shows all the same.
      RefreshAgentChatLog(pm, manager, current_id);
    }
  } catch (const std::exception& e) {
    spdlog::error("[AI Agent] TickAgentUI exception: {}", e.what());
  } catch (...) {
    spdlog::error("[AI Agent] TickAgentUI unknown exception");
  }
}

}  // namespace quorvel::agent
