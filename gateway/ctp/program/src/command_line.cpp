/*
 * Declares the gateway's options on a wx parser, reads them back after parsing, and builds the
 * settings database's name from the mode and id that come out. Describing must come before parsing
 * and parsing before reading. The reader looks options up by long name, so "config" and "id" must
 * match in both functions.
 */
#include "quorvel/gateway/ctp/command_line.h"

#include <wx/cmdline.h>

namespace quorvel::gateway::ctp {

void DescribeGatewayCommandLine(wxCmdLineParser& parser) {
  parser.SetSwitchChars("-");
  parser.AddOption("c", "config",
                   wxString::FromUTF8("YAML 配置文件路径（selvane 本地托管会为每个投资人生成一份）"),
                   wxCMD_LINE_VAL_STRING);
  parser.AddOption("i", "id", wxString::FromUTF8("投资人 ID（selvane 本地托管通过 --id 传入）"),
                   wxCMD_LINE_VAL_NUMBER);
  parser.AddSwitch("h", "help", wxString::FromUTF8("显示命令行帮助"), wxCMD_LINE_OPTION_HELP);
}

bool ReadGatewayCommandLine(const wxCmdLineParser& parser, std::string& config_path, bool& has_config,
                            int& investor_id) {
  config_path.clear();
  has_config = false;
  investor_id = -1;
  wxString config;
  if (parser.Found("config", &config)) {
    const wxScopedCharBuffer utf8 = config.utf8_str();
    config_path = utf8.data() ? std::string(utf8.data(), utf8.length()) : std::string();
    has_config = true;
  }
  long id = 0;
  // The upper bound keeps the cast to int exact where long has 64 bits. An id of 0, below 0 or
  // above 2147483647 leaves investor_id at -1 and returns false, even when a config path was
  // given.
  if (parser.Found("id", &id) && id > 0 && id <= 0x7fffffff) {
    investor_id = static_cast<int>(id);
    return true;
  }
  return false;
}

std::filesystem::path SettingsDatabasePath(const std::filesystem::path& folder, bool hosted,
                                           int investor_id) {
  return folder / (hosted ? "futuresgw-" + std::to_string(investor_id) + ".db" : std::string("futuresgw.db"));
}

}  // namespace quorvel::gateway::ctp
