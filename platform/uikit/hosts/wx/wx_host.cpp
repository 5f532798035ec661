#include "zov/uikit/wx_host.h"

#include <cairo.h>
#include <dlfcn.h>
#include <spdlog/spdlog.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/popupwin.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/wx.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "zov/uikit/clipboard.h"
#include "zov/uikit/keyboard.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/window_wnd.h"

namespace zov::uikit {
namespace {

// The input method's text in composition (GTK preedit). wx turns committed
// text into character events but does not pass the preedit on, so the
// frame's input context is asked directly; the calls are looked up at run
// time because only the wx libraries link GTK.
struct GtkPreedit {
  using GetString = void (*)(void* context, char** text, void** attrs, int* cursor);
  using Connect = unsigned long (*)(void* instance, const char* signal, void (*handler)(), void* data,
                                    void* destroy, int flags);
  using Free = void (*)(void* memory);
  GetString get_string = nullptr;
  Connect connect = nullptr;
  Free free = nullptr;
  static const GtkPreedit& Get() {
    static const GtkPreedit calls = [] {
      GtkPreedit c;
      c.get_string = reinterpret_cast<GetString>(dlsym(RTLD_DEFAULT, "gtk_im_context_get_preedit_string"));
      c.connect = reinterpret_cast<Connect>(dlsym(RTLD_DEFAULT, "g_signal_connect_data"));
      c.free = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "g_free"));
      return c;
    }();
    return calls;
  }
  bool ok() const { return get_string != nullptr && connect != nullptr && free != nullptr; }
};

// wxGTK's top-level Refresh ignores the rectangle and redraws the whole
// frame, so a one-second clock cost a full-window repaint; the frame's
// drawing window is invalidated in part directly (looked up at run time as
// above).
struct GdkInvalidate {
  struct Rectangle {
    int x, y, width, height;
  };
  using Call = void (*)(void* window, const Rectangle* rect, int invalidate_children);
  static Call Get() {
    static const Call call = reinterpret_cast<Call>(dlsym(RTLD_DEFAULT, "gdk_window_invalidate_rect"));
    return call;
  }
};

// Waits until the X server has taken every request sent (looked up at run
// time as above); a no-op without GDK.
void SyncWithDisplay() {
  using GetDefault = void* (*)();
  using Sync = void (*)(void* display);
  static const auto get_default =
      reinterpret_cast<GetDefault>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
  static const auto sync = reinterpret_cast<Sync>(dlsym(RTLD_DEFAULT, "gdk_display_sync"));
  if (get_default == nullptr || sync == nullptr) return;
  if (void* display = get_default()) sync(display);
}

// The kit's own tooltip: a borderless popup with the text, in the colours of
// the desktop's tooltips.
class KitToolTip final : public wxPopupWindow {
 public:
  explicit KitToolTip(wxWindow* parent) : wxPopupWindow(parent, wxBORDER_SIMPLE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxAutoBufferedPaintDC dc(this);
      dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK)));
      dc.Clear();
      dc.SetFont(GetFont());
      dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
      int y = kPad;
      for (const wxString& line : wxSplit(text_, '\n', '\0')) {
        dc.DrawText(line, kPad, y);
        y += dc.GetCharHeight();
      }
    });
  }
  void ShowText(const wxString& text, wxPoint at) {
    text_ = text;
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    int w = 0;
    int h = 0;
    for (const wxString& line : wxSplit(text_, '\n', '\0')) {
      wxSize sz = dc.GetTextExtent(line);
      w = std::max(w, sz.GetWidth());
      h += dc.GetCharHeight();
    }
    SetClientSize(w + 2 * kPad, h + 2 * kPad);
    // Kept on the screen the pointer is on.
    int screen = wxDisplay::GetFromPoint(at);
    wxRect area = wxDisplay(screen == wxNOT_FOUND ? 0 : screen).GetClientArea();
    wxSize size = GetSize();
    at.x = std::max(area.GetLeft(), std::min(at.x, area.GetRight() - size.GetWidth()));
    if (at.y + size.GetHeight() > area.GetBottom()) at.y -= size.GetHeight() + 24;
    SetPosition(at);
    Show();
    Refresh();
  }

 private:
  static constexpr int kPad = 4;
  wxString text_;
};

