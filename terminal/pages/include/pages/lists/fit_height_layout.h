#pragma once
// A column as tall as its children ask: the paper page's trade panel wraps
// its blocks onto a second row in a narrow window, and the column holding it
// grows with it (its page scrolls) instead of cutting the row off.

#include "zov/uikit/vertical_layout_ui.h"

namespace quorvel::pages {

class CFitHeightLayoutUI final : public zov::uikit::CVerticalLayoutUI {
 public:
  std::string_view GetClass() const override { return "FitHeightLayoutUI"; }
  // The children's heights at the width given (with the insets and the
  // padding between them); the column's own size while a child stretches.
  zov::uikit::SIZE EstimateSize(zov::uikit::SIZE available) override;
};

// Registers "FitHeightLayout" with the main window's control factory.
void RegisterFitHeightLayoutClass();

}  // namespace quorvel::pages
