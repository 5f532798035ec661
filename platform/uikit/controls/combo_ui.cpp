/*
 * Shows the chosen item of a list and opens the list in a popup window. The items stay children of
 * the combo: Activate creates a CComboWnd, which puts the same controls into a layout of its own
 * at WM_CREATE and hands them back at WM_DESTROY. drop_ points to the popup while it is open, and
 * the popup's end sets it to null. Keys, the wheel and layout attributes choose through
 * SelectItem, which closes the popup, moves the selected mark, updates cur_sel_ and, if asked,
 * sends the notice.
 */
#include "zov/uikit/combo_ui.h"

#include <algorithm>
#include <cmath>

#include "core/paint_util.h"
#include "zov/uikit/list_container_element_ui.h"
#include "zov/uikit/list_element_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_label_element_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/scroll_bar_ui.h"
#include "zov/uikit/text_contrast.h"
#include "zov/uikit/vertical_layout_ui.h"
#include "zov/uikit/window_wnd.h"

namespace zov::uikit {

// The drop-down list: a popup window that borrows the combo's items while it
// is open and gives them back when it closes.
class CComboWnd : public CWindowWnd {
 public:
  // The owner is a plain pointer, so the combo must outlive the popup; its destructor destroys an
  // open popup for that reason.
  explicit CComboWnd(CComboUI* owner) : owner_(owner) {}
  const char* GetWindowClassName() const override { return "ComboWnd"; }
  CPaintManagerUI& manager() { return pm_; }

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    switch (msg) {
      case WM_CREATE: {
        pm_.Init(GetHWND(), "combo-drop");
        pm_.SetTextMeasurer(&owner_->GetManager()->Measurer());
        // Fonts come from the owner's window so items look the same.
        CPaintManagerUI* om = owner_->GetManager();
        pm_.SetDefaultFont(om->GetDefaultFont().family, static_cast<int>(om->GetDefaultFont().size_px));
        for (int id = 0; id < 32; ++id) {
          const canvas::FontSpec& f = om->GetFont(id);
          // Ids whose font equals the default are not copied, as the default was set just above.
          if (!(f == om->GetDefaultFont())) pm_.AddFont(id, f.family, static_cast<int>(f.size_px), f.bold);
        }
        layout_ = new CVerticalLayoutUI();
        // Lets RemoveAll at WM_DESTROY take the items out without deleting them, since they still
        // belong to the combo.
        layout_->SetAutoDestroy(false);
        layout_->EnableScrollBar(true, false);
        layout_->SetBkColor(0xFFFFFFFF);
        layout_->SetBorderColor(0xFF909090);
        layout_->SetBorderSize(1);
        layout_->SetInset(RECT{1, 1, 1, 1});
        for (int i = 0; i < owner_->GetCount(); ++i) layout_->Add(owner_->GetItemAt(i));
        pm_.AttachDialog(layout_);
        // With the capture, presses outside the popup arrive here as well, which the outside test
        // below depends on.
        SetCapture();
        return 0;
      }
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN: {
        // Client coordinates, read as signed values: a press 5 pixels left of the popup gives x =
        // -5, which the client rectangle does not contain.
        POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        if (!GetClientRect().Contains(pt)) {
          // A press outside the list closes it without a choice.
          Close(IDCANCEL);
          return 0;
        }
        break;
      }
      case WM_KEYDOWN:
        if (wparam == VK_ESCAPE) {
          Close(IDCANCEL);
          return 0;
        }
        break;
      case WM_CAPTURECHANGED:
        // lparam is the window that gains the capture. If that is another window or none, the
        // popup could no longer see outside presses, so it closes.
        if (lparam != reinterpret_cast<LPARAM>(GetHWND())) Close(IDCANCEL);
        break;
      case WM_DESTROY:
        ReleaseCapture();
        // Items go back to the combo before the list is deleted.
        if (layout_ != nullptr) {
          // Empties the layout first, then ties each item to the combo's manager and to the combo
          // as parent again, as the popup's own manager is about to go.
          layout_->RemoveAll();
          for (int i = 0; i < owner_->GetCount(); ++i) {
            owner_->GetManager()->InitControls(owner_->GetItemAt(i), owner_);
          }
        }
        owner_->drop_ = nullptr;
        owner_->Invalidate();
        break;
      default:
        break;
    }
    LRESULT result = 0;
    if (pm_.MessageHandler(msg, wparam, lparam, result)) return result;
    return CWindowWnd::HandleMessage(msg, wparam, lparam);
  }
  // The popup deletes itself after its window's last message, so no other code may delete it.
  void OnFinalMessage(HWND /*hwnd*/) override { delete this; }

