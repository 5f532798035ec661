/*
 * Keeps a history of code snapshots for each strategy on disk: a code file per version, plus a
 * JSON manifest listing them, all in the strategy's versions folder. Saving, listing, restoring
 * and deleting each start by reading the manifest again, so no version list lives in memory
 * between calls. The order of disk changes keeps a listed version restorable: a save writes the
 * code before its entry, a delete drops the entry before the code. The mutex guards just the root
 * override, so calls that change the same versions folder must run one at a time.
 */
#include "strategy/strategy_versions.h"

#include <fmt/format.h>
#include <zov/clock.h>
#include <zov/os/user_paths.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "net/data_center_client.h"
#include "net/service_records.h"
#include "wide_text.h"
#include "zov/time_text.h"

namespace quorvel::strategy {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kManifestName = "manifest.json";

// A function-local static is built on first use, so it is ready even when another file's static
// initialiser calls in.
std::mutex& RootMutex() {
  static std::mutex mutex;
  return mutex;
}
fs::path& RootOverride() {
  static fs::path root;
  return root;
}
// Null stands for the system clock. Only the pointer is kept, so a clock set here must outlive its
// use.
std::atomic<const zov::IClock*>& StoreClock() {
  static std::atomic<const zov::IClock*> clock{nullptr};
  return clock;
}

// Integer division drops the fraction: 1999 ms gives second 1.
int64_t NowSeconds() {
  const zov::IClock* clock = StoreClock().load();
  return (clock != nullptr ? *clock : zov::SystemClock::Instance()).WallMs() / 1000;
}

std::string LocalTimeText(int64_t unix_seconds, const char* format) {
  return zov::FormatLocalTime(unix_seconds, format);
}

// A missing key or a value of another type reads as empty instead of throwing, so one odd field
// does not make the rest of the manifest unreadable.
std::string TextOf(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Integers and floating values both count; a number stored as a string, such as "12", reads as 0.
double NumberOf(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

// A code file name is only ever a plain name inside the versions folder.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Backslash and colon are refused along with the slash, which also rules out forms like
  // "C:x.py". "../a.py" fails on its slash, while "..a.py" passes as a plain name.
  return name.find_first_of("/\\:") == std::string::npos;
}

// The code file name of a manifest element, or empty when it names no plain file.
std::string CodeFileOf(const json& element, const std::string& version_id) {
  // An entry without the key falls back to the name SaveStrategyVersion gives its files. A value
  // that is not a string yields empty, which restore reports as a missing file and delete takes as
  // nothing to remove.
  const auto it = element.find("code_file");
  if (it == element.end()) return version_id + ".py";
  if (!it->is_string()) return {};
  const std::string name = it->get<std::string>();
  return IsPlainFileName(name) ? name : std::string();
}

// The return value tells whether the check worked; the answer itself is in `exists`. A missing
// path, or a parent that is no folder, is a plain "no", whereas something like a denied permission
// returns false with `error` set and `exists` untouched.
bool Exists(const fs::path& path, bool& exists, std::string& error) {
  std::error_code code;
  const fs::file_status status = fs::status(path, code);
  if (code && code != std::errc::no_such_file_or_directory && code != std::errc::not_a_directory) {
    error = code.message();
    return false;
  }
  exists = fs::exists(status);
  return true;
}

// strategy_returns is not copied from the balance and keeps its default. A null balance gives a
// wholly default summary.
StrategyVersionSummary SummaryOf(const std::shared_ptr<T_Balance>& balance) {
  StrategyVersionSummary summary;
  if (!balance) return summary;
  summary.profit = balance->profit;
  summary.annual_return = balance->annual_return;
  summary.max_drawdown = balance->max_drawdown;
  summary.init_cash = balance->init_cash;
  summary.equity = balance->equity;
  summary.start_dt = balance->start_dt;
  summary.end_dt = balance->end_dt;
  return summary;
}

}  // namespace

// An override wins over both folders. Its lock covers just the copy and is released before the
// folder lookups.
fs::path GetStrategyWorkspaceRoot() {
  {
    std::lock_guard lock(RootMutex());
    if (!RootOverride().empty()) return RootOverride();
  }
  // The user's data folder: the program's own folder may be read-only.
  const std::string data_dir = zov::os::UserDataDir();
  if (!data_dir.empty()) return fs::path(data_dir) / "quorvel" / "strategy_workspace";
  return fs::path(zov::os::ExecutableDir()) / "strategy_workspace";
}

// An empty path clears the override, since GetStrategyWorkspaceRoot tests for empty.
void SetStrategyWorkspaceRoot(fs::path root) {
  std::lock_guard lock(RootMutex());
  RootOverride() = std::move(root);
}

// Id 7 with the name "a/b." gives the folder "7_a_b": the slash becomes an underscore and the
// trailing dot is cut. The id in front keeps strategies of the same name apart.
fs::path MakeStrategyWorkspaceDirName(int32_t strategy_id, const std::string& strategy_name) {
  std::wstring name = detail::Utf8ToWide(strategy_name);
  for (wchar_t& ch : name) {
    if (ch < 32 || std::wstring_view(L"\"*/:<>?\\|").find(ch) != std::wstring_view::npos) ch = L'_';
  }
  while (!name.empty() && (name.back() == L' ' || name.back() == L'.')) name.pop_back();
  // Reached by an empty name or one made of spaces and dots, such as "...", which would otherwise
  // leave just the id and an underscore.
  if (name.empty()) name = L"strategy";
  return GetStrategyWorkspaceRoot() / (std::to_string(strategy_id) + "_" + detail::WideToUtf8(name));
}

fs::path GetStrategyVersionsDir(int32_t strategy_id, const std::string& strategy_name) {
  return MakeStrategyWorkspaceDirName(strategy_id, strategy_name) / "versions";
}

fs::path GetVersionManifestPath(const fs::path& versions_dir) {
  return versions_dir / kManifestName;
}

// Passing null returns to the system clock.
void SetVersionStoreClock(const zov::IClock* clock) {
  StoreClock().store(clock);
}

// Local time at one-second resolution, so two saves within a second get the same text here;
// SaveStrategyVersion tells them apart.
std::string MakeVersionId(int64_t unix_seconds) {
  return "v" + LocalTimeText(unix_seconds, "%Y%m%d_%H%M%S");
}

// The error code decides, not the return value of create_directories, which is also false when the
// folder was already there.
bool EnsureDirectories(const fs::path& dir, std::string& error) {
  std::error_code code;
  fs::create_directories(dir, code);
  if (code) {
    error = code.message();
    return false;
  }
  return true;
}

// On success `document` is an object whose "versions" is an array; callers index and iterate it
// without checking again.
bool ReadVersionManifest(const fs::path& versions_dir, json& document, std::string& error) {
  const fs::path path = GetVersionManifestPath(versions_dir);
  bool exists = false;
  if (!Exists(path, exists, error)) return false;
  // No manifest yet means an empty history, not a failure, so the first save and a listing before
  // it both work.
  if (!exists) {
    document = json::object({{"versions", json::array()}});
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "无法读取版本清单";
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    // Comments in the file are accepted but not kept, so the next write drops them.
    document = json::parse(text, nullptr, true, /*ignore_comments=*/true);
  } catch (const json::exception& parse_error) {
    error = parse_error.what();
    return false;
  }
  // A root of another type is replaced by an empty object. In a valid object the other top-level
  // keys survive and go back to disk with the next write.
  if (!document.is_object()) document = json::object();
  if (!document.contains("versions") || !document["versions"].is_array())
    document["versions"] = json::array();
  return true;
}

// The text goes to a temporary file in the same folder and is then renamed over the manifest, so a
// failure before the rename leaves the previous manifest whole.
bool WriteVersionManifest(const fs::path& versions_dir, const json& document, std::string& error) {
  const fs::path path = GetVersionManifestPath(versions_dir);
  const fs::path temporary = versions_dir / (std::string(kManifestName) + ".tmp");
  try {
    // Text that is not valid UTF-8 makes dump throw. As this runs before the temporary file is
    // opened, the handler below just reports it. The last argument leaves Chinese text readable
    // instead of escaping it.
    const std::string text = document.dump(2, ' ', false);
    {
      // The enclosing block closes the stream before the rename, so the renamed file is complete.
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      if (!out) {
        error = "无法写入版本清单";
        return false;
      }
      out << text;
      out.flush();
      if (!out) {
        error = "写入版本清单失败";
        return false;
      }
    }
    std::error_code code;
    fs::rename(temporary, path, code);
    if (code) {
      // Copied before the cleanup, because remove reuses `code` and overwrites the reason.
      error = code.message();
      fs::remove(temporary, code);
      return false;
    }
  } catch (const std::exception& failure) {
    error = failure.what();
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

// The figures lie beside "id" and "notes" in the same manifest element, not in a nested object, so
// ParseVersionEntry passes its own object straight on.
StrategyVersionSummary ParseVersionSummary(const json& object) {
  StrategyVersionSummary summary;
  if (!object.is_object()) return summary;
  summary.profit = NumberOf(object, "profit");
  summary.strategy_returns = NumberOf(object, "strategy_returns");
  summary.annual_return = NumberOf(object, "annual_return");
  summary.max_drawdown = NumberOf(object, "max_drawdown");
  summary.init_cash = NumberOf(object, "init_cash");
  summary.equity = NumberOf(object, "equity");
  summary.start_dt = TextOf(object, "start_dt");
  summary.end_dt = TextOf(object, "end_dt");
  return summary;
}

// An element that is no object, or has no string id, comes back with an empty version_id, the mark
// by which ListStrategyVersions drops it.
StrategyVersionEntry ParseVersionEntry(const json& object) {
  StrategyVersionEntry entry;
  if (!object.is_object()) return entry;
  entry.version_id = TextOf(object, "id");
  entry.saved_at = TextOf(object, "saved_at");
  entry.note = TextOf(object, "notes");
  entry.summary = ParseVersionSummary(object);
  return entry;
}

// The keys must stay equal to those in ParseVersionSummary; a renamed one would read back as 0 or
// empty without an error.
json VersionSummaryToJson(const StrategyVersionSummary& summary) {
  return json{{"profit", summary.profit},
              {"strategy_returns", summary.strategy_returns},
              {"annual_return", summary.annual_return},
              {"max_drawdown", summary.max_drawdown},
              {"init_cash", summary.init_cash},
              {"equity", summary.equity},
              {"start_dt", summary.start_dt},
              {"end_dt", summary.end_dt}};
}

// The code file is written first and the manifest last. If the manifest write fails, the new file
// stays unlisted and the earlier entries are unchanged.
bool SaveStrategyVersion(int32_t strategy_id, const std::string& strategy_name, const std::string& code,
                         const std::string& note, const StrategyVersionSummary& summary, std::string& error) {
  error.clear();
  if (strategy_id == 0) {
    error = "无效的策略 ID";
    return false;
  }
  if (code.empty()) {
    error = "策略代码为空，无法保存版本";
    return false;
  }
  const fs::path dir = GetStrategyVersionsDir(strategy_id, strategy_name);
  if (!EnsureDirectories(dir, error)) return false;
  json document;
  if (!ReadVersionManifest(dir, document, error)) return false;

  // A second that already has a version gets the next free suffix.
  const std::string base_id = MakeVersionId(NowSeconds());
  std::string version_id = base_id;
  // The bare id is tried first, then "_2", "_3" and so on. Both the manifest and the folder are
  // checked, since an entry can outlast its file and a file its entry; opening a file already
  // there would truncate it.
  for (int suffix = 2;; ++suffix) {
    bool taken = false;
    for (const auto& element : document["versions"])
      taken = taken || (element.is_object() && TextOf(element, "id") == version_id);
    bool file_exists = false;
    if (!Exists(dir / (version_id + ".py"), file_exists, error)) return false;
    if (!taken && !file_exists) break;
    version_id = base_id + "_" + std::to_string(suffix);
  }

  try {
    // Binary mode keeps the code byte for byte, line endings included.
    std::ofstream out(dir / (version_id + ".py"), std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "无法写入版本代码文件";
      return false;
    }
    out.write(code.data(), static_cast<std::streamsize>(code.size()));
    // Flushing before the test brings out write errors that would otherwise wait in the buffer
    // until the stream closes.
    out.flush();
    if (!out) {
      error = "写入版本代码文件失败";
      return false;
    }
  } catch (const std::exception& failure) {
    error = failure.what();
    return false;
  }

  json version = VersionSummaryToJson(summary);
  version["id"] = version_id;
  // Year-first text of fixed width, so ListStrategyVersions can order entries by comparing
  // strings.
  version["saved_at"] = LocalTimeText(NowSeconds(), "%Y-%m-%d %H:%M:%S");
  version["notes"] = note;
  version["code_file"] = version_id + ".py";
  // Appending keeps the array in order of saving, which the listing uses to break ties.
  document["versions"].push_back(std::move(version));
  return WriteVersionManifest(dir, document, error);
}

// An empty result with an empty `error` means no versions; with text in `error` it means the list
// could not be read.
std::vector<StrategyVersionEntry> ListStrategyVersions(int32_t strategy_id, const std::string& strategy_name,
                                                       std::string& error) {
  error.clear();
  if (strategy_id == 0) {
    error = "无效的策略 ID";
    return {};
  }
  json document;
  if (!ReadVersionManifest(GetStrategyVersionsDir(strategy_id, strategy_name), document, error)) return {};
  std::vector<StrategyVersionEntry> entries;
  const json& versions = document["versions"];
  // Take A saved at 10:00:01, then B and C both at 10:00:05. The backward walk gives C, B, A, and
  // the stable sort leaves C ahead of B.
  for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
    StrategyVersionEntry entry = ParseVersionEntry(*it);
    if (!entry.version_id.empty()) entries.push_back(std::move(entry));
  }
  // Newest first; of one second, the later save first (taken in reverse file order).
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const StrategyVersionEntry& a, const StrategyVersionEntry& b) { return a.saved_at > b.saved_at; });
  return entries;
}

