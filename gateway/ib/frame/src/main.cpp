// ib-varnel: the IB gateway.
//   ib-varnel --config ib-dorvan.yml --id 205
#include "quorvel/gateway/gateway_command_line.h"
#include "quorvel/gateway/ib/ib_varnel_app.h"

wxIMPLEMENT_APP_NO_MAIN(quorvel::gateway::ib::IbVarnelApp);

// The command line is read before the toolkit opens a display: without an
// investor the program prints its usage and ends with 2.
int main(int argc, char** argv) {
  if (const int code = quorvel::gateway::GatewayCommandLineExitCode(argc, argv); code >= 0) return code;
  return wxEntry(argc, argv);
}
