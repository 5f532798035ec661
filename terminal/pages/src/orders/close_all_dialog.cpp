// The close-all confirmation dialog.

#include "pages/orders/close_all_dialog.h"

#include <fmt/format.h>

#include "pages/orders/order_entry.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/win_messages.h"

namespace quorvel::pages {

using namespace zov::uikit;

// Asks the user to confirm closing the listed positions. InitWindow puts the number of entries in
// rows_ into the hint, builds one list row per entry, then sizes the list and the window from that
// same count. A click ends the dialog through the clicked button's name and a key ends it with a
// result code; CloseAllPositions goes on only when RunModal returns the confirmed code.
void CCloseAllPositionsDialog::InitWindow() {
  SetControlText("confirm_hint", fmt::format("确定要一键全部平仓以下 {} 个持仓吗？", rows_.size()));
  FillPositionList();
  const CloseAllDialogSize size = CloseAllDialogSizeFor(static_cast<int>(rows_.size()));
  if (CControlUI* wrap = paint_manager_.FindControl("position_list_wrap"))
    wrap->SetFixedHeight(size.list_height);
  SetWindowPos(0, 0, 440, size.window_height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ApplyDialogColors("close_all_title");
}

void CCloseAllPositionsDialog::FillPositionList() {
  auto* list = dynamic_cast<CListUI*>(paint_manager_.FindControl("position_list"));
  if (list == nullptr) return;
  list->RemoveAll();
  auto add = [](CListHBoxElementUI& row, const std::string& text, uint32_t color, int width, UINT align) {
    auto* label = new CLabelUI();
    label->SetText(text);
    label->SetTextColor(color);
    label->SetFixedWidth(width);
    label->SetTextStyle(align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    row.Add(label);
  };
  for (const CloseAllDialogRow& item : rows_) {
    auto* row = new CListHBoxElementUI();
    // The 30 must stay equal to the 30 per row in CloseAllDialogSizeFor, or the rows no longer
    // match the list height computed there.
    row->SetFixedHeight(30);
    add(*row, item.symbol, 0xFFD7DEE8, 88, DT_CENTER);
    add(*row, item.name, 0xFFD7DEE8, 108, DT_LEFT);
    const bool long_side = item.side == 'B';
    add(*row, long_side ? "多" : "空", long_side ? 0xFFFE4949 : 0xFF3BC85D, 52, DT_CENTER);
    add(*row, fmt::format("{}", item.volume), 0xFFD7DEE8, 72, DT_CENTER);
    add(*row, fmt::format("{:.2f}", item.price), 0xFFB8C4D6, 76, DT_CENTER);
    list->Add(row);
  }
}

void CCloseAllPositionsDialog::OnClick(TNotifyUI& msg) {
  if (msg.pSender != nullptr) CloseByButton(msg.pSender->GetName());
}

bool CCloseAllPositionsDialog::OnDialogKey(UINT virtual_key) {
  // Return confirms; each other key that arrives here cancels, so a stray key cannot send orders.
  Close(virtual_key == VK_RETURN ? quorvel::mainframe::kDialogConfirmed
                                 : quorvel::mainframe::kDialogCancelled);
  return true;
}

}  // namespace quorvel::pages
