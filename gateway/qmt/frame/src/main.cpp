// qmt-varnel: the QMT stock gateway.
//   qmt-varnel --config stock-gateway.yml --id 10026
#include "quorvel/gateway/qmt/qmt_varnel_app.h"

wxIMPLEMENT_APP(quorvel::gateway::qmt::QmtVarnelApp);
