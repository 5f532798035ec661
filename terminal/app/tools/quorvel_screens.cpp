// A development program: lays out the terminal's screens headless at one
// size and skin and checks what a user would see. Logs in with the stored
// account (or --login ACCOUNT, the password on standard input) against
// --server (so the dialogs that read the user's data have it), then builds every dialog layout at its own
// size and the program's main window (with its pages and market watch, so their width code runs) at
// --size on a screen of --screen (default: the same), switching to each top
// page and strategy page in turn. For each
// screen it writes NAME.png and NAME.txt (every visible control: path,
// class, rectangle, whether its text fits or is cut with "…", text) into
// --out, and what the checks of screen_rules.h find on all screens into
// problems.txt, one "screen<TAB>rule<TAB>control<TAB>what" line each.
//   build/bin/quorvel-screens --server 127.0.0.1 --size 1366x768 --skin 0 --out DIR
// With --backtest FILE it runs that file from the backtest page instead and
// prints the report (backtest_report_dump.cpp).
// With --states it then walks the states a trader reaches (a backtest selected,
// the live page after it, a live and a paper strategy selected, the agent
// pane beside the live and the paper page, a chart detached into a window of
// its own), each a screen.
// With --agent-pane the main window's screens are laid out with the agent pane
// docked beside the pages, as a trader who opened it sees them.
// Exit code 0 when no screen has a problem, 1 when one has, 2 on bad use.

#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent/config/agent_config.h"
#include "agent/ui/agent_main_frame_services.h"
#include "app/dialog_kit/dialog_chrome.h"
#include "app/dialog_kit/ui_language.h"
#include "app/shell/login_dialog.h"
#include "app/shell/settings_adapters.h"
#include "app/shell/terminal_startup.h"
#include "app/theme_palette.h"
#include "backtest_report_dump.h"
#include "mainframe/chrome/agent_dock.h"
#include "mainframe/chrome/chrome_styler.h"
#include "mainframe/chrome/status_indicators.h"
#include "mainframe/main_frame.h"
#include "mainframe/services/session_watch.h"
#include "mainframe/services/strategy_engine.h"
#include "market/market_information_ui.h"
#include "market/market_watch_controller.h"
#include "market/zndp_detach_window.h"
#include "net/call_cancel.h"
#include "net/data_center_client.h"
#include "net/reference_data.h"
#include "net/service_endpoints.h"
#include "net/session_token.h"
#include "net/strategy_center_client.h"
#include "net/transport_security.h"
#include "net/user_context.h"
#include "pages/frame/page_model.h"
#include "pages/frame/screen_check.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pages/windows/live_detach_window.h"
#include "quorvel/net/data_feed_client.h"
#include "screen_rules.h"
#include "stored_login.h"
#include "zov/clock.h"
#include "zov/log_setup.h"
#include "zov/os/process.h"
#include "zov/os/user_paths.h"
#include "zov/settings/local_data_processor.h"
#include "zov/time_text.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/layout_check.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/window_impl_base.h"

namespace {

using namespace zov::uikit;

// One layout in a window of its own, built with the shell's builder callback.
class LayoutWindow final : public WindowImplBase {
 public:
  explicit LayoutWindow(std::string file) : file_(std::move(file)) {}
  const char* GetWindowClassName() const override { return "ScreenLayout"; }
  std::string GetSkinFolder() override { return {}; }
  std::string GetSkinFile() override { return file_; }
  CControlUI* CreateControl(std::string_view class_name) override {
    if (CControlUI* c = callback_.CreateControl(class_name)) return c;
    return quorvel::app::CreateMarketControlByClass(std::string(class_name).c_str());
  }

 private:
  std::string file_;
  quorvel::app::DialogBuilderCallback callback_;
};

// The program's chrome around the main window: its title and status bars
// styled for the skin and the status bar bound, as the program has them.
struct ProgramChrome {
  std::unique_ptr<quorvel::mainframe::StatusIndicators> indicators;
  std::unique_ptr<quorvel::mainframe::ChromeStyler> styler;

