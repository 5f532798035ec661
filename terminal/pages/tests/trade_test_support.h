#pragma once
// Reading the trade lists and overview columns the pages fill.

#include <string>

#include "zov/uikit/container_ui.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::pages::testing {

// The text of a cell of a list row; empty when either is missing.
inline std::string CellText(zov::uikit::CListUI* list, int row, int cell) {
  auto* item = list != nullptr ? dynamic_cast<zov::uikit::CContainerUI*>(list->GetItemAt(row)) : nullptr;
  if (item == nullptr || cell >= item->GetCount()) return {};
  return item->GetItemAt(cell)->GetText();
}

// The value label of an overview row by its caption; "<missing>" without one.
inline std::string Metric(zov::uikit::CListUI* column, const std::string& caption) {
  for (int i = 0; column != nullptr && i < column->GetCount(); ++i) {
    auto* item = dynamic_cast<zov::uikit::CContainerUI*>(column->GetItemAt(i));
    auto* box = item != nullptr && item->GetCount() > 0
                    ? dynamic_cast<zov::uikit::CContainerUI*>(item->GetItemAt(0))
                    : nullptr;
    if (box != nullptr && box->GetCount() == 2 && box->GetItemAt(0)->GetText() == caption) {
      return box->GetItemAt(1)->GetText();
    }
  }
  return "<missing>";
}

}  // namespace quorvel::pages::testing
