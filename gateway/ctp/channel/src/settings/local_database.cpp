#include "quorvel/gateway/ctp/settings/local_database.h"

#include <fcntl.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quorvel/gateway/order_journal.h"
#include "zov/os/data_protector.h"

namespace quorvel::gateway::ctp {

namespace {
constexpr const char* kCreateTable =
    "\nCREATE TABLE IF NOT EXISTS `wt_config` (\n`key` INTEGER NOT NULL PRIMARY KEY,\n`value` "
    "VARCHAR(1024),\n"
    "`remark` VARCHAR(100)\n);\n";

std::string Purpose(int key) {
  return "ctp-varnel/wt_config/" + std::to_string(key);
}
}  // namespace

std::shared_ptr<CLocalDatabase> CLocalDatabase::GetInstance() {
  static std::mutex creation;
  static std::shared_ptr<CLocalDatabase> instance;
  std::lock_guard lock(creation);
  if (!instance) instance.reset(new CLocalDatabase());
  return instance;
}

CLocalDatabase::~CLocalDatabase() = default;

bool CLocalDatabase::IsSecretKey(int key) {
  return key == 5 || key == 7 || key == 12 || key == 16 || key == 26;
}

bool CLocalDatabase::Open(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  session_.reset();
  // It holds the account's settings: the owner's alone from its first byte
  // (SQLite gives its journal files the database's mode).
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    (void)::fchmod(fd, 0600);
    ::close(fd);
  }
  damaged_ = false;
  open_error_.clear();
  std::unique_ptr<soci::session> session;
  try {
    session = std::make_unique<soci::session>(soci::sqlite3, "db=" + path.string() + " timeout=5");
  } catch (const std::exception& e) {
    open_error_ = quorvel::gateway::ShortJournalError(e.what());
    spdlog::error("无法打开设置数据库 {}: {}", path.string(), open_error_);
    return false;
  }
  // SQLite opens any file: a damaged one would read as empty settings (built-in addresses) and
  // an empty journal. Every page is read once here instead.
  std::string check;
  try {
    *session << "PRAGMA quick_check", soci::into(check);
  } catch (const std::exception& e) {
    check = quorvel::gateway::ShortJournalError(e.what());
  }
  if (check != "ok") {
    damaged_ = true;
    open_error_ = check.substr(0, 160);
    spdlog::error("设置数据库已损坏 {}: {}", path.string(), open_error_);
    return false;
  }
  session_ = std::move(session);
  path_ = path;
  return true;
}

void CLocalDatabase::Close() {
  std::lock_guard lock(mutex_);
  session_.reset();
}

bool CLocalDatabase::IsOpen() const {
  return session_ != nullptr;
}

void CLocalDatabase::SetProtectorDir(std::string dir) {
  std::lock_guard lock(mutex_);
  protector_dir_ = std::move(dir);
}

void CLocalDatabase::CreateTable() {
  std::lock_guard lock(mutex_);
  if (!session_) return;
  try {
    *session_ << kCreateTable;
  } catch (const std::exception&) {
  }
}

std::string CLocalDatabase::Protect(int key, const std::string& value, bool* ok) {
  *ok = true;
  if (!IsSecretKey(key) || value.empty()) return value;
  zov::os::DataProtector protector(protector_dir_);
  auto protected_text = protector.Protect(value, Purpose(key));
  if (!protected_text) {
    *ok = false;
    return {};
  }
  return *protected_text;
}

std::string CLocalDatabase::Unprotect(int key, const std::string& stored) {
  if (!IsSecretKey(key) || stored.rfind(zov::os::DataProtector::kPrefix, 0) != 0) return stored;
  zov::os::DataProtector protector(protector_dir_);
  return protector.Unprotect(stored, Purpose(key));
}

std::string CLocalDatabase::GetValue(int key) {
  std::lock_guard lock(mutex_);
  if (!session_) return {};
  try {
    std::string value;
    soci::indicator ind = soci::i_ok;
    *session_ << "SELECT `value` FROM `wt_config` WHERE `key`=:key;", soci::use(key, "key"),
        soci::into(value, ind);
    if (!session_->got_data() || ind != soci::i_ok) return {};
    return Unprotect(key, value);
  } catch (const std::exception&) {
    return {};
  }
}

bool CLocalDatabase::SetValue(int key, const std::string& value, const std::string& remark) {
  return SetValues({{key, value, remark}});
}

bool CLocalDatabase::SetValues(const std::vector<Row>& rows) {
  std::lock_guard lock(mutex_);
  if (!session_) return false;
  try {
    soci::transaction tr(*session_);
    for (const auto& row : rows) {
      bool ok = true;
      std::string stored = Protect(row.key, row.value, &ok);
      if (!ok) return false;
      int key = row.key;
      std::string remark = row.remark;
      *session_
          << "INSERT OR REPLACE INTO `wt_config`(`key`,`value`,`remark`) VALUES (:key, :value, :remark);",
          soci::use(key, "key"), soci::use(stored, "value"), soci::use(remark, "remark");
    }
    tr.commit();
    return true;
  } catch (const std::exception& e) {
    spdlog::error("写入设置失败: {}", e.what());
    return false;
  }
}

}  // namespace quorvel::gateway::ctp
