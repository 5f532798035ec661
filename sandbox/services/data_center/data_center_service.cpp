/*
 * Serves the data centre's RPCs from two stores. Reference data such as stocks, contracts, news
 * and plates sits in data_, this service's own copy of the demo data, and handlers that change it
 * lock mu_ first. Records that belong to a strategy, investor or account live in the shared
 * SandboxState, where the other services of the sandbox can reach them too. The constructor
 * installs the ownership guard and registers the handlers group by group. Malformed requests fail
 * with InvalidArgument, while several handlers report a missing object inside a reply whose RPC
 * status is Ok.
 */
#include "sandbox/services/data_center/data_center_service.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "message_push.pb.h"
#include "sandbox/core/session_guard.h"
#include "sandbox/market/kline_period.h"
#include "zov/time_text.h"

namespace sandbox {
namespace dc = ::datacenter;

namespace {

// GetKLineData: seconds on the exchange's wall clock, never past now (today's
// later hours have not happened). Long ranges give their most recent part
// (1500 days, 400 for intraday bars): generating is work per tick.
RpcStatus KLinesOf(const dc::GetKLineDataReq& req, dc::GetKLineDataRsp& rsp, const MarketProfile& profile,
                   const TickGenerator& generator, const SandboxState& state) {
  if (req.symbol().empty()) return RpcStatus::InvalidArgument("symbol is empty");
  // An empty ktype means daily bars; a text that Parse refuses comes back to the caller with the
  // parser's own message.
  auto period = KLinePeriod::Parse(req.ktype().empty() ? "1d" : req.ktype());
  if (!period) return RpcStatus::InvalidArgument(period.message());
  if (req.stop_time() < req.start_time()) return RpcStatus::InvalidArgument("stop_time before start_time");
  // The request's times and the bars' timestamps are seconds on the exchange's clock, so the UTC
  // wall clock is shifted to match before they are compared.
  const int64_t now = state.clock().WallMs() / 1000 + zov::kExchangeUtcOffsetSeconds;
  const int64_t stop = req.stop_time() > 0 ? std::min(req.stop_time(), now) : now;
  const int64_t max_days = period->intraday() ? 400 : 1500;
  // The cap counts back from stop, not from now. For daily bars with start_time 0, start becomes
  // stop minus 1500 * 86400 = 129600000 seconds; a later start_time is kept as given.
  const int64_t start = std::max<int64_t>(req.start_time(), stop - max_days * 86400);
  // These seconds already carry the exchange's offset, so a plain division by 86400 yields the
  // exchange's calendar day.
  const int first = CivilFromDays(start / 86400);
  const int last = CivilFromDays(stop / 86400);
  for (const auto& bar : period->Bars(generator, req.symbol(), profile, first, last, now)) {
    // Bars are requested by whole days, so the first and last day can hold bars outside the range
    // in seconds. With a start at 10:00, that day's earlier bars are dropped here.
    if (bar.timestamp_s < start || bar.timestamp_s > stop) continue;
    auto* out = rsp.add_klinedata();
    out->set_timestamp(bar.timestamp_s);
    // open, high, low, close, volume
    for (double v : {bar.open, bar.high, bar.low, bar.close, static_cast<double>(bar.volume)}) {
      out->add_datas(static_cast<float>(v));
    }
  }
  return RpcStatus::Ok();
}

// Replaces the first element with the same key in place, so its position in the list is kept, and
// appends the item when there is none. The search is linear, and the lists here are shared, so
// callers hold mu_ around it. When one request carries a key twice, the last item stays.
template <class List, class Key>
void Upsert(List& list, const typename List::value_type& item, Key key) {
  for (auto& existing : list) {
    if (key(existing) == key(item)) {
      existing = item;
      return;
    }
  }
  list.push_back(item);
}

// Keeps the records of a scope: today, a date range, or all.
template <class Record>
std::vector<Record> InScope(const std::vector<Record>& records, int scope, const std::string& start_dt,
                            const std::string& end_dt, int64_t now_s, int64_t (*time_of)(const Record&)) {
  // Scope 0 is everything, 1 is today, and other values use the two dates. Records keep their
  // stored order in all cases.
  if (scope == 0) return records;
  int64_t from = 0, to = INT64_MAX;
  if (scope == 1) {
    // Today in China time; the wall clock is UTC.
    const int64_t local = zov::ExchangeWallSeconds(now_s);
    // Rounds down to local midnight and shifts back to UTC, the clock of the records. With an
    // offset of 28800 and now_s 100000, local is 128800, its midnight 86400, so from is 57600 and
    // to is 144000.
    from = local - local % 86400 - zov::kExchangeUtcOffsetSeconds;
    to = from + 86400;
  } else {
    const int first = ParseYmd(start_dt);
    const int last = ParseYmd(end_dt);
    // A date that parses to 0 leaves its side open, so two empty dates select from 0 up to the
    // largest time.
    if (first != 0) from = DaysFromCivil(first) * 86400 - zov::kExchangeUtcOffsetSeconds;
    // One day is added because the upper bound is exclusive: the last date counts in full, up to
    // but not including the next local midnight.
    if (last != 0) to = (DaysFromCivil(last) + 1) * 86400 - zov::kExchangeUtcOffsetSeconds;
  }
  std::vector<Record> out;
  for (const auto& record : records) {
    const int64_t t = time_of(record);
    if (t >= from && t < to) out.push_back(record);
  }
  return out;
}

int64_t OrderTime(const dc::StrategyOrder& order) {
  return order.submit_time();
}
int64_t HoldTime(const dc::StrategyHold& hold) {
  // A hold counts on the day it was closed, or on the day it was opened while it is still open.
  // One opened last week and closed today is therefore part of today's scope.
  return hold.close_time() != 0 ? hold.close_time() : hold.open_time();
}

}  // namespace

// data_ is a copy taken here, so updates through the RPCs do not reach the demo data that the
// sandbox and the other services read. The copy must come after RollContracts, as in
// Sandbox::Load, or it would list the contracts without the roll to the current date. The state,
// generator and bus are kept as pointers and must outlive this service.
DataCenterService::DataCenterService(SandboxState* state, const DemoData* demo,
                                     const TickGenerator* generator, ChannelBus* bus)
    : GrpcSandboxService("data_center", "data_center", "datacenter.DataCenter"),
      state_(state),
      generator_(generator),
      bus_(bus),
      data_(*demo) {
  SenderProofs proofs;
  // A runner writes its strategy's records with the strategy's key on the call.
  proofs.machine = [this](const CallInfo& call, const google::protobuf::Message& request,
                          const NamedObject& object) {
    // The key counts only for objects of kind strategy, and it is checked against the very id the
    // request names. For other kinds this proof returns false.
    return object.kind == OwnedKind::kStrategy && CallCarriesStrategyKey(*state_, call, request, object.id);
  };
  router_.SetOwnershipGuard(SessionOwnershipGuard(*state_, DataCentreGuardTable(), std::move(proofs)));
  RegisterReferenceRpcs();
  RegisterInstrumentRpcs();
  RegisterSymbolDataRpcs();
  RegisterMarketWatchRpcs();
  RegisterRecordRpcs();
  RegisterBacktestRpcs();
}

DataCenterService::~DataCenterService() {
  // The handlers capture this, so the server has to end before the members they use are destroyed.
  Stop();
}

// --------------------------------------------------------- reference data

void DataCenterService::RegisterReferenceRpcs() {
  router_.Unary<dc::ProductReq, dc::ProductRsp>("GetProduct",
                                                [this](const auto&, auto& rsp, const CallInfo&) {
                                                  // gRPC may run handlers on several threads at once,
                                                  // and the update calls below change these same
                                                  // lists, so the lock is held for the whole copy into
                                                  // the reply.
                                                  std::lock_guard lock(mu_);
                                                  for (const auto& p : data_.products)
                                                    *rsp.add_products() = p;
                                                  return RpcStatus::Ok();
                                                });
  router_.Unary<dc::StocksReq, dc::StocksRsp>("GetStocks", [this](const auto&, auto& rsp, const CallInfo&) {
    std::lock_guard lock(mu_);
    for (const auto& s : data_.stocks) *rsp.add_stocks() = s;
    return RpcStatus::Ok();
  });
  router_.Unary<dc::UpdateStockDetailReq, dc::UpdateStockDetailRsp>(
      "UpdateStockDetail", [this](const auto& req, auto&, const CallInfo&) {
        std::lock_guard lock(mu_);
        // Stocks are matched by symbol and replaced whole: a field left unset in the request does
        // not keep its former value.
        for (const auto& s : req.stocks())
          Upsert(data_.stocks, s, [](const dc::Stock& x) { return x.symbol(); });
        return RpcStatus::Ok();
      });
  router_.Unary<dc::UpdateStockNamesReq, dc::UpdateStockNamesRsp>(
      "UpdateStockNames", [this](const auto& req, auto&, const CallInfo&) {
        std::lock_guard lock(mu_);
        for (const auto& entry : req.entries()) {
          // The loop goes on after a match because the same code can occur in more than one
          // market, as with sh000001 and sz000001; each such stock gets the name. A code that
          // matches nothing is passed over.
          for (auto& stock : data_.stocks) {
            if (stock.code() == entry.code()) stock.set_name(entry.name());
          }
        }
        return RpcStatus::Ok();
      });
  router_.Unary<dc::HS300StocksReq, dc::HS300StocksRsp>("GetHS300Stocks",
                                                        [this](const auto&, auto& rsp, const CallInfo&) {
                                                          std::lock_guard lock(mu_);
                                                          for (const auto& s : data_.hs300) rsp.add_stocks(s);
                                                          return RpcStatus::Ok();
                                                        });
  router_.Unary<dc::UpdateHS300StocksReq, dc::UpdateHS300StocksRsp>(
      "UpdateHS300Stocks", [this](const auto& req, auto&, const CallInfo&) {
        std::lock_guard lock(mu_);
        // The request is the complete new list, not an addition, so one without symbols empties
        // it.
        data_.hs300.assign(req.symbols().begin(), req.symbols().end());
        return RpcStatus::Ok();
      });
  router_.Unary<dc::ZovStocksReq, dc::ZovStocksRsp>("GetZovStocks",
                                                    [this](const auto&, auto& rsp, const CallInfo&) {
                                                      std::lock_guard lock(mu_);
                                                      for (const auto& s : data_.zov_pool)
                                                        rsp.add_zov_stocks(s);
                                                      return RpcStatus::Ok();
                                                    });
}

void DataCenterService::RegisterInstrumentRpcs() {
  router_.Unary<dc::GetInstrumentsReq, dc::GetInstrumentsRsp>(
      "GetInstruments", [this](const auto& req, auto& rsp, const CallInfo&) {
        std::lock_guard lock(mu_);
        std::set<std::string> wanted(req.instruments().begin(), req.instruments().end());
        // Must be read before the loop, because erase shrinks the set and a fully matched request
        // would otherwise look like one without names.
        const bool all = wanted.empty();
        for (const auto& inst : data_.instruments) {
          // erase both tests for the name and ticks it off, so wanted ends up holding just the
          // names that the listed contracts did not cover. When all is true the set is empty and
          // erase is not reached.
          if (all || wanted.erase(inst.instrument_id()) != 0) *rsp.add_instruments() = inst;
        }
        // A contract asked for by name is served also when it is not listed
        // today (expired or not yet listed): its product's specification.
        for (const std::string& name : wanted) {
          // A name for which InstrumentOf has no result is left out without an error, so the reply
          // can hold fewer contracts than were asked for.
          if (auto inst = data_.InstrumentOf(name)) *rsp.add_instruments() = std::move(*inst);
        }
        return RpcStatus::Ok();
      });
  router_.Unary<dc::UpdateInstrumentsReq, dc::UpdateInstrumentsRsp>(
      "UpdateInstruments", [this](const auto& req, auto&, const CallInfo&) {
        std::lock_guard lock(mu_);
        for (const auto& inst : req.instruments()) {
          Upsert(data_.instruments, inst, [](const dc::Instrument& x) { return x.instrument_id(); });
        }
        return RpcStatus::Ok();
      });
  // Accepts the call and stores nothing; GetTradeTimes keeps answering from the demo data.
  router_.Unary<dc::UpdateProductTradingTimeReq, dc::UpdateProductTradingTimeRsp>(
      "UpdateProductTradingTime", [](const auto&, auto&, const CallInfo&) { return RpcStatus::Ok(); });
  router_.Unary<dc::TradeTimesReq, dc::TradeTimesRsp>(
      "GetTradeTimes", [this](const auto& req, auto& rsp, const CallInfo&) {
        std::lock_guard lock(mu_);
        for (const auto& t : data_.trade_times) {
          // Id 0, the protobuf default for a field left unset, selects all trading times.
          if (req.tradetime_id() == 0 || t.tradetime_id() == req.tradetime_id()) *rsp.add_tradetimes() = t;
        }
        return RpcStatus::Ok();
      });
  // The request is acknowledged but not kept, so a caller sees success and no table here changes.
  router_.Unary<dc::UpdateDepthMarketReq, dc::UpdateDepthMarketRsp>(
      "UpdateDepthMarket", [](const auto&, auto&, const CallInfo&) { return RpcStatus::Ok(); });
  router_.Unary<dc::MainInstrumentsReq, dc::MainInstrumentsRsp>(
      "GetMainInstruments", [this](const auto& req, auto& rsp, const CallInfo&) {
        std::lock_guard lock(mu_);
        if (req.seqno() != 1 && req.seqno() != 2) {
          return RpcStatus::InvalidArgument("seqno " + std::to_string(req.seqno()) + " is neither 1 nor 2");
        }
        // seqno 1 selects the main contracts and 2 the second ones; other values were refused
        // above, so the else branch can only mean 2.
        const auto& list = req.seqno() == 1 ? data_.main_instruments : data_.second_main_instruments;
        const std::set<std::string> only(req.products().begin(), req.products().end());
        const std::set<std::string> skip(req.filter_products().begin(), req.filter_products().end());
        for (const auto& id : list) {
          std::string product;
          // The product is the run of letters at the front of the contract id: "rb2510" gives
          // "rb". The case is kept, so the product filters must be written the way the ids are.
          for (char c : id) {
            if (!std::isalpha(static_cast<unsigned char>(c))) break;
            product.push_back(c);
          }
          // The exclusion list wins over the inclusion list, and an empty inclusion list lets all
          // products through. With products "rb" and "cu" and filter_products "cu", only the "rb"
          // contracts remain.
          if (skip.count(product) != 0 || (!only.empty() && only.count(product) == 0)) continue;
          rsp.add_instruments(id);
        }
        return RpcStatus::Ok();
      });
  router_.Unary<dc::UpdateMarginRateReq, dc::UpdateMarginRateRsp>(
      "UpdateMarginRate", [this](const auto& req, auto&, const CallInfo&) {
        std::lock_guard lock(mu_);
        for (auto& inst : data_.instruments) {
          // Both ratios are overwritten together, so a caller that changes one has to send the
          // other as well. An unknown contract id changes nothing and still gets Ok.
          if (inst.instrument_id() != req.instrument_id()) continue;
          inst.set_long_margin_ratio(req.long_margin_ratio());
          inst.set_short_margin_ratio(req.short_margin_ratio());
        }
        return RpcStatus::Ok();
      });
  // Commission rates have no table in this service; the call succeeds without effect.
  router_.Unary<dc::UpdateCommissionRateReq, dc::UpdateCommissionRateRsp>(
      "UpdateCommissionRate", [](const auto&, auto&, const CallInfo&) { return RpcStatus::Ok(); });
  router_.Unary<dc::UpdateSymbolInfoReq, dc::UpdateSymbolInfoRsp>(
      "UpdateSymbolInfo", [this](const auto& req, auto&, const CallInfo&) {
        std::lock_guard lock(mu_);
        for (const auto& s : req.symbols())
          Upsert(data_.market_symbols, s, [](const dc::SymbolInfo& x) { return x.symbol(); });
        return RpcStatus::Ok();
      });
  router_.Unary<dc::GetMarketSymbolsReq, dc::GetMarketSymbolsRsp>(
      "GetMarketSymbols", [this](const auto& req, auto& rsp, const CallInfo&) {
        std::lock_guard lock(mu_);
        for (const auto& s : data_.market_symbols) {
          // Both -1 and 0 ask for all markets, so a request that leaves the field unset gets the
          // full list.
          if (req.market() == -1 || req.market() == 0 || s.market() == req.market()) *rsp.add_symbols() = s;
        }
        return RpcStatus::Ok();
      });
}

// ------------------------------------------- bars, finance, dividends, news

void DataCenterService::RegisterSymbolDataRpcs() {
  router_.Unary<dc::GetKLineDataReq, dc::GetKLineDataRsp>(
      "GetKLineData", [this](const auto& req, auto& rsp, const CallInfo&) {
        // Bars are not stored anywhere: they are generated on each call from the symbol's market
        // profile, so there is no matching update call.
        return KLinesOf(req, rsp, data_.ProfileOf(req.symbol()), *generator_, *state_);
      });
  router_.Unary<dc::GetStockFinanceReq, dc::GetStockFinanceRsp>(
      "GetStockFinance", [this](const auto& req, auto& rsp, const CallInfo&) {
        std::lock_guard lock(mu_);
        rsp.set_symbol(req.symbol());
        rsp.set_market(req.market());
        rsp.set_code(req.code());
        for (const auto& s : data_.stocks) {
          // A stock matches by symbol or, if the request has a code, by code alone. The first
          // match in list order answers the call. The test for an empty code keeps a request
          // without one from matching stocks that have no code either.
          if (s.symbol() != req.symbol() && (req.code().empty() || s.code() != req.code())) continue;
          auto* info = rsp.mutable_info();
          info->set_zongguben(s.total_share());
          info->set_liutongguben(s.float_share());
          info->set_zhuyingshouru(s.revenue());
          info->set_jinglirun(s.net_profit());
          // The demo stocks carry a single profit figure, so both profit fields of the reply get
          // the same value.
          info->set_shuihoulirun(s.net_profit());
          info->set_meigujingzichan(s.s_fa_bps());
          // Derived instead of stored: the per-share value times the total shares, so 5.0 per
          // share and 1000 shares give 5000.
          info->set_jingzichan(s.s_fa_bps() * s.total_share());
          info->set_ipo_date(static_cast<uint32_t>(ParseYmd(s.open_date())));
          info->set_updated_date(20241231);
          return RpcStatus::Ok();
        }
        // The RPC itself succeeds; the miss is told by err_code and err_msg, and info stays unset.
        // Callers must look at err_code before they read the figures.
        rsp.set_err_code(404);
        rsp.set_err_msg("未找到 " + req.symbol() + " 的财务数据");
        return RpcStatus::Ok();
      });
  router_.Unary<dc::GetStockXdxrReq, dc::GetStockXdxrRsp>(
      "GetStockXdxr", [this](const auto& req, auto& rsp, const CallInfo&) {
        std::lock_guard lock(mu_);
        rsp.set_symbol(req.symbol());
        rsp.set_market(req.market());
        rsp.set_code(req.code());
        // substr accepts symbols shorter than two characters, and an empty one yields an empty
        // prefix, which then counts as not an A-share.
        const std::string prefix = req.symbol().substr(0, 2);
        if (prefix != "sh" && prefix != "sz" && prefix != "bj") {
          // The flag lets a caller tell "not covered", as for hk00700, from a covered stock that
          // simply has no records; the latter gets an empty list with the flag unset.
          rsp.set_skipped_non_ashare(true);
          return RpcStatus::Ok();
        }
        if (auto it = data_.xdxr.find(req.symbol()); it != data_.xdxr.end()) {
          for (const auto& r : it->second) *rsp.add_records() = r;
        }
        return RpcStatus::Ok();
      });
  router_.Unary<dc::GetNewsBySymbolReq, dc::GetNewsBySymbolRsp>(
      "GetNewsBySymbol", [this](const auto& req, auto& rsp, const CallInfo&) {
        std::lock_guard lock(mu_);
        rsp.set_symbol(req.symbol());
        if (req.symbol().empty()) {
          rsp.set_err_code(3);
          rsp.set_err_msg("symbol 不能为空");
          return RpcStatus::Ok();
        }
        std::vector<dc::NewsItem> items;
        for (const auto& n : data_.news) {
          if (n.symbol() != req.symbol()) continue;
          // The bound is exclusive: with before_time 1000 an item published at 999 is kept and one
          // at 1000 is not. Zero or less means no bound.
          if (req.before_time() > 0 && n.publish_time() >= req.before_time()) continue;
          if (req.category() != 0 && n.category() != req.category()) continue;
          items.push_back(n);
        }
        // Newest first. The sort works on the copied items, so the stored order is untouched, and
        // being stable it keeps that order among items with equal times.
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return a.publish_time() > b.publish_time(); });
        const size_t limit = req.limit() > 0 ? static_cast<size_t>(req.limit()) : 30;
        // Has to be computed before the resize below, after which the size can no longer exceed
        // the limit. With 31 matches and no limit given, 30 are returned and has_more is true.
        rsp.set_has_more(items.size() > limit);
        if (items.size() > limit) items.resize(limit);
        for (auto& n : items) *rsp.add_items() = n;
        return RpcStatus::Ok();
      });
  router_.Unary<dc::UpsertNewsBySymbolReq, dc::UpsertNewsBySymbolRsp>(
      "UpsertNewsBySymbol", [this](const auto& req, auto& rsp, const CallInfo&) {
        std::lock_guard lock(mu_);
        rsp.set_symbol(req.symbol());
        // Replacing clears the symbol's stored news first, even when the request then brings no
        // items. With 5 items stored in all and 3 left afterwards, deleted is 2.
        if (req.replace()) {
          const auto before = data_.news.size();
          std::erase_if(data_.news, [&](const dc::NewsItem& n) { return n.symbol() == req.symbol(); });
          rsp.set_deleted(static_cast<int>(before - data_.news.size()));
        }
        int upserted = 0, skipped = 0;
        // Taken by value because the empty fields are filled in below, and the request itself is
        // const.
        for (auto item : req.items()) {
          if (item.title().empty()) {
            ++skipped;
            continue;
          }
          // An item's own symbol and source take precedence; the request's values only fill gaps.
          // An item may thus be filed under a symbol other than the request's.
          if (item.symbol().empty()) item.set_symbol(req.symbol());
          if (item.source().empty()) item.set_source(req.source());
          // The id alone is the key, over the news of all symbols, so an item with a known id
          // replaces the stored one even if that belonged to another symbol.
          Upsert(data_.news, item, [](const dc::NewsItem& x) { return x.id(); });
          ++upserted;
        }
        rsp.set_upserted(upserted);
        rsp.set_skipped(skipped);
        return RpcStatus::Ok();
      });
}

