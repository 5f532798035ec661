#pragma once
// Creation, the re-runnable InitWindow and the ordered teardown of the main
// window. Every service is created only while its member is empty, so
// InitWindow may run any number of times.

#include <cstdint>

namespace quorvel::mainframe {

class CMainFrame;

class MainFrameLifecycle {
 public:
  explicit MainFrameLifecycle(CMainFrame& frame) : frame_(frame) {}

  // WM_CREATE after the layout is built and InitWindow ran: restores the
  // pages from the settings, starts the services and the timers.
  void RunCreationSteps();
  void InitWindow();
  // WM_DESTROY: stops the timers.
  void OnDestroy();
  // After a page switch: timers 2 (list sorting) and 3 (pool, live-pool and
  // news reloads) run only while the watchlist, market-watch or strategy page
  // shows, timer 3 also while a detached market-watch window is open; timers
  // 1 and 4 always run. A timer 3 that was off for a whole period runs at once.
  void ApplyPageTimers();
  // The destructor's order: agents, event bus, voice, worker.
  void Teardown();

 private:
  void RestorePages();
  void CreateServices();
  void BuildStrategyLists();
  void RestoreSelectedLiveStrategy();
  // Selects the row a create dialog added (MainFrameState::new_strategy_watch).
  void SelectNewStrategy();
  void StartTimers();
  void SetTimerRunning(unsigned id, unsigned period_ms, bool on);

  CMainFrame& frame_;
};

}  // namespace quorvel::mainframe
