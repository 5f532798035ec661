#include "zov/settings/local_data_processor.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

namespace zov::settings {
namespace {
// Sent as the gateways always have (the terminal's earlier text differed in spacing alone;
// SQLite keeps whichever made the table, and both read alike).
constexpr const char* kCreateTable =
    "\nCREATE TABLE IF NOT EXISTS `wt_config` (\n`key` INTEGER NOT NULL PRIMARY KEY,\n`value` "
    "VARCHAR(1024),\n`remark` VARCHAR(100)\n);\n";
constexpr const char* kWriteRow =
    "INSERT OR REPLACE INTO `wt_config`(`key`,`value`,`remark`) VALUES (:key, :value, :remark);";

// soci's text without the statement and the values it appends (" while executing ... with").
std::string OwnWords(const std::string& what) {
  return what.substr(0, what.find(" while "));
}

// What failed, as the box says it: the database library's English names
// the cause in its own terms.
std::string FailureWords(const std::string& failure) {
  const auto says = [&failure](const char* words) { return failure.find(words) != std::string::npos; };
  if (says("readonly") || says("read-only")) return "设置文件为只读";
  if (says("disk is full")) return "磁盘已满";
  if (says("no such table")) return "设置文件缺少设置表";
  if (says("locked") || says("busy")) return "设置文件正被其他程序使用";
  if (says("malformed") || says("not a database")) return "设置文件已损坏";
  if (says("unable to open") || says("cannot open")) return "设置文件无法打开";
  if (says("I/O")) return "读写磁盘出错";
  return "写入失败";
}
}  // namespace

std::shared_ptr<CLocalDataProcessor> CLocalDataProcessor::Instance() {
  // A function-local static is created once, thread-safely.
  static const std::shared_ptr<CLocalDataProcessor> instance = std::make_shared<CLocalDataProcessor>();
  return instance;
}

CLocalDataProcessor::CLocalDataProcessor() = default;
CLocalDataProcessor::~CLocalDataProcessor() = default;

CLocalDataProcessor::SessionState CLocalDataProcessor::OpenSession(const std::string& path) {
  std::shared_ptr<soci::session> session;
  {
    std::lock_guard lock(mutex_);
    session_.reset();
    damaged_ = false;
    open_error_.clear();
  }
  try {
    session = std::make_shared<soci::session>(*soci::factory_sqlite3(), path);
    // A gateway's journal shares the file: a write in progress is waited for, not failed.
    *session << "PRAGMA busy_timeout=5000;";
  } catch (const std::exception& error) {
    spdlog::error("settings store: cannot open {}: {}", path, error.what());
    std::lock_guard lock(mutex_);
    open_error_ = error.what();
    return SessionState::kCannotOpen;
  }
  // SQLite reads the file lazily and opens anything: every page is read once here, so a
  // damaged file is not taken for empty settings.
  std::string check;
  try {
    *session << "PRAGMA quick_check;", soci::into(check);
  } catch (const std::exception& error) {
    check = error.what();
  }
  std::lock_guard lock(mutex_);
  if (check != "ok") {
    spdlog::error("settings store: {} is damaged: {}", path, check);
    damaged_ = true;
    open_error_ = check;
    return SessionState::kDamaged;
  }
  session_ = std::move(session);
  path_ = path;
  save_failure_told_ = false;
  return SessionState::kOpen;
}

bool CLocalDataProcessor::Open(const std::string& path) {
  return Open(path, OpenRules{});
}

namespace {

// Creates the file as the owner's alone, or makes an existing one so; SQLite
// gives its journal files the database's mode.
void MakeOwnerOnly(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    (void)::fchmod(fd, 0600);
    ::close(fd);
  }
}

}  // namespace

bool CLocalDataProcessor::OpenInPlace(const std::string& path, const OpenRules& rules) {
  if (rules.owner_only) MakeOwnerOnly(path);
  if (OpenSession(path) != SessionState::kOpen) return false;
  CreateTables();  // a table that cannot be made shows as failed reads and writes
  return true;
}