// wx's own messages (GTK and WebKit warnings among them) go to the program's
// log. wx's default GUI target collects them and shows a modal box when it is
// flushed, which at wxEntryCleanup() would hold the program open after the
// user (or a signal) already asked it to exit.
class KitWxLog final : public wxLog {
 protected:
  void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override {
    const std::string utf8 = text.utf8_string();
    if (spdlog::default_logger_raw() == nullptr) {  // after spdlog::shutdown()
      std::fprintf(stderr, "wx: %s\n", utf8.c_str());
      return;
    }
    if (level <= wxLOG_Error) {
      spdlog::error("wx: {}", utf8);
    } else if (level == wxLOG_Warning) {
      spdlog::warn("wx: {}", utf8);
    } else {
      spdlog::debug("wx: {}", utf8);
    }
  }
};

UINT ToVirtualKey(int wx_key) {
  switch (wx_key) {
    case WXK_BACK:
      return VK_BACK;
    case WXK_TAB:
      return VK_TAB;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      return VK_RETURN;
    case WXK_ESCAPE:
      return VK_ESCAPE;
    case WXK_SPACE:
      return VK_SPACE;
    case WXK_DELETE:
      return VK_DELETE;
    case WXK_LEFT:
      return VK_LEFT;
    case WXK_RIGHT:
      return VK_RIGHT;
    case WXK_UP:
      return VK_UP;
    case WXK_DOWN:
      return VK_DOWN;
    case WXK_HOME:
      return VK_HOME;
    case WXK_END:
      return VK_END;
    case WXK_PAGEUP:
      return VK_PRIOR;
    case WXK_PAGEDOWN:
      return VK_NEXT;
    case WXK_SHIFT:
      return VK_SHIFT;
    case WXK_CONTROL:
      return VK_CONTROL;
    case WXK_ALT:
      return VK_MENU;
    default:
      break;
  }
  if (wx_key >= WXK_F1 && wx_key <= WXK_F12) return VK_F1 + static_cast<UINT>(wx_key - WXK_F1);
  if (wx_key >= 'a' && wx_key <= 'z') return static_cast<UINT>(wx_key - 'a' + 'A');
  if (wx_key >= 32 && wx_key < 127) return static_cast<UINT>(wx_key);
  return 0;
}

// Part of a premultiplied native ARGB32 surface as a wx bitmap.
wxBitmap ToBitmap(const canvas::Surface& surface, const wxRect& part) {
  int w = part.GetWidth();
  int h = part.GetHeight();
  wxImage image(w, h, false);
  image.InitAlpha();
  unsigned char* rgb = image.GetData();
  unsigned char* alpha = image.GetAlpha();
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = surface.Row(part.GetTop() + y) + part.GetLeft();
    for (int x = 0; x < w; ++x) {
      uint32_t px = row[x];
      uint32_t a = px >> 24;
      uint32_t r = (px >> 16) & 0xFF;
      uint32_t g = (px >> 8) & 0xFF;
      uint32_t b = px & 0xFF;
      if (a != 0 && a != 255) {
        r = r * 255 / a;
        g = g * 255 / a;
        b = b * 255 / a;
      }
      size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      rgb[i * 3] = static_cast<unsigned char>(r);
      rgb[i * 3 + 1] = static_cast<unsigned char>(g);
      rgb[i * 3 + 2] = static_cast<unsigned char>(b);
      alpha[i] = static_cast<unsigned char>(a);
    }
  }
  return wxBitmap(image);
}

