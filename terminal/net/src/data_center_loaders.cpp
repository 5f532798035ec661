// The reference-data loaders: one bulk call each, entries moved into the
// container once.
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <initializer_list>

#include "call_unary.h"
#include "detail/service_links.h"
#include "net/data_center_client.h"

namespace dc = datacenter;
using quorvel::net::detail::CallUnary;
using quorvel::net::detail::kNotConnected;
using Stub = dc::DataCenter::StubInterface;

namespace {

// Sizes are counted in bytes and the limit itself passes: a code of 64 bytes is kept, one of 65 is
// refused.
constexpr size_t kMaxCodeBytes = 64;    // a symbol, product or exchange code
// A common Chinese character takes 3 bytes in UTF-8, so 1024 bytes hold 341 of them.
constexpr size_t kMaxNameBytes = 1024;  // a name or a description

// Entries of one reply refused for a text no field holds; told once per reply.
class OverlongTexts {
 public:
  // Only the pointer is kept, so the label must outlive the object; the loaders pass string
  // literals. A loader that checks its texts makes one object after its call has succeeded, and
  // asks Refuse about an entry before moving strings out of it.
  explicit OverlongTexts(const char* reply) : reply_(reply) {}
  // Runs when the loader returns, after its loop, so 500 refused entries give one warning with the
  // count 500 and not 500 lines.
  ~OverlongTexts() {
    if (refused_ > 0) spdlog::warn("{}应答中 {} 条记录的代码或名称过长，已拒绝", reply_, refused_);
  }
  // Stops at the first text over its limit, so an entry with several overlong texts counts once.
  // True means the caller has to skip the entry. The strings are only read, and no pointer to them
  // is kept after the call.
  bool Refuse(std::initializer_list<const std::string*> codes,
              std::initializer_list<const std::string*> names = {}) {
    for (const std::string* code : codes) {
      if (code->size() > kMaxCodeBytes) return Refused();
    }
    for (const std::string* name : names) {
      if (name->size() > kMaxNameBytes) return Refused();
    }
    return false;
  }

 private:
  // Answers true so that Refuse can count the entry and return in one statement.
  bool Refused() {
    ++refused_;
    return true;
  }
  const char* reply_;
  int refused_ = 0;
};

}  // namespace

// Judges the terms and logs nothing; what to do with the message is left to the caller. A tick of
// 0.2, a multiplier of 300 and margins of 0.12 pass. A margin written as the percentage 12 fails,
// because ratios end at 1, and so does a tick of 0.
zov::Status quorvel::net::CheckInstrumentTerms(const stInstrumentData& instrument) {
  // Infinity is greater than 0, so the comparison alone would let it through; NaN fails both
  // tests.
  const bool tick_ok = std::isfinite(instrument.price_tick) && instrument.price_tick > 0;
  const bool multiplier_ok = instrument.multiplier >= 1 && instrument.multiplier <= 1'000'000;
  // Both ends are accepted, so a margin ratio of exactly 0 or exactly 1 passes.
  auto margin_ok = [](double ratio) { return std::isfinite(ratio) && ratio >= 0 && ratio <= 1; };
  if (tick_ok && multiplier_ok && margin_ok(instrument.long_margin_ratio) &&
      margin_ok(instrument.short_margin_ratio)) {
    return zov::Status::Ok();
  }
  // One message carries all four values, since the test above does not record which of them
  // failed.
  return zov::Status::Fail(
      22, fmt::format("合约 {} 的交易参数无效（最小变动价位 {}，合约乘数 {}，保证金率 {}/{}），已拒绝",
                      instrument.symbol, instrument.price_tick, instrument.multiplier,
                      instrument.long_margin_ratio, instrument.short_margin_ratio));
}

