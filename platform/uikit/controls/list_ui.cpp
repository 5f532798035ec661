/*
 * Joins a header and a scrolling body of rows into one list control. The item calls of the list go
 * to the body, so indexes count rows and not the two inner children. TListInfoUI is the shared
 * state: SetPos fills its column rectangles from the header, and body and rows read them. Sideways
 * scrolling shifts the header items and those rectangles together with the rows. cur_sel_ is kept
 * as an index, so inserting, removing and reordering correct it, while Reindex renumbers the rows.
 */
#include "zov/uikit/list_ui.h"

#include <algorithm>

#include "zov/uikit/list_container_element_ui.h"
#include "zov/uikit/list_element_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_header_ui.h"
#include "zov/uikit/list_label_element_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/scroll_bar_ui.h"

namespace zov::uikit {

namespace {
IListItemUI* AsItem(CControlUI* c) {
  return c ? static_cast<IListItemUI*>(c->GetInterface("ListItem")) : nullptr;
}
}  // namespace

// Writes into the shared info and returns true if the name was known; on false the caller tries
// its own attributes. Rows read the values when they measure and paint, so repainting is left to
// the caller.
bool SetListInfoAttribute(TListInfoUI& info, std::string_view name, std::string_view value) {
  if (name == "itemfont") {
    info.nFont = ParseInt(value, -1);
  } else if (name == "itemalign") {
    info.uTextStyle = ParseAlign(value, info.uTextStyle, false);
  } else if (name == "itemvalign") {
    info.uTextStyle = ParseAlign(value, info.uTextStyle, true);
  } else if (name == "itemendellipsis") {
    info.uTextStyle =
        ParseBool(value) ? (info.uTextStyle | DT_END_ELLIPSIS) : (info.uTextStyle & ~DT_END_ELLIPSIS);
  } else if (name == "itemtextpadding") {
    info.rcTextPadding = ParseRect(value);
  } else if (name == "itemtextcolor") {
    info.dwTextColor = ParseColor(value);
  } else if (name == "itembkcolor") {
    info.dwBkColor = ParseColor(value);
  } else if (name == "itemselectedtextcolor") {
    info.dwSelectedTextColor = ParseColor(value);
  } else if (name == "itemselectedbkcolor") {
    info.dwSelectedBkColor = ParseColor(value);
  } else if (name == "itemhottextcolor") {
    info.dwHotTextColor = ParseColor(value);
  } else if (name == "itemhotbkcolor") {
    info.dwHotBkColor = ParseColor(value);
  } else if (name == "itemdisabledtextcolor") {
    info.dwDisabledTextColor = ParseColor(value);
  } else if (name == "itemdisabledbkcolor") {
    info.dwDisabledBkColor = ParseColor(value);
  } else if (name == "itemlinecolor") {
    info.dwLineColor = ParseColor(value);
  } else if (name == "itemshowhline") {
    info.bShowHLine = ParseBool(value);
  } else if (name == "itemshowvline") {
    info.bShowVLine = ParseBool(value);
  } else if (name == "itemalternatebk") {
    info.bAlternateBk = ParseBool(value);
  } else if (name == "itemheight") {
    info.nItemHeight = ParseInt(value);
  } else {
    return false;
  }
  return true;
}

// --- CListBodyUI -------------------------------------------------------------------

CListBodyUI::CListBodyUI(CControlUI* owner) : owner_(owner) {}

std::string_view CListBodyUI::GetClass() const {
  return "ListBodyUI";
}

void CListBodyUI::SetScrollPos(SIZE pos, bool notify) {
  int old_x = horizontal_scroll_bar_ != nullptr && horizontal_scroll_bar_->IsVisible()
                  ? horizontal_scroll_bar_->GetScrollPos()
                  : 0;
  // The base is told not to notify, because the message below has to name the list as sender and
  // say whether the rows moved sideways.
  CVerticalLayoutUI::SetScrollPos(pos, false);
  int new_x = horizontal_scroll_bar_ != nullptr && horizontal_scroll_bar_->IsVisible()
                  ? horizontal_scroll_bar_->GetScrollPos()
                  : 0;
  auto* list = static_cast<CListUI*>(owner_);
  if (new_x != old_x && list->GetHeader() != nullptr) {
    // The header follows the rows sideways.
    CListHeaderUI* header = list->GetHeader();
    // Header items and column rectangles move by the same amount, or cells laid out next would
    // miss their headings. Scrolling from 0 to 30 moves both by -30.
    for (int i = 0; i < header->GetCount(); ++i) header->GetItemAt(i)->Move(SIZE{old_x - new_x, 0}, false);
    TListInfoUI* info = list->GetListInfo();
    for (int i = 0; i < info->nColumns; ++i) info->rcColumn[i].Offset(old_x - new_x, 0);
    header->Invalidate();
  }
  if (notify && manager_ != nullptr)
    manager_->SendNotify(owner_, DUI_MSGTYPE_SCROLL, 1, new_x != old_x ? 1 : 0);
}

void CListBodyUI::SetPos(RECT rc, bool need_invalidate) {
  // The box layout gives the rows the body's width and resets a sideways
  // scroll it sees no need for; a list whose columns are wider scrolls to them.
  const int scrolled_x = horizontal_scroll_bar_ != nullptr ? horizontal_scroll_bar_->GetScrollPos() : 0;
  CVerticalLayoutUI::SetPos(rc, need_invalidate);
  FitRowsToColumns(scrolled_x);
}

void CListBodyUI::FitRowsToColumns(int scrolled_x) {
  const TListInfoUI* info = static_cast<CListUI*>(owner_)->GetListInfo();
  if (horizontal_scroll_bar_ == nullptr || info->nColumns == 0) return;
  const int columns = info->rcColumn[info->nColumns - 1].right - info->rcColumn[0].left;
  RECT inner = rc_item_;
  inner.Deflate(rc_inset_);
  const bool vertical = vertical_scroll_bar_ != nullptr && vertical_scroll_bar_->IsVisible();
  // Columns that fit need no sideways scrolling. With 500 of columns in 400 of room and a vertical
  // bar 16 wide, 500 is more than 384 and the code goes on.
  if (columns <= inner.Width() - (vertical ? vertical_scroll_bar_->GetFixedWidth() : 0)) return;
  const int scrolled_y = vertical ? vertical_scroll_bar_->GetScrollPos() : 0;
  // Row positions are already scrolled, so the offset is added back to get the content height: a
  // bottom at 620 with 100 scrolled and the view's top at 20 gives 700.
  int rows_height = 0;
  for (CControlUI* c : items_) {
    if (c->IsVisible() && !c->IsFloat())
      rows_height = std::max(rows_height, c->GetPos().bottom + scrolled_y - inner.top);
  }
  ProcessScrollBar(inner, columns, rows_height);
  horizontal_scroll_bar_->SetScrollPos(scrolled_x);
  // The position is read back from the bar, since the bar need not have taken scrolled_x unchanged
  // under its new range.
  const int left = inner.left - horizontal_scroll_bar_->GetScrollPos();
  for (CControlUI* c : items_) {
    if (!c->IsVisible() || c->IsFloat()) continue;
    RECT row = c->GetPos();
    row.left = left;
    row.right = left + columns;
    c->SetPos(row, false);
  }
}

void CListBodyUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_KEYDOWN) {
    // Keys go to the list, which holds the selection; it calls back into the body for paging.
    owner_->DoEvent(event);
    return;
  }
  CVerticalLayoutUI::DoEvent(event);
}

