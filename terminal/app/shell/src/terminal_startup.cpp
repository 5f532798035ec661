#include "app/shell/terminal_startup.h"

#include <fmt/format.h>
#include <grpcpp/grpcpp.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/dialog_kit/brand.h"
#include "app/dialog_kit/ui_language.h"
#include "app/shell/login_dialog.h"
#include "app/shell/settings_adapters.h"
#include "app/shell/stop_signals.h"
#include "app/shell/update_scheduler.h"
#include "app/shell/welcome_splash.h"
#include "app/theme_palette.h"
#include "net/call_budget.h"
#include "net/call_cancel.h"
#include "net/channels.h"
#include "net/data_center_client.h"
#include "net/login_settings.h"
#include "net/reference_data.h"
#include "net/service_endpoints.h"
#include "net/session_token.h"
#include "net/strategy_center_client.h"
#include "net/trade_client.h"
#include "net/trading_center_client.h"
#include "net/user_context.h"
#include "quorvel/net/data_feed_client.h"
#include "quorvel/net/message_push_client.h"
#include "zov/settings/local_data_processor.h"
#include "zov/text_encoding.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/ui_host.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::app {

using quorvel::net::CurrentReferenceData;
using quorvel::net::LoginSettings;
using quorvel::net::ReadLoginSettings;
using quorvel::net::TradeInvestorPtr;
using quorvel::net::WriteLoginSettings;

using namespace zov::uikit;

namespace {

// The main window's layout is 1600x960: on a smaller screen (1366x768) its
// caption buttons would lie off the screen, so it takes the work area there.
void FitWindowToWorkArea(zov::uikit::HWND hwnd) {
  auto* window = zov::uikit::CWindowWnd::FromHandle(hwnd);
  if (window == nullptr) return;
  const zov::uikit::RECT area = zov::uikit::CurrentHost().GetWorkArea();
  const zov::uikit::RECT client = window->GetClientRect();
  if (area.Width() <= 0 || area.Height() <= 0) return;
  if (client.Width() <= area.Width() && client.Height() <= area.Height()) return;
  window->SetWindowPos(area.left, area.top, std::min(client.Width(), area.Width()),
                       std::min(client.Height(), area.Height()), zov::uikit::SWP_NOZORDER);
}

constexpr int kLanguageKey = 41;
constexpr long kDiscoveryTimeoutS = 3;

void Pump() {
  PumpPendingMessages();
}

void CloseSplash(CWelcomeSplashWnd& splash) {
  if (IsWindow(splash.GetHWND())) splash.Close(0);
  Pump();
}

}  // namespace

std::string DefaultTradeAccount() {
#ifdef QUORVEL_TRADE_ACCOUNT
  return QUORVEL_TRADE_ACCOUNT;
#else
  return "zovapp";
#endif
}

std::string DefaultTradePassword() {
#ifdef QUORVEL_TRADE_PASSWORD
  return QUORVEL_TRADE_PASSWORD;
#else
  return "zov260318";
#endif
}

int QuotePortOfAddress(const std::string& market_address) {
  auto colon = market_address.rfind(':');
  if (colon == std::string::npos) return 9080;
  size_t idx = colon + 1;
  while (idx < market_address.size() && (market_address[idx] == ' ' || market_address[idx] == '\t')) ++idx;
  bool negative = false;
  if (idx < market_address.size() && (market_address[idx] == '+' || market_address[idx] == '-')) {
    negative = market_address[idx++] == '-';
  }
  long long value = 0;
  size_t digits = 0;
  while (idx < market_address.size() && market_address[idx] >= '0' && market_address[idx] <= '9') {
    value = value * 10 + (market_address[idx++] - '0');
    if (++digits > 10) return 9080;
  }
  if (digits == 0 || negative || value <= 0 || value > 65535) return 9080;
  return static_cast<int>(value);
}

std::vector<std::string> BuildStartupSymbols() {
  std::vector<std::string> symbols = {"HSI", "btcusdt", "ethusdt"};
  auto data = CurrentReferenceData();
  if (!data) return symbols;
  symbols.insert(symbols.end(), data->mainInstrumentList.begin(), data->mainInstrumentList.end());
  symbols.insert(symbols.end(), data->secondMainInstrumentList.begin(), data->secondMainInstrumentList.end());
  for (const auto& entry : data->stockMap) symbols.push_back(entry.first);
  // Market products (Hong Kong, forex, crypto, ...), not futures product codes, which name no quote.
  for (const auto& entry : data->marketSymbolMap) symbols.push_back(entry.first);
  return symbols;
}

