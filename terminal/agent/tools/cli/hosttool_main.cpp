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

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include <zov/os/user_paths.h>

#include "agent/core/agent_hooks.h"
#include "agent/tools/host_tools.h"
#include "message_push.pb.h"
#include "net/channels.h"
#include "net/data_center_client.h"
#include "net/http_fetcher.h"
#include "net/login_settings.h"
#include "net/reference_data.h"
#include "net/service_endpoints.h"
#include "net/strategy_center_client.h"
#include "net/trade_client.h"
#include "quorvel/net/message_push_client.h"
#include "quorvel/net/push_records.h"
#include "app/local_data_processor.h"
#include "app/shell/settings_adapters.h"
#include "strategy/strategy_context.h"

namespace {

using quorvel::agent::HostToolResult;

// The defaults are what a call without options gets: strategy 0, no trader page, and an empty JSON
// object as the tool's input.
struct Options {
  int strategy_id = 0;
  std::string login;
  std::string server;
  std::string trader_panel;
  std::string tool;
  std::string input = "{}";
};

// Returns the exit code for a wrong call, so that main can return it directly. The others are 3
// for a failed login or connection, 1 for a tool that answered "not ok" and 0 for success.
int Usage(const std::string& error = {}) {
  if (!error.empty()) std::cerr << "quorvel-hosttool: " << error << "\n";
  std::cerr << "usage: quorvel-hosttool [--strategy N] [--login NAME] [--server HOST[:PORT]] [--trader paper|live]"
               " TOOL 'JSON'\n"
               "  --login NAME    log in as NAME; the password is read from standard input\n"
               "                  (without it the terminal's stored login is used)\n"
               "  --server ADDR   the service entry (default: the stored one, else 127.0.0.1)\n"
               "  --trader PANEL  act as the trader of --strategy on that page (asks before authorising)\n";
  return 2;
}

// A non-empty error is the signal to stop, checked after each argument. Options may stand before,
// between or after the positional arguments, which are counted at the end.
bool ParseArgs(int argc, char** argv, Options& o, std::string& error) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument and moves the loop's index past it, so that the value is not read
    // again as a positional argument.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return {};
      }
      return argv[++i];
    };
    if (arg == "--strategy") {
      const std::string v = value();
      // std::stoi throws when there is no number or it does not fit an int; both exceptions derive
      // from std::exception.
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
      // A single space marks a request for help: it stops the parsing like an error, and main
      // turns it into an empty message so that the usage alone is printed.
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
  o.tool = positional[0];
  if (positional.size() == 2) o.input = positional[1];
  return true;
}

