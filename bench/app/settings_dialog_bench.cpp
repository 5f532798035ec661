// The settings dialog created from the skin, filled from an empty store,
// themed and painted headless.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/shell/settings_dialog.h"
#include "strategy/python_probe.h"
#include "zov/settings/local_data_processor.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/skin_resources.h"

namespace {

using namespace zov::uikit;

// Times one whole life of the settings dialog per iteration: build it, check one filled field,
// paint it to a PNG, destroy it and pump the host. The skin, the current host, the settings store
// and the Python hooks are process-wide state, so they are put in place once before the loop and
// taken down after it.
void BM_SettingsDialogCreatedFilledPainted(benchmark::State& state) {
  const char* src = std::getenv("QUORVEL_SOURCE_DIR");
  const std::string skin_dir =
      std::string(src != nullptr ? src : QUORVEL_SOURCE_DIR_DEFAULT) + "/terminal/skin";
  auto skin = OpenSkinFolder(skin_dir);
  if (!skin.ok()) {
    // Returning is enough here, as no process-wide state has been set yet.
    state.SkipWithError("no skin folder");
    return;
  }
  SetProcessSkin(*skin);
  HeadlessHost host;
  SetCurrentHost(&host);
  const auto folder = std::filesystem::temp_directory_path() / "quorvel_settings_bench";
  std::filesystem::create_directories(folder);
  zov::settings::CLocalDataProcessor::Instance()->Open((folder / "wt.dat").string());
  // The Python search is not what is measured.
  quorvel::app::SetSettingsPythonHooks(
      {[](const std::string&) { return quorvel::strategy::PythonProbeResult{}; },
       [] { return std::string(); }});
  const std::string png = (folder / "settings.png").string();
  for (auto _ : state) {
    quorvel::app::CSettingsDialog dialog;
    if (!dialog.CreateDialog()) {
      state.SkipWithError("settings dialog did not build");
      // Leaves by break, not return, so the teardown below still clears the current host before
      // the local `host` goes out of scope.
      break;
    }
    if (dialog.FieldText("settings.boll.mult") != "2.0") state.SkipWithError("not filled");
    // Rendering to the PNG path is inside the loop, so its cost is part of the reported time.
    if (!RenderToPng(dialog.GetHWND(), png).ok()) state.SkipWithError("not painted");
    dialog.DestroyWindow();
    host.Pump();
  }
  quorvel::app::SetSettingsPythonHooks({});
  zov::settings::CLocalDataProcessor::Instance()->Close();
  SetCurrentHost(nullptr);
  SetProcessSkin(nullptr);
}
BENCHMARK(BM_SettingsDialogCreatedFilledPainted)->Unit(benchmark::kMillisecond);

}  // namespace
