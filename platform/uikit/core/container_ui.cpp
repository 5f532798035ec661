/*
 * Keeps an ordered list of child controls plus two optional scroll bars, and lays out, paints,
 * searches and scrolls them as one unit. Changes to the list or the spacing request an update; the
 * layout then arrives through SetPos, which places children inside ChildArea or, for floats,
 * against the whole item. Painting and hit testing use the same ChildArea, so what can be clicked
 * matches what is drawn. Scrolling goes through SetScrollPos, which moves the laid-out children by
 * the distance the bars really travelled. The item order doubles as the stacking order: later
 * children paint over earlier ones and are hit first.
 */
#include "zov/uikit/container_ui.h"

#include <algorithm>
#include <unordered_map>

#include "core/paint_util.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/scroll_bar_ui.h"

namespace zov::uikit {

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
  // Children go first because RemoveAll still resets the scroll bars' positions; with the bars
  // deleted earlier it would write through dangling pointers.
  RemoveAll();
  delete vertical_scroll_bar_;
  delete horizontal_scroll_bar_;
}

std::string_view CContainerUI::GetClass() const {
  return "ContainerUI";
}

void* CContainerUI::GetInterface(std::string_view name) {
  // The cast matters because the result leaves as void*: the interface part may sit at another
  // address than the object itself, and a caller turning the pointer back into IContainerUI* needs
  // that exact address.
  if (name == "IContainer") return static_cast<IContainerUI*>(this);
  if (name == "Container") return this;
  return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
  return items_[static_cast<size_t>(index)];
}

// Position in the item list, or -1 when the control is not a direct child. The search is linear
// and does not look into nested containers.
int CContainerUI::GetItemIndex(CControlUI* control) const {
  auto it = std::find(items_.begin(), items_.end(), control);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// The index is the final position, counted after the control has been taken out. With A B C D,
// moving A to 2 first leaves B C D and then gives B C A D. It fails without touching the list if
// the control is not a child or the index is outside the current items.
bool CContainerUI::SetItemIndex(CControlUI* control, int index) {
  int from = GetItemIndex(control);
  if (from < 0 || index < 0 || index >= static_cast<int>(items_.size())) return false;
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + index, control);
  NeedUpdate();
  return true;
}

// Puts the listed children in front, in the given order, and keeps the rest behind them in their
// old relative order. With items A B C D and first = C, A the result is C A B D. Controls that are
// not children, and repeats, are skipped, so the list neither gains nor loses an entry.
void CContainerUI::ReorderItems(const std::vector<CControlUI*>& first) {
  std::unordered_map<CControlUI*, bool> placed;  // child → already placed
  placed.reserve(items_.size());
  for (CControlUI* control : items_) placed.emplace(control, false);
  std::vector<CControlUI*> order;
  order.reserve(items_.size());
  for (CControlUI* control : first) {
    auto it = placed.find(control);
    if (it == placed.end() || it->second) continue;
    it->second = true;
    order.push_back(control);
  }
  for (CControlUI* control : items_) {
    if (!placed[control]) order.push_back(control);
  }
  // An order that is already in place ends here, which spares a needless layout.
  if (order == items_) return;
  items_.swap(order);
  NeedUpdate();
}

bool CContainerUI::Add(CControlUI* control) {
  return AddAt(control, GetCount());
}

// Inserts before the item now at index; an index equal to the item count appends. On false the
// control is left untouched and stays with the caller. After success the container normally owns
// the control, since RemoveAt and RemoveAll delete it while auto_destroy_ is set.
bool CContainerUI::AddAt(CControlUI* control, int index) {
  // items_ directly: subclasses (lists) redefine GetCount for their rows.
  if (control == nullptr || index < 0 || index > static_cast<int>(items_.size())) return false;
  items_.insert(items_.begin() + index, control);
  // Under a live manager the control is handed over for initialisation. Without one only the
  // parent link is set, and the container's own SetManager later passes the manager down.
  if (manager_ != nullptr) {
    manager_->InitControls(control, this);
  } else {
    control->SetManager(nullptr, this, false);
  }
  if (IsVisible()) NeedUpdate();
  return true;
}

