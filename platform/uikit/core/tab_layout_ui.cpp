/*
 * Stacks child controls in one area and shows the selected one, hiding the others through their
 * visible flag. cur_sel_ holds the selected index, or -1 for none, and adding and removing
 * children shift it so that it stays on the same control. A selectedid that arrives before its
 * child exists waits in pending_sel_ until Add reaches that index.
 */
#include "zov/uikit/tab_layout_ui.h"

#include "zov/uikit/paint_manager_ui.h"

namespace zov::uikit {

std::string_view CTabLayoutUI::GetClass() const {
  return "TabLayoutUI";
}

void* CTabLayoutUI::GetInterface(std::string_view name) {
  if (name == "TabLayout") return this;
  return CContainerUI::GetInterface(name);
}

bool CTabLayoutUI::Add(CControlUI* control) {
  // Straight to the base insert: AddAt below would judge visibility twice.
  if (!CContainerUI::AddAt(control, static_cast<int>(items_.size()))) return false;
  int index = GetItemIndex(control);
  if (pending_sel_ >= 0) {
    // A selectedid read before the children were built.
    if (index == pending_sel_) {
      // With selectedid 2 read first, children 0 and 1 are added, then the third arrives as index
      // 2: both earlier ones are hidden and it becomes the selection.
      for (int i = 0; i < index; ++i) GetItemAt(i)->SetVisible(false);
      cur_sel_ = index;
      pending_sel_ = -1;
      control->SetVisible(true);
      return true;
    }
    if (cur_sel_ != -1) control->SetVisible(false);
    if (cur_sel_ == -1) cur_sel_ = index;
    return true;
  }
  if (cur_sel_ == -1 && control->IsVisible()) {
    cur_sel_ = index;
  } else {
    control->SetVisible(false);
  }
  return true;
}

bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index)) return false;
  if (cur_sel_ == -1 && control->IsVisible()) {
    cur_sel_ = GetItemIndex(control);
  } else if (cur_sel_ != -1 && index <= cur_sel_) {
    // Inserting at or before the selection pushes it along: with 1 selected, an insert at 0 makes
    // it 2.
    ++cur_sel_;
    control->SetVisible(false);
  } else {
    control->SetVisible(false);
  }
  return true;
}

bool CTabLayoutUI::Remove(CControlUI* control, bool do_not_destroy) {
  // Looked up before the removal, since afterwards the control has no index here.
  int index = GetItemIndex(control);
  if (!CContainerUI::Remove(control, do_not_destroy)) return false;
  if (cur_sel_ == index) {
    cur_sel_ = -1;
    if (GetCount() > 0) SelectItem(0, false);
  } else if (cur_sel_ > index) {
    --cur_sel_;
  }
  return true;
}

void CTabLayoutUI::RemoveAll() {
  cur_sel_ = -1;
  CContainerUI::RemoveAll();
}

bool CTabLayoutUI::SelectItem(int index, bool trigger_event) {
  if (index < 0 || index >= GetCount()) return false;
  // Selecting the current page again succeeds without a layout pass or a notification.
  if (index == cur_sel_) return true;
  int old = cur_sel_;
  cur_sel_ = index;
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == index);
  NeedParentUpdate();
  NeedUpdate();
  if (trigger_event && manager_ != nullptr) {
    manager_->SendNotify(this, DUI_MSGTYPE_TABSELECT, static_cast<WPARAM>(cur_sel_), old);
  }
  return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* control, bool trigger_event) {
  int index = GetItemIndex(control);
  return index >= 0 && SelectItem(index, trigger_event);
}

void CTabLayoutUI::SetPos(RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  RECT area = rc_item_;
  area.Deflate(rc_inset_);
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* c = GetItemAt(i);
    // Hidden children are skipped here, so a newly selected page gets its place from the update
    // that SelectItem asks for.
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    RECT pad = c->GetPadding();
    RECT child{area.left + pad.left, area.top + pad.top, area.right - pad.right, area.bottom - pad.bottom};
    c->SetPos(child, false);
  }
}

void CTabLayoutUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "selectedid") {
    // An index beyond the present children is kept for Add; neither path sends a notification.
    int index = ParseInt(value);
    if (index < GetCount()) {
      SelectItem(index, false);
    } else {
      pending_sel_ = index;
    }
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

}  // namespace zov::uikit