// Adds one element to each vector per kept entry, in reply order. Element k of one matches element
// k of the other as long as both had the same length on entry; neither is cleared here.
int CDataCenterClient::GetHotspotStocksRank(const std::string& trade_date,
                                            std::vector<HotspotStockData>& ranking,
                                            std::vector<std::string>& symbols) {
  auto link = Snapshot();
  // A caller that gets 0 can't tell a missing link or a failed call from an empty reply.
  if (!link) return 0;
  dc::HotspotStocksRankReq req;
  req.set_trade_date(trade_date);
  auto rsp = CallUnary(link, &Stub::GetHotspotStocksRank, req, bulk_timeout_ms_);
  if (!rsp) return 0;
  OverlongTexts overlong("热点股票");
  for (auto& s : *rsp->mutable_hotspot_stocks()) {
    if (overlong.Refuse({&s.symbol()})) continue;
    // The symbol has to be copied here, because the next line moves it out of the reply.
    ranking.push_back({s.rank_id(), s.symbol()});
    symbols.push_back(std::move(*s.mutable_symbol()));
  }
  // Counts the entries of the reply, refused ones included: 100 entries with 2 refused return 100
  // and add 98.
  return rsp->hotspot_stocks_size();
}

// Merges the reply into the map. A product already there is overwritten, one the reply lacks
// stays, and of two entries with the same product_id the later wins.
int CDataCenterClient::GetProduct(std::map<std::string, stProductData>& products) {
  auto link = Snapshot();
  if (!link) return 0;
  auto rsp = CallUnary(link, &Stub::GetProduct, dc::ProductReq(), bulk_timeout_ms_);
  if (!rsp) return 0;
  OverlongTexts overlong("品种");
  for (auto& p : *rsp->mutable_products()) {
    if (overlong.Refuse({&p.product_id(), &p.exchange_id()}, {&p.product_name()})) continue;
    // The id serves as key and as field, so it is copied; the strings needed only once are moved.
    stProductData& out = products[p.product_id()];
    out.product_id = p.product_id();
    out.product_name = std::move(*p.mutable_product_name());
    out.exchange_id = std::move(*p.mutable_exchange_id());
    out.multiple = p.multiple();
    out.tick = p.tick();
  }
  return rsp->products_size();
}

// The market only goes into the request. Entries are not filtered by it here, and each record
// takes the market its own entry states.
int CDataCenterClient::GetMarketSymbols(int market, std::map<std::string, stMarketSymbolData>& symbols) {
  auto link = Snapshot();
  if (!link) return 0;
  dc::GetMarketSymbolsReq req;
  req.set_market(market);
  auto rsp = CallUnary(link, &Stub::GetMarketSymbols, req, bulk_timeout_ms_);
  if (!rsp) return 0;
  OverlongTexts overlong("市场代码");
  for (auto& s : *rsp->mutable_symbols()) {
    if (overlong.Refuse({&s.symbol()}, {&s.cname(), &s.ename()})) continue;
    // Finds the existing record or creates one. A field added to the struct must be assigned below
    // too, or a reloaded record keeps its old value.
    stMarketSymbolData& out = symbols[s.symbol()];
    out.market = s.market();
    out.symbol = s.symbol();
    out.cname = std::move(*s.mutable_cname());
    out.ename = std::move(*s.mutable_ename());
    out.decimal = s.decimal();
    out.trade_time = s.trade_time();
    out.lotsize = s.lotsize();
    out.price_tick = s.price_tick();
  }
  return rsp->symbols_size();
}

// Keyed by symbol, with code as a separate field. Both are held to the code limit, name and
// industry to the longer one.
int CDataCenterClient::GetStocks(std::map<std::string, stStocks>& stocks) {
  auto link = Snapshot();
  if (!link) return 0;
  auto rsp = CallUnary(link, &Stub::GetStocks, dc::StocksReq(), bulk_timeout_ms_);
  if (!rsp) return 0;
  OverlongTexts overlong("股票");
  for (auto& s : *rsp->mutable_stocks()) {
    if (overlong.Refuse({&s.symbol(), &s.code()}, {&s.name(), &s.industry()})) continue;
    stStocks& out = stocks[s.symbol()];
    out.symbol = s.symbol();
    out.code = std::move(*s.mutable_code());
    out.name = std::move(*s.mutable_name());
    out.industry = std::move(*s.mutable_industry());
    out.multiple = s.multiple();
    out.tick = s.tick();
    out.total_share = s.total_share();
    out.float_share = s.float_share();
    out.s_fa_bps = s.s_fa_bps();
    out.s_fa_eps_basic = s.s_fa_eps_basic();
    out.equity_roe = s.equity_roe();
  }
  return rsp->stocks_size();
}

