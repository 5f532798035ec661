// Quotes through the order core and the P/L flush of the position list:
// 50 held instruments, 500 open details, 5,000 quote pushes a second.
//   BM_QuotePushes: worker latency from the push to its P/L payload (p50, p99 in µs).
//   BM_ProfitFlush: GUI time to rewrite the changed rows of the position list
//   (needs a display: xvfb-run -a build/bench/ctp_quote_views_bench).
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "datafeed.pb.h"
#include "quorvel/gateway/ctp/core/strategy_center.h"
#include "quorvel/gateway/ctp/views/trading_views.h"
#include "quorvel/gateway/widgets/report_list.h"
#include "tolmarx/event_bus/i_event_bus.h"

namespace {

using namespace quorvel::gateway::ctp;
using Clock = std::chrono::steady_clock;
using Detail = CThostFtdcInvestorPositionDetailField;

// Measures two stages of a quote's way to the screen. BM_QuotePushes sends quotes into an order
// core and pairs the n-th push with the n-th profit payload that TimingBus sees. BM_ProfitFlush
// skips the core, queues changed positions in PositionViews and times their writing into a real wx
// list through ListRows. Both start from the positions made by Details. Core work runs on a
// worker, so Drain must come before the results are read.
constexpr int kInstruments = 50;
constexpr int kDetails = 500;
constexpr int kPushesPerSecond = 5000;

// Gives rb2501 to rb2550: distinct keys, not real contract months.
std::string Symbol(int i) {
  return "rb" + std::to_string(2501 + i);
}

std::vector<std::shared_ptr<Detail>> Details() {
  std::vector<std::shared_ptr<Detail>> out;
  for (int i = 0; i < kDetails; ++i) {
    auto d = std::make_shared<Detail>();
    // The modulo gives each instrument ten details: instrument 3 gets i = 3, 53, ... 453. The
    // trade ids, 100000 to 100499, stay unique.
    std::snprintf(d->InstrumentID, sizeof d->InstrumentID, "%s", Symbol(i % kInstruments).c_str());
    std::snprintf(d->ExchangeID, sizeof d->ExchangeID, "SHFE");
    std::snprintf(d->TradeID, sizeof d->TradeID, "%d", 100000 + i);
    std::snprintf(d->OpenDate, sizeof d->OpenDate, "20261217");
    std::snprintf(d->TradingDay, sizeof d->TradingDay, "20261217");
    // 50 is even, so i and i + 50 have the same parity, and the ten details of one instrument
    // share one direction.
    d->Direction = i % 2 ? '1' : '0';
    d->Volume = 1 + i % 3;
    d->OpenPrice = 3600;
    d->Margin = 3600;
    out.push_back(d);
  }
  return out;
}

// Notes when each P/L payload leaves the worker.
class TimingBus final : public tolmarx::event_bus::IEventBus {
 public:
  void Publish(std::type_index type, std::shared_ptr<void> payload) override {
    // The payload arrives as void, so the cast below is valid only after this type check.
    if (type != std::type_index(typeid(stFlushPositionDetailPL))) return;
    std::lock_guard lock(mutex_);
    done_.push_back(Clock::now());
    size_ += static_cast<const stFlushPositionDetailPL*>(payload.get())->trade_ids.size();
  }
  // The handler is dropped and the returned unsubscribe does nothing; this bus only records.
  std::function<void()> Subscribe(std::type_index, Handler) override {
    return [] {};
  }
  size_t Done() {
    std::lock_guard lock(mutex_);
    return done_.size();
  }
  // Returns a copy and clears nothing, so the list grows over the iterations and callers must skip
  // the entries they have already seen.
  std::vector<Clock::time_point> Take() {
    std::lock_guard lock(mutex_);
    return {done_.begin(), done_.end()};
  }
  size_t keys() {
    std::lock_guard lock(mutex_);
    return size_;
  }

