/*
 * Starts the program: the dark mode and image handlers are set up first, then the command line is
 * parsed into args_, and the main frame is built from it. Any outcome but kRun returns false from
 * OnInit(), and wx then ends without an event loop.
 */
#include "quorvel/gateway/qmt/qmt_varnel_app.h"

#include <wx/image.h>

#include "quorvel/gateway/gateway_command_line.h"
#include "quorvel/gateway/widgets/dark_theme.h"

namespace quorvel::gateway::qmt {

QmtCommandLineOutcome ParseQmtCommandLine(int argc, char** argv, QmtFrameArgs& args) {
  return ParseGatewayCommandLine(argc, argv, args.config_path, args.has_config, args.investor_id);
}

bool QmtVarnelApp::OnInit() {
  GatewayDarkTheme::EnableDarkAppMode();
  wxInitAllImageHandlers();
  if (ParseQmtCommandLine(argc, argv, args_) != QmtCommandLineOutcome::kRun) return false;
  SetAppName("qmt-varnel");
  SetAppDisplayName("qmt-varnel");
  auto* frame = new QmtVarnelMainFrame(args_);
  frame->Show();
  return true;
}

}  // namespace quorvel::gateway::qmt
