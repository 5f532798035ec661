#pragma once
// A drop-down choice: its items are list label elements; a click opens a
// popup list below it. Choosing an item sends "itemselect" from the combo.

#include <memory>

#include "zov/uikit/container_ui.h"
#include "zov/uikit/list_ui.h"

namespace zov::uikit {

class CComboWnd;

class CComboUI : public CContainerUI, public IListOwnerUI {
 public:
  CComboUI();
  ~CComboUI() override;
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  UINT GetControlFlags() const override;

  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control, bool do_not_destroy = false) override;
  bool RemoveAt(int index, bool do_not_destroy = false) override;
  void RemoveAll() override;

  const std::string& GetText() const override;
  TListInfoUI* GetListInfo() override { return &info_; }
  int GetCurSel() const override { return cur_sel_; }
  bool SelectItem(int index, bool take_focus = false, bool trigger_event = true) override;
  CPaintManagerUI* GetOwnerManager() const override { return manager_; }

  // Opens the drop-down list (a popup window); false when it cannot.
  bool Activate() override;
  bool IsDropped() const { return drop_ != nullptr; }
  void CloseDropDown();
  SIZE GetDropBoxSize() const { return drop_box_size_; }
  void SetDropBoxSize(SIZE sz) { drop_box_size_ = sz; }
  void SetTextColor(ARGB color) {
    text_color_ = color;
    Invalidate();
  }
  ARGB GetTextColor() const { return text_color_; }
  void SetHotBkColor(ARGB color) {
    hot_bk_color_ = color;
    Invalidate();
  }

  void SetPos(RECT rc, bool need_invalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) override;
  void PaintText(canvas::Canvas& canvas) override;
  bool TextOverflows() const override;
  bool ElidesText() const override { return true; }
  // The set text colour unless it would not stand out from the background.
  ARGB PaintedTextColor() const;
  void PaintStatusImage(canvas::Canvas& canvas) override;

 private:
  friend class CComboWnd;
  void Reindex();
  TListInfoUI info_;
  int cur_sel_ = -1;
  SIZE drop_box_size_{0, 150};
  RECT rc_text_padding_{6, 0, 22, 0};
  ARGB text_color_ = 0;
  ARGB hot_bk_color_ = 0;
  int font_ = -1;
  bool hot_ = false;
  CComboWnd* drop_ = nullptr;
};

}  // namespace zov::uikit
