#pragma once
// Helpers every terminal dialog shares: the brand block, caption-button
// images, the message line, the skin-following recolouring of a whole
// dialog, the drag-by-background hit test, the shared builder callback and
// the factory of the chart and market controls named in layouts.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "zov/uikit/dialog_builder.h"
#include "zov/uikit/ui_types.h"

namespace zov::uikit {
class CControlUI;
class CPaintManagerUI;
class CWindowWnd;
}  // namespace zov::uikit

namespace quorvel::app {

// "file='caption_<kind>_<variant>_<w>x<h>.png'".
std::string CaptionImageAttribute(std::string_view kind, std::string_view variant, int width, int height);
// The confirm (login) button's colour and hover colour for a palette accent:
// the black skin's orange accent gives blue buttons.
uint32_t ConfirmButtonColor(uint32_t accent);
uint32_t ConfirmButtonHoverColor(uint32_t accent);
// The brand orange as `label`'s text, in a shade that reads on what lies behind it.
uint32_t BrandTextColour(const zov::uikit::CControlUI& label, uint32_t colour);

// kind: "close", "min", "max" or "restore".
void ApplyCaptionButtonImages(zov::uikit::CControlUI* button, std::string_view kind);
void SetControlBkImageFile(zov::uikit::CPaintManagerUI& manager, std::string_view control_name,
                           std::string_view image_file, const char* dest_rect = nullptr);
bool SetScaledLogoImage(zov::uikit::CPaintManagerUI& manager, zov::uikit::CControlUI* control,
                        std::string_view image_name);
void ApplyBrandTexts(zov::uikit::CPaintManagerUI& manager);
void ShowDialogErrorText(zov::uikit::CPaintManagerUI& manager, std::string_view text);
void ApplyDialogThemeColors(zov::uikit::CPaintManagerUI& manager);

// HTCLIENT over "ButtonUI", "OptionUI", "EditUI", "CheckBoxUI", "TextUI" (and
// "ComboUI" when asked), HTCAPTION over anything else; `client_pt` in client pixels.
zov::uikit::LRESULT DialogHitTest(zov::uikit::CWindowWnd& window, zov::uikit::CPaintManagerUI& manager,
                                  zov::uikit::POINT client_pt, bool combo_is_client = false);

// Windows here are frameless already; kept so dialogs read as designed.
void ApplyFramelessWindowStyle(zov::uikit::CWindowWnd& window);

// Custom layout classes of the chart and market areas ("StockCharts",
// "MarketInformation", "QuoteColumn"); those areas register their constructors.
using MarketControlMaker = std::function<zov::uikit::CControlUI*()>;
void RegisterMarketControlClass(std::string_view class_name, MarketControlMaker maker);
zov::uikit::CControlUI* CreateMarketControlByClass(const char* class_name);

// The dialogs' builder callback: "StockCharts" becomes the "duiMenu.xml" tree.
class DialogBuilderCallback : public zov::uikit::IDialogBuilderCallback {
 public:
  zov::uikit::CControlUI* CreateControl(std::string_view class_name) override;
};

}  // namespace quorvel::app
