// qmt-varnel: the QMT stock gateway.
//   qmt-varnel --config stock-gateway.yml --id 10026
#include "quorvel/gateway/gateway_command_line.h"
#include "quorvel/gateway/qmt/qmt_varnel_app.h"

wxIMPLEMENT_APP_NO_MAIN(quorvel::gateway::qmt::QmtVarnelApp);

// The command line is read before the toolkit opens a display: without an
// investor the program prints its usage and ends with 2.
int main(int argc, char** argv) {
  if (const int code = quorvel::gateway::GatewayCommandLineExitCode(argc, argv); code >= 0) return code;
  return wxEntry(argc, argv);
}
