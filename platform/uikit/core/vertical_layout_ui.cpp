/*
 * Names the vertical layout class and answers interface queries for it; CBoxLayoutUI handles other
 * names.
 */
#include "zov/uikit/vertical_layout_ui.h"

namespace zov::uikit {

std::string_view CVerticalLayoutUI::GetClass() const {
  return "VerticalLayoutUI";
}

void* CVerticalLayoutUI::GetInterface(std::string_view name) {
  if (name == "VerticalLayout") return this;
  return CBoxLayoutUI::GetInterface(name);
}

}  // namespace zov::uikit
