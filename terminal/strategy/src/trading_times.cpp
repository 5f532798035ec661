/*
 * Turns a contract's trading hours into maps from minute ends to bar ends, and finds where
 * sessions stop and start. BuildTradingTimesTable links market ids and product codes to session
 * sets; FindContractSessions picks a set for a symbol, by market id first and then by product
 * letters; FindContractTradingTimes turns that set into a bar map. A preset adds its sessions
 * before it builds the minute list, since the list is derived from them. Minute ends are seconds
 * from midnight, with midnight itself held as 0.
 */
#include "strategy/trading_times.h"

#include <spdlog/spdlog.h>
#include <zov/ascii_text.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>

#include "net/reference_data.h"
#include "strategy/backtest_holidays.h"

namespace quorvel::strategy {

using quorvel::net::CurrentReferenceData;

namespace {

constexpr int32_t kDaySeconds = 86400;

// Gives seconds after midnight: "09:15" is 9 * 3600 + 15 * 60 = 33300, and "24:00" is 86400, the
// full day.
int32_t ParseClockText(const std::string& text) {
  // "HH:MM": hours open the text, minutes start at its fourth character.
  const int32_t hours = std::atoi(text.c_str());
  const int32_t minutes = text.size() > 3 ? std::atoi(text.c_str() + 3) : 0;
  return hours * 3600 + minutes * 60;
}

// One row of the table: the member function that fills a session set, the keys that use it, and
// whether those keys share one object or get one each.
struct PresetKeys {
  void (CTradingTimes::*preset)();
  std::vector<const char*> keys;
  bool one_object_per_key;
};

}  // namespace

void CTradingTimes::AddPresetCSessions() {
  AddSession("09:00", "10:15");
  AddSession("10:30", "11:30");
  AddSession("13:30", "15:00");
}

void CTradingTimes::SetPresetA() {
  AddSession("09:30", "11:30");
  AddSession("13:00", "15:00");
  BuildMinuteEnds();
}

void CTradingTimes::SetPresetB() {
  AddSession("09:15", "11:30");
  AddSession("13:00", "15:15");
  BuildMinuteEnds();
}

void CTradingTimes::SetPresetC() {
  AddPresetCSessions();
  BuildMinuteEnds();
}

// The night session goes in first because a trading day starts the evening before, and bars are
// grouped in the order the sessions are added.
void CTradingTimes::SetPresetD() {
  AddSession("21:00", "23:00");
  AddPresetCSessions();
  BuildMinuteEnds();
}

void CTradingTimes::SetPresetE() {
  AddSession("21:00", "01:00");
  AddPresetCSessions();
  BuildMinuteEnds();
}

void CTradingTimes::SetPresetF() {
  AddSession("21:00", "02:30");
  AddPresetCSessions();
  BuildMinuteEnds();
}

void CTradingTimes::SetPresetG() {
  AddSession("09:30", "12:00");
  AddSession("13:00", "16:00");
  calendar_ = MarketCalendar::kHongKong;
  BuildMinuteEnds();
}

void CTradingTimes::SetPresetH() {
  AddSession("17:00", "03:00");
  AddSession("09:15", "12:00");
  AddSession("13:00", "16:30");
  calendar_ = MarketCalendar::kHongKong;
  BuildMinuteEnds();
}

void CTradingTimes::SetPresetI() {
  AddSession("21:30", "04:30");
  calendar_ = MarketCalendar::kWeekdays;
  BuildMinuteEnds();
}

void CTradingTimes::SetPresetJ() {
  AddSession("06:00", "05:00");
  calendar_ = MarketCalendar::kWeekdays;
  BuildMinuteEnds();
}

void CTradingTimes::SetPresetK() {
  AddSession("00:00", "24:00");
  calendar_ = MarketCalendar::kEveryDay;
  BuildMinuteEnds();
}

// Appends to both lists without clearing them, so it must run once per object, after the last
// AddSession.
void CTradingTimes::BuildMinuteEnds() {
  for (const auto& [start_text, end_text] : session_texts_) {
    session_seconds_.emplace_back(ParseClockText(start_text), ParseClockText(end_text));
  }
  for (const auto& [start, end] : session_seconds_) {
    // An end earlier than its start lies on the next day: 21:00 to 02:30 is 75600 to 9000, so the
    // stop becomes 95400 and the loop yields 330 minutes.
    const int32_t stop = start > end ? end + kDaySeconds : end;
    for (int32_t t = start; t < stop; t += 60) {
      int32_t minute_end = std::min(t + 60, stop);
      // Ends fold back into one day, so the minute after 23:59 is stored as 0, not 86400.
      if (minute_end >= kDaySeconds) minute_end -= kDaySeconds;
      minute_ends_.push_back(minute_end);
    }
  }
}

// Minutes are counted along the sessions, not by the clock, so a bar can span a break: with 09:00
// to 10:15 followed by 10:30, the third 30-minute bar takes 15 minutes from either side and ends
// at 10:45. A size below one or an empty minute list leaves out as it was.
void CTradingTimes::BuildBarMap(int32_t minutes_per_bar, SessionBarMap& out) const {
  if (minutes_per_bar < 1 || minute_ends_.empty()) return;
  const size_t count = minute_ends_.size();
  const size_t group = static_cast<size_t>(minutes_per_bar);
  int32_t bar_end = 0;
  for (size_t minute_idx = 0; minute_idx < count; ++minute_idx) {
    if (minute_idx % group == 0) {
      const size_t last = minute_idx + group - 1;
      // The last bar may be short and then ends with the last session: 225 minutes cut by 60 leave
      // 45 for the fourth bar, which ends at 15:00.
      bar_end = last < count ? minute_ends_[last] : minute_ends_[count - 1];
    }
    out[minute_ends_[minute_idx]] = bar_end;
  }
}

void BuildTradingTimesTable(TradingTimesTable& table) {
  const std::vector<PresetKeys> presets = {
      // Beijing stocks trade the mainland stock sessions too.
      {&CTradingTimes::SetPresetA, {"sh", "sz", "bj", "IC", "IF", "IH", "IM"}, false},
      {&CTradingTimes::SetPresetB, {"T", "TF", "TS", "TL"}, false},
      {&CTradingTimes::SetPresetC,
       {"AP", "CJ", "JR", "LR", "PK", "PM", "RI", "SF", "SM", "UR", "WH", "jd", "lh", "fb", "bb", "wr", "si",
        "lc", "ec"},
       false},
      {&CTradingTimes::SetPresetD,
       {"rr", "p",  "j",  "m",  "y",  "jm", "i",  "a",  "b",  "v",  "c",  "l",  "pp", "eg",
        "cs", "eb", "pg", "br", "OI", "SR", "CF", "RM", "CY", "FG", "MA", "TA", "ZC", "RS",
        "SA", "PF", "PX", "SH", "PR", "PL", "ru", "rb", "hc", "bu", "fu", "sp", "nr", "lu"},
       false},
      {&CTradingTimes::SetPresetE, {"cu", "al", "pb", "sn", "zn", "ni", "ss", "ao", "ad", "bc"}, false},
      {&CTradingTimes::SetPresetF, {"au", "ag", "sc"}, false},
      {&CTradingTimes::SetPresetG, {"2002"}, false},
      // Hong Kong futures by product too: a contract month the data centre does
      // not list (HSIZ6 next to its HSIH5) still trades the product's hours.
      {&CTradingTimes::SetPresetH, {"2000", "2006", "2015", "2010", "HSI", "MHI", "HHI"}, false},
      {&CTradingTimes::SetPresetI, {"40000"}, false},
      {&CTradingTimes::SetPresetJ, {"16003", "30001"}, true},
      {&CTradingTimes::SetPresetK, {"50001", "BTCUSDT", "ETHUSDT"}, false},
  };
  for (const auto& preset : presets) {
    std::shared_ptr<CTradingTimes> shared;
    for (const char* key : preset.keys) {
      // Keys of one preset normally point at the same object and share its minute list; the flag
      // gives the key a fresh one instead.
      if (!shared || preset.one_object_per_key) {
        shared = std::make_shared<CTradingTimes>();
        ((*shared).*preset.preset)();
      }
      table[key] = shared;
    }
  }
  // Aliases are inserted after the loop, because adding to the table while walking it could
  // disturb the iteration. "AP" gains "ap"; a lower-case form that is a key already keeps its own
  // preset.
  std::vector<std::pair<std::string, std::shared_ptr<CTradingTimes>>> aliases;
  for (const auto& [key, times] : table) {
    const std::string lower = zov::AsciiLower(key);
    if (lower != key && table.find(lower) == table.end()) aliases.emplace_back(lower, times);
  }
  for (auto& [key, times] : aliases) table.emplace(std::move(key), std::move(times));
}

namespace {

// Tries the key as written, then in lower case, then in upper case, so an exact entry wins over
// one that differs in case. Null means no form is in the table.
std::shared_ptr<CTradingTimes> FindKey(const TradingTimesTable& table, const std::string& key) {
  auto found = table.find(key);
  if (found == table.end()) {
    const std::string lower = zov::AsciiLower(key);
    if (lower != key) found = table.find(lower);
  }
  if (found == table.end()) {
    const std::string upper = zov::AsciiUpper(key);
    if (upper != key) found = table.find(upper);
  }
  return found == table.end() ? nullptr : found->second;
}

// Hong Kong contract months are a letter and a year digit after the
// product (HSIZ6): the product is the prefix without its month letter.
std::string HongKongProduct(const std::string& symbol, const std::string& prefix) {
  static constexpr std::string_view kMonthLetters = "FGHJKMNQUVXZ";
  if (prefix.size() < 2) return {};
  const size_t letters = symbol.find_first_of("0123456789");
  if (letters == std::string::npos || letters < 2) return {};
  const char month = symbol[letters - 1];
  if (kMonthLetters.find(month) == std::string_view::npos) return {};
  // "HSIZ6" has its first digit at index 4 and its month letter Z at 3, so prefix "hsiz" becomes
  // "hsi".
  return prefix.substr(0, prefix.size() - 1);
}

}  // namespace

void LookupTradingTimes(const TradingTimesTable& table, const std::string& key, int32_t minutes_per_bar,
                        SessionBarMap& out) {
  const std::shared_ptr<CTradingTimes> found = FindKey(table, key);
  if (found) found->BuildBarMap(minutes_per_bar, out);
}

// Takes the letters before the first digit, in lower case: "rb2501" gives "rb", and a symbol that
// opens with a digit gives an empty text. Other characters before that digit are skipped.
std::string ContractProductPrefix(const std::string& contract) {
  std::string prefix;
  for (char c : contract) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isdigit(byte)) break;
    if (std::isalpha(byte)) prefix.push_back(c);
  }
  return zov::AsciiLower(prefix);
}

