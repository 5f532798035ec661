/*
 * Gives a command-line process the services the agent's host tools work with. ResolveLogin settles
 * name, password and server; TerminalLink::Connect takes that choice, logs in, fills the shared
 * user context, starts the strategy engine and installs the consent hooks. WatchBacktests depends
 * on the credentials and endpoints Connect stored, so it has to come after it. Questions raised
 * through the hooks end in AskYesNo, which reads a replaceable answer source guarded by a mutex.
 * The hooks, the engine and the push client are process-wide, and the destructor winds them down.
 */
#include "terminal_link.h"

#include <fmt/format.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "agent/core/agent_hooks.h"
#include "app/shell/settings_adapters.h"
#include "message_push.pb.h"
#include "net/channels.h"
#include "net/data_center_client.h"
#include "net/entry_port_fetcher.h"
#include "net/login_settings.h"
#include "net/reference_data.h"
#include "net/strategy_center_client.h"
#include "net/trade_client.h"
#include "quorvel/net/message_push_client.h"
#include "quorvel/net/push_records.h"
#include "strategy/strategy_context.h"
#include "zov/settings/local_data_processor.h"

namespace quorvel::agent::cli {

using quorvel::net::DefaultServerHost;
using quorvel::net::EntryPortFetcher;
using quorvel::net::LoginSettings;
using quorvel::net::ReadLoginSettings;
using quorvel::net::StrategyInfoPtr;

namespace {

std::mutex g_answer_mutex;
LineSource g_answers;

// Hands the finish push of any strategy's backtest on, and the agent relay's records.
class FinishPoster final : public quorvel::net::IPushPoster {
 public:
  // `on_agent_relay` may be empty, and relay records are then dropped; `on_finished` is called
  // unchecked, so it must hold a callable.
  FinishPoster(std::function<void(int32_t)> on_finished,
               std::function<void(const quorvel::net::PushRecord&)> on_agent_relay)
      : on_finished_(std::move(on_finished)), on_agent_relay_(std::move(on_agent_relay)) {}
  // Takes ownership of the record and frees it on return, so a relay callback must copy whatever
  // it wants to keep. The result is true even for messages that are ignored.
  bool Post(uint32_t message, std::unique_ptr<quorvel::net::PushRecord> record) override {
    if (message == quorvel::net::kMsgAgentChat || message == quorvel::net::kMsgAgentPresence) {
      if (record && on_agent_relay_) on_agent_relay_(*record);
      return true;
    }
    if (message != quorvel::net::kMsgStrategyStatus || !record) return true;
    if (const auto* status = std::get_if<quorvel::net::StatusUpdate>(record.get())) {
      // Other statuses are passed over. The id is handed on unfiltered, so the receiver compares
      // it with the strategy it waits for.
      if (status->status == message_push::BACKTEST_FINISH) on_finished_(status->id);
    }
    return true;
  }

