/*
 * Keeps one backtest report per strategy as a JSON file in a folder the caller passes in. Saving
 * builds the JSON, writes it to a temporary file beside the target and renames that over the
 * target, so a reader meets either the previous report or the whole new one. Loading goes the
 * other way and yields nothing when the file is absent, too large, malformed or carries another
 * strategy id. The id picks the file name and is also stored inside, and both directions share the
 * same size and row limits.
 */
#include "pages/backtest/local_report_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "zov/os/user_paths.h"
#include "zov/time_text.h"

// Field by field under the records' own names; a field a file lacks keeps its default.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Py_StrategyOrder, strategy_id, symbol, name, exchange,
                                                datetime, timestamp, openclose, orderid, buysell, qty, price,
                                                trade_price, traded_qty, commission, available_qty,
                                                avl_sell_qty, real_sell_qty, close_profit_loss, max_profit,
                                                max_loss, status, status_msg, remark);
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(T_Position, position_id, symbol, buysell, multiplier, volume,
                                                avg_price, used_margin, freeze_volume, float_pnl);
// As with the two types above, a member's name is also its JSON key: rename a member and files
// saved earlier load that field as its default, without an error.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(T_Hold, order_id, symbol, multiplier, openclose, buysell,
                                                open_volume, open_time, open_price, close_time, close_price,
                                                close_volume, commission, profit, stop_loss, target_profit,
                                                expiration, swaps, taxes, reason, modify_time);

