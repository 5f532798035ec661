#pragma once
// The application object of a gateway program whose one window takes the
// command line's configuration and investor: dark mode, image handlers, the
// command line (without a positive "--id" the process ends without a window),
// the program's name, then the window shown. Each program names its own class
// over it (QmtVarnelApp, IbVarnelApp).

#include <wx/app.h>
#include <wx/image.h>

#include "quorvel/gateway/gateway_command_line.h"
#include "quorvel/gateway/widgets/dark_theme.h"

namespace quorvel::gateway {

// Frame is built from an Args (config_path, has_config, investor_id) and shown.
template <typename Frame, typename Args>
class GatewayWindowApp : public wxApp {
 public:
  explicit GatewayWindowApp(const char* program_name) : program_name_(program_name) {}

  bool OnInit() override {
    GatewayDarkTheme::EnableDarkAppMode();
    wxInitAllImageHandlers();
    if (ParseGatewayCommandLine(argc, argv, args_.config_path, args_.has_config, args_.investor_id) !=
        GatewayCommandLineOutcome::kRun) {
      return false;
    }
    SetAppName(program_name_);
    SetAppDisplayName(program_name_);
    auto* frame = new Frame(args_);
    frame->Show();
    return true;
  }

 private:
  const char* program_name_;
  Args args_;
};

}  // namespace quorvel::gateway
