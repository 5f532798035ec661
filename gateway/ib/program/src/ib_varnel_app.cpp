/*
 * Starts the program: the command line is parsed into args_, and the main window is built from it
 * only if the outcome is kRun.
 */
#include "quorvel/gateway/ib/ib_varnel_app.h"

#include <wx/image.h>

#include "quorvel/gateway/gateway_command_line.h"
#include "quorvel/gateway/widgets/dark_theme.h"

namespace quorvel::gateway::ib {

IbCommandLineOutcome ParseIbCommandLine(int argc, char** argv, IbFrameArgs& args) {
  return ParseGatewayCommandLine(argc, argv, args.config_path, args.has_config, args.investor_id);
}

bool IbVarnelApp::OnInit() {
  GatewayDarkTheme::EnableDarkAppMode();
  wxInitAllImageHandlers();
  // Returning false makes wxWidgets end the program without entering its event loop.
  if (ParseIbCommandLine(argc, argv, args_) != IbCommandLineOutcome::kRun) return false;
  SetAppName("ib-varnel");
  SetAppDisplayName("ib-varnel");
  // The frame is not deleted here; wxWidgets frees a top-level window after Destroy.
  auto* frame = new IbVarnelMainFrame(args_);
  frame->Show();
  return true;
}

}  // namespace quorvel::gateway::ib
