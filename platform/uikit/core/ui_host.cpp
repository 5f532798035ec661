#include "zov/uikit/ui_host.h"

#include <memory>

#include "zov/uikit/headless_host.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/window_wnd.h"

namespace zov::uikit {
namespace {
IUiHost* g_host = nullptr;
}  // namespace

IUiHost& CurrentHost() {
  if (g_host == nullptr) {
    // Programs that install no host (tools, tests) get a headless one.
    static HeadlessHost fallback;
    g_host = &fallback;
  }
  return *g_host;
}

void SetCurrentHost(IUiHost* host) {
  g_host = host;
}

void DispatchTimerTick(HWND hwnd, UINT id) {
  // As on Windows, what was posted before a tick is handled before it; quiet
  // posts count on this to be seen by the tick that shows them.
  PumpPendingMessages();
  if (CWindowWnd* w = CWindowWnd::FromHandle(hwnd)) w->Dispatch(WM_TIMER, id, 0);
}

}  // namespace zov::uikit