// ------------------------------------------------- plates, hot spots, pools

void DataCenterService::RegisterMarketWatchRpcs() {
  router_.Unary<dc::HotspotStocksRankReq, dc::HotspotStocksRankRsp>(
      "GetHotspotStocksRank", [this](const auto& req, auto& rsp, const CallInfo&) {
        std::lock_guard lock(mu_);
        rsp.set_trade_date(req.trade_date());
        int rank = 1;
        // The rank is the position in the stored list, counted from 1. The date is only echoed
        // back; the same list answers for each trade_date.
        for (const auto& symbol : data_.hotspot_rank) {
          auto* entry = rsp.add_hotspot_stocks();
          entry->set_rank_id(rank++);
          entry->set_symbol(symbol);
        }
        return RpcStatus::Ok();
      });
  router_.Unary<dc::PlatesReq, dc::PlatesRsp>("GetHotPlates",
                                              [this](const auto&, auto& rsp, const CallInfo&) {
                                                std::lock_guard lock(mu_);
                                                for (const auto& p : data_.plates) *rsp.add_plates() = p;
                                                return RpcStatus::Ok();
                                              });
  router_.Unary<dc::PlateStocksReq, dc::PlateStocksRsp>("GetPlateStocks",
                                                        [this](const auto&, auto& rsp, const CallInfo&) {
                                                          std::lock_guard lock(mu_);
                                                          for (const auto& p : data_.plate_stocks)
                                                            *rsp.add_plate_stocks() = p;
                                                          return RpcStatus::Ok();
                                                        });
  router_.Unary<dc::HotspotPlatesReq, dc::HotspotPlatesRsp>("GetHotspotPlates",
                                                            [this](const auto&, auto& rsp, const CallInfo&) {
                                                              std::lock_guard lock(mu_);
                                                              for (const auto& p : data_.hotspot_plates)
                                                                *rsp.add_hotspot_plates() = p;
                                                              return RpcStatus::Ok();
                                                            });
  router_.Unary<dc::HKPlateStocksReq, dc::HKPlateStocksRsp>(
      "GetHKPlateStocks", [this](const auto& req, auto& rsp, const CallInfo&) {
        std::lock_guard lock(mu_);
        rsp.set_plate_id(req.plate_id());
        // An unknown plate yields the echoed id and an empty list, not an error.
        if (auto it = data_.hk_plate_stocks.find(req.plate_id()); it != data_.hk_plate_stocks.end()) {
          for (const auto& s : it->second) rsp.add_plate_stocks(s);
        }
        return RpcStatus::Ok();
      });
  router_.Unary<dc::UserStocksReq, dc::UserStocksRsp>(
      "GetUserStocks", [this](const auto& req, auto& rsp, const CallInfo&) {
        // The id is echoed but does not influence the list, which is the same for all users.
        rsp.set_user_id(req.user_id());
        std::lock_guard lock(mu_);
        // Every user starts with the pool's first stocks as a watchlist.
        for (size_t idx = 0; idx < data_.zov_pool.size() && idx < 10; ++idx)
          rsp.add_user_stocks(data_.zov_pool[idx]);
        return RpcStatus::Ok();
      });
  router_.Unary<dc::PublishZndpStocksReq, dc::PublishZndpStocksRsp>(
      "PublishZndpStocks", [this](const auto& req, auto&, const CallInfo&) {
        // Pools of this type belong to one strategy and are kept whole with its records in the
        // shared state. Pools of other types are common to all callers and are filed in data_
        // under the type's name.
        if (req.zndp_type() == "stgyzndp") {
          state_->UpdateRecords(req.strategy_id(), [&](StrategyRecords& r) { r.zndp_pool = req; });
          return RpcStatus::Ok();
        }
        // The reply message doubles as the storage format, so GetZndpStocks can return a stored
        // pool with a single assignment. It is filled before the lock is taken, which keeps the
        // locked part short.
        dc::GetZndpStocksRsp pool;
        *pool.mutable_zndp_stocks1() = req.zndp_stocks1();
        *pool.mutable_zndp_stocks2() = req.zndp_stocks2();
        *pool.mutable_zndp_stocks3() = req.zndp_stocks3();
        *pool.mutable_zndp_stocks4() = req.zndp_stocks4();
        std::lock_guard lock(mu_);
        // The latest publication replaces the whole pool of its type; lists missing from the
        // request become empty.
        data_.zndp_pools[req.zndp_type()] = pool;
        return RpcStatus::Ok();
      });
  router_.Unary<dc::GetZndpStocksReq, dc::GetZndpStocksRsp>(
      "GetZndpStocks", [this](const auto& req, auto& rsp, const CallInfo&) {
        // Must branch on the same type as PublishZndpStocks, or a strategy's pool would be looked
        // for in the wrong store.
        if (req.zndp_type() == "stgyzndp") {
          auto pool = state_->Records(req.strategy_id()).zndp_pool;
          if (pool) {
            *rsp.mutable_zndp_stocks1() = pool->zndp_stocks1();
            *rsp.mutable_zndp_stocks2() = pool->zndp_stocks2();
            *rsp.mutable_zndp_stocks3() = pool->zndp_stocks3();
            *rsp.mutable_zndp_stocks4() = pool->zndp_stocks4();
          }
          return RpcStatus::Ok();
        }
        std::lock_guard lock(mu_);
        // A type that was not published and is not in the demo data gives an empty reply with Ok.
        if (auto it = data_.zndp_pools.find(req.zndp_type()); it != data_.zndp_pools.end()) rsp = it->second;
        return RpcStatus::Ok();
      });
}

