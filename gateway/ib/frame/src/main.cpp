// ib-varnel: the IB gateway.
//   ib-varnel --config ib-dorvan.yml --id 205
#include "quorvel/gateway/ib/ib_varnel_app.h"

wxIMPLEMENT_APP(quorvel::gateway::ib::IbVarnelApp);
