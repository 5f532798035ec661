/*
 * Tells the strategy centre that a hosted gateway process has ended, at most once per caller's
 * flag. ReportGatewayProcessExited leads: the flag lets one call through, ReadExitReportSettings
 * finds the investor and the address, and the report goes to `send` or, when that is empty, to the
 * shared client. A settings file that cannot be read costs a warning, not an exception.
 */
#include "quorvel/gateway/frame_steps/exit_report.h"

#include <spdlog/spdlog.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include "quorvel/gateway/strategy_center_client.h"

namespace quorvel::gateway {
namespace {

// A missing key of a const node is invalid, and asking an invalid node its kind throws.
bool IsMapping(const YAML::Node& node) {
  return node.IsDefined() && node.IsMap();
}

}  // namespace

ExitReportSettings ReadExitReportSettings(const std::string& config_path, int32_t investor_id_override) {
  ExitReportSettings settings;
  if (investor_id_override > 0) settings.investor_id = investor_id_override;
  if (config_path.empty()) return settings;
  try {
    const YAML::Node root = YAML::LoadFile(config_path);
    if (investor_id_override <= 0) {
      // "strategy_router" wins whenever it is a mapping, even one without "investor_id";
      // "trading_center" is then not looked at.
      const YAML::Node router =
          IsMapping(root["strategy_router"]) ? root["strategy_router"] : root["trading_center"];
      if (IsMapping(router) && router["investor_id"].IsDefined() && !router["investor_id"].IsNull()) {
        settings.investor_id = router["investor_id"].as<int32_t>();
      }
    }
    const YAML::Node centre =
        IsMapping(root["strategy-center"]) ? root["strategy-center"] : root["strategy_center"];
    if (IsMapping(centre) && centre["server"].IsDefined() && !centre["server"].IsNull()) {
      const std::string server = centre["server"].as<std::string>();
      if (!server.empty()) settings.strategy_center = server;
    }
  } catch (const std::exception& e) {
    // What was read before the throw stays: with investor_id 7 and a list under "server", the
    // result is 7 and the address it started with. A malformed investor_id skips the centre as
    // well.
    spdlog::warn("读取托管退出配置失败: {}", e.what());
  }
  return settings;
}

std::string GatewayHostName() {
  // The last byte is held back, so the name ends in a zero even when it was cut to fit.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "local-varnel";
  return name;
}

void ReportGatewayProcessExited(std::atomic<bool>& reported, bool hosted, const std::string& config_path,
                                int32_t investor_id_override, const std::string& gateway_name,
                                const std::string& no_investor_warning, const ExitReportSender& send) {
  // `hosted` is tested first, so an unhosted call leaves the flag unset. The exchange lets one of
  // several racing threads through; a call that then finds no investor id has still spent the
  // flag.
  if (!hosted || reported.exchange(true)) return;
  const ExitReportSettings settings = ReadExitReportSettings(config_path, investor_id_override);
  if (settings.investor_id <= 0) {
    spdlog::warn("{}", no_investor_warning);
    return;
  }
  const auto pid = static_cast<uint32_t>(::getpid());
  const std::string host = GatewayHostName();
  spdlog::info("[{}-varnel] 上报进程退出: investor_id={}, pid={}, host={}, gateway={}", gateway_name,
               settings.investor_id, pid, host, gateway_name);
  // The report carries the investor's key; it goes on the open stream's
  // channel when there is one, else on a channel of its own.
  auto centre = CStrategyCenterClient::Instance();
  const std::string address = centre->IsStreamOpen() ? std::string() : settings.strategy_center;
  if (send) {
    send(settings.investor_id, pid, host, gateway_name, address);
  } else {
    centre->ReportInvestorProcessExited(settings.investor_id, pid, host, gateway_name, address);
  }
}

}  // namespace quorvel::gateway
