#pragma once
// The local settings store: one SQLite file ("wt.dat") with one table
// `wt_config` mapping setting numbers to texts. The store knows nothing of
// what a key means; setting_keys.h lists them.

#include <memory>
#include <mutex>
#include <string>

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
  // any earlier connection. False, with a log line, when it cannot; the
  // store then stays closed and every read comes back absent.
  bool Open(const std::string& path = "wt.dat");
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
  void Close();
  bool is_open() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<soci::session> session_;
};

}  // namespace zov::settings
