/*
 * Holds accounts, sessions, strategies, investors and strategy records in maps behind one mutex
 * and mirrors part of them to two files. A change to an account, strategy, investor or its records
 * is made under the lock and then handed to a Keep...Locked method, which appends a frame to the
 * journal once KeepRecordsIn has opened it. Issued ids go to a text file of their own once
 * KeepIdsIn has named it. KeepRecordsIn replays the journal over what memory already holds, then
 * writes it again whole. Methods ending in Locked, and NewApiKey, take no lock and count on the
 * caller's. Sessions, logs and snapshots stay in memory.
 */
#include "sandbox/core/sandbox_state.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "sandbox/core/password_digest.h"
#include "sandbox/core/state_journal.h"
#include "zov/os/data_protector.h"

namespace sandbox {
namespace {

// The record stored under `id`, if any; the caller holds the state's lock.
template <class Record>
std::optional<Record> Lookup(const std::map<int, Record>& records, int id) {
  auto it = records.find(id);
  if (it == records.end()) return std::nullopt;
  return it->second;
}

// Copies come out in ascending id order, the order of the map.
template <class Record>
std::vector<Record> OwnedBy(const std::map<int, Record>& records, int user_id) {
  std::vector<Record> out;
  for (const auto& [id, record] : records) {
    if (record.user_id == user_id) out.push_back(record);
  }
  return out;
}

// The change runs in place on the stored record, under the caller's lock. An unknown id gives
// false and the change is not run.
template <class Record>
bool Change(std::map<int, Record>& records, int id, const std::function<void(Record&)>& change) {
  auto it = records.find(id);
  if (it == records.end()) return false;
  change(it->second);
  return true;
}

// The kinds of a strategy's records as the journal names them. Log lines are not kept: a
// strategy's log is its runner's output, written again by the next run.
enum RecordKind : int {
  // These numbers are written into journal frames, so renumbering one would make an existing file
  // replay into the wrong record. Lists count up from 1 (kBacktestPositions is 8) and single
  // records from 20 (kZndpPool is 23). A new list kind needs a line in Flatten and a case in
  // ApplyElement and ApplySize; a new single one needs them in Flatten and ApplySingle.
  kUniverse = 1,
  kOrders,
  kPositions,
  kHolds,
  kDailyPl,
  kBacktestOrders,
  kBacktestCloses,
  kBacktestPositions,
  kBalance = 20,
  kBacktestSummary,
  kBacktestReturns,
  kZndpPool,
};

// Keeps the order of the items, so RecordsFrameLocked can compare two states index by index as
// bytes.
template <class Message>
std::vector<std::string> Serialized(const std::vector<Message>& items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back(item.SerializeAsString());
  return out;
}

// The leading '+' tells a present record with nothing set, which serializes to no bytes, from an
// absent one: "+" against "". SetSingle reads both forms back.
template <class Message>
std::string Single(const std::optional<Message>& item) {
  return item ? "+" + item->SerializeAsString() : std::string();
}

// Every kind of `records` as the journal writes it.
void Flatten(const StrategyRecords& r, std::map<int, std::vector<std::string>>& lists,
             std::map<int, std::string>& singles) {
  lists[kUniverse] = r.universe;
  lists[kOrders] = Serialized(r.orders);
  lists[kPositions] = Serialized(r.positions);
  lists[kHolds] = Serialized(r.holds);
  lists[kDailyPl] = Serialized(r.daily_pl);
  lists[kBacktestOrders] = Serialized(r.backtest_orders);
  lists[kBacktestCloses] = Serialized(r.backtest_close_orders);
  lists[kBacktestPositions] = Serialized(r.backtest_positions);
  singles[kBalance] = Single(r.balance);
  singles[kBacktestSummary] = Single(r.backtest_summary);
  singles[kBacktestReturns] = Single(r.backtest_returns);
  singles[kZndpPool] = Single(r.zndp_pool);
}

// Parses before touching the list, so bad bytes leave it as it was. An index past the end fills
// the gap with default messages: index 3 in a list of one makes four elements.
template <class Message>
bool SetAt(std::vector<Message>& items, size_t index, const std::string& bytes) {
  Message item;
  if (!item.ParseFromString(bytes)) return false;
  if (index >= items.size()) items.resize(index + 1);
  items[index] = std::move(item);
  return true;
}

// The universe holds plain strings, for which this overload is chosen over the template; there is
// nothing to parse, so it cannot fail.
bool SetAt(std::vector<std::string>& items, size_t index, const std::string& bytes) {
  if (index >= items.size()) items.resize(index + 1);
  items[index] = bytes;
  return true;
}

// An unknown kind, or the kind of a single record, gives false, and ReplayLocked then refuses the
// whole frame.
bool ApplyElement(StrategyRecords& r, int kind, size_t index, const std::string& bytes) {
  switch (kind) {
    case kUniverse:
      return SetAt(r.universe, index, bytes);
    case kOrders:
      return SetAt(r.orders, index, bytes);
    case kPositions:
      return SetAt(r.positions, index, bytes);
    case kHolds:
      return SetAt(r.holds, index, bytes);
    case kDailyPl:
      return SetAt(r.daily_pl, index, bytes);
    case kBacktestOrders:
      return SetAt(r.backtest_orders, index, bytes);
    case kBacktestCloses:
      return SetAt(r.backtest_close_orders, index, bytes);
    case kBacktestPositions:
      return SetAt(r.backtest_positions, index, bytes);
    default:
      return false;
  }
}

// Only ever shortens a list: length 2 cuts five elements to two, while length 9 leaves the five
// alone. A damaged length therefore cannot make a list grow.
bool ApplySize(StrategyRecords& r, int kind, size_t size) {
  switch (kind) {
    case kUniverse:
      r.universe.resize(std::min(size, r.universe.size()));
      return true;
    case kOrders:
      r.orders.resize(std::min(size, r.orders.size()));
      return true;
    case kPositions:
      r.positions.resize(std::min(size, r.positions.size()));
      return true;
    case kHolds:
      r.holds.resize(std::min(size, r.holds.size()));
      return true;
    case kDailyPl:
      r.daily_pl.resize(std::min(size, r.daily_pl.size()));
      return true;
    case kBacktestOrders:
      r.backtest_orders.resize(std::min(size, r.backtest_orders.size()));
      return true;
    case kBacktestCloses:
      r.backtest_close_orders.resize(std::min(size, r.backtest_close_orders.size()));
      return true;
    case kBacktestPositions:
      r.backtest_positions.resize(std::min(size, r.backtest_positions.size()));
      return true;
    default:
      return false;
  }
}

// Reverses Single: empty bytes clear the record, otherwise a '+' must come before the message. The
// old record stays when the bytes are refused.
template <class Message>
bool SetSingle(std::optional<Message>& item, const std::string& bytes) {
  if (bytes.empty()) {
    item.reset();
    return true;
  }
  Message parsed;
  if (bytes[0] != '+' || !parsed.ParseFromString(bytes.substr(1))) return false;
  item = std::move(parsed);
  return true;
}

bool ApplySingle(StrategyRecords& r, int kind, const std::string& bytes) {
  switch (kind) {
    case kBalance:
      return SetSingle(r.balance, bytes);
    case kBacktestSummary:
      return SetSingle(r.backtest_summary, bytes);
    case kBacktestReturns:
      return SetSingle(r.backtest_returns, bytes);
    case kZndpPool:
      return SetSingle(r.zndp_pool, bytes);
    default:
      return false;
  }
}

// Frames: 'U' an account, 'S' a strategy, 's' one deleted (its records too), 'I' an investor,
// 'i' one deleted, 'R' changes of one strategy's records ('V' an element, 'T' a list's length,
// 'P' a single record), applied whole or not at all.
std::string UserFrame(const UserAccount& user) {
  // The number of logins goes before the pairs because ReplayLocked has to know how many to read:
  // two logins are written as 2 and then four strings.
  FrameWriter out;
  out.Bytes("U")
      .Int(user.user_id)
      .Bytes(user.user_name)
      .Bytes(user.mobile)
      .Int(static_cast<int64_t>(user.digests.size()));
  for (const auto& [login, digest] : user.digests) out.Bytes(login).Bytes(digest);
  return out.text();
}

// A secret as the file holds it: sealed, or nothing when no key can be made; never in clear.
std::string Sealed(zov::os::DataProtector& protector, const std::string& secret, std::string_view purpose) {
  // ReplayLocked unseals with the same purpose strings that the frame builders pass here, so the
  // two sides have to change together.
  auto sealed = protector.Protect(secret, purpose);
  return sealed ? sealed.value() : std::string();
}

std::string StrategyFrame(const StrategyRecord& s, zov::os::DataProtector& protector) {
  FrameWriter out;
  // Fields carry no names, so their order is the file format. ReplayLocked reads them in exactly
  // this order; a field added here must be read there at the same place.
  out.Bytes("S").Int(s.strategy_id).Int(s.user_id).Int(s.run_type).Int(s.market_type).Bytes(s.name);
  out.Bytes(s.start_dt).Bytes(s.end_dt).Bytes(s.python_code).Bytes(s.freq_type).Double(s.init_cash);
  out.Int(s.run_status).Int(s.investor_id).Bytes(Sealed(protector, s.apikey, "apikey"));
  return out.text();
}

// The same rule of order holds as for StrategyFrame. The two secrets are sealed under different
// purposes.
std::string InvestorFrame(const InvestorRecord& i, zov::os::DataProtector& protector) {
  FrameWriter out;
  out.Bytes("I").Int(i.investor_id).Int(i.user_id).Bytes(i.broker_id).Bytes(i.broker_name);
  out.Bytes(i.trade_account).Bytes(Sealed(protector, i.trade_password, "trade_password")).Bytes(i.app_id);
  out.Bytes(Sealed(protector, i.auth_code, "auth_code")).Bytes(i.app_name);
  out.Int(i.status).Bytes(i.status_text).Bytes(i.gateway).Bytes(i.remote_local);
  return out.text();
}

// Just the tag and the id, such as "s" and 12; ReplayLocked expects nothing after them.
std::string DeletedFrame(const char* what, int id) {
  FrameWriter out;
  out.Bytes(what).Int(id);
  return out.text();
}

}  // namespace

// A clock is required: sessions are timed by its steady time, log lines by its wall time.
SandboxState::SandboxState(zov::IClock* clock) : clock_(clock) {}

// Defined here, where the journal's and the protector's headers are included, because an owning
// pointer needs the complete type to destroy its object.
SandboxState::~SandboxState() = default;

void SandboxState::AddUser(UserAccount user) {
  std::lock_guard lock(mu_);
  // The account brings its own id, so the counter has to move past it: id 7 makes the next
  // registered user at least 8. An account already stored under the id is replaced.
  next_user_id_ = std::max(next_user_id_, user.user_id + 1);
  const int user_id = user.user_id;
  users_[user_id] = std::move(user);
  KeepUserLocked(user_id);
}

// One account can have several logins, each a key of its digests. If two accounts share a login,
// the one with the lower user id is found.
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
    // Accounts without a mobile number store an empty one, so an empty search must match nobody.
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
  // The mobile number becomes the account's login, so both FindUserByLogin and FindUserByMobile
  // find it.
  user.digests[mobile] = digest;
  users_[user.user_id] = user;
  KeepUserLocked(user.user_id);
  return user.user_id;
}