namespace quorvel::pages {

namespace fs = std::filesystem;

namespace {

// A stored report larger than this is not a report of ours.
constexpr std::uintmax_t kMaxFileBytes = 16u * 1024 * 1024;

// Save, load and forget all take the name from here, so they agree on it: id 17 gives
// strategy_17.json.
fs::path FileOf(const fs::path& folder, int32_t strategy_id) {
  return folder / ("strategy_" + std::to_string(strategy_id) + ".json");
}

// The latest kMaxStoredListRows rows.
template <typename Row>
nlohmann::json ListJson(const std::vector<Row>& rows) {
  nlohmann::json list = nlohmann::json::array();
  // The comparison comes first because the sizes are unsigned: with fewer rows than the limit the
  // subtraction would wrap. Three rows over the limit start the copy at index 3.
  const size_t from = rows.size() > kMaxStoredListRows ? rows.size() - kMaxStoredListRows : 0;
  for (size_t i = from; i < rows.size(); ++i) list.push_back(rows[i]);
  return list;
}

// An absent key gives an empty list and items that are not objects are skipped. A field of the
// wrong kind throws from get, which LoadLocalReport catches.
template <typename Row>
std::vector<Row> ListOf(const nlohmann::json& json, const char* key) {
  std::vector<Row> rows;
  for (const auto& item : json.value(key, nlohmann::json::array())) {
    if (rows.size() >= kMaxStoredListRows) break;
    if (item.is_object()) rows.push_back(item.get<Row>());
  }
  return rows;
}

nlohmann::json ToJson(const StoredLocalReport& report) {
  nlohmann::json cells = nlohmann::json::array();
  for (const StoredReportCell& cell : report.cells)
    cells.push_back(
        {{"column", cell.column}, {"caption", cell.caption}, {"text", cell.text}, {"sign", cell.sign}});
  nlohmann::json days = nlohmann::json::array();
  for (const DailyPlEntry& day : report.days) {
    // The strategy id is left out of each day; LoadLocalReport puts it back from its argument.
    days.push_back({{"trade_day", day.trade_day},
                    {"long_pl", day.long_pl},
                    {"short_pl", day.short_pl},
                    {"commission", day.commission}});
  }
  return {{"strategy_id", report.strategy_id},
          {"finished_at", report.finished_at},
          {"init_cash", report.init_cash},
          {"cells", cells},
          {"days", days},
          {"orders", ListJson(report.orders)},
          {"positions", ListJson(report.positions)},
          {"closes", ListJson(report.closes)}};
}

}  // namespace

// An empty path means there is no user data folder: a save then fails, a load finds nothing and a
// forget does nothing.
fs::path LocalReportFolder() {
  const std::string data = zov::os::UserDataDir();
  return data.empty() ? fs::path() : fs::path(data) / "quorvel" / "local_backtests";
}

zov::Status SaveLocalReport(const fs::path& folder, const StoredLocalReport& report) {
  if (folder.empty()) return zov::Status::Fail(-1, "no user data folder");
  std::error_code error;
  fs::create_directories(folder, error);
  if (error)
    return zov::Status::Fail(error.value(), "cannot make " + folder.string() + ": " + error.message());
  // The reports are the user's own: nobody else on the machine reads them.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  nlohmann::json json = ToJson(report);
  // A name in another encoding is replaced, not a throw out of the save.
  const auto dump = [&json] { return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
  std::string text = dump();
  if (text.size() > kMaxFileBytes) {
    // Rows of unusual length: the figures and the curve are kept without the lists.
    for (const char* list : {"orders", "positions", "closes"}) json[list] = nlohmann::json::array();
    text = dump();
  }
  const fs::path target = FileOf(folder, report.strategy_id);
  // In the same folder as the target, so the rename below stays within one file system.
  const fs::path temporary = target.string() + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return zov::Status::Fail(errno, "cannot write " + temporary.string() + ": " + std::strerror(errno));
  ::fchmod(fd, 0600);  // an older file of the name keeps no wider mode
  size_t written = 0;
  // write may take only part of the text, so the loop goes on from what was written. An
  // interrupted call is retried; any other error or a zero ends the loop short, which the length
  // test below turns into a failure.
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  // The data is flushed before the rename, so the report's name is not moved to contents that
  // never reached the disk.
  const bool synced = written == text.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!synced) {
    fs::remove(temporary, error);
    return zov::Status::Fail(-1, "cannot write " + temporary.string());
  }
  // Replaces an existing report in one step; until then the previous one stays readable.
  fs::rename(temporary, target, error);
  if (error)
    return zov::Status::Fail(error.value(), "cannot replace " + target.string() + ": " + error.message());
  return zov::Status::Ok();
}

std::optional<StoredLocalReport> LoadLocalReport(const fs::path& folder, int32_t strategy_id) {
  if (folder.empty()) return std::nullopt;
  const fs::path file = FileOf(folder, strategy_id);
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  // A missing file lands here too, as file_size reports it through the error code. The size is
  // tested before the text is read into memory.
  if (error || size > kMaxFileBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, bad JSON comes back as a discarded value, which is not an object and so
  // is turned away by the next test.
  const nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
  if (!json.is_object() || json.value("strategy_id", 0) != strategy_id) return std::nullopt;
  try {
    StoredLocalReport report;
    report.strategy_id = strategy_id;
    // The default's type decides the type read: a plain 0 would read the time as an int and cut
    // it. For the same reason the amounts default to 0.0, which keeps their fractions.
    report.finished_at = json.value("finished_at", int64_t{0});
    report.init_cash = json.value("init_cash", 0.0);
    for (const auto& cell : json.value("cells", nlohmann::json::array())) {
      report.cells.push_back({cell.value("column", 0), cell.value("caption", std::string()),
                              cell.value("text", std::string()), cell.value("sign", 0)});
    }
    for (const auto& day : json.value("days", nlohmann::json::array())) {
      DailyPlEntry entry;
      entry.trade_day = day.value("trade_day", std::string());
      entry.strategy_id = strategy_id;
      entry.long_pl = day.value("long_pl", 0.0);
      entry.short_pl = day.value("short_pl", 0.0);
      entry.commission = day.value("commission", 0.0);
      report.days.push_back(std::move(entry));
    }
    report.orders = ListOf<Py_StrategyOrder>(json, "orders");
    report.positions = ListOf<T_Position>(json, "positions");
    report.closes = ListOf<T_Hold>(json, "closes");
    return report;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;  // a field of the wrong kind: not a report of ours
  }
}

// Forgetting a report that was never saved is no error: remove just finds nothing, and any failure
// is dropped.
void ForgetLocalReport(const fs::path& folder, int32_t strategy_id) {
  if (folder.empty()) return;
  std::error_code ignored;
  fs::remove(FileOf(folder, strategy_id), ignored);
}

// Keeps at most the first 16 characters of the formatted time; a shorter text passes whole.
std::string LocalReportCaption(const StoredLocalReport& report) {
  return "本地回测 " + zov::FormatExchangeDateTime(report.finished_at).substr(0, 16);
}

}  // namespace quorvel::pages
