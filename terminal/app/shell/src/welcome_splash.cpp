/*
 * Opens the splash as an unowned top-most tool window and puts the advert picture on its root
 * control, if the skin has one.
 */
#include "app/shell/welcome_splash.h"

namespace quorvel::app {

using namespace zov::uikit;

bool CWelcomeSplashWnd::CreateSplash() {
  return Create(nullptr, "", 0x96C80000, WS_EX_TOPMOST | WS_EX_TOOLWINDOW) != nullptr;
}

void CWelcomeSplashWnd::InitWindow() {
  if (CControlUI* root = paint_manager_.FindControl("welcome_ad_root")) {
    root->SetBkImage("file='advertise1.jpg' dest='0,0,416,624'");
  }
}

}  // namespace quorvel::app
