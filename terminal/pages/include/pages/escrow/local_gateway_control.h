#pragma once
// The escrow list's local gateways over the launcher: a start writes the
// investor's configuration and starts its gateway program (blocking for the
// launcher's watch); a stop ends it in the background and a failure reaches
// the main window as a notice.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "pages/escrow/escrow_services.h"
#include "quorvel/launcher/local_gateway_launcher.h"

namespace quorvel::mainframe {
class CMainFrame;
class IStrategyPagesController;
}  // namespace quorvel::mainframe

namespace quorvel::pages {

// Where a background stop's failure goes; asked at each stop, since the
// main window's handle exists only once the window does.
using GatewayNoticePosterSource =
    std::function<std::shared_ptr<quorvel::launcher::ILocalGatewayNoticePoster>()>;

class LauncherGatewayControl final : public ILocalGatewayControl {
 public:
  LauncherGatewayControl(std::shared_ptr<const quorvel::launcher::LocalGatewayLauncher> launcher,
                         GatewayNoticePosterSource posters);
  bool Start(const T_TradeInvestor& investor, std::string& message) override;
  void StopAsync(const T_TradeInvestor& investor, bool remove_config) override;

 private:
  std::shared_ptr<const quorvel::launcher::LocalGatewayLauncher> launcher_;
  GatewayNoticePosterSource posters_;
};

// The program's launcher as the user set it up: the gateway settings file
// (`ReadGatewaySettingsFile`; a missing one leaves the defaults) gives the CTP
// fronts and the other addresses, and the folder of the gateway programs,
// else the program's own folder, where the build puts them beside the
// terminal. Configuration files go under the program's folder; service
// addresses come from the saved login server through service discovery,
// resolved at each start.
std::shared_ptr<const quorvel::launcher::LocalGatewayLauncher> MakeProgramGatewayLauncher(
    const std::filesystem::path& settings_file);

// The program's strategy pages, their escrow list starting and stopping local
// gateways with `launcher`; stop failures go to `frame`'s window.
std::unique_ptr<quorvel::mainframe::IStrategyPagesController> MakeStrategyPagesController(
    quorvel::mainframe::CMainFrame& frame,
    std::shared_ptr<const quorvel::launcher::LocalGatewayLauncher> launcher);

}  // namespace quorvel::pages
