// sp-varnel: the SP Hong Kong futures gateway with its window.
//   sp-varnel --config <file> --id <investor>
#include <cstdio>
#include <string>
#include <vector>

#include "quorvel/gateway/frame_steps/gateway_main.h"
#include "quorvel/gateway/sp/sp_varnel_app.h"
#include "quorvel/gateway/sp/sp_varnel_gui_app.h"

namespace {

// --help prints the usage and ends with 0; a mistake, or no investor id above 0,
// prints it and ends with 2.
int SpCommandLineExitCode(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  const auto line = quorvel::gateway::sp::ParseSpVarnelCommandLine(args);
  if (line.help) {
    std::fputs(line.usage.c_str(), stdout);
    return 0;
  }
  if (!line.ShouldRun()) {
    if (!line.error) std::fputs("缺少 --id：投资人 ID 须大于 0\n", stderr);
    std::fputs(line.usage.c_str(), stderr);
    return 2;
  }
  return -1;
}

}  // namespace

QUORVEL_GATEWAY_APP("sp", quorvel::gateway::sp::SpVarnelApp, SpCommandLineExitCode)
