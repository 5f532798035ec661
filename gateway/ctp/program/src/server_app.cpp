// ctp-varnel: the CTP futures gateway program.
//   ctp-varnel [--id N --config FILE]
// Hosted with --id above 0 (settings in futuresgw-N.db, filled from the YAML
// file), otherwise manual on futuresgw.db.

#include <spdlog/spdlog.h>
#include <wx/cmdline.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "quorvel/gateway/ctp/command_line.h"
#include "quorvel/gateway/ctp/dialogs/trade_settings_dialog.h"
#include "quorvel/gateway/ctp/settings/local_database.h"
#include "quorvel/gateway/ctp/settings/settings_keys.h"
#include "quorvel/gateway/ctp/window/server_frame.h"
#include "quorvel/gateway/frame_steps/gateway_main.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/dialogs.h"

namespace quorvel::gateway::ctp {

class ServerApp : public wxApp {
 public:
  bool OnInit() override {
    wxLog::SetLogLevel(wxLOG_Info);
    GatewayDarkTheme::EnableDarkAppMode();
    wxCmdLineParser parser(argc, argv);
    DescribeGatewayCommandLine(parser);
    const int parsed = parser.Parse(false);
    if (parsed == -1) return false;  // help: no text, no window
    if (parsed != 0) {
      parser.Usage();
      return false;
    }
    std::string config;
    bool has_config = false;
    int id = -1;
    if (ReadGatewayCommandLine(parser, config, has_config, id)) {
      hosted_ = true;
      investor_id_ = id;
      config_path_ = config;
    }
    // A stop signal ends a dialog shown before the main window exists (first run, a bad file).
    stop_timer_.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
      if (StopSignalArrived() != 0) EndModalDialogs();
    });
    stop_timer_.Start(200);
    auto db = CtpLocalDatabase();
    const auto path = SettingsDatabasePath(ExecutableDir(), hosted_, investor_id_);
    if (!db->Open(path)) {
      // Never the built-in addresses of an empty store: the operator moves the file aside.
      const std::string text =
          db->Damaged()
              ? "设置数据库已损坏: " + path.string() + "（" + db->OpenError() +
                    "）。请关闭网关，将该文件移到别处后再启动" +
                    (hosted_ ? "：设置从托管配置文件重建，当日订单以柜台为准" : "，然后重新设置交易账户")
              : "无法打开设置数据库: " + path.string() + "（" + db->OpenError() + "）";
      std::fprintf(stderr, "[ctp-varnel] %s\n", text.c_str());
      // Hosted, nobody is there to click a box away: the launcher reads the exit and the text.
      if (!hosted_)
        GatewayMessageDialog::ShowModalMessage(nullptr, wxString::FromUTF8("期货交易网关"),
                                               wxString::FromUTF8(text));
      return false;  // the program ends with a non-zero code
    }
    db->CreateTable();
    if (!hosted_ && db->GetValue(kKeyAccountSet) != "1") {
      auto* dialog = new TradeSettingsDialog(nullptr, true);
      const int result = dialog->ShowModal();
      dialog->Destroy();
      if (result != wxOK) return true;  // no window left: the program ends
    }
    ShowMainWindow();
    return true;
  }

  void ShowMainWindow() {
    auto* frame = new ServerFrame(nullptr, ServerFrameOptions{hosted_, investor_id_, config_path_});
    frame->Show();
  }

  int OnExit() override {
    stop_timer_.Stop();
    CtpLocalDatabase()->Close();
    return wxApp::OnExit();
  }

 private:
  wxTimer stop_timer_;
  bool hosted_ = false;
  int investor_id_ = -1;
  std::string config_path_;
};

}  // namespace quorvel::gateway::ctp

namespace {

// --help and a mistyped command line are answered before the toolkit looks for
// a display: the usage, then 0 (on stdout) or 2 (on stderr).
int CtpCommandLineExitCode(int argc, char** argv) {
  if (std::setlocale(LC_CTYPE, "") == nullptr || MB_CUR_MAX == 1) std::setlocale(LC_CTYPE, "C.UTF-8");
  wxCmdLineParser parser(argc, argv);
  quorvel::gateway::ctp::DescribeGatewayCommandLine(parser);
  const int parsed = parser.Parse(false);
  if (parsed == -1) {
    std::fputs(parser.GetUsageString().utf8_str(), stdout);
    return 0;
  }
  if (parsed != 0) {
    std::fputs(parser.GetUsageString().utf8_str(), stderr);
    return 2;
  }
  return -1;
}

}  // namespace

QUORVEL_GATEWAY_APP("ctp", quorvel::gateway::ctp::ServerApp, CtpCommandLineExitCode)
