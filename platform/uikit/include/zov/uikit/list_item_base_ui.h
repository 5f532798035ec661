#pragma once
// What every list row is to its owner, over the control it is built on (one
// control, or a container of controls): index, owner, selection, expansion,
// and "itemactivate" when activated.

#include "zov/uikit/container_ui.h"
#include "zov/uikit/list_ui.h"

namespace zov::uikit {

// Selection, hot state and events shared by the row kinds.
class ListItemState {
 public:
  int index = -1;
  CControlUI* owner_control = nullptr;
  IListOwnerUI* owner = nullptr;
  bool selected = false;
  bool hot = false;
  bool expanded = false;
};

template <typename ControlBase>
class CListItemBaseUI : public ControlBase, public IListItemUI {
 public:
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

 protected:
  ListItemState item_;
};

// Built once, in list_element_ui.cpp, for the two row bases.
extern template class CListItemBaseUI<CControlUI>;
extern template class CListItemBaseUI<CContainerUI>;

}  // namespace zov::uikit
