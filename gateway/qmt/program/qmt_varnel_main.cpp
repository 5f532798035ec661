// qmt-varnel: the QMT stock gateway.
//   qmt-varnel --config stock-gateway.yml --id 10026
#include "quorvel/gateway/frame_steps/gateway_main.h"
#include "quorvel/gateway/gateway_command_line.h"
#include "quorvel/gateway/qmt/qmt_varnel_app.h"

// Without an investor the program prints its usage and ends with 2.
QUORVEL_GATEWAY_APP("qmt", quorvel::gateway::qmt::QmtVarnelApp, quorvel::gateway::GatewayCommandLineExitCode)
