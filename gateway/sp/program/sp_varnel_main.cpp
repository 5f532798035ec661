// sp-varnel: the SP Hong Kong futures gateway with its window.
//   sp-varnel --config <file> --id <investor>
#include <wx/app.h>

#include "quorvel/gateway/sp/sp_varnel_gui_app.h"

wxIMPLEMENT_APP(quorvel::gateway::sp::SpVarnelApp);
