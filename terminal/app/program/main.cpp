// The terminal program. One source builds both brands: QUORVEL_BRAND_TAVRINO
// picks the second brand's record. Started from its folder beside "skin.zip":
//   ./quorvel
// SIGTERM and SIGINT end the open modal loops; the program then shuts down
// in order and exits 0.

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

#include "agent/config/agent_config.h"
#include "agent/process/agent_runtime_process.h"
#include "agent/ui/agent_main_frame_services.h"
#include "app/crash_filter.h"
#include "app/dialog_kit/brand.h"
#include "app/shell/cef_control_ui.h"
#include "app/shell/settings_adapters.h"
#include "app/shell/skin_problem.h"
#include "app/shell/stop_signals.h"
#include "app/shell/terminal_startup.h"
#include "app/shell/update_check.h"
#include "mainframe/main_frame.h"
#include "mainframe/services/strategy_engine.h"
#include "market/market_watch_controller.h"
#include "pages/escrow/local_gateway_control.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pyapi/python_script_host.h"
#include "remote/remote_services.h"
#include "remote/workspace/strategy_workspace.h"
#include "remote/workspace/workspace_console.h"
#include "series/large_buffers.h"
#include "strategy/local_backtest_manager.h"
#include "zov/browser/wx_web_view.h"
#include "zov/log_setup.h"
#include "zov/os/user_paths.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/wx_host.h"

namespace {

const quorvel::app::BrandRecord& ProgramBrand() {
#ifdef QUORVEL_BRAND_TAVRINO
  return quorvel::app::TavrinoBrand();
#else
  return quorvel::app::QuorvelBrand();
#endif
}

void OpenLoggers(const std::string& exe_dir, const std::string& log_file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path folder = fs::path(exe_dir) / "logs";
  fs::create_directories(folder, ec);
  // Diagnostics are debug lines, off unless QUORVEL_LOG asks for them (debug, info, warn, error).
  zov::ProgramLogOptions options;
  options.file = (folder / log_file).string();
  zov::SetUpProgramLog(options);
  // The strategies' own lines are kept as they come (no folding), in rotating files too.
  try {
    auto strategy_log = std::make_shared<spdlog::logger>(
        "strategy_log", zov::MakeRotatingFileSink((folder / "strategy.log").string()));
    strategy_log->set_pattern("%v");
    strategy_log->flush_on(spdlog::level::info);
    spdlog::register_logger(strategy_log);
  } catch (const spdlog::spdlog_ex&) {
  }
}

// The user who started the program from a desktop sees why it did not
// start; without a display the line on standard error is all there is.
void TellSkinProblemInABox(int argc, char** argv, const std::string& archive, bool damaged) {
  const char* x_display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x_display == nullptr || *x_display == '\0') && (wayland == nullptr || *wayland == '\0')) return;
  wxApp::SetInstance(new wxApp());
  if (wxEntryStart(argc, argv) && wxTheApp->CallOnInit()) {
    zov::uikit::WxHost host;
    zov::uikit::SetCurrentHost(&host);
    quorvel::app::TellSkinArchiveProblem(quorvel::app::DefaultSettingsPath(), archive, damaged);
    zov::uikit::SetCurrentHost(nullptr);
  }
  wxEntryCleanup();
}

}  // namespace

