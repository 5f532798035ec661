// quorvel-screens --backtest: what the backtest page shows after a local run.
// Logs in (the password is the first line of standard input), opens the
// program's main window headless on the backtest page, puts the strategy
// file into the editor, sets the run's dates and cash, presses the run
// button in local mode and, once the report is in, prints every report cell
// and list row as the page shows it: "caption: text" per cell, then one
// "平仓:" line per closed-trade row (the columns of quorvel-backtest's
// result block), then the order and position rows. The ledger's trade lines
// come before the dump, as on the console.

#include "backtest_report_dump.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/dialog_kit/ui_language.h"
#include "app/shell/cef_control_ui.h"
#include "app/shell/settings_adapters.h"
#include "app/shell/terminal_startup.h"
#include "app/theme_palette.h"
#include "mainframe/main_frame.h"
#include "mainframe/services/window_posters.h"
#include "market/market_watch_controller.h"
#include "net/data_center_client.h"
#include "net/entry_port_fetcher.h"
#include "net/reference_data.h"
#include "net/service_endpoints.h"
#include "net/strategy_center_client.h"
#include "net/user_context.h"
#include "pages/backtest/backtest_report.h"
#include "pages/backtest/backtest_run.h"
#include "pages/frame/page_model.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pyapi/python_script_host.h"
#include "strategy/local_backtest_manager.h"
#include "zov/clock.h"
#include "zov/os/user_paths.h"
#include "zov/settings/local_data_processor.h"
#include "zov/uikit/check_box_ui.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/skin_resources.h"

namespace quorvel::app::tools {

namespace {

using namespace zov::uikit;

// A run of the longest range the checks use ends well within this.
constexpr auto kRunLimit = std::chrono::minutes(10);

// Login, file, strategy and the two dates have no usable default, and Parse refuses the call when
// one of them is missing.
struct DumpOptions {
  std::string login;
  std::string server = "127.0.0.1";
  std::string file;
  int strategy_id = 0;
  std::string start;
  std::string end;
  std::string cash = "1000000";
  int width = 1366;
  int height = 768;
  std::string png;  // a picture of the page once the report is in
};

// Returns 2, so a script can tell a wrong call from a run that failed, which ends with 1.
int Usage(const char* why) {
  std::fprintf(stderr,
               "quorvel-screens --backtest: %s\n"
               "usage: echo PASSWORD | quorvel-screens --backtest FILE --login NAME --strategy N --start DAY "
               "--end DAY [--cash N] [--server HOST[:PORT]] [--size WxH] [--png FILE]\n",
               why);
  return 2;
}

// Arguments are taken as key and value pairs. The loop stops before a key that has no value, and
// the parity check at the end turns that case into an error.
bool Parse(int argc, char** argv, DumpOptions& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--backtest") {
      o.file = value;
    } else if (key == "--login") {
      o.login = value;
    } else if (key == "--server") {
      o.server = value;
    } else if (key == "--strategy") {
      // Text that is not a number becomes 0 here and is then refused by the test for a positive
      // id.
      o.strategy_id = std::atoi(value.c_str());
    } else if (key == "--start") {
      o.start = value;
    } else if (key == "--end") {
      o.end = value;
    } else if (key == "--cash") {
      o.cash = value;
    } else if (key == "--png") {
      o.png = value;
    } else if (key == "--size") {
      if (std::sscanf(value.c_str(), "%dx%d", &o.width, &o.height) != 2) return false;
    } else {
      return false;
    }
  }
  // The program name plus whole pairs makes argc odd: six pairs give 13. An even count means a key
  // was left without its value.
  return argc % 2 == 1 && !o.file.empty() && !o.login.empty() && o.strategy_id > 0 && !o.start.empty() &&
         !o.end.empty() && o.width >= 640 && o.height >= 480;
}

