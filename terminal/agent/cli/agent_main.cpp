// quorvel-agent (--strategy N | --global NAME [--trader paper|live --bind N
//               --auto-trade]) [--login NAME] [--server HOST[:PORT]]
//
// Talks to an agent from the command line the way the terminal does: logs
// in, starts a strategy's agent session or a docked global agent, sends each
// line of standard input as a user message and prints the transcript's
// entries as they change. Questions of consent are asked as y/N and answered
// by the next input line.
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

#include "agent/global/global_agent_manager.h"
#include "agent/process/agent_runtime_process.h"
#include "agent/session/agent_session_manager.h"
#include "net/user_context.h"
#include "terminal_link.h"
#include "zov/log_setup.h"

namespace {

namespace agent = quorvel::agent;
namespace cli = quorvel::agent::cli;

struct Options {
  int strategy_id = 0;
  std::string global_name;
  std::string trader_panel;
  int bind = 0;
  bool auto_trade = false;
  std::string login;
  std::string server;
};

int Usage(const std::string& error = {}) {
  if (!error.empty()) std::cerr << "quorvel-agent: " << error << "\n";
  std::cerr
      << "usage: quorvel-agent (--strategy N | --global NAME [--trader paper|live --bind N --auto-trade])\n"
         "                     [--login NAME] [--server HOST[:PORT]]\n"
         "  --strategy N    the agent session of strategy N\n"
         "  --global NAME   the docked global agent of that name (made when missing)\n"
         "  --trader PANEL  make it a trader bound to strategy --bind on that page\n"
         "  --auto-trade    let the trader place orders by itself\n"
         "  --login NAME    log in as NAME; the password is the first input line\n"
         "Each further input line is one message; end of input ends the program.\n";
  return 2;
}

bool ParseArgs(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc && error.empty(); ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return {};
      }
      return argv[++i];
    };
    auto number = [&](int& out) {
      const std::string v = value();
      try {
        out = std::stoi(v);
      } catch (const std::exception&) {
        if (error.empty()) error = "bad " + arg + " \"" + v + "\"";
      }
    };
    if (arg == "--strategy") {
      number(o.strategy_id);
    } else if (arg == "--global") {
      o.global_name = value();
    } else if (arg == "--trader") {
      o.trader_panel = value();
    } else if (arg == "--bind") {
      number(o.bind);
    } else if (arg == "--auto-trade") {
      o.auto_trade = true;
    } else if (arg == "--login") {
      o.login = value();
    } else if (arg == "--server") {
      o.server = value();
    } else if (arg == "-h" || arg == "--help") {
      error = " ";
    } else {
      error = "unknown argument \"" + arg + "\"";
    }
  }
  if (error.empty() && (o.strategy_id > 0) == !o.global_name.empty())
    error = "give either --strategy N or --global NAME";
  if (error.empty() && !o.trader_panel.empty() && (o.global_name.empty() || o.bind <= 0))
    error = "--trader needs --global NAME and --bind N";
  return error.empty();
}

// Standard input read on its own thread: messages and y/N answers alike.
class InputLines {
 public:
  InputLines() {
    std::thread([this] {
      std::string line;
      while (std::getline(std::cin, line)) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
        cv_.notify_all();
      }
      std::lock_guard lock(mutex_);
      ended_ = true;
      cv_.notify_all();
    }).detach();  // a blocked read must not hold the exit
  }
  bool TryTake(std::string& line) {
    std::lock_guard lock(mutex_);
    if (lines_.empty()) return false;
    line = std::move(lines_.front());
    lines_.pop_front();
    return true;
  }
  // Waits for the next line (y/N answers); false at end of input.
  bool Take(std::string& line) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return !lines_.empty() || ended_; });
    if (lines_.empty()) return false;
    line = std::move(lines_.front());
    lines_.pop_front();
    return true;
  }
  bool Drained() {
    std::lock_guard lock(mutex_);
    return ended_ && lines_.empty();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> lines_;
  bool ended_ = false;
};

const char* RoleMark(int32_t role) {
  switch (role) {
    case agent::kRoleUser:
      return "[你]";
    case agent::kRoleAgent:
      return "[AI]";
    case agent::kRoleThinking:
      return "[思考]";
    case agent::kRoleToolUse:
      return "[工具]";
    case agent::kRoleToolResult:
      return "[结果]";
    default:
      return "[系统]";
  }
}

// Prints entries that are new or changed; open streaming entries wait.
class TranscriptPrinter {
 public:
  void Print(const std::vector<agent::AgentChatEntry>& log) {
    for (size_t i = 0; i < log.size(); ++i) {
      const auto& e = log[i];
      if (e.tag == "__streaming__" || e.tag == "__streaming_thinking__") continue;
      if (i < shown_.size() && shown_[i] == e.text) continue;
      if (shown_.size() <= i) shown_.resize(i + 1);
      shown_[i] = e.text;
      std::cout << RoleMark(e.role) << (e.error ? "[!] " : " ") << e.text << "\n" << std::flush;
    }
  }

 private:
  std::vector<std::string> shown_;
};

