#include "zov/settings/local_data_processor.h"

#include <fmt/format.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <spdlog/spdlog.h>

#include <ctime>
#include <filesystem>

namespace zov::settings {

std::shared_ptr<CLocalDataProcessor> CLocalDataProcessor::Instance() {
  // A function-local static is created once, thread-safely.
  static const std::shared_ptr<CLocalDataProcessor> instance = std::make_shared<CLocalDataProcessor>();
  return instance;
}

CLocalDataProcessor::CLocalDataProcessor() = default;
CLocalDataProcessor::~CLocalDataProcessor() = default;

bool CLocalDataProcessor::OpenSession(const std::string& path) {
  try {
    auto session = std::make_shared<soci::session>(*soci::factory_sqlite3(), path);
    // SQLite reads the file lazily: a damaged one shows on the first statement.
    int tables = 0;
    *session << "SELECT count(*) FROM sqlite_master;", soci::into(tables);
    std::lock_guard lock(mutex_);
    session_ = std::move(session);
    path_ = path;
    save_failure_told_ = false;
    return true;
  } catch (const std::exception& error) {
    spdlog::error("settings store: cannot open {}: {}", path, error.what());
    std::lock_guard lock(mutex_);
    session_.reset();
    return false;
  }
}

bool CLocalDataProcessor::Open(const std::string& path) {
  namespace fs = std::filesystem;
  if (OpenSession(path) && CreateTables()) return true;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    Notify(fmt::format("无法创建设置文件 {}，本次运行的设置不会保存", path));
    return false;
  }
  // Kept for whoever can mend it; a fresh file takes its place.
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
  if (!OpenSession(path) || !CreateTables()) {
    Notify(fmt::format("设置文件 {} 已损坏，已移到 {}；新的设置文件也无法创建，本次运行的设置不会保存", path,
                       aside));
    Close();
    return false;
  }
  Notify(fmt::format("设置文件 {} 已损坏，已移到 {}。保存的账号、服务器地址和界面设置已丢失，已恢复为默认值",
                     path, aside));
  return true;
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
    *session_ << "CREATE TABLE IF NOT EXISTS `wt_config` ("
                 "`key` INTEGER NOT NULL PRIMARY KEY, "
                 "`value` VARCHAR(1024), "
                 "`remark` VARCHAR(100));";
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
    spdlog::warn("settings store: cannot read key {}: {}", key, error.what());
    return false;
  }
}

std::string CLocalDataProcessor::GetValue(int key) {
  std::string value;
  ReadValue(key, value);
  return value;
}

bool CLocalDataProcessor::SetValue(int key, const std::string& value, const std::string& remark) {
  std::unique_lock lock(mutex_);
  if (!session_) {
    spdlog::error("settings store: key {} not written, the store is not open", key);
    return false;
  }
  std::string failure;
  try {
    *session_ << "INSERT OR REPLACE INTO `wt_config`(`key`,`value`,`remark`) VALUES (:key, :value, :remark);",
        soci::use(key, "key"), soci::use(value, "value"), soci::use(remark, "remark");
    save_failure_told_ = false;
    return true;
  } catch (const std::exception& error) {
    spdlog::error("settings store: cannot write key {}: {}", key, error.what());
    failure = error.what();
  }
  // Told once until a save works again, not once per key.
  if (save_failure_told_) return false;
  save_failure_told_ = true;
  const std::string text = fmt::format("设置无法保存到 {}（{}），更改的设置在退出后会丢失", path_, failure);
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