// Appends in reply order and neither clears the list nor removes duplicates, so a second call with
// the same vector adds the symbols again.
int CDataCenterClient::GetHS300Stocks(std::vector<std::string>& list) {
  auto link = Snapshot();
  if (!link) return 0;
  auto rsp = CallUnary(link, &Stub::GetHS300Stocks, dc::HS300StocksReq(), bulk_timeout_ms_);
  if (!rsp) return 0;
  OverlongTexts overlong("沪深300");
  for (auto& s : *rsp->mutable_stocks()) {
    if (!overlong.Refuse({&s})) list.push_back(std::move(s));
  }
  return rsp->stocks_size();
}

// Passes an empty name list, so the request carries no instrument names; all checks are those of
// the overload below.
int CDataCenterClient::GetInstruments(std::map<std::string, stInstrumentData>& instruments,
                                      std::map<std::string, std::string>* refused) {
  return GetInstruments({}, instruments, refused);
}

// An entry must pass two checks: its text lengths, then its trading terms. Only a failure of the
// second is written to refused, under the symbol and with the reason; overlong entries are just
// counted in the warning.
int CDataCenterClient::GetInstruments(const std::vector<std::string>& names,
                                      std::map<std::string, stInstrumentData>& instruments,
                                      std::map<std::string, std::string>* refused) {
  auto link = Snapshot();
  if (!link) return 0;
  dc::GetInstrumentsReq req;
  for (const std::string& name : names) req.add_instruments(name);
  auto rsp = CallUnary(link, &Stub::GetInstruments, req, bulk_timeout_ms_);
  if (!rsp) return 0;
  OverlongTexts overlong("合约");
  for (auto& i : *rsp->mutable_instruments()) {
    if (overlong.Refuse({&i.instrument_id(), &i.exchange_id(), &i.product_id()}, {&i.instrument_name()}))
      continue;
    // Built as a local first, so that nothing reaches the map before the terms have been checked.
    stInstrumentData in;
    in.symbol = i.instrument_id();
    in.name = std::move(*i.mutable_instrument_name());
    in.product_class = i.product_class();
    in.exchange = std::move(*i.mutable_exchange_id());
    in.product = std::move(*i.mutable_product_id());
    in.multiplier = i.multiple();
    in.price_tick = i.price_tick();
    in.long_margin_ratio = i.long_margin_ratio();
    in.short_margin_ratio = i.short_margin_ratio();
    // Terms a run cannot price with stay out: the contract is then missing, and told.
    if (const zov::Status terms = quorvel::net::CheckInstrumentTerms(in); !terms.ok()) {
      spdlog::error("{}", terms.message());
      // The map is optional: with a null pointer the refusal is still logged.
      if (refused != nullptr) (*refused)[in.symbol] = terms.message();
      continue;
    }
    // The key is copied from in.symbol before the assignment moves the record, so the symbol is
    // still intact when it is looked up.
    instruments[in.symbol] = std::move(in);
  }
  return rsp->instruments_size();
}

// Keyed by plate_id; a later entry with the same id replaces the earlier one.
int CDataCenterClient::GetHotPlates(std::map<int32_t, stPlateData>& plates) {
  auto link = Snapshot();
  if (!link) return 0;
  auto rsp = CallUnary(link, &Stub::GetHotPlates, dc::PlatesReq(), bulk_timeout_ms_);
  if (!rsp) return 0;
  for (auto& p : *rsp->mutable_plates()) {
    // The values are matched by position, so their order must follow the fields of stPlateData.
    plates[p.plate_id()] = {p.plate_id(), std::move(*p.mutable_plate_name()),
                            std::move(*p.mutable_plate_desc()), std::move(*p.mutable_title()),
                            std::move(*p.mutable_summary())};
  }
  return rsp->plates_size();
}

