#pragma once
// The main window's four timers: id → what each tick runs. Other ids are
// not the window's and go on to the kit.

#include <array>
#include <functional>

#include "zov/uikit/ui_types.h"

namespace quorvel::mainframe {

inline constexpr zov::uikit::UINT kTimerUiTick = 1;      // 50 ms
inline constexpr zov::uikit::UINT kTimerZndpSort = 2;    // 5 s
inline constexpr zov::uikit::UINT kTimerPoolReload = 3;  // 60 s
inline constexpr zov::uikit::UINT kTimerWatchdogs = 4;   // 30 s
inline constexpr zov::uikit::UINT kTimerUiTickMs = 50;
inline constexpr zov::uikit::UINT kTimerZndpSortMs = 5000;
inline constexpr zov::uikit::UINT kTimerPoolReloadMs = 60000;
inline constexpr zov::uikit::UINT kTimerWatchdogsMs = 30000;

class TimerRouter {
 public:
  using Tick = std::function<void()>;

  void Set(zov::uikit::UINT id, Tick tick);
  // True when the id is one of the window's (its tick ran, if set).
  bool Dispatch(zov::uikit::UINT id);

 private:
  std::array<Tick, 4> ticks_{};
};

}  // namespace quorvel::mainframe
