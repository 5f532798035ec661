#include "zov/uikit/popup_menu.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/paint_util.h"
#include "zov/uikit/keyboard.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/window_wnd.h"

namespace zov::uikit {
namespace {

struct MenuItem {
  UINT flags = 0;
  UINT id = 0;
  std::string text;
  uintptr_t data = 0;
};

struct Menu {
  std::vector<MenuItem> items;
};

std::unordered_map<uintptr_t, std::unique_ptr<Menu>>& Menus() {
  static std::unordered_map<uintptr_t, std::unique_ptr<Menu>> menus;
  return menus;
}
uintptr_t g_next_menu = 1;

Menu* Find(HMENU menu) {
  auto it = Menus().find(reinterpret_cast<uintptr_t>(menu));
  return it == Menus().end() ? nullptr : it->second.get();
}

struct ShownItem {
  MenuItem item;
  int width = 120;
  int height = 28;
  int top = 0;
};

class PopupMenuWnd;
PopupMenuWnd* g_open_menu = nullptr;

// Paints the menu: background, border, hover mark, and owner-drawn items
// through the owner's WM_DRAWITEM.
class MenuPanel : public CControlUI {
 public:
  explicit MenuPanel(PopupMenuWnd* menu) : menu_(menu) {}
  void DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) override;

 private:
  PopupMenuWnd* menu_;
};

class PopupMenuWnd : public CWindowWnd {
 public:
  PopupMenuWnd(HMENU handle, HWND owner, const PopupMenuStyle& style, std::vector<ShownItem> items)
      : handle_(handle), owner_(owner), style_(style), items_(std::move(items)) {}
  const char* GetWindowClassName() const override { return "Selvane.DarkPopupMenu.ULW1"; }

  bool done() const { return done_; }
  UINT result() const { return result_; }
  int hot() const { return hot_; }
  const std::vector<ShownItem>& items() const { return items_; }
  const PopupMenuStyle& style() const { return style_; }
  HWND owner() const { return owner_; }
  HMENU handle() const { return handle_; }

  void NoteButtonsDown() {
    left_down_ = IsKeyDown(VK_LBUTTON);
    right_down_ = IsKeyDown(VK_RBUTTON);
    middle_down_ = IsKeyDown(VK_MBUTTON);
  }

  void Finish(UINT result) {
    if (done_) return;
    result_ = result;
    done_ = true;
    ReleaseCapture();
    DestroyWindow();
  }

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    RECT client = GetClientRect();
    bool inside = client.Contains(pt);
    switch (msg) {
      case WM_CREATE:
        pm_.Init(GetHWND(), "popup-menu");
        pm_.AttachDialog(new MenuPanel(this));
        return 0;
      case WM_MOUSEMOVE: {
        int hot = -1;
        if (inside && pt.x > 0 && pt.x < client.right - 1) hot = ItemAt(pt.y);
        SetHot(hot);
        return 0;
      }
      case WM_MOUSELEAVE:
        SetHot(-1);
        return 0;
      case WM_LBUTTONDOWN:
        if (inside) {
          pressed_inside_ = true;
        } else {
          Finish(0);
        }
        return 0;
      case WM_LBUTTONUP:
        if (left_down_) {
          // The release of the click that opened the menu chooses nothing.
          left_down_ = false;
          return 0;
        }
        if (inside && pressed_inside_ && pt.x > 0 && pt.x < client.right - 1) {
          int index = ItemAt(pt.y);
          UINT chosen = 0;
          if (index >= 0 &&
              (items_[static_cast<size_t>(index)].item.flags & (MF_GRAYED | MF_DISABLED)) == 0) {
            chosen = items_[static_cast<size_t>(index)].item.id;
          }
          Finish(chosen);
        } else {
          Finish(0);
        }
        return 0;
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        Finish(0);
        return 0;
      case WM_RBUTTONUP:
      case WM_MBUTTONUP: {
        bool& still = msg == WM_RBUTTONUP ? right_down_ : middle_down_;
        if (still) {
          still = false;
        } else if (!inside) {
          Finish(0);
        }
        return 0;
      }
      case WM_KEYDOWN:
        if (wparam == VK_ESCAPE) Finish(0);
        return 0;
      case WM_CAPTURECHANGED:
        // Another window took the mouse: the menu is over.
        if (lparam != reinterpret_cast<LPARAM>(GetHWND()) && !done_) Finish(0);
        return 0;
      case WM_KILLFOCUS:
        Finish(0);
        return 0;
      case WM_DESTROY:
        done_ = true;
        break;
      default:
        break;
    }
    LRESULT result = 0;
    if (pm_.MessageHandler(msg, wparam, lparam, result)) return result;
    return CWindowWnd::HandleMessage(msg, wparam, lparam);
  }

