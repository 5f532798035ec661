#pragma once
// Legible input text: the colour an input control draws its text and caret
// in always stands out from what lies behind it, whatever colours a skin or a
// window's theme code gave it.

#include "zov/uikit/ui_types.h"

namespace zov::uikit {

class CControlUI;

// Contrast ratio of two opaque colours (1 to 21), from relative luminance.
double ContrastRatio(ARGB a, ARGB b);
// `text` when it contrasts enough with `background`, else a near-black or
// near-white, whichever stands out more.
ARGB ReadableTextColor(ARGB text, ARGB background);
// The first opaque background colour from the control up through its
// parents (the control's own is `own`, 0 for none); white when none is set.
ARGB BackgroundBehind(const CControlUI& control, ARGB own);

inline constexpr double kMinTextContrast = 4.5;

}  // namespace zov::uikit
