// ib-varnel: the IB gateway.
//   ib-varnel --config ib-dorvan.yml --id 205
#include "quorvel/gateway/frame_steps/gateway_main.h"
#include "quorvel/gateway/ib/ib_varnel_app.h"

QUORVEL_GATEWAY_APP(quorvel::gateway::ib::IbVarnelApp)