// The returned lookup asks for the current reference data at each call. Missing data and an
// unlisted symbol look the same to the caller: no market id.
MarketIdLookup ReferenceDataMarketIds() {
  return [](const std::string& symbol) -> std::optional<int32_t> {
    const auto data = CurrentReferenceData();
    if (!data) return std::nullopt;
    const stMarketSymbolData* entry = data->FindMarketSymbol(symbol);
    if (entry == nullptr) return std::nullopt;
    return entry->market;
  };
}

ContractSessions FindContractSessions(const TradingTimesTable& table, const MarketIdLookup& market_ids,
                                      const std::string& symbol) {
  ContractSessions result;
  const std::string prefix = ContractProductPrefix(symbol);
  result.key = prefix;
  if (market_ids) {
    if (const auto market = market_ids(symbol)) result.key = std::to_string(*market);
  }
  // Markets whose sessions change with the season: cut bars by the clock.
  if (result.key == "2010" || result.key == "16003") {
    result.by_clock = true;
    return result;
  }
  result.times = FindKey(table, result.key);
  // A market without a preset falls back to the product letters, unless those were the key that
  // has just failed. The key itself stays the market id.
  if (!result.times && !prefix.empty() && prefix != result.key) result.times = FindKey(table, prefix);
  if (!result.times) {
    const std::string product = HongKongProduct(symbol, prefix);
    if (!product.empty()) result.times = FindKey(table, product);
  }
  return result;
}

