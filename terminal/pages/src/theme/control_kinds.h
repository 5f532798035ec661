#pragma once
// Which controls the stylers treat as text labels and as layouts.

#include <string_view>

#include "zov/uikit/button_ui.h"
#include "zov/uikit/edit_ui.h"
#include "zov/uikit/label_ui.h"

namespace quorvel::pages {

// A plain text label: not a button, option or edit (all of which are labels to the kit).
inline zov::uikit::CLabelUI* PlainLabel(zov::uikit::CControlUI* control) {
  if (dynamic_cast<zov::uikit::CButtonUI*>(control) != nullptr ||
      dynamic_cast<zov::uikit::CEditUI*>(control) != nullptr) {
    return nullptr;
  }
  return dynamic_cast<zov::uikit::CLabelUI*>(control);
}

// A horizontal, vertical or tab layout.
inline bool IsLayout(const zov::uikit::CControlUI* control) {
  const std::string_view cls = control->GetClass();
  return cls == "HorizontalLayoutUI" || cls == "VerticalLayoutUI" || cls == "TabLayoutUI";
}

}  // namespace quorvel::pages