bool CContainerUI::Remove(CControlUI* control, bool do_not_destroy) {
  auto it = std::find(items_.begin(), items_.end(), control);
  if (it == items_.end()) return false;
  // The class is named explicitly because the index counts entries of items_; a subclass override
  // could take the same number to mean something else, such as a list row.
  return CContainerUI::RemoveAt(static_cast<int>(it - items_.begin()), do_not_destroy);
}

// Takes one child out and deletes it, unless auto_destroy_ is off or the caller asks to keep it. A
// kept child loses its manager and parent links and from then on belongs to the caller.
bool CContainerUI::RemoveAt(int index, bool do_not_destroy) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  CControlUI* control = items_[static_cast<size_t>(index)];
  // The entry leaves the list before the child is destroyed, so code reached from its destructor
  // cannot find a dying pointer here.
  items_.erase(items_.begin() + index);
  if (manager_ != nullptr) manager_->ReapObjects(control);
  if (auto_destroy_ && !do_not_destroy) {
    delete control;
  } else {
    control->SetManager(nullptr, nullptr, false);
  }
  NeedUpdate();
  return true;
}

void CContainerUI::RemoveAll() {
  std::vector<CControlUI*> items;
  // The list is emptied up front, so anything that calls back into the container while children
  // are being destroyed sees no items rather than half-deleted ones.
  items.swap(items_);
  for (CControlUI* control : items) {
    if (manager_ != nullptr) manager_->ReapObjects(control);
    if (auto_destroy_) {
      delete control;
    } else {
      control->SetManager(nullptr, nullptr, false);
    }
  }
  // Without content an old scroll offset has no meaning, and it would otherwise carry over to the
  // next set of children.
  if (vertical_scroll_bar_ != nullptr) vertical_scroll_bar_->SetScrollPos(0);
  if (horizontal_scroll_bar_ != nullptr) horizontal_scroll_bar_->SetScrollPos(0);
  NeedUpdate();
}

void CContainerUI::SetInset(const RECT& inset) {
  rc_inset_ = inset;
  NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
  // Negative padding is raised to 0, so neighbouring children cannot be made to overlap through
  // this value.
  child_padding_ = std::max(0, padding);
  NeedUpdate();
}

void CContainerUI::SetVisible(bool visible) {
  if (visible_ == visible) return;
  CControlUI::SetVisible(visible);
  // Children receive the container's resulting visibility rather than the argument: a container
  // shown again under a hidden parent may still be invisible, and its children must follow that.
  for (CControlUI* c : items_) c->SetInternVisible(IsVisible());
}

// Carries a change made by an ancestor further down. Nested containers run this same method, so
// the state reaches the whole subtree.
void CContainerUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  for (CControlUI* c : items_) c->SetInternVisible(IsVisible());
}

void CContainerUI::SetEnabled(bool enabled) {
  CControlUI::SetEnabled(enabled);
}

void CContainerUI::SetMouseEnabled(bool enabled) {
  // The bars are not part of items_, so they have to be switched along with the container by hand.
  if (vertical_scroll_bar_ != nullptr) vertical_scroll_bar_->SetMouseEnabled(enabled);
  if (horizontal_scroll_bar_ != nullptr) horizontal_scroll_bar_->SetMouseEnabled(enabled);
  CControlUI::SetMouseEnabled(enabled);
}

// Passes the manager to children and bars with this container as their parent, then attaches the
// container itself. Because the base call comes last, a container with a parent runs its own Init
// after its children have been attached.
void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  for (CControlUI* c : items_) c->SetManager(manager, this, init);
  if (vertical_scroll_bar_ != nullptr) vertical_scroll_bar_->SetManager(manager, this, init);
  if (horizontal_scroll_bar_ != nullptr) horizontal_scroll_bar_->SetManager(manager, this, init);
  CControlUI::SetManager(manager, parent, init);
}