namespace {

// A damaged or unwritable store is told to the user, once each, here on the
// UI thread; a later failed save from another thread is in the log.
void OpenSettingsStore(zov::settings::CLocalDataProcessor& store, const StartupOptions& options) {
  std::string settings_path = options.settings_path.empty() ? DefaultSettingsPath() : options.settings_path;
  store.Open(settings_path.empty() ? std::string("wt.dat") : settings_path);
  for (const std::string& notice : store.TakeNotices()) {
    UiMessageBox(nullptr, notice, "设置文件", MB_OK | MB_ICONWARNING);
  }
  store.SetNoticeHandler([ui_thread = std::this_thread::get_id()](const std::string& notice) {
    spdlog::error("{}", notice);
    if (std::this_thread::get_id() == ui_thread)
      UiMessageBox(nullptr, notice, "设置文件", MB_OK | MB_ICONWARNING);
  });
}

// The services and the engine of one logged-in run, from the endpoints on to the shutdown.
struct Session {
  std::shared_ptr<CStrategyCenterClient> strategy_center;
  decltype(CMessagePushClient::Instance()) push;
  std::shared_ptr<CDataCenterClient> data_center;
  std::shared_ptr<CDataFeedClient> feed;
  std::shared_ptr<ITerminalEngine> engine;
  EngineStartParams params;
  ServiceEndpoints endpoints;
  LoginSettings stored;
};

// The whole wait of the user data and reference data after the login: a peer
// that takes those calls and never answers costs it once, with the dialog up.
constexpr std::chrono::seconds kStartupLoadBudget{60};

// 23, 28. On the login dialog's worker, once logged in: the user's strategies
// and investors and the reference data. "" once they are in, else the first
// failed call's own words ("服务器 ADDR 在 N 秒内没有应答").
std::string LoadStartupData(Session& session, const ServiceEndpoints& endpoints,
                            const LoginAttempt::Progress& progress) {
  quorvel::net::CallBudget budget(kStartupLoadBudget);
  session.data_center = CDataCenterClient::Instance();
  session.data_center->Connect(endpoints.data_center);
  int user_id = 0;
  {
    auto user_context = T_UserContext::Instance();
    std::lock_guard lock(user_context->mutex);
    user_id = user_context->user_id;
  }
  progress(LoginAttempt::kLoading, endpoints.strategy_center);
  session.strategy_center->QueryStrategyList(user_id);
  std::vector<TradeInvestorPtr> investors;
  session.strategy_center->QueryTradeInvestorList(user_id, investors);
  progress(LoginAttempt::kLoading, endpoints.data_center);
  LoadReferenceData();
  if (budget.Failure().ok()) return std::string();
  const std::string said = budget.FailedCallText();
  return said.empty() ? budget.Failure().message() : said;
}

// 18, 25. From the login dialog's worker: the endpoints of the typed server,
// the strategy centre, the login, the start-up data. On the UI thread afterwards: what failed.
LoginAttempt MakeLoginAttempt(Session& session, SettingsStoreAdapter& settings,
                              SecretProtectorAdapter& protector, const LoginSettings& stored_before,
                              StartupOutcome& outcome) {
  LoginAttempt attempt;
  attempt.run = [&session](const LoginSettings& typed, const LoginAttempt::Progress& progress) {
    const int quote_port = QuotePortOfAddress(typed.market_server_address);
    ServiceEndpoints endpoints = ResolveEndpoints(typed.server_address, quote_port, kDiscoveryTimeoutS);
    session.strategy_center->Connect(endpoints.strategy_center);
    progress(LoginAttempt::kLoggingIn, endpoints.strategy_center);
    std::string error;
    if (!session.strategy_center->UserLogin(typed.login_id, typed.password, error)) {
      std::string text = zov::WideToUtf8(zov::Utf8ToWide(error));
      return text.empty() ? std::string("登录失败，请检查账号或密码") : text;
    }
    if (std::string stalled = LoadStartupData(session, endpoints, progress); !stalled.empty()) return stalled;
    session.endpoints = std::move(endpoints);  // read by the UI thread once the worker is joined
    return std::string();
  };
  // What the dialog stored stays only when the login succeeds.
  attempt.failed = [&settings, &protector, &stored_before, &outcome](const std::string& reason) {
    outcome.login_error = reason;
    WriteLoginSettings(settings, protector, stored_before);
  };
  return attempt;
}

// 19-24: endpoints record, quote feed, message centre, data centre and the strategy engine.
void ConnectServices(const StartupOptions& options, SettingsStoreAdapter& settings,
                     SecretProtectorAdapter& protector, Session& session) {
  const ServiceEndpoints& endpoints = session.endpoints;
  CurrentServiceEndpoints() = endpoints;
  spdlog::info("接入模式: {} api={}", endpoints.discovered ? "service-discovery" : "legacy-ports",
               endpoints.api_gateway);
  session.params.quote_url = endpoints.quote_ws;
  spdlog::info("行情服务器: {}", endpoints.quote_ws);

  // 21. Quote feed, without its I/O thread.
  session.feed = std::make_shared<CDataFeedClient>();
  session.feed->SetServerUrl(endpoints.quote_ws);
  session.feed->Start();
  Pump();

  // 22. Message centre.
  session.stored = ReadLoginSettings(settings, protector);
  session.push = CMessagePushClient::Instance();
  session.push->Connect(endpoints.message_ws, 0);
  session.push->SetCredentials(session.stored.login_id, session.stored.password);
  session.push->MarkConnecting();
  session.push->StartIoThread();
  Pump();

  // 23. The data centre was connected by the login attempt (LoadStartupData).

  // 24. Strategy engine.
  session.engine = options.make_engine ? options.make_engine() : std::make_shared<CountingEngine>();
  session.feed->RegisterSpi(session.engine.get());
  session.engine->SetDataFeed(session.feed.get());
  session.params.ticks_server = endpoints.ticks_server;
  // The engine's runs read the data centre the terminal reads, not a fixed default.
  session.params.data_center = endpoints.data_center;
  session.engine->SetTicksServerAddress(session.params.ticks_server);
  session.engine->SetDataCenterAddress(session.params.data_center);
  session.engine->SetPythonHome(session.params.python_home);
}

// 27-34 and S1-S3: a logged-in run from the trade client to the main window's end.
void RunLoggedIn(const StartupOptions& options, const BrandRecord& brand, SettingsStoreAdapter& settings,
                 SecretProtectorAdapter& protector, CWelcomeSplashWnd& splash, Session& session,
                 StartupOutcome& outcome) {
  auto& strategy_center = session.strategy_center;
  auto& engine = session.engine;
  auto& feed = session.feed;
  auto& push = session.push;
  EngineStartParams& params = session.params;
  const LoginSettings& stored = session.stored;
  outcome.logged_in = true;
  // A restarted strategy centre forgets the session: the calls log in again with what was stored.
  quorvel::net::SetSessionRenewer(
      [strategy_center, login_id = stored.login_id, password = stored.password](std::string& why) {
        return strategy_center->UserLogin(login_id, password, why);
      });
  // 27. Saved account, trading centre, order client.
  SaveLoginAccountHistory(settings, protector, stored.login_id, stored.password);
  params.trading_center = session.endpoints.trading_center;
  params.trade_account = options.trade_account.empty() ? DefaultTradeAccount() : options.trade_account;
  params.trade_password = options.trade_password.empty() ? DefaultTradePassword() : options.trade_password;
  CTradingCenterClient::Instance()->Connect(params.trading_center);
  std::shared_ptr<CTradeClient> trade_client = std::make_shared<CTradeClient>(
      CreateServiceChannel(params.trading_center), params.trading_center, nullptr);
  trade_client->SetAccount(params.trade_account, params.trade_password);
  engine->SetTradeClient(trade_client);

  // 28. The user data and reference data came in with the login (LoadStartupData).

  // 29, 30. Start-up symbols.
  outcome.startup_symbols = BuildStartupSymbols();
  feed->SetSubscriptions(outcome.startup_symbols);
  Pump();
  engine->LoadUniverseInstruments(outcome.startup_symbols);
  Pump();
  CloseSplash(splash);

  // 31. Main window.
  std::unique_ptr<IMainWindow> main_window =
      options.make_main_window ? options.make_main_window() : MakeStandInMainWindow(push);
  main_window->SetEngine(engine);
  main_window->SetDataFeed(feed);
  if (main_window->CreateMainWindow(brand.main_title)) {
    FitWindowToWorkArea(main_window->GetHWND());
    push->SetPoster(main_window->PushPoster());
    engine->SetTargetWindow(main_window->GetHWND());
    if (options.updates) options.updates->ScheduleAutoUpdateCheck(main_window->GetHWND());
    // 32, 33. Engine, then the quote feed's I/O thread.
    engine->Start(params);
    feed->StartIoThread();
    // 34.
    outcome.main_window_shown = true;
    main_window->ShowModal();
  } else {
    spdlog::error("主窗口创建失败");
    engine->Start(params);
  }

  // S1. Drop the strategy-centre and data-centre channels.
  quorvel::net::SetSessionRenewer(nullptr);
  strategy_center->InstallLink(nullptr);
  session.data_center->InstallLink(nullptr);
  // S2. Message centre.
  push->SetPoster(nullptr);
  push->Stop();
  // S3. Engine, main window, trade client.
  engine->SetTargetWindow(nullptr);
  engine->Stop();
  feed->RegisterSpi(nullptr);
  main_window.reset();
  trade_client.reset();
}

}  // namespace

