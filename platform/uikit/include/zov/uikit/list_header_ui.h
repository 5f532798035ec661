#pragma once
// The column header of a list: its items (CListHeaderItemUI) side by side,
// one per column.

#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/list_header_item_ui.h"

namespace zov::uikit {

class CListHeaderUI : public CHorizontalLayoutUI {
 public:
  CListHeaderUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  SIZE EstimateSize(SIZE available) override;
};

}  // namespace zov::uikit
