#pragma once
// The back end's shared memory: accounts, strategies, trade investors and the
// records stored per strategy. The strategy centre, the data centre and the
// later services (trading centre, message centre) all work on one instance,
// as the real services share one database. Thread-safe; every accessor copies.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "datacenter.pb.h"
#include "zov/clock.h"

namespace zov::os {
class DataProtector;
}

namespace sandbox {

class StateJournal;

struct UserAccount {
  int user_id = 0;
  std::string user_name;
  std::string mobile;
  // Login text -> digest of "{login}:{password}"; a login works by mobile or name.
  std::map<std::string, std::string> digests;
};

struct StrategyRecord {
  int strategy_id = 0;
  int user_id = 0;
  int run_type = 0;
  int market_type = 0;
  std::string name;
  std::string start_dt;
  std::string end_dt;
  std::string python_code;
  std::string freq_type;
  double init_cash = 0;
  int run_status = 0;  // 0 stopped, 1 running
  int investor_id = 0;
  std::string apikey;  // credential issued at creation
};

struct InvestorRecord {
  int investor_id = 0;
  int user_id = 0;
  std::string broker_id;
  std::string broker_name;
  std::string trade_account;
  std::string trade_password;
  std::string app_id;
  std::string auth_code;
  std::string app_name;
  int status = 0;           // 0 stopped, 1 running
  std::string status_text;  // why its gateway cannot log in, until the next start or edit
  std::string gateway;
  std::string remote_local;
};

// Everything the data centre stores for one strategy, as written.
struct StrategyRecords {
  std::vector<std::string> universe;
  std::vector<datacenter::StrategyLog> logs;
  std::optional<datacenter::StrategyBalance> balance;
  std::vector<datacenter::StrategyOrder> orders;
  std::vector<datacenter::StrategyPosition> positions;
  std::vector<datacenter::StrategyHold> holds;
  std::vector<datacenter::StrategyDailyPl> daily_pl;
  std::vector<datacenter::StrategyOrder> backtest_orders;
  std::vector<datacenter::StrategyHold> backtest_close_orders;
  std::vector<datacenter::StrategyPosition> backtest_positions;
  std::optional<datacenter::UpdateBacktestSummaryReq> backtest_summary;
  std::optional<datacenter::UpdateBacktestReturnsReq> backtest_returns;
  std::optional<datacenter::PublishZndpStocksReq> zndp_pool;
};

class SandboxState {
 public:
  explicit SandboxState(zov::IClock* clock = &zov::SystemClock::Instance());
  ~SandboxState();

  zov::IClock& clock() const { return *clock_; }

  // --- accounts ---
  void AddUser(UserAccount user);
  std::optional<UserAccount> FindUserByLogin(const std::string& login) const;
  std::optional<UserAccount> FindUserByMobile(const std::string& mobile) const;
  std::optional<UserAccount> FindUser(int user_id) const;
  // Creates an account; returns its id.
  int RegisterUser(const std::string& mobile, const std::string& user_name, const std::string& digest);
  // Sets the mobile login's digest and drops the other logins' (they held the old password).
  bool ResetPassword(const std::string& mobile, const std::string& digest);

  // --- login sessions ---
  // A login lives in its token alone: every call that acts as a user carries
  // it, and it ends at CloseSession (logout) or after its lifetime.
  static constexpr int64_t kSessionLifetimeMs = 24LL * 3600 * 1000;
  // A new random token naming a login of `user_id`.
  std::string OpenSession(int user_id);
  // The user a session token names; 0 when none, closed or expired.
  int SessionUser(const std::string& token) const;
  void CloseSession(const std::string& token);
  // Lifetime of the sessions opened from now on, on the clock's steady time.
  void SetSessionLifetimeMs(int64_t lifetime_ms);

  // --- the operator ---
  // The credential of the writers of shared reference data, set at start.
  void SetOperatorKey(std::string key);
  // The key set, or a new random one when none is: never a built-in one.
  std::string EnsureOperatorKey();
  // False for an empty key and while none is set.
  bool OperatorKeyMatches(const std::string& key) const;

  // The user holding an investor with this trade account; 0 when none, -1
  // when investors of two users name it (which the services refuse to make).
  int TradeAccountOwner(const std::string& trade_account) const;

  // --- strategies ---
  StrategyRecord CreateStrategy(StrategyRecord record);  // assigns id and apikey
  std::optional<StrategyRecord> FindStrategy(int strategy_id) const;
  std::vector<StrategyRecord> StrategiesOf(int user_id) const;
  std::vector<StrategyRecord> Strategies() const;
  // Applies `change` to the stored strategy; false when there is none.
  bool UpdateStrategy(int strategy_id, const std::function<void(StrategyRecord&)>& change);
  bool DeleteStrategy(int strategy_id);

