#pragma once
// A label that wraps its text over several lines; without a fixed height it
// is as high as its wrapped text.

#include "zov/uikit/label_ui.h"

namespace zov::uikit {

class CTextUI : public CLabelUI {
 public:
  CTextUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  SIZE EstimateSize(SIZE available) override;
};

}  // namespace zov::uikit
