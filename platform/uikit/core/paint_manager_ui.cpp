/*
 * Connects one window with its tree of controls: it turns window messages into control events,
 * lays the tree out, paints it and passes notifications to listeners. Changes are collected as
 * dirty rectangles by Invalidate, and Render lays out if needed and repaints just those parts of a
 * kept surface. The manager owns the root but holds plain pointers to the focused, hovered and
 * pressed controls, so ReapObjects has to run for a control before it goes. Static tables map
 * window handles to managers, without a lock.
 */
#include "zov/uikit/paint_manager_ui.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "core/paint_util.h"
#include "zov/uikit/keyboard.h"
#include "zov/uikit/window_wnd.h"

namespace zov::uikit {
namespace {

std::unordered_map<HWND, CPaintManagerUI*>& Managers() {
  static std::unordered_map<HWND, CPaintManagerUI*> managers;
  return managers;
}

// The live managers in the order their windows were initialised.
std::vector<CPaintManagerUI*>& ManagerOrder() {
  static std::vector<CPaintManagerUI*> order;
  return order;
}

void ForgetManager(CPaintManagerUI* manager) {
  auto& order = ManagerOrder();
  order.erase(std::remove(order.begin(), order.end(), manager), order.end());
}

// Accepts the first control offered: the walk itself tests the point, which FindControl passes as
// data together with UIFIND_HITTEST.
CControlUI* FindByPoint(CControlUI* c, void* data) {
  (void)data;
  return c;
}

struct NameQuery {
  std::string_view name;
};

CControlUI* FindByName(CControlUI* c, void* data) {
  return c->GetName() == static_cast<NameQuery*>(data)->name ? c : nullptr;
}

// Listener lists hold each listener once; null is refused.
template <typename T>
bool AddOnce(std::vector<T*>& list, T* item) {
  if (item == nullptr || std::find(list.begin(), list.end(), item) != list.end()) return false;
  list.push_back(item);
  return true;
}

template <typename T>
bool RemoveOnce(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// Listeners may remove themselves (or close the window) while notified: the
// loop runs over a copy and skips any that left the live list meanwhile.
void NotifyListeners(const std::vector<INotifyUI*>& live, TNotifyUI& msg) {
  std::vector<INotifyUI*> listeners = live;
  for (INotifyUI* n : listeners) {
    if (std::find(live.begin(), live.end(), n) == live.end()) continue;
    n->Notify(msg);
  }
}

// The first filter that handles the message ends the run; filters may
// unregister while they run, so they run from a copy.
bool RunFilters(std::vector<IMessageFilterUI*> filters, UINT msg, WPARAM wparam, LPARAM lparam,
                LRESULT& result) {
  for (IMessageFilterUI* f : filters) {
    bool handled = false;
    LRESULT r = f->MessageHandler(msg, wparam, lparam, handled);
    if (handled) {
      result = r;
      return true;
    }
  }
  return false;
}

}  // namespace

CPaintManagerUI::CPaintManagerUI() {
  default_font_ = canvas::FontSpec("微软雅黑", 12);
}

CPaintManagerUI::~CPaintManagerUI() {
  if (hwnd_ != nullptr) {
    auto it = Managers().find(hwnd_);
    // The entry may by now belong to another manager initialised for the same window, so it is
    // erased only if it still points here.
    if (it != Managers().end() && it->second == this) Managers().erase(it);
  }
  ForgetManager(this);
  for (const ControlTimer& t : timers_) {
    // Window timers are stopped first, so that none fires for a control that is about to be
    // deleted.
    if (CWindowWnd* w = CWindowWnd::FromHandle(hwnd_)) w->KillTimer(t.window_id);
  }
  timers_.clear();
  HideToolTip();
  CControlUI* root = root_;
  // The root and the control pointers are cleared before the delete, so code running in the
  // controls' destructors finds no half-destroyed tree through this manager.
  root_ = nullptr;
  focus_ = hover_ = event_click_ = event_rclick_ = nullptr;
  delete root;
}

// Binds the manager to a window, replacing an earlier binding. Calling it again moves the manager
// to the end of the order, and a null handle only detaches it.
void CPaintManagerUI::Init(HWND hwnd, std::string_view name) {
  if (hwnd_ != nullptr) Managers().erase(hwnd_);
  ForgetManager(this);
  hwnd_ = hwnd;
  name_ = name;
  if (hwnd_ != nullptr) {
    Managers()[hwnd_] = this;
    ManagerOrder().push_back(this);
  }
}

std::vector<CPaintManagerUI*> CPaintManagerUI::GetPaintManagers() {
  // A manager outlives its window until its owner object goes; only live windows count.
  std::vector<CPaintManagerUI*> live;
  for (CPaintManagerUI* manager : ManagerOrder()) {
    if (CWindowWnd::FromHandle(manager->GetPaintWindow()) != nullptr) live.push_back(manager);
  }
  return live;
}

CPaintManagerUI* CPaintManagerUI::FromWindow(HWND hwnd) {
  auto it = Managers().find(hwnd);
  return it == Managers().end() ? nullptr : it->second;
}

// Takes ownership of root and deletes a different previous tree. Passing the current root again
// keeps it and rebuilds the name index.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  if (root == nullptr) return false;
  full_repaint_ = true;
  if (root_ != nullptr && root_ != root) {
    CControlUI* old = root_;
    // Cleared before the delete, so that nothing called during it can reach the old tree through
    // the manager.
    root_ = nullptr;
    focus_ = hover_ = event_click_ = event_rclick_ = nullptr;
    delete old;
  }
  name_index_.clear();
  root_ = root;
  update_needed_ = true;
  // Makes the next UpdateLayout announce the new tree with a window-init notification.
  first_layout_ = true;
  InitControls(root, nullptr);
  Invalidate();
  return true;
}

bool CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
  if (control == nullptr) return false;
  // With a null parent the control keeps the one it already has.
  control->SetManager(this, parent != nullptr ? parent : control->GetParent(), true);
  struct Indexer {
    static CControlUI* Add(CControlUI* c, void* data) {
      auto* self = static_cast<CPaintManagerUI*>(data);
      // emplace does not overwrite, so of several controls sharing a name the one visited first is
      // indexed.
      if (!c->GetName().empty()) self->name_index_.emplace(c->GetName(), c);
      // Returning null keeps the walk going; a control returned here would end it as the match.
      return nullptr;
    }
  };
  control->FindControl(&Indexer::Add, this, UIFIND_ALL);
  NeedUpdate();
  return true;
}