 private:
  CComboUI* owner_;
  CPaintManagerUI pm_;
  CVerticalLayoutUI* layout_ = nullptr;
};

CComboUI::CComboUI() {
  bk_color_ = 0xFFFFFFFF;
  border_color_ = 0xFF909090;
  border_rect_ = RECT{1, 1, 1, 1};
}

CComboUI::~CComboUI() {
  if (drop_ != nullptr) {
    // The popup's WM_DESTROY handler reads the combo's items through owner_, so the window must go
    // while the combo still has them. The local copy keeps the pointer after drop_ is cleared.
    CComboWnd* drop = drop_;
    drop_ = nullptr;
    drop->DestroyWindow();
  }
}

std::string_view CComboUI::GetClass() const {
  return "ComboUI";
}

void* CComboUI::GetInterface(std::string_view name) {
  if (name == "Combo") return static_cast<CComboUI*>(this);
  // The cast comes before the change to void*, because the interface base can lie at another
  // address than the combo. A caller must cast back to exactly the type it asked for.
  if (name == "IListOwner") return static_cast<IListOwnerUI*>(this);
  return CContainerUI::GetInterface(name);
}

UINT CComboUI::GetControlFlags() const {
  return IsEnabled() ? UIFLAG_TABSTOP : 0;
}

// Gives each list item its owner and current position. It must run after an insertion or removal,
// since the items behind that place have moved. Other controls are passed over but still count as
// positions.
void CComboUI::Reindex() {
  for (int i = 0; i < CContainerUI::GetCount(); ++i) {
    CControlUI* c = CContainerUI::GetItemAt(i);
    if (auto* item = static_cast<IListItemUI*>(c->GetInterface("ListItem"))) {
      item->SetOwner(this);
      item->SetIndex(i);
    }
  }
}

bool CComboUI::Add(CControlUI* control) {
  return AddAt(control, GetCount());
}

bool CComboUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index)) return false;
  Reindex();
  if (cur_sel_ >= index && cur_sel_ >= 0 && GetItemAt(cur_sel_) != control) ++cur_sel_;
  if (auto* item = static_cast<IListItemUI*>(control->GetInterface("ListItem"))) {
    // An item that comes in already marked as selected becomes the choice, without taking focus or
    // sending a notice.
    if (item->IsSelected()) SelectItem(index, false, false);
  }
  return true;
}

bool CComboUI::Remove(CControlUI* control, bool do_not_destroy) {
  int index = GetItemIndex(control);
  return index >= 0 && RemoveAt(index, do_not_destroy);
}

bool CComboUI::RemoveAt(int index, bool do_not_destroy) {
  if (!CContainerUI::RemoveAt(index, do_not_destroy)) return false;
  Reindex();
  // Removing the chosen item leaves no choice, and no notice is sent. Removing one before it moves
  // the index along: with choice 3, removing item 1 makes it 2.
  if (index == cur_sel_) {
    cur_sel_ = -1;
  } else if (index < cur_sel_) {
    --cur_sel_;
  }
  return true;
}

void CComboUI::RemoveAll() {
  cur_sel_ = -1;
  CContainerUI::RemoveAll();
}

// The reference points into the chosen item, so it holds no longer than that item's text does.
// With no choice the combo's own text is returned.
const std::string& CComboUI::GetText() const {
  if (CControlUI* c = GetItemAt(cur_sel_)) return c->GetText();
  return text_;
}

