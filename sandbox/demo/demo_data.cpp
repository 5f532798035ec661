/*
 * Turns the sandbox's JSON files into one DemoData and works out which futures contracts exist on
 * a given day. Load runs the steps of LoadFiles in a fixed order, because session sets look up
 * holiday calendars and market profiles look up session sets. The files give templates for
 * products, universes and pools; RollContracts derives the dated contracts from them and can run
 * again for another day, as the templates stay untouched. InstrumentOf, ProfileOf and MarketOf
 * then answer by symbol, falling back from exact entries to product templates or defaults.
 * Problems surface as failed results: the readers return them, and Load converts what the JSON
 * library throws.
 */
#include "sandbox/demo/demo_data.h"

#include <google/protobuf/util/json_util.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "zov/time_text.h"

namespace sandbox {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Binary mode hands the bytes on as stored. Failure is reported when the file cannot be opened; an
// empty file gives an empty string, which ReadJson then rejects as a parse error.
zov::Result<std::string> ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return zov::Result<std::string>::Fail(-1, "cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Parse exceptions become a failed result here, so the message can carry the path of the file.
// Errors thrown later, while fields are being read, reach Load and name just the folder.
zov::Result<json> ReadJson(const fs::path& path) {
  auto text = ReadText(path);
  if (!text) return text.error();
  try {
    return json::parse(*text);
  } catch (const std::exception& e) {
    return zov::Result<json>::Fail(-1, path.string() + ": " + e.what());
  }
}

// Fills a message from a JSON object by field name; keys the message lacks
// (the generator's "price", "sessions", ...) are skipped.
template <class Msg>
bool FromJson(const json& object, Msg* out, std::string* error) {
  google::protobuf::util::JsonParseOptions options;
  options.ignore_unknown_fields = true;
  // Works on a copy because bytes fields are taken out below, while the caller still needs the
  // full object for its error text and the generator's keys.
  json copy = object;
  // bytes fields hold readable text in our files, not base64.
  std::map<std::string, std::string> bytes_fields;
  // Protobuf's JSON parser would base64-decode bytes fields, so they are lifted out by descriptor
  // and set raw after the parse. The loop looks at the message's own fields, not at those of
  // nested messages.
  const auto* descriptor = out->GetDescriptor();
  for (int idx = 0; idx < descriptor->field_count(); ++idx) {
    const auto* field = descriptor->field(idx);
    if (field->type() == google::protobuf::FieldDescriptor::TYPE_BYTES && copy.contains(field->name())) {
      bytes_fields[field->name()] = copy[field->name()].template get<std::string>();
      copy.erase(field->name());
    }
  }
  // Must come before the bytes fields are set, since the parse fills the message from the JSON,
  // which no longer holds them.
  auto status = google::protobuf::util::JsonStringToMessage(copy.dump(), out, options);
  if (!status.ok()) {
    *error = status.ToString();
    return false;
  }
  for (const auto& [name, value] : bytes_fields) {
    out->GetReflection()->SetString(out, descriptor->FindFieldByName(name), value);
  }
  return true;
}

// Appends one message per array element, in file order. LoadMarkets depends on that: it pairs
// message idx with JSON element idx to read keys the message has no field for. A bad element stops
// the read, and those before it stay in `out`. A missing key arrives here as null and fails as
// "not a list".
template <class Msg>
zov::Status ReadList(const json& array, const std::string& what, std::vector<Msg>* out) {
  if (!array.is_array()) return zov::Status::Fail(-1, what + " is not a list");
  for (const auto& item : array) {
    Msg msg;
    std::string error;
    if (!FromJson(item, &msg, &error))
      return zov::Status::Fail(-1, what + ": " + error + " in " + item.dump());
    out->push_back(std::move(msg));
  }
  return zov::Status::Ok();
}

// Two-letter exchange prefix plus six digits, as in sh600000. ProfileOf uses it to choose a
// fallback profile; whether the stock is in the loaded list does not matter here.
bool IsStockSymbol(const std::string& symbol) {
  if (symbol.size() != 8) return false;
  std::string prefix = symbol.substr(0, 2);
  if (prefix != "sh" && prefix != "sz" && prefix != "bj") return false;
  return std::all_of(symbol.begin() + 2, symbol.end(), [](unsigned char c) { return std::isdigit(c); });
}

// One or two letters followed by three or four digits: rb2612 and SA605 pass, sh600000 fails on
// its six digits. Three digits are allowed for the codes with a single year digit.
bool IsFuturesSymbol(const std::string& symbol) {
  size_t letters = 0;
  while (letters < symbol.size() && std::isalpha(static_cast<unsigned char>(symbol[letters]))) ++letters;
  if (letters == 0 || letters > 2 || symbol.size() - letters < 3 || symbol.size() - letters > 4) return false;
  return std::all_of(symbol.begin() + letters, symbol.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Mixes in one byte at a time by xor and multiply; unsigned overflow wraps by definition. Unlike
// std::hash, the result is fixed by this code, so an unknown symbol gets the same made-up prices
// in each run and build.
uint64_t Hash(const std::string& text) {
  uint64_t hash = 1469598103934665603ULL;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ULL;
  return hash;
}

// A symbol's generator profile from its data-file entry, on its session set.
zov::Result<MarketProfile> ProfileFrom(const std::map<std::string, TradingSessions>& session_sets,
                                       const json& item, const std::string& default_sessions, double tick,
                                       int lot) {
  MarketProfile profile;
  // The entry's own "sessions" key wins over the caller's default. The set must already be in
  // session_sets, so LoadCalendars has to run first.
  const std::string set = item.value("sessions", default_sessions);
  auto it = session_sets.find(set);
  if (it == session_sets.end())
    return zov::Result<MarketProfile>::Fail(-1, "unknown session set \"" + set + "\"");
  profile.sessions = it->second;
  profile.base_price = item.value("price", 10.0);
  // A tick of zero, which is what an unset protobuf number reads as, falls back to 0.01, so the
  // profile's tick is always positive.
  profile.price_tick = tick > 0 ? tick : 0.01;
  profile.daily_vol = item.value("daily_vol", 0.018);
  profile.lot = item.value("lot", lot);
  profile.open_interest = item.value("open_interest", 0LL);
  return profile;
}

// A Hong Kong futures product's exchange terms from its market symbol's
// entry: its multiplier (HKD a point), tick and margin ratio.
datacenter::Instrument HkContractTerms(const datacenter::SymbolInfo& sym, const json& item) {
  datacenter::Instrument terms;
  terms.set_exchange_id("HKFE");
  // Indexing a const json needs the key to exist; the caller checks for "roll_product" before
  // calling.
  terms.set_product_id(item["roll_product"].get<std::string>());
  terms.set_instrument_name(sym.cname());
  terms.set_multiple(item.value("multiple", 1));
  // An entry without a tick gets 1 point. The margin ratio defaults to 1.0, the full contract
  // value, and is the same for long and short.
  terms.set_price_tick(sym.price_tick() > 0 ? sym.price_tick() : 1);
  terms.set_long_margin_ratio(item.value("margin_ratio", 1.0));
  terms.set_short_margin_ratio(item.value("margin_ratio", 1.0));
  return terms;
}

}  // namespace

std::string DemoData::DefaultDir() {
  // An environment variable that is set but empty counts as unset. When it has a value, that value
  // is returned without checking the folder, so a wrong path shows up as a read error in Load.
  if (const char* env = std::getenv("QUORVEL_SANDBOX_DATA"); env != nullptr && *env != '\0') return env;
  std::error_code ec;
  // The error_code overload keeps a failed link lookup from throwing; the search then moves on to
  // the source tree's folder.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path beside = exe.parent_path() / "sandbox-data";
    // Looks for users.json rather than the folder alone, so a sandbox-data folder without it is
    // passed over.
    if (fs::exists(beside / "users.json")) return beside.string();
  }
  return QUORVEL_SANDBOX_SOURCE_DATA;
}

// The loaders use at(), get() and std::stoi freely, all of which throw on missing keys, wrong
// types or non-numeric text. This is where those exceptions become a failed result, so callers
// handle one kind of error.
zov::Result<DemoData> DemoData::Load(const std::string& dir_text) {
  try {
    return LoadFiles(dir_text);
  } catch (const std::exception& e) {
    return zov::Result<DemoData>::Fail(-1, "malformed demo data in " + dir_text + ": " + e.what());
  }
}

zov::Status DemoData::LoadCalendars(const fs::path& dir, DemoData* data) {
  // Holidays, then sessions: the session sets name their calendar, the
  // instrument files their session set.
  auto holidays = ReadJson(dir / "holidays.json");
  if (!holidays) return holidays.error();
  // A missing "calendars" key reads as null, which iterates as empty: no calendars are created,
  // and a session set that names one fails below.
  for (const auto& [key, calendar] : (*holidays)["calendars"].items()) {
    std::set<int> days;
    for (const auto& [year, list] : calendar.at("days").items()) {
      for (const auto& day : list) {
        const int ymd = day.get<int>();
        // Each day is listed under its year, and the two must agree: 20250101 under "2026" is
        // refused, as is a number ParseYmd turns into 0. This catches days pasted under the wrong
        // year.
        if (std::to_string(ymd).substr(0, 4) != year || ParseYmd(std::to_string(ymd)) == 0) {
          return zov::Status::Fail(
              -1, "holidays.json: " + key + ": " + std::to_string(ymd) + " is not a date of " + year);
        }
        days.insert(ymd);
      }
    }
    // Shared and const because several session sets may point to the same calendar. Days listed
    // twice have already collapsed in the set.
    data->calendars[key] =
        std::make_shared<const HolidayCalendar>(calendar.value("name", key), std::move(days));
  }
  auto sessions = ReadJson(dir / "sessions.json");
  if (!sessions) return sessions.error();
  for (const auto& [name, set] : (*sessions)["sessions"].items()) {
    std::vector<std::string> spans = set.value("spans", std::vector<std::string>{});
    auto parsed =
        TradingSessions::Parse(spans, set.value("weekends", false), set.value("tick_interval_ms", 3000));
    if (!parsed) return zov::Status::Fail(-1, "sessions.json: " + name + ": " + parsed.message());
    // A set without "calendar" gets no holidays. One that names an unknown calendar is an error
    // rather than a set that silently trades through holidays.
    if (set.contains("calendar")) {
      auto calendar = data->calendars.find(set["calendar"].get<std::string>());
      if (calendar == data->calendars.end())
        return zov::Status::Fail(-1, "sessions.json: " + name + ": unknown calendar");
      parsed->SetHolidays(calendar->second);
    }
    data->session_sets.emplace(name, *parsed);
  }
  if (auto status = ReadList((*sessions)["trade_times"], "sessions.json trade_times", &data->trade_times);
      !status.ok())
    return status.error();

  return zov::Status::Ok();
}

zov::Status DemoData::LoadMarkets(const fs::path& dir, DemoData* data) {
  auto users = ReadJson(dir / "users.json");
  if (!users) return users.error();
  // A user may have several logins; each login id maps to its own digest. A missing user_id,
  // logins, login_id or password_digest throws and fails the load, while name and mobile default
  // to empty text.
  for (const auto& item : (*users)["users"]) {
    UserAccount user;
    user.user_id = item.at("user_id").get<int>();
    user.user_name = item.value("user_name", "");
    user.mobile = item.value("mobile", "");
    for (const auto& login : item.at("logins")) {
      user.digests[login.at("login_id").get<std::string>()] = login.at("password_digest").get<std::string>();
    }
    data->users.push_back(std::move(user));
  }

  auto stocks = ReadJson(dir / "stocks.json");
  if (!stocks) return stocks.error();
  if (auto status = ReadList((*stocks)["stocks"], "stocks.json", &data->stocks); !status.ok())
    return status.error();
  // The message gives symbol and tick, the JSON element at the same index gives price, volatility
  // and sessions. This holds because the list was empty before ReadList filled it.
  for (size_t idx = 0; idx < data->stocks.size(); ++idx) {
    auto profile =
        ProfileFrom(data->session_sets, (*stocks)["stocks"][idx], "cn_stock", data->stocks[idx].tick(), 100);
    if (!profile) return zov::Status::Fail(-1, "stocks.json: " + profile.message());
    data->profiles[data->stocks[idx].symbol()] = *profile;
  }
  data->hs300 = (*stocks).value("hs300", std::vector<std::string>{});
  data->zov_pool = (*stocks).value("zov_pool", std::vector<std::string>{});

  auto futures = ReadJson(dir / "futures.json");
  if (!futures) return futures.error();
  if (auto status = ReadList((*futures)["products"], "futures.json products", &data->products); !status.ok())
    return status.error();
  std::vector<datacenter::Instrument> templates;
  if (auto status = ReadList((*futures)["templates"], "futures.json templates", &templates); !status.ok())
    return status.error();
  // Sessions are stated per product, yet profiles are built per template, so the products are
  // walked first and their set names kept for the template loop.
  std::map<std::string, std::string> product_sessions;
  for (const auto& item : (*futures)["products"]) {
    const std::string id = item.at("product_id");
    product_sessions[id] = item.value("sessions", "cn_futures_day");
    // Braces fill ProductRoll in member order: months, expire_day, czce, name. Reordering that
    // struct would break this line. A product without "months" is kept, but RollContracts lists
    // nothing for it.
    data->product_rolls_[id] = {item.value("months", std::vector<int>{}), item.value("expire_day", 15),
                                item.value("exchange_id", "") == "CZCE", item.value("product_name", id)};
  }
  for (size_t idx = 0; idx < templates.size(); ++idx) {
    const auto& inst = templates[idx];
    auto profile = ProfileFrom(data->session_sets, (*futures)["templates"][idx],
                               product_sessions[inst.product_id()], inst.price_tick(), 1);
    if (!profile)
      return zov::Status::Fail(-1, "futures.json " + inst.product_id() + ": " + profile.message());
    // Keyed by product id, so a second template for the same product replaces the first.
    data->product_templates_[inst.product_id()] = {inst, *profile};
  }

  auto symbols = ReadJson(dir / "market_symbols.json");
  if (!symbols) return symbols.error();
  if (auto status = ReadList((*symbols)["symbols"], "market_symbols.json", &data->market_symbols);
      !status.ok())
    return status.error();
  for (size_t idx = 0; idx < data->market_symbols.size(); ++idx) {
    const auto& sym = data->market_symbols[idx];
    const json& item = (*symbols)["symbols"][idx];
    auto profile = ProfileFrom(data->session_sets, item, "round_the_clock", sym.price_tick(),
                               std::max(1, sym.lotsize()));
    if (!profile)
      return zov::Status::Fail(-1, "market_symbols.json " + sym.symbol() + ": " + profile.message());
    // A Hong Kong futures entry has no fixed symbol, so its profile is held in hk_rolls_ until
    // RollContracts names the month. The entry is remembered by index: market_symbols must keep
    // its order afterwards.
    if (item.contains("roll_product")) {
      data->hk_rolls_.push_back({idx, item["roll_product"].get<std::string>(), item.value("expire_day", 28),
                                 *profile, HkContractTerms(sym, item)});
    } else {
      // emplace leaves an existing profile alone, so a symbol already loaded from stocks.json
      // keeps its stock profile.
      data->profiles.emplace(sym.symbol(), *profile);
    }
  }

  return zov::Status::Ok();
}

zov::Status DemoData::LoadPlatesAndNews(const fs::path& dir, DemoData* data) {
  auto plates = ReadJson(dir / "plates.json");
  if (!plates) return plates.error();
  if (auto status = ReadList((*plates)["plates"], "plates.json plates", &data->plates); !status.ok())
    return status.error();
  if (auto status = ReadList((*plates)["plate_stocks"], "plates.json plate_stocks", &data->plate_stocks);
      !status.ok())
    return status.error();
  if (auto status =
          ReadList((*plates)["hotspot_plates"], "plates.json hotspot_plates", &data->hotspot_plates);
      !status.ok())
    return status.error();
  data->hotspot_rank = (*plates).value("hotspot_rank", std::vector<std::string>{});
  // The named copy is needed: items() refers to the object it is called on, and a temporary from
  // value() would be gone before the loop body ran.
  const json hk_plates = plates->value("hk_plate_stocks", json::object());
  for (const auto& [id, list] : hk_plates.items()) {
    // The file's keys are numbers as text; a key that std::stoi cannot read throws and fails the
    // load.
    data->hk_plate_stocks[std::stoi(id)] = list.get<std::vector<std::string>>();
  }
  const json zndp = plates->value("zndp_pools", json::object());
  for (const auto& [type, lists] : zndp.items()) {
    datacenter::GetZndpStocksRsp pool;
    // Copies the symbols of one numbered list into its repeated field. A list the file leaves out
    // stays empty.
    auto fill = [&](const char* key, auto* field) {
      for (const auto& symbol : lists.value(key, std::vector<std::string>{}))
        field->Add()->set_symbol(symbol);
    };
    fill("1", pool.mutable_zndp_stocks1());
    fill("2", pool.mutable_zndp_stocks2());
    fill("3", pool.mutable_zndp_stocks3());
    fill("4", pool.mutable_zndp_stocks4());
    // Stored as a template; the public zndp_pools is filled from it when contracts are rolled.
    data->zndp_templates_[type] = pool;
  }

  auto news = ReadJson(dir / "news.json");
  if (!news) return news.error();
  if (auto status = ReadList((*news)["news"], "news.json", &data->news); !status.ok()) return status.error();
  const json xdxr = news->value("xdxr", json::object());
  for (const auto& [symbol, records] : xdxr.items()) {
    std::vector<datacenter::StockXdxrRecord> list;
    if (auto status = ReadList(records, "news.json xdxr " + symbol, &list); !status.ok())
      return status.error();
    data->xdxr[symbol] = std::move(list);
  }

  return zov::Status::Ok();
}

zov::Result<DemoData> DemoData::LoadFiles(const std::string& dir_text) {
  const fs::path dir(dir_text);
  DemoData data;
  // The order is fixed: LoadMarkets resolves session names that LoadCalendars has stored. The
  // first failing step ends the load.
  for (auto step : {&DemoData::LoadCalendars, &DemoData::LoadMarkets, &DemoData::LoadPlatesAndNews}) {
    if (auto status = step(dir, &data); !status.ok()) return status.error();
  }
  auto defaults = ReadJson(dir / "strategy_defaults.json");
  if (!defaults) return defaults.error();
  for (const auto& [market, list] : (*defaults)["universe"].items()) {
    data.default_universe[std::stoi(market)] = list.get<std::vector<std::string>>();
  }
  // Keeps the universes as the file has them, before the roll below rewrites symbols in
  // default_universe. Each later roll starts again from this copy.
  data.universe_templates_ = data.default_universe;
  auto code = ReadText(dir / "default_strategy.py");
  if (!code) return code.error();
  data.default_strategy_code = *code;
  // Comes last because the roll reads products, templates, market symbols, universes and pools.
  // The offset is added before dividing by 86400 so that the day changes at the exchange's
  // midnight, not at UTC midnight.
  data.RollContracts(CivilFromDays((std::time(nullptr) + zov::kExchangeUtcOffsetSeconds) / 86400));
  return data;
}

namespace {

// "rb2612" -> {"rb", "2612"}; empty when the code is not letters then digits.
std::pair<std::string, std::string> SplitContract(const std::string& code) {
  // Splits at the first non-letter. Digits alone or letters alone give an empty pair, and so does
  // a mixed tail such as "rb26x2".
  size_t letters = 0;
  while (letters < code.size() && std::isalpha(static_cast<unsigned char>(code[letters]))) ++letters;
  if (letters == 0 || letters == code.size()) return {};
  for (size_t idx = letters; idx < code.size(); ++idx) {
    if (!std::isdigit(static_cast<unsigned char>(code[idx]))) return {};
  }
  return {code.substr(0, letters), code.substr(letters)};
}

// Futures month codes, January to December, indexed by month - 1: H at index 2 is March, Z at
// index 11 is December.
constexpr char kHkMonthLetters[] = "FGHJKMNQUVXZ";

// Whether `symbol` is a month of the Hong Kong product, as HSIZ6 of HSI.
bool IsHkMonthOf(const std::string& product, const std::string& symbol) {
  // Product, one month letter, one year digit. For HSI, HSIZ6 matches, while HSI2612 is too long.
  return symbol.size() == product.size() + 2 && symbol.compare(0, product.size(), product) == 0 &&
         std::strchr(kHkMonthLetters, symbol[product.size()]) != nullptr &&
         std::isdigit(static_cast<unsigned char>(symbol.back()));
}

}  // namespace

// Rebuilds the contract lists from the templates for one day, so it may be called repeatedly and
// with earlier dates. Profiles of mainland months from previous rolls stay in `profiles`; the
// renamed Hong Kong entries drop their old symbol. Product order in the lists follows the map, by
// product id.
void DemoData::RollContracts(int today) {
  instruments.clear();
  main_instruments.clear();
  second_main_instruments.clear();
  std::map<std::string, std::string> nearest;  // product -> its main contract
  const int year = today / 10000;
  const int month = today / 100 % 100;
  for (const auto& [product, roll] : product_rolls_) {
    auto found = product_templates_.find(product);
    // Products with no template or no months are left out of `nearest` too, so universe and pool
    // symbols of theirs stay as written.
    if (found == product_templates_.end() || roll.months.empty()) continue;
    std::vector<datacenter::Instrument> listed;
    // Walks up to 36 calendar months from the current one and stops at two contracts. Even a
    // product with one listed month a year gets both.
    for (int ahead = 0; ahead < 36 && listed.size() < 2; ++ahead) {
      // Counting months from zero carries the year. From November 2026, ahead = 2 gives 10 + 2 =
      // 12, so y = 2026 + 1 and m = 12 % 12 + 1 = 1: January 2027.
      const int y = year + (month - 1 + ahead) / 12;
      const int m = (month - 1 + ahead) % 12 + 1;
      if (std::find(roll.months.begin(), roll.months.end(), m) == roll.months.end()) continue;
      const int expire = y * 10000 + m * 100 + roll.expire_day;
      // A contract expiring today is already skipped. With expiry day 15, on 20270115 the January
      // contract is gone; on 20270114 it is still the main one.
      if (expire <= today) continue;
      char digits[8];
      // January 2027 becomes "701" with one year digit and "2701" with two.
      if (roll.czce) {
        std::snprintf(digits, sizeof digits, "%d%02d", y % 10, m);
      } else {
        std::snprintf(digits, sizeof digits, "%02d%02d", y % 100, m);
      }
      datacenter::Instrument inst = found->second.instrument;
      inst.set_instrument_id(product + digits);
      inst.set_instrument_name(roll.name + digits);
      inst.set_expire_date(std::to_string(expire));
      profiles[inst.instrument_id()] = found->second.profile;
      listed.push_back(std::move(inst));
    }
    if (listed.empty()) continue;
    // The ids are copied here before the loop below moves the contracts out of `listed`. listed[0]
    // is the earlier month because the walk goes forward in time.
    main_instruments.push_back(listed[0].instrument_id());
    nearest[product] = listed[0].instrument_id();
    if (listed.size() > 1) second_main_instruments.push_back(listed[1].instrument_id());
    for (auto& inst : listed) instruments.push_back(std::move(inst));
  }
  // Hong Kong futures: the nearest month whose expiry lies after today, as HSIZ6.
  for (const auto& roll : hk_rolls_) {
    // From the expiry day on, the next month is used. On 20261228 with expiry day 28, m wraps to
    // 1, and as 1 < 12 the year becomes 2027, so HSI gives HSIF7.
    const int m = today % 100 >= roll.expire_day ? month % 12 + 1 : month;
    const int y = m < month ? year + 1 : year;
    const std::string symbol = roll.product + kHkMonthLetters[m - 1] + std::to_string(y % 10);
    // The old symbol has to be read before set_symbol overwrites it, or its profile would linger.
    // If the month has not changed, the entry is erased and put back below.
    profiles.erase(market_symbols[roll.index].symbol());
    market_symbols[roll.index].set_symbol(symbol);
    profiles[symbol] = roll.profile;
    nearest[roll.product] = symbol;
  }
  // Default universes and market-watch pools name a product's contract: they follow the roll.
  auto follow = [&nearest](std::string& symbol) {
    const auto [letters, digits] = SplitContract(symbol);
    std::string product = letters;
    if (product.empty() && symbol.size() > 2) product = symbol.substr(0, symbol.size() - 2);  // HSIH5
    // A symbol whose product has no current contract is left as it is: sh600000 splits into "sh",
    // which is not found unless a product has that id.
    if (auto it = nearest.find(product); it != nearest.end()) symbol = it->second;
  };
  // Starts from the file's symbols instead of the last roll's results, so repeated rolls do not
  // build on each other.
  default_universe = universe_templates_;
  for (auto& [market, symbols] : default_universe) {
    for (auto& symbol : symbols) follow(symbol);
  }
  zndp_pools = zndp_templates_;
  for (auto& [type, pool] : zndp_pools) {
    for (auto* list : {pool.mutable_zndp_stocks1(), pool.mutable_zndp_stocks2(), pool.mutable_zndp_stocks3(),
                       pool.mutable_zndp_stocks4()}) {
      for (auto& entry : *list) follow(*entry.mutable_symbol());
    }
  }
}

std::optional<datacenter::Instrument> DemoData::InstrumentOf(const std::string& symbol) const {
  // Listed contracts are checked first because theirs are the entries with an expiry date set for
  // the current roll.
  for (const auto& inst : instruments) {
    if (inst.instrument_id() == symbol) return inst;
  }
  // A Hong Kong month (HSIZ6) is served by name with its product's terms;
  // it stays off the listed contracts, which are the mainland's.
  for (const auto& roll : hk_rolls_) {
    if (!IsHkMonthOf(roll.product, symbol)) continue;
    datacenter::Instrument inst = roll.terms;
    inst.set_instrument_id(symbol);
    return inst;
  }
  // Fallback for months that are not listed now, such as an old contract in a stored order. The id
  // and name are filled in; the expiry date remains whatever the template holds.
  const auto [product, digits] = SplitContract(symbol);
  auto it = product_templates_.find(product);
  if (it == product_templates_.end()) return std::nullopt;
  datacenter::Instrument inst = it->second.instrument;
  inst.set_instrument_id(symbol);
  if (auto roll = product_rolls_.find(product); roll != product_rolls_.end()) {
    inst.set_instrument_name(roll->second.name + digits);
  }
  return inst;
}

// Goes from the most specific source to the least: an exact symbol, a mainland product, a Hong
// Kong month, then a profile made up from the symbol's form. The made-up numbers come from the
// hash, so asking twice gives the same answer.
MarketProfile DemoData::ProfileOf(const std::string& symbol) const {
  if (auto it = profiles.find(symbol); it != profiles.end()) return it->second;
  // Any month of a listed product trades like its product.
  if (auto it = product_templates_.find(SplitContract(symbol).first); it != product_templates_.end()) {
    return it->second.profile;
  }
  for (const auto& roll : hk_rolls_) {
    if (IsHkMonthOf(roll.product, symbol)) return roll.profile;
  }
  MarketProfile profile;
  const uint64_t hash = Hash(symbol);
  auto sessions_of = [&](const char* name) {
    auto it = session_sets.find(name);
    // Covers data without the named set, for instance a DemoData that was never loaded, with a
    // full-day span.
    return it != session_sets.end() ? it->second : *TradingSessions::Parse({"00:00-24:00"}, false, 5000);
  };
  if (IsStockSymbol(symbol)) {
    profile.sessions = sessions_of("cn_stock");
    // Prices run from 5.00 to 49.99: a remainder of 1234 gives 5 + 12.34 = 17.34. Tick and lot
    // keep the MarketProfile defaults.
    profile.base_price = 5.0 + static_cast<double>(hash % 4500) / 100.0;
  } else if (IsFuturesSymbol(symbol)) {
    profile.sessions = sessions_of("cn_futures_day");
    // Whole prices from 1000 to 5999, which fit the tick of 1; open interest lies between 100000
    // and 299999.
    profile.base_price = 1000.0 + static_cast<double>(hash % 5000);
    profile.price_tick = 1.0;
    profile.lot = 1;
    profile.open_interest = 100000 + static_cast<int64_t>(hash % 200000);
  } else {
    profile.sessions = sessions_of("round_the_clock");
    profile.base_price = 1.0 + static_cast<double>(hash % 1000) / 100.0;
    profile.price_tick = 0.0001;
    profile.lot = 1000;
  }
  return profile;
}

std::string DemoData::DefaultStrategyCode(const std::vector<std::string>& universe) const {
  // Builds Python list text: sh600000 and rb2612 give ['sh600000', 'rb2612'], and an empty
  // universe gives []. Single quotes inside a symbol are escaped so they do not end the literal
  // early.
  std::string literal = "[";
  for (size_t idx = 0; idx < universe.size(); ++idx) {
    if (idx > 0) literal += ", ";
    literal += "'";
    for (char c : universe[idx]) literal += (c == '\'') ? std::string("\\'") : std::string(1, c);
    literal += "'";
  }
  literal += "]";
  std::string code = default_strategy_code;
  const std::string marker = "__DEFAULT_UNIVERSE__";
  // Replaces the first marker; a source without one is returned unchanged.
  if (auto at = code.find(marker); at != std::string::npos) code.replace(at, marker.size(), literal);
  return code;
}

// Scans the market symbols as last rolled, so a Hong Kong future is found under its current month
// and other months return 0.
int DemoData::MarketOf(const std::string& symbol) const {
  for (const auto& info : market_symbols) {
    if (info.symbol() == symbol) return info.market();
  }
  return 0;
}

}  // namespace sandbox
