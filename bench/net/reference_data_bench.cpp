// LoadReferenceData against an in-process data centre serving a full-size
// market: 60,000 symbols, 5,500 stocks, 30,000 plate-stock rows.
#include <benchmark/benchmark.h>
#include <grpcpp/grpcpp.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <zov/clock.h>

#include <cstdio>
#include <fstream>

#include "datacenter.grpc.pb.h"
#include "net/data_center_client.h"
#include "net/reference_data.h"

using quorvel::net::CurrentReferenceData;
using quorvel::net::PublishReferenceData;
using quorvel::net::ReferenceData;

namespace dc = datacenter;

namespace {

// Times LoadReferenceData over real gRPC calls on the loopback interface, with server and client
// in one process. The service builds its large replies once in its constructor and copies them out
// per request, so building them is not timed but copying and sending them are. Each load publishes
// its result process-wide; the benchmark reads it back through CurrentReferenceData and clears it
// by publishing null before, between and after runs. The memory counters cover the whole process,
// server replies included.
constexpr int kSymbols = 60'000;
constexpr int kStocks = 5'500;
constexpr int kPlateRows = 30'000;

class BulkDataCenter final : public dc::DataCenter::Service {
 public:
  BulkDataCenter() {
    char buf[32];
    for (int idx = 0; idx < kSymbols; ++idx) {
      auto* s = symbols_.add_symbols();
      // A third are A-shares (sh/sz), the rest other markets.
      const char* prefix = idx % 3 == 0 ? "sh" : idx % 3 == 1 ? "sz" : "hk";
      // The running index is part of the name, so all 60,000 symbols are distinct: 0 gives
      // sh000000, 1 gives sz000001, 2 gives hk000002. The size check on marketSymbolMap after the
      // loop depends on that.
      std::snprintf(buf, sizeof buf, "%s%06d", prefix, idx);
      s->set_symbol(buf);
      s->set_market(idx % 7);
      s->set_cname("示例证券名称");
      s->set_ename("Sample Security");
      s->set_decimal(2);
      s->set_lotsize(100);
      s->set_price_tick(0.01);
    }
    for (int idx = 0; idx < kStocks; ++idx) {
      auto* s = stocks_.add_stocks();
      // The number is chosen so that each stock also exists in the symbol list under the same
      // prefix. Even idx gives a multiple of 3, which is "sh" there; odd idx gives remainder 1,
      // which is "sz": idx 1 becomes sz000004. The largest number, 16498, stays below kSymbols.
      std::snprintf(buf, sizeof buf, "%s%06d", idx % 2 ? "sz" : "sh", idx * 3 + (idx % 2));
      s->set_symbol(buf);
      // Skips the two-letter prefix, so sz000004 has the code 000004.
      s->set_code(buf + 2);
      s->set_name("示例股票");
      s->set_industry("银行");
      s->set_multiple(100);
      s->set_tick(0.01);
      s->set_total_share(1e9);
    }
    for (int idx = 0; idx < kPlateRows; ++idx) {
      auto* p = plate_stocks_.add_plate_stocks();
      // 7 shares no factor with 60,000, so the 30,000 rows name 30,000 different stocks even after
      // the remainder wraps: idx 8572 gives 60004, hence sh000004. A multiplier that repeated ids
      // would break the exact plateStocksBySymbol count checked later.
      std::snprintf(buf, sizeof buf, "sh%06d", (idx * 7) % kSymbols);
      // Plate ids run from 1 to 400, with 75 rows each.
      p->set_plate_id(idx % 400 + 1);
      p->set_stock_id(buf);
      p->set_stock_desc("题材描述");
      p->set_plate_name("人工智能");
    }
    // Ids 1 to 10 all occur among the plate rows above.
    for (int idx = 1; idx <= 10; ++idx) hotspot_.add_hotspot_plates()->set_plate_id(idx);
  }
  // The stored replies are only read once the constructor is done, so handlers running on several
  // gRPC threads need no lock.
  grpc::Status GetMarketSymbols(grpc::ServerContext*, const dc::GetMarketSymbolsReq*,
                                dc::GetMarketSymbolsRsp* rsp) override {
    *rsp = symbols_;
    return grpc::Status::OK;
  }
  grpc::Status GetStocks(grpc::ServerContext*, const dc::StocksReq*, dc::StocksRsp* rsp) override {
    *rsp = stocks_;
    return grpc::Status::OK;
  }
  grpc::Status GetPlateStocks(grpc::ServerContext*, const dc::PlateStocksReq*,
                              dc::PlateStocksRsp* rsp) override {
    *rsp = plate_stocks_;
    return grpc::Status::OK;
  }
  grpc::Status GetHotspotPlates(grpc::ServerContext*, const dc::HotspotPlatesReq*,
                                dc::HotspotPlatesRsp* rsp) override {
    *rsp = hotspot_;
    return grpc::Status::OK;
  }
  // The other loaders answer empty.
  grpc::Status GetHotspotStocksRank(grpc::ServerContext*, const dc::HotspotStocksRankReq*,
                                    dc::HotspotStocksRankRsp*) override {
    // OK with an untouched reply reads as a successful empty answer. Without the override the
    // generated base class would answer UNIMPLEMENTED, and the client would see a failed call.
    return grpc::Status::OK;
  }
  grpc::Status GetProduct(grpc::ServerContext*, const dc::ProductReq*, dc::ProductRsp*) override {
    return grpc::Status::OK;
  }
  grpc::Status GetHS300Stocks(grpc::ServerContext*, const dc::HS300StocksReq*, dc::HS300StocksRsp*) override {
    return grpc::Status::OK;
  }
  grpc::Status GetInstruments(grpc::ServerContext*, const dc::GetInstrumentsReq*,
                              dc::GetInstrumentsRsp*) override {
    return grpc::Status::OK;
  }
  grpc::Status GetHotPlates(grpc::ServerContext*, const dc::PlatesReq*, dc::PlatesRsp*) override {
    return grpc::Status::OK;
  }
  grpc::Status GetZovStocks(grpc::ServerContext*, const dc::ZovStocksReq*, dc::ZovStocksRsp*) override {
    return grpc::Status::OK;
  }
  grpc::Status GetTradeTimes(grpc::ServerContext*, const dc::TradeTimesReq*, dc::TradeTimesRsp*) override {
    return grpc::Status::OK;
  }
  grpc::Status GetMainInstruments(grpc::ServerContext*, const dc::MainInstrumentsReq*,
                                  dc::MainInstrumentsRsp*) override {
    return grpc::Status::OK;
  }

