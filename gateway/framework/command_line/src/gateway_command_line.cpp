#include "quorvel/gateway/gateway_command_line.h"

#include <wx/cmdline.h>

#include <cstdio>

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

GatewayCommandLineOutcome ParseGatewayCommandLine(int argc, char** argv, std::string& config_path,
                                                  bool& has_config, int32_t& investor_id) {
  static const wxCmdLineEntryDesc kOptions[] = {
      {wxCMD_LINE_OPTION, "c", "config", "YAML 配置文件路径（selvane 本地托管会为每个投资人生成一份）",
       wxCMD_LINE_VAL_STRING, 0},
      {wxCMD_LINE_OPTION, "i", "id", "投资人 ID（selvane 本地托管通过 --id 传入，必填）",
       wxCMD_LINE_VAL_NUMBER, 0},
      {wxCMD_LINE_SWITCH, "h", "help", "显示命令行帮助", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
      {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
  };
  wxCmdLineParser parser(kOptions, argc, argv);
  parser.SetSwitchChars("-");
  const int parsed = parser.Parse(false);
  if (parsed == -1) return GatewayCommandLineOutcome::kHelp;
  if (parsed > 0) {
    std::fputs(parser.GetUsageString().utf8_str(), stderr);
    return GatewayCommandLineOutcome::kSyntaxError;
  }
  if (!ReadGatewayCommandLine(parser, config_path, has_config, investor_id)) {
    return GatewayCommandLineOutcome::kNoInvestor;
  }
  return GatewayCommandLineOutcome::kRun;
}

}  // namespace quorvel::gateway
