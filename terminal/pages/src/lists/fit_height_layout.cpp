/*
 * Measures a vertical layout as the sum of its visible, non-floating children, so that it becomes
 * as tall as its content, and registers the control under a class name from which the factory can
 * create it.
 */
#include "pages/lists/fit_height_layout.h"

#include "mainframe/frame/main_control_factory.h"

namespace quorvel::pages {

zov::uikit::SIZE CFitHeightLayoutUI::EstimateSize(zov::uikit::SIZE available) {
  zov::uikit::SIZE size = CVerticalLayoutUI::EstimateSize(available);
  const zov::uikit::RECT inset = GetInset();
  const int width = (size.cx > 0 ? size.cx : available.cx) - inset.left - inset.right;
  int height = 0;
  int shown = 0;
  for (int i = 0; i < GetCount(); ++i) {
    zov::uikit::CControlUI* child = GetItemAt(i);
    if (!child->IsVisible() || child->IsFloat()) continue;
    const int cy = child->EstimateSize(zov::uikit::SIZE{width, available.cy}).cy;
    // A child without a positive height makes the sum unusable, so the base class's estimate is
    // returned unchanged.
    if (cy <= 0) return size;
    const zov::uikit::RECT pad = child->GetPadding();
    height += cy + pad.top + pad.bottom;
    ++shown;
  }
  if (shown == 0) return size;
  // Gaps lie between children, so three shown children add two child paddings.
  size.cy = height + (shown - 1) * GetChildPadding() + inset.top + inset.bottom;
  return size;
}

void RegisterFitHeightLayoutClass() {
  quorvel::mainframe::MainControlFactory::Instance().Register("FitHeightLayout",
                                                              [] { return new CFitHeightLayoutUI(); });
}

}  // namespace quorvel::pages