// Makes the manager forget a control that is going away: focus, hover, press, timers, index
// entries and queued notifications. Without this, a later message would be sent through a dangling
// pointer.
void CPaintManagerUI::ReapObjects(CControlUI* control) {
  if (control == nullptr) return;
  if (focus_ == control) focus_ = nullptr;
  if (hover_ == control) {
    HideToolTip();
    hover_ = nullptr;
  }
  if (event_click_ == control) event_click_ = nullptr;
  if (event_rclick_ == control) event_rclick_ = nullptr;
  KillTimers(control);
  // Compares the pointer and not the name, because the name may have changed since the control was
  // indexed.
  std::erase_if(name_index_, [control](const auto& entry) { return entry.second == control; });
  // Queued notifications must not reach a dead sender.
  async_notify_.erase(std::remove_if(async_notify_.begin(), async_notify_.end(),
                                     [control](const TNotifyUI& n) { return n.pSender == control; }),
                      async_notify_.end());
}

CControlUI* CPaintManagerUI::FindControl(std::string_view name) const {
  if (root_ == nullptr || name.empty()) return nullptr;
  auto it = name_index_.find(name);
  // The index can be stale after a rename, so the hit counts only if the control still bears that
  // name.
  if (it != name_index_.end() && it->second->GetName() == name) return it->second;
  // Names changed with SetName after joining are found by a walk.
  NameQuery q{name};
  return root_->FindControl(&FindByName, &q, UIFIND_ALL);
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
  if (root_ == nullptr) return nullptr;
  return root_->FindControl(&FindByPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

// Walks the tree instead of using the index, because the search has to stay within parent; a null
// parent means the whole tree.
CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, std::string_view name) const {
  if (parent == nullptr) parent = root_;
  if (parent == nullptr) return nullptr;
  NameQuery q{name};
  return parent->FindControl(&FindByName, &q, UIFIND_ALL);
}

std::vector<CControlUI*> CPaintManagerUI::FindSubControlsByClass(CControlUI* parent,
                                                                 std::string_view class_name) const {
  if (parent == nullptr) parent = root_;
  std::vector<CControlUI*> out;
  if (parent == nullptr) return out;
  struct Query {
    std::string_view cls;
    std::vector<CControlUI*>* out;
    static CControlUI* Visit(CControlUI* c, void* data) {
      auto* q = static_cast<Query*>(data);
      // Matches by GetInterface, so a control is found under each class name it answers to and not
      // only its own.
      if (c->GetInterface(q->cls) != nullptr) q->out->push_back(c);
      return nullptr;
    }
  } q{class_name, &out};
  parent->FindControl(&Query::Visit, &q, UIFIND_ALL);
  return out;
}

// index counts from 0 in the order of the walk; a negative or too large one gives null. The full
// list is built on each call, so use FindSubControlsByClass to go through several.
CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* parent, std::string_view class_name,
                                                   int index) const {
  auto all = FindSubControlsByClass(parent, class_name);
  return index >= 0 && index < static_cast<int>(all.size()) ? all[static_cast<size_t>(index)] : nullptr;
}

