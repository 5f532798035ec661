/*
 * Gives list rows their shared behaviour and painting. A row keeps a ListItemState with its index,
 * flags and the owner that SetOwner looks up through the IListOwner interface; the list's
 * TListInfoUI supplies colours, font, height and column rectangles. RowEvent turns mouse input
 * into notifications and calls to the list's SelectItem, and the list answers through Select on
 * the rows concerned. The template holds what single-control and container rows have in common,
 * and the HBox row lines its cells up with the list's columns.
 */
#include "zov/uikit/list_element_ui.h"

#include <algorithm>
#include <cmath>

#include "core/paint_util.h"
#include "zov/uikit/list_container_element_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_label_element_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace zov::uikit {
namespace {

// Background of a row by its state.
ARGB RowBkColor(const ListItemState& item, bool enabled, ARGB own) {
  if (item.owner == nullptr) return own;
  const TListInfoUI* info = item.owner->GetListInfo();
  // Priority runs disabled, selected, hot, the row's own colour, alternate shade, plain list
  // colour. A zero entry means not set and falls through, so a selected row without a selected
  // colour can still show the hot one.
  if (!enabled && info->dwDisabledBkColor != 0) return info->dwDisabledBkColor;
  if (item.selected && info->dwSelectedBkColor != 0) return info->dwSelectedBkColor;
  if (item.hot && info->dwHotBkColor != 0) return info->dwHotBkColor;
  if (own != 0) return own;
  // Odd indexes are shaded, so this relies on the list renumbering its rows after an insert or
  // removal. Each colour channel is cut to 94 percent and alpha is kept: for 0xFFFFFFFF, 255 * 94
  // / 100 = 239, which gives 0xFFEFEFEF.
  if (info->bAlternateBk && item.index % 2 == 1 && info->dwBkColor != 0) {
    ARGB c = info->dwBkColor;
    // Alternate rows a little darker.
    auto dim = [](ARGB v, int shift) { return static_cast<ARGB>(((v >> shift) & 0xFF) * 94 / 100) << shift; };
    return (c & 0xFF000000u) | dim(c, 16) | dim(c, 8) | dim(c, 0);
  }
  return info->dwBkColor;
}

void PaintRowLines(canvas::Canvas& canvas, const ListItemState& item, const RECT& rc, bool columns) {
  if (item.owner == nullptr) return;
  const TListInfoUI* info = item.owner->GetListInfo();
  if (info->dwLineColor == 0) return;
  canvas::Paint pen = canvas::Paint::Stroke(info->dwLineColor, 1.0f, false);
  if (info->bShowHLine) {
    // Half a pixel up centres the one-pixel stroke on the last pixel row: with the bottom at 40 it
    // runs at 39.5 and covers 39 to 40.
    float y = static_cast<float>(rc.bottom) - 0.5f;
    canvas.DrawLine(static_cast<float>(rc.left), y, static_cast<float>(rc.right), y, pen);
  }
  if (columns && info->bShowVLine) {
    for (int i = 0; i + 1 < info->nColumns; ++i) {
      float x = static_cast<float>(info->rcColumn[i].right) - 0.5f;
      canvas.DrawLine(x, static_cast<float>(rc.top), x, static_cast<float>(rc.bottom), pen);
    }
  }
}

// A list-wide item height wins; otherwise the height follows the list's font, so a line height of
// 15.2 gives 16 + 8 = 24.
int RowHeight(CPaintManagerUI* manager, IListOwnerUI* owner) {
  if (owner != nullptr && owner->GetListInfo()->nItemHeight > 0) return owner->GetListInfo()->nItemHeight;
  if (manager == nullptr) return 24;
  int font = owner != nullptr ? owner->GetListInfo()->nFont : -1;
  return static_cast<int>(std::ceil(manager->Measurer().Metrics(manager->GetFont(font)).line_height)) + 8;
}

// Shared handling of row events; true when consumed.
bool RowEvent(CControlUI* row, ListItemState& item, TEventUI& event) {
  CPaintManagerUI* manager = row->GetManager();
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
      if (!row->IsEnabled()) return true;
      // The click is announced before SelectItem runs, so the notice goes out while the list still
      // holds the previous selection.
      if (manager != nullptr)
        manager->SendNotify(row, DUI_MSGTYPE_ITEMCLICK, static_cast<WPARAM>(item.index));
      if (item.owner != nullptr) item.owner->SelectItem(item.index, true);
      row->Invalidate();
      return true;
    case UIEVENT_DBLCLICK:
      if (!row->IsEnabled()) return true;
      if (manager != nullptr)
        manager->SendNotify(row, DUI_MSGTYPE_ITEMDBCLICK, static_cast<WPARAM>(item.index));
      row->Activate();
      return true;
    case UIEVENT_BUTTONUP:
      return true;
    case UIEVENT_MOUSEENTER:
      if (row->IsEnabled()) {
        item.hot = true;
        row->Invalidate();
      }
      return true;
    case UIEVENT_MOUSELEAVE:
      // Cleared without asking IsEnabled, otherwise a row disabled while hovered would stay marked
      // hot.
      item.hot = false;
      row->Invalidate();
      return true;
    case UIEVENT_KEYDOWN:
    case UIEVENT_SCROLLWHEEL:
      if (item.owner != nullptr) {
        // Keys and wheel belong to the list, which moves the selection and scrolls; a row without
        // an owner leaves them to its base class.
        item.owner->DoEvent(event);
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace

// --- CListItemBaseUI ------------------------------------------------------------------

template <typename ControlBase>
void* CListItemBaseUI<ControlBase>::GetInterface(std::string_view name) {
  // The cast matters: the pointer travels as void* and the list casts it back to IListItemUI*, so
  // it has to be the address of that base and not of the whole object.
  if (name == "ListItem") return static_cast<IListItemUI*>(this);
  return ControlBase::GetInterface(name);
}

template <typename ControlBase>
void CListItemBaseUI<ControlBase>::SetOwner(CControlUI* owner) {
  item_.owner_control = owner;
  item_.owner = owner != nullptr ? static_cast<IListOwnerUI*>(owner->GetInterface("IListOwner")) : nullptr;
}

template <typename ControlBase>
bool CListItemBaseUI<ControlBase>::Select(bool select, bool /*trigger_event*/) {
  // Selecting a disabled row is refused, but deselecting works, so a row disabled while selected
  // can still be cleared.
  if (!this->IsEnabled() && select) return false;
  item_.selected = select;
  this->Invalidate();
  return true;
}

template <typename ControlBase>
bool CListItemBaseUI<ControlBase>::Expand(bool expand) {
  item_.expanded = expand;
  return true;
}

template <typename ControlBase>
bool CListItemBaseUI<ControlBase>::Activate() {
  if (!CControlUI::Activate()) return false;
  if (CPaintManagerUI* manager = this->GetManager()) {
    manager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE, static_cast<WPARAM>(item_.index));
  }
  return true;
}

template <typename ControlBase>
void CListItemBaseUI<ControlBase>::SetVisible(bool visible) {
  ControlBase::SetVisible(visible);
  // A row that disappears gives up the selection. SelectItem(-1) comes back into Select(false) on
  // the row the list holds as current.
  if (!this->IsVisible() && item_.selected && item_.owner != nullptr) item_.owner->SelectItem(-1);
}

// The template's bodies are in this source file, so each base that other sources use needs an
// explicit instantiation here, or linking fails.
template class CListItemBaseUI<CControlUI>;
template class CListItemBaseUI<CContainerUI>;

// --- CListElementUI ------------------------------------------------------------------

CListElementUI::CListElementUI() = default;

std::string_view CListElementUI::GetClass() const {
  return "ListElementUI";
}

void* CListElementUI::GetInterface(std::string_view name) {
  if (name == "ListElement") return this;
  return CListItemBaseUI::GetInterface(name);
}

bool CListElementUI::Select(bool select, bool trigger_event) {
  if (!CListItemBaseUI::Select(select, trigger_event)) return false;
  // One-control rows also show the selection in their state bits.
  if (select) {
    state_ |= UISTATE_SELECTED;
  } else {
    state_ &= ~UISTATE_SELECTED;
  }
  return true;
}

void CListElementUI::DoEvent(TEventUI& event) {
  // With its own mouse handling off, a row passes mouse events to the list and skips RowEvent, so
  // it neither selects nor turns hot. The two enum markers are exclusive bounds.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (item_.owner != nullptr) {
      item_.owner->DoEvent(event);
    } else {
      CControlUI::DoEvent(event);
    }
    return;
  }
  if (RowEvent(this, item_, event)) return;
  CControlUI::DoEvent(event);
}

void CListElementUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "selected") {
    Select(ParseBool(value), false);
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

void CListElementUI::PaintBkColor(canvas::Canvas& canvas) {
  ARGB color = RowBkColor(item_, IsEnabled(), bk_color_);
  if (color != 0) canvas.DrawRect(ToRectF(rc_item_), canvas::Paint::Fill(color, false));
  PaintRowLines(canvas, item_, rc_item_, false);
}

// --- CListLabelElementUI ------------------------------------------------------------------

std::string_view CListLabelElementUI::GetClass() const {
  return "ListLabelElementUI";
}

void* CListLabelElementUI::GetInterface(std::string_view name) {
  if (name == "ListLabelElement") return this;
  return CListElementUI::GetInterface(name);
}

SIZE CListLabelElementUI::EstimateSize(SIZE /*available*/) {
  SIZE sz = cxy_fixed_;
  if (sz.cy == 0) sz.cy = RowHeight(manager_, item_.owner);
  return sz;
}

void CListLabelElementUI::PaintText(canvas::Canvas& canvas) {
  if (text_.empty() || manager_ == nullptr) return;
  TListInfoUI fallback;
  const TListInfoUI* info = item_.owner != nullptr ? item_.owner->GetListInfo() : &fallback;
  ARGB color = info->dwTextColor;
  // The order of states matches RowBkColor, so text and background agree on which state wins.
  if (!IsEnabled()) {
    color = info->dwDisabledTextColor;
  } else if (item_.selected) {
    color = info->dwSelectedTextColor;
  } else if (item_.hot) {
    color = info->dwHotTextColor;
  }
  RECT rc = rc_item_;
  rc.Deflate(info->rcTextPadding);
  canvas.DrawTextInRect(text_, ToRectF(rc), manager_->GetFont(info->nFont), color, info->uTextStyle);
}

// --- CListContainerElementUI ---------------------------------------------------------------------

CListContainerElementUI::CListContainerElementUI() = default;

std::string_view CListContainerElementUI::GetClass() const {
  return "ListContainerElementUI";
}

void* CListContainerElementUI::GetInterface(std::string_view name) {
  if (name == "ListContainerElement") return this;
  return CListItemBaseUI::GetInterface(name);
}

SIZE CListContainerElementUI::EstimateSize(SIZE /*available*/) {
  SIZE sz = cxy_fixed_;
  if (sz.cy == 0) sz.cy = RowHeight(manager_, item_.owner);
  return sz;
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
  if (RowEvent(this, item_, event)) return;
  CContainerUI::DoEvent(event);
}

void CListContainerElementUI::PaintBkColor(canvas::Canvas& canvas) {
  ARGB color = RowBkColor(item_, IsEnabled(), bk_color_);
  if (color != 0) canvas.DrawRect(ToRectF(rc_item_), canvas::Paint::Fill(color, false));
}

void CListContainerElementUI::DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) {
  CContainerUI::DoPaint(canvas, paint_rect);
  // Drawn after the children so that they cannot paint over the line.
  PaintRowLines(canvas, item_, rc_item_, false);
}

