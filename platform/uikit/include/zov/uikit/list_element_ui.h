#pragma once
// The base of one-control list rows: index, owner, selection and hot state,
// and the row events ("itemclick", "itemdbclick", selection through the owner).

#include "zov/uikit/list_item_base_ui.h"

namespace zov::uikit {

class CListElementUI : public CListItemBaseUI<CControlUI> {
 public:
  CListElementUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  bool Select(bool select = true, bool trigger_event = true) override;

  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintBkColor(canvas::Canvas& canvas) override;
};

}  // namespace zov::uikit