void CPaintManagerUI::RenameControl(CControlUI* control, std::string_view old_name) {
  std::erase_if(name_index_, [control](const auto& entry) { return entry.second == control; });
  (void)old_name;
  // If another control already holds the new name in the index, that entry stays and this control
  // is not indexed.
  if (!control->GetName().empty()) name_index_.emplace(control->GetName(), control);
}

// --- notifications ------------------------------------------------------------

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
  return AddOnce(notifiers_, notifier);
}
bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  return RemoveOnce(notifiers_, notifier);
}

DWORD CPaintManagerUI::EventTime() const {
  // The cast keeps the low 32 bits, so the time wraps after 2^32 ms, about 49.7 days; compare
  // times by unsigned difference.
  return static_cast<DWORD>(CurrentHost().Clock().SteadyMs());
}

void CPaintManagerUI::SendNotify(CControlUI* control, std::string_view type, WPARAM wparam, LPARAM lparam,
                                 bool async) {
  TNotifyUI msg;
  msg.pSender = control;
  msg.sType = type;
  msg.wParam = wparam;
  msg.lParam = lparam;
  SendNotify(msg, async);
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async) {
  // The pointer position and time are stamped here, so a queued notification reports the moment it
  // was sent and not when it is delivered.
  msg.ptMouse = last_mouse_;
  msg.dwTimestamp = EventTime();
  if (async) {
    async_notify_.push_back(msg);
    // One posted message serves the whole batch. If there is no window or the post fails, the flag
    // stays false and the next asynchronous notification tries again.
    if (!async_posted_ && hwnd_ != nullptr) {
      async_posted_ = PostMessage(hwnd_, kAsyncNotifyMessage, 0, 0);
    }
    return;
  }
  NotifyListeners(notifiers_, msg);
}

void CPaintManagerUI::FlushAsyncNotify() {
  // Cleared before delivery, so a notification queued by a listener posts a message of its own.
  async_posted_ = false;
  std::vector<TNotifyUI> pending;
  // The swap leaves async_notify_ empty and free to grow while listeners run; what they add waits
  // for the next flush.
  pending.swap(async_notify_);
  for (TNotifyUI& msg : pending) NotifyListeners(notifiers_, msg);
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) {
  return AddOnce(pre_filters_, filter);
}
bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) {
  return RemoveOnce(pre_filters_, filter);
}
bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) {
  return AddOnce(filters_, filter);
}
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) {
  return RemoveOnce(filters_, filter);
}

// --- focus, capture, timers -------------------------------------------------------

void CPaintManagerUI::SetFocus(CControlUI* control) {
  if (control == focus_) return;
  if (focus_ != nullptr) {
    CControlUI* old = focus_;
    // Focus is empty while the old control handles its loss, so a handler asking for the focus
    // does not get the control that is losing it. The event's wParam carries the new candidate.
    focus_ = nullptr;
    SendEvent(old, UIEVENT_KILLFOCUS, last_mouse_, reinterpret_cast<WPARAM>(control));
    SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
  }
  // Tested after the old control has let go, so a refused control, like null, leaves the window
  // with no focus at all.
  if (control == nullptr || control->GetManager() != this || !control->IsVisible() || !control->IsEnabled()) {
    return;
  }
  focus_ = control;
  SendEvent(control, UIEVENT_SETFOCUS, last_mouse_);
  SendNotify(control, DUI_MSGTYPE_SETFOCUS);
}

bool CPaintManagerUI::SetNextTabControl(bool forward) {
  if (root_ == nullptr) return false;
  std::vector<CControlUI*> stops;
  struct Collect {
    static CControlUI* Visit(CControlUI* c, void* data) {
      if ((c->GetControlFlags() & UIFLAG_TABSTOP) != 0 && c->IsKeyboardEnabled() && c->IsEnabled()) {
        static_cast<std::vector<CControlUI*>*>(data)->push_back(c);
      }
      return nullptr;
    }
  };
  // The list is gathered anew on each call, so controls added, hidden or disabled since the last
  // Tab are taken into account.
  root_->FindControl(&Collect::Visit, &stops, UIFIND_VISIBLE | UIFIND_ENABLED);
  if (stops.empty()) return false;
  auto it = std::find(stops.begin(), stops.end(), focus_);
  size_t index;
  // With no focus, or with focus on a control that is no tab stop, forward starts at the first
  // stop and backward at the last.
  if (it == stops.end()) {
    index = forward ? 0 : stops.size() - 1;
  } else {
    size_t cur = static_cast<size_t>(it - stops.begin());
    // Both directions wrap. With 3 stops, forward from 2 gives 3 % 3 = 0 and backward from 0 gives
    // (0 + 3 - 1) % 3 = 2; adding the size first keeps the unsigned value from going below zero.
    index = forward ? (cur + 1) % stops.size() : (cur + stops.size() - 1) % stops.size();
  }
  SetFocus(stops[index]);
  return true;
}

