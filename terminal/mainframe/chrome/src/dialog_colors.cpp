/*
 * Gives dialogs and popups shared colour helpers, which read the current palette on each call and
 * pass text colours on as attribute strings.
 */
#include "mainframe/chrome/dialog_colors.h"

#include <fmt/format.h>

#include "app/theme_palette.h"
#include "zov/uikit/control_ui.h"

namespace quorvel::mainframe {

namespace {
constexpr uint32_t kBlackSkinAccent = 0xFFF85E1C;
constexpr uint32_t kDialogBlue = 0xFF409EFF;
}  // namespace

bool IsLightTheme() {
  return quorvel::app::IsLightColor(quorvel::app::CurrentThemePalette().contentBackground);
}

uint32_t DialogAccent() {
  const uint32_t accent = quorvel::app::CurrentThemePalette().accent;
  // One palette accent is swapped for blue in dialogs; the rest pass through.
  return accent == kBlackSkinAccent ? kDialogBlue : accent;
}

std::string ArgbText(uint32_t argb) {
  // Eight digits, alpha first: 0xFF409EFF becomes #FF409EFF.
  return fmt::format("#{:08X}", argb);
}

void SetControlTextColor(zov::uikit::CControlUI* control, uint32_t argb) {
  if (control != nullptr) control->SetAttribute("textcolor", ArgbText(argb));
}

}  // namespace quorvel::mainframe
