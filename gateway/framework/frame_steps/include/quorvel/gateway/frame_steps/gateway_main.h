#pragma once
// The `main` of a windowed gateway program. The command line is answered first,
// before the toolkit looks for a display (`exit_code_of(argc, argv)` returns the
// exit code for --help or a mistake, or -1 to go on). Then the stop signals are
// blocked before any thread starts (the toolkit starts its own), so that only the
// framework's signal thread takes them and every window's shutdown watcher turns
// them into the window's one ordered shutdown. A second copy for the same
// investor ends with 2 before it opens anything (`kind` names the lock).

#include <wx/app.h>

#include "quorvel/gateway/frame_steps/instance_lock.h"
#include "quorvel/gateway/frame_steps/shutdown_watcher.h"

#define QUORVEL_GATEWAY_APP(kind, app_class, exit_code_of)                                           \
  wxIMPLEMENT_APP_NO_MAIN(app_class);                                                                \
  int main(int argc, char** argv) {                                                                  \
    if (const int code = exit_code_of(argc, argv); code >= 0) return code;                           \
    if (const int code = quorvel::gateway::GatewayInstanceLockExitCode(kind, argc, argv); code >= 0) \
      return code;                                                                                   \
    quorvel::gateway::BlockGatewayStopSignals();                                                     \
    quorvel::gateway::WatchGatewayStopSignals();                                                     \
    return wxEntry(argc, argv);                                                                      \
  }
