#pragma once
// QmtVarnelApp: the qmt-varnel program's application object. Without a
// positive "--id" the process ends without a window.

#include "quorvel/gateway/frame_steps/gateway_window_app.h"
#include "quorvel/gateway/qmt/qmt_main_frame.h"

namespace quorvel::gateway::qmt {

class QmtVarnelApp : public GatewayWindowApp<QmtVarnelMainFrame, QmtFrameArgs> {
 public:
  QmtVarnelApp() : GatewayWindowApp("qmt-varnel") {}
};

}  // namespace quorvel::gateway::qmt