// ------------------------------------------------------ strategy records

void DataCenterService::RegisterRecordRpcs() {
  router_.Unary<dc::UpdateStrategyUniverseReq, dc::UpdateStrategyUniverseRsp>(
      "UpdateStrategyUniverse", [this](const auto& req, auto& rsp, const CallInfo&) {
        // Checked first so that no records are written for an unknown strategy; the caller learns
        // of it from error_code, as the RPC status is Ok.
        if (!state_->FindStrategy(req.strategy_id())) {
          rsp.set_error_code(404);
          return RpcStatus::Ok();
        }
        bool changed = false;
        state_->UpdateRecords(req.strategy_id(), [&](StrategyRecords& r) {
          std::vector<std::string> symbols(req.symbols().begin(), req.symbols().end());
          // Compared before the move in the next line, which gives the old list away. The
          // comparison includes the order, so the same symbols in another order count as a change
          // and are announced.
          changed = symbols != r.universe;
          r.universe = std::move(symbols);
        });
        // The strategy's watchers rebuild the pool they show.
        if (changed && bus_ != nullptr) {
          // Published after UpdateRecords has returned, so a watcher that reacts by calling
          // GetStrategyUniverse finds the new list. Sending the same list again publishes nothing,
          // which spares the watchers a needless rebuild.
          message_push::PushMessage frame;
          auto* push = frame.mutable_strategy_status_push();
          push->set_strategy_id(req.strategy_id());
          push->set_status(message_push::UPDATE_UNIVERSE);
          // Each strategy has a channel of its own: strategy 42 publishes on "stgystatus.42". The
          // frame tells that the universe changed but does not carry the symbols.
          bus_->Publish("stgystatus." + std::to_string(req.strategy_id()), frame.SerializeAsString());
        }
        return RpcStatus::Ok();
      });
  router_.Unary<dc::GetStrategyUniverseReq, dc::GetStrategyUniverseRsp>(
      "GetStrategyUniverse", [this](const auto& req, auto& rsp, const CallInfo&) {
        for (const auto& s : state_->Records(req.strategy_id()).universe) rsp.add_symbols(s);
        return RpcStatus::Ok();
      });
  router_.Unary<dc::GetStrategyLogsReq, dc::GetStrategyLogsRsp>(
      "GetStrategyLogs", [this](const auto& req, auto& rsp, const CallInfo&) {
        const auto logs = state_->Records(req.strategy_id()).logs;
        // The newest `limit` lines, oldest first.
        const size_t limit = req.limit() > 0 ? static_cast<size_t>(req.limit()) : logs.size();
        // With 5 lines and limit 2, first is 3 and the lines at 3 and 4 are returned. The size
        // check comes first because the subtraction is unsigned and would wrap around when there
        // are fewer lines than the limit.
        const size_t first = logs.size() > limit ? logs.size() - limit : 0;
        for (size_t idx = first; idx < logs.size(); ++idx) *rsp.add_logs() = logs[idx];
        return RpcStatus::Ok();
      });
  router_.Unary<dc::DeleteStrategyLogsReq, dc::DeleteStrategyLogsRsp>(
      "DeleteStrategyLogs", [this](const auto& req, auto&, const CallInfo&) {
        // Empties the log lines only; orders, positions and the strategy's other records stay.
        state_->UpdateRecords(req.strategy_id(), [](StrategyRecords& r) { r.logs.clear(); });
        return RpcStatus::Ok();
      });
  router_.Unary<dc::GetInvestorLogsReq, dc::GetInvestorLogsRsp>(
      "GetInvestorLogs", [this](const auto& req, auto& rsp, const CallInfo&) {
        const auto logs = state_->InvestorLogs(req.strategy_id());  // carries the investor id
        // Same window as in GetStrategyLogs: zero or a negative limit returns the whole log.
        const size_t limit = req.limit() > 0 ? static_cast<size_t>(req.limit()) : logs.size();
        const size_t first = logs.size() > limit ? logs.size() - limit : 0;
        for (size_t idx = first; idx < logs.size(); ++idx) *rsp.add_logs() = logs[idx];
        return RpcStatus::Ok();
      });
  router_.Unary<dc::DeleteInvestorLogsReq, dc::DeleteInvestorLogsRsp>(
      "DeleteInvestorLogs", [this](const auto& req, auto&, const CallInfo&) {
        // This request has an investor_id field of its own, unlike GetInvestorLogs, which takes
        // the id from strategy_id.
        state_->ClearInvestorLogs(req.investor_id());
        return RpcStatus::Ok();
      });
  router_.Unary<dc::GetStrategyBalanceReq, dc::GetStrategyBalanceRsp>(
      "GetStrategyBalance", [this](const auto& req, auto& rsp, const CallInfo&) {
        // Without a stored balance the field stays unset, so a caller can tell "no balance yet"
        // from a balance of zeros.
        if (auto balance = state_->Records(req.strategy_id()).balance)
          *rsp.mutable_strategy_balance() = *balance;
        return RpcStatus::Ok();
      });
  router_.Unary<dc::GetStrategyOrdersReq, dc::GetStrategyOrdersRsp>(
      "GetStrategyOrders", [this](const auto& req, auto& rsp, const CallInfo&) {
        // The state's clock decides what "today" is, not the system's, so a world that runs on a
        // test clock filters by that clock's day.
        const auto orders = InScope(state_->Records(req.strategy_id()).orders, req.scope(), req.start_dt(),
                                    req.end_dt(), state_->clock().WallMs() / 1000, &OrderTime);
        for (const auto& o : orders) *rsp.add_strategy_orders() = o;
        return RpcStatus::Ok();
      });
  router_.Unary<dc::GetStrategyPositionReq, dc::GetStrategyPositionRsp>(
      "GetStrategyPosition", [this](const auto& req, auto& rsp, const CallInfo&) {
        for (const auto& p : state_->Records(req.strategy_id()).positions) *rsp.add_strategy_positions() = p;
        return RpcStatus::Ok();
      });
  router_.Unary<dc::GetStrategyHoldsReq, dc::GetStrategyHoldsRsp>(
      "GetStrategyHolds", [this](const auto& req, auto& rsp, const CallInfo&) {
        // Filtered by HoldTime, so the day of closing decides for closed holds and the day of
        // opening for open ones.
        const auto holds = InScope(state_->Records(req.strategy_id()).holds, req.scope(), req.start_dt(),
                                   req.end_dt(), state_->clock().WallMs() / 1000, &HoldTime);
        for (const auto& h : holds) *rsp.add_strategy_holds() = h;
        return RpcStatus::Ok();
      });
  router_.Unary<dc::GetStrategyDailyPlReq, dc::GetStrategyDailyPlRsp>(
      "GetStrategyDailyPl", [this](const auto& req, auto& rsp, const CallInfo&) {
        // One copy serves both the daily list and the balance, so the two parts of the reply come
        // from the same read of the records.
        const auto records = state_->Records(req.strategy_id());
        for (const auto& d : records.daily_pl) *rsp.add_daily_pl_list() = d;
        // The cash recorded with the balance comes first, then the strategy's configured amount.
        // When neither exists, init_cash keeps its default of 0 and the call still succeeds.
        if (records.balance) {
          rsp.set_init_cash(records.balance->init_cash());
        } else if (auto strategy = state_->FindStrategy(req.strategy_id())) {
          rsp.set_init_cash(strategy->init_cash);
        }
        return RpcStatus::Ok();
      });
  router_.Unary<dc::GetLiveAccountSnapshotReq, dc::GetLiveAccountSnapshotRsp>(
      "GetLiveAccountSnapshot", [this](const auto& req, auto& rsp, const CallInfo&) {
        // has_data stays false for an account without a snapshot, which is how the caller tells a
        // missing one from an empty text.
        if (auto snapshot = state_->AccountSnapshot(req.account_id())) {
          rsp.set_has_data(true);
          rsp.set_snapshot_json(*snapshot);
        }
        return RpcStatus::Ok();
      });
}

