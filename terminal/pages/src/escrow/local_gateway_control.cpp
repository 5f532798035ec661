#include "pages/escrow/local_gateway_control.h"

#include <spdlog/spdlog.h>

#include "app/setting_keys.h"
#include "mainframe/main_frame.h"
#include "mainframe/services/window_posters.h"
#include "pages/escrow/escrow_page_controller.h"
#include "pages/frame/strategy_pages_controller.h"
#include "quorvel/launcher/gateway_settings_file.h"
#include "zov/settings/local_data_processor.h"

namespace quorvel::pages {

LauncherGatewayControl::LauncherGatewayControl(std::shared_ptr<const launcher::LocalGatewayLauncher> gateways,
                                               GatewayNoticePosterSource posters)
    : launcher_(std::move(gateways)), posters_(std::move(posters)) {}

bool LauncherGatewayControl::Start(const T_TradeInvestor& investor, std::string& message) {
  const launcher::LocalGatewayResult result = launcher_->StartLocalGateway(investor);
  if (!result.ok) message = result.message;
  return result.ok;
}

void LauncherGatewayControl::StopAsync(const T_TradeInvestor& investor, bool remove_config) {
  launcher_->StopLocalGatewayAsync(investor, posters_ ? posters_() : nullptr, remove_config);
}

std::shared_ptr<const launcher::LocalGatewayLauncher> MakeProgramGatewayLauncher(
    const std::filesystem::path& settings_file) {
  launcher::GatewaySettingsFile file = launcher::ReadGatewaySettingsFile(settings_file);
  for (const std::string& problem : file.problems) spdlog::warn("网关设置: {}", problem);
  launcher::LauncherOptions options;
  options.gateway_dir = file.gateway_dir;
  auto writers = std::make_shared<const launcher::GatewayConfigWriters>(
      std::move(file.settings), launcher::MakeGatewayEndpointResolver([] {
        return zov::settings::CLocalDataProcessor::Instance()->GetValue(quorvel::app::kSettingServerAddress);
      }));
  return std::make_shared<const launcher::LocalGatewayLauncher>(std::move(options), std::move(writers));
}

std::unique_ptr<quorvel::mainframe::IStrategyPagesController> MakeStrategyPagesController(
    quorvel::mainframe::CMainFrame& frame, std::shared_ptr<const launcher::LocalGatewayLauncher> gateways) {
  auto pages = std::make_unique<StrategyPagesController>(frame);
  pages->escrow().SetEscrowServices(MakeCentreEscrowServices(std::make_shared<LauncherGatewayControl>(
      std::move(gateways),
      [&frame]() -> std::shared_ptr<launcher::ILocalGatewayNoticePoster> { return frame.Posters(); })));
  return pages;
}

}  // namespace quorvel::pages
