#include "zov/uikit/horizontal_layout_ui.h"

namespace zov::uikit {

std::string_view CHorizontalLayoutUI::GetClass() const {
  return "HorizontalLayoutUI";
}

void* CHorizontalLayoutUI::GetInterface(std::string_view name) {
  if (name == "HorizontalLayout") return this;
  return CBoxLayoutUI::GetInterface(name);
}

}  // namespace zov::uikit
