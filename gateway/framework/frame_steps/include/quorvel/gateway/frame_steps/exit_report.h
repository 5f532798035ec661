#pragma once
// The main-frame steps every hosted gateway window shares on its way out:
// reading where to report the process exit, and reporting it once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace quorvel::gateway {

struct ExitReportSettings {
  int32_t investor_id = 0;
  std::string strategy_center = "127.0.0.1:8400";
};

// The override when above 0, else "strategy_router" (or "trading_center")
// "investor_id"; the address from "strategy-center" (or "strategy_center")
// "server". Read errors are logged as a warning; what was read stays.
ExitReportSettings ReadExitReportSettings(const std::string& config_path, int32_t investor_id_override);

// The computer name, "local-varnel" when it cannot be read.
std::string GatewayHostName();

// (investor, pid, host, gateway, strategy-centre address: empty for the open stream's channel)
using ExitReportSender =
    std::function<void(int32_t, uint32_t, const std::string&, const std::string&, const std::string&)>;

// Once per `reported` flag and only when hosted: logs and reports this
// process's exit to the strategy centre (through `send` when given, as tests
// do), or logs `no_investor_warning` without a valid id.
void ReportGatewayProcessExited(std::atomic<bool>& reported, bool hosted, const std::string& config_path,
                                int32_t investor_id_override, const std::string& gateway_name,
                                const std::string& no_investor_warning, const ExitReportSender& send = {});

}  // namespace quorvel::gateway