 private:
  dc::GetMarketSymbolsRsp symbols_;
  dc::StocksRsp stocks_;
  dc::PlateStocksRsp plate_stocks_;
  dc::HotspotPlatesRsp hotspot_;
};

// The peak covers the whole life of the process and never falls, so a later run also reports the
// peak of the runs before it.
double MaxRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

// Takes the second field of statm, the resident page count, at 4096 bytes a page: 25,600 pages
// give 100 MB. If the file cannot be opened the result is 0.
double CurrentRssMb() {
  std::ifstream statm("/proc/self/statm");
  long pages_total = 0, pages_resident = 0;
  statm >> pages_total >> pages_resident;
  return static_cast<double>(pages_resident) * 4096.0 / (1024.0 * 1024.0);
}

void BM_LoadReferenceData(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);  // the count lines are not what is measured
  // Declared before the server so that it is destroyed after it: RegisterService keeps only a
  // pointer.
  BulkDataCenter service;
  int port = 0;
  grpc::ServerBuilder builder;
  // Port 0 lets the system pick a free port. The number is written to `port` by BuildAndStart, so
  // it must not be read earlier.
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
  builder.SetMaxSendMessageSize(512 * 1024 * 1024);
  builder.RegisterService(&service);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  CDataCenterClient client;
  client.Connect("127.0.0.1:" + std::to_string(port));
  zov::ManualClock clock;
  PublishReferenceData(nullptr);
  // Taken after the service is built, so the server's stored replies are already in this figure.
  const double rss_before_mb = CurrentRssMb();

  const bool reload = state.range(0) == 1;
  // An untimed load gives the first timed iteration something to replace.
  if (reload) LoadReferenceData(client, clock);
  for (auto _ : state) {
    // Dropping the replaced containers happens when their last reader lets go;
    // it is not part of the load.
    state.PauseTiming();
    // Holding the old data here keeps its reference count above zero during the timed load, so its
    // destruction falls to the reset() below, with the timer paused. Old and new containers
    // therefore exist side by side during the load, which the peak figure includes.
    std::shared_ptr<const ReferenceData> replaced = CurrentReferenceData();
    if (!reload) PublishReferenceData(nullptr);
    state.ResumeTiming();
    LoadReferenceData(client, clock);
    state.PauseTiming();
    replaced.reset();
    state.ResumeTiming();
  }

  // Check the answer once: a fast wrong load must not pass.
  const auto data = CurrentReferenceData();
  // Three sizes must match exactly; stockMap only has a lower bound and may hold more than the
  // 5,500 stocks sent.
  if (data->marketSymbolMap.size() != kSymbols || data->plateStocksBySymbol.size() != kPlateRows ||
      data->stockMap.size() < static_cast<size_t>(kStocks) || data->allMarketSymbolList.size() != kSymbols) {
    state.SkipWithError("reference data incomplete");
  }
  state.counters["symbols"] = static_cast<double>(data->marketSymbolMap.size());
  state.counters["stocks_after_merge"] = static_cast<double>(data->stockMap.size());
  state.counters["plate_rows"] = static_cast<double>(data->plateStocksBySymbol.size());
  state.counters["rss_before_MB"] = rss_before_mb;
  state.counters["rss_after_MB"] = CurrentRssMb();
  state.counters["peak_rss_MB"] = MaxRssMb();
  // 95,500 items per load; the ten hotspot plates are not counted.
  state.SetItemsProcessed(state.iterations() * (kSymbols + kStocks + kPlateRows));
  PublishReferenceData(nullptr);
  server->Shutdown();
}
// Arg 0: first load at start-up; 1: a reload over loaded containers (a local run).
BENCHMARK(BM_LoadReferenceData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