// --- CListHBoxElementUI -----------------------------------------------------------------------------

std::string_view CListHBoxElementUI::GetClass() const {
  return "ListHBoxElementUI";
}

void* CListHBoxElementUI::GetInterface(std::string_view name) {
  if (name == "ListHBoxElement") return this;
  return CListContainerElementUI::GetInterface(name);
}

void CListHBoxElementUI::SetPos(RECT rc, bool need_invalidate) {
  const TListInfoUI* info = item_.owner != nullptr ? item_.owner->GetListInfo() : nullptr;
  if (info == nullptr || info->nColumns == 0) {
    // No header: cells side by side, each its fixed width or an equal share.
    CControlUI::SetPos(rc, need_invalidate);
    int count = 0;
    int fixed = 0;
    for (CControlUI* c : items_) {
      if (!c->IsVisible()) continue;
      ++count;
      fixed += c->GetFixedWidth();
    }
    int stretch = 0;
    for (CControlUI* c : items_) {
      if (c->IsVisible() && c->GetFixedWidth() == 0) ++stretch;
    }
    // Space left by the fixed cells is split evenly and is not allowed below zero: a width of 300
    // with one fixed cell of 100 and two free ones gives (300 - 100) / 2 = 100 each. Integer
    // division can leave a few pixels unused at the right.
    int share = stretch > 0 ? std::max(0, rc.Width() - fixed) / stretch : 0;
    int x = rc.left;
    for (CControlUI* c : items_) {
      if (!c->IsVisible()) continue;
      int w = c->GetFixedWidth() > 0 ? c->GetFixedWidth() : share;
      c->SetPos(RECT{x, rc.top, x + w, rc.bottom}, false);
      x += w;
    }
    (void)count;
    return;
  }
  CControlUI::SetPos(rc, need_invalidate);
  int column = 0;
  for (CControlUI* c : items_) {
    if (!c->IsVisible()) continue;
    // With more visible cells than columns, the extra ones collapse to zero width at the right
    // edge. Hidden cells do not use up a column.
    if (column >= info->nColumns) {
      c->SetPos(RECT{rc.right, rc.top, rc.right, rc.bottom}, false);
      continue;
    }
    RECT pad = c->GetPadding();
    // Column rectangles share the coordinate space of rc, so left and right need no offset, only
    // the cell's padding.
    RECT cell{info->rcColumn[column].left + pad.left, rc.top + pad.top,
              info->rcColumn[column].right - pad.right, rc.bottom - pad.bottom};
    c->SetPos(cell, false);
    ++column;
  }
}

void CListHBoxElementUI::DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) {
  // Calls CContainerUI directly, because the parent class's DoPaint would draw the row lines once
  // more, without columns.
  CContainerUI::DoPaint(canvas, paint_rect);
  PaintRowLines(canvas, item_, rc_item_, true);
}

}  // namespace zov::uikit