StartupOutcome RunTerminal(const StartupOptions& options) {
  StartupOutcome outcome;
  const BrandRecord& brand = CurrentBrand();

  // 9. Singletons.
  auto user_context = T_UserContext::Instance();
  Session session;
  session.strategy_center = CStrategyCenterClient::Instance();

  // 12. Settings store.
  auto store = zov::settings::CLocalDataProcessor::Instance();
  OpenSettingsStore(*store, options);
  SettingsStoreAdapter settings(store);
  SecretProtectorAdapter protector;
  if (options.updates) options.updates->SetSettingsStore(&settings);
  // The servers the user turned TLS off for, before the login dialog's first connection.
  quorvel::net::ApplyStoredTransportSecurity(settings);

  // 13, 14. Colour theme and rise/fall colours.
  quorvel::app::ApplyThemeFromSettings(*store);

  // 15. UI language.
  if (brand.language_manager) {
    auto& languages = CUiLanguageManager::Instance();
    languages.LoadCatalogs(options.exe_dir);
    languages.SetLanguageByCode(store->GetValue(kLanguageKey));
    languages.InstallWindowHook();
  }

  // A stop signal while a settings box was up: no dialog after it.
  if (IsProgramEnding()) {
    store->Close();
    if (options.updates) {
      options.updates->Cleanup();
      options.updates->SetSettingsStore(nullptr);
    }
    return outcome;
  }

  // 16. Login dialog. What it stores stays only when the login succeeds.
  const LoginSettings stored_before = ReadLoginSettings(settings, protector);
  auto login = std::make_unique<CLoginDialog>(settings, protector);
  login->SetLoginAttempt(MakeLoginAttempt(session, settings, protector, stored_before, outcome));
  if (!login->CreateDialog()) {
    store->Close();
    if (options.updates) options.updates->SetSettingsStore(nullptr);
    outcome.login_result = 0;
    return outcome;
  }
  login->CenterWindow();
  {
    // The forgot-password and register dialogs call on this thread; a stop
    // signal ends those calls rather than waiting out their time.
    auto dialog_calls = std::make_shared<quorvel::net::CallCancel>();
    quorvel::net::CallCancel::Scope scope(dialog_calls);
    CancelCallsOnStopSignal(dialog_calls);
    outcome.login_result = login->ShowModal();
    CancelCallsOnStopSignal(nullptr);
  }
  if (IsWindow(login->GetHWND())) login->DestroyWindow();
  if (outcome.login_result != 1) {
    session.strategy_center->InstallLink(nullptr);
    if (session.data_center) session.data_center->InstallLink(nullptr);
    store->Close();  // S5
    if (options.updates) {
      options.updates->Cleanup();  // S8
      options.updates->SetSettingsStore(nullptr);
    }
    return outcome;
  }

  // 17. Splash.
  CWelcomeSplashWnd splash;
  if (splash.CreateSplash()) {
    splash.CenterWindow();
    splash.ShowWindow(true, true);
  }
  Pump();

  ConnectServices(options, settings, protector, session);
  RunLoggedIn(options, brand, settings, protector, splash, session, outcome);
  // S4. The engine goes only after the feed's I/O thread has ended: a push that
  // was already being handed over must not reach a freed engine.
  session.feed->Stop();
  session.engine.reset();
  session.feed.reset();
  session.push.reset();
  session.data_center.reset();
  if (IsWindow(splash.GetHWND())) splash.DestroyWindow();
  // S5.
  store->Close();
  // S8.
  if (options.updates) {
    options.updates->Cleanup();
    options.updates->SetSettingsStore(nullptr);
  }
  // S9.
  login.reset();
  return outcome;
}

}  // namespace quorvel::app
