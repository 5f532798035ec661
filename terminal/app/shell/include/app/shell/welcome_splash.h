#pragma once
// The picture window start-up shows between login and the main window.

#include <string>

#include "zov/uikit/window_impl_base.h"

namespace quorvel::app {

class CWelcomeSplashWnd final : public zov::uikit::WindowImplBase {
 public:
  const char* GetWindowClassName() const override { return "CWelcomeSplashWnd"; }
  // Created with the desktop as parent, no title, topmost tool window.
  bool CreateSplash();
  void InitWindow() override;

 protected:
  std::string GetSkinFolder() override { return "Skin"; }
  std::string GetSkinFile() override { return "welcome.xml"; }
  zov::uikit::LRESULT ResponseDefaultKeyEvent(zov::uikit::WPARAM) override { return 0; }
};

}  // namespace quorvel::app
