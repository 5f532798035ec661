/*
 * Picks readable text colours by the WCAG contrast formula: channels are linearised, weighted into
 * a luminance, and two luminances compared as a ratio. Alpha plays no part in the ratio;
 * BackgroundBehind finds an opaque colour to measure against.
 */
#include "zov/uikit/text_contrast.h"

#include <algorithm>
#include <cmath>

#include "zov/uikit/control_ui.h"

namespace zov::uikit {
namespace {

double Channel(unsigned v) {
  double c = v / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(ARGB c) {
  return 0.2126 * Channel((c >> 16) & 0xFF) + 0.7152 * Channel((c >> 8) & 0xFF) + 0.0722 * Channel(c & 0xFF);
}

constexpr ARGB kDarkText = 0xFF1E1E1E;
constexpr ARGB kLightText = 0xFFF0F0F0;

}  // namespace

double ContrastRatio(ARGB a, ARGB b) {
  double la = Luminance(a);
  double lb = Luminance(b);
  // Order of arguments doesn't matter. Black on white gives 1.05 / 0.05 = 21, equal colours give
  // 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ARGB ReadableTextColor(ARGB text, ARGB background) {
  if (ContrastRatio(text, background) >= kMinTextContrast) return text;
  return ContrastRatio(kDarkText, background) >= ContrastRatio(kLightText, background) ? kDarkText
                                                                                       : kLightText;
}

ARGB BackgroundBehind(const CControlUI& control, ARGB own) {
  if ((own >> 24) == 0xFF) return own;
  for (const CControlUI* c = control.GetParent(); c != nullptr; c = c->GetParent()) {
    if ((c->GetBkColor() >> 24) == 0xFF) return c->GetBkColor();
  }
  // No opaque ancestor: white is assumed.
  return 0xFFFFFFFF;
}

}  // namespace zov::uikit
