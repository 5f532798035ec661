/*
 * Stores a gateway's orders, last order ids and trade keys by day in SQLite, and keeps a separate
 * small file that reserves ids in blocks. The journal either owns its database file (Open) or
 * borrows a session and mutex from the caller (OnConnection). Once it is built, its statements go
 * through Run, which locks, makes the tables on a session it has not seen, and turns an exception
 * into a log line and false. Saves report failure by their return value; LatestDay and Load return
 * plain data, so theirs shows in ReadFailed. The id file is replaced on disk before the number in
 * memory moves.
 */
#include "quorvel/gateway/order_journal.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string_view>

#include "zov/time_text.h"

namespace quorvel::gateway {

// State behind a journal in either mode. Run uses `session` and `mutex`: after Open they point
// back at `own` and `own_mutex`, after OnConnection they lead to the caller's, which must then
// outlive the journal.
struct OrderJournal::Store {
  std::unique_ptr<soci::session> own;  // Open: the journal's own file
  std::mutex own_mutex;
  // Asked again on each Run, under the lock, so the caller may return another connection later, or
  // null while there is none.
  std::function<soci::session*()> session;
  std::mutex* mutex = nullptr;
  soci::session* prepared = nullptr;  // the connection the tables were made on
  std::string last_error;             // logged once; repeats go to debug
  // Set by a failed read and not cleared here, so one failure stays visible. Atomic because
  // ReadFailed looks at it without taking the mutex.
  std::atomic<bool> read_failed{false};
};

namespace {

// Can run again on a file that already has the tables. IF NOT EXISTS leaves an existing table as
// it is, so a column added to these statements does not reach an older file.
void Prepare(soci::session& s) {
  // Write-ahead log: a commit is in the file's log before it returns, so a
  // killed process loses nothing, and a commit costs no full-file sync.
  std::string mode;
  s << "PRAGMA journal_mode=WAL", soci::into(mode);
  s << "PRAGMA synchronous=NORMAL";
  s << "CREATE TABLE IF NOT EXISTS gw_journal_orders (day INTEGER NOT NULL, strategy_id INTEGER NOT NULL, "
       "order_id INTEGER NOT NULL, seq INTEGER NOT NULL, own_ref TEXT, broker_id TEXT, symbol TEXT, "
       "buy_sell INTEGER, open_close INTEGER, price REAL, qty INTEGER, status INTEGER, status_text TEXT, "
       "filled_qty INTEGER, fill_price REAL, detail TEXT, PRIMARY KEY (day, strategy_id, order_id))";
  s << "CREATE TABLE IF NOT EXISTS gw_journal_strategies (day INTEGER NOT NULL, strategy_id INTEGER NOT "
       "NULL, last_order_id INTEGER, PRIMARY KEY (day, strategy_id))";
  s << "CREATE TABLE IF NOT EXISTS gw_journal_trades (day INTEGER NOT NULL, trade_key TEXT NOT NULL, "
       "PRIMARY KEY (day, trade_key))";
}

}  // namespace

OrderJournal::OrderJournal(std::unique_ptr<Store> store) : store_(std::move(store)) {}
// Has to be defined here: destroying the store needs the complete Store, which the header only
// declares.
OrderJournal::~OrderJournal() = default;

// Reduces an exception text to its cause. "sqlite3_step: disk full while executing ..." loses
// everything from " while " on, then the "sqlite3_step: " prefix, leaving "disk full". A text
// without the sqlite3_ prefix keeps its colons.
std::string ShortJournalError(const std::string& what) {
  // soci appends the statement and its values ("... while executing \"INSERT ...\" with ...").
  std::string text = what.substr(0, what.find(" while "));
  text = text.substr(0, text.find('\n'));
  if (const auto colon = text.find(": "); colon != std::string::npos && text.rfind("sqlite3_", 0) == 0)
    text = text.substr(colon + 2);
  constexpr std::size_t kMax = 160;
  if (text.size() > kMax) {
    // The limit counts bytes, not characters. If a three-byte character fills bytes 159 to 161,
    // byte 160 is a continuation byte, so the cut steps back to 159 and the character is dropped
    // whole.
    std::size_t cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // a whole character
    text = text.substr(0, cut) + "…";
  }
  return text;
}

// Returns null on failure, with the shortened reason in `error` if the caller passed one. The
// tables and the page check are done before a journal object exists.
std::shared_ptr<OrderJournal> OrderJournal::Open(const std::filesystem::path& path, std::string* error) {
  auto store = std::make_unique<Store>();
  // The day's orders of an account: the owner's alone from the first byte (SQLite gives
  // its -wal and -shm files the database's mode).
  if (const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  try {
    store->own = std::make_unique<soci::session>(soci::sqlite3, "db=\"" + path.string() + "\" timeout=5");
    Prepare(*store->own);
    // A damaged file can open and then fail at the first read of a page: every page is read once here.
    std::string check;
    *store->own << "PRAGMA quick_check", soci::into(check);
    // quick_check answers "ok" for a sound file. Throwing sends a damaged one through the same
    // catch as a file that cannot be opened.
    if (check != "ok") throw std::runtime_error("database disk image is malformed (" + check + ")");
  } catch (const std::exception& e) {
    const std::string why = ShortJournalError(e.what());
    if (error) *error = why;
    spdlog::debug("订单日志无法打开 {}: {}", path.string(), why);  // the gateway says it, with the way out
    return nullptr;
  }
  // The tables were made above, so the first Run skips Prepare.
  store->prepared = store->own.get();
  store->session = [raw = store->own.get()] { return raw; };
  store->mutex = &store->own_mutex;
  return std::shared_ptr<OrderJournal>(new OrderJournal(std::move(store)));
}

// Does not touch the database: `prepared` stays null, so the first Run makes the tables. The mutex
// is kept by address and should be the one that guards the caller's other use of the connection.
std::shared_ptr<OrderJournal> OrderJournal::OnConnection(std::function<soci::session*()> session,
                                                         std::mutex& mutex) {
  auto store = std::make_unique<Store>();
  store->session = std::move(session);
  store->mutex = &mutex;
  return std::shared_ptr<OrderJournal>(new OrderJournal(std::move(store)));
}

// Runs `work` under the store's mutex and returns whether it finished without an exception. The
// lock is held throughout, so `work` must use the session it is given and not call another journal
// method, which would lock the same mutex again.
template <class Work>
bool OrderJournal::Run(const char* what, Work&& work) {
  std::lock_guard lock(*store_->mutex);
  soci::session* s = store_->session();
  // The label is more than log text: exactly this word marks a read, which sets read_failed on
  // failure and leaves last_error alone on success. Other labels count as writes.
  const bool read = std::string_view(what) == "读取";
  auto failed = [&](const std::string& why) {
    if (read) store_->read_failed = true;
    const std::string line = fmt::format("订单日志{}失败: {}", what, why);
    // Only an unbroken repeat is quietened. The same write failing twice logs one error and one
    // debug line; a different reason, or a successful write in between, makes the next failure an
    // error again.
    if (line == store_->last_error) {
      spdlog::debug("{}", line);
    } else {
      store_->last_error = line;
      spdlog::error("{}", line);
    }
    return false;
  };
  if (!s) return failed("数据库未打开");
  try {
    // Compared by address, so a session other than the last one gets its tables before `work` uses
    // them. `prepared` moves only after Prepare succeeds, so a failed attempt is repeated on the
    // next call.
    if (store_->prepared != s) {
      Prepare(*s);
      store_->prepared = s;
    }
    work(*s);
    if (!read) store_->last_error.clear();
    return true;
  } catch (const std::exception& e) {
    return failed(ShortJournalError(e.what()));
  }
}

bool OrderJournal::ReadFailed() const {
  return store_->read_failed;
}

// Newest day found in any of the three tables. 0 means either that they are empty or that the read
// failed; ReadFailed tells the two apart.
int OrderJournal::LatestDay() {
  int latest = 0;
  Run("读取", [&](soci::session& s) {
    soci::indicator ind = soci::i_null;
    s << "SELECT MAX(day) FROM (SELECT day FROM gw_journal_orders UNION SELECT day FROM "
         "gw_journal_strategies UNION SELECT day FROM gw_journal_trades)",
        soci::into(latest, ind);
    // MAX over no rows is NULL, which arrives as an indicator and not as a number.
    if (ind != soci::i_ok) latest = 0;
  });
  return latest;
}

// Reads one day back, with orders in the sequence of their first save. Rows are added as they
// arrive, so after a failure the result may be empty or partial: check ReadFailed before relying
// on it.
JournalDay OrderJournal::Load(int day) {
  JournalDay out;
  out.day = day;
  Run("读取", [&](soci::session& s) {
    soci::rowset<soci::row> rows =
        (s.prepare
             << "SELECT strategy_id, order_id, own_ref, broker_id, symbol, buy_sell, open_close, price, "
                "qty, status, status_text, filled_qty, fill_price, detail FROM gw_journal_orders "
                "WHERE day = :d ORDER BY seq",
         soci::use(day));
    for (const auto& r : rows) {
      JournalOrder o;
      o.strategy_id = r.get<int>(0);
      o.order_id = r.get<int>(1);
      // The second argument replaces a NULL column. The two ids above have none because their
      // columns are NOT NULL.
      o.own_ref = r.get<std::string>(2, "");
      o.broker_id = r.get<std::string>(3, "");
      o.symbol = r.get<std::string>(4, "");
      o.buy_sell = r.get<int>(5, 0);
      o.open_close = r.get<int>(6, 0);
      o.price = r.get<double>(7, 0);
      o.qty = r.get<int>(8, 0);
      o.status = r.get<int>(9, 0);
      o.status_text = r.get<std::string>(10, "");
      o.filled_qty = r.get<int>(11, 0);
      o.fill_price = r.get<double>(12, 0);
      o.detail = r.get<std::string>(13, "");
      out.orders.push_back(std::move(o));
    }
    soci::rowset<soci::row> strategies =
        (s.prepare << "SELECT strategy_id, last_order_id FROM gw_journal_strategies WHERE day = :d",
         soci::use(day));
    for (const auto& r : strategies) out.last_order_ids[r.get<int>(0)] = r.get<int>(1, 0);
    soci::rowset<std::string> keys =
        (s.prepare << "SELECT trade_key FROM gw_journal_trades WHERE day = :d", soci::use(day));
    for (const auto& k : keys) out.trade_keys.push_back(k);
  });
  return out;
}

namespace {

// A new order takes the highest seq of all days plus one: after 7 comes 8. The conflict branch
// leaves seq out of its list, which is what keeps an order's place in Load.
void UpsertOrder(soci::session& s, int day, const JournalOrder& o) {
  // An order keeps the place of its first save; later saves update it in place.
  s << "INSERT INTO gw_journal_orders (day, strategy_id, order_id, seq, own_ref, broker_id, symbol, "
       "buy_sell, open_close, price, qty, status, status_text, filled_qty, fill_price, detail) VALUES "
       "(:day, :sid, :oid, (SELECT COALESCE(MAX(seq), 0) + 1 FROM gw_journal_orders), :own_ref, "
       ":broker_id, "
       ":symbol, :bs, :oc, :price, :qty, :status, :status_text, :filled, :fill_price, :detail) "
       "ON CONFLICT (day, strategy_id, order_id) DO UPDATE SET own_ref = excluded.own_ref, "
       "broker_id = excluded.broker_id, symbol = excluded.symbol, buy_sell = excluded.buy_sell, "
       "open_close = excluded.open_close, price = excluded.price, qty = excluded.qty, status = "
       "excluded.status, "
       "status_text = excluded.status_text, filled_qty = excluded.filled_qty, "
       "fill_price = excluded.fill_price, detail = excluded.detail",
      soci::use(day), soci::use(o.strategy_id), soci::use(o.order_id), soci::use(o.own_ref),
      soci::use(o.broker_id), soci::use(o.symbol), soci::use(o.buy_sell), soci::use(o.open_close),
      soci::use(o.price), soci::use(o.qty), soci::use(o.status), soci::use(o.status_text),
      soci::use(o.filled_qty), soci::use(o.fill_price), soci::use(o.detail);
}

}  // namespace

bool OrderJournal::SaveOrder(int day, const JournalOrder& o) {
  return Run("写入", [&](soci::session& s) { UpsertOrder(s, day, o); });
}

bool OrderJournal::SaveFill(int day, const JournalOrder& o, const std::string& trade_key) {
  // One transaction: a kill between the two writes would keep the key and lose the fill,
  // so a replayed trade would be dropped as seen.
  return Run("写入", [&](soci::session& s) {
    // Rolls back when destroyed without a commit, so an exception from either statement undoes
    // both.
    soci::transaction t(s);
    // A key already stored is ignored without an error, and the order is still updated.
    s << "INSERT OR IGNORE INTO gw_journal_trades VALUES (:d, :k)", soci::use(day), soci::use(trade_key);
    UpsertOrder(s, day, o);
    t.commit();
  });
}

// Replaces the stored id without comparing, so a lower id overwrites a higher one; the caller
// keeps them rising.
bool OrderJournal::SaveLastOrderId(int day, int32_t strategy_id, int32_t last_order_id) {
  return Run("写入", [&](soci::session& s) {
    s << "INSERT OR REPLACE INTO gw_journal_strategies VALUES (:d, :s, :l)", soci::use(day),
        soci::use(strategy_id), soci::use(last_order_id);
  });
}

// True means the key is stored, not that it is new: a duplicate is ignored and also returns true.
bool OrderJournal::SaveTradeKey(int day, const std::string& key) {
  return Run("写入", [&](soci::session& s) {
    s << "INSERT OR IGNORE INTO gw_journal_trades VALUES (:d, :k)", soci::use(day), soci::use(key);
  });
}

// Deletes the other days from the three tables in one transaction, so a failure leaves them all as
// they were.
bool OrderJournal::KeepOnly(int day) {
  return Run("清理", [&](soci::session& s) {
    soci::transaction t(s);
    s << "DELETE FROM gw_journal_orders WHERE day <> :d", soci::use(day);
    s << "DELETE FROM gw_journal_strategies WHERE day <> :d", soci::use(day);
    s << "DELETE FROM gw_journal_trades WHERE day <> :d", soci::use(day);
    t.commit();
  });
}

// "conf/gw.yaml", "ctp" and 7 give "conf/ctp-journal-7.db". The investor id keeps accounts that
// share a folder in separate files.
std::filesystem::path JournalPathBeside(const std::string& config_path, const std::string& name,
                                        int32_t investor_id) {
  return std::filesystem::path(config_path).parent_path() /
         (name + "-journal-" + std::to_string(investor_id) + ".db");
}

JournalOpening OpenJournalBeside(const std::string& config_path, const std::string& name,
                                 int32_t investor_id) {
  JournalOpening opening;
  opening.path = JournalPathBeside(config_path, name, investor_id);
  std::error_code ignored;
  // Looked up before Open, which creates a missing file and fills an empty one; afterwards the
  // three cases could not be told apart.
  const bool existed = std::filesystem::exists(opening.path, ignored);
  opening.emptied = existed && std::filesystem::file_size(opening.path, ignored) == 0;
  opening.created = !existed || opening.emptied;
  opening.journal = OrderJournal::Open(opening.path, &opening.error);
  if (opening.journal && opening.journal->ReadFailed()) opening.journal.reset();
  return opening;
}

std::string JournalUnusableLine(const JournalOpening& opening) {
  return fmt::format(
      "[恢复] 订单日志无法使用，拒绝一切下单（{}）: {} {}。处理：停止网关，将该文件移到别处后再启动，"
      "当日订单从柜台重建",
      kJournalRefusalText, opening.path.string(), opening.error);
}

std::string JournalCreatedLine(const JournalOpening& opening) {
  // An empty file is a journal that lost what it held (cut to nothing): said as such.
  if (opening.emptied)
    return fmt::format(
        "[恢复] 订单日志文件为空（长度 0，此前内容已丢失），已新建 {}: 当日订单以柜台所报为准重建",
        opening.path.string());
  return fmt::format("[恢复] 订单日志为新建 {}: 当日订单以柜台所报为准重建", opening.path.string());
}

std::filesystem::path IdReservePathBeside(const std::string& config_path, const std::string& name,
                                          int32_t investor_id) {
  return std::filesystem::path(config_path).parent_path() / (name + "-ids-" + std::to_string(investor_id));
}

// Starts at 1 when there is no file. A file that is there but unreadable gives null instead of a
// fresh start, since starting at 1 could hand out used ids again.
std::shared_ptr<ExternalIdReserve> ExternalIdReserve::Open(const std::filesystem::path& path,
                                                           std::string* error) {
  int32_t reserved = 1;
  std::error_code missing;
  if (std::filesystem::exists(path, missing)) {
    std::ifstream in(path);
    long long value = 0;
    // Text, a number too large for long long, or a value outside 1 to INT32_MAX is refused, so the
    // cast below loses nothing.
    if (!(in >> value) || value < 1 || value > INT32_MAX) {
      if (error) *error = "编号文件无法读取: " + path.string();
      spdlog::error("外部编号文件无法读取 {}", path.string());
      return nullptr;
    }
    reserved = static_cast<int32_t>(value);
  }
  std::shared_ptr<ExternalIdReserve> reserve(new ExternalIdReserve(path, reserved));
  // Written back even when unchanged, so a location that cannot be written is found at opening and
  // not at the first order.
  if (!reserve->Write(reserved)) {
    if (error) *error = "编号文件无法写入: " + path.string();
    return nullptr;
  }
  return reserve;
}

int32_t ExternalIdReserve::Next() const {
  std::lock_guard lock(mutex_);
  return reserved_;
}

// Makes sure `id` lies below the number on disk before it is used. With a block of 100 and 1
// reserved, id 1 writes 101, and ids 2 to 100 then need no write. A restart continues from 101,
// skipping what was left of the block.
bool ExternalIdReserve::Reserve(int32_t id) {
  std::lock_guard lock(mutex_);
  if (id < reserved_) return true;
  // Added in 64 bits, because an id near INT32_MAX plus the block would overflow int32_t; the
  // result is capped there.
  const int64_t next = std::min<int64_t>(int64_t{id} + kBlock, INT32_MAX);
  if (!Write(static_cast<int32_t>(next))) return false;
  // Moves only after the file holds the number, so a failed write leaves the old limit and the
  // next call tries again.
  reserved_ = static_cast<int32_t>(next);
  return true;
}

// Takes no lock itself: Reserve calls it with the mutex held, Open before the object is shared.
bool ExternalIdReserve::Write(int32_t reserved) {
  // A whole file renamed over the old one: a kill leaves the old number or the new, never half.
  const std::filesystem::path temp = path_.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string text = std::to_string(reserved) + "\n";
  // The content is synced before the rename, so the new name does not come to stand for data that
  // has not reached the disk. A short write counts as failure.
  const bool written =
      ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || std::rename(temp.c_str(), path_.c_str()) != 0) {
    spdlog::error("外部编号文件写入失败 {}", path_.string());
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// The local calendar day as one number: tm_year counts from 1900 and tm_mon from 0, so tm_mon 2
// with tm_mday 5 contributes 305. Such numbers sort in date order.
int JournalLocalDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

int JournalTradingDay(int64_t unix_seconds) {
  return zov::ExchangeTradingDay(unix_seconds);
}

}  // namespace quorvel::gateway