bool CLocalDataProcessor::Open(const std::string& path, const OpenRules& rules) {
  namespace fs = std::filesystem;
  if (!rules.move_damaged_aside) return OpenInPlace(path, rules);
  if (rules.owner_only) MakeOwnerOnly(path);
  if (OpenSession(path) == SessionState::kOpen && CreateTables()) return true;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    Notify(fmt::format("无法创建设置文件 {}，本次运行的设置不会保存", path));
    return false;
  }
  // Kept for whoever can mend it; a fresh file takes its place. The name is the operator's
  // own clock, as the file listing beside it.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string aside =
      fmt::format("{}.damaged-{:04d}{:02d}{:02d}-{:02d}{:02d}{:02d}", path, local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  Close();
  fs::rename(path, aside, ec);
  if (ec) {
    Notify(fmt::format("设置文件 {} 已损坏且无法移走（{}），本次运行的设置不会保存", path, ec.message()));
    return false;
  }
  spdlog::error("settings store: {} is damaged, moved to {}", path, aside);
  if (rules.owner_only) MakeOwnerOnly(path);
  if (OpenSession(path) != SessionState::kOpen || !CreateTables()) {
    Notify(fmt::format("设置文件 {} 已损坏，已移到 {}；新的设置文件也无法创建，本次运行的设置不会保存", path,
                       aside));
    Close();
    return false;
  }
  Notify(fmt::format("设置文件 {} 已损坏，已移到 {}。保存的账号、服务器地址和界面设置已丢失，已恢复为默认值",
                     path, aside));
  return true;
}

bool CLocalDataProcessor::damaged() const {
  std::lock_guard lock(mutex_);
  return damaged_;
}

std::string CLocalDataProcessor::open_error() const {
  std::lock_guard lock(mutex_);
  return open_error_;
}

void CLocalDataProcessor::SetNoticeHandler(NoticeHandler handler) {
  std::vector<std::string> pending;
  {
    std::lock_guard lock(notice_mutex_);
    notice_handler_ = std::move(handler);
    if (notice_handler_) pending.swap(notices_);
  }
  for (const auto& text : pending) notice_handler_(text);
}

std::vector<std::string> CLocalDataProcessor::TakeNotices() {
  std::lock_guard lock(notice_mutex_);
  std::vector<std::string> taken;
  taken.swap(notices_);
  return taken;
}

void CLocalDataProcessor::Notify(std::string text) {
  NoticeHandler handler;
  {
    std::lock_guard lock(notice_mutex_);
    if (!notice_handler_) {
      notices_.push_back(std::move(text));
      return;
    }
    handler = notice_handler_;
  }
  handler(text);
}

bool CLocalDataProcessor::CreateTables() {
  std::lock_guard lock(mutex_);
  if (!session_) return false;
  try {
    *session_ << kCreateTable;
    return true;
  } catch (const std::exception& error) {
    spdlog::error("settings store: cannot create table wt_config: {}", error.what());
    return false;
  }
}

bool CLocalDataProcessor::ReadValue(int key, std::string& value) {
  std::lock_guard lock(mutex_);
  if (!session_) return false;
  try {
    std::string text;
    soci::indicator indicator = soci::i_null;
    *session_ << "SELECT `value` FROM `wt_config` WHERE `key`=:key;", soci::use(key, "key"),
        soci::into(text, indicator);
    if (!session_->got_data() || indicator != soci::i_ok) return false;
    value = std::move(text);
    return true;
  } catch (const std::exception& error) {
    // The value is never logged: it may be a protected password.
    spdlog::warn("settings store: cannot read setting {}: {}", key, OwnWords(error.what()));
    return false;
  }
}

std::string CLocalDataProcessor::GetValue(int key) {
  std::string value;
  ReadValue(key, value);
  return value;
}

bool CLocalDataProcessor::SetValue(int key, const std::string& value, const std::string& remark) {
  return SetValues({{key, value, remark}});
}

bool CLocalDataProcessor::SetValues(const std::vector<Row>& rows) {
  std::unique_lock lock(mutex_);
  if (!session_) {
    spdlog::error("settings store: {} row(s) not written, the store is not open", rows.size());
    return false;
  }
  std::string failure;
  try {
    soci::transaction transaction(*session_);
    for (const Row& row : rows) {
      *session_ << kWriteRow, soci::use(row.key, "key"), soci::use(row.value, "value"),
          soci::use(row.remark, "remark");
    }
    transaction.commit();
    save_failure_told_ = false;
    return true;
  } catch (const std::exception& error) {
    // The values are never logged: they may be protected secrets.
    failure = OwnWords(error.what());
    spdlog::error("settings store: cannot write {} row(s) from setting {}: {}", rows.size(),
                  rows.empty() ? 0 : rows.front().key, failure);
  }
  return ReportSaveFailure(failure, lock);
}

bool CLocalDataProcessor::ReportSaveFailure(const std::string& failure, std::unique_lock<std::mutex>& lock) {
  // Told once until a save works again, not once per key.
  if (save_failure_told_) return false;
  save_failure_told_ = true;
  const std::string text =
      fmt::format("设置无法保存到 {}（{}），更改的设置在退出后会丢失", path_, FailureWords(failure));
  lock.unlock();
  Notify(text);
  return false;
}

void CLocalDataProcessor::Close() {
  std::lock_guard lock(mutex_);
  session_.reset();
}

bool CLocalDataProcessor::is_open() const {
  std::lock_guard lock(mutex_);
  return session_ != nullptr;
}

}  // namespace zov::settings
