#pragma once
// The base of one-control list rows: index, owner, selection and hot state,
// and the row events ("itemclick", "itemdbclick", selection through the owner).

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

class CListElementUI : public CControlUI, public IListItemUI {
 public:
  CListElementUI();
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

  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintBkColor(canvas::Canvas& canvas) override;

 protected:
  ListItemState item_;
};

}  // namespace zov::uikit