bool SandboxState::ResetPassword(const std::string& mobile, const std::string& digest) {
  std::lock_guard lock(mu_);
  for (auto& [id, user] : users_) {
    if (user.mobile != mobile) continue;
    // The digests of all the account's logins go, not just the mobile's, so the old password does
    // not live on under another login. Afterwards the mobile number is the only login left.
    user.digests.clear();
    user.digests[mobile] = digest;
    KeepUserLocked(id);
    return true;
  }
  return false;
}

// Hashes 16 random bytes and keeps 32 characters of the result. It serves as strategy key and
// session token, and two of them joined make an operator key. The callers hold the lock, which
// also covers the counter used below.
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
  // The entry dropped is the first in the table's order, which follows the tokens and not the age
  // of the sessions.
  if (sessions_.size() >= 10000) sessions_.erase(sessions_.begin());
  std::string token = NewApiKey();
  // Expiry is counted on the steady clock, so setting the system time neither ends nor prolongs a
  // session. Opened at 5000 with a lifetime of 60000, a session is good until 64999 and expired at
  // 65000.
  sessions_[token] = {user_id, now + session_lifetime_ms_};
  return token;
}

// Returns 0 for an empty, unknown or expired token, so callers must treat 0 as nobody.
int SandboxState::SessionUser(const std::string& token) const {
  if (token.empty()) return 0;
  std::lock_guard lock(mu_);
  auto it = sessions_.find(token);
  // An expired entry is only passed over here; the next OpenSession removes it.
  if (it == sessions_.end() || it->second.expires_steady_ms <= clock_->SteadyMs()) return 0;
  return it->second.user_id;
}