 private:
  std::mutex mutex_;
  std::deque<Clock::time_point> done_;
  size_t size_ = 0;
};

void BM_QuotePushes(benchmark::State& state) {
  spdlog::set_level(spdlog::level::off);
  // Declared before the core, which gets a pointer to it, so that it is destroyed after the local
  // core reference.
  TimingBus bus;
  CoreOptions options;
  options.run_timer = false;
  auto core = std::make_shared<CStrategyCenter>(&bus, options);
  core->Start(GatewaySettings{});
  std::vector<std::shared_ptr<CThostFtdcInstrumentField>> instruments;
  for (int i = 0; i < kInstruments; ++i) {
    auto ins = std::make_shared<CThostFtdcInstrumentField>();
    std::snprintf(ins->InstrumentID, sizeof ins->InstrumentID, "%s", Symbol(i).c_str());
    std::snprintf(ins->ExchangeID, sizeof ins->ExchangeID, "SHFE");
    ins->PriceTick = 1;
    ins->VolumeMultiple = 10;
    instruments.push_back(ins);
  }
  // The setup is posted to the core, with the instruments stored before the positions that refer
  // to them. The Drain that follows keeps this work out of the first latencies.
  core->Post([core, instruments] {
    core->StoreInstruments(instruments);
    core->RebuildPositionBook(Details());
  });
  core->Drain();
  std::vector<double> latencies;
  for (auto _ : state) {
    const size_t before = bus.Done();
    std::vector<Clock::time_point> sent;
    const auto start = Clock::now();
    for (int i = 0; i < kPushesPerSecond; ++i) {
      // Paced: push i leaves at i / 5000 s.
      std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1'000'000 / kPushesPerSecond));
      datafeed::DepthMarketPush push;
      push.set_symbol(Symbol(i % kInstruments));
      // Successive pushes for one instrument are 50 apart, and 50 % 20 is 10, so its price always
      // moves: rb2501 goes 3600, 3610, 3600 and so on.
      push.set_lastprice(3600 + i % 20);
      push.add_bidprice(3599);
      push.add_askprice(3601);
      // Taken after the push is built, so only the core's work and queueing count.
      sent.push_back(Clock::now());
      core->OnDepthMarketPush(push);
    }
    core->Drain();
    const auto done = bus.Take();
    // Pairing by position holds only if each push yields exactly one payload. The count is checked
    // first, and the loop bound keeps a short list from being overrun.
    if (done.size() - before != sent.size()) state.SkipWithError("a push was not applied");
    for (size_t i = 0; i < sent.size() && before + i < done.size(); ++i) {
      latencies.push_back(std::chrono::duration<double, std::micro>(done[before + i] - sent[i]).count());
    }
  }
  core->Stop();
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty()) {
    state.counters["p50_us"] = latencies[latencies.size() / 2];
    // Three iterations give up to 15000 samples, so this reads index 14850. The index stays below
    // the size for any non-empty list.
    state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
  }
  // With ten details per instrument this is 10 if each payload names them all. The max avoids
  // dividing by zero.
  state.counters["keys_per_push"] = static_cast<double>(bus.keys()) / std::max<size_t>(bus.Done(), 1);
}
// Real time is used because sleeping and the worker's share do not show in this thread's CPU time.
BENCHMARK(BM_QuotePushes)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The position list as the window fills it.
class ListRows final : public IRowList {
 public:
  explicit ListRows(quorvel::gateway::GatewayReportListCtrl* list) : list_(list) {}
  int Count() const override { return static_cast<int>(keys_.size()); }
  // keys_ runs parallel to the list: keys_[n] belongs to row n. Count() is the new row's index
  // until the key is pushed, and Count() - 1 is that row afterwards. cells must not be empty,
  // since its first text creates the row.
  void Append(const ViewRow& cells, const std::string& key) override {
    list_->InsertItem(Count(), wxString::FromUTF8(cells[0].text));
    keys_.push_back(key);
    Update(Count() - 1, 0, cells);
  }
  // Cells go to consecutive columns from first: first = 3 with two cells writes columns 3 and 4.
  void Update(int row, int first, const ViewRow& cells) override {
    for (size_t i = 0; i < cells.size(); ++i) {
      list_->SetItem(row, first + static_cast<int>(i), wxString::FromUTF8(cells[i].text));
      if (cells[i].tint == Tint::kStrongRed) list_->SetCellColour(row, first + i, *wxRED);
      if (cells[i].tint == Tint::kStrongGreen) list_->SetCellColour(row, first + i, *wxGREEN);
    }
  }
  void Delete(int row) override {
    list_->DeleteItem(row);
    // Both sides must lose the row, or later keys would name the wrong rows.
    keys_.erase(keys_.begin() + row);
  }
  void Clear() override {
    list_->DeleteAllItems();
    keys_.clear();
  }
  std::string KeyAt(int row) const override { return keys_[row]; }
  std::string TextAt(int row, int column) const override {
    return list_->GetItemText(row, column).utf8_string();
  }
  void Freeze() override { list_->Freeze(); }
  void Thaw() override { list_->Thaw(); }

 private:
  quorvel::gateway::GatewayReportListCtrl* list_;
  std::vector<std::string> keys_;
};

void BM_ProfitFlush(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  // The library may call this function several times, but wx must start once per process, so a
  // static holds the result. The arguments are static too, as wx can refer to them after startup.
  static bool gui = [] {
    wxApp::SetInstance(new wxApp());
    static int argc = 1;
    static char name[] = "ctp_quote_views_bench";
    static char* argv[] = {name, nullptr};
    return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
  }();
  if (!gui) {
    state.SkipWithError("no GUI");
    return;
  }
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1430, 800));
  std::vector<quorvel::gateway::GatewayReportColumn> columns;
  for (int c = 0; c < 11; ++c) columns.push_back({wxString::Format("c%d", c), 80});
  // The frame is the parent and owns the list; ListRows only borrows the control.
  auto* open = new quorvel::gateway::GatewayReportList(frame, wxID_ANY, wxLC_REPORT, columns);
  frame->Show();
  ListRows open_rows(open->GetListCtrl());
  MemoryRowList closed;
  PositionViews views(&open_rows, &closed, [](const std::string&) { return 1.0; });
  auto details = Details();
  // Loads the rows first, so that the flushes rewrite existing ones.
  views.OnSnapshot(details);
  int round = 0;
  for (auto _ : state) {
    // Every detail changed since the last flush (one 100 ms burst of quotes).
    state.PauseTiming();
    stFlushPositionDetailPL flush;
    ++round;
    for (auto& d : details) {
      // A fresh copy leaves the base details untouched. In round 3 the settlement price is 3603,
      // so a detail of volume 2 shows a profit of 3 * 10 * 2 = 60. round % 7 differs between
      // neighbouring rounds, so every row has a new value to show.
      auto copy = std::make_shared<Detail>(*d);
      copy->SettlementPrice = 3600 + round % 7;
      copy->PositionProfitByTrade = (copy->SettlementPrice - copy->OpenPrice) * 10 * copy->Volume;
      flush.trade_ids.push_back(copy->TradeID);
      flush.details.push_back(copy);
    }
    views.QueueProfit(flush);
    state.ResumeTiming();
    const auto sum = views.FlushProfit();
    wxTheApp->ProcessPendingEvents();
    frame->Update();  // the repaint belongs to the flush's cost
    if (!sum) state.SkipWithError("no rows");
  }
  // Destroy only schedules a top-level window for deletion, and the next call lets pending work
  // run. open_rows must not be used from here on.
  frame->Destroy();
  wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_ProfitFlush)->Unit(benchmark::kMicrosecond);

}  // namespace
