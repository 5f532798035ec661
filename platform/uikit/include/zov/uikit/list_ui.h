#pragma once
// A list with an optional header of columns and a scrolling body of rows.
// Rows are list elements (label, hbox or container rows); the list keeps the
// selection and sends "itemselect" (wParam new index, lParam old index), the
// rows send "itemclick" and "itemdbclick" (wParam their index).

#include "zov/uikit/vertical_layout_ui.h"

namespace zov::uikit {

class CListHeaderUI;

inline constexpr int kUiListMaxColumns = 64;

// Look of the rows, shared by a list (or combo) and its elements.
struct TListInfoUI {
  int nColumns = 0;
  RECT rcColumn[kUiListMaxColumns]{};
  int nFont = -1;
  UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
  RECT rcTextPadding{4, 0, 4, 0};
  ARGB dwTextColor = 0xFF000000;
  ARGB dwBkColor = 0;
  ARGB dwSelectedTextColor = 0xFF000000;
  ARGB dwSelectedBkColor = 0xFFC1E3FF;
  ARGB dwHotTextColor = 0xFF000000;
  ARGB dwHotBkColor = 0xFFE9F5FF;
  ARGB dwDisabledTextColor = 0xFFCCCCCC;
  ARGB dwDisabledBkColor = 0;
  ARGB dwLineColor = 0;
  bool bShowHLine = false;
  bool bShowVLine = false;
  bool bAlternateBk = false;
  int nItemHeight = 0;  // 0: font line height + 8
};

// Reads one of the row-look attributes a list and a combo share ("itemfont",
// "itemtextcolor", "itemheight", ...); false when the name is not one of them.
bool SetListInfoAttribute(TListInfoUI& info, std::string_view name, std::string_view value);

class IListOwnerUI {
 public:
  virtual ~IListOwnerUI() = default;
  virtual TListInfoUI* GetListInfo() = 0;
  virtual int GetCurSel() const = 0;
  virtual bool SelectItem(int index, bool take_focus = false, bool trigger_event = true) = 0;
  virtual void DoEvent(TEventUI& event) = 0;
  virtual CPaintManagerUI* GetOwnerManager() const = 0;
};

class IListItemUI {
 public:
  virtual ~IListItemUI() = default;
  virtual int GetIndex() const = 0;
  virtual void SetIndex(int index) = 0;
  virtual IListOwnerUI* GetOwner() = 0;
  virtual void SetOwner(CControlUI* owner) = 0;
  virtual bool IsSelected() const = 0;
  virtual bool Select(bool select = true, bool trigger_event = true) = 0;
  virtual bool IsExpanded() const = 0;
  virtual bool Expand(bool expand = true) = 0;
};

// The scrolling body of a list.
class CListBodyUI : public CVerticalLayoutUI {
 public:
  explicit CListBodyUI(CControlUI* owner);
  std::string_view GetClass() const override;
  void SetScrollPos(SIZE pos, bool notify = true) override;
  void SetPos(RECT rc, bool need_invalidate = true) override;
  void DoEvent(TEventUI& event) override;

 private:
  // Rows as wide as the columns when those are wider than the body, which
  // then scrolls sideways (back to `scrolled_x`).
  void FitRowsToColumns(int scrolled_x);
  CControlUI* owner_;
};

class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
 public:
  CListUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  UINT GetControlFlags() const override;

  CListHeaderUI* GetHeader() const { return header_; }
  CContainerUI* GetList() const { return body_; }

  // Rows (the header is not counted); a header control added goes to the header.
  CControlUI* GetItemAt(int index) const override;
  int GetItemIndex(CControlUI* control) const override;
  bool SetItemIndex(CControlUI* control, int index) override;
  // The rows' one-pass reorder (see CContainerUI::ReorderItems); the
  // selected row stays selected.
  void ReorderItems(const std::vector<CControlUI*>& first);
  int GetCount() const override;
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control, bool do_not_destroy = false) override;
  bool RemoveAt(int index, bool do_not_destroy = false) override;
  void RemoveAll() override;

  TListInfoUI* GetListInfo() override { return &info_; }
  int GetCurSel() const override { return cur_sel_; }
  bool SelectItem(int index, bool take_focus = false, bool trigger_event = true) override;
  CPaintManagerUI* GetOwnerManager() const override { return manager_; }
  // Scrolls the body so that row index is fully shown.
  void EnsureVisible(int index);
  void Scroll(int dx, int dy);

  SIZE GetScrollPos() const override;
  SIZE GetScrollRange() const override;
  void SetScrollPos(SIZE pos, bool notify = true) override;
  void LineUp() override;
  void LineDown() override;
  void EnableScrollBar(bool enable_vertical = true, bool enable_horizontal = false) override;
  CScrollBarUI* GetVerticalScrollBar() const;

  void SetPos(RECT rc, bool need_invalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;

 private:
  void Reindex(int from);
  CListHeaderUI* header_;
  CListBodyUI* body_;
  TListInfoUI info_;
  int cur_sel_ = -1;
  bool wheel_in_body_ = false;  // set while the body handles a wheel we forwarded
};

}  // namespace zov::uikit