// Fills two indexes from one reply: plate to stock ids, and stock id to the full record. Multimaps
// keep duplicates, so loading twice into the same containers doubles the entries.
int CDataCenterClient::GetPlateStocks(std::multimap<int32_t, std::string>& by_plate,
                                      std::multimap<std::string, stPlateStockData>& by_symbol) {
  auto link = Snapshot();
  if (!link) return 0;
  auto rsp = CallUnary(link, &Stub::GetPlateStocks, dc::PlateStocksReq(), bulk_timeout_ms_);
  if (!rsp) return 0;
  spdlog::info("题材股票池: {}", rsp->plate_stocks_size());
  for (auto& p : *rsp->mutable_plate_stocks()) {
    // multimap::insert places equal keys after the existing ones: reply order is kept.
    by_plate.emplace(p.plate_id(), p.stock_id());
    // A separate copy, because the same call below moves stock_id into the record and the order in
    // which arguments are evaluated is not fixed.
    std::string key = p.stock_id();
    by_symbol.emplace(std::move(key),
                      stPlateStockData{p.plate_id(), std::move(*p.mutable_plate_name()),
                                       std::move(*p.mutable_stock_id()), std::move(*p.mutable_stock_desc())});
  }
  return rsp->plate_stocks_size();
}

int CDataCenterClient::GetZovStocks(std::vector<std::string>& list) {
  auto link = Snapshot();
  if (!link) return 0;
  auto rsp = CallUnary(link, &Stub::GetZovStocks, dc::ZovStocksReq(), bulk_timeout_ms_);
  if (!rsp) return 0;
  OverlongTexts overlong("股票池");
  for (auto& s : *rsp->mutable_zov_stocks()) {
    if (!overlong.Refuse({&s})) list.push_back(std::move(s));
  }
  return rsp->zov_stocks_size();
}

// Only the ids are taken, in reply order, and appended to what the vector holds.
int CDataCenterClient::GetHotspotPlates(std::vector<int32_t>& plate_ids) {
  auto link = Snapshot();
  if (!link) return 0;
  auto rsp = CallUnary(link, &Stub::GetHotspotPlates, dc::HotspotPlatesReq(), bulk_timeout_ms_);
  if (!rsp) return 0;
  for (const auto& p : rsp->hotspot_plates()) plate_ids.push_back(p.plate_id());
  return rsp->hotspot_plates_size();
}

// Returns -1 for a failed call, so that 0 means a reply without entries.
int CDataCenterClient::GetTradeTimes(std::map<int32_t, stTradeTimeData>& trade_times) {
  auto link = Snapshot();
  dc::TradeTimesReq req;
  req.set_tradetime_id(0);
  auto rsp = CallUnary(link, &Stub::GetTradeTimes, req, bulk_timeout_ms_);
  if (!rsp) {
    spdlog::error("call GetTradeTimes error");
    return -1;
  }
  for (auto& t : *rsp->mutable_tradetimes()) {
    trade_times[t.tradetime_id()] = {t.tradetime_id(), t.utc(), std::move(*t.mutable_tradetimes())};
  }
  spdlog::info("加载交易时间, 个数={}", rsp->tradetimes_size());
  return rsp->tradetimes_size();
}

// Appends the kept codes in reply order. Failure is -1 here as well, and the list is then
// unchanged.
int CDataCenterClient::GetMainInstruments(int seqno, const std::vector<std::string>& products,
                                          const std::vector<std::string>& filter_products,
                                          std::vector<std::string>& list) {
  auto link = Snapshot();
  dc::MainInstrumentsReq req;
  req.set_seqno(seqno);
  for (const auto& p : products) req.add_products(p);
  for (const auto& p : filter_products) req.add_filter_products(p);
  auto rsp = CallUnary(link, &Stub::GetMainInstruments, req, bulk_timeout_ms_);
  if (!rsp) {
    spdlog::error("失败");
    return -1;
  }
  OverlongTexts overlong("主力合约");
  for (auto& s : *rsp->mutable_instruments()) {
    if (!overlong.Refuse({&s})) list.push_back(std::move(s));
  }
  return rsp->instruments_size();
}
