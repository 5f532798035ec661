/*
 * Starts the windowed gateway: command line first, main window second. The parser fills the
 * application's own args_, which the frame is then built from, so the frame never sees a line that
 * failed. Each outcome but kRun stops OnInit before a window exists.
 */
#include "quorvel/gateway/qmt/qmt_varnel_app.h"

#include <wx/cmdline.h>
#include <wx/image.h>

#include <cstdio>

#include "quorvel/gateway/gateway_command_line.h"
#include "quorvel/gateway/widgets/dark_theme.h"

namespace quorvel::gateway::qmt {

QmtCommandLineOutcome ParseQmtCommandLine(int argc, char** argv, QmtFrameArgs& args) {
  static const wxCmdLineEntryDesc kOptions[] = {
      {wxCMD_LINE_OPTION, "c", "config", "YAML 配置文件路径（selvane 本地托管会为每个投资人生成一份）",
       wxCMD_LINE_VAL_STRING, 0},
      {wxCMD_LINE_OPTION, "i", "id", "投资人 ID（selvane 本地托管通过 --id 传入，必填）", wxCMD_LINE_VAL_NUMBER, 0},
      {wxCMD_LINE_SWITCH, "h", "help", "显示命令行帮助", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
      {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
  };
  wxCmdLineParser parser(kOptions, argc, argv);
  parser.SetSwitchChars("-");
  // Parse gives -1 for a help request, 0 for success and a positive number for syntax errors.
  // Passing false stops it showing the usage itself, so the error branch writes it to stderr.
  const int parsed = parser.Parse(false);
  if (parsed == -1) return QmtCommandLineOutcome::kHelp;
  if (parsed > 0) {
    std::fputs(parser.GetUsageString().utf8_str(), stderr);
    return QmtCommandLineOutcome::kSyntaxError;
  }
  if (!ReadGatewayCommandLine(parser, args.config_path, args.has_config, args.investor_id)) {
    return QmtCommandLineOutcome::kNoInvestor;
  }
  return QmtCommandLineOutcome::kRun;
}

bool QmtVarnelApp::OnInit() {
  GatewayDarkTheme::EnableDarkAppMode();
  wxInitAllImageHandlers();
  // A false return from OnInit tells wxWidgets to quit, so no event loop starts.
  if (ParseQmtCommandLine(argc, argv, args_) != QmtCommandLineOutcome::kRun) return false;
  SetAppName("qmt-varnel");
  SetAppDisplayName("qmt-varnel");
  auto* frame = new QmtVarnelMainFrame(args_);
  frame->Show();
  return true;
}

}  // namespace quorvel::gateway::qmt
