#pragma once
// A list row whose cells sit in the header's columns; a row without a header
// lays its cells out side by side.

#include "zov/uikit/list_container_element_ui.h"

namespace zov::uikit {

class CListHBoxElementUI : public CListContainerElementUI {
 public:
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  void SetPos(RECT rc, bool need_invalidate = true) override;
  void DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) override;
};

}  // namespace zov::uikit