// The parts of the surface, over black, straight onto the paint context's
// Cairo context: a window-sized frame went through an RGB image, its alpha
// plane, a pixbuf and a bitmap (some 17 MB at 1920x1080 for each full paint,
// and the copying). False when the context is not Cairo's.
bool PaintOnCairo(wxDC& dc, const canvas::Surface& surface, const std::vector<wxRect>& parts) {
  auto* cr = static_cast<cairo_t*>(dc.GetHandle());
  if (cr == nullptr || cairo_status(cr) != CAIRO_STATUS_SUCCESS) return false;
  // The kit's surfaces are Cairo's ARGB32: premultiplied, native order.
  cairo_surface_t* pixels =
      cairo_image_surface_create_for_data(const_cast<unsigned char*>(surface.data()), CAIRO_FORMAT_ARGB32,
                                          surface.width(), surface.height(), surface.stride_bytes());
  if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(pixels);
    return false;
  }
  // Cairo sends the pixels to the X server through shared memory taken from a
  // pool eight times the largest upload (rounded up to a power of two), and
  // takes a further pool while the server has not yet read the earlier ones;
  // pools stay for the display's life. A whole window of 1920x1080 in one
  // paint made a 64 MB pool, its pages touched a few at a time. Bands of under
  // 256 KB, each read by the server before the next, keep one pool of 2 MB.
  constexpr int kBandBytes = (256 << 10) - 1;
  bool sent = false;
  for (const wxRect& part : parts) {
    const int band_rows = std::max(1, kBandBytes / std::max(1, part.GetWidth() * 4));
    const int end = part.GetTop() + part.GetHeight();
    for (int top = part.GetTop(); top < end; top += band_rows) {
      const int rows = std::min(band_rows, end - top);
      if (sent) SyncWithDisplay();
      sent = true;
      cairo_save(cr);
      cairo_new_path(cr);
      cairo_rectangle(cr, part.GetLeft(), top, part.GetWidth(), rows);
      cairo_clip(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_paint(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
      cairo_set_source_surface(cr, pixels, 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
    }
  }
  // The context may still hold the pixels (a snapshot); they are the kit's.
  cairo_surface_finish(pixels);
  cairo_surface_destroy(pixels);
  return true;
}

class KitFrame;

}  // namespace

namespace {

// The file dialog up now (UI thread): GTK's is not among wxTopLevelWindows.
wxDialog* g_open_file_dialog = nullptr;

void EndDesktopModals() {
  if (g_open_file_dialog != nullptr && g_open_file_dialog->IsModal())
    g_open_file_dialog->EndModal(wxID_CANCEL);
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = wxDynamicCast(window, wxDialog);
    if (dialog != nullptr && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
  }
}

}  // namespace

struct WxHost::Impl {
  class Waker : public wxEvtHandler {
   public:
    explicit Waker(Impl* impl) : impl_(impl) { Bind(wxEVT_THREAD, &Waker::OnWake, this); }
    void OnWake(wxThreadEvent&) {
      impl_->wake_pending = false;
      impl_->wakeups += PumpPendingMessages();
      // The desktop's own modal dialogs (a file dialog) run loops the kit's
      // quit does not reach: a stop signal ends them here.
      if (IsProgramEnding()) EndDesktopModals();
    }

   private:
    Impl* impl_;
  };

  class KitTimer : public wxTimer {
   public:
    KitTimer(HWND hwnd, UINT id) : hwnd_(hwnd), id_(id) {}
    void Notify() override { DispatchTimerTick(hwnd_, id_); }

   private:
    HWND hwnd_;
    UINT id_;
  };

  Impl() : waker(this) {}
  Waker waker;
  std::atomic<bool> wake_pending{false};
  std::atomic<size_t> wakeups{0};
  std::map<std::pair<HWND, UINT>, std::unique_ptr<KitTimer>> timers;
  // Stopped timers die later: a handler may kill the timer that is ticking.
  std::vector<std::unique_ptr<KitTimer>> stopped;
};

namespace {

class KitFrame : public wxFrame {
 public:
  KitFrame(HWND hwnd, const CWindowWnd& window)
      : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(window.GetTitle()), wxDefaultPosition, wxDefaultSize,
                Style(window)),
        hwnd_(hwnd) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &KitFrame::OnPaint, this);
    Bind(wxEVT_MOTION, &KitFrame::OnMouse, this);
    Bind(wxEVT_LEFT_DOWN, &KitFrame::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &KitFrame::OnMouse, this);
    Bind(wxEVT_LEFT_DCLICK, &KitFrame::OnMouse, this);
    Bind(wxEVT_RIGHT_DOWN, &KitFrame::OnMouse, this);
    Bind(wxEVT_RIGHT_UP, &KitFrame::OnMouse, this);
    Bind(wxEVT_MIDDLE_DOWN, &KitFrame::OnMouse, this);
    Bind(wxEVT_MIDDLE_UP, &KitFrame::OnMouse, this);
    Bind(wxEVT_MOUSEWHEEL, &KitFrame::OnMouse, this);
    Bind(wxEVT_LEAVE_WINDOW, &KitFrame::OnMouse, this);
    Bind(wxEVT_KEY_DOWN, &KitFrame::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &KitFrame::OnKeyUp, this);
    Bind(wxEVT_CHAR, &KitFrame::OnChar, this);
    Bind(wxEVT_SET_FOCUS, &KitFrame::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &KitFrame::OnFocus, this);
    Bind(wxEVT_ACTIVATE, &KitFrame::OnActivate, this);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
      keys_in_child_ = e.GetEventObject() != this;
      e.Skip();
    });
    SetCanFocus(true);  // the surface itself takes the keys, not only child views
    Bind(wxEVT_CLOSE_WINDOW, &KitFrame::OnClose, this);
    Bind(wxEVT_SIZE, &KitFrame::OnSize, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &KitFrame::OnCaptureLost, this);
    const GtkPreedit& gtk = GtkPreedit::Get();
    if (gtk.ok() && m_imContext != nullptr) {
      gtk.connect(m_imContext, "preedit-changed", reinterpret_cast<void (*)()>(&KitFrame::OnPreedit), this,
                  nullptr, 0);
      gtk.connect(m_imContext, "preedit-end", reinterpret_cast<void (*)()>(&KitFrame::OnPreedit), this,
                  nullptr, 0);
    }
  }

  void Detach() { hwnd_ = nullptr; }
  bool applying_bounds = false;

 private:
  static long Style(const CWindowWnd& window) {
    // The kit draws its own chrome; popups stay off the task bar.
    long style = wxBORDER_NONE | wxWANTS_CHARS | wxCLIP_CHILDREN;
    if ((window.GetStyle() & WS_POPUP) != 0 || (window.GetExStyle() & WS_EX_TOOLWINDOW) != 0) {
      style |= wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW;
    }
    if (window.IsTopmost()) style |= wxSTAY_ON_TOP;
    if ((window.GetStyle() & WS_THICKFRAME) != 0) style |= wxRESIZE_BORDER;
    return style;
  }
  CWindowWnd* Kit() const { return CWindowWnd::FromHandle(hwnd_); }

  void OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    CWindowWnd* kit = Kit();
    CPaintManagerUI* pm = CPaintManagerUI::FromWindow(hwnd_);
    if (kit == nullptr || pm == nullptr) {
      dc.SetBackground(*wxWHITE_BRUSH);
      dc.Clear();
      return;
    }
    kit->Dispatch(WM_PAINT, 0, 0);
    const canvas::Surface& surface = pm->Surface();
    if (surface.IsNull()) return;
    // Only the parts the system asks for are converted and drawn, each on its
    // own: the box around a clock at the top and a quote at the bottom is the
    // whole window.
    const wxRect whole(0, 0, surface.width(), surface.height());
    std::vector<wxRect> parts;
    for (wxRegionIterator it(GetUpdateRegion()); it; ++it) {
      const wxRect part = it.GetRect().Intersect(whole);
      if (!part.IsEmpty()) parts.push_back(part);
    }
    if (parts.empty() || PaintOnCairo(dc, surface, parts)) return;
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (const wxRect& part : parts) {
      dc.DrawRectangle(part);
      dc.DrawBitmap(ToBitmap(surface, part), part.GetLeft(), part.GetTop(), true);
    }
  }

  void OnMouse(wxMouseEvent& e) {
    CWindowWnd* kit = Kit();
    if (kit == nullptr) return;
    SetModifierState(e.ControlDown(), e.ShiftDown(), e.AltDown());
    SetMouseButtonState(e.LeftIsDown(), e.RightIsDown(), e.MiddleIsDown());
    // A window holding the kit's capture gets the mouse, in its coordinates.
    CWindowWnd* target = CWindowWnd::CaptureWindow();
    if (target == nullptr) target = kit;
    if (!target->IsEnabled()) return;
    POINT screen = kit->ClientToScreen(POINT{e.GetX(), e.GetY()});
    POINT pt = target->ScreenToClient(screen);
    WPARAM keys = (e.LeftIsDown() ? MK_LBUTTON : 0) | (e.RightIsDown() ? MK_RBUTTON : 0) |
                  (e.MiddleIsDown() ? MK_MBUTTON : 0) | (e.ShiftDown() ? MK_SHIFT : 0) |
                  (e.ControlDown() ? MK_CONTROL : 0);
    LPARAM lp = MAKELPARAM(pt.x, pt.y);
    wxEventType type = e.GetEventType();
    // A press on the surface gives it the keys (a child view that had them may
    // be hidden by the click), before the kit's handlers move them elsewhere.
    if (target == kit && (type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN)) {
      SetFocus();
      keys_in_child_ = false;
    }
    if (type == wxEVT_LEFT_DOWN) {
      // Frameless windows move by their caption area.
      if (target == kit && kit->Dispatch(WM_NCHITTEST, 0, lp) == HTCAPTION) {
        // Told as on the desktop: a window may close its popups on it.
        kit->Dispatch(WM_NCLBUTTONDOWN, HTCAPTION, lp);
        if (Kit() != kit) return;  // the handler destroyed the window
        dragging_ = true;
        drag_origin_ = wxGetMousePosition() - GetPosition();
        CaptureMouse();
        return;
      }
      target->Dispatch(WM_LBUTTONDOWN, keys, lp);
    } else if (type == wxEVT_MOTION) {
      if (dragging_) {
        wxPoint to = wxGetMousePosition() - drag_origin_;
        RECT rc = kit->GetWindowRect();
        kit->SetWindowPos(to.x, to.y, rc.Width(), rc.Height(), SWP_NOSIZE | SWP_NOZORDER);
        return;
      }
      target->Dispatch(WM_MOUSEMOVE, keys, lp);
    } else if (type == wxEVT_LEFT_UP) {
      if (dragging_) {
        dragging_ = false;
        if (HasCapture()) ReleaseMouse();
        return;
      }
      target->Dispatch(WM_LBUTTONUP, keys, lp);
    } else if (type == wxEVT_LEFT_DCLICK) {
      target->Dispatch(WM_LBUTTONDBLCLK, keys, lp);
    } else if (type == wxEVT_RIGHT_DOWN) {
      target->Dispatch(WM_RBUTTONDOWN, keys, lp);
    } else if (type == wxEVT_RIGHT_UP) {
      target->Dispatch(WM_RBUTTONUP, keys, lp);
    } else if (type == wxEVT_MIDDLE_DOWN) {
      target->Dispatch(WM_MBUTTONDOWN, keys, lp);
    } else if (type == wxEVT_MIDDLE_UP) {
      target->Dispatch(WM_MBUTTONUP, keys, lp);
    } else if (type == wxEVT_MOUSEWHEEL) {
      int delta = e.GetWheelRotation() > 0 ? WHEEL_DELTA : -WHEEL_DELTA;
      target->Dispatch(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(keys), delta), lp);
      // As on the desktop, the pointer's position is delivered again after a wheel step.
      if (IsWindow(target->GetHWND())) target->Dispatch(WM_MOUSEMOVE, keys, lp);
    } else if (type == wxEVT_LEAVE_WINDOW) {
      if (CWindowWnd::CaptureWindow() == nullptr) kit->Dispatch(WM_MOUSELEAVE, 0, 0);
    }
  }

  void OnKeyDown(wxKeyEvent& e) {
    CWindowWnd* kit = Kit();
    SetModifierState(e.ControlDown(), e.ShiftDown(), e.AltDown());
    UINT vk = ToVirtualKey(e.GetKeyCode());
    if (kit != nullptr && kit->IsEnabled() && vk != 0) kit->Dispatch(WM_KEYDOWN, vk, 0);
    e.Skip();  // lets wx make the character event
  }
  void OnKeyUp(wxKeyEvent& e) {
    CWindowWnd* kit = Kit();
    UINT vk = ToVirtualKey(e.GetKeyCode());
    if (kit != nullptr && kit->IsEnabled() && vk != 0) kit->Dispatch(WM_KEYUP, vk, 0);
  }
  void OnChar(wxKeyEvent& e) {
    CWindowWnd* kit = Kit();
    wxChar ch = e.GetUnicodeKey();
    if (kit != nullptr && kit->IsEnabled() && ch != WXK_NONE && ch >= 32 && !e.ControlDown()) {
      kit->Dispatch(WM_CHAR, static_cast<WPARAM>(ch), 0);
    }
  }
  static void OnPreedit(void* context, void* data) {
    auto* self = static_cast<KitFrame*>(data);
    const GtkPreedit& gtk = GtkPreedit::Get();
    char* text = nullptr;
    gtk.get_string(context, &text, nullptr, nullptr);
    std::string composing = text != nullptr ? text : "";
    gtk.free(text);
    if (CPaintManagerUI* pm = CPaintManagerUI::FromWindow(self->hwnd_)) pm->SetCompositionText(composing);
  }
  void OnFocus(wxFocusEvent& e) {
    if (CWindowWnd* kit = Kit())
      kit->Dispatch(e.GetEventType() == wxEVT_SET_FOCUS ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
  }
  // A window the desktop activates without a click (a window manager's focus,
  // a test driver) may have no focused widget, or only one that was hidden
  // since: the kit's surface takes the keys then.
  void OnActivate(wxActivateEvent& e) {
    if (e.GetActive()) {
      wxWindow* focus = wxWindow::FindFocus();
      // wx does not see a web view take the focus; the last key tells.
      if (focus == nullptr || !focus->IsShownOnScreen() || (focus == this && !keys_in_child_)) {
        // wx's own handling would hand the focus to its first child again.
        SetFocus();
        return;
      }
    }
    e.Skip();
  }
  void OnClose(wxCloseEvent& e) {
    CWindowWnd* kit = Kit();
    if (kit == nullptr) {
      Destroy();
      return;
    }
    // The kit decides: WM_CLOSE destroys the window unless a handler says no.
    if (e.CanVeto()) e.Veto();
    kit->PostMessage(WM_CLOSE, IDCANCEL, 0);
  }
  void OnSize(wxSizeEvent& e) {
    CWindowWnd* kit = Kit();
    if (kit == nullptr || applying_bounds) return;
    wxSize sz = GetClientSize();
    RECT rc = kit->GetWindowRect();
    if (sz.GetWidth() != rc.Width() || sz.GetHeight() != rc.Height()) {
      applying_bounds = true;
      kit->SetWindowPos(0, 0, sz.GetWidth(), sz.GetHeight(), SWP_NOMOVE | SWP_NOZORDER);
      applying_bounds = false;
    }
    e.Skip();
  }
  void OnCaptureLost(wxMouseCaptureLostEvent&) {
    dragging_ = false;
    if (CWindowWnd* kit = Kit()) kit->ReleaseCapture();
  }

  HWND hwnd_;
  bool keys_in_child_ = false;  // the last key went to a child view
  bool dragging_ = false;
  wxPoint drag_origin_;
};