void CPaintManagerUI::SetCapture() {
  if (CWindowWnd* w = CWindowWnd::FromHandle(hwnd_)) w->SetCapture();
}

void CPaintManagerUI::ReleaseCapture() {
  if (CWindowWnd* w = CWindowWnd::FromHandle(hwnd_)) w->ReleaseCapture();
}

bool CPaintManagerUI::IsCaptured() const {
  CWindowWnd* w = CWindowWnd::FromHandle(hwnd_);
  return w != nullptr && w->HasCapture();
}

// Controls choose their ids freely, so two controls may use the same one. Each pair of control and
// id gets its own window timer id, and WM_TIMER maps that back.
bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT elapse_ms) {
  CWindowWnd* w = CWindowWnd::FromHandle(hwnd_);
  if (w == nullptr || control == nullptr) return false;
  for (const ControlTimer& t : timers_) {
    // Setting a running timer again reuses its window id, so the pair never has two entries.
    if (t.control == control && t.local_id == id) return w->SetTimer(t.window_id, elapse_ms);
  }
  UINT window_id = next_timer_id_++;
  timers_.push_back(ControlTimer{control, id, window_id});
  return w->SetTimer(window_id, elapse_ms);
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->control == control && it->local_id == id) {
      if (CWindowWnd* w = CWindowWnd::FromHandle(hwnd_)) w->KillTimer(it->window_id);
      timers_.erase(it);
      // Returning right after the erase matters, as the iterator is no longer valid.
      return true;
    }
  }
  return false;
}