  // The hooks run once the window exists, after Attach.
  void Hook(quorvel::mainframe::MainFrameOptions& options) {
    options.chrome.style_chrome = [this] { styler->StyleChrome(); };
    options.chrome.bind_status_bar = [this] { indicators->BindStatusBar(); };
    options.chrome.refresh_connection_indicators = [this] { indicators->RefreshConnectionIndicators(); };
  }
  void Attach(quorvel::mainframe::CMainFrame& frame) {
    indicators = std::make_unique<quorvel::mainframe::StatusIndicators>(
        frame.paint_manager(), quorvel::mainframe::ProgramIndicatorSources(frame));
    styler = std::make_unique<quorvel::mainframe::ChromeStyler>(frame.paint_manager(), indicators.get());
  }
};

struct Options {
  std::string server;
  int width = 1366;
  int height = 768;
  int screen_width = 0;  // 0: the window fills the screen
  int screen_height = 0;
  int skin = 0;
  std::string out;
  std::string language;
  std::string login;          // empty: the stored login
  bool states = false;        // also the states a trader reaches (a strategy selected, ...)
  bool agent_pane = false;    // the main window's screens with the agent pane docked
  std::string sandbox_clock;  // non-empty: the services in a sandbox of its own, its clock from then
};

int Usage() {
  std::fprintf(stderr,
               "usage: quorvel-screens --server HOST --size WxH --skin 0|1|2 --out DIR [--screen WxH] "
               "[--lang zh-CN|en-US] [--login ACCOUNT] [--states] [--agent-pane] [--sandbox CLOCK]\n"
               "  --states         also each state a trader reaches: a backtest selected, the live page\n"
               "                   after it, a live and a paper strategy selected, a chart detached\n"
               "  --agent-pane     the main window's screens with the agent pane docked beside the pages\n"
               "  --login ACCOUNT  log in as ACCOUNT; the password is read from standard input\n"
               "  --sandbox \"YYYY-MM-DD HH:MM:SS\"  the services in a quorvel-sandbox of its own on\n"
               "                   --server's loopback address, its clock from then; with --states the\n"
               "                   services are also stopped and started again under the open pages\n");
  return 2;
}

bool Parse(int argc, char** argv, Options& o) {
  int values = 0;  // arguments after a key that takes one
  for (int i = 1; i < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--states" || key == "--agent-pane") {
      (key == "--states" ? o.states : o.agent_pane) = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) return false;
    ++values;
    const std::string value = argv[i + 1];
    if (key == "--server") {
      o.server = value;
    } else if (key == "--size") {
      if (std::sscanf(value.c_str(), "%dx%d", &o.width, &o.height) != 2) return false;
    } else if (key == "--screen") {
      if (std::sscanf(value.c_str(), "%dx%d", &o.screen_width, &o.screen_height) != 2) return false;
    } else if (key == "--skin") {
      o.skin = std::atoi(value.c_str());
    } else if (key == "--out") {
      o.out = value;
    } else if (key == "--lang") {
      o.language = value;
    } else if (key == "--login") {
      o.login = value;
    } else if (key == "--sandbox") {
      if (zov::ParseExchangeDateTime(value) <= 0) return false;
      o.sandbox_clock = value;
    } else {
      return false;
    }
  }
  if (o.screen_width == 0) {
    o.screen_width = o.width;
    o.screen_height = o.height;
  }
  return !o.out.empty() && o.screen_width >= o.width && o.screen_height >= o.height && o.width >= 640 &&
         o.height >= 480 && o.skin >= 0 && o.skin <= 2 && values > 0;
}

// The texts that are data on the screens: names of stocks, contracts,
// products, plates and the user's strategies and investors.
std::set<std::string> DataNames() {
  std::set<std::string> names;
  if (auto data = quorvel::net::CurrentReferenceData()) {
    for (const auto& [symbol, stock] : data->stockMap) {
      names.insert(stock.name);
      names.insert(stock.industry);
    }
    for (const auto& [symbol, instrument] : data->instrumentMap) names.insert(instrument.name);
    for (const auto& [symbol, market] : data->marketSymbolMap) names.insert(market.cname);
    for (const auto& [id, product] : data->productMap) names.insert(product.product_name);
    // Hot topics come with the server's own words about them: data, not labels.
    for (const auto& [id, plate] : data->hotPlateMap) {
      names.insert(plate.plate_name);
      names.insert(plate.plate_desc);
      names.insert(plate.title);
      names.insert(plate.summary);
    }
    for (const auto& [id, plate] : data->plateStocksBySymbol) {
      names.insert(plate.plate_name);
      names.insert(plate.stock_desc);
    }
  }
  for (const auto& index : quorvel::net::kMainIndices) names.insert(index.name);
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  for (const auto& [id, strategy] : context->strategies) {
    if (strategy) names.insert(strategy->name);
  }
  for (const auto& [id, investor] : context->trade_investors) {
    if (investor) names.insert(investor->broker_name);
  }
  names.insert(context->user_name);
  // The language menu names each language in its own script.
  names.insert("简体中文");
  names.insert("繁體中文");
  names.erase("");
  return names;
}

// Writes one screen's picture and dump and adds what its checks find to
// `report` and `counts`; true when they found nothing.
bool Record(HWND window, const quorvel::pages::ScreenCheck& screen, const Options& o,
            const quorvel::app::tools::SeenOptions& seen_options, std::string& report,
            std::map<std::string, int>& counts) {
  using namespace quorvel::app::tools;
  std::ofstream(o.out + "/" + screen.name + ".txt") << FormatControlDump(screen.controls);
  std::vector<zov::canvas::TextRun> runs;
  std::vector<DrawnMark> marks;
  {
    TextRunRecorder recorder;
    (void)RenderToPng(window, o.out + "/" + screen.name + ".png");
    runs = recorder.runs();
    marks = recorder.marks();
  }
  CPaintManagerUI* manager = CPaintManagerUI::FromWindow(window);
  RECT client{0, 0, o.width, o.height};
  if (manager != nullptr) {
    const SIZE size = manager->GetClientSize();
    client = RECT{0, 0, size.cx, size.cy};
  }
  std::vector<ScreenFinding> findings = CheckWhatIsSeen(screen.controls, runs, client, seen_options, marks);
  for (const quorvel::pages::StateFinding& f : screen.state_findings)
    findings.push_back({f.rule, f.control, f.what});
  for (const ScreenFinding& f : findings) {
    ++counts[f.rule];
    report += screen.name + "\t" + f.rule + "\t" + f.control + "\t" + f.what + "\n";
  }
  return findings.empty();
}