class WxNativeWindow final : public INativeWindow {
 public:
  WxNativeWindow(HWND hwnd, const CWindowWnd& window) : hwnd_(hwnd), frame_(new KitFrame(hwnd, window)) {}
  ~WxNativeWindow() override {
    frame_->Detach();
    if (frame_->HasCapture()) frame_->ReleaseMouse();
    frame_->Hide();
    frame_->Destroy();  // deleted by wx when it is safe
  }
  void SetBounds(const RECT& rc) override {
    frame_->applying_bounds = true;
    frame_->SetPosition(wxPoint(rc.left, rc.top));
    frame_->SetClientSize(rc.Width(), rc.Height());
    frame_->applying_bounds = false;
  }
  void Show(bool show, bool activate) override {
    if (show) {
      // The layout's smallest size holds for resizing by the user too.
      if (CPaintManagerUI* pm = CPaintManagerUI::FromWindow(hwnd_)) {
        SIZE min = pm->GetMinInfo();
        // Never more than the screen: a minimum beyond it would push the window off it.
        const int screen = wxDisplay::GetFromWindow(frame_);
        const wxRect area = wxDisplay(screen == wxNOT_FOUND ? 0 : screen).GetClientArea();
        min.cx = std::min<int>(min.cx, area.GetWidth());
        min.cy = std::min<int>(min.cy, area.GetHeight());
        if (min.cx > 0 || min.cy > 0) frame_->SetMinClientSize(wxSize(min.cx, min.cy));
      }
      if (activate) {
        frame_->Show(true);
        frame_->Raise();
      } else {
        frame_->ShowWithoutActivating();
      }
    } else {
      frame_->Hide();
    }
  }
  void Invalidate(const RECT& rc) override {
#ifdef __WXGTK__
    void* drawing = frame_->GTKGetDrawingWindow();
    if (GdkInvalidate::Call invalidate = GdkInvalidate::Get(); invalidate != nullptr && drawing != nullptr) {
      const GdkInvalidate::Rectangle part{rc.left, rc.top, rc.Width(), rc.Height()};
      invalidate(drawing, &part, 1);
      return;
    }
#endif
    frame_->RefreshRect(wxRect(rc.left, rc.top, rc.Width(), rc.Height()), false);
  }
  void SetTitle(const std::string& title) override {
    frame_->SetTitle(wxString::FromUTF8(title));
  }
  void SetCapture(bool capture) override {
    if (capture && !frame_->HasCapture()) frame_->CaptureMouse();
    if (!capture && frame_->HasCapture()) frame_->ReleaseMouse();
  }
  void SetOpacity(uint8_t alpha) override {
    if (frame_->CanSetTransparent()) frame_->SetTransparent(alpha);
  }
  void SetCursor(CursorShape shape) override {
    const wxStockCursor stock = shape == CursorShape::kSizeNS ? wxCURSOR_SIZENS
                                : shape == CursorShape::kHand ? wxCURSOR_HAND
                                                              : wxCURSOR_ARROW;
    frame_->SetCursor(wxCursor(stock));
  }
  void SetFocus() override {
    frame_->SetFocus();
  }
  void SetEnabled(bool enabled) override {
    frame_->Enable(enabled);
  }
  void ShowToolTip(const std::string& text, POINT screen_pt) override {
    if (tip_ == nullptr) tip_ = new KitToolTip(frame_);
    tip_->ShowText(wxString::FromUTF8(text), wxPoint(screen_pt.x, screen_pt.y));
  }
  void HideToolTip() override {
    if (tip_ != nullptr) tip_->Hide();
  }
  wxWindow* frame() const {
    return frame_;
  }

