// mt5-varnel: the MT5 forex gateway, one window per trade investor.
//
//   PYTHONPATH=build/bin/sandbox-python build/bin/mt5-varnel --config sandbox/data/mt5-gateway-demo.yml --id
//   202
//
// SIGTERM and SIGINT (how the launcher stops a gateway) start the same orderly
// close as the close box and a remote stop: exit report, channel stop, bridge ended.

#include <wx/app.h>
#include <wx/msgout.h>

#include <clocale>
#include <cstdlib>

#include "quorvel/gateway/frame_steps/instance_lock.h"
#include "quorvel/gateway/frame_steps/shutdown_watcher.h"
#include "quorvel/gateway/mt5/mt5_main_frame.h"
#include "quorvel/gateway/mt5/mt5_varnel_app.h"
#include "quorvel/gateway/widgets/dark_theme.h"

namespace quorvel::gateway::mt5 {
namespace {

class Mt5VarnelProgram : public Mt5VarnelApp {
 public:
  bool OnInit() override {
    GatewayDarkTheme::EnableDarkAppMode();
    return Mt5VarnelApp::OnInit();
  }

 protected:
  bool CreateMainFrame() override {
    auto* frame = new Mt5VarnelMainFrame();
    frame->Show();
    return true;
  }
};

}  // namespace
}  // namespace quorvel::gateway::mt5

int main(int argc, char** argv) {
  // Before any thread starts: only the framework's signal thread takes them.
  quorvel::gateway::BlockGatewayStopSignals();
  quorvel::gateway::WatchGatewayStopSignals();
  // The option texts are UTF-8; the parser's errors go to stderr.
  if (std::setlocale(LC_CTYPE, "") == nullptr || MB_CUR_MAX == 1) std::setlocale(LC_CTYPE, "C.UTF-8");
  wxMessageOutput::Set(new wxMessageOutputStderr);
  // Without an investor the program ends before the toolkit opens a display.
  quorvel::gateway::mt5::Mt5StartupArgs args;
  switch (quorvel::gateway::mt5::ParseMt5CommandLine(argc, argv, args)) {
    case quorvel::gateway::mt5::Mt5CommandLineOutcome::kRun:
      break;
    case quorvel::gateway::mt5::Mt5CommandLineOutcome::kSyntaxError:
    case quorvel::gateway::mt5::Mt5CommandLineOutcome::kNoInvestor:
      return 2;  // the usage is on stderr
    default:
      return 0;
  }
  if (const int code = quorvel::gateway::GatewayInstanceLockExitCode("mt5", argc, argv); code >= 0)
    return code;
  wxApp::SetInstance(new quorvel::gateway::mt5::Mt5VarnelProgram());
  return wxEntry(argc, argv);
}
