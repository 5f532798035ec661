#pragma once
// quorvel-screens --backtest: a local backtest run from the backtest page's
// button, headless, and what its report then shows.

namespace quorvel::app::tools {

// Whether the arguments ask for this mode.
bool IsBacktestDumpCall(int argc, char** argv);
// Exit code 0 with the dump on stdout, 1 when the run did not end with a
// report, 2 on bad use.
int RunBacktestDump(int argc, char** argv);

}  // namespace quorvel::app::tools