 private:
  HWND hwnd_;
  KitFrame* frame_;
  KitToolTip* tip_ = nullptr;  // a child of the frame, destroyed with it
};

class WxFileDialogs final : public IFileDialogService {
 public:
  std::optional<std::string> OpenFile(HWND, const FileDialogOptions& o) override {
    return Run(o, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  }
  std::optional<std::string> SaveFile(HWND, const FileDialogOptions& o) override {
    return Run(o, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  }

 private:
  static std::optional<std::string> Run(const FileDialogOptions& o, long style) {
    wxString wildcard;
    for (const auto& [label, patterns] : o.filters) {
      if (!wildcard.empty()) wildcard += "|";
      wildcard += wxString::FromUTF8(label) + "|" + wxString::FromUTF8(patterns);
    }
    if (wildcard.empty()) wildcard = "*";
    if (IsProgramEnding()) return std::nullopt;
    wxFileDialog dialog(nullptr, wxString::FromUTF8(o.title), wxString::FromUTF8(o.initial_folder),
                        wxString::FromUTF8(o.default_name), wildcard, style);
    wxDialog* const outer = std::exchange(g_open_file_dialog, &dialog);
    const int answer = dialog.ShowModal();
    g_open_file_dialog = outer;
    if (answer != wxID_OK || IsProgramEnding()) return std::nullopt;
    std::string path = dialog.GetPath().utf8_string();
    if ((style & wxFD_SAVE) != 0 && !o.default_extension.empty() &&
        path.find('.', path.rfind('/') + 1) == std::string::npos) {
      path += "." + o.default_extension;
    }
    return path;
  }
};

// The desktop's clipboard, kept after the program exits where the desktop
// allows it.
class WxClipboard final : public IClipboard {
 public:
  bool SetText(std::string_view text) override {
    if (text.empty() || !wxTheClipboard->Open()) return false;
    const bool ok =
        wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text.data(), text.size())));
    if (ok) wxTheClipboard->Flush();
    wxTheClipboard->Close();
    return ok;
  }
  std::string GetText() override {
    std::string text;
    if (!wxTheClipboard->Open()) return text;
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) {
      wxTextDataObject data;
      if (wxTheClipboard->GetData(data)) text = data.GetText().utf8_string();
    }
    wxTheClipboard->Close();
    return text;
  }
};

