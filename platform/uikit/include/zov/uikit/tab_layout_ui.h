#pragma once
// Pages of which one shows at a time; SelectItem sends "tabselect".

#include "zov/uikit/container_ui.h"

namespace zov::uikit {

class CTabLayoutUI : public CContainerUI {
 public:
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control, bool do_not_destroy = false) override;
  void RemoveAll() override;
  int GetCurSel() const { return cur_sel_; }
  // Shows item index; sends "tabselect" (wParam new, lParam old) when asked.
  bool SelectItem(int index, bool trigger_event = true);
  bool SelectItem(CControlUI* control, bool trigger_event = true);
  void SetPos(RECT rc, bool need_invalidate = true) override;
  void SetAttribute(std::string_view name, std::string_view value) override;

 private:
  int cur_sel_ = -1;
  int pending_sel_ = -1;  // selectedid of a layout, applied when that child arrives
};

}  // namespace zov::uikit