// Returns the code without touching the workspace file. An empty string is a valid result for an
// empty code file; failure is nullopt with `error` set.
std::optional<std::string> RestoreStrategyVersion(int32_t strategy_id, const std::string& strategy_name,
                                                  const std::string& version_id, std::string& error) {
  error.clear();
  if (strategy_id == 0 || version_id.empty()) {
    error = "无效的版本参数";
    return std::nullopt;
  }
  const fs::path dir = GetStrategyVersionsDir(strategy_id, strategy_name);
  json document;
  if (!ReadVersionManifest(dir, document, error)) return std::nullopt;
  const json* found = nullptr;
  for (const auto& element : document["versions"]) {
    if (element.is_object() && TextOf(element, "id") == version_id) {
      // Points into `document`, which must stay unchanged while `found` is in use. With a repeated
      // id the first entry wins.
      found = &element;
      break;
    }
  }
  if (found == nullptr) {
    error = "未找到指定版本";
    return std::nullopt;
  }
  const std::string file_name = CodeFileOf(*found, version_id);
  bool exists = false;
  if (!file_name.empty() && !Exists(dir / file_name, exists, error)) return std::nullopt;
  // An unusable name and an absent file end in the same message; for an empty name the disk was
  // not consulted.
  if (file_name.empty() || !exists) {
    error = "版本代码文件不存在";
    return std::nullopt;
  }
  std::ifstream in(dir / file_name, std::ios::binary);
  if (!in) {
    error = "无法读取版本代码文件";
    return std::nullopt;
  }
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool DeleteStrategyVersion(int32_t strategy_id, const std::string& strategy_name,
                           const std::string& version_id, std::string& error) {
  error.clear();
  if (strategy_id == 0 || version_id.empty()) {
    error = "无效的版本参数";
    return false;
  }
  const fs::path dir = GetStrategyVersionsDir(strategy_id, strategy_name);
  json document;
  if (!ReadVersionManifest(dir, document, error)) return false;
  json kept = json::array();
  bool matched = false;
  std::string file_name;
  // Elements that are not objects are carried over as they are, and every entry with the id is
  // dropped.
  for (const auto& element : document["versions"]) {
    if (element.is_object() && TextOf(element, "id") == version_id) {
      matched = true;
      file_name = CodeFileOf(element, version_id);
    } else {
      kept.push_back(element);
    }
  }
  if (!matched) {
    error = "未找到指定版本";
    return false;
  }
  document["versions"] = std::move(kept);
  // Manifest first: if this write fails, the code file is still there and the version can still be
  // restored.
  if (!WriteVersionManifest(dir, document, error)) return false;
  if (!file_name.empty()) {
    std::error_code ignored;
    // A failed removal is ignored because the version is already off the list. A file left behind
    // keeps its id taken, as SaveStrategyVersion also looks at the folder.
    fs::remove(dir / file_name, ignored);
  }
  return true;
}

// Without a client, with id 0, or when no balance arrives, the pointer stays null and the summary
// is all defaults.
StrategyVersionSummary FetchBacktestBalanceSummary(int32_t strategy_id) {
  std::shared_ptr<T_Balance> balance;
  const auto client = CDataCenterClient::Instance();
  if (client && strategy_id != 0) client->GetBacktestBalance(strategy_id, balance);
  return SummaryOf(balance);
}

StrategyVersionSummary FetchStrategyBalanceSummary(int32_t strategy_id) {
  std::shared_ptr<T_Balance> balance;
  const auto client = CDataCenterClient::Instance();
  if (client && strategy_id != 0) client->GetStrategyBalance(strategy_id, balance);
  return SummaryOf(balance);
}

std::string FormatVersionBacktestLabel(const StrategyVersionSummary& summary) {
  double return_pct = summary.strategy_returns * 100;
  // Zero also covers summaries built from a balance, which leave this field unset. Equity 110000
  // on initial cash 100000 then gives 10.00%, while a stored 0.125 gives 12.50%. Initial cash of
  // zero or less yields 0 rather than a division by it.
  if (summary.strategy_returns == 0) {
    return_pct = summary.init_cash > 0 ? (summary.equity / summary.init_cash - 1) * 100 : 0;
  }
  return fmt::format("收益 {:.2f}% | 盈亏 {:.2f}", return_pct, summary.profit);
}

}  // namespace quorvel::strategy