// --- CListUI --------------------------------------------------------------------------

CListUI::CListUI() : header_(new CListHeaderUI()), body_(new CListBodyUI(this)) {
  // The qualified calls are needed: CListUI::AddAt would refuse header_ and would try to put the
  // body inside itself.
  CContainerUI::AddAt(header_, 0);
  CContainerUI::AddAt(body_, 1);
  body_->EnableScrollBar(true, false);
}

std::string_view CListUI::GetClass() const {
  return "ListUI";
}

void* CListUI::GetInterface(std::string_view name) {
  if (name == "List") return static_cast<CListUI*>(this);
  if (name == "IList" || name == "IListOwner") return static_cast<IListOwnerUI*>(this);
  return CVerticalLayoutUI::GetInterface(name);
}

UINT CListUI::GetControlFlags() const {
  return UIFLAG_TABSTOP;
}

CControlUI* CListUI::GetItemAt(int index) const {
  return body_->GetItemAt(index);
}
int CListUI::GetItemIndex(CControlUI* control) const {
  return body_->GetItemIndex(control);
}
int CListUI::GetCount() const {
  return body_->GetCount();
}

bool CListUI::SetItemIndex(CControlUI* control, int index) {
  int from = body_->GetItemIndex(control);
  if (!body_->SetItemIndex(control, index)) return false;
  Reindex(std::min(from, index));
  return true;
}

void CListUI::ReorderItems(const std::vector<CControlUI*>& first) {
  // The control is remembered because its index is about to change; cur_sel_ is looked up again
  // afterwards.
  CControlUI* selected = GetItemAt(cur_sel_);
  body_->ReorderItems(first);
  Reindex(0);
  if (selected != nullptr) cur_sel_ = body_->GetItemIndex(selected);
}