void SandboxState::CloseSession(const std::string& token) {
  std::lock_guard lock(mu_);
  sessions_.erase(token);
}

// Applies to sessions opened from now on; those already open keep the expiry they were given.
void SandboxState::SetSessionLifetimeMs(int64_t lifetime_ms) {
  std::lock_guard lock(mu_);
  session_lifetime_ms_ = lifetime_ms;
}

// Setting an empty key closes operator access until another key is set or EnsureOperatorKey makes
// one.
void SandboxState::SetOperatorKey(std::string key) {
  std::lock_guard lock(mu_);
  operator_key_ = std::move(key);
}

// Keeps a key that is already set and otherwise makes one of 64 characters, so repeated calls give
// the same key.
std::string SandboxState::EnsureOperatorKey() {
  std::lock_guard lock(mu_);
  if (operator_key_.empty()) operator_key_ = NewApiKey() + NewApiKey();
  return operator_key_;
}

bool SandboxState::OperatorKeyMatches(const std::string& key) const {
  std::lock_guard lock(mu_);
  // The two empty checks make an unset operator key match nothing, not even a call that carries no
  // key.
  return !operator_key_.empty() && !key.empty() && DigestEquals(operator_key_, key);
}

// Returns the owner's user id, 0 when nobody holds the account, or -1 when different users do. Two
// investors of user 3 on the same account still give 3; one of user 3 and one of user 5 give -1.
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
  // Another process may have issued ids since the last read, so the file is read again first. With
  // 5 as the next id here and "strategy 9" in the file, the new strategy gets 10.
  if (!id_file_.empty()) {
    ReadIdsLocked(id_file_);
    next_strategy_id_ = std::max(next_strategy_id_, issued_strategy_id_ + 1);
  }
  // The id and the key are set here whatever the caller filled in; the returned copy is how the
  // caller learns them.
  record.strategy_id = next_strategy_id_++;
  record.apikey = NewApiKey();
  strategies_[record.strategy_id] = record;
  KeepStrategyLocked(record.strategy_id);
  // The id is noted as issued apart from the strategy itself, so deleting the strategy does not
  // free its number for a later life.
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
  // ReadIdsLocked gives false both for a missing file and for one it cannot open. Only the second
  // is an error, since going on would issue ids again that the file already lists.
  if (!ReadIdsLocked(file) && std::filesystem::exists(file, ec)) {
    if (error) *error = "cannot read " + file.string();
    return false;
  }
  // Named only after the read has succeeded; until then WriteIdsLocked does nothing.
  id_file_ = file;
  keep_investor_ids_ = investors;
  // What this life made before the file was named (the demo accounts, made alike in every
  // life) keeps its ids; whatever comes next starts above both lives.
  for (const auto& [id, strategy] : strategies_) issued_strategy_id_ = std::max(issued_strategy_id_, id);
  next_strategy_id_ = std::max(next_strategy_id_, issued_strategy_id_ + 1);
  // Without this flag investor ids are neither raised by the file's numbers nor written to it.
  if (investors) {
    for (const auto& [id, investor] : investors_) issued_investor_id_ = std::max(issued_investor_id_, id);
    next_investor_id_ = std::max(next_investor_id_, issued_investor_id_ + 1);
  }
  // Written at once, so the ids taken over from this life are in the file before the next one is
  // issued.
  WriteIdsLocked();
  return true;
}

