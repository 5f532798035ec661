/*
 * Keeps the CTP gateway's orders, fills and strategy counters in the journal shared by the
 * gateways, on top of the local database. SharedOrderJournal translates between the CTP order
 * record and the shared one: Kept on the way in, the loop in Load on the way out. What the shared
 * record has no column for goes through ToJournalFields and FromJournalFields, which must stay
 * exact opposites or a restarted gateway could not find its orders again.
 */
#include "quorvel/gateway/ctp/core/order_journal.h"

#include <fmt/format.h>

#include <cstdlib>
#include <sstream>

#include "quorvel/gateway/ctp/settings/local_database.h"
#include "quorvel/gateway/order_journal.h"

namespace quorvel::gateway::ctp {
namespace {

int Number(const std::string& text) {
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

class SharedOrderJournal final : public IOrderJournal {
 public:
  // The lambda holds its own reference to the database, so the database lives at least as long as
  // the journal that uses its session. Both take the database's mutex, which keeps journal work in
  // step with its other users.
  explicit SharedOrderJournal(std::shared_ptr<CLocalDatabase> db)
      : db_(std::move(db)),
        journal_(OrderJournal::OnConnection([db = db_] { return db->session(); }, db_->mutex())) {}

  JournalDay Load() override {
    JournalDay out;
    const int latest = journal_->LatestDay();
    // Nothing recorded yet: the caller gets the empty default day.
    if (latest <= 0) return out;
    const quorvel::gateway::JournalDay day = journal_->Load(latest);
    out.trading_day = latest;
    for (const auto& kept : day.orders) {
      stStrategyOrder o;
      o.strategy_id = kept.strategy_id;
      o.order_id = kept.order_id;
      // Not stored but rebuilt, in the form the strategy centre looks orders up by: strategy 7,
      // order 12 gives "7.12".
      o.order_key = fmt::format("{}.{}", kept.strategy_id, kept.order_id);
      o.symbol = kept.symbol;
      o.buy_sell = kept.buy_sell;
      o.open_close = kept.open_close;
      o.price = kept.price;
      o.qty = kept.qty;
      o.exchange_key = kept.broker_id;
      o.order_status = static_cast<int8_t>(kept.status);
      o.status_msg = kept.status_text;
      o.trade_qty = kept.filled_qty;
      o.trade_price = kept.fill_price;
      FromJournalFields(kept.own_ref, kept.detail, &o);
      out.orders.push_back(std::move(o));
    }
    for (const auto& [strategy, last] : day.last_order_ids) out.strategies.push_back({strategy, last});
    out.trade_keys = day.trade_keys;
    return out;
  }

  bool Readable() const override { return !journal_->ReadFailed(); }

  bool SaveOrder(int trading_day, const stStrategyOrder& o) override {
    return journal_->SaveOrder(trading_day, Kept(o));
  }

  bool SaveFill(int trading_day, const stStrategyOrder& o, const std::string& trade_key) override {
    return journal_->SaveFill(trading_day, Kept(o), trade_key);
  }

  void SaveStrategy(int trading_day, const stStrategyInfo& info) override {
    journal_->SaveLastOrderId(trading_day, info.strategy_id, info.last_order_id);
  }
  void SaveTradeKey(int trading_day, const std::string& key) override {
    journal_->SaveTradeKey(trading_day, key);
  }
  void KeepOnly(int trading_day) override { journal_->KeepOnly(trading_day); }

 private:
  // The mirror of the loop in Load: a field added here has to be read back there too, or it is
  // lost at a restart.
  static quorvel::gateway::JournalOrder Kept(const stStrategyOrder& o) {
    quorvel::gateway::JournalOrder kept;
    kept.strategy_id = o.strategy_id;
    kept.order_id = o.order_id;
    kept.broker_id = o.exchange_key;
    kept.symbol = o.symbol;
    kept.buy_sell = o.buy_sell;
    kept.open_close = o.open_close;
    kept.price = o.price;
    kept.qty = o.qty;
    kept.status = o.order_status;
    kept.status_text = o.status_msg;
    kept.filled_qty = o.trade_qty;
    kept.fill_price = o.trade_price;
    ToJournalFields(o, &kept.own_ref, &kept.detail);
    return kept;
  }

  std::shared_ptr<CLocalDatabase> db_;
  std::shared_ptr<OrderJournal> journal_;
};

}  // namespace

// An empty text is written as "-", because the reader splits at blanks and a missing word would
// shift the ones after it. Example: "SHFE 2 3 -" is 2 traded, 3 left, no trading day.
void ToJournalFields(const stStrategyOrder& o, std::string* own_ref, std::string* detail) {
  *own_ref = o.ctp_key;
  // The CTP fields the shared record has no place for, blank-separated.
  *detail = fmt::format("{} {} {} {}", o.exchange_id.empty() ? "-" : o.exchange_id, o.volume_traded,
                        o.volume_total, o.trading_day.empty() ? "-" : o.trading_day);
}

void FromJournalFields(const std::string& own_ref, const std::string& detail, stStrategyOrder* o) {
  o->ctp_key = own_ref;
  // "front.session.ref"
  const auto first = own_ref.find('.');
  // With no first dot this stays npos, so the numbers below are left as they were; the search
  // would otherwise restart from position 0.
  const auto second = first == std::string::npos ? first : own_ref.find('.', first + 1);
  if (second != std::string::npos) {
    o->front_id = Number(own_ref.substr(0, first));
    // "1.-52.7" gives front 1, session -52 and reference 7.
    o->session_id = Number(own_ref.substr(first + 1, second - first - 1));
    o->order_ref = Number(own_ref.substr(second + 1));
  }
  std::istringstream in(detail);
  std::string exchange, trading_day;
  in >> exchange >> o->volume_traded >> o->volume_total >> trading_day;
  o->exchange_id = exchange == "-" ? "" : exchange;
  o->trading_day = trading_day == "-" ? "" : trading_day;
}

std::shared_ptr<IOrderJournal> MakeSqliteOrderJournal(std::shared_ptr<CLocalDatabase> db) {
  return std::make_shared<SharedOrderJournal>(std::move(db));
}

}  // namespace quorvel::gateway::ctp
