/*
 * Stores orders, last order ids and trade keys in three SQLite tables, with the trading day as
 * part of each primary key. Every statement, table creation included, goes through Run, which
 * takes the database's lock, does nothing without a session and turns a std::exception into a log
 * line. Callers therefore get no error back: a failed save returns normally, and a failed load
 * returns whatever was read before the failure. Load picks one day, the newest found in any table,
 * and KeepOnly clears out the rest.
 */
#include "ctp-varnel/core/order_journal.h"

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include "ctp-varnel/settings/local_database.h"

namespace quorvel::gateway::ctp {
namespace {

class SqliteOrderJournal final : public IOrderJournal {
 public:
  // db_ is set in the initializer list, so Run can already use it in the body. IF NOT EXISTS lets
  // the journal open over existing tables, but it also leaves their columns as they are, so
  // editing these statements does not change a table already on disk.
  explicit SqliteOrderJournal(std::shared_ptr<CLocalDatabase> db) : db_(std::move(db)) {
    Run([](soci::session& s) {
      // SaveOrder inserts without naming columns, so the column order here and its value order
      // must change together.
      s << "CREATE TABLE IF NOT EXISTS ctp_orders (trading_day INTEGER, order_key TEXT, strategy_id INTEGER, "
           "order_id INTEGER, symbol TEXT, buy_sell INTEGER, open_close INTEGER, price REAL, qty INTEGER, "
           "front_id INTEGER, session_id INTEGER, order_ref INTEGER, ctp_key TEXT, exchange_key TEXT, "
           "exchange_id TEXT, volume_traded INTEGER, volume_total INTEGER, order_status INTEGER, status_msg "
           "TEXT, "
           "trade_price REAL, trade_qty INTEGER, PRIMARY KEY (trading_day, order_key))";
      s << "CREATE TABLE IF NOT EXISTS ctp_strategies (trading_day INTEGER, strategy_id INTEGER, "
           "last_order_id "
           "INTEGER, PRIMARY KEY (trading_day, strategy_id))";
      s << "CREATE TABLE IF NOT EXISTS ctp_trade_keys (trading_day INTEGER, trade_key TEXT, PRIMARY KEY "
           "(trading_day, trade_key))";
    });
  }

  JournalDay Load() override {
    JournalDay day;
    Run([&](soci::session& s) {
      // MAX over no rows yields one NULL, which SOCI can report only through an indicator; without
      // it the read would throw.
      soci::indicator ind;
      int latest = 0;
      // The union lets a day count even if just one table has it. With orders up to day 5 and a
      // trade key on day 6, latest is 6 and the order list comes back empty.
      s << "SELECT MAX(trading_day) FROM (SELECT trading_day FROM ctp_orders UNION SELECT trading_day FROM "
           "ctp_strategies UNION SELECT trading_day FROM ctp_trade_keys)",
          soci::into(latest, ind);
      // This leaves only the lambda; Load still returns a JournalDay, with trading_day 0 and empty
      // lists.
      if (ind != soci::i_ok || latest <= 0) return;
      day.trading_day = latest;
      // The r.get indexes below follow this select list from 0 to 19, so a column added in the
      // middle shifts every later index.
      soci::rowset<soci::row> rows =
          (s.prepare << "SELECT order_key, strategy_id, order_id, symbol, buy_sell, "
                        "open_close, price, qty, front_id, session_id, order_ref, ctp_key, "
                        "exchange_key, exchange_id, volume_traded, volume_total, "
                        "order_status, status_msg, trade_price, trade_qty FROM ctp_orders "
                        "WHERE trading_day = :d",
           soci::use(latest));
      for (const auto& r : rows) {
        stStrategyOrder o;
        o.order_key = r.get<std::string>(0);
        o.strategy_id = r.get<int>(1);
        o.order_id = r.get<int>(2);
        o.symbol = r.get<std::string>(3);
        o.buy_sell = r.get<int>(4);
        o.open_close = r.get<int>(5);
        o.price = r.get<double>(6);
        o.qty = r.get<int>(7);
        o.front_id = r.get<int>(8);
        o.session_id = r.get<int>(9);
        o.order_ref = r.get<int>(10);
        o.ctp_key = r.get<std::string>(11);
        o.exchange_key = r.get<std::string>(12);
        o.exchange_id = r.get<std::string>(13);
        o.volume_traded = r.get<int>(14);
        o.volume_total = r.get<int>(15);
        o.order_status = static_cast<int8_t>(r.get<int>(16));
        o.status_msg = r.get<std::string>(17);
        o.trade_price = r.get<double>(18);
        o.trade_qty = r.get<int>(19);
        day.orders.push_back(o);
      }
      soci::rowset<soci::row> strategies =
          (s.prepare << "SELECT strategy_id, last_order_id FROM ctp_strategies WHERE trading_day = :d",
           soci::use(latest));
      for (const auto& r : strategies) day.strategies.push_back({r.get<int>(0), r.get<int>(1)});
      soci::rowset<std::string> keys =
          (s.prepare << "SELECT trade_key FROM ctp_trade_keys WHERE trading_day = :d", soci::use(latest));
      for (const auto& k : keys) day.trade_keys.push_back(k);
    });
    return day;
  }