// Order books (盘口) that leave levels or quote rows out while a list in
// their column shows 70 px or more of empty room below its rows: the room
// goes to the wrong one.
std::vector<quorvel::pages::StateFinding> DroppedQuoteRows(CPaintManagerUI& manager,
                                                           const std::vector<ControlRecord>& controls) {
  constexpr int kEmptyRoom = 70;
  std::vector<quorvel::pages::StateFinding> out;
  for (size_t i = 0; i < controls.size(); ++i) {
    const ControlRecord& r = controls[i];
    if (r.cls != quorvel::market::CMarketInformationUI::kClassName) continue;
    auto* book = dynamic_cast<quorvel::market::CMarketInformationUI*>(manager.FindControl(r.name));
    if (book == nullptr || r.parent < 0) continue;
    const quorvel::market::MarketInfoLayout layout =
        quorvel::market::LayoutMarketInfo(float(r.rc.right - r.rc.left), float(r.rc.bottom - r.rc.top),
                                          book->name(), book->code(), book->texts());
    if (layout.book_levels >= 5 && layout.quote_rows >= 13) continue;
    const int column = controls[size_t(r.parent)].parent;
    for (size_t j = 0; j < controls.size() && column >= 0; ++j) {
      if (controls[j].parent != column || controls[j].cls != "ListUI") continue;
      // The list's rows end where its last element does.
      int rows_end = controls[j].rc.top;
      const std::string prefix = controls[j].path + "/";
      for (size_t k = j + 1; k < controls.size() && controls[k].path.rfind(prefix, 0) == 0; ++k) {
        if (controls[k].cls.find("Element") != std::string::npos)
          rows_end = std::max(rows_end, int(controls[k].rc.bottom));
      }
      const int empty = controls[j].rc.bottom - rows_end;
      if (empty < kEmptyRoom) continue;
      out.push_back({"dropped-rows", r.path,
                     fmt::format("{} shows {} of 5 levels and {} of 13 quote rows beside {} px empty in {}",
                                 r.path, layout.book_levels, layout.quote_rows, empty, controls[j].path)});
      break;
    }
  }
  return out;
}

// The quote feed and the strategy engine as the terminal wires them after a
// login, so the screens show live ticks.
class LiveQuotes {
 public:
  LiveQuotes() {
    const ServiceEndpoints& endpoints = CurrentServiceEndpoints();
    feed_->SetServerUrl(endpoints.quote_ws);
    feed_->Start();
    feed_->RegisterSpi(engine_.get());
    engine_->SetDataFeed(feed_.get());
    params_.quote_url = endpoints.quote_ws;
    params_.ticks_server = endpoints.ticks_server;
    params_.data_center = endpoints.data_center;
    params_.trading_center = endpoints.trading_center;
    engine_->SetTicksServerAddress(params_.ticks_server);
    engine_->SetDataCenterAddress(params_.data_center);
    const std::vector<std::string> symbols = quorvel::app::BuildStartupSymbols();
    feed_->SetSubscriptions(symbols);
    engine_->LoadUniverseInstruments(symbols);
  }
  ~LiveQuotes() {
    engine_->SetTargetWindow(nullptr);
    engine_->Stop();
    feed_->RegisterSpi(nullptr);
    feed_->Stop();
  }
  void Attach(quorvel::mainframe::CMainFrame& frame) {
    frame.SetEngine(engine_);
    frame.SetDataFeed(feed_);
  }
  void Start(HWND window) {
    engine_->SetTargetWindow(window);
    engine_->Start(params_);
    feed_->StartIoThread();
  }

 private:
  std::shared_ptr<CDataFeedClient> feed_ = std::make_shared<CDataFeedClient>();
  std::shared_ptr<quorvel::mainframe::StrategyCoreEngine> engine_ =
      std::make_shared<quorvel::mainframe::StrategyCoreEngine>();
  quorvel::app::EngineStartParams params_;
};

