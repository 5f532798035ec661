#pragma once
// The colour rules the small dialogs, the toast and the popups share, read
// from the current skin's palette.

#include <cstdint>
#include <string>
#include <string_view>

namespace zov::uikit {
class CControlUI;
}

namespace quorvel::mainframe {

// Only the white skin is light: red, green and blue of the content
// background each above 224.
bool IsLightTheme();
// The palette accent, with the black skin's orange replaced by blue so
// dialog buttons read as buttons.
uint32_t DialogAccent();
// "#AARRGGBB", the colour text layouts and attributes take.
std::string ArgbText(uint32_t argb);
// Text colour of any control class (labels, buttons, rich edits); null is skipped.
void SetControlTextColor(zov::uikit::CControlUI* control, uint32_t argb);

}  // namespace quorvel::mainframe