WxClipboard& HostClipboard() {
  static WxClipboard clipboard;
  return clipboard;
}

}  // namespace

WxHost::WxHost() : impl_(std::make_unique<Impl>()) {
  // wx owns the active target and deletes it at cleanup.
  delete wxLog::SetActiveTarget(new KitWxLog);
  SetClipboard(&HostClipboard());
}
WxHost::~WxHost() {
  if (&Clipboard() == &HostClipboard()) SetClipboard(nullptr);
}

wxWindow* WxWindowOf(HWND hwnd) {
  CWindowWnd* window = CWindowWnd::FromHandle(hwnd);
  auto* native = window != nullptr ? dynamic_cast<WxNativeWindow*>(window->native()) : nullptr;
  return native != nullptr ? native->frame() : nullptr;
}

std::unique_ptr<INativeWindow> WxHost::CreateNativeWindow(CWindowWnd& window) {
  return std::make_unique<WxNativeWindow>(window.GetHWND(), window);
}

void WxHost::StartTimer(HWND hwnd, UINT id, UINT elapse_ms) {
  auto& timer = impl_->timers[{hwnd, id}];
  if (!timer) timer = std::make_unique<Impl::KitTimer>(hwnd, id);
  timer->Start(static_cast<int>(elapse_ms));
}

