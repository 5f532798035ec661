#pragma once
// Owner of a window's control tree: turns window messages into control
// events (hit testing, hover, capture, focus, keys, wheel, control timers),
// sends notifications to listeners, keeps the fonts, images and skin of the
// window, lays the tree out and renders it into one ARGB32 surface.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zov/canvas/canvas.h"
#include "zov/canvas/text_measurer.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/ui_events.h"

namespace zov::uikit {

class CWindowWnd;

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // Binds the manager to its window (the window must outlive the binding).
  void Init(HWND hwnd, std::string_view name = {});
  HWND GetPaintWindow() const { return hwnd_; }
  static CPaintManagerUI* FromWindow(HWND hwnd);
  // The managers of the live windows, oldest first (UI thread; a copy).
  static std::vector<CPaintManagerUI*> GetPaintManagers();

  // Takes ownership of the root; the previous tree is deleted.
  bool AttachDialog(CControlUI* root);
  CControlUI* GetRoot() const { return root_; }
  // Rebinds a subtree created elsewhere to this manager.
  bool InitControls(CControlUI* control, CControlUI* parent = nullptr);
  // Called by controls being destroyed so no dangling hover/focus remains.
  void ReapObjects(CControlUI* control);

  // --- lookup ------------------------------------------------------------------
  CControlUI* FindControl(std::string_view name) const;
  CControlUI* FindControl(POINT pt) const;
  CControlUI* FindSubControlByName(CControlUI* parent, std::string_view name) const;
  CControlUI* FindSubControlByClass(CControlUI* parent, std::string_view class_name, int index = 0) const;
  std::vector<CControlUI*> FindSubControlsByClass(CControlUI* parent, std::string_view class_name) const;
  // Names are indexed as controls join; a rename needs this.
  void RenameControl(CControlUI* control, std::string_view old_name);

  // --- notifications ----------------------------------------------------------------
  bool AddNotifier(INotifyUI* notifier);
  bool RemoveNotifier(INotifyUI* notifier);
  // Sync notifications run the listeners now; async ones after the current
  // message, in order.
  void SendNotify(CControlUI* control, std::string_view type, WPARAM wparam = 0, LPARAM lparam = 0,
                  bool async = false);
  void SendNotify(TNotifyUI& msg, bool async = false);
  bool AddPreMessageFilter(IMessageFilterUI* filter);
  bool RemovePreMessageFilter(IMessageFilterUI* filter);
  bool AddMessageFilter(IMessageFilterUI* filter);
  bool RemoveMessageFilter(IMessageFilterUI* filter);

  // --- focus, capture, timers ----------------------------------------------------------------
  CControlUI* GetFocus() const { return focus_; }
  void SetFocus(CControlUI* control);
  CControlUI* GetHover() const { return hover_; }
  // Hovering a control whose HoverText() is not empty shows it through the
  // host after this delay; a press, key, wheel or leaving hides it.
  static constexpr UINT kToolTipDelayMs = 500;
  static constexpr UINT kToolTipTimer = 0x3FFF;  // below the ids handed to controls
  void HideToolTip();
  // An input method's text in composition, for the focused control.
  void SetCompositionText(std::string_view text);
  // Moves the focus to the next (or previous) control that takes keys.
  bool SetNextTabControl(bool forward = true);
  void SetCapture();
  void ReleaseCapture();
  bool IsCaptured() const;
  bool SetTimer(CControlUI* control, UINT id, UINT elapse_ms);
  bool KillTimer(CControlUI* control, UINT id);
  void KillTimers(CControlUI* control);

  // --- window properties from the layout ------------------------------------------------------
  SIZE GetInitSize() const { return init_size_; }
  void SetInitSize(int cx, int cy);
  RECT GetSizeBox() const { return size_box_; }
  void SetSizeBox(const RECT& rc) { size_box_ = rc; }
  RECT GetCaptionRect() const { return caption_rect_; }
  void SetCaptionRect(const RECT& rc) { caption_rect_ = rc; }
  SIZE GetRoundCorner() const { return round_corner_; }
  void SetRoundCorner(int cx, int cy) {
    round_corner_ = SIZE{cx, cy};
    full_repaint_ = true;
  }
  SIZE GetMinInfo() const { return min_info_; }
  void SetMinInfo(int cx, int cy) { min_info_ = SIZE{cx, cy}; }
  SIZE GetMaxInfo() const { return max_info_; }
  void SetMaxInfo(int cx, int cy) { max_info_ = SIZE{cx, cy}; }
  uint8_t GetOpacity() const { return opacity_; }
  void SetOpacity(uint8_t opacity) { opacity_ = opacity; }
  // Window-level attributes of the layout root element.
  void SetWindowAttribute(std::string_view name, std::string_view value);

  // --- fonts -------------------------------------------------------------------------------------------
  // Font by layout id; the default font for ids not declared.
  void AddFont(int id, std::string_view family, int size_px, bool bold = false, bool underline = false,
               bool italic = false);
  const canvas::FontSpec& GetFont(int id) const;
  const canvas::FontSpec& GetDefaultFont() const { return default_font_; }
  void SetDefaultFont(std::string_view family, int size_px, bool bold = false, bool underline = false,
                      bool italic = false);
  ARGB GetDefaultFontColor() const { return default_font_color_; }
  void SetDefaultFontColor(ARGB color) {
    default_font_color_ = color;
    full_repaint_ = true;
  }
  ARGB GetDefaultDisabledColor() const { return default_disabled_color_; }
  void SetDefaultDisabledColor(ARGB color) {
    default_disabled_color_ = color;
    full_repaint_ = true;
  }
  // Default attribute lists per control class, from <Default name= value=>.
  void AddDefaultAttributeList(std::string_view control_class, std::string_view list);
  const std::string* GetDefaultAttributeList(std::string_view control_class) const;

