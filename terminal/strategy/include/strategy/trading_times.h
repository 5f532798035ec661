#pragma once
// Built-in trading sessions per product or market, and the maps from each
// trading minute to the end of its bar. Bars of a minute and more are cut
// along trading minutes, not the clock: an N-minute bar is N consecutive
// trading minutes counted across session breaks.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::strategy {

// Minute end (seconds of the day) -> bar end (seconds of the day).
using SessionBarMap = std::map<int32_t, int32_t>;

// The days a market opens: the mainland's or Hong Kong's exchange calendar,
// every weekday (US stocks, forex: their holidays are not kept here), or
// every day (crypto).
enum class MarketCalendar { kMainland, kHongKong, kWeekdays, kEveryDay };

// One session preset; immutable once its preset routine has run.
class CTradingTimes {
 public:
  void SetPresetA();
  void SetPresetB();
  void SetPresetC();
  void SetPresetD();
  void SetPresetE();
  void SetPresetF();
  void SetPresetG();
  void SetPresetH();
  void SetPresetI();
  void SetPresetJ();
  void SetPresetK();  // round the clock, every day

  // Turns the session texts into seconds and minute ends; called once.
  void BuildMinuteEnds();
  // Assigns every minute end its bar end for N-minute bars; other entries of
  // `out` stay.
  void BuildBarMap(int32_t minutes_per_bar, SessionBarMap& out) const;

  const std::vector<std::pair<std::string, std::string>>& SessionTexts() const { return session_texts_; }
  const std::vector<std::pair<int32_t, int32_t>>& SessionSeconds() const { return session_seconds_; }
  const std::vector<int32_t>& MinuteEnds() const { return minute_ends_; }
  MarketCalendar Calendar() const { return calendar_; }

 private:
  void AddSession(const char* start, const char* end) { session_texts_.emplace_back(start, end); }
  void AddPresetCSessions();

  std::vector<std::pair<std::string, std::string>> session_texts_;
  std::vector<std::pair<int32_t, int32_t>> session_seconds_;
  std::vector<int32_t> minute_ends_;  // a minute that ends at midnight is 0
  MarketCalendar calendar_ = MarketCalendar::kMainland;
};

// Product or market key -> preset.
using TradingTimesTable = std::map<std::string, std::shared_ptr<CTradingTimes>>;

// Fills the eleven presets (overwriting existing keys), then the lower-case aliases.
void BuildTradingTimesTable(TradingTimesTable& table);
// Looks the key up as given, then lower-case, then upper-case; leaves `out`
// untouched when none is present.
void LookupTradingTimes(const TradingTimesTable& table, const std::string& key, int32_t minutes_per_bar,
                        SessionBarMap& out);
// The letters before the first digit of a contract code, in lower case.
std::string ContractProductPrefix(const std::string& contract);

// The market id under which the data centre lists a symbol, if it does.
using MarketIdLookup = std::function<std::optional<int32_t>(const std::string& symbol)>;
// Reads the process-wide reference data.
MarketIdLookup ReferenceDataMarketIds();

// A contract's sessions: by the data centre's market id, else its product
// code, else (Hong Kong months, HSIZ6) the product before the month letter.
struct ContractSessions {
  std::string key;                             // the market id or the product code looked up
  bool by_clock = false;                       // a market whose bars are cut by the clock (2010, 16003)
  std::shared_ptr<const CTradingTimes> times;  // null: none found
  MarketCalendar Calendar() const;
  bool Found() const { return by_clock || times != nullptr; }
};
ContractSessions FindContractSessions(const TradingTimesTable& table, const MarketIdLookup& market_ids,
                                      const std::string& symbol);

// The contract's minute-to-bar map for a period; empty below a minute, for
// the day, for markets without fixed sessions and for unknown products (the
// last logged as an error).
void FindContractTradingTimes(const TradingTimesTable& table, const MarketIdLookup& market_ids,
                              const std::string& symbol, int32_t period_seconds, SessionBarMap& out);

// The end of the session a time at `second` lies in (its start included,
// its end not), or of the next one after it; `idx` is that session's place
// in the list, whose last session closes the trading day. `end` is 0 when
// the preset has no sessions.
void FindSessionEnd(const CTradingTimes& times, int64_t second, int64_t& end, size_t& idx);
// The first session start at or after `second` on a day the market opens;
// 0 when none is within a week.
int64_t NextSessionStart(const CTradingTimes& times, int64_t second);

}  // namespace quorvel::strategy
