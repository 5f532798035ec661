// A development program: lays out the terminal's screens headless at one
// size and skin and checks what a user would see. Logs in with the stored
// account against --server (so the dialogs that read the user's data have
// it), then builds every dialog layout at its own size and the main window
// at --size with each top page and strategy page selected in turn. For each
// screen it writes NAME.png and NAME.txt (every visible control: path,
// class, rectangle, whether its text fits or is cut with "…", text) into
// --out, and the layout problems of all screens into problems.txt.
//   build/bin/quorvel-screens --server 127.0.0.1 --size 1366x768 --skin 0 --out DIR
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
#include "net/data_center_client.h"
#include "net/strategy_center_client.h"
#include "stored_login.h"
#include "zov/clock.h"
#include "zov/os/user_paths.h"
#include "zov/settings/local_data_processor.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/layout_check.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/tab_layout_ui.h"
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
  int skin = 0;
  std::string out;
  std::string language;
};

int Usage() {
  std::fprintf(
      stderr,
      "usage: quorvel-screens --server HOST --size WxH --skin 0|1|2 --out DIR [--lang zh-CN|en-US]\n");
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
  return !o.out.empty() && o.width >= 640 && o.height >= 480 && o.skin >= 0 && o.skin <= 2 && argc % 2 == 1;
}

// Writes one screen's picture and dump and adds its problems to `report`;
// true when it had none.
bool Record(LayoutWindow& window, const std::string& name, const Options& o, std::string& report) {
  const std::vector<ControlRecord> records = DumpControls(window.GetPaintManager());
  std::ofstream(o.out + "/" + name + ".txt") << FormatControlDump(records);
  (void)RenderToPng(window.GetHWND(), o.out + "/" + name + ".png");
  const std::vector<LayoutProblem> problems = CheckLayout(records);
  if (problems.empty()) return true;
  report += "== " + name + "\n" + FormatLayoutProblems(problems);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) return Usage();
  std::filesystem::create_directories(o.out);
  auto skin = OpenSkinBesideExecutable("skin.zip");
  if (!skin.ok() || (*skin)->List().empty()) {
    std::fprintf(stderr, "quorvel-screens: skin archive skin.zip beside the program is missing or empty\n");
    return 1;
  }
  SetProcessSkin(*skin);
  auto store = zov::settings::CLocalDataProcessor::Instance();
  const std::string settings_path = quorvel::app::DefaultSettingsPath();
  store->Open(settings_path.empty() ? std::string("wt.dat") : settings_path);
  quorvel::app::SettingsStoreAdapter settings(store);
  auto& languages = quorvel::app::CUiLanguageManager::Instance();
  languages.LoadCatalogs(zov::os::ExecutableDir());
  languages.SetLanguageByCode(o.language.empty() ? store->GetValue(41) : o.language);
  languages.InstallWindowHook();
  quorvel::app::SelectThemePalette(o.skin, quorvel::app::CurrentThemePalette());
  const bool logged_in = quorvel::app::tools::LogInWithStoredAccount(settings, o.server, "quorvel-screens");

  zov::ManualClock clock;
  HeadlessHost host(clock, RECT{0, 0, o.width, o.height});
  SetCurrentHost(&host);
  std::string report;
  int screens = 0;
  int failed = 0;
  auto check = [&](LayoutWindow& window, const std::string& name) {
    ++screens;
    if (!Record(window, name, o, report)) ++failed;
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
    check(window, file.substr(0, file.size() - 4));
    window.DestroyWindow();
  }
  // The main window filling the screen, each page in turn.
  LayoutWindow main_window("main.xml");
  if (main_window.Create(nullptr, "main", WS_POPUP, 0, 0, 0, o.width, o.height) != nullptr) {
    main_window.SetWindowPos(0, 0, o.width, o.height, SWP_NOZORDER);
    quorvel::app::ApplyDialogThemeColors(main_window.GetPaintManager());
    languages.ApplyToAllWindows();
    CPaintManagerUI& pm = main_window.GetPaintManager();
    auto* top = dynamic_cast<CTabLayoutUI*>(pm.FindControl("tablayout.top.menu"));
    auto* strategy = dynamic_cast<CTabLayoutUI*>(pm.FindControl("tablayout.strategy.menu"));
    for (int page = 0; top != nullptr && page < top->GetCount(); ++page) {
      top->SelectItem(page, false);
      if (strategy != nullptr &&
          top->GetItemAt(page)->FindControl([](CControlUI* c, void* s) { return c == s ? c : nullptr; },
                                            strategy, UIFIND_ALL) != nullptr) {
        for (int sub = 0; sub < strategy->GetCount(); ++sub) {
          strategy->SelectItem(sub, false);
          check(main_window, "main.page" + std::to_string(page) + ".strategy" + std::to_string(sub));
        }
      } else {
        check(main_window, "main.page" + std::to_string(page));
      }
    }
    main_window.DestroyWindow();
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
