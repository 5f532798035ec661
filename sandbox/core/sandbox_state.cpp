#include "sandbox/core/sandbox_state.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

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
  if (!id_file_.empty()) {
    ReadIdsLocked(id_file_);
    next_strategy_id_ = std::max(next_strategy_id_, issued_strategy_id_ + 1);
  }
  record.strategy_id = next_strategy_id_++;
  record.apikey = NewApiKey();
  strategies_[record.strategy_id] = record;
  if (record.strategy_id > issued_strategy_id_) {
    issued_strategy_id_ = record.strategy_id;
    WriteIdsLocked();
  }
  return record;
}

bool SandboxState::KeepIdsIn(const std::filesystem::path& file, bool investors, std::string* error) {
  std::lock_guard lock(mu_);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (!ReadIdsLocked(file) && std::filesystem::exists(file, ec)) {
    if (error) *error = "cannot read " + file.string();
    return false;
  }
  id_file_ = file;
  keep_investor_ids_ = investors;
  // What this life made before the file was named (the demo accounts, made alike in every
  // life) keeps its ids; whatever comes next starts above both lives.
  for (const auto& [id, strategy] : strategies_) issued_strategy_id_ = std::max(issued_strategy_id_, id);
  next_strategy_id_ = std::max(next_strategy_id_, issued_strategy_id_ + 1);
  if (investors) {
    for (const auto& [id, investor] : investors_) issued_investor_id_ = std::max(issued_investor_id_, id);
    next_investor_id_ = std::max(next_investor_id_, issued_investor_id_ + 1);
  }
  WriteIdsLocked();
  return true;
}

int SandboxState::LastOrderId(int strategy_id) const {
  std::lock_guard lock(mu_);
  auto it = last_order_ids_.find(strategy_id);
  return it == last_order_ids_.end() ? 0 : it->second;
}

void SandboxState::NoteOrderId(int strategy_id, int order_id) {
  std::lock_guard lock(mu_);
  int& last = last_order_ids_[strategy_id];
  if (order_id <= last) return;
  last = order_id;
  WriteIdsLocked();
}

bool SandboxState::ReadIdsLocked(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return false;
  // Lines "strategy N", "investor N", "order STRATEGY N"; anything else is skipped.
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string what;
    long long a = 0, b = 0;
    words >> what >> a;
    if (!words || a < 0 || a > 2000000000) continue;
    if (what == "strategy") {
      issued_strategy_id_ = std::max<int>(issued_strategy_id_, static_cast<int>(a));
    } else if (what == "investor") {
      issued_investor_id_ = std::max<int>(issued_investor_id_, static_cast<int>(a));
    } else if (what == "order" && (words >> b) && b > 0 && b <= 2000000000) {
      int& last = last_order_ids_[static_cast<int>(a)];
      last = std::max<int>(last, static_cast<int>(b));
    }
  }
  return true;
}

void SandboxState::WriteIdsLocked() {
  if (id_file_.empty()) return;
  // Another sandbox of this user may have written since: its ids count as issued too.
  ReadIdsLocked(id_file_);
  std::string text = "strategy " + std::to_string(issued_strategy_id_) + "\n";
  if (keep_investor_ids_) text += "investor " + std::to_string(issued_investor_id_) + "\n";
  for (const auto& [strategy, order] : last_order_ids_)
    text += "order " + std::to_string(strategy) + " " + std::to_string(order) + "\n";
  // A new file renamed over the old one: a kill mid-write leaves the last whole file.
  const std::filesystem::path temp = id_file_.string() + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  std::error_code ec;
  if (written) std::filesystem::rename(temp, id_file_, ec);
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
  if (keep_investor_ids_) {
    ReadIdsLocked(id_file_);
    next_investor_id_ = std::max(next_investor_id_, issued_investor_id_ + 1);
  }
  record.investor_id = next_investor_id_++;
  investors_[record.investor_id] = record;
  if (keep_investor_ids_ && record.investor_id > issued_investor_id_) {
    issued_investor_id_ = record.investor_id;
    WriteIdsLocked();
  }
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
