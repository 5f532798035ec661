// The live list's context menu: open in a detached window, copy the API
// key, synchronise the broker account.

#include "app/dialog_kit/dark_popup_menu.h"
#include "app/setting_keys.h"
#include "mainframe/frame/strategy_list_builder.h"
#include "mainframe/main_frame.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pages/lists/strategy_lists_controller.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/popup_menu.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::pages {

namespace {

using namespace zov::uikit;

constexpr UINT kMenuOpenDetached = 5201;
constexpr UINT kMenuCopyApiKey = 5202;
constexpr UINT kMenuSyncAccount = 5203;

}  // namespace

void StrategyListsController::SetRowMenuRunner(RowMenuRunner runner) {
  menu_runner_ = std::move(runner);
}

bool StrategyListsController::ShowStrategyRowMenu(CControlUI* control) {
  if (control == nullptr) return false;
  CListUI* list = nullptr;
  CControlUI* row = nullptr;
  for (CControlUI* walk = control; walk != nullptr; walk = walk->GetParent()) {
    if (row == nullptr && dynamic_cast<CListHBoxElementUI*>(walk) != nullptr) row = walk;
    if (walk->GetName() == quorvel::mainframe::kLiveTradingList) {
      list = dynamic_cast<CListUI*>(walk);
      break;
    }
  }
  if (list == nullptr) return false;
  if (row != nullptr) {
    const int index = list->GetItemIndex(row);
    if (index >= 0) list->SelectItem(index, false, true);
  }
  auto* selected = dynamic_cast<CContainerUI*>(list->GetItemAt(list->GetCurSel()));
  if (selected == nullptr || selected->GetCount() == 0) return false;
  const int32_t strategy_id = quorvel::app::ParseLenientInt(selected->GetItemAt(0)->GetText());
  if (strategy_id <= 0) return false;
  HMENU menu = CreatePopupMenu();
  // The main window measures and draws these items from their ids.
  for (UINT id : {kMenuOpenDetached, kMenuCopyApiKey, kMenuSyncAccount}) AppendMenu(menu, MF_OWNERDRAW, id);
  const POINT cursor = CurrentHost().GetCursorPos();
  const UINT chosen = menu_runner_ ? menu_runner_(menu, cursor.x, cursor.y, Window())
                                   : quorvel::app::ShowDarkPopupMenu(menu, cursor.x, cursor.y, Window());
  DestroyMenu(menu);
  switch (chosen) {
    case kMenuOpenDetached:
      hooks_.open_detach_window(strategy_id);
      break;
    case kMenuCopyApiKey:
      CopyStrategyApiKey(strategy_id);
      break;
    case kMenuSyncAccount:
      SyncStrategyAccount(strategy_id);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace quorvel::pages
