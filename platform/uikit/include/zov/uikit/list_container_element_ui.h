#pragma once
// A list row that holds any controls; clicks on its children select it.

#include "zov/uikit/list_item_base_ui.h"

namespace zov::uikit {

class CListContainerElementUI : public CListItemBaseUI<CContainerUI> {
 public:
  CListContainerElementUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;

  SIZE EstimateSize(SIZE available) override;
  void DoEvent(TEventUI& event) override;
  void PaintBkColor(canvas::Canvas& canvas) override;
  void DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) override;
};

}  // namespace zov::uikit