void CPaintManagerUI::KillTimers(CControlUI* control) {
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->control == control) {
      if (CWindowWnd* w = CWindowWnd::FromHandle(hwnd_)) w->KillTimer(it->window_id);
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

// --- window properties --------------------------------------------------------------

void CPaintManagerUI::SetInitSize(int cx, int cy) {
  init_size_ = SIZE{cx, cy};
  // Without a window the size is only remembered, and GetClientSize then reports it.
  if (CWindowWnd* w = CWindowWnd::FromHandle(hwnd_)) w->ResizeClient(cx, cy);
}

// Applies one window attribute from its text form; unknown names change no setting.
void CPaintManagerUI::SetWindowAttribute(std::string_view name, std::string_view value) {
  full_repaint_ = true;
  if (name == "size") {
    SIZE sz = ParseSize(value);
    SetInitSize(sz.cx, sz.cy);
  } else if (name == "sizebox") {
    SetSizeBox(ParseRect(value));
  } else if (name == "caption") {
    SetCaptionRect(ParseRect(value));
  } else if (name == "roundcorner") {
    SIZE sz = ParseSize(value);
    SetRoundCorner(sz.cx, sz.cy);
  } else if (name == "mininfo") {
    SIZE sz = ParseSize(value);
    SetMinInfo(sz.cx, sz.cy);
  } else if (name == "maxinfo") {
    SIZE sz = ParseSize(value);
    SetMaxInfo(sz.cx, sz.cy);
  } else if (name == "alpha" || name == "opacity") {
    // The clamp comes before the cast, which would otherwise wrap: 300 becomes 255 and not 44.
    SetOpacity(static_cast<uint8_t>(std::clamp(ParseInt(value, 255), 0, 255)));
  } else if (name == "defaultfontcolor") {
    SetDefaultFontColor(ParseColor(value));
  } else if (name == "disabledfontcolor") {
    SetDefaultDisabledColor(ParseColor(value));
  }
}

// --- fonts ------------------------------------------------------------------------------

void CPaintManagerUI::AddFont(int id, std::string_view family, int size_px, bool bold, bool underline,
                              bool italic) {
  full_repaint_ = true;
  canvas::FontSpec spec(std::string(family), static_cast<float>(size_px), bold, italic);
  spec.underline = underline;
  fonts_[id] = spec;
}

const canvas::FontSpec& CPaintManagerUI::GetFont(int id) const {
  auto it = fonts_.find(id);
  // An unknown id falls back to the default font, so callers always get a usable reference.
  return it == fonts_.end() ? default_font_ : it->second;
}

void CPaintManagerUI::SetDefaultFont(std::string_view family, int size_px, bool bold, bool underline,
                                     bool italic) {
  full_repaint_ = true;
  default_font_ = canvas::FontSpec(std::string(family), static_cast<float>(size_px), bold, italic);
  default_font_.underline = underline;
}

void CPaintManagerUI::AddDefaultAttributeList(std::string_view control_class, std::string_view list) {
  // A second list for the same class replaces the first; the two are not merged.
  default_attributes_[std::string(control_class)] = std::string(list);
}

const std::string* CPaintManagerUI::GetDefaultAttributeList(std::string_view control_class) const {
  auto it = default_attributes_.find(control_class);
  return it == default_attributes_.end() ? nullptr : &it->second;
}

canvas::ITextMeasurer& CPaintManagerUI::Measurer() const {
  return measurer_ != nullptr ? *measurer_ : canvas::TextMeasurer();
}

ISkinResources* CPaintManagerUI::Skin() const {
  // A skin set on this manager takes precedence over the process-wide one.
  if (skin_) return skin_.get();
  // Held here so the process skin cannot go away while the caller reads it.
  process_skin_ = ProcessSkin();
  return process_skin_.get();
}

// Loads on first use and answers from the cache afterwards. The surface belongs to the manager;
// the pointer stays good as the cache grows, but not after AddImage replaces that name. Null means
// no name, no skin, or an image that could not be read or decoded.
const canvas::Surface* CPaintManagerUI::GetImage(std::string_view file) {
  if (file.empty()) return nullptr;
  // The normalised name is the key here and in AddImage, so spellings that normalise alike share
  // one entry.
  std::string key = NormalizeSkinMemberName(file);
  auto it = images_.find(key);
  if (it != images_.end()) return it->second ? it->second.get() : nullptr;
  std::unique_ptr<canvas::Surface> image;
  if (ISkinResources* skin = Skin()) {
    auto bytes = skin->Read(file);
    if (bytes) {
      auto decoded = canvas::Surface::DecodeImage(*bytes);
      if (decoded) image = std::make_unique<canvas::Surface>(std::move(decoded.value()));
    }
  }
  const canvas::Surface* result = image.get();
  // The null entry saves reading and decoding again on each paint; AddImage can still replace it.
  images_[key] = std::move(image);  // a miss is remembered too
  return result;
}

void CPaintManagerUI::AddImage(std::string_view name, canvas::Surface image) {
  full_repaint_ = true;
  images_[NormalizeSkinMemberName(name)] = std::make_unique<canvas::Surface>(std::move(image));
}

// --- layout and rendering ---------------------------------------------------------------------

void CPaintManagerUI::Invalidate() {
  SIZE sz = GetClientSize();
  Invalidate(RECT{0, 0, sz.cx, sz.cy});
}

void CPaintManagerUI::Invalidate(const RECT& rc) {
  if (rc.IsEmpty()) return;
  // Recorded even without a window, so a later Render still knows what to repaint.
  AddDirty(rc);
  if (CWindowWnd* w = CWindowWnd::FromHandle(hwnd_)) w->Invalidate(rc);
}

void CPaintManagerUI::AddDirty(RECT rc) {
  // Parts are kept apart, so a clock at the top and a quote at the bottom
  // repaint two small parts, not the window between them. Parts that overlap
  // or touch merge; past the limit the two nearest parts (the pair whose
  // joint rectangle adds least) become one.
  const auto touches = [](const RECT& a, const RECT& b) {
    // Because of <= a shared edge counts as touching, so adjoining parts merge as well as
    // overlapping ones.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
  };
  const auto area = [](const RECT& r) { return static_cast<int64_t>(r.Width()) * r.Height(); };
  for (auto it = dirty_.begin(); it != dirty_.end();) {
    if (touches(*it, rc)) {
      rc = UnionRect(rc, *it);
      dirty_.erase(it);
      // The grown rectangle may now touch parts already passed over, so the scan starts again;
      // erasing has also invalidated the iterator.
      it = dirty_.begin();
    } else {
      ++it;
    }
  }
  dirty_.push_back(rc);
  while (dirty_.size() > kMaxDirtyRects) {
    size_t a = 0;
    size_t b = 1;
    int64_t best = INT64_MAX;
    for (size_t i = 0; i < dirty_.size(); ++i) {
      for (size_t j = i + 1; j < dirty_.size(); ++j) {
        // The extra area a merge would repaint. For 0,0,10,10 and 20,0,30,10 the union covers 300,
        // so the growth is 300 - 100 - 100 = 100.
        const int64_t growth = area(UnionRect(dirty_[i], dirty_[j])) - area(dirty_[i]) - area(dirty_[j]);
        if (growth < best) {
          best = growth;
          a = i;
          b = j;
        }
      }
    }
    const RECT joined = UnionRect(dirty_[a], dirty_[b]);
    // b is greater than a, so erasing b first leaves the index a correct.
    dirty_.erase(dirty_.begin() + static_cast<std::ptrdiff_t>(b));
    dirty_.erase(dirty_.begin() + static_cast<std::ptrdiff_t>(a));
    // Two parts are gone and at most one comes back, so each round shortens the list and the
    // recursion ends.
    AddDirty(joined);  // it may now touch others
  }
}

SIZE CPaintManagerUI::GetClientSize() const {
  if (CWindowWnd* w = CWindowWnd::FromHandle(hwnd_)) {
    RECT rc = w->GetClientRect();
    return SIZE{rc.Width(), rc.Height()};
  }
  // Without a window the initial size stands in, so a tree can still be laid out and rendered to
  // the surface.
  return init_size_;
}

void CPaintManagerUI::UpdateLayout() {
  if (root_ == nullptr) return;
  SIZE sz = GetClientSize();
  RECT client{0, 0, sz.cx, sz.cy};
  if (update_needed_ || root_->IsUpdateNeeded() || !(root_->GetPos() == client)) {
    // Cleared before SetPos, so an update requested during the layout is kept for the next pass.
    update_needed_ = false;
    root_->SetPos(client, false);
  }
  if (first_layout_) {
    // Cleared before the notification, so a listener that calls UpdateLayout does not get a second
    // one. It is sent after SetPos, when the controls already have their positions.
    first_layout_ = false;
    SendNotify(root_, DUI_MSGTYPE_WINDOWINIT, 0, 0, false);
  }
}

// Use this when the whole surface must be drawn afresh; Render alone repaints only the dirty
// parts.
const canvas::Surface& CPaintManagerUI::RenderFull() {
  full_repaint_ = true;
  return Render();
}

const canvas::Surface& CPaintManagerUI::Render() {
  SIZE sz = GetClientSize();
  last_painted_ = RECT{};
  // A window without area, such as a minimised one, keeps its last surface and its dirty parts.
  if (sz.cx <= 0 || sz.cy <= 0) return surface_;
  if (surface_.IsNull() || surface_.width() != sz.cx || surface_.height() != sz.cy) {
    surface_ = canvas::Surface(sz.cx, sz.cy);
    // A new surface holds none of the earlier picture, so the dirty parts alone would not fill it.
    full_repaint_ = true;
  }
  RECT client{0, 0, sz.cx, sz.cy};
  // Has to be tested before UpdateLayout, which clears update_needed_ and moves the root to the
  // client rectangle, removing the signs that a layout was due.
  if (update_needed_ || root_ == nullptr || root_->IsUpdateNeeded() || !(root_->GetPos() == client)) {
    full_repaint_ = true;  // positions may have moved anywhere
  }
  // The layout runs before the areas are gathered, so what controls invalidate while moving is
  // painted in this same pass.
  UpdateLayout();
  std::vector<RECT> areas;
  if (full_repaint_) {
    areas.push_back(client);
  } else {
    // Only what changed since the last render; the rest of the surface stands.
    for (const RECT& part : dirty_) {
      RECT area{};
      // Parts are cut to the client area, and those wholly outside it are dropped.
      if (IntersectRect(&area, part, client)) areas.push_back(area);
    }
  }
  // Both are reset before painting, so what a control invalidates while it paints is kept for the
  // next render.
  full_repaint_ = false;
  dirty_.clear();
  painted_parts_ = areas;
  for (const RECT& area : areas) {
    // Each area gets a canvas of its own, so its clip does not add to the one before.
    canvas::Canvas canvas(surface_);
    canvas.ClipRect(ToRectF(area));
    canvas.Clear(0);
    if (round_corner_.cx > 0) {
      // The rounding follows the client rectangle and not the area, so a partial repaint cuts the
      // same corners as a full one. The attribute gives the corner's full width: 8 makes a radius
      // of 4.
      canvas.ClipRoundRect(ToRectF(client),
                           canvas::CornerRadii::Uniform(static_cast<float>(round_corner_.cx) / 2), true);
    }
    if (root_ != nullptr) root_->DoPaint(canvas, area);
    last_painted_ = UnionRect(last_painted_, area);
  }
  return surface_;
}

// --- messages -----------------------------------------------------------------------------------

void CPaintManagerUI::SendEvent(CControlUI* control, int type, POINT pt, WPARAM wparam, LPARAM lparam,
                                uint32_t key, uint16_t key_state) {
  if (control == nullptr) return;
  TEventUI event;
  event.Type = type;
  event.pSender = control;
  event.dwTimestamp = EventTime();
  event.ptMouse = pt;
  event.chKey = key;
  event.wKeyState = key_state;
  event.wParam = wparam;
  event.lParam = lparam;
  control->Event(event);
}

// A separate list from the filters in MessageHandler, for the stage before a message is
// dispatched.
bool CPaintManagerUI::PreMessageHandler(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  return RunFilters(pre_filters_, msg, wparam, lparam, result);
}

void CPaintManagerUI::ShowHoverToolTip() {
  CWindowWnd* w = CWindowWnd::FromHandle(hwnd_);
  if (w == nullptr) return;
  // The window timer would fire again; stopping it makes the delay run once per hover.
  w->KillTimer(kToolTipTimer);
  tip_pending_ = false;
  if (hover_ == nullptr || w->native() == nullptr) return;
  std::string text = hover_->HoverText();
  if (text.empty()) return;
  // Below the pointer, clear of the cursor's image.
  w->native()->ShowToolTip(text, w->ClientToScreen(POINT{last_mouse_.x, last_mouse_.y + 20}));
  tip_shown_ = true;
}

void CPaintManagerUI::HideToolTip() {
  // Called on many mouse and key messages, so it returns at once when no tip is waiting or
  // showing.
  if (!tip_pending_ && !tip_shown_) return;
  CWindowWnd* w = CWindowWnd::FromHandle(hwnd_);
  if (tip_pending_ && w != nullptr) w->KillTimer(kToolTipTimer);
  if (tip_shown_ && w != nullptr && w->native() != nullptr) w->native()->HideToolTip();
  tip_pending_ = tip_shown_ = false;
}

// Text still being composed by an input method goes to the focused control and is dropped when
// there is none.
void CPaintManagerUI::SetCompositionText(std::string_view text) {
  if (focus_ != nullptr) focus_->SetCompositionText(text);
}

// The pointer's messages: hover, presses, the wheel; false leaves the
// message to the window as well.
bool CPaintManagerUI::OnMouseMessage(UINT msg, POINT pt, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  uint16_t key_state = static_cast<uint16_t>(wparam & 0xFFFF);
  switch (msg) {
    case WM_MOUSEMOVE: {
      last_mouse_ = pt;
      CControlUI* control = FindControl(pt);
      if (control != nullptr && control->GetManager() != this) return false;
      if (control != hover_) {
        CControlUI* old = hover_;
        // hover_ is changed before either event is sent, so handlers already see the new state.
        hover_ = control;
        if (old != nullptr) SendEvent(old, UIEVENT_MOUSELEAVE, pt, 0, 0, 0, static_cast<uint16_t>(wparam));
        // Read again from hover_, because the leave handler may have removed the new control, in
        // which case ReapObjects has set it to null.
        if (hover_ != nullptr)
          SendEvent(hover_, UIEVENT_MOUSEENTER, pt, 0, 0, 0, static_cast<uint16_t>(wparam));
        HideToolTip();
        if (hover_ != nullptr && !hover_->HoverText().empty()) {
          // The tip waits for the pointer to rest on the control.
          if (CWindowWnd* w = CWindowWnd::FromHandle(hwnd_))
            tip_pending_ = w->SetTimer(kToolTipTimer, kToolTipDelayMs);
        }
      }
      // While a button is held, moves go to the pressed control even outside its bounds, which is
      // what lets it follow a drag.
      CControlUI* target = event_click_ != nullptr ? event_click_ : hover_;
      if (target != nullptr)
        SendEvent(target, UIEVENT_MOUSEMOVE, pt, wparam, 0, 0, static_cast<uint16_t>(wparam));
      return false;
    }
    case WM_MOUSELEAVE:
      HideToolTip();
      if (hover_ != nullptr) {
        CControlUI* old = hover_;
        // Forgetting the control makes the next move over it count as entering again.
        hover_ = nullptr;
        SendEvent(old, UIEVENT_MOUSELEAVE, last_mouse_);
      }
      return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      HideToolTip();
      last_mouse_ = pt;
      CControlUI* control = FindControl(pt);
      if (control == nullptr || control->GetManager() != this) return false;
      event_click_ = control;
      bool press = msg == WM_LBUTTONDOWN;
      // The second press of a double click does not ask for focus, as the first one already did.
      if (press) control->SetFocus();
      // With the capture, the release arrives here even when the pointer has left the window.
      SetCapture();
      SendEvent(control, press ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, pt, wparam, lparam, 0, key_state);
      return false;
    }
    case WM_LBUTTONUP: {
      last_mouse_ = pt;
      CControlUI* control = event_click_;
      // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise find the press
      // still open and send a second button-up.
      event_click_ = nullptr;
      // Only a press of this manager took the capture; leave others' alone.
      if (control == nullptr) return false;
      ReleaseCapture();
      SendEvent(control, UIEVENT_BUTTONUP, pt, wparam, lparam, 0, key_state);
      return false;
    }
    case WM_RBUTTONDOWN: {
      HideToolTip();
      last_mouse_ = pt;
      CControlUI* control = FindControl(pt);
      if (control == nullptr || control->GetManager() != this) return false;
      control->SetFocus();
      event_rclick_ = control;
      SendEvent(control, UIEVENT_RBUTTONDOWN, pt, wparam, lparam, 0, key_state);
      return false;
    }
    case WM_RBUTTONUP: {
      last_mouse_ = pt;
      // Unlike the left button, the right one takes no capture, so its release goes to the control
      // now under the pointer.
      CControlUI* control = FindControl(pt);
      event_rclick_ = nullptr;
      if (control == nullptr || control->GetManager() != this) return false;
      SendEvent(control, UIEVENT_RBUTTONUP, pt, wparam, lparam, 0, key_state);
      // The control may be gone after the first event.
      if (FindControl(pt) == control)
        SendEvent(control, UIEVENT_CONTEXTMENU, pt, wparam, lparam, 0, key_state);
      return false;
    }
    case WM_MOUSEWHEEL: {
      HideToolTip();
      last_mouse_ = pt;
      CControlUI* control = FindControl(pt);
      if (control == nullptr || control->GetManager() != this) return false;
      int delta = GET_WHEEL_DELTA_WPARAM(wparam);
      // The direction goes in wParam and the signed delta in lParam, so a handler may step by
      // lines or use the exact amount.
      SendEvent(control, UIEVENT_SCROLLWHEEL, pt, delta > 0 ? SB_LINEUP : SB_LINEDOWN, delta, 0, key_state);
      result = 0;
      // Handled messages return true here, unlike the other pointer messages, so the window does
      // not process the wheel as well.
      return true;
    }
    default:
      return false;
  }
}