bool CListUI::Add(CControlUI* control) {
  return AddAt(control, GetCount());
}

bool CListUI::AddAt(CControlUI* control, int index) {
  if (control == nullptr) return false;
  if (control->GetInterface("ListHeader") != nullptr) {
    if (control == header_) return false;
    // A layout's own header replaces the built-in one.
    CControlUI* old = header_;
    // header_ is switched before the old header is removed, so it does not point at a removed
    // control in between.
    header_ = static_cast<CListHeaderUI*>(control->GetInterface("ListHeader"));
    CContainerUI::Remove(old);
    return CContainerUI::AddAt(control, 0);
  }
  if (control->GetInterface("ListHeaderItem") != nullptr) return header_->Add(control);
  if (!body_->AddAt(control, index)) return false;
  if (IListItemUI* item = AsItem(control)) item->SetOwner(this);
  Reindex(index);
  // A row inserted at or above the selected one pushes it down: selection 2 and an insert at 1
  // give 3. No notification is sent, as the same row stays selected.
  if (cur_sel_ >= index) ++cur_sel_;
  return true;
}

bool CListUI::Remove(CControlUI* control, bool do_not_destroy) {
  int index = body_->GetItemIndex(control);
  if (index < 0) {
    if (control != nullptr && control->GetInterface("ListHeaderItem") != nullptr) {
      return header_->Remove(control, do_not_destroy);
    }
    return false;
  }
  return RemoveAt(index, do_not_destroy);
}

bool CListUI::RemoveAt(int index, bool do_not_destroy) {
  if (!body_->RemoveAt(index, do_not_destroy)) return false;
  Reindex(index);
  // Removing the selected row leaves nothing selected, without a notification; removing an earlier
  // one lowers the index, for example from 3 to 2.
  if (index == cur_sel_) {
    cur_sel_ = -1;
  } else if (index < cur_sel_) {
    --cur_sel_;
  }
  return true;
}

void CListUI::RemoveAll() {
  cur_sel_ = -1;
  body_->RemoveAll();
}

void CListUI::Reindex(int from) {
  for (int i = std::max(0, from); i < body_->GetCount(); ++i) {
    if (IListItemUI* item = AsItem(body_->GetItemAt(i))) item->SetIndex(i);
  }
}

bool CListUI::SelectItem(int index, bool take_focus, bool trigger_event) {
  if (index == cur_sel_) return true;
  int old = cur_sel_;
  // The old row is released before the new one is checked, so a missing, hidden or disabled target
  // ends with nothing selected, a false result and no notification. An index below zero is the way
  // to clear the selection and also returns false.
  if (IListItemUI* prev = AsItem(GetItemAt(cur_sel_))) prev->Select(false, false);
  if (index < 0) {
    cur_sel_ = -1;
    return false;
  }
  CControlUI* control = GetItemAt(index);
  IListItemUI* item = AsItem(control);
  if (control == nullptr || item == nullptr || !control->IsVisible() || !control->IsEnabled()) {
    cur_sel_ = -1;
    return false;
  }
  item->Select(true, false);
  // Set before scrolling, focus and notification, so that code reached from them sees the new
  // selection.
  cur_sel_ = index;
  EnsureVisible(index);
  if (take_focus) control->SetFocus();
  if (trigger_event && manager_ != nullptr) {
    manager_->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(cur_sel_), old);
  }
  return true;
}

void CListUI::EnsureVisible(int index) {
  CControlUI* control = GetItemAt(index);
  if (control == nullptr || body_->GetVerticalScrollBar() == nullptr ||
      !body_->GetVerticalScrollBar()->IsVisible()) {
    return;
  }
  RECT item = control->GetPos();
  RECT view = body_->GetPos();
  view.Deflate(body_->GetInset());
  // dy is the scroll needed to bring the row inside: with a view from 100 to 300, a row from 310
  // to 330 gives 30 and one from 80 to 100 gives -20.
  int dy = 0;
  if (item.top < view.top) dy = item.top - view.top;
  if (item.bottom > view.bottom) dy = item.bottom - view.bottom;
  if (dy != 0) Scroll(0, dy);
}

void CListUI::Scroll(int dx, int dy) {
  SIZE pos = body_->GetScrollPos();
  body_->SetScrollPos(SIZE{pos.cx + dx, pos.cy + dy});
}