// The order is fixed by what each step needs: the endpoints before the connections, the login
// before the user id, and the id before the strategy list. On failure it prints the reason and
// returns false, and the caller still does the cleanup.
bool LogIn(const DumpOptions& o, const std::string& password) {
  const std::string entry = NormalizeServerAddress(o.server);
  const auto colon = entry.rfind(':');
  // The fetcher gets the text after the last colon, so an entry ending in ":9080" passes "9080",
  // and one without a colon passes an empty string.
  quorvel::net::EntryPortFetcher fetcher(colon == std::string::npos ? std::string()
                                                                    : entry.substr(colon + 1));
  ServiceEndpoints endpoints = ResolveEndpoints(entry, 9080, 3, fetcher);
  // Kept process-wide because RunBacktestDump reads the tick server and data centre addresses from
  // here after the login.
  CurrentServiceEndpoints() = endpoints;
  CDataCenterClient::Instance()->Connect(endpoints.data_center);
  auto center = CStrategyCenterClient::Instance();
  center->Connect(endpoints.strategy_center);
  std::string error;
  if (!center->UserLogin(o.login, password, error)) {
    std::fprintf(stderr, "quorvel-screens: login failed: %s\n", error.c_str());
    return false;
  }
  int user_id = 0;
  {
    // The block copies the id and lets go of the mutex before QueryStrategyList, which would
    // otherwise run with the user context locked.
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    user_id = context->user_id;
  }
  if (!center->QueryStrategyList(user_id)) {
    std::fprintf(stderr, "quorvel-screens: the strategy list could not be loaded\n");
    return false;
  }
  LoadReferenceData();
  return true;
}

// The texts of a list row's labels, depth first.
void RowTexts(CControlUI* control, std::vector<std::string>& texts) {
  // A container adds only its children's texts, never one of its own, so an empty container adds
  // nothing and the cell positions shift with the row's layout.
  auto* container = dynamic_cast<CContainerUI*>(control);
  if (container == nullptr) {
    texts.push_back(control->GetText());
    return;
  }
  for (int i = 0; i < container->GetCount(); ++i) RowTexts(container->GetItemAt(i), texts);
}

std::vector<std::vector<std::string>> ListRows(CPaintManagerUI& paint, const char* name) {
  std::vector<std::vector<std::string>> rows;
  auto* list = dynamic_cast<CListUI*>(paint.FindControl(name));
  // A missing list and an empty one look the same to the caller. If a list is renamed in the skin,
  // its rows vanish from the dump without an error.
  if (list == nullptr) return rows;
  for (int i = 0; i < list->GetCount(); ++i) {
    std::vector<std::string> texts;
    RowTexts(list->GetItemAt(i), texts);
    rows.push_back(std::move(texts));
  }
  return rows;
}

std::string Join(const std::vector<std::string>& cells, size_t from = 0) {
  std::string line;
  // Each cell brings its own leading space, so callers put a label ending in a colon directly
  // before the result: "委托:" and two cells give "委托: a b".
  for (size_t i = from; i < cells.size(); ++i) line += " " + cells[i];
  return line;
}

// Reads the texts from the controls instead of the run's result, so it must be called after the
// messages that fill the page have been pumped. Only the count of trading days comes from the page
// object.
std::string DumpReport(CPaintManagerUI& paint, const quorvel::pages::BacktestPageController& page) {
  std::string out = "---- 回测结果 ----\n";
  out += "交易日数: " + std::to_string(page.backtest_report_days().size()) + "\n";
  for (const char* column : quorvel::pages::kReportColumnNames) {
    for (const auto& cells : ListRows(paint, column)) {
      // A report cell is a row whose first label is the caption and whose second is the value;
      // rows with fewer labels are left out.
      if (cells.size() >= 2) out += cells[0] + ": " + cells[1] + "\n";
    }
  }
  // A closed-trade row without its code and name, which the list looks up.
  for (const auto& cells : ListRows(paint, "list_closeposition.backtest")) {
    if (cells.size() < 3) continue;
    // Keeps cell 0 and everything from cell 3 on, so a, b, c, d, e becomes a, d, e. The size check
    // above keeps begin() + 3 within the row; with exactly three cells the copied range is empty.
    std::vector<std::string> shown = {cells[0]};
    shown.insert(shown.end(), cells.begin() + 3, cells.end());
    out += "平仓:" + Join(shown) + "\n";
  }
  const auto orders = ListRows(paint, "list_orders.backtest");
  out += "委托笔数: " + std::to_string(orders.size()) + "\n";
  for (const auto& cells : orders) out += "委托:" + Join(cells) + "\n";
  for (const auto& cells : ListRows(paint, "list_positions.backtest")) out += "持仓:" + Join(cells) + "\n";
  return out;
}

}  // namespace

