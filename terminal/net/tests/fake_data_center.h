#pragma once
// A data centre that serves fixed reference-data replies (empty by default).

#include <atomic>

#include "datacenter.grpc.pb.h"

namespace quorvel::net::testing {

class FakeDataCenter : public datacenter::DataCenter::Service {
 public:
  datacenter::HotspotStocksRankRsp ranking;
  datacenter::ProductRsp products;
  datacenter::GetMarketSymbolsRsp symbols;
  datacenter::StocksRsp stocks;
  datacenter::HS300StocksRsp hs300;
  datacenter::GetInstrumentsRsp instruments;
  datacenter::PlatesRsp plates;
  datacenter::PlateStocksRsp plate_stocks;
  datacenter::ZovStocksRsp zov;
  datacenter::HotspotPlatesRsp hotspot_plates;
  datacenter::TradeTimesRsp trade_times;
  datacenter::MainInstrumentsRsp mains;
  datacenter::MainInstrumentsRsp second_mains;
  std::atomic<bool> fail_market_symbols{false};
  std::string last_trade_date;

  grpc::Status GetHotspotStocksRank(grpc::ServerContext*, const datacenter::HotspotStocksRankReq* req,
                                    datacenter::HotspotStocksRankRsp* rsp) override {
    last_trade_date = req->trade_date();
    *rsp = ranking;
    return grpc::Status::OK;
  }
  grpc::Status GetProduct(grpc::ServerContext*, const datacenter::ProductReq*,
                          datacenter::ProductRsp* rsp) override {
    *rsp = products;
    return grpc::Status::OK;
  }
  grpc::Status GetMarketSymbols(grpc::ServerContext*, const datacenter::GetMarketSymbolsReq*,
                                datacenter::GetMarketSymbolsRsp* rsp) override {
    if (fail_market_symbols) return grpc::Status(grpc::StatusCode::UNAVAILABLE, "down");
    *rsp = symbols;
    return grpc::Status::OK;
  }
  grpc::Status GetStocks(grpc::ServerContext*, const datacenter::StocksReq*,
                         datacenter::StocksRsp* rsp) override {
    *rsp = stocks;
    return grpc::Status::OK;
  }
  grpc::Status GetHS300Stocks(grpc::ServerContext*, const datacenter::HS300StocksReq*,
                              datacenter::HS300StocksRsp* rsp) override {
    *rsp = hs300;
    return grpc::Status::OK;
  }
  grpc::Status GetInstruments(grpc::ServerContext*, const datacenter::GetInstrumentsReq*,
                              datacenter::GetInstrumentsRsp* rsp) override {
    *rsp = instruments;
    return grpc::Status::OK;
  }
  grpc::Status GetHotPlates(grpc::ServerContext*, const datacenter::PlatesReq*,
                            datacenter::PlatesRsp* rsp) override {
    *rsp = plates;
    return grpc::Status::OK;
  }
  grpc::Status GetPlateStocks(grpc::ServerContext*, const datacenter::PlateStocksReq*,
                              datacenter::PlateStocksRsp* rsp) override {
    *rsp = plate_stocks;
    return grpc::Status::OK;
  }
  grpc::Status GetZovStocks(grpc::ServerContext*, const datacenter::ZovStocksReq*,
                            datacenter::ZovStocksRsp* rsp) override {
    *rsp = zov;
    return grpc::Status::OK;
  }
  grpc::Status GetHotspotPlates(grpc::ServerContext*, const datacenter::HotspotPlatesReq*,
                                datacenter::HotspotPlatesRsp* rsp) override {
    *rsp = hotspot_plates;
    return grpc::Status::OK;
  }
  grpc::Status GetTradeTimes(grpc::ServerContext*, const datacenter::TradeTimesReq*,
                             datacenter::TradeTimesRsp* rsp) override {
    *rsp = trade_times;
    return grpc::Status::OK;
  }
  grpc::Status GetMainInstruments(grpc::ServerContext*, const datacenter::MainInstrumentsReq* req,
                                  datacenter::MainInstrumentsRsp* rsp) override {
    *rsp = req->seqno() == 1 ? mains : second_mains;
    return grpc::Status::OK;
  }
};

}  // namespace quorvel::net::testing
