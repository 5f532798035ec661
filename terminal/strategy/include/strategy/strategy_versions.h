#pragma once
// Local snapshots of a strategy's code: one code file per version plus a
// JSON manifest with the save time, the user's note and a result summary,
// in the strategy's workspace folder. Operations run on the UI thread and
// report failure as false plus a user-facing text.
//
// No version is lost: a save in a second that already has a version gets
// "_2", "_3", ...; the manifest is replaced through a temporary file.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace zov {
class IClock;
}

namespace quorvel::strategy {

struct StrategyVersionSummary {
  double profit = 0;
  double strategy_returns = 0;  // fraction, 0.05 = 5 %
  double annual_return = 0;
  double max_drawdown = 0;
  double init_cash = 0;
  double equity = 0;
  std::string start_dt;
  std::string end_dt;
};

struct StrategyVersionEntry {
  std::string version_id;
  std::string saved_at;  // "%Y-%m-%d %H:%M:%S", local
  std::string note;
  StrategyVersionSummary summary;
};

// "quorvel/strategy_workspace" in the user's data folder (beside the program
// when there is none) unless set (tests).
std::filesystem::path GetStrategyWorkspaceRoot();
void SetStrategyWorkspaceRoot(std::filesystem::path root);
// Root / StrategyWorkspaceFolderName (strategy_workspace.h); not created.
std::filesystem::path MakeStrategyWorkspaceDirName(int32_t strategy_id, const std::string& strategy_name);
std::filesystem::path GetStrategyVersionsDir(int32_t strategy_id, const std::string& strategy_name);
std::filesystem::path GetVersionManifestPath(const std::filesystem::path& versions_dir);
// The clock of save times (the system clock unless set; tests).
void SetVersionStoreClock(const zov::IClock* clock);
// "v%Y%m%d_%H%M%S" of a Unix time, local.
std::string MakeVersionId(int64_t unix_seconds);

bool SaveStrategyVersion(int32_t strategy_id, const std::string& strategy_name, const std::string& code,
                         const std::string& note, const StrategyVersionSummary& summary, std::string& error);
std::vector<StrategyVersionEntry> ListStrategyVersions(int32_t strategy_id, const std::string& strategy_name,
                                                       std::string& error);
std::optional<std::string> RestoreStrategyVersion(int32_t strategy_id, const std::string& strategy_name,
                                                  const std::string& version_id, std::string& error);
bool DeleteStrategyVersion(int32_t strategy_id, const std::string& strategy_name,
                           const std::string& version_id, std::string& error);

// From the data centre's balances; all zero without a record. The balance
// has no strategy return: it stays 0.
StrategyVersionSummary FetchBacktestBalanceSummary(int32_t strategy_id);
StrategyVersionSummary FetchStrategyBalanceSummary(int32_t strategy_id);
// "收益 {:.2f}% | 盈亏 {:.2f}".
std::string FormatVersionBacktestLabel(const StrategyVersionSummary& summary);

bool ReadVersionManifest(const std::filesystem::path& versions_dir, nlohmann::json& document,
                         std::string& error);
bool WriteVersionManifest(const std::filesystem::path& versions_dir, const nlohmann::json& document,
                          std::string& error);
// Values of the wrong JSON type read as missing.
StrategyVersionEntry ParseVersionEntry(const nlohmann::json& object);
StrategyVersionSummary ParseVersionSummary(const nlohmann::json& object);
nlohmann::json VersionSummaryToJson(const StrategyVersionSummary& summary);
bool EnsureDirectories(const std::filesystem::path& dir, std::string& error);

}  // namespace quorvel::strategy
