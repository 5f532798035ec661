// sp-varnel: the SP Hong Kong futures gateway with its window.
//   sp-varnel --config <file> --id <investor>
#include "quorvel/gateway/frame_steps/gateway_main.h"
#include "quorvel/gateway/sp/sp_varnel_gui_app.h"

QUORVEL_GATEWAY_APP(quorvel::gateway::sp::SpVarnelApp)
