#pragma once
// A list or combo row that shows one text in the owner's row colours.

#include "zov/uikit/list_element_ui.h"

namespace zov::uikit {

class CListLabelElementUI : public CListElementUI {
 public:
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  SIZE EstimateSize(SIZE available) override;
  void PaintText(canvas::Canvas& canvas) override;
};

}  // namespace zov::uikit
