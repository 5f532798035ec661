// mt5-varnel: the MT5 forex gateway, one window per trade investor.
//
//   PYTHONPATH=build/bin/sandbox-python build/bin/mt5-varnel --config sandbox/data/mt5-gateway-demo.yml --id
//   202
//
// SIGTERM and SIGINT (how the launcher stops a gateway) start the same orderly
// close as the close box: exit report, channel stop, bridge ended.

#include <signal.h>
#include <wx/app.h>
#include <wx/msgout.h>

#include <clocale>
#include <cstdlib>
#include <thread>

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
    WatchStopSignals();
    return true;
  }

 private:
  // The signals are taken by one thread that only wakes the GUI thread.
  static void WatchStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    std::thread([signals] {
      int number = 0;
      if (sigwait(&signals, &number) != 0) return;
      wxTheApp->CallAfter([] {
        for (wxWindow* window : wxTopLevelWindows) {
          if (auto* frame = dynamic_cast<Mt5VarnelMainFrame*>(window)) frame->BeginAsyncShutdown();
        }
      });
    }).detach();
  }
};

}  // namespace
}  // namespace quorvel::gateway::mt5

// Blocked before any thread starts, so every thread inherits the mask and
// only the watcher above receives them.
int main(int argc, char** argv) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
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
  wxApp::SetInstance(new quorvel::gateway::mt5::Mt5VarnelProgram());
  return wxEntry(argc, argv);
}
