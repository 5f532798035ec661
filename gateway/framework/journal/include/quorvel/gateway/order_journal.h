#pragma once
// The gateway's order journal: every strategy order as the gateway last knew
// it, the highest order id each strategy used and the fills already booked,
// per day, in a SQLite file. A gateway saves an order before it leaves for the
// broker and after every change, so a gateway started again (after a crash or
// a kill) finds what it had in flight, asks the broker about it and books each
// fill once.
//
//   auto journal = quorvel::gateway::OrderJournal::Open(dir / "journal.db", &error);
//   journal->SaveOrder(day, order);            // before the broker hears of it
//   const auto kept = journal->Load(journal->LatestDay());

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace soci {
class session;
}

namespace quorvel::gateway {

// Router order states (order_status of the order push).
enum JournalStatus : int32_t {
  kJournalSent = 0,  // left for the broker, no answer yet
  kJournalWorking = 1,
  kJournalPartFilled = 2,
  kJournalFilled = 3,
  kJournalCancelled = 5,
  kJournalFailed = 6,
};

// Filled, cancelled or failed: the broker will say nothing more about an order in it.
inline bool IsFinalOrderStatus(int32_t status) {
  return status == kJournalFilled || status == kJournalCancelled || status == kJournalFailed;
}

struct JournalOrder {
  int32_t strategy_id = 0;
  int32_t order_id = 0;
  std::string own_ref;    // the reference the gateway sent the order under
  std::string broker_id;  // the broker's id for it, once known
  std::string symbol;
  int32_t buy_sell = 0;
  int32_t open_close = 0;
  double price = 0;
  int32_t qty = 0;
  int32_t status = kJournalSent;
  std::string status_text;
  int32_t filled_qty = 0;  // fills booked so far
  double fill_price = 0;   // price of the latest booked fill
  std::string detail;      // the gateway's own fields, in its own form

  // Filled, cancelled or failed: the broker will say nothing more about it.
  bool Final() const { return IsFinalOrderStatus(status); }
};

struct JournalDay {
  int day = 0;                                // the gateway's day (CTP: the trading day yyyymmdd)
  std::vector<JournalOrder> orders;           // in the order they were first saved
  std::map<int32_t, int32_t> last_order_ids;  // strategy id → highest order id accepted
  std::vector<std::string> trade_keys;        // fills already booked
};

class OrderJournal {
 public:
  // Opens (creating) the journal in its own SQLite file; null (and `error` set) when it cannot.
  static std::shared_ptr<OrderJournal> Open(const std::filesystem::path& path, std::string* error = nullptr);
  // The journal's tables on a connection someone else owns (the gateway's settings database):
  // `session` may return null while that database is closed; every use holds `mutex`.
  static std::shared_ptr<OrderJournal> OnConnection(std::function<soci::session*()> session,
                                                    std::mutex& mutex);
  ~OrderJournal();
  OrderJournal(const OrderJournal&) = delete;
  OrderJournal& operator=(const OrderJournal&) = delete;

  // The most recent day with anything saved; 0 when the journal is empty.
  int LatestDay();
  JournalDay Load(int day);

  // Each write is durable once it returns true (a killed process keeps it);
  // false when the write failed (logged once per failure).
  bool SaveOrder(int day, const JournalOrder& order);
  bool SaveLastOrderId(int day, int32_t strategy_id, int32_t last_order_id);
  bool SaveTradeKey(int day, const std::string& key);
  // The order with a fill booked into it and the fill's trade key, both or neither.
  bool SaveFill(int day, const JournalOrder& order, const std::string& trade_key);
  // Drops every day but this one.
  bool KeepOnly(int day);
  // True once a read failed: what Load gave may lack orders, so none may be sent.
  bool ReadFailed() const;

 private:
  struct Store;
  explicit OrderJournal(std::unique_ptr<Store> store);
  template <class Work>
  bool Run(const char* what, Work&& work);

  std::unique_ptr<Store> store_;
};

// "<name>-journal-<investor id>.db" beside the gateway's configuration file.
std::filesystem::path JournalPathBeside(const std::string& config_path, const std::string& name,
                                        int32_t investor_id);

// What every gateway answers, instead of sending, an order it cannot write down.
inline constexpr const char* kJournalRefusalText = "网关无法记录订单，未下单";
// And a cancel of an order it cannot look up: the broker may still work it, so it is not
// called unknown (which would end it at the trading centre).
inline constexpr const char* kJournalCancelRefusalText = "网关无法记录订单，未撤单";

// A gateway's own journal as its start found it.
struct JournalOpening {
  std::filesystem::path path;
  std::shared_ptr<OrderJournal> journal;  // null: unusable, every order is refused
  bool created = false;                   // no file was there: the day comes from the broker alone
  bool emptied = false;                   // a file was there, of no length (cut short): as created
  std::string error;
};
JournalOpening OpenJournalBeside(const std::string& config_path, const std::string& name,
                                 int32_t investor_id);
// The one log line of an unusable journal, with the operator's way out.
std::string JournalUnusableLine(const JournalOpening& opening);
// The one log line of a journal made afresh (first start, or the old one moved aside).
std::string JournalCreatedLine(const JournalOpening& opening);

// External ids that outlive the journal: "<name>-ids-<investor id>" beside it holds the
// first id not yet handed out, so a journal moved aside leaves the ids it gave behind.
// Ids are reserved a block at a time; a killed gateway skips the rest of its block and
// never hands an id out twice.
class ExternalIdReserve {
 public:
  static constexpr int32_t kBlock = 64;
  // Null (and `error` set) when the file cannot be read or made.
  static std::shared_ptr<ExternalIdReserve> Open(const std::filesystem::path& path,
                                                 std::string* error = nullptr);
  // The first id this reserve may hand out.
  int32_t Next() const;
  // Reserves `id`; false when the file could not take it (the id must then not be used).
  bool Reserve(int32_t id);

 private:
  explicit ExternalIdReserve(std::filesystem::path path, int32_t reserved)
      : path_(std::move(path)), reserved_(reserved) {}
  bool Write(int32_t reserved);

  std::filesystem::path path_;
  mutable std::mutex mutex_;
  int32_t reserved_;  // ids below it may have been handed out
};
std::filesystem::path IdReservePathBeside(const std::string& config_path, const std::string& name,
                                          int32_t investor_id);

// An SQLite error cut to its own words: no statement, no bound values, one line.
std::string ShortJournalError(const std::string& what);
// The local date yyyymmdd: the day a gateway without a trading day of its own journals under.
int JournalLocalDay();
// The trading day yyyymmdd a Unix time journals under: the exchange's (UTC+8), where an
// evening's night session belongs to the next trading day.
int JournalTradingDay(int64_t unix_seconds);

}  // namespace quorvel::gateway