// Offers the message to the filters first, then handles it. True means result holds the answer or
// the message is used up; false leaves it to the window too. Without a window nothing is handled.
bool CPaintManagerUI::MessageHandler(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (hwnd_ == nullptr) return false;
  if (RunFilters(filters_, msg, wparam, lparam, result)) return true;
  // Decoded for every message, but only a position when the message is a pointer message that
  // carries one.
  POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  switch (msg) {
    case kAsyncNotifyMessage:
      FlushAsyncNotify();
      result = 0;
      return true;
    case WM_PAINT:
      Render();
      result = 0;
      return true;
    case WM_SIZE:
      update_needed_ = true;
      // Marks the root as well as the manager, so the tree is laid out again at the new size.
      if (root_ != nullptr) root_->NeedUpdate();
      Invalidate();
      return false;
    case WM_TIMER:
      if (wparam == kToolTipTimer) {
        ShowHoverToolTip();
        result = 0;
        return true;
      }
      for (const ControlTimer& t : timers_) {
        if (t.window_id == wparam) {
          SendEvent(t.control, UIEVENT_TIMER, last_mouse_, t.local_id);
          result = 0;
          // Returns at once, because the handler may have set or killed timers and so invalidated
          // the iteration over timers_.
          return true;
        }
      }
      return false;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
      return OnMouseMessage(msg, pt, wparam, lparam, result);
    case WM_KEYDOWN:
      HideToolTip();
      // Tab moves the focus unless a control answering to "RichEdit" has it; that one receives Tab
      // as an ordinary key.
      if (wparam == VK_TAB && (focus_ == nullptr || focus_->GetInterface("RichEdit") == nullptr)) {
        SetNextTabControl(!IsKeyDown(VK_SHIFT));
        return true;
      }
      if (focus_ == nullptr) return false;
      SendEvent(focus_, UIEVENT_KEYDOWN, last_mouse_, wparam, lparam, static_cast<uint32_t>(wparam));
      return false;
    case WM_KEYUP:
      if (focus_ == nullptr) return false;
      SendEvent(focus_, UIEVENT_KEYUP, last_mouse_, wparam, lparam, static_cast<uint32_t>(wparam));
      return false;
    case WM_CHAR:
      if (focus_ == nullptr) return false;
      SendEvent(focus_, UIEVENT_CHAR, last_mouse_, wparam, lparam, static_cast<uint32_t>(wparam));
      return false;
    case WM_KILLFOCUS:
    case WM_CAPTURECHANGED:
      if (msg == WM_KILLFOCUS) HideToolTip();
      // For WM_CAPTURECHANGED lParam is the window gaining the capture; if that is this one, the
      // press goes on.
      if (msg == WM_KILLFOCUS || lparam != reinterpret_cast<LPARAM>(hwnd_)) {
        if (event_click_ != nullptr) {
          // A press that lost its capture ends without a click.
          CControlUI* control = event_click_;
          event_click_ = nullptr;
          // The point -1,-1 lies outside a control at ordinary client coordinates, so the release
          // does not look like one over the button.
          SendEvent(control, UIEVENT_BUTTONUP, POINT{-1, -1});
        }
      }
      return false;
    default:
      return false;
  }
}

}  // namespace zov::uikit