// Returns 0 for a strategy that has no order noted.
int SandboxState::LastOrderId(int strategy_id) const {
  std::lock_guard lock(mu_);
  auto it = last_order_ids_.find(strategy_id);
  return it == last_order_ids_.end() ? 0 : it->second;
}

void SandboxState::NoteOrderId(int strategy_id, int order_id) {
  std::lock_guard lock(mu_);
  int& last = last_order_ids_[strategy_id];
  // The mark only rises: after 12, a late 9 changes nothing and writes no file. A new entry starts
  // at 0, so ids of 0 and below are ignored too.
  if (order_id <= last) return;
  last = order_id;
  WriteIdsLocked();
}

// Merges by taking the larger number, so reading can raise what memory holds but not lower it, and
// may be repeated freely. False means that the file could not be opened.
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
    // The limit leaves room below the largest int (2147483647), so the "+ 1" of the callers cannot
    // overflow on a number from the file.
    if (!words || a < 0 || a > 2000000000) continue;
    if (what == "strategy") {
      issued_strategy_id_ = std::max<int>(issued_strategy_id_, static_cast<int>(a));
    } else if (what == "investor") {
      issued_investor_id_ = std::max<int>(issued_investor_id_, static_cast<int>(a));
    } else if (what == "order" && (words >> b) && b > 0 && b <= 2000000000) {
      // For an "order" line, a is the strategy id and b its last order id.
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
  // Truncation clears what an interrupted write may have left under this name, and the mode lets
  // only the file's owner read and write it.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // A short write, as on a full disk, counts as failed: the old file then stays in place, and the
  // numbers in memory go out with the next successful write.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  std::error_code ec;
  if (written) std::filesystem::rename(temp, id_file_, ec);
}

