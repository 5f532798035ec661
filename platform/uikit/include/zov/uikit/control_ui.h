#pragma once
// The base of every control: name, text, geometry rules, colours, borders,
// images, state, user attributes and the overridable paint and event hooks.
// A control belongs to one parent container and one paint manager; the
// container owns (deletes) its children.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "zov/canvas/canvas.h"
#include "zov/uikit/ui_events.h"
#include "zov/uikit/ui_types.h"
#include "zov/uikit/win_messages.h"

namespace zov::uikit {

class CPaintManagerUI;

using FINDCONTROLPROC = CControlUI* (*)(CControlUI* control, void* data);

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  // --- identity ---------------------------------------------------------------
  const std::string& GetName() const { return name_; }
  void SetName(std::string_view name) { name_ = name; }
  virtual std::string_view GetClass() const;
  // The control as the named interface ("Control", "Button", ...), else null.
  virtual void* GetInterface(std::string_view name);
  virtual UINT GetControlFlags() const { return 0; }

  virtual bool Activate();
  CControlUI* GetParent() const { return parent_; }
  CPaintManagerUI* GetManager() const { return manager_; }
  virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);

  // --- text ---------------------------------------------------------------------
  virtual const std::string& GetText() const { return text_; }
  virtual void SetText(std::string_view text);
  const std::string& GetToolTip() const { return tooltip_; }
  void SetToolTip(std::string_view tip) { tooltip_ = tip; }
  // Whether the text is wider (or, wrapped, taller) than the box it is drawn
  // in, and whether it is then cut with "…"; hover tips and layout checks ask.
  virtual bool TextOverflows() const { return false; }
  virtual bool ElidesText() const { return false; }
  // What hovering shows: the tooltip, else the whole text when it is cut.
  std::string HoverText() const;

  // --- colours, borders, images ------------------------------------------------------
  ARGB GetBkColor() const { return bk_color_; }
  void SetBkColor(ARGB color);
  ARGB GetBkColor2() const { return bk_color2_; }
  void SetBkColor2(ARGB color);
  ARGB GetBkColor3() const { return bk_color3_; }
  void SetBkColor3(ARGB color);
  const std::string& GetBkImage() const { return bk_image_; }
  void SetBkImage(std::string_view image);
  ARGB GetBorderColor() const { return border_color_; }
  void SetBorderColor(ARGB color);
  ARGB GetFocusBorderColor() const { return focus_border_color_; }
  void SetFocusBorderColor(ARGB color);
  // One width for all sides, or per side (left, top, right, bottom).
  int GetBorderSize() const { return border_rect_.left; }
  void SetBorderSize(int size);
  RECT GetBorderRect() const { return border_rect_; }
  void SetBorderSize(const RECT& rc);
  SIZE GetBorderRound() const { return border_round_; }
  void SetBorderRound(SIZE round);
  int GetBorderStyle() const { return border_style_; }

  // --- geometry -------------------------------------------------------------------------
  const RECT& GetPos() const { return rc_item_; }
  virtual void SetPos(RECT rc, bool need_invalidate = true);
  virtual void Move(SIZE offset, bool need_invalidate = true);
  int GetWidth() const { return rc_item_.Width(); }
  int GetHeight() const { return rc_item_.Height(); }
  int GetX() const { return rc_item_.left; }
  int GetY() const { return rc_item_.top; }
  RECT GetPadding() const { return rc_padding_; }
  void SetPadding(const RECT& padding);
  // Float position relative to the parent's top-left corner.
  SIZE GetFixedXY() const { return xy_fixed_; }
  void SetFixedXY(SIZE xy);
  int GetFixedWidth() const { return cxy_fixed_.cx; }
  void SetFixedWidth(int cx);
  int GetFixedHeight() const { return cxy_fixed_.cy; }
  void SetFixedHeight(int cy);
  int GetMinWidth() const { return cxy_min_.cx; }
  void SetMinWidth(int cx);
  int GetMaxWidth() const { return cxy_max_.cx; }
  void SetMaxWidth(int cx);
  int GetMinHeight() const { return cxy_min_.cy; }
  void SetMinHeight(int cy);
  int GetMaxHeight() const { return cxy_max_.cy; }
  void SetMaxHeight(int cy);
  // Size wanted inside the available space; 0 in a dimension means "stretch".
  virtual SIZE EstimateSize(SIZE available);

  // --- state --------------------------------------------------------------------------------
  virtual bool IsVisible() const { return visible_ && intern_visible_; }
  virtual void SetVisible(bool visible = true);
  virtual void SetInternVisible(bool visible = true);
  virtual bool IsEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled = true);
  virtual bool IsMouseEnabled() const { return mouse_enabled_; }
  virtual void SetMouseEnabled(bool enabled = true) { mouse_enabled_ = enabled; }
  virtual bool IsKeyboardEnabled() const { return keyboard_enabled_; }
  virtual void SetKeyboardEnabled(bool enabled = true) { keyboard_enabled_ = enabled; }
  virtual bool IsFocused() const { return focused_; }
  virtual void SetFocus();
  // Text an input method is composing for this control, "" when none; only
  // text boxes show it.
  virtual void SetCompositionText(std::string_view /*text*/) {}
  virtual bool IsFloat() const { return float_; }
  virtual void SetFloat(bool is_float = true);
  bool IsContextMenuUsed() const { return menu_used_; }
  void SetContextMenuUsed(bool used) { menu_used_ = used; }
  UINT GetState() const { return state_; }

  // --- user data ------------------------------------------------------------------------------
  const std::string& GetUserData() const { return user_data_; }
  void SetUserData(std::string_view data) { user_data_ = data; }
  uintptr_t GetTag() const { return tag_; }
  void SetTag(uintptr_t tag) { tag_ = tag; }
  // Attributes the kit does not know ("i18n.src", "lang", "enw", ...), kept
  // by name. An empty value removes the attribute.
  void AddCustomAttribute(std::string_view name, std::string_view value);
  // Empty when absent.
  const std::string& GetCustomAttribute(std::string_view name) const;
  bool HasCustomAttribute(std::string_view name) const;
  bool RemoveCustomAttribute(std::string_view name);
  void RemoveAllCustomAttributes() { custom_attributes_.clear(); }
  const std::map<std::string, std::string, std::less<>>& CustomAttributes() const {
    return custom_attributes_;
  }

  // Sets a known attribute; unknown names become custom attributes.
  virtual void SetAttribute(std::string_view name, std::string_view value);
  // A list written name="value" name2="value2" (quotes ' or ").
  CControlUI* ApplyAttributeList(std::string_view list);

  // --- tree walks -------------------------------------------------------------------------------------
  virtual CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags);

  // --- updates
  // -----------------------------------------------------------------------------------------------
  void Invalidate();
  bool IsUpdateNeeded() const { return update_needed_; }
  void NeedUpdate();
  void NeedParentUpdate();

  // Control timers tick as UIEVENT_TIMER (and the "timer" notification).
  bool SetTimer(UINT id, UINT elapse_ms);
  void KillTimer(UINT id);

  // --- lifecycle and events
  // ------------------------------------------------------------------------------------------
  void Init();
  virtual void DoInit() {}
  // Entry for events; runs OnEvent listeners, then DoEvent.
  void Event(TEventUI& event);
  virtual void DoEvent(TEventUI& event);
  // Listeners that see each event first; returning false stops it.
  std::function<bool(TEventUI&)> OnEvent;

  // --- painting
  // --------------------------------------------------------------------------------------------------------------
  // Paints the control (and, for containers, its children) where it meets
  // paint_rect, in window client coordinates.
  virtual void DoPaint(canvas::Canvas& canvas, const RECT& paint_rect);
  virtual void PaintBkColor(canvas::Canvas& canvas);
  virtual void PaintBkImage(canvas::Canvas& canvas);
  virtual void PaintStatusImage(canvas::Canvas& canvas);
  virtual void PaintText(canvas::Canvas& canvas);
  virtual void PaintBorder(canvas::Canvas& canvas);
  // Draws an image description (file='x.png' dest='l,t,r,b' source=... corner=... fade=...)
  // into rc; false when the image cannot be had.
  bool DrawImage(canvas::Canvas& canvas, std::string_view image, const RECT& rc);

 protected:
  CPaintManagerUI* manager_ = nullptr;
  CControlUI* parent_ = nullptr;
  std::string name_;
  std::string text_;
  std::string tooltip_;
  std::string user_data_;
  uintptr_t tag_ = 0;
  bool update_needed_ = true;
  bool visible_ = true;
  bool intern_visible_ = true;
  bool enabled_ = true;
  bool mouse_enabled_ = true;
  bool keyboard_enabled_ = true;
  bool focused_ = false;
  bool float_ = false;
  bool set_pos_ = false;  // re-entry guard of SetPos
  bool menu_used_ = false;
  UINT state_ = 0;

  RECT rc_item_{};
  RECT rc_padding_{};
  SIZE xy_fixed_{};
  SIZE cxy_fixed_{};
  SIZE cxy_min_{};
  SIZE cxy_max_{9999, 9999};
  RECT rc_paint_{};  // this control's part of the current paint

  ARGB bk_color_ = 0;
  ARGB bk_color2_ = 0;
  ARGB bk_color3_ = 0;
  ARGB border_color_ = 0;
  ARGB focus_border_color_ = 0;
  std::string bk_image_;
  RECT border_rect_{};
  SIZE border_round_{};
  int border_style_ = 0;  // 0 solid, 1 dash, 2 dot

  std::map<std::string, std::string, std::less<>> custom_attributes_;
};

// Attribute value parsing shared by controls and the builder.
ARGB ParseColor(std::string_view text);
RECT ParseRect(std::string_view text);
SIZE ParseSize(std::string_view text);
bool ParseBool(std::string_view text);
int ParseInt(std::string_view text, int fallback = 0);
// Alignment words of "align"/"valign" into DT_* bits.
UINT ParseAlign(std::string_view text, UINT current, bool vertical);

}  // namespace zov::uikit
