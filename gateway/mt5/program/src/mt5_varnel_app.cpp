#include "quorvel/gateway/mt5/mt5_varnel_app.h"

#include <wx/cmdline.h>
#include <wx/image.h>

#include "quorvel/gateway/gateway_command_line.h"

namespace quorvel::gateway::mt5 {

Mt5CommandLineOutcome ParseMt5CommandLine(int argc, char** argv, Mt5StartupArgs& args) {
  static const wxCmdLineEntryDesc kOptions[] = {
      {wxCMD_LINE_OPTION, "c", "config", "YAML 配置文件路径", wxCMD_LINE_VAL_STRING, 0},
      {wxCMD_LINE_OPTION, "i", "id", "投资人 ID（selvane 本地托管通过 --id 传入）", wxCMD_LINE_VAL_NUMBER, 0},
      {wxCMD_LINE_SWITCH, "h", "help", "显示命令行帮助", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
      {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
  };
  wxCmdLineParser parser(kOptions, argc, argv);
  parser.SetSwitchChars("-");
  const int parsed = parser.Parse(false);
  if (parsed == -1) {
    std::fputs(parser.GetUsageString().utf8_str(), stdout);
    return Mt5CommandLineOutcome::kHelp;
  }
  if (parsed > 0) {
    // The parser has written its error; the usage follows on stderr too.
    std::fputs(parser.GetUsageString().utf8_str(), stderr);
    return Mt5CommandLineOutcome::kSyntaxError;
  }
  if (!ReadGatewayCommandLine(parser, args.config_path, args.has_config, args.investor_id)) {
    std::fputs("缺少 --id：投资人 ID 须大于 0\n", stderr);
    std::fputs(parser.GetUsageString().utf8_str(), stderr);
    return Mt5CommandLineOutcome::kNoInvestor;
  }
  return Mt5CommandLineOutcome::kRun;
}

Mt5VarnelApp::~Mt5VarnelApp() = default;

bool Mt5VarnelApp::OnInit() {
  // Steps 1 and 2 (socket library start-up, dark application mode) have nothing to do here.
  wxInitAllImageHandlers();
  if (ParseMt5CommandLine(argc, argv, args_) != Mt5CommandLineOutcome::kRun) return false;
  SetAppName("mt5-varnel");
  SetAppDisplayName("mt5-varnel");
  return CreateMainFrame();
}

}  // namespace quorvel::gateway::mt5
