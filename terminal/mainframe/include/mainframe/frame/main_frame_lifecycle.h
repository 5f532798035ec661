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
  // The destructor's order: agents, event bus, voice, worker.
  void Teardown();

 private:
  void RestorePages();
  void CreateServices();
  void BuildStrategyLists();
  void RestoreSelectedLiveStrategy();
  void StartTimers();

  CMainFrame& frame_;
};

}  // namespace quorvel::mainframe
