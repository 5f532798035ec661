#pragma once
// The wxWidgets (GTK) host: each kit window is a borderless top-level wx
// frame whose paint handler blits the window's rendered surface. Mouse,
// wheel, keys and focus go into the core as window messages; kit timers are
// wxTimers; posts from other threads wake the UI thread with wxQueueEvent;
// modal loops are nested wx event loops. wx headers stay behind this file.

#include <functional>
#include <memory>

#include "zov/uikit/dialogs.h"
#include "zov/uikit/ui_host.h"

class wxWindow;

namespace zov::uikit {

class WxHost final : public IUiHost {
 public:
  // wx must be initialised (a running wxApp, or wxEntryStart) before this.
  WxHost();
  ~WxHost() override;

  std::unique_ptr<INativeWindow> CreateNativeWindow(CWindowWnd& window) override;
  void StartTimer(HWND hwnd, UINT id, UINT elapse_ms) override;
  void StopTimer(HWND hwnd, UINT id) override;
  void WakeUp() override;
  bool RunModalLoop(const std::function<bool()>& done) override;
  RECT GetWorkArea() override;
  std::vector<RECT> GetMonitorWorkAreas() override;
  POINT GetCursorPos() override;
  const IClock& Clock() override;

  // Runs wx events and kit messages until done() or max_ms of real time;
  // true when done() was reached. For programs without wxApp::MainLoop and tests.
  bool RunUntil(const std::function<bool()>& done, int max_ms);
  // Kit messages posted from other threads handled so far (for tests).
  size_t WakeUpsHandled() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The wx window that shows a kit window, as the parent of native children
// such as web views; null for a window of another host or one that is gone.
wxWindow* WxWindowOf(HWND hwnd);

// Open and save dialogs as wxFileDialog.
std::unique_ptr<IFileDialogService> MakeWxFileDialogs();

}  // namespace zov::uikit
