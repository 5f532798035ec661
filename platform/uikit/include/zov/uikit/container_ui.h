#pragma once
// A control that holds and owns children: inset, child padding, optional
// scroll bars, hit testing of children and painting clipped to itself.

#include <vector>

#include "zov/uikit/control_ui.h"

namespace zov::uikit {

class CScrollBarUI;

class IContainerUI {
 public:
  virtual ~IContainerUI() = default;
  virtual CControlUI* GetItemAt(int index) const = 0;
  virtual int GetItemIndex(CControlUI* control) const = 0;
  virtual bool SetItemIndex(CControlUI* control, int index) = 0;
  virtual int GetCount() const = 0;
  virtual bool Add(CControlUI* control) = 0;
  virtual bool AddAt(CControlUI* control, int index) = 0;
  virtual bool Remove(CControlUI* control, bool do_not_destroy = false) = 0;
  virtual bool RemoveAt(int index, bool do_not_destroy = false) = 0;
  virtual void RemoveAll() = 0;
};

class CContainerUI : public CControlUI, public IContainerUI {
 public:
  CContainerUI();
  ~CContainerUI() override;

  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;

  CControlUI* GetItemAt(int index) const override;
  int GetItemIndex(CControlUI* control) const override;
  bool SetItemIndex(CControlUI* control, int index) override;
  int GetCount() const override { return static_cast<int>(items_.size()); }
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control, bool do_not_destroy = false) override;
  bool RemoveAt(int index, bool do_not_destroy = false) override;
  void RemoveAll() override;
  // Puts the listed children first, in that order, the others after them in
  // their old order, in one pass; children not held here are ignored.
  void ReorderItems(const std::vector<CControlUI*>& first);
  // Whether removed children are deleted (true by default).
  void SetAutoDestroy(bool auto_destroy) { auto_destroy_ = auto_destroy; }

  RECT GetInset() const { return rc_inset_; }
  void SetInset(const RECT& inset);
  int GetChildPadding() const { return child_padding_; }
  void SetChildPadding(int padding);
  UINT GetChildAlign() const { return child_align_; }
  UINT GetChildVAlign() const { return child_valign_; }
  bool IsMouseChildEnabled() const { return mouse_child_enabled_; }
  void SetMouseChildEnabled(bool enabled = true) { mouse_child_enabled_ = enabled; }

  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void SetEnabled(bool enabled = true) override;
  void SetMouseEnabled(bool enabled = true) override;
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  void SetPos(RECT rc, bool need_invalidate = true) override;
  void Move(SIZE offset, bool need_invalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags) override;

  // Finds a descendant by name (case-sensitive), or null.
  CControlUI* FindSubControl(std::string_view name);

  // --- scrolling ---------------------------------------------------------------
  virtual SIZE GetScrollPos() const;
  virtual SIZE GetScrollRange() const;
  // Moves the content; sends the "scroll" notification when it moved.
  virtual void SetScrollPos(SIZE pos, bool notify = true);
  virtual void LineUp();
  virtual void LineDown();
  virtual void PageUp();
  virtual void PageDown();
  virtual void HomeUp();
  virtual void EndDown();
  virtual void LineLeft();
  virtual void LineRight();
  virtual void EnableScrollBar(bool enable_vertical = true, bool enable_horizontal = false);
  CScrollBarUI* GetVerticalScrollBar() const { return vertical_scroll_bar_; }
  CScrollBarUI* GetHorizontalScrollBar() const { return horizontal_scroll_bar_; }
  int GetScrollStepSize() const { return scroll_step_size_; }

 protected:
  // Lays out the scroll bars for content of the needed size and returns how
  // the children rect shrinks.
  virtual void ProcessScrollBar(RECT rc, int cx_required, int cy_required);
  // Places a float child from its fixed x/y and size.
  void SetFloatPos(int index);
  // The area children are laid out in: position less inset and scroll bars.
  RECT ChildArea() const;

  std::vector<CControlUI*> items_;
  RECT rc_inset_{};
  int child_padding_ = 0;
  UINT child_align_ = 0;
  UINT child_valign_ = 0;
  bool auto_destroy_ = true;
  bool mouse_child_enabled_ = true;
  int scroll_step_size_ = 0;
  CScrollBarUI* vertical_scroll_bar_ = nullptr;
  CScrollBarUI* horizontal_scroll_bar_ = nullptr;
};

}  // namespace zov::uikit
