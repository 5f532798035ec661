// The shell's start-up and language costs:
//  - BM_LoginDialogShown: skin archive opened, catalogues loaded, login dialog
//    built and laid out, headless (what the program does before the first window).
//  - BM_ProgramToLoginWindow: the real `quorvel` under Xvfb until a window
//    titled "用户登录" is mapped (xwininfo), then SIGTERM.
//  - BM_LanguageSwitch2000: switching an open 2,000-control window between
//    Simplified Chinese and English.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/dialog_kit/ui_language.h"
#include "app/shell/login_dialog.h"
#include "app/theme_palette.h"
#include "zov/os/process.h"
#include "zov/os/user_paths.h"
#include "zov/testing/xvfb.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/window_impl_base.h"

using quorvel::net::ISecretProtector;
using quorvel::net::ISettingsStore;

namespace {

using namespace zov::uikit;
using quorvel::app::CUiLanguageManager;

// Every read gives an empty string and every write reports success, so the dialog starts without
// saved values and nothing it saves is kept.
class NullStore final : public ISettingsStore {
 public:
  std::string ReadValue(int) override { return {}; }
  bool SetValue(int, const std::string&, const std::string&) override { return true; }
};
class NullProtector final : public ISecretProtector {
 public:
  std::string Protect(int, std::string_view) override { return {}; }
  std::string Unprotect(int, std::string_view) override { return {}; }
};

// QUORVEL_BINARY_DIR wins when set: /b gives /b/bin. Otherwise the bin directory beside the
// executable's own is used, so a bench in /b/bench also gives /b/bin.
std::string BinDir() {
  const char* bin = std::getenv("QUORVEL_BINARY_DIR");
  if (bin != nullptr) return std::string(bin) + "/bin";
  return (std::filesystem::path(zov::os::ExecutableDir()).parent_path() / "bin").string();
}

void BM_LoginDialogShown(benchmark::State& state) {
  HeadlessHost host;
  // The current host is a pointer to a local, so it has to be cleared before this function
  // returns. Both error exits in the loop use break, not return, to reach that clean-up.
  SetCurrentHost(&host);
  NullStore store;
  NullProtector protector;
  size_t controls = 0;
  for (auto _ : state) {
    // Opening the archive and loading the catalogues are repeated each round because they are part
    // of the start-up cost being measured.
    auto skin = OpenSkinArchive(BinDir() + "/skin.zip");
    if (!skin.ok()) {
      state.SkipWithError("no skin archive: build quorvel_skin");
      break;
    }
    SetProcessSkin(*skin);
    CUiLanguageManager::Instance().LoadCatalogs("", skin->get());
    quorvel::app::CLoginDialog dialog(store, protector);
    if (!dialog.CreateDialog()) {
      state.SkipWithError("login dialog did not build");
      break;
    }
    dialog.ShowWindow(true, true);
    dialog.GetPaintManager().Render();
    // The name must match the skin's spelling exactly. The lookup comes before DestroyWindow,
    // while the dialog's controls still exist, and each round overwrites the result, so the check
    // below sees the last round's.
    controls = dialog.GetPaintManager().FindControl("sumbit_login") != nullptr ? 1 : 0;
    dialog.DestroyWindow();
  }
  if (controls != 1) state.SkipWithError("the login button is missing");
  SetProcessSkin(nullptr);
  SetCurrentHost(nullptr);
}
BENCHMARK(BM_LoginDialogShown)->Unit(benchmark::kMillisecond);

// Looks for the title as a substring of xwininfo's listing of the whole window tree. A failed run
// counts as not found, so the caller simply polls again.
bool WindowMapped(const std::string& display, const std::string& title) {
  zov::os::SpawnOptions options;
  options.argv = {"xwininfo", "-display", display, "-root", "-tree"};
  options.stdout_mode = zov::os::StdioMode::kPipe;
  options.stderr_mode = zov::os::StdioMode::kNull;
  auto run = zov::os::Process::Run(std::move(options), "", 10'000);
  return run && run->out.find(title) != std::string::npos;
}

void BM_ProgramToLoginWindow(benchmark::State& state) {
  zov::testing::XvfbDisplay xvfb;
  if (!xvfb.Start()) {
    state.SkipWithError("Xvfb is not available");
    return;
  }
  // One home directory serves all the runs and is removed after the loop, so a later run finds
  // what an earlier one wrote.
  const std::string home = std::filesystem::temp_directory_path().string() + "/quorvel-bench-home";
  std::filesystem::create_directories(home);
  for (auto _ : state) {
    zov::os::SpawnOptions options;
    options.argv = {BinDir() + "/quorvel"};
    options.env_set = {{"HOME", home}, {"DISPLAY", xvfb.display()}};
    // Either variable could lead the program away from this set-up: XDG_CONFIG_HOME to settings
    // outside the temporary home, WAYLAND_DISPLAY to a compositor other than the Xvfb display
    // being polled.
    options.env_unset = {"XDG_CONFIG_HOME", "WAYLAND_DISPLAY"};
    options.stdout_mode = zov::os::StdioMode::kNull;
    options.stderr_mode = zov::os::StdioMode::kNull;
    auto process = zov::os::Process::Spawn(options);
    if (!process.ok()) {
      state.SkipWithError("quorvel did not start");
      break;
    }
    bool mapped = false;
    // Up to 1,500 polls with 10 ms sleeps: at least 15 s before giving up, plus the time of each
    // xwininfo run. The measured time therefore includes the polling, and can overshoot by about
    // one sleep and one run.
    for (int spin = 0; spin < 1500 && !mapped; ++spin) {
      mapped = WindowMapped(xvfb.display(), "用户登录");
      if (!mapped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Stopping the program is not part of the start-up time. It happens before mapped is checked,
    // so a failed run does not leave the program behind either.
    state.PauseTiming();
    process->Stop(5000);
    state.ResumeTiming();
    if (!mapped) {
      state.SkipWithError("the login window never mapped");
      break;
    }
  }
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_ProgramToLoginWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

class BigWindow final : public WindowImplBase {
 public:
  const char* GetWindowClassName() const override { return "BigWindow"; }
  std::string GetSkinFolder() override { return {}; }
  // Returns the markup itself, not a file name. Each of the 50 rows is one layout plus 39
  // controls, 40 in all, which makes the 2,000 that the item count reports.
  std::string GetSkinFile() override {
    std::string xml = R"(<Window size="1600,900"><VerticalLayout>)";
    const char* texts[] = {"登  录", "忘记密码", "注册用户", "服务器", "5天", "行情", "密码", "12次"};
    for (int row = 0; row < 50; ++row) {
      xml += "<HorizontalLayout height=\"16\">";
      for (int col = 0; col < 39; ++col) {
        // Even columns are labels, odd ones buttons. Row 0, column 1 is a button with texts[1],
        // 忘记密码, the one whose translation is checked after the timing.
        xml +=
            std::string("<") + (col % 2 ? "Button" : "Label") + " text=\"" + texts[(row + col) % 8] + "\"/>";
      }
      xml += "</HorizontalLayout>";
    }
    return xml + "</VerticalLayout></Window>";
  }
};

void BM_LanguageSwitch2000(benchmark::State& state) {
  HeadlessHost host;
  SetCurrentHost(&host);
  auto skin = OpenSkinArchive(BinDir() + "/skin.zip");
  if (!skin.ok()) {
    state.SkipWithError("no skin archive: build quorvel_skin");
    // This early return skips the clean-up at the end, so it must clear the pointer to the local
    // host itself.
    SetCurrentHost(nullptr);
    return;
  }
  auto& languages = CUiLanguageManager::Instance();
  languages.LoadCatalogs("", skin->get());
  BigWindow window;
  window.Create(nullptr, "big", WS_POPUP, 0);
  int language = quorvel::app::kLangZhCN;
  for (auto _ : state) {
    // Starting from Chinese, the first round switches to English, the second back, and so on, so
    // no round sets the language it already has.
    language = language == quorvel::app::kLangZhCN ? quorvel::app::kLangEnUS : quorvel::app::kLangZhCN;
    languages.SetLanguage(language);
    languages.ApplyToAllWindows();
  }
  // The answer: in English the first button reads "Forgot password".
  languages.SetLanguage(quorvel::app::kLangEnUS);
  languages.ApplyToAllWindows();
  // Despite its name, first_row is the root container. Its item 0 is the first HorizontalLayout,
  // and item 1 of that is the button checked below.
  auto* first_row =
      static_cast<IContainerUI*>(window.GetPaintManager().GetRoot()->GetInterface("IContainer"));
  auto* row = static_cast<IContainerUI*>(first_row->GetItemAt(0)->GetInterface("IContainer"));
  if (row->GetItemAt(1)->GetText() != "Forgot password") state.SkipWithError("the switch did not translate");
  state.SetItemsProcessed(state.iterations() * 2000);
  // The language manager is shared by the whole process, so Chinese is put back for whatever runs
  // next.
  languages.SetLanguage(quorvel::app::kLangZhCN);
  window.DestroyWindow();
  SetCurrentHost(nullptr);
}
BENCHMARK(BM_LanguageSwitch2000)->Unit(benchmark::kMillisecond);

}  // namespace