// Space left for laid-out children: the item less the inset, less any bar that is currently
// visible. An item of 0,0,200,100 with an inset of 4 on each side and a visible vertical bar 16
// wide gives 4,4,180,96. A bar that exists but is hidden takes no room.
RECT CContainerUI::ChildArea() const {
  RECT rc = rc_item_;
  rc.Deflate(rc_inset_);
  if (vertical_scroll_bar_ != nullptr && vertical_scroll_bar_->IsVisible())
    rc.right -= vertical_scroll_bar_->GetFixedWidth();
  if (horizontal_scroll_bar_ != nullptr && horizontal_scroll_bar_->IsVisible()) {
    rc.bottom -= horizontal_scroll_bar_->GetFixedHeight();
  }
  return rc;
}

// The base call must come first, since ChildArea and SetFloatPos both read the new rc_item_.
// Hidden children are skipped and keep their old rectangle. Children are placed without
// invalidating, because the base call already covers the item's old and new area when asked to.
void CContainerUI::SetPos(RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  if (items_.empty()) return;
  RECT area = ChildArea();
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    CControlUI* c = items_[static_cast<size_t>(i)];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(i);
    } else {
      // A plain container gives every child its whole area (less padding),
      // or the child's fixed size from the top-left corner.
      RECT pad = c->GetPadding();
      // In an area of 4,4,180,96 a child with a padding of 5 on each side gets 9,9,175,91; a fixed
      // width of 50 then pulls its right edge to 59. Should the padding exceed the area, the
      // child's SetPos collapses the inverted rectangle to zero size.
      RECT child{area.left + pad.left, area.top + pad.top, area.right - pad.right, area.bottom - pad.bottom};
      if (c->GetFixedWidth() > 0) child.right = child.left + c->GetFixedWidth();
      if (c->GetFixedHeight() > 0) child.bottom = child.top + c->GetFixedHeight();
      c->SetPos(child, false);
    }
  }
}

// Shifts the whole subtree by the same offset without a new layout, so relative positions and
// sizes stay as they are. Child coordinates are absolute, which is why they have to move too.
void CContainerUI::Move(SIZE offset, bool need_invalidate) {
  CControlUI::Move(offset, need_invalidate);
  for (CControlUI* c : items_) {
    if (c->IsVisible()) c->Move(offset, false);
  }
  if (vertical_scroll_bar_ != nullptr && vertical_scroll_bar_->IsVisible())
    vertical_scroll_bar_->Move(offset, false);
  if (horizontal_scroll_bar_ != nullptr && horizontal_scroll_bar_->IsVisible()) {
    horizontal_scroll_bar_->Move(offset, false);
  }
}

// Floats are placed from the item's corner, ignoring inset and bars. With the item at 100,50, a
// fixed position of 10,20 and a width of 30, the float spans 110 to 140 and starts at 70. A size
// of 0 stretches it to the item's right or bottom edge. Indexes out of range, hidden children and
// children that do not float are ignored.
void CContainerUI::SetFloatPos(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  CControlUI* c = items_[static_cast<size_t>(index)];
  if (c == nullptr || !c->IsVisible() || !c->IsFloat()) return;
  SIZE xy = c->GetFixedXY();
  SIZE sz{c->GetFixedWidth(), c->GetFixedHeight()};
  RECT rc{rc_item_.left + xy.cx, rc_item_.top + xy.cy, 0, 0};
  rc.right = sz.cx > 0 ? rc.left + sz.cx : rc_item_.right;
  rc.bottom = sz.cy > 0 ? rc.top + sz.cy : rc_item_.bottom;
  c->SetPos(rc, false);
}

