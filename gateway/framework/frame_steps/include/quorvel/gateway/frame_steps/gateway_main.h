#pragma once
// The `main` of a windowed gateway program: the stop signals are blocked
// before any thread starts (the toolkit starts its own), so that only the
// framework's signal thread takes them and every window's shutdown watcher
// turns them into the window's one ordered shutdown.

#include <wx/app.h>

#include "quorvel/gateway/frame_steps/shutdown_watcher.h"

#define QUORVEL_GATEWAY_APP(app_class)           \
  wxIMPLEMENT_APP_NO_MAIN(app_class);            \
  int main(int argc, char** argv) {              \
    quorvel::gateway::BlockGatewayStopSignals(); \
    quorvel::gateway::WatchGatewayStopSignals(); \
    return wxEntry(argc, argv);                  \
  }