// Pumps the window on its clock until the status bar's index shows a price
// (ticks flow) or the real-time limit passes; false then.
bool WaitForTicks(HeadlessHost& host, zov::ManualClock& clock, CPaintManagerUI& manager) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    clock.Advance(50);
    host.Pump();
    const CControlUI* price = manager.FindControl("label.index.sh.price");
    if (price != nullptr && !price->GetText().empty() && price->GetText() != "--") {
      // A second more on the clock and in real time, for the charts' first
      // histories, asked for with the first ticks, to come back.
      for (int i = 0; i < 50; ++i) {
        clock.Advance(50);
        host.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The states a trader reaches, after the opening pages: two seconds of the
// window's clock and of real time for each state's loads to come in.
std::function<void()> Settler(HeadlessHost& host, zov::ManualClock& clock) {
  return [&host, &clock] {
    for (int i = 0; i < 100; ++i) {
      clock.Advance(50);
      host.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
}

void WalkStates(HeadlessHost& host, zov::ManualClock& clock, quorvel::mainframe::CMainFrame& frame,
                const std::function<void(const quorvel::pages::ScreenCheck&)>& check) {
  quorvel::pages::CheckMainWindowStates(frame, Settler(host, clock), check);
}

// The path DumpControls gives a control: names, or classes where there is none.
std::string ControlPath(const CControlUI* control) {
  std::string path;
  for (; control != nullptr; control = control->GetParent()) {
    const std::string step =
        control->GetName().empty() ? std::string(control->GetClass()) : control->GetName();
    path = path.empty() ? step : step + "/" + path;
  }
  return path;
}

// A state's screen with what the main window's charts must draw of the
// symbols they show; with the loads failed an empty chart is what happened.
std::function<void(const quorvel::pages::ScreenCheck&)> WithChartsHeld(
    quorvel::mainframe::CMainFrame& frame, quorvel::app::tools::SeenOptions& seen,
    std::function<void(const quorvel::pages::ScreenCheck&)> shown) {
  return [&frame, &seen, shown = std::move(shown)](const quorvel::pages::ScreenCheck& screen) {
    if (!seen.load_failed) {
      for (const quorvel::chart::CKLineCharts* chart : frame.state().charts) {
        if (chart != nullptr && !chart->m_symbolKey.empty())
          seen.charts_with_symbol[ControlPath(chart)] =
              fmt::format("{} (holding {} bars)", chart->m_symbolKey, chart->m_bars.size());
      }
    }
    shown(screen);
    seen.charts_with_symbol.clear();
  };
}

// A detached window's screen: its dump and, for its chart when it shows a
// symbol, what the chart must draw of it.
void CheckDetachedWindow(HWND window, CPaintManagerUI& manager, const quorvel::chart::CKLineCharts* chart,
                         const std::string& name, quorvel::app::tools::SeenOptions& seen,
                         const std::function<void(HWND, const quorvel::pages::ScreenCheck&)>& check) {
  quorvel::pages::ScreenCheck screen{name, DumpControls(manager), {}, {}};
  if (chart != nullptr && !chart->m_symbolKey.empty())
    seen.charts_with_symbol[chart->GetName()] =
        fmt::format("{} (holding {} bars)", chart->m_symbolKey, chart->m_bars.size());
  check(window, screen);
  seen.charts_with_symbol.clear();
}

// Selects a list's row as a click does (row 1 when there is one: a symbol of
// the trader's choice, not the one shown first).
void ClickListRow(CPaintManagerUI& manager, const char* list_name) {
  auto* list = dynamic_cast<CListUI*>(manager.FindControl(list_name));
  if (list == nullptr || list->GetCount() == 0) return;
  list->SelectItem(-1, false, false);
  list->SelectItem(list->GetCount() > 1 ? 1 : 0, false, true);
}

// The charts a trader detaches: 智能盯盘's 新窗口 with a row clicked, and a
// live strategy's 在新窗口打开 with a symbol clicked, each window a screen.
void WalkDetachedCharts(quorvel::mainframe::CMainFrame& frame, quorvel::market::MarketWatchController& market,
                        const std::function<void()>& settle, quorvel::app::tools::SeenOptions& seen,
                        const std::function<void(HWND, const quorvel::pages::ScreenCheck&)>& check) {
  CPaintManagerUI& manager = frame.paint_manager();
  auto select = [&](const char* option) {
    if (auto* o = dynamic_cast<COptionUI*>(manager.FindControl(option))) o->Selected(true);
  };
  select("top.menu.zndp");
  frame.SwitchTopPage(quorvel::pages::kTopPageZndp);
  settle();
  if (CControlUI* open = manager.FindControl("zndp.btn.open.new.window")) manager.SendNotify(open, "click");
  if (!market.detach_windows().empty()) {
    quorvel::market::CZndpDetachWindow& window = *market.detach_windows().back();
    settle();
    ClickListRow(window.GetPaintManager(), "universe_list.stocks");
    settle();
    CheckDetachedWindow(window.GetHWND(), window.GetPaintManager(), window.FindChart(), "state.zndp.detached",
                        seen, check);
    window.Close(1);
    settle();
  } else {
    std::fprintf(stderr, "quorvel-screens: 智能盯盘's new window did not open\n");
  }

  auto* pages = dynamic_cast<quorvel::pages::StrategyPagesController*>(frame.state().pages.get());
  if (pages == nullptr) return;
  select("top.menu.strategy");
  frame.SwitchTopPage(quorvel::pages::kTopPageStrategy);
  select("strategy.menu.livetrading");
  frame.SwitchStrategyPage(quorvel::pages::kPageLive);
  auto* strategies = dynamic_cast<CListUI*>(manager.FindControl("livetrading.strategy"));
  if (strategies == nullptr || strategies->GetCount() == 0) return;
  // The row menu's 在新窗口打开 (5201), chosen as a right-click's menu would be.
  auto& lists = pages->lists();
  const auto runner = lists.row_menu_runner();
  lists.SetRowMenuRunner([](HMENU, int, int, HWND) -> UINT { return 5201; });
  const size_t before = pages->Windows().LiveTradingDetachWindows().size();
  lists.ShowStrategyRowMenu(strategies->GetItemAt(0));
  lists.SetRowMenuRunner(runner);
  const auto windows = pages->Windows().LiveTradingDetachWindows();
  if (windows.size() <= before) {
    std::fprintf(stderr, "quorvel-screens: the live strategy's new window did not open\n");
    return;
  }
  auto* window = dynamic_cast<quorvel::pages::CLiveTradingDetachWindow*>(windows.back());
  if (window == nullptr) return;
  settle();
  ClickListRow(*window->PaintManager(), "universe_list.livetrading");
  settle();
  CheckDetachedWindow(window->GetHWND(), *window->PaintManager(), window->FindKLineChart(),
                      "state.live.detached", seen, check);
  window->Close(1);
  settle();
}

// quorvel-sandbox (beside this program) as a child on loopback: free ports
// at its first start, the same ones when started again, so the terminal's
// clients find it where they left it; nothing of the stopped one survives.
class OwnSandbox {
 public:
  OwnSandbox(std::string host, const std::string& clock)
      : host_(std::move(host)), clock_start_(zov::ParseExchangeDateTime(clock)) {}
  ~OwnSandbox() { Stop(); }
  OwnSandbox(const OwnSandbox&) = delete;
  OwnSandbox& operator=(const OwnSandbox&) = delete;

  // Starts it and waits for "ready"; false, said, when it does not come.
  bool Start() {
    std::vector<std::string> argv = {zov::os::ExecutableDir() + "/quorvel-sandbox", "--host", host_};
    if (ports_.empty()) {
      argv.insert(argv.end(), {"--port", "*=0"});
      started_ms_ = zov::SystemClock::Instance().SteadyMs();
    }
    for (const auto& [name, port] : ports_) argv.insert(argv.end(), {"--port", name + "=" + port});
    // Its world's clock runs on from where the stopped one was.
    const int64_t now = clock_start_ + (zov::SystemClock::Instance().SteadyMs() - started_ms_) / 1000;
    argv.insert(argv.end(), {"--clock", zov::FormatExchangeDateTime(now)});
    zov::os::SpawnOptions options;
    options.argv = std::move(argv);
    options.stdout_mode = zov::os::StdioMode::kPipe;
    options.stderr_mode = zov::os::StdioMode::kNull;
    options.die_with_parent = true;
    auto spawned = zov::os::Process::Spawn(options);
    if (!spawned.ok()) {
      std::fprintf(stderr, "quorvel-screens: the sandbox did not start: %s\n", spawned.message().c_str());
      return false;
    }
    process_.emplace(std::move(spawned.value()));
    std::string text;
    const int fd = process_->stdout_fd();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (text.find("ready\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, size_t(n));
    }
    if (text.find("ready\n") == std::string::npos) {
      std::fprintf(stderr, "quorvel-screens: the sandbox was not ready within 30 s\n");
      Stop();
      return false;
    }
    // "NAME ADDRESS" lines: the port each service listens on.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string name, address, more;
      if (!(words >> name >> address) || (words >> more)) continue;
      std::string host_port =
          address.substr(address.find("://") == std::string::npos ? 0 : address.find("://") + 3);
      host_port = host_port.substr(0, host_port.find('/'));
      const size_t colon = host_port.rfind(':');
      if (colon != std::string::npos) ports_[name] = host_port.substr(colon + 1);
    }
    // Its later lines are read and dropped, so it never blocks on a full pipe.
    drain_ = std::thread([fd] {
      char buffer[4096];
      while (read(fd, buffer, sizeof buffer) > 0) {
      }
    });
    return ports_.count("catalog") != 0;
  }
  // SIGTERM, SIGKILL after 5 s; reaped.
  void Stop() {
    if (!process_) return;
    process_->Stop(5000);
    if (drain_.joinable()) drain_.join();
    process_.reset();
  }
  // "HOST:PORT" of its service catalogue.
  std::string CatalogEntry() const {
    const auto it = ports_.find("catalog");
    return it == ports_.end() ? std::string() : host_ + ":" + it->second;
  }

 private:
  std::string host_;
  int64_t clock_start_ = 0;
  int64_t started_ms_ = 0;
  std::map<std::string, std::string> ports_;
  std::optional<zov::os::Process> process_;
  std::thread drain_;
};

// Pumps the window until `done` holds or 40 s of real time pass; false then.
bool PumpUntil(HeadlessHost& host, zov::ManualClock& clock, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    clock.Advance(50);
    host.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Whether the open strategy page says its load failed (its P/L chart's text).
bool PageSaysLoadFailed(quorvel::mainframe::CMainFrame& frame, const char* chart) {
  const CControlUI* control = frame.paint_manager().FindControl(chart);
  return control != nullptr && control->GetText().rfind("数据加载失败", 0) == 0;
}

// Selects the row of `list` whose id cell is `id`, else its first, as a click does.
void SelectStrategyRow(CPaintManagerUI& manager, const char* list_name, const std::string& id) {
  auto* list = dynamic_cast<CListUI*>(manager.FindControl(list_name));
  if (list == nullptr || list->GetCount() == 0) return;
  int row = 0;
  for (int i = 0; i < list->GetCount(); ++i) {
    auto* item = dynamic_cast<CContainerUI*>(list->GetItemAt(i));
    if (item != nullptr && item->GetCount() > 0 && item->GetItemAt(0)->GetText() == id) row = i;
  }
  list->SelectItem(-1, false, false);
  list->SelectItem(row, false, true);
}

// The services stopped under the backtest page (strategy 5002 selected) and
// the live page, each selected again while they are away, then started again:
// while away each page says so in view and shows no figures; once the retry
// goes through, the figures are back.
void WalkServicesDownAndBack(HeadlessHost& host, zov::ManualClock& clock,
                             quorvel::mainframe::CMainFrame& frame, OwnSandbox& sandbox,
                             quorvel::app::tools::SeenOptions& seen,
                             const std::function<void(const quorvel::pages::ScreenCheck&)>& shown) {
  CPaintManagerUI& manager = frame.paint_manager();
  const std::function<void()> settle = Settler(host, clock);
  auto open_page = [&](int page, const char* option) {
    if (auto* o = dynamic_cast<COptionUI*>(manager.FindControl("top.menu.strategy"))) o->Selected(true);
    frame.SwitchTopPage(quorvel::pages::kTopPageStrategy);
    if (auto* o = dynamic_cast<COptionUI*>(manager.FindControl(option))) o->Selected(true);
    frame.SwitchStrategyPage(page);
  };
  auto screen = [&](const std::string& name, bool failed) {
    seen.load_failed = failed;
    shown(quorvel::pages::ScreenCheck{name, DumpControls(manager), {}, {}});
    seen.load_failed = false;
  };
  open_page(quorvel::pages::kPageBacktest, "strategy.menu.backtest");
  SelectStrategyRow(manager, "backtest.strategy", "5002");
  settle();
  sandbox.Stop();
  SelectStrategyRow(manager, "backtest.strategy", "5002");
  if (!PumpUntil(host, clock, [&] { return PageSaysLoadFailed(frame, "strategy.plchart.backtest"); }))
    std::fprintf(stderr, "quorvel-screens: the backtest page never said its load failed\n");
  screen("state.backtest.services-down", true);
  open_page(quorvel::pages::kPageLive, "strategy.menu.livetrading");
  SelectStrategyRow(manager, "livetrading.strategy", "");
  if (!PumpUntil(host, clock, [&] { return PageSaysLoadFailed(frame, "strategy.plchart.livetrading"); }))
    std::fprintf(stderr, "quorvel-screens: the live page never said its load failed\n");
  screen("state.live.services-down", true);
  if (!sandbox.Start()) return;
  if (!PumpUntil(host, clock, [&] { return !PageSaysLoadFailed(frame, "strategy.plchart.livetrading"); }))
    std::fprintf(stderr,
                 "quorvel-screens: the live page still says its load failed 40 s after the restart\n");
  settle();
  screen("state.live.services-back", false);
  open_page(quorvel::pages::kPageBacktest, "strategy.menu.backtest");
  SelectStrategyRow(manager, "backtest.strategy", "5002");
  settle();
  screen("state.backtest.services-back", false);
}

// The login dialog while its login waits on a silent strategy centre (five
// seconds in) and once that server's time is up: the status line and the
// button as the user sees them.
void CheckLoginStates(HeadlessHost& host, zov::ManualClock& clock,
                      quorvel::app::SettingsStoreAdapter& settings,
                      const std::function<void(HWND, const quorvel::pages::ScreenCheck&)>& check) {
  using quorvel::app::LoginAttempt;
  quorvel::app::SecretProtectorAdapter protector;
  for (const bool stalled : {false, true}) {
    quorvel::app::CLoginDialog dialog(settings, protector);
    LoginAttempt attempt;
    attempt.run = [stalled](const quorvel::net::LoginSettings& typed,
                            const LoginAttempt::Progress& progress) {
      const std::string centre = quorvel::net::HostOfAddress(typed.server_address) + ":8400";
      progress(LoginAttempt::kLoggingIn, centre);
      while (!stalled && !quorvel::net::CallCancel::Current()->Cancelled())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return "服务器 " + centre + " 在 30 秒内没有应答";
    };
    dialog.SetLoginAttempt(std::move(attempt));
    if (!dialog.CreateDialog()) continue;
    CPaintManagerUI& pm = dialog.GetPaintManager();
    for (const auto& [name, text] : {std::pair{"phone", "13800138000"}, std::pair{"password", "********"}}) {
      CControlUI* field = pm.FindControl(name);
      if (field != nullptr && field->GetText().empty()) field->SetText(text);
    }
    ClickControl(pm, "sumbit_login");
    for (int second = 0; second < 5 || (stalled && dialog.login_running()); ++second) {
      if (second > 200) break;
      if (!stalled) clock.Advance(1000);
      host.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    host.Pump();
    check(dialog.GetHWND(),
          quorvel::pages::ScreenCheck{stalled ? "login.stalled" : "login.waiting", DumpControls(pm), {}, {}});
    dialog.DestroyWindow();
  }
}

// Docks the agent pane beside the pages, as the top menu's button does, and
// lets the pages lay out for what it leaves them; false when the window has
// no agents.
bool OpenAgentPane(HeadlessHost& host, zov::ManualClock& clock, quorvel::mainframe::CMainFrame& frame) {
  quorvel::mainframe::IGlobalAgentManager* agents = frame.state().global_agents.get();
  if (agents == nullptr) {
    std::fprintf(stderr, "quorvel-screens: the main window has no agent pane to open\n");
    return false;
  }
  agents->SetDockMode(quorvel::mainframe::kDockDocked);
  for (int i = 0; i < 10; ++i) {
    clock.Advance(50);
    host.Pump();
  }
  const zov::uikit::CControlUI* dock = frame.paint_manager().FindControl("global.agent.dock");
  return dock != nullptr && dock->IsVisible();
}

// A copy of the user's settings: switching pages writes keys (the top
// page, the strategy page) that the user's next start would restore.
std::shared_ptr<zov::settings::CLocalDataProcessor> OpenSettingsCopy(const std::string& out) {
  auto store = zov::settings::CLocalDataProcessor::Instance();
  const std::string settings_path = quorvel::app::DefaultSettingsPath();
  const std::string settings_copy = out + "/wt.dat";
  std::error_code copy_error;
  std::filesystem::remove(settings_copy, copy_error);
  if (!settings_path.empty() && std::filesystem::exists(settings_path))
    std::filesystem::copy_file(settings_path, settings_copy, copy_error);
  store->Open(settings_copy);
  return store;
}

// Dialogs and popups at the size their layouts give.
void CheckDialogs(ISkinResources& skin, quorvel::app::CUiLanguageManager& languages,
                  const std::function<void(HWND, const quorvel::pages::ScreenCheck&)>& check) {
  for (const std::string& file : skin.List()) {
    if (file.find('/') != std::string::npos || file.size() < 5 || file.substr(file.size() - 4) != ".xml")
      continue;
    if (file == "main.xml" || file == "main_standin.xml" || file == "kit_showcase.xml" ||
        file == "duiMenu.xml")
      continue;
    // Fragments that pages include are checked inside the main window.
    auto bytes = skin.Read(file);
    if (!bytes.ok() || std::string(bytes->begin(), bytes->end()).find("<Window") == std::string::npos)
      continue;
    LayoutWindow window(file);
    if (window.Create(nullptr, file, WS_POPUP, 0) == nullptr) continue;
    quorvel::app::ApplyDialogThemeColors(window.GetPaintManager());
    languages.ApplyToAllWindows();
    quorvel::pages::ScreenCheck screen{
        file.substr(0, file.size() - 4), DumpControls(window.GetPaintManager()), {}, {}};
    check(window.GetHWND(), screen);
    window.DestroyWindow();
  }
}

// The program's main window at --size, each page in turn (and with --states
// the states a trader reaches); the number of windows that failed to show.
int CheckMainWindow(const Options& o, quorvel::app::SettingsStoreAdapter& settings, HeadlessHost& host,
                    zov::ManualClock& clock, bool logged_in, OwnSandbox* sandbox,
                    quorvel::app::tools::SeenOptions& seen,
                    const std::function<void(HWND, const quorvel::pages::ScreenCheck&)>& check) {
  auto& languages = quorvel::app::CUiLanguageManager::Instance();
  int failed = 0;
  quorvel::mainframe::MainFrameOptions frame_options;
  frame_options.settings = &settings;
  frame_options.clock = &clock;
  quorvel::market::MarketWatchController* market = nullptr;
  frame_options.make_market = [&market](quorvel::mainframe::CMainFrame& window) {
    auto made = std::make_unique<quorvel::market::MarketWatchController>(window);
    market = made.get();
    return made;
  };
  if (o.agent_pane || o.states) {
    // The program's agent pane and backtest panel (the states open the pane
    // from its button); their settings live in --out, so the user's agents
    // are neither read nor changed.
    quorvel::agent::SetAgentConfigDir(o.out + "/agent");
    quorvel::agent::InstallAgentMainFrameServices(frame_options.services);
  }
  std::unique_ptr<LiveQuotes> quotes;
  if (logged_in) quotes = std::make_unique<LiveQuotes>();
  ProgramChrome chrome;
  chrome.Hook(frame_options);
  quorvel::mainframe::CMainFrame frame(std::move(frame_options));
  chrome.Attach(frame);
  frame.state().pages = quorvel::pages::MakeStrategyPagesController(frame);
  if (quotes) quotes->Attach(frame);
  if (frame.CreateMainWindow("quorvel-screens")) {
    frame.ResizeClient(o.width, o.height);
    languages.ApplyToAllWindows();
    if (quotes) {
      quotes->Start(frame.GetHWND());
      if (!WaitForTicks(host, clock, frame.paint_manager()))
        std::fprintf(stderr, "quorvel-screens: no ticks within 20 s: laying the screens out without them\n");
    }
    if (o.agent_pane && !OpenAgentPane(host, clock, frame)) ++failed;
    auto shown = [&](const quorvel::pages::ScreenCheck& screen) {
      quorvel::pages::ScreenCheck with_books = screen;
      for (auto& f : DroppedQuoteRows(frame.paint_manager(), screen.controls))
        with_books.state_findings.push_back(std::move(f));
      check(frame.GetHWND(), with_books);
    };
    quorvel::pages::CheckMainWindowScreens(frame, shown);
    if (o.states) {
      const auto state_shown = WithChartsHeld(frame, seen, shown);
      WalkStates(host, clock, frame, state_shown);
      if (market != nullptr) WalkDetachedCharts(frame, *market, Settler(host, clock), seen, check);
      if (sandbox != nullptr && quotes)
        WalkServicesDownAndBack(host, clock, frame, *sandbox, seen, state_shown);
    }
    quotes.reset();
    frame.DestroyWindow();
    host.Pump();
  } else {
    std::fprintf(stderr, "quorvel-screens: the main window was not built: %s\n",
                 frame.GetBuildError().c_str());
    ++failed;
  }
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  zov::SetUpConsoleLog();
  if (quorvel::app::tools::IsBacktestDumpCall(argc, argv))
    return quorvel::app::tools::RunBacktestDump(argc, argv);
  Options o;
  if (!Parse(argc, argv, o)) return Usage();
  std::filesystem::create_directories(o.out);
  auto skin = OpenSkinBesideExecutable("skin.zip");
  if (!skin.ok() || (*skin)->List().empty()) {
    std::fprintf(stderr, "quorvel-screens: skin archive skin.zip beside the program is missing or empty\n");
    return 1;
  }
  SetProcessSkin(*skin);
  auto store = OpenSettingsCopy(o.out);
  quorvel::app::SettingsStoreAdapter settings(store);
  auto& languages = quorvel::app::CUiLanguageManager::Instance();
  languages.LoadCatalogs(zov::os::ExecutableDir());
  languages.SetLanguageByCode(o.language.empty() ? store->GetValue(41) : o.language);
  languages.InstallWindowHook();
  quorvel::app::SelectThemePalette(o.skin, quorvel::app::CurrentThemePalette());
  std::unique_ptr<OwnSandbox> sandbox;
  std::string server = o.server;
  if (!o.sandbox_clock.empty()) {
    sandbox = std::make_unique<OwnSandbox>(o.server.empty() ? "127.0.0.1" : o.server, o.sandbox_clock);
    if (!sandbox->Start()) return 1;
    server = sandbox->CatalogEntry();
  }
  bool logged_in = false;
  std::string why;
  std::string password;
  if (o.login.empty()) {
    logged_in = quorvel::app::tools::LogInWithStoredAccount(settings, server, why);
  } else {
    std::getline(std::cin, password);
    logged_in = quorvel::app::tools::LogInWithAccount(settings, server, o.login, password, why);
  }
  if (logged_in && sandbox && !o.login.empty()) {
    // As the program does after its login: a restarted centre knows no session.
    quorvel::net::SetSessionRenewer([account = o.login, password](std::string& renew_why) {
      return CStrategyCenterClient::Instance()->UserLogin(account, password, renew_why);
    });
  }
  if (!logged_in)
    std::fprintf(stderr, "quorvel-screens: %s: laying the screens out logged out, without the user's data\n",
                 why.c_str());
  quorvel::app::tools::SeenOptions seen_options;
  seen_options.english = languages.GetLanguageCode().rfind("en", 0) == 0;
  seen_options.data_names = DataNames();

  zov::ManualClock clock(zov::SystemClock::Instance().WallMs());
  HeadlessHost host(clock, RECT{0, 0, o.screen_width, o.screen_height});
  SetCurrentHost(&host);
  std::string report;
  std::map<std::string, int> counts;
  int screens = 0;
  int failed = 0;
  auto check = [&](HWND window, const quorvel::pages::ScreenCheck& screen) {
    ++screens;
    if (!Record(window, screen, o, seen_options, report, counts)) ++failed;
  };
  CheckDialogs(**skin, languages, check);
  CheckLoginStates(host, clock, settings, check);
  failed += CheckMainWindow(o, settings, host, clock, logged_in, sandbox.get(), seen_options, check);
  std::ofstream(o.out + "/problems.txt") << report;
  std::string by_rule;
  for (const auto& [rule, n] : counts)
    by_rule += (by_rule.empty() ? "" : ", ") + rule + " " + std::to_string(n);
  std::printf("%d screens at %dx%d skin %d%s%s%s: %d with problems%s%s%s (%s/problems.txt)\n", screens,
              o.width, o.height, o.skin, seen_options.english ? " in English" : "",
              o.agent_pane ? " with the agent pane" : "", logged_in ? "" : " (not logged in)", failed,
              by_rule.empty() ? "" : " (", by_rule.c_str(), by_rule.empty() ? "" : ")", o.out.c_str());
  SetCurrentHost(nullptr);
  quorvel::net::SetSessionRenewer(nullptr);
  CStrategyCenterClient::Instance()->InstallLink(nullptr);
  CDataCenterClient::Instance()->InstallLink(nullptr);
  store->Close();
  SetProcessSkin(nullptr);
  return failed == 0 ? 0 : 1;
}