// ------------------------------------------------------ backtest results

void DataCenterService::RegisterBacktestRpcs() {
  router_.Unary<dc::UpdateBacktestOrdersReq, dc::UpdateBacktestOrdersRsp>(
      "UpdateBacktestOrders", [this](const auto& req, auto&, const CallInfo&) {
        state_->UpdateRecords(req.strategy_id(), [&](StrategyRecords& r) {
          // assign replaces the former list, so a new backtest's orders do not mix with those of
          // the run before, and an empty request clears them. The close orders and positions below
          // work the same way.
          r.backtest_orders.assign(req.strategy_orders().begin(), req.strategy_orders().end());
        });
        return RpcStatus::Ok();
      });
  router_.Unary<dc::GetBacktestOrdersReq, dc::GetBacktestOrdersRsp>(
      "GetBacktestOrders", [this](const auto& req, auto& rsp, const CallInfo&) {
        // Returns the list exactly as last uploaded, with no scope or date filter, unlike
        // GetStrategyOrders for the live records.
        for (const auto& o : state_->Records(req.strategy_id()).backtest_orders)
          *rsp.add_strategy_orders() = o;
        return RpcStatus::Ok();
      });
  router_.Unary<dc::UpdateBacktestCloseOrdersReq, dc::UpdateBacktestCloseOrdersRsp>(
      "UpdateBacktestCloseOrders", [this](const auto& req, auto&, const CallInfo&) {
        // Written separately from the orders, so a reader that calls between two uploads of one
        // run can see new orders next to older close orders.
        state_->UpdateRecords(req.strategy_id(), [&](StrategyRecords& r) {
          r.backtest_close_orders.assign(req.strategy_close_orders().begin(),
                                         req.strategy_close_orders().end());
        });
        return RpcStatus::Ok();
      });
  router_.Unary<dc::GetBacktestCloseOrdersReq, dc::GetBacktestCloseOrdersRsp>(
      "GetBacktestCloseOrders", [this](const auto& req, auto& rsp, const CallInfo&) {
        for (const auto& h : state_->Records(req.strategy_id()).backtest_close_orders) {
          *rsp.add_strategy_close_orders() = h;
        }
        return RpcStatus::Ok();
      });
  router_.Unary<dc::UpdateBacktestPositionsReq, dc::UpdateBacktestPositionsRsp>(
      "UpdateBacktestPositions", [this](const auto& req, auto&, const CallInfo&) {
        // Kept apart from the live positions that GetStrategyPosition returns, so a backtest does
        // not disturb what a running strategy shows.
        state_->UpdateRecords(req.strategy_id(), [&](StrategyRecords& r) {
          r.backtest_positions.assign(req.strategy_positions().begin(), req.strategy_positions().end());
        });
        return RpcStatus::Ok();
      });
  router_.Unary<dc::GetBacktestPositionsReq, dc::GetBacktestPositionsRsp>(
      "GetBacktestPositions", [this](const auto& req, auto& rsp, const CallInfo&) {
        for (const auto& p : state_->Records(req.strategy_id()).backtest_positions)
          *rsp.add_strategy_positions() = p;
        return RpcStatus::Ok();
      });
  router_.Unary<dc::UpdateBacktestSummaryReq, dc::UpdateBacktestSummaryRsp>(
      "UpdateBacktestSummary", [this](const auto& req, auto&, const CallInfo&) {
        // The request message itself is stored, and GetBacktestBalance turns it into a balance
        // when asked.
        state_->UpdateRecords(req.strategy_id(), [&](StrategyRecords& r) { r.backtest_summary = req; });
        return RpcStatus::Ok();
      });
  router_.Unary<dc::GetBacktestBalanceReq, dc::GetBacktestBalanceRsp>(
      "GetBacktestBalance", [this](const auto& req, auto& rsp, const CallInfo&) {
        auto summary = state_->Records(req.strategy_id()).backtest_summary;
        // Before the first upload there is nothing to convert, so the reply leaves
        // strategy_balance unset.
        if (!summary) return RpcStatus::Ok();
        // Same numbers 1-33; the two counters move from 34/35 to 37/38.
        dc::StrategyBalance balance;
        // Works on a copy without the two counters: their numbers 34 and 35 do not mean the same
        // in StrategyBalance, so left in, they would be parsed as something else.
        dc::UpdateBacktestSummaryReq head = *summary;
        head.clear_trade_count();
        head.clear_win_count();
        // Protobuf's wire format identifies fields by number, not name, so the bytes of one
        // message can be read as the other as long as numbers and types agree. A field added to
        // either message must keep that agreement or be cleared and copied by hand like the
        // counters.
        balance.ParseFromString(head.SerializeAsString());
        balance.set_trade_count(summary->trade_count());
        balance.set_win_count(summary->win_count());
        *rsp.mutable_strategy_balance() = balance;
        return RpcStatus::Ok();
      });
  router_.Unary<dc::UpdateBacktestReturnsReq, dc::UpdateBacktestReturnsRsp>(
      "UpdateBacktestReturns", [this](const auto& req, auto&, const CallInfo&) {
        // Each timestamp belongs to the return at the same index, so lists of unequal length are
        // refused before anything is stored, and the series uploaded earlier remains.
        if (req.timestamps_size() != req.strategy_returns_size()) {
          return RpcStatus::InvalidArgument(
              "timestamps (" + std::to_string(req.timestamps_size()) + ") and strategy_returns (" +
              std::to_string(req.strategy_returns_size()) + ") differ in length");
        }
        state_->UpdateRecords(req.strategy_id(), [&](StrategyRecords& r) { r.backtest_returns = req; });
        return RpcStatus::Ok();
      });
  router_.Unary<dc::GetBacktestReturnsReq, dc::GetBacktestReturnsRsp>(
      "GetBacktestReturns", [this](const auto& req, auto& rsp, const CallInfo&) {
        auto stored = state_->Records(req.strategy_id()).backtest_returns;
        // A strategy without an uploaded series gets an empty reply with Ok, not an error.
        if (!stored) return RpcStatus::Ok();
        *rsp.mutable_daily_pl_list() = stored->daily_pl_list();
        // The fields are copied one by one because the stored message is the update request, a
        // different type from this reply.
        rsp.set_init_cash(stored->init_cash());
        *rsp.mutable_timestamps() = stored->timestamps();
        *rsp.mutable_strategy_returns() = stored->strategy_returns();
        *rsp.mutable_benchmark_returns() = stored->benchmark_returns();
        return RpcStatus::Ok();
      });
}

}  // namespace sandbox
