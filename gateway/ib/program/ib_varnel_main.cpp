// ib-varnel: the IB gateway.
//   ib-varnel --config ib-dorvan.yml --id 205
#include "quorvel/gateway/frame_steps/gateway_main.h"
#include "quorvel/gateway/gateway_command_line.h"
#include "quorvel/gateway/ib/ib_varnel_app.h"

// Without an investor the program prints its usage and ends with 2.
QUORVEL_GATEWAY_APP("ib", quorvel::gateway::ib::IbVarnelApp, quorvel::gateway::GatewayCommandLineExitCode)