MarketCalendar ContractSessions::Calendar() const {
  return times ? times->Calendar() : MarketCalendar::kWeekdays;
}

void FindContractTradingTimes(const TradingTimesTable& table, const MarketIdLookup& market_ids,
                              const std::string& symbol, int32_t period_seconds, SessionBarMap& out) {
  out.clear();
  // Periods under a minute and the day period get an empty map, without an error line.
  if (period_seconds < 60 || period_seconds == kDaySeconds) return;
  const ContractSessions sessions = FindContractSessions(table, market_ids, symbol);
  if (sessions.by_clock) return;
  if (sessions.times) sessions.times->BuildBarMap(period_seconds / 60, out);
  if (out.empty()) {
    // One line per symbol: the lookup runs for every bar series and tick.
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    // insert reports true just for a symbol's first appearance, so later failures for it stay
    // silent; the mutex guards the shared set.
    if (reported.insert(symbol).second)
      spdlog::error("期货品种{} 合约{} 找不到交易时间", sessions.key, symbol);
  }
}

namespace {
constexpr int64_t kDay = 86400;
}  // namespace

// The end of the session a tick at `second` lies in (its start included,
// its end not), or of the next one after it, over the sessions of the day
// before, of its day and of the day after; `idx` is that session's place in
// the list. A session that runs round the clock ends at each midnight.
void FindSessionEnd(const CTradingTimes& times, int64_t second, int64_t& end, size_t& idx) {
  // An end of 0 means the set has no sessions; idx is then left as the caller had it.
  end = 0;
  const int64_t day = second / kDay * kDay;
  const auto& spans = times.SessionSeconds();
  for (size_t span_idx = 0; span_idx < spans.size(); ++span_idx) {
    const auto [from, to] = spans[span_idx];
    const int64_t length = to > from ? to - from : to + kDay - from;
    // A tick at 01:00 belongs to the session that opened the evening before, so the search begins
    // one day back; the earliest end after the tick wins.
    for (int64_t base = day - kDay; base <= day + kDay; base += kDay) {
      const int64_t span_end = base + from + length;
      if (span_end > second && (end == 0 || span_end < end)) {
        end = span_end;
        idx = span_idx;
      }
    }
  }
}

// Finds the earliest session opening at or after second, on a day the market opens. 0 means none
// was found up to eight days ahead.
int64_t NextSessionStart(const CTradingTimes& times, int64_t second) {
  int64_t start = 0;
  const int64_t day = second / kDay * kDay;
  for (const auto& [from, to] : times.SessionSeconds()) {
    for (int64_t base = day; base <= day + 8 * kDay; base += kDay) {
      const int64_t span_start = base + from;
      if (span_start < second) continue;
      // A session opens on a day its market opens (a night session on the
      // evening before the trading day it belongs to).
      if (!MarketOpensOn(times.Calendar(), std::chrono::sys_days{std::chrono::days{base / kDay}})) continue;
      if (start == 0 || span_start < start) start = span_start;
      break;
    }
  }
  return start;
}

}  // namespace quorvel::strategy