void CContainerUI::DoEvent(TEventUI& event) {
  // A container closed to the mouse is transparent to mouse events: the parent gets them, and
  // without a parent they are dropped.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (parent_ != nullptr) {
      parent_->DoEvent(event);
    }
    return;
  }
  // Focus is only recorded here; the event goes neither to the base class nor to the parent.
  if (event.Type == UIEVENT_SETFOCUS || event.Type == UIEVENT_KILLFOCUS) {
    focused_ = event.Type == UIEVENT_SETFOCUS;
    return;
  }
  // The wheel drives the vertical bar if it can be used, otherwise the horizontal one. With
  // neither visible and enabled, the event falls through to the base class, which passes it on to
  // the parent, so an outer container can scroll instead.
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    if (vertical_scroll_bar_ != nullptr && vertical_scroll_bar_->IsVisible() &&
        vertical_scroll_bar_->IsEnabled()) {
      if (event.wParam == SB_LINEUP) {
        LineUp();
      } else {
        LineDown();
      }
      return;
    }
    if (horizontal_scroll_bar_ != nullptr && horizontal_scroll_bar_->IsVisible() &&
        horizontal_scroll_bar_->IsEnabled()) {
      if (event.wParam == SB_LINEUP) {
        LineLeft();
      } else {
        LineRight();
      }
      return;
    }
  }
  CControlUI::DoEvent(event);
}

// Paints back to front: own background and border, laid-out children, floats, then the bars on
// top. The savers undo their clip when their scope ends, so a clip set here does not leak to
// siblings.
void CContainerUI::DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) {
  RECT rc_temp;
  if (!IntersectRect(&rc_temp, paint_rect, rc_item_)) return;
  canvas::CanvasSaver saver(canvas);
  canvas.ClipRect(ToRectF(rc_temp));
  CControlUI::DoPaint(canvas, paint_rect);
  if (!items_.empty()) {
    RECT area = ChildArea();
    RECT child_paint;
    // The inner scope ends before the floats are painted, which drops the narrower child clip
    // again. Moving the float loop inside it would cut floats off at the inset.
    if (IntersectRect(&child_paint, rc_temp, area)) {
      canvas::CanvasSaver child_saver(canvas);
      canvas.ClipRect(ToRectF(child_paint));
      for (CControlUI* c : items_) {
        if (!c->IsVisible() || c->IsFloat()) continue;
        RECT hit;
        // Children scrolled out of view or outside the area being repainted are skipped.
        if (!IntersectRect(&hit, child_paint, c->GetPos())) continue;
        c->DoPaint(canvas, child_paint);
      }
    }
    // Float children may sit on the inset, so they clip to the item only.
    for (CControlUI* c : items_) {
      if (!c->IsVisible() || !c->IsFloat()) continue;
      RECT hit;
      if (!IntersectRect(&hit, rc_temp, c->GetPos())) continue;
      c->DoPaint(canvas, rc_temp);
    }
  }
  if (vertical_scroll_bar_ != nullptr && vertical_scroll_bar_->IsVisible()) {
    vertical_scroll_bar_->DoPaint(canvas, rc_temp);
  }
  if (horizontal_scroll_bar_ != nullptr && horizontal_scroll_bar_->IsVisible()) {
    horizontal_scroll_bar_->DoPaint(canvas, rc_temp);
  }
}

