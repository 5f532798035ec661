// A development program: opens one of the shell's dialogs in a real window
// for the login the terminal stored (keys 1, 2 and 4) and prints the modal
// result, so the dialogs can be tried without the main window.
//   ./quorvel-dialog
//   settings|escrow|create-research|create-backtest|create-paper|create-live|create-stockselection
//                    [--settings PATH]

#include <spdlog/spdlog.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <map>
#include <string>

#include "app/dialog_kit/ui_language.h"
#include "app/shell/create_strategy_dialogs.h"
#include "app/shell/settings_adapters.h"
#include "app/shell/settings_dialog.h"
#include "app/shell/stop_signals.h"
#include "app/shell/terminal_startup.h"
#include "app/shell/trade_escrow_dialog.h"
#include "app/theme_palette.h"
#include "net/data_center_client.h"
#include "net/login_settings.h"
#include "net/reference_data.h"
#include "net/service_endpoints.h"
#include "net/strategy_center_client.h"
#include "net/user_context.h"
#include "stored_login.h"
#include "zov/log_setup.h"
#include "zov/os/user_paths.h"
#include "zov/settings/local_data_processor.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/window_wnd.h"
#include "zov/uikit/wx_host.h"

namespace {

using namespace quorvel::app;

// The number is the first argument RunCreateStrategyDialog gets, and the keys double as the list
// of accepted create-* names in main. A new entry also needs its name in the usage text, which is
// written out by hand.
const std::map<std::string, int> kCreateDialogs = {{"create-research", 0},
                                                   {"create-backtest", 1},
                                                   {"create-paper", 2},
                                                   {"create-live", 3},
                                                   {"create-stockselection", 4}};

int Usage() {
  std::fprintf(
      stderr,
      "usage: quorvel-dialog settings|escrow|create-research|create-backtest|create-paper|create-live|"
      "create-stockselection [--settings PATH]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  zov::SetUpConsoleLog();
  InstallStopSignalHandler();
  if (argc < 2) return Usage();
  const std::string name = argv[1];
  std::string settings_path;
  // Walks key and value pairs after the dialog name. An unknown key is skipped along with its
  // value, a repeated --settings keeps the last path, and a key without a value is ignored: with
  // "escrow --settings" argc is 3, so 2 + 1 < 3 fails at once and the path stays empty.
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--settings") settings_path = argv[i + 1];
  }
  // Refusing unknown names here, before anything is opened, is what keeps kCreateDialogs.at(name)
  // below from throwing.
  if (name != "settings" && name != "escrow" && kCreateDialogs.count(name) == 0) return Usage();

  auto skin = zov::uikit::OpenSkinBesideExecutable("skin.zip");
  if (!skin.ok() || (*skin)->List().empty()) {
    std::fprintf(stderr, "quorvel-dialog: skin archive skin.zip beside the program is missing or empty\n");
    return 1;
  }
  zov::uikit::SetProcessSkin(*skin);
  auto store = zov::settings::CLocalDataProcessor::Instance();
  if (settings_path.empty()) settings_path = DefaultSettingsPath();
  // When there is no default path either, the store is wt.dat in the working directory.
  store->Open(settings_path.empty() ? std::string("wt.dat") : settings_path);
  quorvel::app::ApplyThemeFromSettings(*store);
  auto& languages = CUiLanguageManager::Instance();
  languages.LoadCatalogs(zov::os::ExecutableDir());
  // Key 41 holds the language code, so the store has to be open by now.
  languages.SetLanguageByCode(store->GetValue(41));
  languages.InstallWindowHook();

  SettingsStoreAdapter settings(store);
  // The settings dialog opens without a login; for every other dialog a failed login ends the
  // program with its reason.
  if (std::string why; name != "settings" && !tools::LogInWithStoredAccount(settings, {}, why)) {
    std::fprintf(stderr, "quorvel-dialog: %s\n", why.c_str());
    return 1;
  }

  // Set before wxEntryStart so that wx uses this object instead of making its own; wxEntryCleanup
  // deletes it.
  wxApp::SetInstance(new wxApp());
  int wx_argc = 1;  // the dialog's arguments are ours, not wx's
  if (!wxEntryStart(wx_argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "quorvel-dialog: cannot open the display\n");
    return 1;
  }
  int result = 0;
  {
    zov::uikit::WxHost host;
    zov::uikit::SetCurrentHost(&host);
    StartStopSignalWatcher();
    // Tells whoever started the program that the dialog is up.
    zov::uikit::AddWindowCreateObserver([](zov::uikit::HWND hwnd) {
      if (auto* window = zov::uikit::CWindowWnd::FromHandle(hwnd)) {
        std::printf("opened %s\n", window->GetWindowClassName());
        // Output to a pipe is buffered in full, so without the flush a waiting parent would not
        // see the line while the dialog is open.
        std::fflush(stdout);
      }
    });
    if (name == "settings") {
      result = RunSettingsDialog();
    } else if (name == "escrow") {
      result = RunTradeescrowDialog(nullptr);
    } else {
      result = RunCreateStrategyDialog(kCreateDialogs.at(name), "新建策略");
    }
    // Cleared while the host still exists, since it is destroyed at the end of this block, ahead
    // of the wx cleanup.
    zov::uikit::SetCurrentHost(nullptr);
  }
  // The modal result is reported only as text: the exit code is 0 whatever the dialog returned.
  std::printf("result %d\n", result);
  std::fflush(stdout);
  CStrategyCenterClient::Instance()->InstallLink(nullptr);
  CDataCenterClient::Instance()->InstallLink(nullptr);
  store->Close();
  zov::uikit::SetProcessSkin(nullptr);
  // wxEntryStart is used without wxEntry's main loop, so OnExit has to be called by hand.
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
