#pragma once
// A list row that holds any controls; clicks on its children select it.

#include "zov/uikit/container_ui.h"
#include "zov/uikit/list_element_ui.h"

namespace zov::uikit {

class CListContainerElementUI : public CContainerUI, public IListItemUI {
 public:
  CListContainerElementUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  UINT GetControlFlags() const override { return UIFLAG_WANTRETURN; }

  int GetIndex() const override { return item_.index; }
  void SetIndex(int index) override { item_.index = index; }
  IListOwnerUI* GetOwner() override { return item_.owner; }
  void SetOwner(CControlUI* owner) override;
  bool IsSelected() const override { return item_.selected; }
  bool Select(bool select = true, bool trigger_event = true) override;
  bool IsExpanded() const override { return item_.expanded; }
  bool Expand(bool expand = true) override;
  bool Activate() override;
  void SetVisible(bool visible = true) override;

  SIZE EstimateSize(SIZE available) override;
  void DoEvent(TEventUI& event) override;
  void PaintBkColor(canvas::Canvas& canvas) override;
  void DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) override;

 protected:
  ListItemState item_;
};

}  // namespace zov::uikit
