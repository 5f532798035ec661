#pragma once
// The toast: a small top-most notice that fades in over 17 ticks of 20 ms,
// stays 4.5 s (longer while hovered), fades out and frees itself. Placed
// against an anchor point, or 16 px from the work area's lower right corner.
// Opened only through ShowToast; nothing can change it once shown.

#include <optional>
#include <string>

#include "zov/uikit/window_impl_base.h"

namespace quorvel::mainframe {

enum ToastKind : int { kToastInformation = 0, kToastSuccess = 1, kToastFailure = 2 };

class CMessagePopupWnd final : public zov::uikit::WindowImplBase {
 public:
  static constexpr zov::uikit::UINT kFadeTimer = 1;
  static constexpr zov::uikit::UINT kDisplayTimer = 2;
  static constexpr zov::uikit::UINT kFadeTickMs = 20;
  static constexpr zov::uikit::UINT kDisplayMs = 4500;
  static constexpr int kAlphaStep = 15;

  const char* GetWindowClassName() const override { return "MessagePopupWindow"; }
  void InitWindow() override;
  void Notify(zov::uikit::TNotifyUI& msg) override;
  // Where a toast of size w x h goes inside `work_area`.
  static zov::uikit::POINT PlaceToast(const zov::uikit::RECT& work_area, int w, int h,
                                      std::optional<zov::uikit::POINT> anchor);

  int kind = kToastInformation;
  std::string title;    // empty: the kind's default title
  std::string message;  // the body text
  bool hasAnchor = false;
  zov::uikit::POINT anchor{};
  int alpha = 0;  // current whole-window opacity 0..255
  bool hovered = false;
  bool expired = false;
  bool fadingOut = false;
  bool dragging = false;
  zov::uikit::POINT dragOffset{};

 protected:
  std::string GetSkinFolder() override { return {}; }
  std::string GetSkinFile() override { return "message_popup.xml"; }
  zov::uikit::LRESULT ResponseDefaultKeyEvent(zov::uikit::WPARAM) override { return 0; }
  zov::uikit::LRESULT HandleMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                    zov::uikit::LPARAM lparam) override;
  void OnFinalMessage(zov::uikit::HWND hwnd) override;

 private:
  void StartFadeOut();
  void OnFadeTick();
  void StartDragAt(zov::uikit::POINT client_pt);
  void ApplyColors(uint32_t kind_color);
};

// Opens a toast (kind 0 information, 1 success, 2 failure; others show as
// information); the window is returned only for tests, it frees itself.
zov::uikit::HWND ShowToast(int kind, const std::string& title, const std::string& text,
                           std::optional<zov::uikit::POINT> anchor = std::nullopt);
// Destroys every toast still shown (UI thread).
void CloseAllToasts();

}  // namespace quorvel::mainframe
