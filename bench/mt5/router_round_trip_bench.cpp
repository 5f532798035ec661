// Router creates -> order core -> bridge pipe -> a child answering "Filled"
// -> reader -> order core -> router pushes.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "investor.pb.h"
#include "quorvel/gateway/mt5/mt5_trade_channel.h"
#include "quorvel/gateway/router_core/strategy_center.h"
#include "tolmarx/event_bus/queued_event_bus.h"

namespace {

using quorvel::gateway::mt5::Mt5ChannelOptions;
using quorvel::gateway::mt5::Mt5TradeChannel;

// Answers every order line at once, as a bridge over an instant broker would.
constexpr const char* kEchoBridge = R"(import json, sys
out = sys.stdout
for line in sys.stdin:
    command = json.loads(line)
    if command.get("action") in ("buy", "sell"):
        lots = command.get("quantity", 0) / 100.0
        out.write('@MT5:{"type":"order_status","external_id":%d,"status":"Filled","qmt_order_id":"T%d",'
                  '"quantity":%s,"filled_qty":%s,"price":%s}\n'
                  % (command["external_id"], command["external_id"], lots, lots, command["price"]))
        out.flush()
    elif command.get("action") == "shutdown":
        break
)";

constexpr int kOrders = 100'000;

void BM_RouterRoundTrip(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);
  const std::string dir =
      std::filesystem::temp_directory_path() / ("quorvel-mt5-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/mt5_bridge.py") << kEchoBridge;
  std::ofstream(dir + "/mt5-gateway.yml") << "strategy_router: {enabled: true, server: 'ws://127.0.0.1:9'}\n"
                                          << "mt5: {poll_interval: 60}\n";
  double signals_per_s = 0;
  double round_trips_per_s = 0;
  for (auto _ : state) {
    Mt5ChannelOptions options;
    options.executable_dir = dir;
    Mt5TradeChannel channel(options);
    tolmarx::event_bus::QueuedEventBus bus;
    if (!channel.Start(nullptr, &bus, dir + "/mt5-gateway.yml", nullptr, 0)) {
      state.SkipWithError("bridge did not start");
      break;
    }
    auto core = channel.router_core();
    std::atomic<int> filled{0};
    core->SetPushSender([&](const investor::PushMessage& frame) {
      if (frame.has_order_push() && frame.order_push().order_status() == 3) filled.fetch_add(1);
    });
    auto connection = std::make_shared<int>(1);
    core->OnUserLoginRsp(connection, investor::UserLoginRsp());

    investor::CreateOrderReq request;
    request.set_strategy_id(12);
    request.set_symbol("EURUSD");
    request.set_buy_sell('B');
    request.set_price(1.085);
    request.set_qty(10);
    request.set_order_type("MKT");
    const auto started = std::chrono::steady_clock::now();
    for (int order_id = 1; order_id <= kOrders; ++order_id) {
      request.set_order_id(order_id);
      core->CreateOrder(connection, request);
      if (order_id % 1000 == 0) bus.Pump();  // the window would drain these
    }
    const auto written = std::chrono::steady_clock::now();
    while (filled.load() < kOrders && std::chrono::steady_clock::now() - written < std::chrono::seconds(60)) {
      bus.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto done = std::chrono::steady_clock::now();
    if (filled.load() != kOrders || !core->ActiveOrders().empty()) {
      state.SkipWithError("not every order came back filled");
      break;
    }
    signals_per_s = kOrders / std::chrono::duration<double>(written - started).count();
    round_trips_per_s = kOrders / std::chrono::duration<double>(done - started).count();
    state.SetIterationTime(std::chrono::duration<double>(done - started).count());
    channel.Stop();
  }
  state.counters["signals_per_s"] = signals_per_s;
  state.counters["round_trips_per_s"] = round_trips_per_s;
  state.SetItemsProcessed(state.iterations() * kOrders);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RouterRoundTrip)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
