#include "quorvel/gateway/local_database.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "quorvel/gateway/order_journal.h"
#include "zov/os/data_protector.h"
#include "zov/settings/local_data_processor.h"

namespace quorvel::gateway {

CLocalDatabase::CLocalDatabase() : CLocalDatabase(Profile{}) {}

CLocalDatabase::CLocalDatabase(Profile profile)
    : profile_(std::move(profile)), store_(std::make_shared<zov::settings::CLocalDataProcessor>()) {
  // The gateway reports its own failures (start-up, the settings dialog); the log keeps the rest.
  if (profile_.keep_damaged_file)
    store_->SetNoticeHandler([](const std::string& text) { spdlog::warn("{}", text); });
}

CLocalDatabase::~CLocalDatabase() = default;

bool CLocalDatabase::IsSecretKey(int key) const {
  return std::find(profile_.secret_keys.begin(), profile_.secret_keys.end(), key) !=
         profile_.secret_keys.end();
}

bool CLocalDatabase::Open(const std::filesystem::path& path) {
  if (profile_.keep_damaged_file) return OpenKeepingDamaged(path);
  // The settings hold the broker's password: the file (and SQLite's files beside it, which take
  // its mode) is the user's alone, whoever made it.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    if (::fchmod(fd, 0600) != 0) {
      // Opened all the same: the store says what it cannot do.
    }
    ::close(fd);
  }
  if (!store_->Open(path.string())) return false;
  path_ = path;
  return true;
}

bool CLocalDatabase::OpenKeepingDamaged(const std::filesystem::path& path) {
  // A damaged file stays where it is: the gateway names it and starts nothing, rather than
  // trade on built-in addresses and an empty journal.
  zov::settings::CLocalDataProcessor::OpenRules rules;
  rules.move_damaged_aside = false;
  rules.owner_only = true;
  const bool open = store_->Open(path.string(), rules);
  damaged_ = store_->damaged();
  open_error_.clear();
  if (open) {
    path_ = path;
    return true;
  }
  const std::string why = store_->open_error();
  // SQLite's own report of a damaged page says more than its first line; the heading of the
  // check's report ("*** in database main ***") says nothing.
  if (damaged_ && why.rfind("*** in database", 0) == 0) {
    const auto line = why.find('\n');
    std::string detail = line == std::string::npos ? std::string() : why.substr(line + 1, 120);
    detail = detail.substr(0, detail.find('\n'));
    open_error_ = "database disk image is malformed" + (detail.empty() ? std::string() : " (" + detail + ")");
  } else
    open_error_ = damaged_ && why.rfind("sqlite3_", 0) != 0 ? why.substr(0, 160) : ShortJournalError(why);
  if (damaged_) {
    spdlog::error("设置数据库已损坏 {}: {}", path.string(), open_error_);
  } else {
    spdlog::error("无法打开设置数据库 {}: {}", path.string(), open_error_);
  }
  return false;
}

void CLocalDatabase::Close() {
  store_->Close();
}

bool CLocalDatabase::IsOpen() const {
  return store_->is_open();
}

soci::session* CLocalDatabase::session() {
  return store_->session();
}

std::mutex& CLocalDatabase::mutex() {
  return store_->mutex();
}

void CLocalDatabase::SetProtectorDir(std::string dir) {
  std::lock_guard lock(protector_mutex_);
  protector_dir_ = std::move(dir);
}

bool CLocalDatabase::CreateTable() {
  return store_->CreateTables();
}

std::string CLocalDatabase::Protect(int key, const std::string& value, bool* ok) {
  *ok = true;
  if (!IsSecretKey(key) || value.empty()) return value;
  std::lock_guard lock(protector_mutex_);
  zov::os::DataProtector protector(protector_dir_);
  auto protected_text = protector.Protect(value, profile_.protector_purpose + std::to_string(key));
  if (!protected_text) {
    *ok = false;
    return {};
  }
  return *protected_text;
}

std::string CLocalDatabase::Unprotect(int key, const std::string& stored) {
  if (!IsSecretKey(key) || stored.rfind(zov::os::DataProtector::kPrefix, 0) != 0) return stored;
  std::lock_guard lock(protector_mutex_);
  zov::os::DataProtector protector(protector_dir_);
  return protector.Unprotect(stored, profile_.protector_purpose + std::to_string(key));
}

std::string CLocalDatabase::GetValue(int key) {
  return Unprotect(key, store_->GetValue(key));
}

bool CLocalDatabase::SetValue(int key, const std::string& value, const std::string& remark) {
  return SetValues({{key, value, remark}});
}

bool CLocalDatabase::SetValues(const std::vector<Row>& rows) {
  std::vector<zov::settings::CLocalDataProcessor::Row> stored;
  stored.reserve(rows.size());
  for (const auto& row : rows) {
    bool ok = true;
    std::string value = Protect(row.key, row.value, &ok);
    if (!ok) return false;  // nothing written: all or none
    stored.push_back({row.key, std::move(value), row.remark});
  }
  return store_->SetValues(stored);
}

}  // namespace quorvel::gateway
