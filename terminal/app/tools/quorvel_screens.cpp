// A development program: lays out the terminal's screens headless at one
// size and skin and checks what a user would see. Logs in with the stored
// account against --server (so the dialogs that read the user's data have
// it), then builds every dialog layout at its own size and the program's main
// window (with its pages and market watch, so their width code runs) at
// --size on a screen of --screen (default: the same), switching to each top
// page and strategy page in turn. For each
// screen it writes NAME.png and NAME.txt (every visible control: path,
// class, rectangle, whether its text fits or is cut with "…", text) into
// --out, and the layout problems of all screens into problems.txt.
//   build/bin/quorvel-screens --server 127.0.0.1 --size 1366x768 --skin 0 --out DIR
// With --backtest FILE it runs that file from the backtest page instead and
// prints the report (backtest_report_dump.cpp).
// Exit code 0 when no screen has a problem, 1 when one has, 2 on bad use.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/dialog_kit/dialog_chrome.h"
#include "app/dialog_kit/ui_language.h"
#include "app/shell/settings_adapters.h"
#include "app/shell/terminal_startup.h"
#include "app/theme_palette.h"
#include "backtest_report_dump.h"
#include "mainframe/main_frame.h"
#include "market/market_watch_controller.h"
#include "net/data_center_client.h"
#include "net/strategy_center_client.h"
#include "pages/frame/screen_check.h"
#include "pages/frame/strategy_pages_controller.h"
#include "stored_login.h"
#include "zov/clock.h"
#include "zov/log_setup.h"
#include "zov/os/user_paths.h"
#include "zov/settings/local_data_processor.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/layout_check.h"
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

struct Options {
  std::string server;
  int width = 1366;
  int height = 768;
  int screen_width = 0;  // 0: the window fills the screen
  int screen_height = 0;
  int skin = 0;
  std::string out;
  std::string language;
};

int Usage() {
  std::fprintf(stderr,
               "usage: quorvel-screens --server HOST --size WxH --skin 0|1|2 --out DIR [--screen WxH] "
               "[--lang zh-CN|en-US]\n");
  return 2;
}

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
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
    } else {
      return false;
    }
  }
  if (o.screen_width == 0) {
    o.screen_width = o.width;
    o.screen_height = o.height;
  }
  return !o.out.empty() && o.screen_width >= o.width && o.screen_height >= o.height && o.width >= 640 &&
         o.height >= 480 && o.skin >= 0 && o.skin <= 2 && argc % 2 == 1;
}

// Writes one screen's picture and dump and adds its problems to `report`;
// true when it had none.
bool Record(HWND window, const quorvel::pages::ScreenCheck& screen, const Options& o, std::string& report) {
  std::ofstream(o.out + "/" + screen.name + ".txt") << FormatControlDump(screen.controls);
  (void)RenderToPng(window, o.out + "/" + screen.name + ".png");
  if (screen.problems.empty()) return true;
  report += "== " + screen.name + "\n" + FormatLayoutProblems(screen.problems);
  return false;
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
  // A copy of the user's settings: switching pages writes keys (the top
  // page, the strategy page) that the user's next start would restore.
  auto store = zov::settings::CLocalDataProcessor::Instance();
  const std::string settings_path = quorvel::app::DefaultSettingsPath();
  const std::string settings_copy = o.out + "/wt.dat";
  std::error_code copy_error;
  std::filesystem::remove(settings_copy, copy_error);
  if (!settings_path.empty() && std::filesystem::exists(settings_path))
    std::filesystem::copy_file(settings_path, settings_copy, copy_error);
  store->Open(settings_copy);
  quorvel::app::SettingsStoreAdapter settings(store);
  auto& languages = quorvel::app::CUiLanguageManager::Instance();
  languages.LoadCatalogs(zov::os::ExecutableDir());
  languages.SetLanguageByCode(o.language.empty() ? store->GetValue(41) : o.language);
  languages.InstallWindowHook();
  quorvel::app::SelectThemePalette(o.skin, quorvel::app::CurrentThemePalette());
  const bool logged_in = quorvel::app::tools::LogInWithStoredAccount(settings, o.server, "quorvel-screens");

  zov::ManualClock clock;
  HeadlessHost host(clock, RECT{0, 0, o.screen_width, o.screen_height});
  SetCurrentHost(&host);
  std::string report;
  int screens = 0;
  int failed = 0;
  auto check = [&](HWND window, const quorvel::pages::ScreenCheck& screen) {
    ++screens;
    if (!Record(window, screen, o, report)) ++failed;
  };
  // Dialogs and popups at the size their layouts give.
  for (const std::string& file : (*skin)->List()) {
    if (file.find('/') != std::string::npos || file.size() < 5 || file.substr(file.size() - 4) != ".xml")
      continue;
    if (file == "main.xml" || file == "main_standin.xml" || file == "kit_showcase.xml" ||
        file == "duiMenu.xml")
      continue;
    // Fragments that pages include are checked inside the main window.
    auto bytes = (*skin)->Read(file);
    if (!bytes.ok() || std::string(bytes->begin(), bytes->end()).find("<Window") == std::string::npos)
      continue;
    LayoutWindow window(file);
    if (window.Create(nullptr, file, WS_POPUP, 0) == nullptr) continue;
    quorvel::app::ApplyDialogThemeColors(window.GetPaintManager());
    languages.ApplyToAllWindows();
    quorvel::pages::ScreenCheck screen{
        file.substr(0, file.size() - 4), DumpControls(window.GetPaintManager()), {}};
    screen.problems = CheckLayout(screen.controls);
    check(window.GetHWND(), screen);
    window.DestroyWindow();
  }
  // The program's main window at --size, each page in turn.
  {
    quorvel::mainframe::MainFrameOptions frame_options;
    frame_options.settings = &settings;
    frame_options.clock = &clock;
    frame_options.make_market = [](quorvel::mainframe::CMainFrame& window) {
      return std::make_unique<quorvel::market::MarketWatchController>(window);
    };
    quorvel::mainframe::CMainFrame frame(std::move(frame_options));
    frame.state().pages = quorvel::pages::MakeStrategyPagesController(frame);
    if (frame.CreateMainWindow("quorvel-screens")) {
      frame.ResizeClient(o.width, o.height);
      languages.ApplyToAllWindows();
      quorvel::pages::CheckMainWindowScreens(
          frame, [&](const quorvel::pages::ScreenCheck& screen) { check(frame.GetHWND(), screen); });
      frame.DestroyWindow();
      host.Pump();
    } else {
      std::fprintf(stderr, "quorvel-screens: the main window was not built: %s\n",
                   frame.GetBuildError().c_str());
      ++failed;
    }
  }
  std::ofstream(o.out + "/problems.txt") << report;
  std::printf("%d screens at %dx%d skin %d%s: %d with problems (%s/problems.txt)\n", screens, o.width,
              o.height, o.skin, logged_in ? "" : " (not logged in)", failed, o.out.c_str());
  SetCurrentHost(nullptr);
  CStrategyCenterClient::Instance()->InstallLink(nullptr);
  CDataCenterClient::Instance()->InstallLink(nullptr);
  store->Close();
  SetProcessSkin(nullptr);
  return failed == 0 ? 0 : 1;
}
