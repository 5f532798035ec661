// quorvel-hosttool [--strategy N] [--login NAME] [--server HOST[:PORT]]
//                  [--trader paper|live] TOOL 'JSON'
//
// Runs one host tool the way an agent's call runs in the terminal: logs in
// (the stored login of the terminal, or --login with the password on
// standard input), loads the strategies and the reference data, connects the
// facades and an order client, dispatches the call and prints "ok" or
// "not ok" and the answer. "run_backtest" waits for the finish push of its
// strategy and prints the deferred answer. Whatever needs the user's consent
// is asked as a y/N question on the terminal.
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "agent/tools/host_tools.h"
#include "terminal_link.h"
#include "zov/log_setup.h"

namespace {

using quorvel::agent::HostToolResult;

struct Options {
  int strategy_id = 0;
  std::string login;
  std::string server;
  std::string trader_panel;
  std::string tool;
  std::string input = "{}";
};

int Usage(const std::string& error = {}) {
  if (!error.empty()) std::cerr << "quorvel-hosttool: " << error << "\n";
  std::cerr
      << "usage: quorvel-hosttool [--strategy N] [--login NAME] [--server HOST[:PORT]] [--trader paper|live]"
         " TOOL 'JSON'\n"
         "  --login NAME    log in as NAME; the password is read from standard input\n"
         "                  (without it the terminal's stored login is used)\n"
         "  --server ADDR   the service entry (default: the stored one, else 127.0.0.1)\n"
         "  --trader PANEL  act as the trader of --strategy (required) on that page (asks before "
         "authorising)\n";
  return 2;
}

bool ParseArgs(int argc, char** argv, Options& o, std::string& error) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return {};
      }
      return argv[++i];
    };
    if (arg == "--strategy") {
      const std::string v = value();
      try {
        o.strategy_id = std::stoi(v);
      } catch (const std::exception&) {
        error = "bad --strategy \"" + v + "\"";
      }
    } else if (arg == "--login") {
      o.login = value();
    } else if (arg == "--server") {
      o.server = value();
    } else if (arg == "--trader") {
      o.trader_panel = value();
    } else if (arg == "-h" || arg == "--help") {
      error = " ";
    } else {
      positional.push_back(arg);
    }
    if (!error.empty()) return false;
  }
  if (positional.empty() || positional.size() > 2) {
    error = "expected TOOL and an optional JSON input";
    return false;
  }
  // A trader acts for one strategy, named here: never the one the input names.
  if (!o.trader_panel.empty() && o.strategy_id < 1) {
    error = "--trader needs --strategy N";
    return false;
  }
  if (!o.trader_panel.empty() && o.trader_panel != "paper" && o.trader_panel != "live") {
    error = "--trader takes paper or live";
    return false;
  }
  o.tool = positional[0];
  if (positional.size() == 2) o.input = positional[1];
  return true;
}

void Print(const HostToolResult& r) {
  std::cout << (r.ok ? "ok" : "not ok") << "\n" << r.content;
  if (r.content.empty() || r.content.back() != '\n') std::cout << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseArgs(argc, argv, o, error)) return Usage(error == " " ? "" : error);
  nlohmann::json input = nlohmann::json::parse(o.input, nullptr, false);
  if (input.is_discarded()) return Usage("the input is not JSON: " + o.input);
  // The answer goes to standard output; the log stays quiet.
  zov::SetUpConsoleLog(spdlog::level::warn);

  namespace cli = quorvel::agent::cli;
  cli::LoginChoice login;
  if (!cli::ResolveLogin(o.login, o.server, login, error)) return Usage(error);
  cli::TerminalLink link("quorvel-hosttool");
  if (!link.Connect(login)) return 3;

  quorvel::agent::TraderBinding binding;
  if (!o.trader_panel.empty()) {
    binding.bound = true;
    binding.strategy_id = o.strategy_id;
    binding.panel = o.trader_panel;
    binding.auto_trade_authorised =
        cli::AskYesNo("授权自动交易", fmt::format("允许本次调用对策略 {} 下单和撤单吗？", o.strategy_id));
  }

  // The finish push of a backtest comes on "stgystatus.{id}": subscribed and
  // logged in before the call, since the sandbox's backtest ends before its reply.
  const int32_t settled_id = quorvel::agent::SettleStrategyId(binding, input, o.strategy_id);
  auto finished = std::make_shared<std::atomic<bool>>(false);  // set on the push thread
  const bool backtest = o.tool == "run_backtest";
  if (backtest &&
      !link.WatchBacktests({"stgystatus." + std::to_string(settled_id)}, [finished, settled_id](int32_t id) {
        if (id == settled_id) *finished = true;
      })) {
    return 3;
  }

  const std::string name = link.StrategyName(o.strategy_id);
  quorvel::agent::HostToolContext context;
  std::vector<HostToolResult> results;
  quorvel::agent::DispatchHostToolCall(context, results, {{"cli-1", o.tool, input}}, o.strategy_id, name,
                                       binding, "hosttool");
  int exit_code = 0;
  for (const auto& r : results) {
    Print(r);
    if (!r.ok) exit_code = 1;
  }
  if (results.empty() && backtest) {
    std::optional<HostToolResult> answer;
    while (!answer) {
      if (*finished) answer = quorvel::agent::TakeFinishedBacktest(context, settled_id);
      if (!answer) answer = quorvel::agent::WaitBacktestResult(context);
      if (!answer) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Print(*answer);
    if (!answer->ok) exit_code = 1;
  }
  return exit_code;
}