  void SaveOrder(int day, const stStrategyOrder& o) override {
    Run([&](soci::session& s) {
      // The int8_t status is widened to an int to fit the INTEGER column; Load narrows it again.
      // It needs a name because soci::use binds by reference and the value must live until the
      // statement has run.
      int status = o.order_status;
      // The whole row is replaced, so the caller passes a complete record. Saving the same
      // order_key twice on one day leaves one row, holding the second call's values.
      s << "INSERT OR REPLACE INTO ctp_orders VALUES (:day, :order_key, :strategy_id, :order_id, :symbol, "
           ":buy_sell, "
           ":open_close, :price, :qty, :front_id, :session_id, :order_ref, :ctp_key, :exchange_key, "
           ":exchange_id, "
           ":volume_traded, :volume_total, :order_status, :status_msg, :trade_price, :trade_qty)",
          soci::use(day), soci::use(o.order_key), soci::use(o.strategy_id), soci::use(o.order_id),
          soci::use(o.symbol), soci::use(o.buy_sell), soci::use(o.open_close), soci::use(o.price),
          soci::use(o.qty), soci::use(o.front_id), soci::use(o.session_id), soci::use(o.order_ref),
          soci::use(o.ctp_key), soci::use(o.exchange_key), soci::use(o.exchange_id),
          soci::use(o.volume_traded), soci::use(o.volume_total), soci::use(status), soci::use(o.status_msg),
          soci::use(o.trade_price), soci::use(o.trade_qty);
    });
  }

  void SaveStrategy(int day, const stStrategyInfo& info) override {
    Run([&](soci::session& s) {
      s << "INSERT OR REPLACE INTO ctp_strategies VALUES (:d, :s, :l)", soci::use(day),
          soci::use(info.strategy_id), soci::use(info.last_order_id);
    });
  }

  // A key already booked that day is skipped without an error; the same key on another day is a
  // separate row.
  void SaveTradeKey(int day, const std::string& key) override {
    Run([&](soci::session& s) {
      s << "INSERT OR IGNORE INTO ctp_trade_keys VALUES (:d, :k)", soci::use(day), soci::use(key);
    });
  }

  // The test is inequality, not age: with days 5 and 7 stored, KeepOnly(5) deletes day 7 too.
  void KeepOnly(int day) override {
    Run([&](soci::session& s) {
      s << "DELETE FROM ctp_orders WHERE trading_day <> :d", soci::use(day);
      s << "DELETE FROM ctp_strategies WHERE trading_day <> :d", soci::use(day);
      s << "DELETE FROM ctp_trade_keys WHERE trading_day <> :d", soci::use(day);
    });
  }

 private:
  // The lock covers the session check and all of work, so a job of several statements is not
  // interleaved with other holders of this mutex.
  template <class F>
  void Run(F&& work) {
    std::lock_guard lock(db_->mutex());
    if (!db_->session()) return;
    try {
      work(*db_->session());
    } catch (const std::exception& e) {
      spdlog::error("[ctp-varnel] 订单记录读写失败: {}", e.what());
    }
  }

  // Shared ownership keeps the database object alive for as long as the journal exists.
  std::shared_ptr<CLocalDatabase> db_;
};

}  // namespace

std::shared_ptr<IOrderJournal> MakeSqliteOrderJournal(std::shared_ptr<CLocalDatabase> db) {
  return std::make_shared<SqliteOrderJournal>(std::move(db));
}

}  // namespace quorvel::gateway::ctp
