#pragma once
// IbVarnelApp: the ib-varnel program's application object. Without a
// positive "--id" the process ends without a window.

#include <wx/app.h>

#include "quorvel/gateway/gateway_command_line.h"
#include "quorvel/gateway/ib/ib_main_frame.h"

namespace quorvel::gateway::ib {

using IbCommandLineOutcome = GatewayCommandLineOutcome;
IbCommandLineOutcome ParseIbCommandLine(int argc, char** argv, IbFrameArgs& args);

class IbVarnelApp : public wxApp {
 public:
  bool OnInit() override;

 private:
  IbFrameArgs args_;
};

}  // namespace quorvel::gateway::ib
