#include "quorvel/gateway/gateway_command_line.h"

#include <wx/cmdline.h>

namespace quorvel::gateway {

bool ReadGatewayCommandLine(const wxCmdLineParser& parser, std::string& config_path, bool& has_config,
                            int32_t& investor_id) {
  config_path.clear();
  has_config = false;
  investor_id = -1;
  wxString config;
  if (parser.Found("config", &config)) {
    has_config = true;
    config_path = config.utf8_string();
  }
  long id = 0;
  if (!parser.Found("id", &id) || id <= 0 || id > INT32_MAX) return false;
  investor_id = static_cast<int32_t>(id);
  return true;
}

}  // namespace quorvel::gateway