// Handles the container's own attributes and leaves other names to the base class, which keeps
// unknown ones as custom attributes.
void CContainerUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "inset") {
    SetInset(ParseRect(value));
  } else if (name == "mousechild") {
    SetMouseChildEnabled(ParseBool(value));
  } else if (name == "vscrollbar") {
    // EnableScrollBar takes the wanted state of both bars, so the other one is passed as it
    // stands; a plain false would delete it.
    EnableScrollBar(ParseBool(value), horizontal_scroll_bar_ != nullptr);
  } else if (name == "hscrollbar") {
    EnableScrollBar(vertical_scroll_bar_ != nullptr, ParseBool(value));
  } else if (name == "vscrollbarstyle") {
    // The bar is created first if needed, so a style can come before, or entirely replace, the
    // attribute that switches the bar on.
    EnableScrollBar(true, horizontal_scroll_bar_ != nullptr);
    vertical_scroll_bar_->ApplyAttributeList(value);
  } else if (name == "hscrollbarstyle") {
    EnableScrollBar(vertical_scroll_bar_ != nullptr, true);
    horizontal_scroll_bar_->ApplyAttributeList(value);
  } else if (name == "childpadding") {
    SetChildPadding(ParseInt(value));
  } else if (name == "childalign") {
    // Starting from 0 discards the former alignment instead of merging with it.
    child_align_ = ParseAlign(value, 0, false);
  } else if (name == "childvalign") {
    child_valign_ = ParseAlign(value, 0, true);
  } else if (name == "scrollstepsize") {
    scroll_step_size_ = ParseInt(value);
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

// Depth-first search that returns the first control proc accepts. With UIFIND_HITTEST, data must
// point to a POINT, because it is read as one here and in the base class. The container's own
// visibility and enabled state gate the whole subtree: failing either test ends the search before
// any child is asked.
CControlUI* CContainerUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
  if ((flags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
  if ((flags & UIFIND_HITTEST) != 0) {
    POINT pt = *static_cast<POINT*>(data);
    if (!rc_item_.Contains(pt)) return nullptr;
    // With child hits switched off, the bars still react and the container answers for the rest of
    // its area.
    if (!mouse_child_enabled_) {
      CControlUI* result = nullptr;
      if (vertical_scroll_bar_ != nullptr) result = vertical_scroll_bar_->FindControl(proc, data, flags);
      if (result == nullptr && horizontal_scroll_bar_ != nullptr) {
        result = horizontal_scroll_bar_->FindControl(proc, data, flags);
      }
      if (result == nullptr) result = CControlUI::FindControl(proc, data, flags);
      return result;
    }
  }
  CControlUI* result = nullptr;
  if ((flags & UIFIND_ME_FIRST) != 0) {
    result = CControlUI::FindControl(proc, data, flags);
    if (result != nullptr) return result;
  }
  // The bars are asked before the children, since they are painted on top of them.
  if (vertical_scroll_bar_ != nullptr) result = vertical_scroll_bar_->FindControl(proc, data, flags);
  if (result == nullptr && horizontal_scroll_bar_ != nullptr) {
    result = horizontal_scroll_bar_->FindControl(proc, data, flags);
  }
  if (result != nullptr) return result;

  if ((flags & UIFIND_HITTEST) != 0) {
    POINT pt = *static_cast<POINT*>(data);
    RECT area = ChildArea();
    // Float children first (drawn on top), then the laid-out ones topmost first.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
      if (!(*it)->IsFloat()) continue;
      result = (*it)->FindControl(proc, data, flags);
      if (result != nullptr) return result;
    }
    // Laid-out children can extend beyond the visible area after scrolling. Testing the point
    // against the area first keeps their clipped parts, which are not painted, from being hit.
    if (area.Contains(pt)) {
      for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if ((*it)->IsFloat()) continue;
        result = (*it)->FindControl(proc, data, flags);
        if (result != nullptr) return result;
      }
    }
  } else if ((flags & UIFIND_TOP_FIRST) != 0) {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
      result = (*it)->FindControl(proc, data, flags);
      if (result != nullptr) return result;
    }
  } else {
    for (CControlUI* c : items_) {
      result = c->FindControl(proc, data, flags);
      if (result != nullptr) return result;
    }
  }
  // The container comes last unless it was already tried first; in that case nothing has matched
  // and result is null here.
  if ((flags & UIFIND_ME_FIRST) == 0) result = CControlUI::FindControl(proc, data, flags);
  return result;
}

// Looks for a name among the descendants, without testing the container itself or its own bars.
// Direct children are tried in item order, and the first match wins when a name occurs twice.
CControlUI* CContainerUI::FindSubControl(std::string_view name) {
  struct Finder {
    static CControlUI* ByName(CControlUI* c, void* data) {
      return c->GetName() == *static_cast<std::string_view*>(data) ? c : nullptr;
    }
  };
  for (CControlUI* c : items_) {
    CControlUI* found = c->FindControl(&Finder::ByName, &name, UIFIND_ALL);
    if (found != nullptr) return found;
  }
  return nullptr;
}

// Current offset per axis. An axis whose bar is missing or hidden reports 0, so callers can add a
// step to the result without checking for bars.
SIZE CContainerUI::GetScrollPos() const {
  SIZE sz{};
  if (horizontal_scroll_bar_ != nullptr && horizontal_scroll_bar_->IsVisible())
    sz.cx = horizontal_scroll_bar_->GetScrollPos();
  if (vertical_scroll_bar_ != nullptr && vertical_scroll_bar_->IsVisible())
    sz.cy = vertical_scroll_bar_->GetScrollPos();
  return sz;
}