bool CComboUI::SelectItem(int index, bool take_focus, bool trigger_event) {
  // Comes before the test for an unchanged index, so that picking the current item again still
  // closes the list.
  if (drop_ != nullptr) drop_->Close(IDOK);
  if (index == cur_sel_) return true;
  int old = cur_sel_;
  if (CControlUI* prev = GetItemAt(cur_sel_)) {
    if (auto* item = static_cast<IListItemUI*>(prev->GetInterface("ListItem"))) item->Select(false, false);
  }
  CControlUI* c = GetItemAt(index);
  auto* item = c != nullptr ? static_cast<IListItemUI*>(c->GetInterface("ListItem")) : nullptr;
  // No control at the index, a control that is not a list item, or a disabled one: the old item
  // has already lost its mark, so the combo ends with no choice and sends no notice. An index of
  // -1 clears the choice this way.
  if (item == nullptr || !c->IsEnabled()) {
    cur_sel_ = -1;
    Invalidate();
    return false;
  }
  item->Select(true, false);
  cur_sel_ = index;
  if (take_focus) SetFocus();
  Invalidate();
  if (trigger_event && manager_ != nullptr) {
    // cur_sel_ is already the new index, so a handler that calls GetText gets the new text. The
    // old index goes along and is -1 if there was none.
    manager_->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(cur_sel_), old);
  }
  return true;
}

bool CComboUI::Activate() {
  if (!CControlUI::Activate() || manager_ == nullptr || drop_ != nullptr) return false;
  CWindowWnd* host = CWindowWnd::FromHandle(manager_->GetPaintWindow());
  if (host == nullptr) return false;
  int row = 24;
  // Starts at 2 for the one-pixel border above and below. Three visible items of 20 give 62; an
  // item that reports no height counts as 24.
  int rows_height = 2;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (!c->IsVisible()) continue;
    SIZE sz = c->EstimateSize(SIZE{rc_item_.Width(), 0});
    rows_height += sz.cy > 0 ? sz.cy : row;
  }
  // The drop box height is an upper limit, the width a fixed value. Ten rows of 24 need 242, so a
  // limit of 150 gives 150 and the rest is reached by scrolling, while two rows give 50.
  int height = drop_box_size_.cy > 0 ? std::min(drop_box_size_.cy, rows_height) : rows_height;
  int width = drop_box_size_.cx > 0 ? drop_box_size_.cx : rc_item_.Width();
  POINT origin = host->ClientToScreen(POINT{rc_item_.left, rc_item_.bottom});
  RECT work = CurrentHost().GetWorkArea();
  // Opens upwards from the combo's top edge if the list would pass the work area's bottom: 1000 +
  // 120 is beyond 1080.
  if (origin.y + height > work.bottom)
    origin = host->ClientToScreen(POINT{rc_item_.left, rc_item_.top - height});
  // Set before Create, because the popup's handlers run during that call. One that is destroyed in
  // it has set drop_ back to null, hence the test before ShowWindow.
  drop_ = new CComboWnd(this);
  drop_->Create(manager_->GetPaintWindow(), "", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, origin.x,
                origin.y, width, height);
  if (drop_ != nullptr) drop_->ShowWindow(true, false);
  manager_->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
  Invalidate();
  return true;
}

void CComboUI::CloseDropDown() {
  if (drop_ != nullptr) drop_->Close(IDCANCEL);
}

void CComboUI::SetPos(RECT rc, bool need_invalidate) {
  // Items are laid out by the drop-down list, never inside the combo.
  CControlUI::SetPos(rc, need_invalidate);
}

void CComboUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) {
        if (drop_ != nullptr) {
          CloseDropDown();
        } else {
          Activate();
        }
      }
      return;
    case UIEVENT_BUTTONUP:
      return;
    case UIEVENT_KEYDOWN:
      if (event.chKey == VK_UP) {
        // Stops at the first item, and with no choice (-1) picks it, as max(0, -2) is 0.
        SelectItem(std::max(0, cur_sel_ - 1));
        return;
      }
      if (event.chKey == VK_DOWN) {
        // Stops at the last item. In an empty combo the index is -1, which equals cur_sel_, so
        // nothing happens.
        SelectItem(std::min(GetCount() - 1, cur_sel_ + 1));
        return;
      }
      break;
    case UIEVENT_SCROLLWHEEL:
      SelectItem(event.wParam == SB_LINEUP ? std::max(0, cur_sel_ - 1)
                                           : std::min(GetCount() - 1, cur_sel_ + 1));
      return;
    case UIEVENT_MOUSEENTER:
      hot_ = true;
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      hot_ = false;
      Invalidate();
      return;
    default:
      break;
  }
  CContainerUI::DoEvent(event);
}

void CComboUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "textpadding") {
    rc_text_padding_ = ParseRect(value);
  } else if (name == "dropboxsize") {
    SetDropBoxSize(ParseSize(value));
  } else if (name == "textcolor") {
    SetTextColor(ParseColor(value));
  } else if (name == "hotbkcolor") {
    SetHotBkColor(ParseColor(value));
  } else if (name == "font") {
    font_ = ParseInt(value, -1);
  } else if (name == "selectedid" || name == "cursel") {
    SelectItem(ParseInt(value, -1), false, false);
  } else if (!SetListInfoAttribute(info_, name, value)) {
    CContainerUI::SetAttribute(name, value);
  }
}

void CComboUI::DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) {
  // Does not call the container's painting, so the items, which have no place inside the combo,
  // are not drawn here.
  if (!IntersectRect(&rc_paint_, paint_rect, rc_item_)) return;
  ARGB saved = bk_color_;
  if (hot_ && hot_bk_color_ != 0) bk_color_ = hot_bk_color_;
  PaintBkColor(canvas);
  bk_color_ = saved;
  PaintBkImage(canvas);
  PaintStatusImage(canvas);
  PaintText(canvas);
  PaintBorder(canvas);
}

ARGB CComboUI::PaintedTextColor() const {
  if (!IsEnabled()) return manager_ != nullptr ? manager_->GetDefaultDisabledColor() : 0xFFA7A6AA;
  ARGB color =
      text_color_ != 0 ? text_color_ : (manager_ != nullptr ? manager_->GetDefaultFontColor() : 0xFF000000);
  // The background passed in must be chosen as in DoPaint, or the contrast is judged against a
  // colour that is not on screen.
  return ReadableTextColor(color,
                           BackgroundBehind(*this, hot_ && hot_bk_color_ != 0 ? hot_bk_color_ : bk_color_));
}

bool CComboUI::TextOverflows() const {
  const std::string& text = GetText();
  if (manager_ == nullptr || text.empty() || !IsVisible()) return false;
  RECT rc = rc_item_;
  rc.Deflate(rc_text_padding_);
  // Uses the font and padding that PaintText uses, with half a pixel of slack for rounding.
  return manager_->Measurer().Advance(manager_->GetFont(font_), text) > static_cast<float>(rc.Width()) + 0.5f;
}

void CComboUI::PaintText(canvas::Canvas& canvas) {
  if (manager_ == nullptr) return;
  const std::string& text = GetText();
  if (text.empty()) return;
  RECT rc = rc_item_;
  rc.Deflate(rc_text_padding_);
  canvas.DrawTextInRect(text, ToRectF(rc), manager_->GetFont(font_), PaintedTextColor(),
                        DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

void CComboUI::PaintStatusImage(canvas::Canvas& canvas) {
  // The drop arrow at the right end.
  float cx = static_cast<float>(rc_item_.right - 11);
  float cy = static_cast<float>(rc_item_.top + rc_item_.Height() / 2);
  // Points down, 8 wide and 5 high: in an item with right edge 200, top 10 and height 24 it spans
  // x 185 to 193 and y 20 to 25.
  canvas::PointF arrow[3] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 3}};
  ARGB color = text_color_ != 0 ? text_color_ : 0xFF606060;
  canvas.DrawPolygon(arrow, canvas::Paint::Fill(color));
}

}  // namespace zov::uikit
