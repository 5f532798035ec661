#pragma once
// QmtVarnelApp: the qmt-varnel program's application object. Without a
// positive "--id" the process ends without a window.

#include <wx/app.h>

#include "quorvel/gateway/gateway_command_line.h"
#include "quorvel/gateway/qmt/qmt_main_frame.h"

namespace quorvel::gateway::qmt {

using QmtCommandLineOutcome = GatewayCommandLineOutcome;

QmtCommandLineOutcome ParseQmtCommandLine(int argc, char** argv, QmtFrameArgs& args);

class QmtVarnelApp : public wxApp {
 public:
  bool OnInit() override;

 private:
  QmtFrameArgs args_;
};

}  // namespace quorvel::gateway::qmt