  // --- trade investors ---
  InvestorRecord CreateInvestor(InvestorRecord record);  // assigns the id
  std::optional<InvestorRecord> FindInvestor(int investor_id) const;
  std::vector<InvestorRecord> InvestorsOf(int user_id) const;
  std::vector<InvestorRecord> Investors() const;
  // The next investor created gets `investor_id` (and later ones the ids after it), so
  // runs on one machine can keep apart the gateways they start.
  void SetNextInvestorId(int investor_id);
  bool UpdateInvestor(int investor_id, const std::function<void(InvestorRecord&)>& change);
  bool DeleteInvestor(int investor_id);

  // --- ids kept across runs ---
  // From now on every strategy (and, with `investors`, every trade investor) created gets an id
  // above any this file says was issued before, and every id issued is written to it at once,
  // so a sandbox killed and started again never hands out an id of its last life. Order ids of
  // each strategy follow `NoteOrderId`. False (and `error` set) when the file cannot be read.
  bool KeepIdsIn(const std::filesystem::path& file, bool investors, std::string* error);
  // The highest order id a strategy was given in any life the id file remembers (0: none).
  int LastOrderId(int strategy_id) const;
  void NoteOrderId(int strategy_id, int order_id);

  // --- what the services keep on disk, as the operator's keep in their database ---
  // From now on the accounts, strategies, trade investors and each strategy's records (all
  // but its log lines) are kept in `file`: what it holds replaces what this life made under
  // the same ids, and every change is appended to it before the call returns, so a services
  // process killed at any moment and started again serves them as they were. False (with
  // `error`) when the file is damaged or cannot be written: the caller must not start.
  bool KeepRecordsIn(const std::filesystem::path& file, std::string* error);

  // --- records per strategy (data centre) ---
  StrategyRecords Records(int strategy_id) const;
  // Reads a strategy's records in place, under the state's lock: what a
  // lookup of one order or position needs, without copying the whole day.
  void ReadRecords(int strategy_id, const std::function<void(const StrategyRecords&)>& read) const;
  // A new strategy's records: its universe, and for paper and live trading
  // an opening balance of its initial cash.
  void OpenRecords(const StrategyRecord& strategy, const std::vector<std::string>& universe);
  void UpdateRecords(int strategy_id, const std::function<void(StrategyRecords&)>& change);
  void AppendStrategyLog(int strategy_id, int level, const std::string& text);
  std::vector<datacenter::StrategyLog> InvestorLogs(int investor_id) const;
  void AppendInvestorLog(int investor_id, int level, const std::string& text);
  void ClearInvestorLogs(int investor_id);
  void SetAccountSnapshot(const std::string& account_id, const std::string& json);
  std::optional<std::string> AccountSnapshot(const std::string& account_id) const;

 private:
  std::string NewApiKey();
  bool ReadIdsLocked(const std::filesystem::path& file);
  void WriteIdsLocked();
  // Each record kind of a strategy as last written: element lists by kind, single ones by kind.
  struct Kept {
    std::map<int, std::vector<std::string>> lists;
    std::map<int, std::string> singles;  // empty: none
  };
  bool ReplayLocked(std::string_view payload);
  void KeepUserLocked(int user_id);
  void KeepStrategyLocked(int strategy_id);
  void KeepInvestorLocked(int investor_id);
  // What changed in the strategy's records since they were last written, as one frame.
  void KeepRecordsLocked(int strategy_id);
  std::string RecordsFrameLocked(int strategy_id, const StrategyRecords& records);

  zov::IClock* clock_;
  mutable std::mutex mu_;
  std::map<int, UserAccount> users_;
  std::map<int, StrategyRecord> strategies_;
  std::map<int, InvestorRecord> investors_;
  std::map<int, StrategyRecords> records_;
  std::map<int, std::vector<datacenter::StrategyLog>> investor_logs_;
  std::map<std::string, std::string> snapshots_;
  struct Session {
    int user_id = 0;
    int64_t expires_steady_ms = 0;
  };
  std::map<std::string, Session> sessions_;  // by token
  int64_t session_lifetime_ms_ = kSessionLifetimeMs;
  std::string operator_key_;
  int next_user_id_ = 1001;
  int next_strategy_id_ = 5001;
  int next_investor_id_ = 201;
  uint64_t key_counter_ = 0;
  std::filesystem::path id_file_;  // empty: ids live in memory only
  bool keep_investor_ids_ = false;
  int issued_strategy_id_ = 0;  // highest id of any life the id file remembers
  int issued_investor_id_ = 0;
  std::map<int, int> last_order_ids_;      // strategy id -> highest order id issued
  std::unique_ptr<StateJournal> journal_;  // null: the records live in memory only
  // Seals the passwords, auth codes and api keys the file holds; its key in a folder of its own.
  std::unique_ptr<zov::os::DataProtector> protector_;
  std::map<int, Kept> kept_;  // by strategy, what the journal holds
  std::set<int> replayed_;    // strategies whose records the file has given
  std::set<int> deleted_strategies_;
  std::set<int> deleted_investors_;
};

}  // namespace sandbox
