#pragma once
// An Xvfb display for tests of real windows, on the first free display
// number; stopped when the object goes.

#include <sys/types.h>

#include <string>

namespace zov::testing {

// Whether an executable of that name is on the PATH (xdotool, xwininfo, ...).
bool HaveTool(const char* tool);

class XvfbDisplay {
 public:
  XvfbDisplay() = default;
  ~XvfbDisplay() { Stop(); }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // False when Xvfb is missing or will not start; tests then skip.
  bool Start(const std::string& screen = "1600x900x24");
  void Stop();
  // ":N", also exported as DISPLAY by Start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

}  // namespace zov::testing
