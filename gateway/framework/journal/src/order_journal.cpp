#include "quorvel/gateway/order_journal.h"

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <spdlog/spdlog.h>

#include <ctime>

namespace quorvel::gateway {

struct OrderJournal::Store {
  std::unique_ptr<soci::session> own;  // Open: the journal's own file
  std::mutex own_mutex;
  std::function<soci::session*()> session;
  std::mutex* mutex = nullptr;
  soci::session* prepared = nullptr;  // the connection the tables were made on
};

namespace {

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
OrderJournal::~OrderJournal() = default;

std::shared_ptr<OrderJournal> OrderJournal::Open(const std::filesystem::path& path, std::string* error) {
  auto store = std::make_unique<Store>();
  try {
    store->own = std::make_unique<soci::session>(soci::sqlite3, "db=\"" + path.string() + "\" timeout=5");
    Prepare(*store->own);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    spdlog::error("订单日志无法打开 {}: {}", path.string(), e.what());
    return nullptr;
  }
  store->prepared = store->own.get();
  store->session = [raw = store->own.get()] { return raw; };
  store->mutex = &store->own_mutex;
  return std::shared_ptr<OrderJournal>(new OrderJournal(std::move(store)));
}

std::shared_ptr<OrderJournal> OrderJournal::OnConnection(std::function<soci::session*()> session,
                                                         std::mutex& mutex) {
  auto store = std::make_unique<Store>();
  store->session = std::move(session);
  store->mutex = &mutex;
  return std::shared_ptr<OrderJournal>(new OrderJournal(std::move(store)));
}

template <class Work>
bool OrderJournal::Run(const char* what, Work&& work) {
  std::lock_guard lock(*store_->mutex);
  soci::session* s = store_->session();
  if (!s) {
    spdlog::error("订单日志{}失败: 数据库未打开", what);
    return false;
  }
  try {
    if (store_->prepared != s) {
      Prepare(*s);
      store_->prepared = s;
    }
    work(*s);
    return true;
  } catch (const std::exception& e) {
    spdlog::error("订单日志{}失败: {}", what, e.what());
    return false;
  }
}

int OrderJournal::LatestDay() {
  int latest = 0;
  Run("读取", [&](soci::session& s) {
    soci::indicator ind = soci::i_null;
    s << "SELECT MAX(day) FROM (SELECT day FROM gw_journal_orders UNION SELECT day FROM "
         "gw_journal_strategies UNION SELECT day FROM gw_journal_trades)",
        soci::into(latest, ind);
    if (ind != soci::i_ok) latest = 0;
  });
  return latest;
}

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
    soci::transaction t(s);
    s << "INSERT OR IGNORE INTO gw_journal_trades VALUES (:d, :k)", soci::use(day), soci::use(trade_key);
    UpsertOrder(s, day, o);
    t.commit();
  });
}

bool OrderJournal::SaveLastOrderId(int day, int32_t strategy_id, int32_t last_order_id) {
  return Run("写入", [&](soci::session& s) {
    s << "INSERT OR REPLACE INTO gw_journal_strategies VALUES (:d, :s, :l)", soci::use(day),
        soci::use(strategy_id), soci::use(last_order_id);
  });
}

bool OrderJournal::SaveTradeKey(int day, const std::string& key) {
  return Run("写入", [&](soci::session& s) {
    s << "INSERT OR IGNORE INTO gw_journal_trades VALUES (:d, :k)", soci::use(day), soci::use(key);
  });
}

bool OrderJournal::KeepOnly(int day) {
  return Run("清理", [&](soci::session& s) {
    soci::transaction t(s);
    s << "DELETE FROM gw_journal_orders WHERE day <> :d", soci::use(day);
    s << "DELETE FROM gw_journal_strategies WHERE day <> :d", soci::use(day);
    s << "DELETE FROM gw_journal_trades WHERE day <> :d", soci::use(day);
    t.commit();
  });
}

std::filesystem::path JournalPathBeside(const std::string& config_path, const std::string& name,
                                        int32_t investor_id) {
  return std::filesystem::path(config_path).parent_path() /
         (name + "-journal-" + std::to_string(investor_id) + ".db");
}

int JournalLocalDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

}  // namespace quorvel::gateway
