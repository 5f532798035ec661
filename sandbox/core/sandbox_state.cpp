#include "sandbox/core/sandbox_state.h"

#include <openssl/rand.h>

#include <algorithm>

#include "sandbox/core/password_digest.h"

namespace sandbox {
namespace {

// The record stored under `id`, if any; the caller holds the state's lock.
template <class Record>
std::optional<Record> Lookup(const std::map<int, Record>& records, int id) {
  auto it = records.find(id);
  if (it == records.end()) return std::nullopt;
  return it->second;
}

template <class Record>
std::vector<Record> OwnedBy(const std::map<int, Record>& records, int user_id) {
  std::vector<Record> out;
  for (const auto& [id, record] : records) {
    if (record.user_id == user_id) out.push_back(record);
  }
  return out;
}

template <class Record>
bool Change(std::map<int, Record>& records, int id, const std::function<void(Record&)>& change) {
  auto it = records.find(id);
  if (it == records.end()) return false;
  change(it->second);
  return true;
}

}  // namespace

SandboxState::SandboxState(zov::IClock* clock) : clock_(clock) {}

void SandboxState::AddUser(UserAccount user) {
  std::lock_guard lock(mu_);
  next_user_id_ = std::max(next_user_id_, user.user_id + 1);
  users_[user.user_id] = std::move(user);
}

std::optional<UserAccount> SandboxState::FindUserByLogin(const std::string& login) const {
  std::lock_guard lock(mu_);
  for (const auto& [id, user] : users_) {
    if (user.digests.count(login) != 0) return user;
  }
  return std::nullopt;
}

std::optional<UserAccount> SandboxState::FindUserByMobile(const std::string& mobile) const {
  std::lock_guard lock(mu_);
  for (const auto& [id, user] : users_) {
    if (!mobile.empty() && user.mobile == mobile) return user;
  }
  return std::nullopt;
}

std::optional<UserAccount> SandboxState::FindUser(int user_id) const {
  std::lock_guard lock(mu_);
  return Lookup(users_, user_id);
}

int SandboxState::RegisterUser(const std::string& mobile, const std::string& user_name,
                               const std::string& digest) {
  std::lock_guard lock(mu_);
  UserAccount user;
  user.user_id = next_user_id_++;
  user.user_name = user_name;
  user.mobile = mobile;
  user.digests[mobile] = digest;
  users_[user.user_id] = user;
  return user.user_id;
}

bool SandboxState::ResetPassword(const std::string& mobile, const std::string& digest) {
  std::lock_guard lock(mu_);
  for (auto& [id, user] : users_) {
    if (user.mobile != mobile) continue;
    user.digests.clear();
    user.digests[mobile] = digest;
    return true;
  }
  return false;
}

std::string SandboxState::NewApiKey() {
  unsigned char raw[16];
  if (RAND_bytes(raw, sizeof raw) != 1) {
    // Never a fixed key: fall back to a digest of a counter and the time.
    return Sha256Hex(std::to_string(++key_counter_) + ":" + std::to_string(clock_->WallMs())).substr(0, 32);
  }
  return Sha256Hex(std::string(reinterpret_cast<char*>(raw), sizeof raw)).substr(0, 32);
}

std::string SandboxState::OpenSession(int user_id) {
  std::lock_guard lock(mu_);
  const int64_t now = clock_->SteadyMs();
  // Logins seldom say goodbye: drop the expired, and keep the table bounded.
  std::erase_if(sessions_, [now](const auto& entry) { return entry.second.expires_steady_ms <= now; });
  if (sessions_.size() >= 10000) sessions_.erase(sessions_.begin());
  std::string token = NewApiKey();
  sessions_[token] = {user_id, now + session_lifetime_ms_};
  return token;
}

int SandboxState::SessionUser(const std::string& token) const {
  if (token.empty()) return 0;
  std::lock_guard lock(mu_);
  auto it = sessions_.find(token);
  if (it == sessions_.end() || it->second.expires_steady_ms <= clock_->SteadyMs()) return 0;
  return it->second.user_id;
}

void SandboxState::CloseSession(const std::string& token) {
  std::lock_guard lock(mu_);
  sessions_.erase(token);
}

void SandboxState::SetSessionLifetimeMs(int64_t lifetime_ms) {
  std::lock_guard lock(mu_);
  session_lifetime_ms_ = lifetime_ms;
}

void SandboxState::SetOperatorKey(std::string key) {
  std::lock_guard lock(mu_);
  operator_key_ = std::move(key);
}

std::string SandboxState::EnsureOperatorKey() {
  std::lock_guard lock(mu_);
  if (operator_key_.empty()) operator_key_ = NewApiKey() + NewApiKey();
  return operator_key_;
}

bool SandboxState::OperatorKeyMatches(const std::string& key) const {
  std::lock_guard lock(mu_);
  return !operator_key_.empty() && !key.empty() && DigestEquals(operator_key_, key);
}

int SandboxState::TradeAccountOwner(const std::string& trade_account) const {
  if (trade_account.empty()) return 0;
  std::lock_guard lock(mu_);
  int owner = 0;
  for (const auto& [id, investor] : investors_) {
    if (investor.trade_account != trade_account) continue;
    if (owner != 0 && owner != investor.user_id) return -1;  // held twice: nobody's
    owner = investor.user_id;
  }
  return owner;
}

StrategyRecord SandboxState::CreateStrategy(StrategyRecord record) {
  std::lock_guard lock(mu_);
  record.strategy_id = next_strategy_id_++;
  record.apikey = NewApiKey();
  strategies_[record.strategy_id] = record;
  return record;
}

std::optional<StrategyRecord> SandboxState::FindStrategy(int strategy_id) const {
  std::lock_guard lock(mu_);
  return Lookup(strategies_, strategy_id);
}

std::vector<StrategyRecord> SandboxState::StrategiesOf(int user_id) const {
  std::lock_guard lock(mu_);
  return OwnedBy(strategies_, user_id);
}

bool SandboxState::UpdateStrategy(int strategy_id, const std::function<void(StrategyRecord&)>& change) {
  std::lock_guard lock(mu_);
  return Change(strategies_, strategy_id, change);
}

bool SandboxState::DeleteStrategy(int strategy_id) {
  std::lock_guard lock(mu_);
  records_.erase(strategy_id);
  return strategies_.erase(strategy_id) != 0;
}

InvestorRecord SandboxState::CreateInvestor(InvestorRecord record) {
  std::lock_guard lock(mu_);
  record.investor_id = next_investor_id_++;
  investors_[record.investor_id] = record;
  return record;
}

std::optional<InvestorRecord> SandboxState::FindInvestor(int investor_id) const {
  std::lock_guard lock(mu_);
  return Lookup(investors_, investor_id);
}

std::vector<InvestorRecord> SandboxState::InvestorsOf(int user_id) const {
  std::lock_guard lock(mu_);
  return OwnedBy(investors_, user_id);
}

std::vector<InvestorRecord> SandboxState::Investors() const {
  std::lock_guard lock(mu_);
  std::vector<InvestorRecord> out;
  for (const auto& [id, investor] : investors_) out.push_back(investor);
  return out;
}

void SandboxState::SetNextInvestorId(int investor_id) {
  std::lock_guard lock(mu_);
  next_investor_id_ = investor_id;
}

bool SandboxState::UpdateInvestor(int investor_id, const std::function<void(InvestorRecord&)>& change) {
  std::lock_guard lock(mu_);
  return Change(investors_, investor_id, change);
}

bool SandboxState::DeleteInvestor(int investor_id) {
  std::lock_guard lock(mu_);
  return investors_.erase(investor_id) != 0;
}

void SandboxState::OpenRecords(const StrategyRecord& strategy, const std::vector<std::string>& universe) {
  UpdateRecords(strategy.strategy_id, [&](StrategyRecords& records) {
    records.universe = universe;
    if (strategy.run_type != 2 && strategy.run_type != 3) return;
    datacenter::StrategyBalance balance;
    balance.set_strategy_id(strategy.strategy_id);
    balance.set_init_cash(strategy.init_cash);
    balance.set_balance(strategy.init_cash);
    balance.set_equity(strategy.init_cash);
    balance.set_prev_equity(strategy.init_cash);
    balance.set_start_dt(strategy.start_dt);
    balance.set_end_dt(strategy.end_dt);
    records.balance = balance;
  });
}

StrategyRecords SandboxState::Records(int strategy_id) const {
  std::lock_guard lock(mu_);
  auto it = records_.find(strategy_id);
  return it == records_.end() ? StrategyRecords{} : it->second;
}

void SandboxState::ReadRecords(int strategy_id,
                               const std::function<void(const StrategyRecords&)>& read) const {
  static const StrategyRecords kNone;
  std::lock_guard lock(mu_);
  auto it = records_.find(strategy_id);
  read(it == records_.end() ? kNone : it->second);
}

void SandboxState::UpdateRecords(int strategy_id, const std::function<void(StrategyRecords&)>& change) {
  std::lock_guard lock(mu_);
  change(records_[strategy_id]);
}

void SandboxState::AppendStrategyLog(int strategy_id, int level, const std::string& text) {
  datacenter::StrategyLog line;
  line.set_level(level);
  line.set_log(text);
  line.set_timestamp(clock_->WallMs() / 1000);
  std::lock_guard lock(mu_);
  auto& logs = records_[strategy_id].logs;
  // A strategy printing on every tick must not fill the services' memory: the oldest lines go.
  constexpr size_t kMaxStrategyLogs = 20000;
  if (logs.size() >= kMaxStrategyLogs) logs.erase(logs.begin(), logs.begin() + kMaxStrategyLogs / 4);
  logs.push_back(std::move(line));
}

std::vector<datacenter::StrategyLog> SandboxState::InvestorLogs(int investor_id) const {
  std::lock_guard lock(mu_);
  auto it = investor_logs_.find(investor_id);
  return it == investor_logs_.end() ? std::vector<datacenter::StrategyLog>{} : it->second;
}

void SandboxState::AppendInvestorLog(int investor_id, int level, const std::string& text) {
  datacenter::StrategyLog line;
  line.set_level(level);
  line.set_log(text);
  line.set_timestamp(clock_->WallMs() / 1000);
  std::lock_guard lock(mu_);
  investor_logs_[investor_id].push_back(std::move(line));
}

void SandboxState::ClearInvestorLogs(int investor_id) {
  std::lock_guard lock(mu_);
  investor_logs_.erase(investor_id);
}

void SandboxState::SetAccountSnapshot(const std::string& account_id, const std::string& json) {
  std::lock_guard lock(mu_);
  snapshots_[account_id] = json;
}

std::optional<std::string> SandboxState::AccountSnapshot(const std::string& account_id) const {
  std::lock_guard lock(mu_);
  auto it = snapshots_.find(account_id);
  if (it == snapshots_.end()) return std::nullopt;
  return it->second;
}

}  // namespace sandbox
