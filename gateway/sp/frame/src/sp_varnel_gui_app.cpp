/*
 * Starts the windowed program: OnInit opens the local database, parses the arguments, stores the
 * results in the app object and only then creates the main frame. SpLaunchInfoFromApp reads those
 * fields back through wxTheApp, so they must be filled in before the frame's default constructor
 * runs. Returning false from OnInit ends the program without a window.
 */
#include "quorvel/gateway/sp/sp_varnel_gui_app.h"

#include <spdlog/spdlog.h>
#include <wx/image.h>

#include <cstdio>
#include <vector>

#include "quorvel/gateway/sp/sp_varnel_app.h"

namespace quorvel::gateway::sp {

SpLaunchInfo SpLaunchInfoFromApp() {
  SpLaunchInfo info;
  auto* app = dynamic_cast<SpVarnelApp*>(wxTheApp);
  // Under another wxApp, or none, has_app is not set and the frame ignores the command-line
  // values.
  if (app == nullptr) return info;
  info.has_app = true;
  info.config_path = app->config_path;
  info.config_given = app->config_given;
  info.investor_id = app->investor_id;
  return info;
}

bool SpVarnelApp::OnInit() {
  // The dark application mode has no counterpart here; the windows style themselves.
  auto database = SpLocalDatabase();
  bool store_open = database->Open(SpLocalDatabasePath());
  if (store_open) database->CreateTable();

  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(argv[i].utf8_string());
  const SpVarnelCommandLine line = ParseSpVarnelCommandLine(args);
  if (line.help) return false;
  if (line.error) {
    std::fputs(line.usage.c_str(), stderr);
    return false;
  }
  config_path = line.config_path;
  config_given = line.config_given;
  investor_id = line.investor_id;
  if (!line.ShouldRun()) return false;
  SetAppName("sp-varnel");
  SetAppDisplayName("sp-varnel");
  wxInitAllImageHandlers();
  auto* frame = new SpVarnelMainFrame();
  // The warning goes to the window's log, which exists from here on.
  if (!store_open) spdlog::warn("[sp-varnel] 无法打开 {}，本次运行不记录配置路径", SpLocalDatabasePath());
  frame->Show();
  return true;
}

}  // namespace quorvel::gateway::sp
