#include "zov/settings/local_data_processor.h"

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <spdlog/spdlog.h>

namespace zov::settings {

std::shared_ptr<CLocalDataProcessor> CLocalDataProcessor::Instance() {
  // A function-local static is created once, thread-safely.
  static const std::shared_ptr<CLocalDataProcessor> instance = std::make_shared<CLocalDataProcessor>();
  return instance;
}

CLocalDataProcessor::CLocalDataProcessor() = default;
CLocalDataProcessor::~CLocalDataProcessor() = default;

bool CLocalDataProcessor::Open(const std::string& path) {
  try {
    auto session = std::make_shared<soci::session>(*soci::factory_sqlite3(), path);
    {
      std::lock_guard lock(mutex_);
      session_ = std::move(session);
    }
  } catch (const std::exception& error) {
    spdlog::error("settings store: cannot open {}: {}", path, error.what());
    std::lock_guard lock(mutex_);
    session_.reset();
    return false;
  }
  return CreateTables();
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
  std::lock_guard lock(mutex_);
  if (!session_) {
    spdlog::error("settings store: key {} not written, the store is not open", key);
    return false;
  }
  try {
    *session_ << "INSERT OR REPLACE INTO `wt_config`(`key`,`value`,`remark`) VALUES (:key, :value, :remark);",
        soci::use(key, "key"), soci::use(value, "value"), soci::use(remark, "remark");
    return true;
  } catch (const std::exception& error) {
    spdlog::error("settings store: cannot write key {}: {}", key, error.what());
    return false;
  }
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