int main(int argc, char** argv) {
  // Charts and formulas recompute whole-history series on every update, as the
  // benchmarks time them.
  quorvel::series::KeepLargeBuffersInProcess();
  const auto& brand = ProgramBrand();
  quorvel::app::SetCurrentBrand(brand);
  const std::string exe_dir = zov::os::ExecutableDir();
  quorvel::app::InstallCrashFilter(exe_dir);
  quorvel::app::InstallStopSignalHandler();

  auto updates = quorvel::app::MakeUpdateScheduler(brand);

  auto skin = zov::uikit::OpenSkinBesideExecutable("skin.zip");
  if (!skin.ok() || (*skin)->List().empty()) {
    std::error_code ec;
    const bool present =
        std::filesystem::file_size(std::filesystem::path(exe_dir) / "skin.zip", ec) > 0 && !ec;
    std::fprintf(stderr, "%s: skin archive %s/skin.zip is %s\n", brand.program.c_str(), exe_dir.c_str(),
                 present ? "damaged (it cannot be read as a zip archive)" : "missing or empty");
    TellSkinProblemInABox(argc, argv, exe_dir + "/skin.zip", present);
    return 1;
  }
  zov::uikit::SetProcessSkin(*skin);
  OpenLoggers(exe_dir, brand.log_file);
  spdlog::info("{} {} 启动", brand.program, brand.version);

  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "%s: cannot open the display\n", brand.program.c_str());
    return 1;
  }
  int exit_code = 0;
  {
    zov::uikit::WxHost host;
    zov::uikit::SetCurrentHost(&host);
    // Open and save dialogs (exports, imports) are the desktop's.
    const std::unique_ptr<zov::uikit::IFileDialogService> file_dialogs = zov::uikit::MakeWxFileDialogs();
    zov::uikit::SetFileDialogService(file_dialogs.get());
    quorvel::app::StartStopSignalWatcher([](int number) { spdlog::info("收到信号 {}，正在退出", number); });
    // Browser panes are WebKit views inside the kit window that hosts them,
    // showing only our own pages from the "web" folder beside the program.
    quorvel::app::SetPagesFolder(exe_dir + "/web");
    quorvel::app::SetWebViewFactory([](zov::uikit::HWND host) -> std::unique_ptr<zov::browser::IWebView> {
      wxWindow* parent = zov::uikit::WxWindowOf(host);
      if (parent == nullptr) return nullptr;
      return zov::browser::CreateWxWebView(parent, {quorvel::app::PagesFolder(), {}});
    });
    // The agent: its runtime child processes, the brand's endpoint defaults,
    // and the backtest panel and docked page in the main window.
#ifdef QUORVEL_BRAND_TAVRINO
    quorvel::agent::SetAgentDefaults(quorvel::agent::TavrinoAgentDefaults());
#else
    quorvel::agent::SetAgentDefaults(quorvel::agent::QuorvelAgentDefaults());
#endif
    quorvel::agent::InstallAgentRuntimeProcess();
    quorvel::agent::InstallAgentMainFrameServices(quorvel::mainframe::ProgramMainFrameServices());
    quorvel::app::StartupOptions options;
    options.exe_dir = exe_dir;
    options.updates = updates.get();
    quorvel::remote::SetWorkspaceProductName(brand.name);
    // The phone bridge and the voice on the agents' services; the global
    // agents (the phone's remote agent among them) run the runtime above.
    quorvel::remote::InstallRemoteServices(quorvel::mainframe::ProgramMainFrameServices(), brand.version,
                                           quorvel::agent::GlobalAgentManagerOf);
    // Local trade-escrow investors start their gateway programs from the
    // program's own folder (where the build puts them beside the terminal),
    // unless "gateways.yml" beside the settings names another.
    const std::filesystem::path settings_path = quorvel::app::DefaultSettingsPath();
    auto gateways = quorvel::pages::MakeProgramGatewayLauncher(
        settings_path.empty() ? settings_path : settings_path.parent_path() / "gateways.yml");
    options.make_main_window = [gateways] {
      return quorvel::mainframe::MakeProgramMainWindow(
          [gateways](quorvel::mainframe::CMainFrame& window) {
            return quorvel::pages::MakeStrategyPagesController(window, gateways);
          },
          [](quorvel::mainframe::MainFrameOptions& frame) {
            frame.make_market = [](quorvel::mainframe::CMainFrame& window) {
              return std::make_unique<quorvel::market::MarketWatchController>(window);
            };
          });
    };
    options.make_engine = [] { return std::make_shared<quorvel::mainframe::StrategyCoreEngine>(); };
    // The backtest page's local runs use the embedded interpreter.
    quorvel::strategy::LocalBacktestManager::Instance().SetScriptHost(
        &quorvel::pyapi::PythonScriptHost::Instance());
    exit_code = quorvel::app::RunTerminal(options).exit_code;
    // A local backtest's engine stops here, while its thread can still log
    // (at static destruction the logger is gone and its stop line crashed).
    quorvel::strategy::LocalBacktestManager::Instance().StopAndWait(3000);
    // Coding consoles started from the pages end with the main window.
    quorvel::remote::ShutdownWorkspaceProcesses();
    quorvel::app::SetWebViewFactory(nullptr);
    zov::uikit::SetFileDialogService(nullptr);
    zov::uikit::SetCurrentHost(nullptr);
  }
  updates.reset();
  zov::uikit::SetProcessSkin(nullptr);
  spdlog::info("{} 已退出", brand.program);
  spdlog::shutdown();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return exit_code;
}
