#pragma once
// The local settings store: one SQLite file ("wt.dat" for the terminal, the
// gateways' own files) with one table `wt_config` mapping setting numbers to
// texts. The store knows nothing of what a key means; each program lists its
// keys (the terminal's setting_keys.h).

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace soci {
class session;
}

namespace zov::settings {

class CLocalDataProcessor {
 public:
  // The process-wide store, created unopened on the first call.
  static std::shared_ptr<CLocalDataProcessor> Instance();

  CLocalDataProcessor();
  ~CLocalDataProcessor();
  CLocalDataProcessor(const CLocalDataProcessor&) = delete;
  CLocalDataProcessor& operator=(const CLocalDataProcessor&) = delete;

  // Opens (creating when missing) the database file and its table, replacing
  // any earlier connection. A file that is not a readable settings database
  // is moved aside as "<path>.damaged-YYYYMMDD-HHMMSS" and a fresh one made,
  // with a notice. False, with a log line and a notice, when no store can be
  // opened; the store then stays closed and every read comes back absent.
  bool Open(const std::string& path = "wt.dat");
  // How a program other than the terminal opens its file.
  struct OpenRules {
    // False: a damaged file is left where it is, the store stays closed and `damaged()`
    // says so; the program tells the user and goes no further.
    bool move_damaged_aside = true;
    // The file is the owner's alone from its first byte (it holds an account's settings);
    // an existing file readable by others is made the owner's alone at open.
    bool owner_only = true;
  };
  bool Open(const std::string& path, const OpenRules& rules);
  // Whether the last Open found a damaged file, and why it failed, in SQLite's words.
  bool damaged() const;
  std::string open_error() const;
  // What the user must be told (a damaged file moved aside, settings that
  // cannot be saved), each once: given to the handler when one is set, else
  // kept for TakeNotices. The handler runs on the thread that hit the fault.
  using NoticeHandler = std::function<void(const std::string& text)>;
  void SetNoticeHandler(NoticeHandler handler);
  std::vector<std::string> TakeNotices();
  // CREATE TABLE IF NOT EXISTS; false (logged) on failure.
  bool CreateTables();
  // The value of `key`; "" when there is no row or it cannot be read.
  std::string GetValue(int key);
  // Reads the value into `value`; leaves it unchanged (and returns false)
  // when there is no row or it cannot be read.
  bool ReadValue(int key, std::string& value);
  // Writes the row, replacing any row of that key as a whole. False (logged)
  // when the write fails or the store is not open.
  bool SetValue(int key, const std::string& value, const std::string& remark);
  // Several rows in one transaction: all are written or none.
  struct Row {
    int key;
    std::string value;
    std::string remark;
  };
  bool SetValues(const std::vector<Row>& rows);
  void Close();
  bool is_open() const;

  // The open connection and the lock every use of it takes, for more tables kept in the same
  // file (a gateway's order journal); null when closed.
  soci::session* session() { return session_.get(); }
  std::mutex& mutex() { return mutex_; }

 private:
  enum class SessionState { kOpen, kCannotOpen, kDamaged };
  SessionState OpenSession(const std::string& path);
  bool OpenInPlace(const std::string& path, const OpenRules& rules);
  bool ReportSaveFailure(const std::string& failure, std::unique_lock<std::mutex>& lock);
  void Notify(std::string text);

  mutable std::mutex mutex_;
  std::shared_ptr<soci::session> session_;
  std::string path_;
  bool save_failure_told_ = false;
  bool damaged_ = false;
  std::string open_error_;
  std::mutex notice_mutex_;
  NoticeHandler notice_handler_;
  std::vector<std::string> notices_;
};

}  // namespace zov::settings
