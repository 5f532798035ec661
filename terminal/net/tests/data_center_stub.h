#pragma once
// The data-centre stub the client tests drive. gMock methods only for the
// calls the tests check; every other call fails the test. The generated gMock
// stub mocks each of the service's calls three times over and takes minutes
// to compile, the longest step of the build.
#include <gmock/gmock.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include "datacenter.grpc.pb.h"

namespace quorvel::net::testing {

// Name, request and answer of each call the tests check.
#define QUORVEL_DC_CHECKED_CALLS(X)                                               \
  X(UpdateStrategyUniverse, UpdateStrategyUniverseReq, UpdateStrategyUniverseRsp) \
  X(GetStrategyUniverse, GetStrategyUniverseReq, GetStrategyUniverseRsp)          \
  X(GetStrategyLogs, GetStrategyLogsReq, GetStrategyLogsRsp)                      \
  X(GetStrategyBalance, GetStrategyBalanceReq, GetStrategyBalanceRsp)             \
  X(GetStrategyOrders, GetStrategyOrdersReq, GetStrategyOrdersRsp)                \
  X(GetStrategyHolds, GetStrategyHoldsReq, GetStrategyHoldsRsp)                   \
  X(GetStrategyDailyPl, GetStrategyDailyPlReq, GetStrategyDailyPlRsp)             \
  X(GetZndpStocks, GetZndpStocksReq, GetZndpStocksRsp)                            \
  X(GetBacktestOrders, GetBacktestOrdersReq, GetBacktestOrdersRsp)                \
  X(GetBacktestCloseOrders, GetBacktestCloseOrdersReq, GetBacktestCloseOrdersRsp) \
  X(GetBacktestBalance, GetBacktestBalanceReq, GetBacktestBalanceRsp)             \
  X(GetStockFinance, GetStockFinanceReq, GetStockFinanceRsp)                      \
  X(GetNewsBySymbol, GetNewsBySymbolReq, GetNewsBySymbolRsp)

// The service's other calls.
#define QUORVEL_DC_OTHER_CALLS(X)                                                          \
  X(GetHotspotStocksRank, HotspotStocksRankReq, HotspotStocksRankRsp)                      \
  X(GetProduct, ProductReq, ProductRsp)                                                    \
  X(GetStocks, StocksReq, StocksRsp)                                                       \
  X(UpdateInstruments, UpdateInstrumentsReq, UpdateInstrumentsRsp)                         \
  X(UpdateProductTradingTime, UpdateProductTradingTimeReq, UpdateProductTradingTimeRsp)    \
  X(GetInstruments, GetInstrumentsReq, GetInstrumentsRsp)                                  \
  X(GetHotPlates, PlatesReq, PlatesRsp)                                                    \
  X(GetPlateStocks, PlateStocksReq, PlateStocksRsp)                                        \
  X(GetZovStocks, ZovStocksReq, ZovStocksRsp)                                              \
  X(GetHotspotPlates, HotspotPlatesReq, HotspotPlatesRsp)                                  \
  X(GetKLineData, GetKLineDataReq, GetKLineDataRsp)                                        \
  X(GetTradeTimes, TradeTimesReq, TradeTimesRsp)                                           \
  X(UpdateDepthMarket, UpdateDepthMarketReq, UpdateDepthMarketRsp)                         \
  X(GetMainInstruments, MainInstrumentsReq, MainInstrumentsRsp)                            \
  X(UpdateMarginRate, UpdateMarginRateReq, UpdateMarginRateRsp)                            \
  X(UpdateCommissionRate, UpdateCommissionRateReq, UpdateCommissionRateRsp)                \
  X(GetHS300Stocks, HS300StocksReq, HS300StocksRsp)                                        \
  X(UpdateHS300Stocks, UpdateHS300StocksReq, UpdateHS300StocksRsp)                         \
  X(UpdateSymbolInfo, UpdateSymbolInfoReq, UpdateSymbolInfoRsp)                            \
  X(GetMarketSymbols, GetMarketSymbolsReq, GetMarketSymbolsRsp)                            \
  X(DeleteStrategyLogs, DeleteStrategyLogsReq, DeleteStrategyLogsRsp)                      \
  X(GetStrategyPosition, GetStrategyPositionReq, GetStrategyPositionRsp)                   \
  X(PublishZndpStocks, PublishZndpStocksReq, PublishZndpStocksRsp)                         \
  X(GetHKPlateStocks, HKPlateStocksReq, HKPlateStocksRsp)                                  \
  X(GetUserStocks, UserStocksReq, UserStocksRsp)                                           \
  X(UpdateBacktestOrders, UpdateBacktestOrdersReq, UpdateBacktestOrdersRsp)                \
  X(UpdateBacktestCloseOrders, UpdateBacktestCloseOrdersReq, UpdateBacktestCloseOrdersRsp) \
  X(UpdateBacktestPositions, UpdateBacktestPositionsReq, UpdateBacktestPositionsRsp)       \
  X(GetBacktestPositions, GetBacktestPositionsReq, GetBacktestPositionsRsp)                \
  X(UpdateBacktestSummary, UpdateBacktestSummaryReq, UpdateBacktestSummaryRsp)             \
  X(GetInvestorLogs, GetInvestorLogsReq, GetInvestorLogsRsp)                               \
  X(DeleteInvestorLogs, DeleteInvestorLogsReq, DeleteInvestorLogsRsp)                      \
  X(UpdateBacktestReturns, UpdateBacktestReturnsReq, UpdateBacktestReturnsRsp)             \
  X(GetBacktestReturns, GetBacktestReturnsReq, GetBacktestReturnsRsp)                      \
  X(UpdateStockDetail, UpdateStockDetailReq, UpdateStockDetailRsp)                         \
  X(UpdateStockNames, UpdateStockNamesReq, UpdateStockNamesRsp)                            \
  X(GetLiveAccountSnapshot, GetLiveAccountSnapshotReq, GetLiveAccountSnapshotRsp)          \
  X(GetStockXdxr, GetStockXdxrReq, GetStockXdxrRsp)                                        \
  X(UpsertNewsBySymbol, UpsertNewsBySymbolReq, UpsertNewsBySymbolRsp)

class DataCenterStub : public datacenter::DataCenter::StubInterface {
 public:
#define QUORVEL_DC_MOCK(Name, Req, Rsp)                                                                     \
  MOCK_METHOD(::grpc::Status, Name, (::grpc::ClientContext*, const ::datacenter::Req&, ::datacenter::Rsp*), \
              (override));
  QUORVEL_DC_CHECKED_CALLS(QUORVEL_DC_MOCK)
#undef QUORVEL_DC_MOCK

#define QUORVEL_DC_UNEXPECTED(Name, Req, Rsp)                                                          \
  ::grpc::Status Name(::grpc::ClientContext*, const ::datacenter::Req&, ::datacenter::Rsp*) override { \
    ADD_FAILURE() << "unexpected data-centre call " #Name;                                             \
    return ::grpc::Status(::grpc::StatusCode::UNIMPLEMENTED, #Name);                                   \
  }
  QUORVEL_DC_OTHER_CALLS(QUORVEL_DC_UNEXPECTED)
#undef QUORVEL_DC_UNEXPECTED

 private:
  // The client makes blocking calls only.
#define QUORVEL_DC_NO_ASYNC(Name, Req, Rsp)                                                  \
  ::grpc::ClientAsyncResponseReaderInterface< ::datacenter::Rsp>* Async##Name##Raw(          \
      ::grpc::ClientContext*, const ::datacenter::Req&, ::grpc::CompletionQueue*) override { \
    ADD_FAILURE() << "unexpected asynchronous data-centre call " #Name;                      \
    return nullptr;                                                                          \
  }                                                                                          \
  ::grpc::ClientAsyncResponseReaderInterface< ::datacenter::Rsp>* PrepareAsync##Name##Raw(   \
      ::grpc::ClientContext*, const ::datacenter::Req&, ::grpc::CompletionQueue*) override { \
    ADD_FAILURE() << "unexpected asynchronous data-centre call " #Name;                      \
    return nullptr;                                                                          \
  }
  QUORVEL_DC_CHECKED_CALLS(QUORVEL_DC_NO_ASYNC)
  QUORVEL_DC_OTHER_CALLS(QUORVEL_DC_NO_ASYNC)
#undef QUORVEL_DC_NO_ASYNC
};

}  // namespace quorvel::net::testing