// One line of standard input; typed at a terminal without echo.
std::string ReadPassword() {
  std::string password;
  termios saved{};
  // A piped password gets no prompt. The saved settings are valid only when tcgetattr succeeded,
  // so the later restore depends on both conditions.
  const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (tty) {
    std::cerr << "Password: " << std::flush;
    termios quiet = saved;
    // Switches off the echo alone; line editing such as backspace still works.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::getline(std::cin, password);
  if (tty) {
    // Without this the shell would stay without echo after the program ends.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
  }
  return password;
}

// Questions go to standard error, which keeps standard output for the tool's answer. End of input
// counts as no. Answers come from the same stream as the password, so with --login and piped input
// the password is the first line and the answers follow.
bool AskYesNo(const std::string& title, const std::string& text) {
  std::cerr << title << "\n" << text << " [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes";
}

// The catalogue of an entry given with its own port (a sandbox on free ports).
class EntryPortFetcher final : public IHttpFetcher {
 public:
  explicit EntryPortFetcher(std::string port) : port_(std::move(port)) {}
  HttpReply Get(const std::string& url, long timeout_s) override {
    std::string rewritten = url;
    const auto at = rewritten.find(":18080/");
    if (at != std::string::npos && !port_.empty()) rewritten.replace(at + 1, 5, port_);
    return CurlHttpFetcher::Instance().Get(rewritten, timeout_s);
  }

 private:
  std::string port_;
};

// Notes the finish push of one strategy's backtest.
class FinishWatcher final : public quorvel::push::IPushPoster {
 public:
  explicit FinishWatcher(int strategy_id) : strategy_id_(strategy_id) {}
  // Reports every message as taken, even those it ignores. The record is owned here and freed on
  // return, so nothing but the flag is kept.
  bool Post(uint32_t message, std::unique_ptr<quorvel::push::PushRecord> record) override {
    if (message != quorvel::push::kMsgStrategyStatus || !record) return true;
    if (const auto* status = std::get_if<quorvel::push::StatusUpdate>(record.get())) {
      if (status->id == strategy_id_ && status->status == message_push::BACKTEST_FINISH) finished = true;
    }
    return true;
  }
  // Atomic because main polls it while the push client may post from another thread. It is never
  // reset, so a finish that comes before the polling starts is not lost.
  std::atomic<bool> finished{false};

 private:
  int strategy_id_;
};

// The first line is the verdict and the answer follows; a line end is added only when the answer
// has none.
void Print(const HostToolResult& r) {
  std::cout << (r.ok ? "ok" : "not ok") << "\n" << r.content;
  if (r.content.empty() || r.content.back() != '\n') std::cout << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseArgs(argc, argv, o, error)) return Usage(error == " " ? "" : error);
  // With exceptions switched off, bad JSON comes back as a discarded value, which is tested next.
  nlohmann::json input = nlohmann::json::parse(o.input, nullptr, false);
  if (input.is_discarded()) return Usage("the input is not JSON: " + o.input);
  spdlog::set_level(spdlog::level::warn);  // the answer goes to standard output; the log stays quiet

  // Who logs in, and where.
  std::string login = o.login, password, server = o.server;
  if (!login.empty()) {
    password = ReadPassword();
  } else {
    auto store = zov::app::CLocalDataProcessor::Instance();
    const std::string path = quorvel::app::DefaultSettingsPath();
    // The conditions are tested in order, so Open is reached only with a path that exists.
    if (path.empty() || !std::filesystem::exists(path) || !store->Open(path)) {
      return Usage("no stored login (" + path + "); use --login NAME");
    }
    quorvel::app::SettingsStoreAdapter adapter(store);
    quorvel::app::SecretProtectorAdapter protector;
    const LoginSettings settings = ReadLoginSettings(adapter, protector);
    login = settings.login_id;
    password = settings.password;
    // An address given with --server wins over the stored one.
    if (server.empty()) server = settings.server_address;
    if (login.empty() || password.empty()) return Usage("the stored login has no name or password; use --login NAME");
  }
  if (server.empty()) server = DefaultServerHost();
  const std::string entry = NormalizeServerAddress(server);
  // The part after the last colon is the port: "HOST:19000" gives "19000". Without a colon the
  // fetcher gets an empty port and rewrites nothing.
  const auto colon = entry.rfind(':');
  EntryPortFetcher fetcher(colon == std::string::npos ? std::string() : entry.substr(colon + 1));
  const ServiceEndpoints endpoints = ResolveEndpoints(entry, 9080, 3, fetcher);

  auto center = CStrategyCenterClient::Instance();
  auto data = CDataCenterClient::Instance();
  center->Connect(endpoints.strategy_center);
  data->Connect(endpoints.data_center);
  if (!center->UserLogin(login, password, error)) {
    std::cerr << "quorvel-hosttool: login failed: " << error << "\n";
    return 3;
  }
  auto user = T_UserContext::Instance();
  // Needs the user id that the login has set. The delete question and the name lookup below both
  // read the strategies loaded here.
  if (!center->QueryStrategyList(user->user_id)) {
    std::cerr << "quorvel-hosttool: the strategy list could not be loaded\n";
    return 3;
  }
  LoadReferenceData();

  // Lives on main's stack while the strategy context is given its address, so the context must let
  // go of it before main returns.
  CTradeClient trade_client(CreateLargeMessageChannel(endpoints.trading_center), endpoints.trading_center, nullptr);
  quorvel::strategy::EngineHandles handles;
  handles.order_client = &trade_client;
  quorvel::strategy::StrategyRunParams params;
  params.ticks_server_address = endpoints.ticks_server;
  params.data_center_address = endpoints.data_center;
  params.trading_center_address = endpoints.trading_center;
  quorvel::strategy::StrategyContext::Instance().Start(handles, params, nullptr);

  namespace hooks = quorvel::agent_hooks;
  hooks::SetAgentUserConfirmCallback(AskYesNo);
  // The callback refers to main's locals and is therefore cleared before they go away. It asks
  // first, then closes the strategy at the centre, and marks it as unlisted only when that worked.
  hooks::SetAgentStrategyUiCallbacks({}, [&](int32_t id, std::string& message) {
    StrategyInfoPtr info;
    {
      // The lock covers the lookup alone; the pointer is copied out so that the mutex is free
      // while the user thinks about the answer.
      std::lock_guard lock(user->mutex);
      auto it = user->strategies.find(id);
      if (it != user->strategies.end()) info = it->second;
    }
    if (!info) {
      message = fmt::format("找不到策略 {}", id);
      return false;
    }
    if (!AskYesNo("确认删除", fmt::format("确定要删除策略 {}（{}）吗？", id, info->name))) {
      message = "用户取消了删除策略";
      return false;
    }
    std::string close_error;
    if (!center->CloseStrategy(id, close_error)) {
      message = close_error.empty() ? "删除失败" : close_error;
      return false;
    }
    info->listed = 0;
    message = fmt::format("已通过界面删除策略 {}（{}）", id, info->name);
    return true;
  }, {});

  // Without --trader the binding stays as constructed and nothing is asked. With it, a "no" still
  // binds the call to the strategy and page but leaves trading unauthorised.
  quorvel::agent::TraderBinding binding;
  if (!o.trader_panel.empty()) {
    binding.bound = true;
    binding.strategy_id = o.strategy_id;
    binding.panel = o.trader_panel;
    binding.auto_trade_authorised =
        AskYesNo("授权自动交易", fmt::format("允许本次调用对策略 {} 下单和撤单吗？", o.strategy_id));
  }

  // The finish push of a backtest comes on "stgystatus.{id}": subscribed and
  // logged in before the call, since the sandbox's backtest ends before its reply.
  std::shared_ptr<FinishWatcher> watcher;
  std::shared_ptr<CMessagePushClient> push;
  // Worked out after the binding, which takes part in the choice. The subscription, the watcher
  // and the fetch of the result must all use this one id; for id 8 the topic is "stgystatus.8".
  const int32_t settled_id = quorvel::agent::SettleStrategyId(binding, input, o.strategy_id);
  if (o.tool == "run_backtest") {
    watcher = std::make_shared<FinishWatcher>(settled_id);
    // The process-wide client: the tool holds the channel on it too.
    push = CMessagePushClient::Instance();
    // Credentials, poster and subscription are set before the connection starts, so the login can
    // use them and no push arrives without a receiver.
    push->SetCredentials(login, password);
    push->SetPoster(watcher);
    push->Subscribe("stgystatus." + std::to_string(settled_id));
    push->MarkConnecting();
    push->Connect(endpoints.message_ws, 0);
    push->StartIoThread();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!push->IsLoggedIn() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The loop above also ends at its deadline, so the login is checked once more to tell the two
    // cases apart.
    if (!push->IsLoggedIn()) {
      std::cerr << "quorvel-hosttool: the message centre did not accept the login\n";
      push->Stop();
      return 3;
    }
    // The subscription frames follow the login; give the centre a moment to take them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  std::string name;
  {
    // The name stays empty when the strategy is not in the list; the call is dispatched all the
    // same.
    std::lock_guard lock(user->mutex);
    auto it = user->strategies.find(o.strategy_id);
    if (it != user->strategies.end() && it->second) name = it->second->name;
  }
  quorvel::agent::HostToolContext context;
  std::vector<HostToolResult> results;
  quorvel::agent::DispatchHostToolCall(context, results, {{"cli-1", o.tool, input}}, o.strategy_id, name, binding,
                                       "hosttool");
  int exit_code = 0;
  for (const auto& r : results) {
    Print(r);
    if (!r.ok) exit_code = 1;
  }
  // No result after the dispatch means that the answer was deferred; the watcher exists only for
  // "run_backtest", so other tools skip this wait.
  if (results.empty() && watcher) {
    std::optional<HostToolResult> answer;
    while (!answer) {
      // Once the finish push has come, the result is asked for in each round until it is there.
      // WaitBacktestResult is tried whenever that gave nothing, and the loop ends when either call
      // returns an answer.
      if (watcher->finished) answer = quorvel::agent::TakeFinishedBacktest(context, settled_id);
      if (!answer) answer = quorvel::agent::WaitBacktestResult(context);
      if (!answer) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Print(*answer);
    if (!answer->ok) exit_code = 1;
  }
  // The push client is stopped first, so that no more pushes arrive while the rest is taken down.
  if (push) push->Stop();
  quorvel::agent_hooks::ClearAll();
  // Starting with empty handles replaces the pointer to trade_client while that object still
  // exists.
  quorvel::strategy::StrategyContext::Instance().Start({}, {}, nullptr);
  return exit_code;
}