// Returns a copy; changing it does not change the stored strategy, which is what UpdateStrategy is
// for.
std::optional<StrategyRecord> SandboxState::FindStrategy(int strategy_id) const {
  std::lock_guard lock(mu_);
  return Lookup(strategies_, strategy_id);
}

std::vector<StrategyRecord> SandboxState::StrategiesOf(int user_id) const {
  std::lock_guard lock(mu_);
  return OwnedBy(strategies_, user_id);
}

std::vector<StrategyRecord> SandboxState::Strategies() const {
  std::lock_guard lock(mu_);
  std::vector<StrategyRecord> out;
  for (const auto& [id, strategy] : strategies_) out.push_back(strategy);
  return out;
}

// The callback runs with the lock held, so it should be short and must not call back into this
// object. When the id is known, the whole strategy is journaled afterwards, even if the callback
// changed nothing.
bool SandboxState::UpdateStrategy(int strategy_id, const std::function<void(StrategyRecord&)>& change) {
  std::lock_guard lock(mu_);
  if (!Change(strategies_, strategy_id, change)) return false;
  KeepStrategyLocked(strategy_id);
  return true;
}

bool SandboxState::DeleteStrategy(int strategy_id) {
  std::lock_guard lock(mu_);
  records_.erase(strategy_id);
  const bool erased = strategies_.erase(strategy_id) != 0;
  // Must follow the erase: KeepStrategyLocked recognizes a deletion by the id no longer being in
  // the map.
  KeepStrategyLocked(strategy_id);
  return erased;
}

