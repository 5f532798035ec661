/*
 * Turns a gateway's arguments into a config path, an investor id and an outcome, then that outcome
 * into an exit code. GatewayCommandLineExitCode calls ParseGatewayCommandLine, which hands a
 * successful parse to ReadGatewayCommandLine for the id check. Requested help goes to stdout,
 * errors with their usage to stderr.
 */
#include "quorvel/gateway/gateway_command_line.h"

#include <wx/cmdline.h>
#include <wx/msgout.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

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
  // The range is checked before narrowing: with a 64-bit long, 2147483648 is refused instead of
  // wrapping to a negative id. A refusal leaves investor_id at -1 but keeps a config path already
  // read.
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
  // False stops Parse from showing the usage itself, so the branches below pick the stream: -1
  // means help, above 0 a syntax error.
  const int parsed = parser.Parse(false);
  if (parsed == -1) {
    std::fputs(parser.GetUsageString().utf8_str(), stdout);
    return GatewayCommandLineOutcome::kHelp;
  }
  if (parsed > 0) {
    std::fputs(parser.GetUsageString().utf8_str(), stderr);
    return GatewayCommandLineOutcome::kSyntaxError;
  }
  if (!ReadGatewayCommandLine(parser, config_path, has_config, investor_id)) {
    std::fputs("缺少 --id：投资人 ID 须大于 0\n", stderr);
    std::fputs(parser.GetUsageString().utf8_str(), stderr);
    return GatewayCommandLineOutcome::kNoInvestor;
  }
  return GatewayCommandLineOutcome::kRun;
}

int GatewayCommandLineExitCode(int argc, char** argv) {
  // The option texts are UTF-8; the parser's messages go to stderr.
  if (std::setlocale(LC_CTYPE, "") == nullptr || MB_CUR_MAX == 1) std::setlocale(LC_CTYPE, "C.UTF-8");
  wxMessageOutput::Set(new wxMessageOutputStderr);
  std::string config_path;
  bool has_config = false;
  int32_t investor_id = -1;
  // Only the outcome matters here, the parsed values are dropped: "--id 7" gives -1, "--id 0" ends
  // in the default branch with 2.
  switch (ParseGatewayCommandLine(argc, argv, config_path, has_config, investor_id)) {
    case GatewayCommandLineOutcome::kRun:
      return -1;
    case GatewayCommandLineOutcome::kHelp:
      return 0;
    default:
      return 2;
  }
}

}  // namespace quorvel::gateway
