#pragma once
// IbVarnelApp: the ib-varnel program's application object. Without a
// positive "--id" the process ends without a window.

#include "quorvel/gateway/frame_steps/gateway_window_app.h"
#include "quorvel/gateway/ib/ib_main_frame.h"

namespace quorvel::gateway::ib {

class IbVarnelApp : public GatewayWindowApp<IbVarnelMainFrame, IbFrameArgs> {
 public:
  IbVarnelApp() : GatewayWindowApp("ib-varnel") {}
};

}  // namespace quorvel::gateway::ib
