// The reference-data loaders: one bulk call each, entries moved into the
// container once.
#include <spdlog/spdlog.h>

#include "call_unary.h"
#include "detail/service_links.h"
#include "net/data_center_client.h"

namespace dc = datacenter;
using quorvel::net::detail::CallUnary;
using quorvel::net::detail::kNotConnected;
using Stub = dc::DataCenter::StubInterface;

int CDataCenterClient::GetHotspotStocksRank(const std::string& trade_date,
                                            std::vector<HotspotStockData>& ranking,
                                            std::vector<std::string>& symbols) {
  auto link = Snapshot();
  if (!link) return 0;
  dc::HotspotStocksRankReq req;
  req.set_trade_date(trade_date);
  auto rsp = CallUnary(link, &Stub::GetHotspotStocksRank, req, bulk_timeout_ms_);
  if (!rsp) return 0;
  for (auto& s : *rsp->mutable_hotspot_stocks()) {
    ranking.push_back({s.rank_id(), s.symbol()});
    symbols.push_back(std::move(*s.mutable_symbol()));
  }
  return rsp->hotspot_stocks_size();
}

int CDataCenterClient::GetProduct(std::map<std::string, stProductData>& products) {
  auto link = Snapshot();
  if (!link) return 0;
  auto rsp = CallUnary(link, &Stub::GetProduct, dc::ProductReq(), bulk_timeout_ms_);
  if (!rsp) return 0;
  for (auto& p : *rsp->mutable_products()) {
    stProductData& out = products[p.product_id()];
    out.product_id = p.product_id();
    out.product_name = std::move(*p.mutable_product_name());
    out.exchange_id = std::move(*p.mutable_exchange_id());
    out.multiple = p.multiple();
    out.tick = p.tick();
  }
  return rsp->products_size();
}

int CDataCenterClient::GetMarketSymbols(int market, std::map<std::string, stMarketSymbolData>& symbols) {
  auto link = Snapshot();
  if (!link) return 0;
  dc::GetMarketSymbolsReq req;
  req.set_market(market);
  auto rsp = CallUnary(link, &Stub::GetMarketSymbols, req, bulk_timeout_ms_);
  if (!rsp) return 0;
  for (auto& s : *rsp->mutable_symbols()) {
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

int CDataCenterClient::GetStocks(std::map<std::string, stStocks>& stocks) {
  auto link = Snapshot();
  if (!link) return 0;
  auto rsp = CallUnary(link, &Stub::GetStocks, dc::StocksReq(), bulk_timeout_ms_);
  if (!rsp) return 0;
  for (auto& s : *rsp->mutable_stocks()) {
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

int CDataCenterClient::GetHS300Stocks(std::vector<std::string>& list) {
  auto link = Snapshot();
  if (!link) return 0;
  auto rsp = CallUnary(link, &Stub::GetHS300Stocks, dc::HS300StocksReq(), bulk_timeout_ms_);
  if (!rsp) return 0;
  for (auto& s : *rsp->mutable_stocks()) list.push_back(std::move(s));
  return rsp->stocks_size();
}

int CDataCenterClient::GetInstruments(std::map<std::string, stInstrumentData>& instruments) {
  return GetInstruments({}, instruments);
}

int CDataCenterClient::GetInstruments(const std::vector<std::string>& names,
                                      std::map<std::string, stInstrumentData>& instruments) {
  auto link = Snapshot();
  if (!link) return 0;
  dc::GetInstrumentsReq req;
  for (const std::string& name : names) req.add_instruments(name);
  auto rsp = CallUnary(link, &Stub::GetInstruments, req, bulk_timeout_ms_);
  if (!rsp) return 0;
  for (auto& i : *rsp->mutable_instruments()) {
    stInstrumentData& out = instruments[i.instrument_id()];
    out.symbol = i.instrument_id();
    out.name = std::move(*i.mutable_instrument_name());
    out.product_class = i.product_class();
    out.exchange = std::move(*i.mutable_exchange_id());
    out.product = std::move(*i.mutable_product_id());
    out.multiplier = i.multiple();
    out.price_tick = i.price_tick();
    out.long_margin_ratio = i.long_margin_ratio();
    out.short_margin_ratio = i.short_margin_ratio();
  }
  return rsp->instruments_size();
}

int CDataCenterClient::GetHotPlates(std::map<int32_t, stPlateData>& plates) {
  auto link = Snapshot();
  if (!link) return 0;
  auto rsp = CallUnary(link, &Stub::GetHotPlates, dc::PlatesReq(), bulk_timeout_ms_);
  if (!rsp) return 0;
  for (auto& p : *rsp->mutable_plates()) {
    plates[p.plate_id()] = {p.plate_id(), std::move(*p.mutable_plate_name()),
                            std::move(*p.mutable_plate_desc()), std::move(*p.mutable_title()),
                            std::move(*p.mutable_summary())};
  }
  return rsp->plates_size();
}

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
  for (auto& s : *rsp->mutable_zov_stocks()) list.push_back(std::move(s));
  return rsp->zov_stocks_size();
}

int CDataCenterClient::GetHotspotPlates(std::vector<int32_t>& plate_ids) {
  auto link = Snapshot();
  if (!link) return 0;
  auto rsp = CallUnary(link, &Stub::GetHotspotPlates, dc::HotspotPlatesReq(), bulk_timeout_ms_);
  if (!rsp) return 0;
  for (const auto& p : rsp->hotspot_plates()) plate_ids.push_back(p.plate_id());
  return rsp->hotspot_plates_size();
}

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
  for (auto& s : *rsp->mutable_instruments()) list.push_back(std::move(s));
  return rsp->instruments_size();
}
