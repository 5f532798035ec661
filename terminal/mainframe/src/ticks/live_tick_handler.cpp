#include "mainframe/ticks/live_tick_handler.h"

#include "mainframe/main_frame.h"
#include "net/reference_data.h"
#include "strategy/window_poster.h"
#include "zov/uikit/message_loop.h"

namespace quorvel::mainframe {

using quorvel::net::CurrentReferenceData;
using quorvel::net::ReferenceData;

namespace {
constexpr int kTopPageStrategy = 6;
constexpr int kStrategyPageBacktest = 1;
constexpr int kStrategyPageLive = 3;
}  // namespace

zov::uikit::LRESULT LiveTickHandler::Handle(zov::uikit::UINT, zov::uikit::WPARAM, zov::uikit::LPARAM lparam) {
  auto payload = zov::uikit::TakePostedPayload<quorvel::strategy::PostedPayload>(lparam);
  auto* posted = dynamic_cast<quorvel::strategy::Posted<T_TickData>*>(payload.get());
  if (posted == nullptr) return 0;
  auto tick = std::make_shared<T_TickData>(std::move(posted->value));
  payload.reset();

  MainFrameState& state = frame_.state();
  const bool backtest_page =
      state.current_top_page == kTopPageStrategy && state.current_strategy_page == kStrategyPageBacktest;
  // The backtest page takes only replay ticks, every other page only live ones.
  if (backtest_page != tick->is_backtest) return 0;
  // A replay moves the backtest chart alone: the tick tables, the panels and the
  // detached windows are the live feed's, and a later page must not read the replay there.
  if (tick->is_backtest) {
    state.market->OnReplayTick(*tick);
    return 0;
  }

  const stStocks* stock = nullptr;
  std::shared_ptr<const ReferenceData> reference = CurrentReferenceData();
  if (reference) stock = reference->FindStock(tick->symbol);
  const MarketQuoteSnapshot snapshot = state.ticks.Record(tick, stock);

  state.market->ApplyQuoteToPanels(*tick, snapshot);
  const double bid1 = tick->bid_price[0];
  const double ask1 = tick->ask_price[0];
  for (CKLineCharts* chart : state.charts) {
    if (chart == nullptr || chart->m_symbolKey != tick->symbol) continue;
    chart->UpdateRealtimeTick(tick->timestamp / 1000, tick->price, tick->volume, tick->outer_volume,
                              tick->inner_volume, bid1, ask1);
  }
  if (state.current_strategy_page == kStrategyPageLive) {
    state.pages->Trading().UpdateHandicapChangeLabels();
    state.pages->Trading().FillPositionStats();
  }
  return 0;
}

}  // namespace quorvel::mainframe