SIZE CContainerUI::GetScrollRange() const {
  SIZE sz{};
  if (horizontal_scroll_bar_ != nullptr && horizontal_scroll_bar_->IsVisible()) {
    sz.cx = horizontal_scroll_bar_->GetScrollRange();
  }
  if (vertical_scroll_bar_ != nullptr && vertical_scroll_bar_->IsVisible())
    sz.cy = vertical_scroll_bar_->GetScrollRange();
  return sz;
}

// Moves the bars, reads back where they ended up and shifts the children by the difference. If a
// bar at 90 is asked for 110 but settles at 100, the children move by 10, not 20. Using the
// requested value would let content drift away from the bar. Axes without a visible bar are
// ignored.
void CContainerUI::SetScrollPos(SIZE pos, bool notify) {
  int dx = 0;
  int dy = 0;
  if (vertical_scroll_bar_ != nullptr && vertical_scroll_bar_->IsVisible()) {
    int old = vertical_scroll_bar_->GetScrollPos();
    vertical_scroll_bar_->SetScrollPos(pos.cy);
    dy = vertical_scroll_bar_->GetScrollPos() - old;
  }
  if (horizontal_scroll_bar_ != nullptr && horizontal_scroll_bar_->IsVisible()) {
    int old = horizontal_scroll_bar_->GetScrollPos();
    horizontal_scroll_bar_->SetScrollPos(pos.cx);
    dx = horizontal_scroll_bar_->GetScrollPos() - old;
  }
  if (dx == 0 && dy == 0) return;
  for (CControlUI* c : items_) {
    // Floats stay where they are while the content scrolls beneath them.
    if (!c->IsVisible() || c->IsFloat()) continue;
    // The sign is reversed: scrolling down by 10 moves the content up by 10.
    c->Move(SIZE{-dx, -dy}, false);
  }
  Invalidate();
  // The first value tells whether the vertical offset changed, the second the horizontal one.
  if (notify && manager_ != nullptr)
    manager_->SendNotify(this, DUI_MSGTYPE_SCROLL, dy != 0 ? 1 : 0, dx != 0 ? 1 : 0);
}

void CContainerUI::LineUp() {
  // A step size of 0 or less means the default of 20 pixels. The horizontal steps use the same
  // rule.
  int step = scroll_step_size_ > 0 ? scroll_step_size_ : 20;
  SIZE sz = GetScrollPos();
  sz.cy -= step;
  SetScrollPos(sz);
}
void CContainerUI::LineDown() {
  int step = scroll_step_size_ > 0 ? scroll_step_size_ : 20;
  SIZE sz = GetScrollPos();
  sz.cy += step;
  SetScrollPos(sz);
}
void CContainerUI::PageUp() {
  SIZE sz = GetScrollPos();
  // A page is the visible height of the child area, but at least 1, so a collapsed container does
  // not turn paging into no movement or into the opposite direction.
  sz.cy -= std::max(1, ChildArea().Height());
  SetScrollPos(sz);
}
void CContainerUI::PageDown() {
  SIZE sz = GetScrollPos();
  sz.cy += std::max(1, ChildArea().Height());
  SetScrollPos(sz);
}
void CContainerUI::HomeUp() {
  SIZE sz = GetScrollPos();
  // Only the vertical offset is reset; the horizontal one was read above and goes back unchanged.
  sz.cy = 0;
  SetScrollPos(sz);
}
void CContainerUI::EndDown() {
  SIZE sz = GetScrollPos();
  // The range is the content height beyond the view, so this offset lines the end of the content
  // up with the bottom edge.
  sz.cy = GetScrollRange().cy;
  SetScrollPos(sz);
}
void CContainerUI::LineLeft() {
  SIZE sz = GetScrollPos();
  sz.cx -= scroll_step_size_ > 0 ? scroll_step_size_ : 20;
  SetScrollPos(sz);
}
void CContainerUI::LineRight() {
  SIZE sz = GetScrollPos();
  sz.cx += scroll_step_size_ > 0 ? scroll_step_size_ : 20;
  SetScrollPos(sz);
}