 private:
  int ItemAt(int y) const {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (y >= items_[i].top && y < items_[i].top + items_[i].height) return static_cast<int>(i);
    }
    return -1;
  }
  void SetHot(int hot) {
    if (hot == hot_) return;
    hot_ = hot;
    pm_.Invalidate();
  }

  HMENU handle_;
  HWND owner_;
  PopupMenuStyle style_;
  std::vector<ShownItem> items_;
  CPaintManagerUI pm_;
  int hot_ = -1;
  bool done_ = false;
  UINT result_ = 0;
  bool pressed_inside_ = false;
  bool left_down_ = false;
  bool right_down_ = false;
  bool middle_down_ = false;
};

void MenuPanel::DoPaint(canvas::Canvas& canvas, const RECT& /*paint_rect*/) {
  const PopupMenuStyle& style = menu_->style();
  RECT rc = rc_item_;
  canvas.DrawRect(ToRectF(rc), canvas::Paint::Fill(style.background, false));
  canvas.DrawRect(ToRectF(rc).Inset(0.5f, 0.5f), canvas::Paint::Stroke(style.border, 1.0f, false));
  const auto& items = menu_->items();
  for (size_t i = 0; i < items.size(); ++i) {
    const ShownItem& shown = items[i];
    bool hot = static_cast<int>(i) == menu_->hot();
    bool disabled = (shown.item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    RECT item_rc{1, shown.top, rc.right - 1, shown.top + shown.height};
    if ((shown.item.flags & MF_OWNERDRAW) != 0) {
      DRAWITEMSTRUCT dis;
      dis.itemID = shown.item.id;
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = (hot ? ODS_SELECTED : 0) | (disabled ? (ODS_DISABLED | ODS_GRAYED) : 0) |
                      ((shown.item.flags & MF_CHECKED) != 0 ? ODS_CHECKED : 0);
      dis.hwndItem = menu_->handle();
      dis.hDC = &canvas;
      dis.rcItem = item_rc;
      dis.itemData = shown.item.data;
      canvas::CanvasSaver saver(canvas);
      canvas.ClipRect(ToRectF(item_rc));
      SendMessage(menu_->owner(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
      continue;
    }
    if (hot && !disabled) {
      canvas.DrawRect(ToRectF(RECT{1, item_rc.top, 3, item_rc.bottom}),
                      canvas::Paint::Fill(style.hover_mark, false));
    }
    if (style.draw_string_items && !shown.item.text.empty()) {
      RECT text_rc{item_rc.left + 12, item_rc.top, item_rc.right - 10, item_rc.bottom};
      ARGB color = disabled ? style.disabled_text_color : style.text_color;
      canvas.DrawTextInRect(shown.item.text, ToRectF(text_rc), manager_->GetDefaultFont(), color,
                            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
      if ((shown.item.flags & MF_CHECKED) != 0) {
        canvas.DrawTextInRect("✓",
                              ToRectF(RECT{item_rc.left + 1, item_rc.top, item_rc.left + 12, item_rc.bottom}),
                              manager_->GetDefaultFont(), color, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
      }
    }
  }
}

}  // namespace

HMENU CreatePopupMenu() {
  uintptr_t id = g_next_menu++;
  Menus()[id] = std::make_unique<Menu>();
  return reinterpret_cast<HMENU>(id);
}

bool AppendMenu(HMENU menu, UINT flags, UINT id, const std::string& text, uintptr_t item_data) {
  Menu* m = Find(menu);
  if (m == nullptr) return false;
  m->items.push_back(MenuItem{flags, id, text, item_data});
  return true;
}

bool DestroyMenu(HMENU menu) {
  return Menus().erase(reinterpret_cast<uintptr_t>(menu)) != 0;
}

int GetMenuItemCount(HMENU menu) {
  Menu* m = Find(menu);
  return m == nullptr ? -1 : static_cast<int>(m->items.size());
}

UINT GetMenuState(HMENU menu, UINT id) {
  Menu* m = Find(menu);
  if (m == nullptr) return kNoMenuItem;
  for (const MenuItem& item : m->items) {
    if (item.id == id && (item.flags & MF_SEPARATOR) == 0) return item.flags;
  }
  return kNoMenuItem;
}

bool CheckMenuItem(HMENU menu, UINT id, bool checked) {
  Menu* m = Find(menu);
  if (m == nullptr) return false;
  for (MenuItem& item : m->items) {
    if (item.id == id && (item.flags & MF_SEPARATOR) == 0) {
      item.flags = checked ? (item.flags | MF_CHECKED) : (item.flags & ~MF_CHECKED);
      return true;
    }
  }
  return false;
}

bool EnableMenuItem(HMENU menu, UINT id, bool enabled) {
  Menu* m = Find(menu);
  if (m == nullptr) return false;
  for (MenuItem& item : m->items) {
    if (item.id == id && (item.flags & MF_SEPARATOR) == 0) {
      item.flags = enabled ? (item.flags & ~(MF_GRAYED | MF_DISABLED)) : (item.flags | MF_GRAYED);
      return true;
    }
  }
  return false;
}

HWND OpenPopupMenuWindow() {
  return g_open_menu != nullptr ? g_open_menu->GetHWND() : nullptr;
}

UINT ShowPopupMenu(HMENU menu, int x, int y, HWND owner, const PopupMenuStyle& style) {
  Menu* m = Find(menu);
  if (m == nullptr || !IsWindow(owner) || g_open_menu != nullptr) return 0;
  std::vector<ShownItem> items;
  for (const MenuItem& item : m->items) {
    if ((item.flags & MF_SEPARATOR) != 0) continue;
    ShownItem shown;
    shown.item = item;
    if ((item.flags & MF_OWNERDRAW) != 0) {
      MEASUREITEMSTRUCT mis;
      mis.itemID = item.id;
      mis.itemData = item.data;
      SendMessage(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      shown.width = static_cast<int>(mis.itemWidth) + 24;
      shown.height = std::max(22, static_cast<int>(mis.itemHeight));
    }
    items.push_back(shown);
  }
  if (items.empty()) return 0;
  int width = 0;
  int height = 2;
  for (ShownItem& shown : items) {
    shown.top = height - 1;
    width = std::max(width, shown.width);
    height += shown.height;
  }
  width = std::max(100, width + 2);
  RECT work = CurrentHost().GetWorkArea();
  if (x + width > work.right) x = work.right - width;
  if (y + height > work.bottom) y = work.bottom - height;
  x = std::max(x, 0);
  y = std::max(y, 0);

  auto* window = new PopupMenuWnd(menu, owner, style, std::move(items));
  HWND hwnd =
      window->Create(owner, "", WS_POPUP, WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                     x, y, width, height);
  if (hwnd == nullptr) {
    delete window;
    return 0;
  }
  g_open_menu = window;
  window->SetLayeredAlpha(style.opacity);
  window->ShowWindow(true, false);
  window->NoteButtonsDown();
  window->SetCapture();
  CurrentHost().RunModalLoop(
      [hwnd, window] { return !IsWindow(hwnd) || window->done() || IsQuitRequested(); });
  UINT result = window->result();
  if (IsWindow(hwnd)) window->DestroyWindow();
  g_open_menu = nullptr;
  RECT covered{x, y, x + width, y + height};
  if (CWindowWnd* o = CWindowWnd::FromHandle(owner)) {
    POINT tl = o->ScreenToClient(POINT{covered.left, covered.top});
    o->Invalidate(RECT{tl.x, tl.y, tl.x + width, tl.y + height});
  }
  delete window;
  return result;
}

}  // namespace zov::uikit
