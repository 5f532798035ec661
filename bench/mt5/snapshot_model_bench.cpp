// The window's snapshot model over a full account: 200 positions, 100
// orders, 500 deals (about 50 KB of JSON), applied unchanged and with one
// new position. Each run checks what the model reports as changed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "quorvel/gateway/mt5/snapshot_model.h"

namespace {

using quorvel::gateway::mt5::kFilterAll;
using quorvel::gateway::mt5::Mt5SnapshotModel;

std::string Snapshot(int positions) {
  std::string json =
      R"({"type":"snapshot","trade_allowed":true,"account":[{"balance":100000.5,"equity":100100,)"
      R"("margin":1000,"free_margin":99000,"margin_level":10010,"profit":99.5,"currency":"USD",)"
      R"("account_id":"9001","server":"FakeBroker-Demo","trade_allowed":true}],"positions":[)";
  char row[256];
  for (int i = 0; i < positions; ++i) {
    std::snprintf(row, sizeof row,
                  R"(%s{"ticket":"%d","symbol":"EURUSD","direction":"%s","volume":0.1,"price_open":1.08%03d,)"
                  R"("price_current":1.0855,"profit":1.5})",
                  i ? "," : "", 100000 + i, i % 2 ? "sell" : "buy", i);
    json += row;
  }
  json += R"(],"orders":[)";
  for (int i = 0; i < 100; ++i) {
    std::snprintf(row, sizeof row,
                  R"(%s{"ticket":"%d","symbol":"XAUUSD","type":"buy_limit","direction":"buy","volume":0.1,)"
                  R"("price":2600.5,"status":"Pending"})",
                  i ? "," : "", 200000 + i);
    json += row;
  }
  json += R"(],"deals":[)";
  for (int i = 0; i < 500; ++i) {
    std::snprintf(row, sizeof row,
                  R"(%s{"ticket":"%d","symbol":"EURUSD","volume":0.1,"price":1.0855,"time":%d})",
                  i ? "," : "", 300000 + i, 1797500000 + i);
    json += row;
  }
  return json + "]}";
}

void BM_SnapshotUnchanged(benchmark::State& state) {
  const std::string json = Snapshot(200);
  Mt5SnapshotModel model;
  model.Apply(json, kFilterAll);
  for (auto _ : state) {
    const auto changes = model.Apply(json, kFilterAll);
    if (changes.positions_structure || changes.orders || changes.deals || !changes.error.empty()) {
      state.SkipWithError("an unchanged snapshot changed a list");
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(json.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_SnapshotUnchanged)->Unit(benchmark::kMicrosecond);

void BM_SnapshotOneNewPosition(benchmark::State& state) {
  const std::string before = Snapshot(200);
  const std::string after = Snapshot(201);
  Mt5SnapshotModel model;
  for (auto _ : state) {
    state.PauseTiming();
    model.Apply(before, kFilterAll);
    state.ResumeTiming();
    const auto changes = model.Apply(after, kFilterAll);
    if (!changes.positions_structure || changes.orders || changes.deals || model.positions().size() != 201) {
      state.SkipWithError("a new position did not rebuild the positions alone");
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(after.size());
}
BENCHMARK(BM_SnapshotOneNewPosition)->Unit(benchmark::kMicrosecond);

}  // namespace