SIZE CListUI::GetScrollPos() const {
  return body_->GetScrollPos();
}
SIZE CListUI::GetScrollRange() const {
  return body_->GetScrollRange();
}
void CListUI::SetScrollPos(SIZE pos, bool notify) {
  body_->SetScrollPos(pos, notify);
}
void CListUI::LineUp() {
  body_->LineUp();
}
void CListUI::LineDown() {
  body_->LineDown();
}
void CListUI::EnableScrollBar(bool enable_vertical, bool enable_horizontal) {
  body_->EnableScrollBar(enable_vertical, enable_horizontal);
}
CScrollBarUI* CListUI::GetVerticalScrollBar() const {
  return body_->GetVerticalScrollBar();
}

void CListUI::SetPos(RECT rc, bool need_invalidate) {
  // The order matters: this call places the header items, the columns are then read from them, and
  // the body is laid out once more with those columns.
  CVerticalLayoutUI::SetPos(rc, need_invalidate);
  // Columns come from the header items; a hidden header still gives them.
  // The header was laid out from its left edge: it follows the rows sideways.
  const int scrolled_x = body_->GetScrollPos().cx;
  if (scrolled_x != 0 && header_->IsVisible()) {
    for (int i = 0; i < header_->GetCount(); ++i) header_->GetItemAt(i)->Move(SIZE{-scrolled_x, 0}, false);
  }
  info_.nColumns = 0;
  int x = rc_item_.left + rc_inset_.left - scrolled_x;
  for (int i = 0; i < header_->GetCount() && info_.nColumns < kUiListMaxColumns; ++i) {
    CControlUI* item = header_->GetItemAt(i);
    // A hidden heading gives no column while the header shows. With the whole header hidden this
    // test is passed over, and its fixed width still counts.
    if (!item->CControlUI::IsVisible() && header_->IsVisible()) continue;
    RECT col;
    if (header_->IsVisible()) {
      col = item->GetPos();
    } else {
      // Fixed widths are laid end to end: from x = 10, widths of 80 and 120 give 10 to 90 and 90
      // to 210. Top equals bottom, as cells take just left and right from a column.
      int w = item->GetFixedWidth();
      col = RECT{x, rc_item_.top, x + w, rc_item_.top};
      x += w;
    }
    info_.rcColumn[info_.nColumns++] = col;
  }
  if (info_.nColumns > 0) {
    // Rows were laid out before the columns were known.
    body_->SetPos(body_->GetPos(), false);
  }
}

void CListUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_KEYDOWN) {
    switch (event.chKey) {
      case VK_UP:
        // With nothing selected, cur_sel_ is -1 and both arrows aim at row 0. In an empty list the
        // target of Down is -1, which SelectItem treats as already selected.
        SelectItem(std::max(0, cur_sel_ - 1), true);
        return;
      case VK_DOWN:
        SelectItem(std::min(GetCount() - 1, cur_sel_ + 1), true);
        return;
      case VK_HOME:
        SelectItem(0, true);
        return;
      case VK_END:
        SelectItem(GetCount() - 1, true);
        return;
      case VK_PRIOR:
        body_->PageUp();
        return;
      case VK_NEXT:
        body_->PageDown();
        return;
      case VK_RETURN:
        if (CControlUI* c = GetItemAt(cur_sel_)) c->Activate();
        return;
      default:
        break;
    }
  }
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    // A body with nothing to scroll bubbles the wheel back up to us, its parent:
    // pass that one on upwards instead of handing it to the body again.
    if (!wheel_in_body_) {
      wheel_in_body_ = true;
      // The destructor clears the flag however DoEvent ends, even by an exception; a flag left set
      // would keep later wheel events away from the body.
      struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
      } reset{wheel_in_body_};
      body_->DoEvent(event);
      return;
    }
  }
  CVerticalLayoutUI::DoEvent(event);
}

void CListUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "header") {
    header_->SetVisible(value != "hidden" && value != "false");
  } else if (name == "headerbkimage") {
    header_->SetBkImage(value);
  } else if (name == "headerbkcolor") {
    header_->SetBkColor(ParseColor(value));
  } else if (name == "scrollselect") {
    // Accepted; selection does not follow the wheel here.
  } else if (name == "vscrollbar" || name == "hscrollbar" || name == "vscrollbarstyle" ||
             name == "hscrollbarstyle" || name == "scrollstepsize") {
    // The scroll bars belong to the body, so their attributes are sent there.
    body_->SetAttribute(name, value);
  } else if (!SetListInfoAttribute(info_, name, value)) {
    CVerticalLayoutUI::SetAttribute(name, value);
  }
  Invalidate();
}

}  // namespace zov::uikit
