// quorvel-remote [--login NAME] [--server HOST[:PORT]]
//
// The terminal's phone side without its window: logs in as the terminal
// does, runs the global agents and the phone bridge on a 50 ms tick, and
// prints the bridge's status and recent lines as they change. The password
// is the first input line (with --login); the end of input ends the program.
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

#include "agent/core/agent_hooks.h"
#include "agent/global/global_agent_manager.h"
#include "agent/process/agent_runtime_process.h"
#include "message_push.pb.h"
#include "net/user_context.h"
#include "remote/bridge/mobile_agent_bridge.h"
#include "terminal_link.h"
#include "zov/log_setup.h"

namespace {

namespace agent = quorvel::agent;
namespace cli = quorvel::agent::cli;
namespace remote = quorvel::remote;

// Returns 2 so that main can hand the result straight back as its exit status; an empty error
// prints the usage line alone.
int Usage(const std::string& error) {
  if (!error.empty()) std::cerr << "quorvel-remote: " << error << "\n";
  std::cerr << "usage: quorvel-remote [--login NAME] [--server HOST[:PORT]]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string login_name;
  std::string server;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given as the last argument has no value to take, so it falls through to the
    // unknown-argument branch. When an option is repeated, the later value wins.
    if ((arg == "--login" || arg == "--server") && i + 1 < argc) {
      (arg == "--login" ? login_name : server) = argv[++i];
    } else {
      return Usage(arg == "-h" || arg == "--help" ? "" : "unknown argument \"" + arg + "\"");
    }
  }
  zov::SetUpConsoleLog(spdlog::level::warn);
  cli::LoginChoice login;
  std::string error;
  // A choice that cannot be resolved exits with 2 before any connection is tried; a failed
  // connection or watch exits with 3.
  if (!cli::ResolveLogin(login_name, server, login, error)) return Usage(error);
  cli::TerminalLink link("quorvel-remote");
  if (!link.Connect(login)) return 3;
  agent::InstallAgentRuntimeProcess();

  // Guards both queues below: the callbacks append to them and the main loop empties them.
  std::mutex inbox_mutex;
  std::deque<quorvel::net::PushRecord> relayed;  // agent chat and presence, from the client's thread
  std::vector<int32_t> finished;
  std::vector<std::string> channels;
  {
    // The ids are copied out under the user's lock, which is released before the watch begins.
    // Strategy 7 becomes "stgystatus.7".
    auto user = T_UserContext::Instance();
    std::lock_guard lock(user->mutex);
    for (const auto& [id, info] : user->strategies) channels.push_back("stgystatus." + std::to_string(id));
  }
  // The callbacks only queue, since the bridge and the agents do not exist yet; what arrives early
  // waits for the first pass of the loop.
  const bool watching = link.WatchBacktests(
      channels,
      [&](int32_t id) {
        std::lock_guard lock(inbox_mutex);
        finished.push_back(id);
      },
      [&](const quorvel::net::PushRecord& record) {
        std::lock_guard lock(inbox_mutex);
        relayed.push_back(record);
      });
  if (!watching) return 3;

  agent::GlobalAgentManager globals;
  globals.ReloadConfig();
  remote::GlobalAgentRemoteHost host(globals);
  remote::MobileAgentBridge bridge;
  // Observer and gate are in place before Start, so no event or tool call that starting brings
  // about can miss the bridge.
  globals.SetEventObserver([&](const nlohmann::json& event) { bridge.ForwardAgentEvent(event); });
  globals.SetToolGate([&](const std::string& id, const agent::PendingHostToolCall& call,
                          std::string& reason) { return bridge.DecideToolGate(id, call, reason); });
  if (!bridge.Start(&host, login.login)) {
    std::cerr << "quorvel-remote: the phone bridge is not enabled ("
              << remote::MobileAgentBridge::ConfigFilePath() << ")\n";
    return 1;
  }
  quorvel::agent_hooks::SetAgentCapabilityRequestHandler(
      [&](const nlohmann::json& input, const std::string& caller) {
        return bridge.HandleCapabilityRequest(input, caller);
      });
  std::cout << "ready " << bridge.terminal_name() << " " << bridge.GetStatusText() << std::endl;

  // The reader thread discards its lines and sets this flag as its last use of main's locals. The
  // loop cannot end before that, so the detached thread never touches a dead frame.
  std::atomic<bool> input_ended{false};
  std::thread([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    input_ended = true;
  }).detach();  // a blocked read must not hold the exit

  // Starts from the current text so that the loop prints changes only, while the empty line list
  // makes the first pass print the whole log.
  std::string shown_status = bridge.GetStatusText();
  std::vector<std::string> shown_lines;
  while (!input_ended) {
    std::deque<quorvel::net::PushRecord> take;
    std::vector<int32_t> done;
    {
      std::lock_guard lock(inbox_mutex);
      // Swapping keeps the lock brief: the bridge handles the records with the mutex free, so the
      // client's thread can go on queueing.
      take.swap(relayed);
      done.swap(finished);
    }
    for (const auto& record : take) {
      if (const auto* chat = std::get_if<message_push::AgentChatMsg>(&record))
        bridge.OnAgentChatMessage(*chat);
      if (const auto* presence = std::get_if<message_push::AgentPresence>(&record)) {
        bridge.OnAgentPresence(*presence);
      }
    }
    // Ticks after the queued records are delivered, so the bridge has this pass's messages before
    // it does its periodic work.
    bridge.Tick();
    globals.PollAgents();
    for (int32_t id : done) globals.OnBacktestFinished(id);
    if (const std::string status = bridge.GetStatusText(); status != shown_status) {
      shown_status = status;
      std::cout << "status " << status << std::endl;
    }
    const std::vector<std::string> lines = bridge.GetRecentLog();
    if (lines != shown_lines) {
      // The list holds the last ten: print what follows the last line shown.
      size_t start = 0;
      if (!shown_lines.empty()) {
        // Searches from the end for the newest match. With "c" shown last and b, c, d, e in the
        // list, i stops at 1, start becomes 2, and d and e are printed. Without a match start
        // stays 0 and the whole list is printed.
        for (size_t i = lines.size(); i-- > 0;) {
          if (lines[i] == shown_lines.back()) {
            start = i + 1;
            break;
          }
        }
      }
      for (size_t i = start; i < lines.size(); ++i) std::cout << "line " << lines[i] << std::endl;
      shown_lines = lines;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The hooks hold references to the bridge, so they are cleared before the agents shut down;
  // events raised by the shutdown then do not reach a stopped bridge.
  bridge.Stop();
  quorvel::agent_hooks::SetAgentCapabilityRequestHandler({});
  globals.SetEventObserver({});
  globals.SetToolGate({});
  globals.ShutdownAllAgents();
  return 0;
}
