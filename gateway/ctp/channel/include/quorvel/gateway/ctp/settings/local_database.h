#pragma once
// The gateway's settings store: table `wt_config` of "futuresgw.db" (or
// "futuresgw-<id>.db" when hosted) beside the executable, one row per key,
// kept by the shared settings store (zov::settings). Secrets (keys 5, 7, 12,
// 16, 26) are stored protected for this user; clear values of older files
// are still read.
//
//   auto db = quorvel::gateway::ctp::CLocalDatabase::GetInstance();
//   db->Open(ExecutableDir() / "futuresgw.db");
//   db->CreateTable();
//   if (!db->SetValue(2, "SimNow", "券商名称")) ...

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace soci {
class session;
}

namespace zov::settings {
class CLocalDataProcessor;
}

namespace quorvel::gateway::ctp {

class CLocalDatabase {
 public:
  static std::shared_ptr<CLocalDatabase> GetInstance();
  ~CLocalDatabase();

  // Opens (creating) the file, replacing any connection held. False when it cannot be opened,
  // or when what is there is no sound database (`Damaged`): nothing is read from it then,
  // and it is left as it is for the user to see to.
  bool Open(const std::filesystem::path& path);
  bool Damaged() const { return damaged_; }
  // Why the last Open failed, in a few words.
  const std::string& OpenError() const { return open_error_; }
  void Close();
  bool IsOpen() const;
  const std::filesystem::path& path() const { return path_; }

  void CreateTable();
  // The value, or "" when there is none or the read fails.
  std::string GetValue(int key);
  // Writes value and remark together; false when the write failed (the old value stays).
  bool SetValue(int key, const std::string& value, const std::string& remark);
  // Several rows in one transaction: all or none.
  struct Row {
    int key;
    std::string value;
    std::string remark;
  };
  bool SetValues(const std::vector<Row>& rows);

  // Folder of the key file protecting secrets (tests); empty: the user's config folder.
  void SetProtectorDir(std::string dir);

  // The open connection for the order journal, and the lock each use takes; null when closed.
  soci::session* session();
  std::mutex& mutex();

  static bool IsSecretKey(int key);

 private:
  CLocalDatabase();
  std::string Protect(int key, const std::string& value, bool* ok);
  std::string Unprotect(int key, const std::string& stored);

  std::shared_ptr<zov::settings::CLocalDataProcessor> store_;
  std::mutex protector_mutex_;
  std::filesystem::path path_;
  std::string protector_dir_;
  bool damaged_ = false;
  std::string open_error_;
};

}  // namespace quorvel::gateway::ctp