 private:
  std::function<void(int32_t)> on_finished_;
  std::function<void(const quorvel::net::PushRecord&)> on_agent_relay_;
};

}  // namespace

std::string ReadPassword() {
  std::string password;
  termios saved{};
  // With piped input `tty` is false: the line is read without a prompt and no terminal setting is
  // touched.
  const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (tty) {
    std::cerr << "Password: " << std::flush;
    termios quiet = saved;
    // Only echo is cleared, on a copy; `saved` keeps the settings to put back after the read.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::getline(std::cin, password);
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // The user's Enter was not echoed, so the line break is written here.
    std::cerr << "\n";
  }
  return password;
}

void SetAnswerSource(LineSource source) {
  std::lock_guard lock(g_answer_mutex);
  g_answers = std::move(source);
}

bool AskYesNo(const std::string& title, const std::string& text) {
  std::cerr << title << "\n" << text << " [y/N] " << std::flush;
  LineSource source;
  {
    // The source is copied under the lock and called outside it, so a wait for an answer does not
    // block SetAnswerSource.
    std::lock_guard lock(g_answer_mutex);
    source = g_answers;
  }
  std::string answer;
  const bool got = source ? source(answer) : static_cast<bool>(std::getline(std::cin, answer));
  if (!got) return false;
  // The match is exact: "y", "Y" and "yes" consent, while "YES", " y", an empty line and end of
  // input all count as no.
  return answer == "y" || answer == "Y" || answer == "yes";
}

namespace {

// The terminal's stored login settings; none when its settings file is missing.
std::optional<LoginSettings> StoredLoginSettings(std::string& path) {
  auto store = zov::settings::CLocalDataProcessor::Instance();
  // Set before any early return, so ResolveLogin can name the path in its error.
  path = quorvel::app::DefaultSettingsPath();
  if (path.empty() || !std::filesystem::exists(path) || !store->Open(path)) return std::nullopt;
  quorvel::app::SettingsStoreAdapter adapter(store);
  quorvel::net::ApplyStoredTransportSecurity(adapter);
  quorvel::app::SecretProtectorAdapter protector;
  return ReadLoginSettings(adapter, protector);
}

}  // namespace

bool ResolveLogin(const std::string& login, const std::string& server, LoginChoice& out, std::string& error) {
  out.login = login;
  out.server = server;
  std::string path;
  // Read even when a name is given, because the stored server may still be needed below.
  const std::optional<LoginSettings> stored = StoredLoginSettings(path);
  if (!login.empty()) {
    // Shares std::cin with AskYesNo: for piped input "secret" then "y", the first line is the
    // password and the second answers the first question.
    out.password = ReadPassword();
  } else {
    if (!stored) {
      error = "no stored login (" + path + "); use --login NAME";
      return false;
    }
    out.login = stored->login_id;
    out.password = stored->password;
    if (out.login.empty() || out.password.empty()) {
      error = "the stored login has no name or password; use --login NAME";
      return false;
    }
  }
  // Another name still logs in where the terminal does: the stored server.
  if (out.server.empty() && stored) out.server = stored->server_address;
  // Last choice, after the given server and the stored one.
  if (out.server.empty()) out.server = DefaultServerHost();
  return true;
}

TerminalLink::~TerminalLink() {
  // Pushes stop first, so the callbacks' receivers are not called during the rest of the teardown.
  if (push_) push_->Stop();
  quorvel::agent_hooks::ClearAll();
  // Members are destroyed after this body, so `trade_client_`, which the engine was given as a raw
  // pointer, still exists while the engine is restarted with empty handles.
  if (engine_started_) quorvel::strategy::StrategyContext::Instance().Start({}, {}, nullptr);
}

bool TerminalLink::Connect(const LoginChoice& login) {
  login_ = login;
  const std::string entry = NormalizeServerAddress(login.server);
  const auto colon = entry.rfind(':');
  // An entry of "host:7000" gives the fetcher "7000"; one without a colon gives it an empty
  // string.
  EntryPortFetcher fetcher(colon == std::string::npos ? std::string() : entry.substr(colon + 1));
  // The address as given: "https://…" says its catalogue speaks TLS.
  endpoints_ = ResolveEndpoints(login.server, 9080, 3, fetcher);

  auto center = CStrategyCenterClient::Instance();
  CDataCenterClient::Instance()->Connect(endpoints_.data_center);
  center->Connect(endpoints_.strategy_center);
  std::string error;
  if (!center->UserLogin(login.login, login.password, error)) {
    std::cerr << program_ << ": login failed: " << error << "\n";
    return false;
  }
  auto user = T_UserContext::Instance();
  // Needs the user id, so it runs only after the login has succeeded.
  if (!center->QueryStrategyList(user->user_id)) {
    std::cerr << program_ << ": the strategy list could not be loaded\n";
    return false;
  }
  LoadReferenceData();

  trade_client_ = std::make_unique<CTradeClient>(CreateLargeMessageChannel(endpoints_.trading_center),
                                                 endpoints_.trading_center, nullptr);
  quorvel::strategy::EngineHandles handles;
  handles.order_client = trade_client_.get();
  quorvel::strategy::StrategyRunParams params;
  params.ticks_server_address = endpoints_.ticks_server;
  params.data_center_address = endpoints_.data_center;
  params.trading_center_address = endpoints_.trading_center;
  quorvel::strategy::StrategyContext::Instance().Start(handles, params, nullptr);
  // Stays false when Connect fails earlier, and the destructor then leaves the engine alone.
  engine_started_ = true;

  namespace hooks = quorvel::agent_hooks;
  // A terminal has no button to ask with: the whole diff is printed at once.
  hooks::SetAgentUserConfirmCallback(
      [](const std::string& title, const std::string& text, const std::string& detail) {
        return AskYesNo(title, detail.empty() ? text : text + "\n\n完整修改：\n" + detail);
      });
  // Only the delete slot is filled; the create and refresh slots stay empty, so handlers take
  // their fallbacks.
  hooks::SetAgentStrategyUiCallbacks(
      {},
      [user, center](int32_t id, std::string& message) {
        StrategyInfoPtr info;
        {
          // The lock covers just the lookup, so it is not held while the user thinks about the
          // question. An unknown id and a null entry both end as "not found".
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
        // Reached only once the centre has closed the strategy; the entry stays in the map, marked
        // as unlisted.
        info->listed = 0;
        message = fmt::format("已通过界面删除策略 {}（{}）", id, info->name);
        return true;
      },
      {});
  return true;
}

bool TerminalLink::WatchBacktests(const std::vector<std::string>& channels,
                                  std::function<void(int32_t)> on_backtest_finished,
                                  std::function<void(const quorvel::net::PushRecord&)> on_agent_relay) {
  // The process-wide client: the backtest tool holds its channel on it too.
  push_ = CMessagePushClient::Instance();
  push_->SetCredentials(login_.login, login_.password);
  // Credentials, poster and subscriptions are in place before the I/O thread starts, so early
  // pushes find their receiver.
  push_->SetPoster(
      std::make_shared<FinishPoster>(std::move(on_backtest_finished), std::move(on_agent_relay)));
  for (const auto& channel : channels) push_->Subscribe(channel);
  push_->MarkConnecting();
  push_->Connect(endpoints_.message_ws, 0);
  push_->StartIoThread();
  // Polls every 20 ms for up to 10 seconds, on a clock that changes to the system time do not
  // affect.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!push_->IsLoggedIn() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!push_->IsLoggedIn()) {
    std::cerr << program_ << ": the message centre did not accept the login\n";
    // `push_` stays set, so the destructor still stops the client after a failed login.
    return false;
  }
  // The subscription frames follow the login; give the centre a moment to take them.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return true;
}

std::string TerminalLink::StrategyName(int32_t id) const {
  auto user = T_UserContext::Instance();
  std::lock_guard lock(user->mutex);
  auto it = user->strategies.find(id);
  // The name is copied while the lock is held; an unknown id or a null entry gives an empty
  // string.
  return it != user->strategies.end() && it->second ? it->second->name : std::string();
}

}  // namespace quorvel::agent::cli
