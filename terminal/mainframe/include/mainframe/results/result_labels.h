#pragma once
// Label setters the results share: signed values, changes against a base,
// plain text with a colour, and a strategy row's running mark.

#include <cstdint>
#include <string>

#include "zov/uikit/ui_types.h"

namespace zov::uikit {
class CControlUI;
}

namespace quorvel::mainframe {

// "{:+.2f}%" of (value − base) / base × 100 coloured by its sign; "--" when
// the base is not above 1e-8 or the result is not finite.
void SetChangePercentLabel(zov::uikit::CControlUI* label, double base, double value);
// "{:0.2f}" coloured by its sign; "--" when not finite.
void SetSignedValueLabel(zov::uikit::CControlUI* label, double value);
// Colour 0 is the normal text colour.
void SetLabelTextAndColor(zov::uikit::CControlUI* label, const std::string& text, zov::uikit::ARGB color);
// Shows the row's running mark when running, not `suppress`, and not a live row.
void SetStrategyRowRunning(zov::uikit::CControlUI* row, bool running, int32_t run_type, bool suppress);

}  // namespace quorvel::mainframe