// The global agent of that name (the last one, when several share it), made
// when there is none (a trader when a panel is named); "" when it cannot be made.
std::string EnsureGlobalAgent(agent::GlobalAgentManager& globals, const Options& o) {
  const auto find = [&] {
    std::string id;
    for (const auto& e : globals.Agents()) {
      if (e.name == o.global_name) id = e.id;
    }
    return id;
  };
  if (std::string id = find(); !id.empty()) return id;
  agent::CreateAgentRequest request;
  request.name = o.global_name;
  if (!o.trader_panel.empty()) {
    request.preset = "trader";
    request.panel = o.trader_panel;
    request.strategy_id = o.bind;
    request.auto_trade = o.auto_trade;
    request.grant_confirmed = o.auto_trade;  // the flag typed on the command line is the user's word
  }
  globals.CreateAgent(request);
  return find();
}

// Sends the input's lines one at a time as the agent is ready, printing the
// transcript as it grows, until the input is drained (0) or the agent failed (1).
int Converse(InputLines& input, const std::function<agent::IAgentProcess*()>& process,
             const std::function<bool(const std::string&)>& send, const std::function<void()>& poll,
             bool global) {
  TranscriptPrinter printer;
  std::string pending;
  int exit_code = 0;
  for (;;) {
    poll();
    agent::IAgentProcess* p = process();
    if (p) printer.Print(p->CopyTranscript());
    const int32_t state = p ? p->State() : agent::kStateIdle;
    if (state == agent::kStateError) {
      exit_code = 1;
      break;
    }
    // A global agent starts with its first message; a session is started already.
    const bool can_send = state == agent::kStateReady || (global && !p);
    if (can_send) {
      if (!pending.empty() || input.TryTake(pending)) {
        if (!pending.empty() && !send(pending)) {
          std::cerr << "quorvel-agent: the message was not sent\n";
          // A global agent that would not start (a disabled trader) never will.
          if (global && !process()) {
            exit_code = 1;
            break;
          }
        }
        pending.clear();
      } else if (input.Drained() && (state == agent::kStateReady || (global && !p))) {
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseArgs(argc, argv, o, error)) return Usage(error == " " ? "" : error);
  zov::SetUpConsoleLog(spdlog::level::warn);

  cli::LoginChoice login;
  if (!cli::ResolveLogin(o.login, o.server, login, error)) return Usage(error);
  InputLines input;
  cli::SetAnswerSource([&input](std::string& line) { return input.Take(line); });
  cli::TerminalLink link("quorvel-agent");
  if (!link.Connect(login)) return 3;
  agent::InstallAgentRuntimeProcess();

  std::mutex finished_mutex;
  std::vector<int32_t> finished;  // strategies whose backtest ended (push thread)
  auto user = T_UserContext::Instance();
  std::vector<std::string> channels;
  {
    std::lock_guard lock(user->mutex);
    for (const auto& [id, info] : user->strategies) channels.push_back("stgystatus." + std::to_string(id));
  }
  if (!link.WatchBacktests(channels, [&](int32_t id) {
        std::lock_guard lock(finished_mutex);
        finished.push_back(id);
      })) {
    return 3;
  }
  auto take_finished = [&] {
    std::lock_guard lock(finished_mutex);
    return std::exchange(finished, {});
  };

  std::unique_ptr<agent::AgentSessionManager> sessions;
  std::unique_ptr<agent::GlobalAgentManager> globals;
  std::string agent_id;
  std::function<agent::IAgentProcess*()> process;
  std::function<bool(const std::string&)> send;
  std::function<void()> poll;
  if (o.strategy_id > 0) {
    sessions = std::make_unique<agent::AgentSessionManager>();
    sessions->LoadConfig();
    if (!sessions->Config().IsConfigured()) {
      std::cerr << "quorvel-agent: no API key in " << agent::AgentConfigPath() << "\n";
      return 2;
    }
    if (!sessions->StartAgent(o.strategy_id, link.StrategyName(o.strategy_id))) {
      if (auto* p = sessions->FindSession(o.strategy_id)) TranscriptPrinter().Print(p->CopyTranscript());
      return 1;
    }
    process = [&] { return sessions->FindSession(o.strategy_id); };
    send = [&](const std::string& text) { return sessions->SendUserText(o.strategy_id, text); };
    poll = [&] {
      sessions->PollSessions();
      for (int32_t id : take_finished()) sessions->SendBacktestResult(id);
    };
  } else {
    globals = std::make_unique<agent::GlobalAgentManager>();
    globals->ReloadConfig();
    agent_id = EnsureGlobalAgent(*globals, o);
    if (agent_id.empty()) {
      std::cerr << "quorvel-agent: the agent could not be made (a trader needs a "
                << (o.trader_panel == "live" ? "live" : "paper") << "-trading strategy)\n";
      return 1;
    }
    globals->SetEventObserver([](const nlohmann::json& event) {
      if (event.value("type", "") == "error")
        std::cerr << "quorvel-agent: " << event.value("message", "") << "\n";
    });
    process = [&] { return globals->FindProcess(agent_id); };
    send = [&](const std::string& text) { return globals->SendAgentMessage(agent_id, text); };
    poll = [&] {
      globals->PollAgents();
      for (int32_t id : take_finished()) globals->OnBacktestFinished(id);
    };
    if (!globals->FindProcess(agent_id) && !globals->ApiSettings().IsConfigured()) {
      std::cerr << "quorvel-agent: no API key in " << agent::AgentConfigPath() << "\n";
      return 2;
    }
  }

  const int exit_code = Converse(input, process, send, poll, globals != nullptr);
  if (sessions) sessions->ShutdownAllSessions();
  if (globals) globals->ShutdownAllAgents();
  return exit_code;
}
