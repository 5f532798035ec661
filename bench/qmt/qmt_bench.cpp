// The QMT order road (router create -> order core -> Redis -> the QMT-side
// stand-in -> Redis -> order core -> Filled push) over a local redis-server,
// with an empty and a 5,000-entry order-track document; and one snapshot
// mapping (60 account keys, 200 positions of 40 keys).
#include <benchmark/benchmark.h>
#include <hiredis/hiredis.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "investor.pb.h"
#include "quorvel/gateway/qmt/snapshot_mapping.h"
#include "quorvel/gateway/router_core/redis_bridge.h"
#include "quorvel/gateway/router_core/strategy_center.h"
#include "sandbox/qmt/qmt_stand_in.h"

namespace {

using quorvel::gateway::router_core::AttachRedisBridge;
using quorvel::gateway::router_core::CRedisBridge;
using quorvel::gateway::router_core::CStrategyCenter;

void SeedTrack(int port, int entries) {
  if (entries == 0) return;
  nlohmann::json document = nlohmann::json::object();
  for (int i = 1; i <= entries; ++i) {
    document[std::to_string(i)] = {{"strategy_id", 1},
                                   {"order_id", i},
                                   {"symbol", "sh600000"},
                                   {"quantity", 100},
                                   {"price", 10.5},
                                   {"direction", "买入"},
                                   {"last_published_status", "Filled"}};
  }
  const std::string text = document.dump();
  redisContext* peer = redisConnect("127.0.0.1", port);
  freeReplyObject(redisCommand(peer, "SET ruze:order_track %b", text.data(), text.size()));
  redisFree(peer);
}

void BM_OrderRoad(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);
  const int track_entries = static_cast<int>(state.range(0));
  const int orders = 500;
  double orders_per_s = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sandbox::qmt::RedisServerChild redis;
    if (!redis.Start(0).ok()) {
      state.SkipWithError("redis-server did not start");
      break;
    }
    SeedTrack(redis.port(), track_entries);
    sandbox::qmt::StandInOptions options;
    options.port = redis.port();
    sandbox::qmt::QmtStandIn stand_in(options);
    if (!stand_in.Start().ok()) {
      state.SkipWithError("stand-in did not start");
      break;
    }
    auto core = std::make_shared<CStrategyCenter>();
    std::atomic<int> filled{0};
    core->SetPushSender([&](const investor::PushMessage& frame) {
      if (frame.has_order_push() && frame.order_push().order_status() == 3) ++filled;
    });
    auto link = std::make_shared<int>(1);
    core->OnUserLoginRsp(link, investor::UserLoginRsp());
    auto bridge = std::make_shared<CRedisBridge>(core);
    if (!bridge->Init("127.0.0.1", redis.port(), "", options.channel_in, options.channel_out, "").ok()) {
      state.SkipWithError("bridge did not connect");
      break;
    }
    AttachRedisBridge(*core, bridge);
    bridge->Start();
    while (!bridge->subscribed()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state.ResumeTiming();

    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= orders; ++i) {
      investor::CreateOrderReq request;
      request.set_strategy_id(3);
      request.set_order_id(i);
      request.set_symbol("600000");
      request.set_buy_sell('B');
      request.set_price(10.5);
      request.set_qty(100);
      core->CreateOrder(link, request);
    }
    const auto deadline = start + std::chrono::seconds(120);
    while (filled < orders && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    if (filled != orders) {
      state.SkipWithError("not every order came back filled");
      break;
    }
    orders_per_s = orders / seconds;
    bridge->Stop();
    core->Stop();
    state.ResumeTiming();
  }
  state.counters["orders_per_s"] = orders_per_s;
}
BENCHMARK(BM_OrderRoad)->Arg(0)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string BigSnapshot() {
  nlohmann::json account = nlohmann::json::object();
  for (int k = 0; k < 57; ++k) account["m_dExtraField" + std::to_string(k)] = k * 1.5;
  account["m_dAvailable"] = 1000.5;
  account["m_dMarketValue"] = 2000.0;
  account["m_dBalance"] = 3000.5;
  nlohmann::json positions = nlohmann::json::array();
  for (int p = 0; p < 200; ++p) {
    nlohmann::json position = nlohmann::json::object();
    for (int k = 0; k < 32; ++k) position["m_nExtra" + std::to_string(k)] = k;
    position["m_strInstrumentID"] = std::to_string(600000 + p);
    position["m_strInstrumentName"] = "股票" + std::to_string(p);
    position["m_strExchangeName"] = "上交所";
    position["m_nVolume"] = 100 + p;
    position["m_nCanUseVolume"] = 100;
    position["m_dOpenPrice"] = 10.0;
    position["m_dLastPrice"] = 10.5;
    position["m_dPositionProfit"] = 50.0;
    positions.push_back(position);
  }
  return nlohmann::json{
      {"account_id", "310000001"}, {"account", nlohmann::json::array({account})}, {"positions", positions}}
      .dump();
}

void BM_SnapshotMapping(benchmark::State& state) {
  const std::string snapshot = BigSnapshot();
  for (auto _ : state) {
    const auto view = quorvel::gateway::qmt::MapSnapshot(snapshot);
    if (!view.positions || view.positions->size() != 200 || view.funds->cells[1] != "3000.50" ||
        (*view.positions)[0].cells[1] != "股票0") {
      state.SkipWithError("wrong mapping");
      break;
    }
    benchmark::DoNotOptimize(view);
  }
}
BENCHMARK(BM_SnapshotMapping)->Unit(benchmark::kMillisecond);

}  // namespace
