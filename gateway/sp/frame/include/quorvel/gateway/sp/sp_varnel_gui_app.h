#pragma once
// SpVarnelApp: the wx application of the sp-varnel program. Opens the
// settings store beside the executable, reads "--config"/"--id" and shows
// the main window; without an investor id above 0 the program ends.

#include <wx/app.h>

#include <cstdint>
#include <string>

#include "quorvel/gateway/sp/sp_varnel_main_frame.h"

namespace quorvel::gateway::sp {

class SpVarnelApp : public wxApp {
 public:
  bool OnInit() override;

  std::string config_path;
  bool config_given = false;
  int32_t investor_id = -1;
};

// What the running SpVarnelApp holds; has_app false under another application.
SpLaunchInfo SpLaunchInfoFromApp();

}  // namespace quorvel::gateway::sp
