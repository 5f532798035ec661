#pragma once
// Internal: the live-window table behind handles and posts.

#include <vector>

#include "zov/uikit/ui_types.h"

namespace zov::uikit {

class CWindowWnd;

class WindowRegistry {
 public:
  static HWND Register(CWindowWnd* window);
  // Also drops (and frees) the messages still queued for the window.
  static void Unregister(HWND hwnd);
  static CWindowWnd* Lookup(HWND hwnd);
  static std::vector<HWND> AllWindows();
  static void ClearQuit();
};

}  // namespace zov::uikit
