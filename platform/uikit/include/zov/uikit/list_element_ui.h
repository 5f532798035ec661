#pragma once
// The rows of a list or combo: a one-text row (CListLabelElementUI), a row of
// cells that follow the header's columns (CListHBoxElementUI) and a row that
// holds any controls (CListContainerElementUI).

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

class CListLabelElementUI : public CListElementUI {
 public:
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  SIZE EstimateSize(SIZE available) override;
  void PaintText(canvas::Canvas& canvas) override;
};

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

// Cells placed in the header's columns; a row without a header lays its
// children out side by side.
class CListHBoxElementUI : public CListContainerElementUI {
 public:
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  void SetPos(RECT rc, bool need_invalidate = true) override;
  void DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) override;
};

}  // namespace zov::uikit
