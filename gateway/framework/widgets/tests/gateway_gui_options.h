#pragma once
// The gateway window tests' GUI: the one test environment in the gateways'
// dark mode, letting queued paints run out before wx ends.

#include <string>
#include <utility>

#include "gui_capture.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "zov/testing/gui_environment.h"

namespace quorvel::gateway::testing {

inline zov::testing::GuiOptions GatewayGuiOptions(std::string program) {
  zov::testing::GuiOptions options;
  options.program = std::move(program);
  options.before_wx = [] { GatewayDarkTheme::EnableDarkAppMode(); };
  options.before_cleanup = [] { RunGuiFor(20); };
  return options;
}

}  // namespace quorvel::gateway::testing