// Looks at every argument, not only at key positions, and checks nothing else; Parse decides later
// whether the call is complete.
bool IsBacktestDumpCall(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--backtest") return true;
  }
  return false;
}

namespace {

// A local run without the tick replay, over the asked dates and cash, of the file's code.
void FillRunFields(CPaintManagerUI& paint, const DumpOptions& o, const std::string& code) {
  // Controls are found by name and a missing one is skipped, so after a rename in the skin the run
  // would start with the page's own value for that field.
  if (auto* local = dynamic_cast<COptionUI*>(paint.FindControl("bt.mode.local"))) local->Selected(true);
  if (auto* replay = dynamic_cast<CCheckBoxUI*>(paint.FindControl("bt.live.tick.replay")))
    replay->SetCheck(false);
  if (CControlUI* cash = paint.FindControl("bt.init_cash")) cash->SetText(o.cash);
  if (CControlUI* start = paint.FindControl("bt.start_dt")) start->SetText(o.start);
  if (CControlUI* end = paint.FindControl("bt.end_dt")) end->SetText(o.end);
  if (CControlUI* editor = paint.FindControl("pyeditor.backtest")) editor->SetText(code);
}

}  // namespace

// Returns 0 only once a report has been printed, 2 for a wrong call and 1 for everything else. The
// file is read before the skin, the login and the window are touched, so a bad path ends the call
// early.
int RunBacktestDump(int argc, char** argv) {
  DumpOptions o;
  if (!Parse(argc, argv, o)) return Usage("bad arguments");
  std::ifstream file(o.file, std::ios::binary);
  if (!file) return Usage("the strategy file cannot be read");
  std::stringstream code;
  code << file.rdbuf();
  std::string password;
  std::getline(std::cin, password);
  // Standard output carries the ledger's trade lines and the dump; the log goes to standard error.
  spdlog::set_default_logger(
      std::make_shared<spdlog::logger>("quorvel-screens", std::make_shared<spdlog::sinks::stderr_sink_mt>()));

  auto skin = OpenSkinBesideExecutable("skin.zip");
  if (!skin.ok() || (*skin)->List().empty()) {
    std::fprintf(stderr, "quorvel-screens: skin archive skin.zip beside the program is missing or empty\n");
    return 1;
  }
  // Has to be in place before the main window is built from it, and is taken back at the very end,
  // after the window is gone.
  SetProcessSkin(*skin);
  // Settings of its own: the run writes the page's keys.
  char folder[] = "/tmp/quorvel-report-XXXXXX";
  // mkdtemp writes the final name over the X characters, so folder must be a writable array and
  // holds the real path from here on.
  if (mkdtemp(folder) == nullptr) {
    std::fprintf(stderr, "quorvel-screens: no temporary folder\n");
    return 1;
  }
  auto store = zov::settings::CLocalDataProcessor::Instance();
  store->Open(std::string(folder) + "/wt.dat");
  quorvel::app::SettingsStoreAdapter settings(store);
  auto& languages = quorvel::app::CUiLanguageManager::Instance();
  languages.LoadCatalogs(zov::os::ExecutableDir());
  languages.SetLanguageByCode("zh-CN");
  // Stays 1 until the dump is out. Every failure below just falls through to the shared cleanup
  // with this value.
  int status = 1;
  if (LogIn(o, password)) {
    // The window's clock moves only when Advance is called. The wait for the run therefore
    // measures its limit with steady_clock; this clock would never reach a deadline.
    zov::ManualClock clock;
    HeadlessHost host(clock, RECT{0, 0, o.width, o.height});
    // The host is a local object, so the pointer is cleared again before this block ends and
    // destroys it.
    SetCurrentHost(&host);
    quorvel::strategy::LocalBacktestManager::Instance().SetScriptHost(
        &quorvel::pyapi::PythonScriptHost::Instance());
    {
      // The inner block makes the frame end first, while the host it draws on is still alive and
      // current.
      quorvel::mainframe::MainFrameOptions frame_options;
      frame_options.settings = &settings;
      frame_options.clock = &clock;
      frame_options.make_market = [](quorvel::mainframe::CMainFrame& window) {
        return std::make_unique<quorvel::market::MarketWatchController>(window);
      };
      quorvel::mainframe::CMainFrame frame(std::move(frame_options));
      frame.state().pages = quorvel::pages::MakeStrategyPagesController(frame);
      // A borrowed pointer: the frame's state owns the controller, which must not be used after
      // the frame is gone.
      auto* pages = dynamic_cast<quorvel::pages::StrategyPagesController*>(frame.state().pages.get());
      if (pages != nullptr && frame.CreateMainWindow("quorvel-screens")) {
        frame.ResizeClient(o.width, o.height);
        quorvel::pages::BacktestPageController& page = pages->backtest();
        // The run reads the services the login found.
        quorvel::pages::LocalBacktestEndpoints endpoints;
        endpoints.ticks_server = CurrentServiceEndpoints().ticks_server;
        endpoints.data_center = CurrentServiceEndpoints().data_center;
        // Set before the button is pressed, because that press is what starts the run. It works
        // with the frame's posters, which is why the run has to be stopped before the window is
        // destroyed.
        page.SetLocalBacktestRunner(quorvel::pages::MakeEngineBacktestRunner(frame.Posters(), endpoints));
        frame.SwitchTopPage(quorvel::pages::kTopPageStrategy);
        frame.SwitchStrategyPage(quorvel::pages::kPageBacktest);
        {
          auto context = T_UserContext::Instance();
          std::lock_guard lock(context->mutex);
          // Both ids name the same strategy and are set before the button is pressed, under the
          // mutex that guards the user context.
          context->current_backtest_id = context->current_strategy_id = o.strategy_id;
        }
        CPaintManagerUI& paint = frame.paint_manager();
        FillRunFields(paint, o, code.str());
        CControlUI* button = paint.FindControl("bt.backtest.code");
        if (button == nullptr) {
          std::fprintf(stderr, "quorvel-screens: the backtest page has no run button\n");
        } else {
          button->Activate();
          host.Pump();
          const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
          // Remembers that a run was ever seen. Without it, an inactive page could mean either
          // finished or never started, and those two lead to different messages.
          bool started = page.local_backtest_active();
          while (std::chrono::steady_clock::now() < deadline) {
            host.Pump();
            started = started || page.local_backtest_active();
            // Waits for both sides: the page must have left its running state and the manager must
            // be idle. Stopping at the first of them could read a page, or stop a manager, that is
            // still busy.
            if (started && !page.local_backtest_active() &&
                !quorvel::strategy::LocalBacktestManager::Instance().IsRunning())
              break;
            if (!started) break;  // refused: the page said why (a toast)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          // Handles what was queued after the loop's last pump, so the page is up to date before
          // its state is judged and its lists are read.
          host.Pump();
          if (!started) {
            std::fprintf(stderr, "quorvel-screens: the local run did not start\n");
          } else if (page.local_backtest_active()) {
            std::fprintf(stderr, "quorvel-screens: the local run did not end within %d minutes\n",
                         static_cast<int>(kRunLimit.count()));
          } else {
            // Flushed at once, so the text is already out before the optional picture is drawn.
            std::cout << DumpReport(paint, page) << std::flush;
            if (!o.png.empty()) {
              // One UI tick first: it flushes the run's lines into the log console.
              clock.Advance(100);
              host.Pump();
              (void)RenderToPng(frame.GetHWND(), o.png);
            }
            // The printed report alone decides the status; how the picture turned out does not
            // change it.
            status = 0;
          }
        }
        // Reached after success, a refused start and a timeout alike. After a timeout the run is
        // still going, and it has to stop before the window it reports to is destroyed.
        quorvel::strategy::LocalBacktestManager::Instance().StopAndWait(10'000);
        frame.DestroyWindow();
        // One more pump lets the messages left by the destruction be handled while the frame and
        // the host still exist.
        host.Pump();
      } else {
        std::fprintf(stderr, "quorvel-screens: the main window was not built: %s\n",
                     frame.GetBuildError().c_str());
      }
    }
    SetCurrentHost(nullptr);
  }
  // Both links are dropped even when the login failed, since LogIn may have connected them before
  // it returned false.
  CStrategyCenterClient::Instance()->InstallLink(nullptr);
  CDataCenterClient::Instance()->InstallLink(nullptr);
  store->Close();
  std::error_code ignored;
  // The settings folder goes only after the store is closed. With the error_code overload a failed
  // removal does not throw, so it cannot replace the run's status.
  std::filesystem::remove_all(folder, ignored);
  SetProcessSkin(nullptr);
  return status;
}

}  // namespace quorvel::app::tools