InvestorRecord SandboxState::CreateInvestor(InvestorRecord record) {
  std::lock_guard lock(mu_);
  // KeepIdsIn sets this flag together with the file's name, so the file is known here. The ids are
  // then raised as in CreateStrategy.
  if (keep_investor_ids_) {
    ReadIdsLocked(id_file_);
    next_investor_id_ = std::max(next_investor_id_, issued_investor_id_ + 1);
  }
  record.investor_id = next_investor_id_++;
  investors_[record.investor_id] = record;
  KeepInvestorLocked(record.investor_id);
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

// Takes the number as it is, even a lower one. With ids kept in the file, CreateInvestor lifts it
// again: 100 set after 150 was issued gives 151. Otherwise the caller must pick a free range,
// since a new investor is stored over one with the same id.
void SandboxState::SetNextInvestorId(int investor_id) {
  std::lock_guard lock(mu_);
  next_investor_id_ = investor_id;
}

// Works as UpdateStrategy does, with the callback under the lock and the whole investor journaled
// after it.
bool SandboxState::UpdateInvestor(int investor_id, const std::function<void(InvestorRecord&)>& change) {
  std::lock_guard lock(mu_);
  if (!Change(investors_, investor_id, change)) return false;
  KeepInvestorLocked(investor_id);
  return true;
}

bool SandboxState::DeleteInvestor(int investor_id) {
  std::lock_guard lock(mu_);
  const bool erased = investors_.erase(investor_id) != 0;
  // As with strategies, the erase has to come first for this to be written as a deletion.
  KeepInvestorLocked(investor_id);
  return erased;
}

void SandboxState::OpenRecords(const StrategyRecord& strategy, const std::vector<std::string>& universe) {
  UpdateRecords(strategy.strategy_id, [&](StrategyRecords& records) {
    // The universe is replaced for all run types, an opening balance is set only for types 2 and
    // 3; with others a balance already there stays.
    records.universe = universe;
    if (strategy.run_type != 2 && strategy.run_type != 3) return;
    datacenter::StrategyBalance balance;
    balance.set_strategy_id(strategy.strategy_id);
    balance.set_init_cash(strategy.init_cash);
    // Balance, equity and previous equity all start from the initial cash: 100000 puts 100000 in
    // each.
    balance.set_balance(strategy.init_cash);
    balance.set_equity(strategy.init_cash);
    balance.set_prev_equity(strategy.init_cash);
    balance.set_start_dt(strategy.start_dt);
    balance.set_end_dt(strategy.end_dt);
    records.balance = balance;
  });
}

// Copies the whole set of records, and an unknown id gives an empty set without creating an entry.
// ReadRecords spares the copy.
StrategyRecords SandboxState::Records(int strategy_id) const {
  std::lock_guard lock(mu_);
  auto it = records_.find(strategy_id);
  return it == records_.end() ? StrategyRecords{} : it->second;
}

// The reference is good only during the callback, which runs under the lock; anything needed later
// must be copied out. An unknown strategy is shown as the shared empty set.
void SandboxState::ReadRecords(int strategy_id,
                               const std::function<void(const StrategyRecords&)>& read) const {
  static const StrategyRecords kNone;
  std::lock_guard lock(mu_);
  auto it = records_.find(strategy_id);
  read(it == records_.end() ? kNone : it->second);
}

// Creates the entry on first use. With a journal open, each call serializes all the strategy's
// kept records to find what changed, so several edits are cheaper in one call than in many.
void SandboxState::UpdateRecords(int strategy_id, const std::function<void(StrategyRecords&)>& change) {
  std::lock_guard lock(mu_);
  change(records_[strategy_id]);
  KeepRecordsLocked(strategy_id);
}

bool SandboxState::KeepRecordsIn(const std::filesystem::path& file, std::string* error) {
  std::lock_guard lock(mu_);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // With no journal set, the Keep methods write nothing, so a failure further down leaves the
  // state in memory only and not tied to a previous file.
  journal_.reset();
  // Makes the first records frame of each strategy in this file replace what memory holds, as
  // ReplayLocked decides by this set.
  replayed_.clear();
  // Has to exist before the journal is opened, because the replay already unseals secrets with it.
  // Its directory "keys" lies beside the file.
  protector_ = std::make_unique<zov::os::DataProtector>((file.parent_path() / "keys").string());
  auto journal = StateJournal::Open(
      file, [this](std::string_view payload) { return ReplayLocked(payload); }, error);
  if (!journal) return false;
  // Ids continue above whatever the file holds.
  for (const auto& [id, user] : users_) next_user_id_ = std::max(next_user_id_, id + 1);
  for (const auto& [id, strategy] : strategies_) next_strategy_id_ = std::max(next_strategy_id_, id + 1);
  for (const auto& [id, investor] : investors_) next_investor_id_ = std::max(next_investor_id_, id + 1);
  // Deleted ids count as well: if 12 was the highest strategy and is gone, the next one is still
  // 13.
  for (int id : deleted_strategies_) next_strategy_id_ = std::max(next_strategy_id_, id + 1);
  for (int id : deleted_investors_) next_investor_id_ = std::max(next_investor_id_, id + 1);
  // The file is written again whole, so a long life's changes do not pile up across lives.
  std::vector<std::string> frames;
  // Deletions first: a demo account made alike in every life stays deleted.
  for (int id : deleted_strategies_) frames.push_back(DeletedFrame("s", id));
  for (int id : deleted_investors_) frames.push_back(DeletedFrame("i", id));
  for (const auto& [id, user] : users_) frames.push_back(UserFrame(user));
  for (const auto& [id, strategy] : strategies_) frames.push_back(StrategyFrame(strategy, *protector_));
  for (const auto& [id, investor] : investors_) frames.push_back(InvestorFrame(investor, *protector_));
  // With nothing counted as kept, RecordsFrameLocked gives each strategy's records in full, and it
  // fills kept_ with what the new file will hold, the base for later differences.
  kept_.clear();
  for (const auto& [id, records] : records_) {
    if (std::string frame = RecordsFrameLocked(id, records); !frame.empty())
      frames.push_back(std::move(frame));
  }
  if (!journal->Rewrite(frames, error)) return false;
  // Taken over only after the rewrite succeeded, so later frames are appended to a file that holds
  // the full state.
  journal_ = std::move(journal);
  return true;
}

// Applies one frame, which starts with its tag and an id; false means that it is not in the
// expected form. Records are built in local variables and stored once their fields have been read,
// so a frame cut short leaves no half-filled account, strategy or investor.
bool SandboxState::ReplayLocked(std::string_view payload) {
  FrameReader in(payload);
  std::string what;
  int id = 0;
  if (!in.Bytes(what) || !in.Int(id)) return false;
  if (what == "U") {
    UserAccount user;
    user.user_id = id;
    int64_t logins = 0;
    if (!in.Bytes(user.user_name) || !in.Bytes(user.mobile) || !in.Int(logins) || logins < 0) return false;
    for (int64_t k = 0; k < logins; ++k) {
      std::string login, digest;
      if (!in.Bytes(login) || !in.Bytes(digest)) return false;
      user.digests[login] = digest;
    }
    users_[id] = std::move(user);
  } else if (what == "S") {
    StrategyRecord s;
    s.strategy_id = id;
    if (!in.Int(s.user_id) || !in.Int(s.run_type) || !in.Int(s.market_type) || !in.Bytes(s.name) ||
        !in.Bytes(s.start_dt) || !in.Bytes(s.end_dt) || !in.Bytes(s.python_code) || !in.Bytes(s.freq_type) ||
        !in.Double(s.init_cash) || !in.Int(s.run_status) || !in.Int(s.investor_id) || !in.Bytes(s.apikey))
      return false;
    // The field was read in its sealed form; memory holds the plain key, and StrategyFrame seals
    // it again when writing.
    s.apikey = protector_->Unprotect(s.apikey, "apikey");
    strategies_[id] = std::move(s);
  } else if (what == "s") {
    strategies_.erase(id);
    records_.erase(id);
    // Remembered so that the next rewrite repeats the deletion and new ids stay above this one.
    deleted_strategies_.insert(id);
  } else if (what == "I") {
    InvestorRecord i;
    i.investor_id = id;
    if (!in.Int(i.user_id) || !in.Bytes(i.broker_id) || !in.Bytes(i.broker_name) ||
        !in.Bytes(i.trade_account) || !in.Bytes(i.trade_password) || !in.Bytes(i.app_id) ||
        !in.Bytes(i.auth_code) || !in.Bytes(i.app_name) || !in.Int(i.status) || !in.Bytes(i.status_text) ||
        !in.Bytes(i.gateway) || !in.Bytes(i.remote_local))
      return false;
    i.trade_password = protector_->Unprotect(i.trade_password, "trade_password");
    i.auth_code = protector_->Unprotect(i.auth_code, "auth_code");
    investors_[id] = std::move(i);
  } else if (what == "i") {
    investors_.erase(id);
    deleted_investors_.insert(id);
  } else if (what == "R") {
    // Applied to a copy: a frame is all or nothing. The file's first frame of a strategy is
    // all its records: what this life made of them before (a demo account) gives way, but
    // its log lines, which the file does not keep.
    StrategyRecords records;
    if (replayed_.insert(id).second) {
      records.logs = records_[id].logs;
    } else {
      // Later frames hold only differences, so they build on what the earlier ones made.
      records = records_[id];
    }
    int64_t changes = 0;
    if (!in.Int(changes) || changes < 0) return false;
    for (int64_t k = 0; k < changes; ++k) {
      std::string op, bytes;
      int kind = 0;
      int64_t index = 0;
      if (!in.Bytes(op) || !in.Int(kind)) return false;
      if (op == "V") {
        // The limit on the index bounds how far a damaged frame could make SetAt grow a list.
        if (!in.Int(index) || index < 0 || index > 100000000 || !in.Bytes(bytes) ||
            !ApplyElement(records, kind, static_cast<size_t>(index), bytes))
          return false;
      } else if (op == "T") {
        // Needs no upper limit, since ApplySize does not lengthen a list.
        if (!in.Int(index) || index < 0 || !ApplySize(records, kind, static_cast<size_t>(index)))
          return false;
      } else if (op != "P" || !in.Bytes(bytes) || !ApplySingle(records, kind, bytes)) {
        return false;
      }
    }
    records_[id] = std::move(records);
  } else {
    return false;
  }
  return in.AtEnd();
}

// The whole account is written each time; on replay the later frame replaces the earlier one.
void SandboxState::KeepUserLocked(int user_id) {
  if (!journal_) return;
  if (auto it = users_.find(user_id); it != users_.end()) journal_->Append(UserFrame(it->second));
}

void SandboxState::KeepStrategyLocked(int strategy_id) {
  if (!journal_) return;
  auto it = strategies_.find(strategy_id);
  if (it == strategies_.end()) {
    // Replaying the deletion drops the strategy's records too, so the base for differences has to
    // go with them; records stored under this id afterwards are then written in full.
    kept_.erase(strategy_id);
    deleted_strategies_.insert(strategy_id);
    journal_->Append(DeletedFrame("s", strategy_id));
    return;
  }
  journal_->Append(StrategyFrame(it->second, *protector_));
}

void SandboxState::KeepInvestorLocked(int investor_id) {
  if (!journal_) return;
  auto it = investors_.find(investor_id);
  // Noted before the frame is written, so a later KeepRecordsIn knows of the deletion as well.
  if (it == investors_.end()) deleted_investors_.insert(investor_id);
  journal_->Append(it == investors_.end() ? DeletedFrame("i", investor_id)
                                          : InvestorFrame(it->second, *protector_));
}

void SandboxState::KeepRecordsLocked(int strategy_id) {
  if (!journal_) return;
  const std::string frame = RecordsFrameLocked(strategy_id, records_[strategy_id]);
  // An empty frame means that nothing kept has changed, so the file does not grow.
  if (!frame.empty()) journal_->Append(frame);
}

// Compares the records with what was last written and returns only the differences. Orders a, b, c
// that became a, x give "V" for index 1 with x and "T" with length 2, so the count is 2. Removing
// the first of a, b, c shifts the rest and gives two "V" and one "T".
std::string SandboxState::RecordsFrameLocked(int strategy_id, const StrategyRecords& records) {
  Kept now;
  Flatten(records, now.lists, now.singles);
  Kept& was = kept_[strategy_id];
  FrameWriter changes;
  int64_t count = 0;
  for (const auto& [kind, items] : now.lists) {
    // Empty for a strategy not written before, so all its elements count as changed.
    const auto& before = was.lists[kind];
    for (size_t i = 0; i < items.size(); ++i) {
      if (i < before.size() && before[i] == items[i]) continue;
      changes.Bytes("V").Int(kind).Int(static_cast<int64_t>(i)).Bytes(items[i]);
      ++count;
    }
    if (items.size() < before.size()) {
      changes.Bytes("T").Int(kind).Int(static_cast<int64_t>(items.size()));
      ++count;
    }
  }
  for (const auto& [kind, item] : now.singles) {
    // A record that was cleared differs as "" from "+...", and its "P" with empty bytes makes
    // SetSingle clear it on replay.
    if (was.singles[kind] == item) continue;
    changes.Bytes("P").Int(kind).Bytes(item);
    ++count;
  }
  // From here on the changes count as written, so the caller must put the returned frame into the
  // file, and in order; a dropped one would be missing from later differences too.
  was = std::move(now);
  if (count == 0) return {};
  // The count stands before the changes but is known only after them, so the head is built on its
  // own and joined in front.
  FrameWriter out;
  out.Bytes("R").Int(strategy_id).Int(count);
  return out.text() + changes.text();
}

// Lines go to the strategy's records without passing through UpdateRecords, so logging costs no
// comparison and writes no frame.
void SandboxState::AppendStrategyLog(int strategy_id, int level, const std::string& text) {
  datacenter::StrategyLog line;
  line.set_level(level);
  line.set_log(text);
  // Whole seconds: 1500 ms becomes 1.
  line.set_timestamp(clock_->WallMs() / 1000);
  std::lock_guard lock(mu_);
  auto& logs = records_[strategy_id].logs;
  // A strategy printing on every tick must not fill the services' memory: the oldest lines go.
  constexpr size_t kMaxStrategyLogs = 20000;
  // Removing a quarter at once spares shifting the list on each new line: at 20000 lines the
  // oldest 5000 go, and the new one makes 15001.
  if (logs.size() >= kMaxStrategyLogs) logs.erase(logs.begin(), logs.begin() + kMaxStrategyLogs / 4);
  logs.push_back(std::move(line));
}

std::vector<datacenter::StrategyLog> SandboxState::InvestorLogs(int investor_id) const {
  std::lock_guard lock(mu_);
  auto it = investor_logs_.find(investor_id);
  return it == investor_logs_.end() ? std::vector<datacenter::StrategyLog>{} : it->second;
}

// These lines have a map of their own, apart from the investor's record, and are not journaled, so
// they end with the process.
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

// Replaces the account's previous snapshot; the text is stored as given, without being parsed.
void SandboxState::SetAccountSnapshot(const std::string& account_id, const std::string& json) {
  std::lock_guard lock(mu_);
  snapshots_[account_id] = json;
}

// No value means that no snapshot was set, which differs from one set to an empty text.
std::optional<std::string> SandboxState::AccountSnapshot(const std::string& account_id) const {
  std::lock_guard lock(mu_);
  auto it = snapshots_.find(account_id);
  if (it == snapshots_.end()) return std::nullopt;
  return it->second;
}

}  // namespace sandbox
