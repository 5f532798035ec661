#pragma once
// A gateway's settings file: table `wt_config` of the shared settings store
// (zov::settings), one row per key. The CTP gateway's ("futuresgw.db") keeps
// some keys protected for this user and a damaged file where it is; the SP
// gateway's ("hkfuturesgw.db") is a plain store made the user's alone.
//
//   auto db = std::make_shared<quorvel::gateway::CLocalDatabase>(profile);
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

namespace quorvel::gateway {

class CLocalDatabase {
 public:
  // What differs between the gateways' files; the default is a plain store.
  struct Profile {
    // Keys whose values are stored protected, under "<protector_purpose><key>"; clear values
    // of older files are still read.
    std::string protector_purpose;
    std::vector<int> secret_keys;
    // A damaged file is left where it is and named, the store opened owner-only and its
    // notices logged; otherwise the file is made 0600 and opened by the store's defaults.
    bool keep_damaged_file = false;
  };

  CLocalDatabase();  // a plain store
  explicit CLocalDatabase(Profile profile);
  ~CLocalDatabase();
  CLocalDatabase(const CLocalDatabase&) = delete;
  CLocalDatabase& operator=(const CLocalDatabase&) = delete;

  // Opens (creating) the file, replacing any connection held. False when it cannot be opened,
  // or when what is there is no sound database (`Damaged`, a profile that keeps it): nothing
  // is read from it then, and it is left as it is for the user to see to.
  bool Open(const std::filesystem::path& path);
  bool Damaged() const { return damaged_; }
  // Why the last Open failed, in a few words (a profile that keeps a damaged file).
  const std::string& OpenError() const { return open_error_; }
  void Close();
  bool IsOpen() const;
  const std::filesystem::path& path() const { return path_; }

  bool CreateTable();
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
  bool IsSecretKey(int key) const;

  // The store itself, for readers of its own rows.
  std::shared_ptr<zov::settings::CLocalDataProcessor> Store() const { return store_; }
  // The open connection for the order journal, and the lock each use takes; null when closed.
  soci::session* session();
  std::mutex& mutex();

 private:
  bool OpenKeepingDamaged(const std::filesystem::path& path);
  std::string Protect(int key, const std::string& value, bool* ok);
  std::string Unprotect(int key, const std::string& stored);

  const Profile profile_;
  std::shared_ptr<zov::settings::CLocalDataProcessor> store_;
  std::mutex protector_mutex_;
  std::filesystem::path path_;
  std::string protector_dir_;
  bool damaged_ = false;
  std::string open_error_;
};

}  // namespace quorvel::gateway
