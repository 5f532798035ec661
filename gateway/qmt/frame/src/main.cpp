// qmt-varnel: the QMT stock gateway.
//   qmt-varnel --config stock-gateway.yml --id 10026
#include "quorvel/gateway/frame_steps/gateway_main.h"
#include "quorvel/gateway/qmt/qmt_varnel_app.h"

QUORVEL_GATEWAY_APP(quorvel::gateway::qmt::QmtVarnelApp)