void WxHost::StopTimer(HWND hwnd, UINT id) {
  auto it = impl_->timers.find({hwnd, id});
  if (it == impl_->timers.end()) return;
  it->second->Stop();
  impl_->stopped.push_back(std::move(it->second));
  impl_->timers.erase(it);
}

void WxHost::WakeUp() {
  // Any thread; one wake-up event in flight is enough.
  if (impl_->wake_pending.exchange(true)) return;
  wxQueueEvent(&impl_->waker, new wxThreadEvent());
}

namespace {
constexpr unsigned long kIdleBackstopMs = 500;
}  // namespace

bool WxHost::RunModalLoop(const std::function<bool()>& done) {
  wxGUIEventLoop loop;
  wxEventLoopActivator activate(&loop);
  while (!done()) {
    impl_->stopped.clear();
    impl_->wakeups += PumpPendingMessages();
    if (done()) break;
    // Returns after each event: posts wake it (WakeUp), timers are events,
    // so the timeout is only a backstop, not a poll of an idle program.
    loop.DispatchTimeout(kIdleBackstopMs);
    if (wxTheApp != nullptr) wxTheApp->ProcessPendingEvents();
  }
  return true;
}

bool WxHost::RunUntil(const std::function<bool()>& done, int max_ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
  wxGUIEventLoop loop;
  wxEventLoopActivator activate(&loop);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    impl_->stopped.clear();
    impl_->wakeups += PumpPendingMessages();
    if (done()) break;
    loop.DispatchTimeout(10);
    if (wxTheApp != nullptr) wxTheApp->ProcessPendingEvents();
  }
  return true;
}

size_t WxHost::WakeUpsHandled() const {
  return impl_->wakeups.load();
}

RECT WxHost::GetWorkArea() {
  wxRect r = wxGetClientDisplayRect();
  return RECT{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
}

std::vector<RECT> WxHost::GetMonitorWorkAreas() {
  std::vector<RECT> areas;
  for (unsigned idx = 0; idx < wxDisplay::GetCount(); ++idx) {
    const wxRect r = wxDisplay(idx).GetClientArea();
    areas.push_back(RECT{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1});
  }
  if (areas.empty()) areas.push_back(GetWorkArea());
  return areas;
}

POINT WxHost::GetCursorPos() {
  wxPoint p = wxGetMousePosition();
  return POINT{p.x, p.y};
}

const IClock& WxHost::Clock() {
  return SystemClock::Instance();
}

std::unique_ptr<IFileDialogService> MakeWxFileDialogs() {
  return std::make_unique<WxFileDialogs>();
}

}  // namespace zov::uikit