// Creates or deletes each bar to match the flags. A bar already in the wanted state is left alone
// and so keeps its position and style.
void CContainerUI::EnableScrollBar(bool enable_vertical, bool enable_horizontal) {
  if (enable_vertical && vertical_scroll_bar_ == nullptr) {
    vertical_scroll_bar_ = new CScrollBarUI();
    vertical_scroll_bar_->SetOwner(this);
    // The bar is tied to this container as owner, not as parent. If there is no manager yet,
    // SetManager supplies it later.
    vertical_scroll_bar_->SetManager(manager_, nullptr, false);
    // A new bar stays hidden until ProcessScrollBar finds content that does not fit.
    vertical_scroll_bar_->SetVisible(false);
  } else if (!enable_vertical && vertical_scroll_bar_ != nullptr) {
    delete vertical_scroll_bar_;
    vertical_scroll_bar_ = nullptr;
  }
  if (enable_horizontal && horizontal_scroll_bar_ == nullptr) {
    horizontal_scroll_bar_ = new CScrollBarUI();
    horizontal_scroll_bar_->SetHorizontal(true);
    horizontal_scroll_bar_->SetOwner(this);
    horizontal_scroll_bar_->SetManager(manager_, nullptr, false);
    horizontal_scroll_bar_->SetVisible(false);
  } else if (!enable_horizontal && horizontal_scroll_bar_ != nullptr) {
    delete horizontal_scroll_bar_;
    horizontal_scroll_bar_ = nullptr;
  }
  NeedUpdate();
}

// Decides from the content size whether each bar is needed, then sets its range and place. SetPos
// above does not call this, so a layout that wants scrolling has to pass in its required size
// itself.
void CContainerUI::ProcessScrollBar(RECT rc, int cx_required, int cy_required) {
  // rc is the item less inset; the bars sit on its right and bottom edges.
  if (horizontal_scroll_bar_ != nullptr) {
    int view = rc.Width() - (vertical_scroll_bar_ != nullptr && vertical_scroll_bar_->IsVisible()
                                 ? vertical_scroll_bar_->GetFixedWidth()
                                 : 0);
    if (cx_required > view) {
      horizontal_scroll_bar_->ShowForLayout(true);
      // The range is the part that does not fit. With 200 available, a visible vertical bar of 16
      // and 300 required, the view is 184 and the range 116. The bar ends at the view's edge,
      // which leaves the corner to the vertical bar.
      horizontal_scroll_bar_->SetScrollRange(cx_required - view);
      int h = horizontal_scroll_bar_->GetFixedHeight();
      horizontal_scroll_bar_->SetPos(RECT{rc.left, rc.bottom - h, rc.left + view, rc.bottom}, false);
    } else {
      // Content that fits clears range and offset before the bar is hidden, so no old offset
      // returns when it is shown again.
      horizontal_scroll_bar_->SetScrollRange(0);
      horizontal_scroll_bar_->SetScrollPos(0);
      horizontal_scroll_bar_->ShowForLayout(false);
    }
  }
  if (vertical_scroll_bar_ != nullptr) {
    // The horizontal bar has been settled by now, so its height is subtracted only if this pass
    // left it visible.
    int view = rc.Height() - (horizontal_scroll_bar_ != nullptr && horizontal_scroll_bar_->IsVisible()
                                  ? horizontal_scroll_bar_->GetFixedHeight()
                                  : 0);
    if (cy_required > view) {
      vertical_scroll_bar_->ShowForLayout(true);
      vertical_scroll_bar_->SetScrollRange(cy_required - view);
      int w = vertical_scroll_bar_->GetFixedWidth();
      vertical_scroll_bar_->SetPos(RECT{rc.right - w, rc.top, rc.right, rc.top + view}, false);
    } else {
      vertical_scroll_bar_->SetScrollRange(0);
      vertical_scroll_bar_->SetScrollPos(0);
      vertical_scroll_bar_->ShowForLayout(false);
    }
  }
}

}  // namespace zov::uikit
