// The agent page's commands and the settings view it edits.
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

#include "agent/core/tool_inputs.h"
#include "agent/global/global_agent_manager.h"
#include "agent/tools/host_tools.h"
#include "net/user_context.h"

namespace quorvel::agent {

using quorvel::net::kRunLiveTrading;
using quorvel::net::kRunPaperTrading;

using json = nlohmann::json;

namespace {

// Stands in for the stored key in what the page receives, and is recognised when the page sends it
// back.
constexpr const char* kMaskedKey = "********";

// A value of another type is treated like a missing one, so a malformed field yields the fallback
// instead of a json exception.
std::string TextOf(const json& cmd, const char* key, const std::string& fallback = {}) {
  auto it = cmd.find(key);
  return it != cmd.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Only a literal JSON true counts; the string "true" or the number 1 reads as false, which matters
// for the trading grants read through here.
bool BoolOf(const json& cmd, const char* key) {
  auto it = cmd.find(key);
  return it != cmd.end() && it->is_boolean() && it->get<bool>();
}

// "strategy_id" of "create": numbers cut to an int, strings read like stoi; anything else 0.
int32_t StrategyIdOf(const json& cmd) {
  auto it = cmd.find("strategy_id");
  if (it == cmd.end()) return 0;
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  if (it->is_number_integer() || it->is_number_unsigned() || it->is_number_float()) {
    const double v = it->get<double>();
    // The bound is kMax + 1 because the cast drops the fraction: 2147483647.5 still fits as
    // 2147483647, while 2147483648 gives 0. NaN and out-of-range values must not reach the cast,
    // where they would be undefined.
    return std::isfinite(v) && v >= kMin && v < kMax + 1.0 ? static_cast<int32_t>(v) : 0;
  }
  if (it->is_string()) {
    try {
      // stoi accepts trailing text, so "12abc" gives 12; it throws for text without a leading
      // number and for numbers outside int.
      return std::stoi(it->get<std::string>());
    } catch (const std::exception&) {
      return 0;
    }
  }
  return 0;
}

// An interpreter the page names must be a real program file, given by its full path.
bool IsAcceptablePythonPath(const std::string& path) {
  if (path.empty()) return true;  // no preference: the next start searches
  if (path.front() != '/') return false;
  struct stat st {};
  // A directory usually carries execute bits too, hence the regular-file test. The mode bits say
  // that somebody may execute the file, while access asks whether this process's user may.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 && ::access(path.c_str(), X_OK) == 0;
}

CreateAgentRequest ReadCreateRequest(const json& cmd) {
  CreateAgentRequest request;
  request.name = TextOf(cmd, "name");
  request.preset = TextOf(cmd, "preset", "general");
  request.panel = TextOf(cmd, "panel");
  request.strategy_id = StrategyIdOf(cmd);
  request.trading_style = TextOf(cmd, "trading_style");
  request.auto_trade = BoolOf(cmd, "auto_trade");
  request.grant_confirmed = BoolOf(cmd, "grant_confirmed");
  return request;
}

// Presets without an id are left out.
std::vector<ModelPreset> ReadModelPresets(const json& list) {
  std::vector<ModelPreset> presets;
  for (const json& p : list) {
    if (!p.is_object() || !p.contains("id") || !p["id"].is_string() || p["id"].get<std::string>().empty())
      continue;
    ModelPreset preset;
    preset.id = p["id"];
    // A preset without a label shows its id instead.
    preset.label = TextOf(p, "label", preset.id);
    preset.base = TextOf(p, "base");
    presets.push_back(std::move(preset));
  }
  return presets;
}

}  // namespace

json GlobalAgentManager::BuildConfigJson() const {
  json presets = json::array();
  for (const auto& p : api_settings_.model_presets)
    presets.push_back({{"id", p.id}, {"label", p.label}, {"base", p.base}});
  // The real key is not included; the page only learns whether one is set, from the mask or an
  // empty string.
  return {{"api_key", api_settings_.api_key.empty() ? "" : kMaskedKey},
          {"base_url", api_settings_.base_url},
          {"model", api_settings_.model},
          {"python_exe", api_settings_.python_exe},
          {"model_presets", presets}};
}

bool GlobalAgentManager::SaveConfig() {
  const bool ok = SaveAgentConfig(AgentConfigPath(), api_settings_);
  if (!ok) spdlog::error("[GlobalAgent] SaveConfig failed: {}", AgentConfigPath());
  return ok;
}

void GlobalAgentManager::ApplyPythonExeSetting(const std::string& python_exe) {
  SetPreferredPython(python_exe);
}

void GlobalAgentManager::ListTraderStrategies(const std::string& requested) {
  // Any value other than "live" falls back to the paper panel, so the run type and the texts below
  // always agree on one of the two.
  const std::string panel = requested == "live" ? "live" : "paper";
  const int32_t wanted = panel == "live" ? kRunLiveTrading : kRunPaperTrading;
  json list = json::array();
  {
    auto context = T_UserContext::Instance();
    // Held only while the entries are copied into list; the grant texts are built after this block
    // releases it.
    std::lock_guard lock(context->mutex);
    for (const auto& [id, info] : context->strategies) {
      if (!info || info->run_type != wanted) continue;
      list.push_back({{"id", id},
                      {"name", info->name},
                      {"status", info->run_status},
                      {"market", StrategyMarketLabel(id, info->market_type, info->python_code)}});
    }
  }
  // What ticking the option would grant on each (the lookup takes the context's lock itself).
  for (json& item : list) {
    StrategyRef ref;
    const int32_t id = item["id"].get<int32_t>();
    // A strategy that can no longer be looked up stays in the list, just without a grant_text.
    if (LookupStrategy(id, ref)) item["grant_text"] = TraderGrantText(panel, id, ref);
  }
  PushToPage({{"type", "trader_strategies"}, {"panel", panel}, {"strategies", list}});
}

// Applies only to agents of the "trader" preset. Confirmation is needed solely to switch the grant
// on for a live panel; revoking it, or granting it on paper, goes through without.
void GlobalAgentManager::SetTraderAutoTrade(const std::string& id, bool on, bool confirmed) {
  auto it = std::find_if(agents_.begin(), agents_.end(), [&](const auto& e) { return e.id == id; });
  if (it == agents_.end() || it->preset != "trader") {
    PushError(id, "只有智能体交易员可以授权自动交易");
    return;
  }
  const bool live = it->panel == "live";
  if (on && live && !confirmed) {
    PushError(id, "实盘自动交易须先确认授权内容，未授权");
    return;
  }
  it->auto_trade = on;
  SaveAgentsMeta();
  PushAgentsList();
  StrategyRef ref;
  // If the strategy is not found, the grant stays in force and the message simply lacks its
  // description.
  const std::string grant =
      LookupStrategy(it->strategy_id, ref) ? TraderGrantText(it->panel, it->strategy_id, ref) : std::string();
  PushSystem(id, !on    ? "已撤销自动交易授权。Agent 仍可查看策略数据。"
                 : live ? "已授权实盘自动交易：" + grant + "可随时撤销授权。"
                        : "已授权模拟盘自动交易：" + grant + "可随时撤销授权。");
}

// Unknown agents, other presets and unknown styles are ignored without a message. Choosing the
// current style again also returns early, so it causes no save and no system line.
void GlobalAgentManager::SetTraderStyle(const std::string& id, const std::string& style) {
  auto it = std::find_if(agents_.begin(), agents_.end(), [&](const auto& e) { return e.id == id; });
  if (it == agents_.end() || it->preset != "trader") return;
  if (style != "dip" && style != "trend" && style != "mixed") return;
  if (style == it->trading_style) return;
  it->trading_style = style;
  SaveAgentsMeta();
  PushAgentsList();
  PushSystem(id, "交易风格已切换为" + TradingStyleLabel(style));
}

// The page's settings: a changed model or endpoint ends the running agents
// (in the background); the next message starts them on the new one.
void GlobalAgentManager::SaveConfigFromPage(const json& cmd, const std::string& selected) {
  // Copied before the edits below, because the comparison that decides whether agents must restart
  // needs the former values.
  const std::string old_model = api_settings_.model;
  const std::string old_base = api_settings_.base_url;
  // A page that did not touch the key returns the mask; storing it would replace the real key with
  // asterisks. An empty string is stored, and so clears the key.
  if (cmd.contains("api_key") && cmd["api_key"].is_string() && cmd["api_key"] != kMaskedKey) {
    api_settings_.api_key = cmd["api_key"].get<std::string>();
  }
  if (cmd.contains("base_url") && cmd["base_url"].is_string()) api_settings_.base_url = cmd["base_url"];
  if (cmd.contains("model") && cmd["model"].is_string()) api_settings_.model = cmd["model"];
  if (cmd.contains("python_exe")) {
    // get throws on anything but a string; HandleJsCommand has already refused such commands
    // before dispatching here.
    api_settings_.python_exe = cmd["python_exe"].get<std::string>();
    ApplyPythonExeSetting(api_settings_.python_exe);
  }
  // Replaces the whole list rather than merging, so an empty array removes the presets.
  if (cmd.contains("model_presets") && cmd["model_presets"].is_array())
    api_settings_.model_presets = ReadModelPresets(cmd["model_presets"]);
  SaveConfig();
  PushToPage({{"type", "config"}, {"config", BuildConfigJson()}});
  if (api_settings_.model != old_model || api_settings_.base_url != old_base) {
    // The processes are moved out and the map is emptied before any status is pushed, so lookups
    // no longer find them. The ids are kept separately because the map keys vanish with clear.
    std::vector<std::unique_ptr<IAgentProcess>> taken;
    std::vector<std::string> ids;
    for (auto& [id, p] : processes_) {
      taken.push_back(std::move(p));
      ids.push_back(id);
    }
    processes_.clear();
    for (const auto& id : ids) PushStatus(id);
    if (!taken.empty()) {
      // The thread owns the processes outright, so the detached shutdown touches no member of the
      // manager and the caller does not wait for it.
      std::thread([processes = std::move(taken)]() mutable {
        for (auto& p : processes) p->Shutdown();
        processes.clear();
      }).detach();
    }
    PushSystem(selected, "已切换模型：" + api_settings_.model + "。请重新发送一条消息以连接新模型。");
  } else {
    PushSystem(selected, "配置已保存");
  }
  StartPythonProbe();
}

// Entry point for the page's JSON commands: checks the text, then dispatches on "op". An unknown
// or missing op matches no branch and does nothing.
void GlobalAgentManager::HandleJsCommand(const std::string& text) {
  // With exceptions turned off, bad JSON comes back as a discarded value, which must be tested
  // before any other access.
  json cmd = json::parse(text, nullptr, false);
  if (cmd.is_discarded()) {
    spdlog::warn("[GlobalAgent] bad host command: {}", "parse error");
    return;
  }
  if (!cmd.is_object()) {
    spdlog::warn("[GlobalAgent] bad host command: {}", "not an object");
    return;
  }
  // The interpreter a command names runs programs: refuse anything but a real executable file.
  for (const char* key : {"python_exe"}) {
    // Done for every op before dispatch, so the branches below may read python_exe as a string
    // without checking it again. An empty string passes and means no preference.
    auto it = cmd.find(key);
    if (it != cmd.end() && (!it->is_string() || !IsAcceptablePythonPath(it->get<std::string>()))) {
      spdlog::warn("[GlobalAgent] bad host command: {}", "python_exe is not an executable file");
      return;
    }
  }
  const std::string op = TextOf(cmd, "op");
  // The default target for commands that carry no agent_id. It is a copy, so it keeps its value if
  // active_agent_id_ changes while the command runs.
  const std::string selected = active_agent_id_;
  if (op == "ready") {
    BuildUiSnapshot();
  } else if (op == "create") {
    CreateAgent(ReadCreateRequest(cmd));
  } else if (op == "set_trader_auth") {
    SetTraderAutoTrade(TextOf(cmd, "agent_id", selected), BoolOf(cmd, "auto_trade"),
                       BoolOf(cmd, "confirmed"));
  } else if (op == "set_trader_style") {
    SetTraderStyle(TextOf(cmd, "agent_id", selected), TextOf(cmd, "trading_style"));
  } else if (op == "list_trader_strategies") {
    ListTraderStrategies(TextOf(cmd, "panel", "paper"));
  } else if (op == "close") {
    // No fallback to the selected agent here: a close without an id must not end whichever agent
    // happens to be open.
    CloseAgent(TextOf(cmd, "agent_id"), false);
  } else if (op == "send") {
    SendAgentMessage(TextOf(cmd, "agent_id", selected), TextOf(cmd, "text"));
  } else if (op == "interrupt") {
    if (IAgentProcess* p = FindProcess(TextOf(cmd, "agent_id", selected))) p->Interrupt();
  } else if (op == "select") {
    const std::string id = TextOf(cmd, "agent_id");
    active_agent_id_ = id;
    SaveAgentsMeta();
    PushAgentsList();
    PushStatus(id);
  } else if (op == "set_dock") {
    const std::string mode = TextOf(cmd, "mode", "docked");
    SetDockMode(mode == "expanded" ? DockMode::kExpanded
                : mode == "hidden" ? DockMode::kHidden
                                   : DockMode::kDocked);
  } else if (op == "get_config") {
    PushToPage({{"type", "config"}, {"config", BuildConfigJson()}});
  } else if (op == "browse_python") {
    if (!python_picker_) return;
    const std::optional<std::string> chosen = python_picker_();
    if (!chosen) return;
    // The picked path is not part of the command and so bypassed the check above. Empty is refused
    // separately because IsAcceptablePythonPath accepts it as no preference.
    if (chosen->empty() || !IsAcceptablePythonPath(*chosen)) {
      PushError(selected, "所选文件不是可执行的 Python 解释器：" + *chosen);
      return;
    }
    api_settings_.python_exe = *chosen;
    ApplyPythonExeSetting(api_settings_.python_exe);
    SaveConfig();
    PushToPage({{"type", "config"}, {"config", BuildConfigJson()}});
  } else if (op == "check_python_env" || op == "install_agent_deps") {
    // Applied before the worker starts, so that the preferred interpreter is already set by then.
    // This branch does not write the config file itself.
    if (cmd.contains("python_exe")) {
      api_settings_.python_exe = cmd["python_exe"].get<std::string>();
      ApplyPythonExeSetting(api_settings_.python_exe);
    }
    if (op == "check_python_env") {
      StartPythonProbe();
    } else {
      InstallAgentDeps();
    }
  } else if (op == "save_config") {
    SaveConfigFromPage(cmd, selected);
  } else if (op == "rename") {
    const std::string id = TextOf(cmd, "agent_id");
    for (auto& e : agents_) {
      if (e.id == id) {
        // A command without a name sets an empty one, since TextOf falls back to the empty string.
        e.name = TextOf(cmd, "name");
        break;
      }
    }
    SaveAgentsMeta();
    PushAgentsList();
  }
}

}  // namespace quorvel::agent
