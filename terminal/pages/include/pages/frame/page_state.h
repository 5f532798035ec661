#pragma once
// What the strategy pages remember between calls, all zero or empty when
// the main window is made.

#include <cstdint>
#include <string>

namespace quorvel::pages {

struct PageState {
  int top_page = 0;               // m_nTopPage
  int strategy_page = 0;          // m_nStrategyPage
  int zndp_market = 0;            // m_nZndpMarket
  std::string snapshot_account;   // account whose "accountsnapshot." channel the escrow page holds
  int32_t trade_investor_id = 0;  // investor selected on the escrow page; 0 none
  bool clock_mode = false;
  bool clock_mode_loaded = false;
  bool compact_layout = false;
  bool compact_layout_loaded = false;
  bool narrow_window = false;  // the window was narrower than the normal layout needs
  bool narrow_pages = false;   // so was what the agent dock left of it to the pages
  bool cramped_pages = false;  // and that was too little for the strategy lists beside their pages
  int live_universe_mode = 0;  // 0 the strategy's pool, 1 a market-watch list
  int tts_state = 0;           // 0 idle, 1 playing, 2 paused, 3 failed
  int chart_view_mode = 0;     // 0 or 11, read by the K-line views
  // Widths of the backtest (1), paper (2) and live (3) strategy lists before they were folded.
  int folded_list_widths[4] = {};
  // Whether those lists are folded (the layouts start unfolded).
  bool folded_lists[4] = {};
  // Those the pages folded themselves beside the agent dock, to unfold when it closes.
  bool dock_folded_lists[4] = {};
};

}  // namespace quorvel::pages
