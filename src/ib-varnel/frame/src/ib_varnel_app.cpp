/*
 * Turns the command line into frame arguments and opens the main window only when they name an
 * investor to run. Parsing happens inside OnInit, so any other outcome makes OnInit return false,
 * and wxWidgets then ends the program without entering its event loop.
 */
#include "quorvel/gateway/ib/ib_varnel_app.h"

#include <wx/cmdline.h>
#include <wx/image.h>

#include <cstdio>

#include "quorvel/gateway/gateway_command_line.h"
#include "quorvel/gateway/widgets/dark_theme.h"

namespace quorvel::gateway::ib {

IbCommandLineOutcome ParseIbCommandLine(int argc, char** argv, IbFrameArgs& args) {
  static const wxCmdLineEntryDesc kOptions[] = {
      {wxCMD_LINE_OPTION, "c", "config", "YAML 配置文件路径（selvane 本地托管会为每个投资人生成一份）",
       wxCMD_LINE_VAL_STRING, 0},
      {wxCMD_LINE_OPTION, "i", "id", "投资人 ID（selvane 本地托管通过 --id 传入，必填）", wxCMD_LINE_VAL_NUMBER, 0},
      {wxCMD_LINE_SWITCH, "h", "help", "显示命令行帮助", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
      {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
  };
  wxCmdLineParser parser(kOptions, argc, argv);
  // Leaves the dash as the only option mark, on Windows too, where wxWidgets also accepts a slash.
  parser.SetSwitchChars("-");
  const int parsed = parser.Parse(false);
  if (parsed == -1) return IbCommandLineOutcome::kHelp;
  if (parsed > 0) {
    std::fputs(parser.GetUsageString().utf8_str(), stderr);
    return IbCommandLineOutcome::kSyntaxError;
  }
  // Both options carry no mandatory flag, so a line without --id parses cleanly and is turned down
  // here.
  if (!ReadGatewayCommandLine(parser, args.config_path, args.has_config, args.investor_id)) {
    return IbCommandLineOutcome::kNoInvestor;
  }
  return IbCommandLineOutcome::kRun;
}

bool IbVarnelApp::OnInit() {
  GatewayDarkTheme::EnableDarkAppMode();
  wxInitAllImageHandlers();
  if (ParseIbCommandLine(argc, argv, args_) != IbCommandLineOutcome::kRun) return false;
  SetAppName("ib-varnel");
  SetAppDisplayName("ib-varnel");
  // Never deleted here: wxWidgets destroys a top-level frame after it closes.
  auto* frame = new IbVarnelMainFrame(args_);
  frame->Show();
  return true;
}

}  // namespace quorvel::gateway::ib