  // --- measuring and images ---------------------------------------------------------------------------
  // The measurer layout uses; canvas::TextMeasurer() unless one is set.
  canvas::ITextMeasurer& Measurer() const;
  void SetTextMeasurer(canvas::ITextMeasurer* measurer) {
    measurer_ = measurer;
    update_needed_ = true;  // sizes taken from text change with the measurer
  }
  // Skin the images and included layouts are read from; the process skin
  // (SkinResources::Process()) when none is set.
  void SetSkin(std::shared_ptr<ISkinResources> skin) { skin_ = std::move(skin); }
  ISkinResources* Skin() const;
  // Decoded image by file name (cached); null when missing or not a PNG or JPEG.
  const canvas::Surface* GetImage(std::string_view file);
  // Adds an image made in memory under a name layouts can use.
  void AddImage(std::string_view name, canvas::Surface image);

  // --- layout and rendering -------------------------------------------------------------------------------
  void Invalidate();
  void Invalidate(const RECT& rc);
  void NeedUpdate() { update_needed_ = true; }
  bool IsUpdateNeeded() const { return update_needed_; }
  SIZE GetClientSize() const;
  // Lays out what needs it.
  void UpdateLayout();
  // Lays out and paints into the window's surface what was invalidated since
  // the last render (everything after a layout or resize); returns it.
  const canvas::Surface& Render();
  // The same, painting the whole window whatever was invalidated.
  const canvas::Surface& RenderFull();
  // Part of the surface the last Render painted (client coordinates).
  RECT LastPaintedRect() const { return last_painted_; }
  // The separate parts it painted (one, the client, after a layout).
  const std::vector<RECT>& LastPaintedParts() const { return painted_parts_; }
  const canvas::Surface& Surface() const { return surface_; }

  // --- messages
  // ----------------------------------------------------------------------------------------------
  bool PreMessageHandler(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result);
  // Turns the message into control events; true when it was consumed.
  bool MessageHandler(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result);
  // Runs queued async notifications.
  void FlushAsyncNotify();
  // Message number the manager posts to itself for async notifications.
  static constexpr UINT kAsyncNotifyMessage = 0x7F01;
  POINT GetMousePos() const { return last_mouse_; }
  DWORD EventTime() const;

 private:
  bool OnMouseMessage(UINT msg, POINT pt, WPARAM wparam, LPARAM lparam, LRESULT& result);
  void ShowHoverToolTip();
  void SendEvent(CControlUI* control, int type, POINT pt, WPARAM wparam = 0, LPARAM lparam = 0,
                 uint32_t key = 0, uint16_t key_state = 0);

  HWND hwnd_ = nullptr;
  std::string name_;
  CControlUI* root_ = nullptr;
  CControlUI* focus_ = nullptr;
  CControlUI* hover_ = nullptr;
  CControlUI* event_click_ = nullptr;
  CControlUI* event_rclick_ = nullptr;
  std::multimap<std::string, CControlUI*, std::less<>> name_index_;
  std::vector<INotifyUI*> notifiers_;
  std::vector<IMessageFilterUI*> pre_filters_;
  std::vector<IMessageFilterUI*> filters_;
  std::vector<TNotifyUI> async_notify_;
  bool async_posted_ = false;
  struct ControlTimer {
    CControlUI* control;
    UINT local_id;
    UINT window_id;
  };
  std::vector<ControlTimer> timers_;
  UINT next_timer_id_ = 0x4000;  // window timer ids the manager hands out

  SIZE init_size_{};
  RECT size_box_{};
  RECT caption_rect_{};
  SIZE round_corner_{};
  SIZE min_info_{};
  SIZE max_info_{};
  uint8_t opacity_ = 255;
  bool update_needed_ = true;
  bool first_layout_ = true;
  bool full_repaint_ = true;  // layout, size or window-wide properties changed
  void AddDirty(RECT rc);
  static constexpr size_t kMaxDirtyRects = 8;  // beyond, one rectangle around them all
  std::vector<RECT> dirty_;                    // invalidated since the last render, apart
  RECT last_painted_{};
  std::vector<RECT> painted_parts_;
  POINT last_mouse_{};
  bool tip_pending_ = false;
  bool tip_shown_ = false;

  canvas::FontSpec default_font_;
  std::map<int, canvas::FontSpec> fonts_;
  ARGB default_font_color_ = 0xFF000000;
  ARGB default_disabled_color_ = 0xFFA7A6AA;
  std::map<std::string, std::string, std::less<>> default_attributes_;
  canvas::ITextMeasurer* measurer_ = nullptr;
  std::shared_ptr<ISkinResources> skin_;
  mutable std::shared_ptr<ISkinResources> process_skin_;
  std::map<std::string, std::unique_ptr<canvas::Surface>, std::less<>> images_;
  canvas::Surface surface_;
};

}  // namespace zov::uikit
