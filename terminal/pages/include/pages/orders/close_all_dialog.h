#pragma once
// The close-all confirmation: the positions about to be closed, one row
// each; Enter or "btn.ok" confirms (1), Esc, "btn.cancel" or the close
// button cancels (2).

#include <string>
#include <vector>

#include "mainframe/chrome/small_modal_dialog.h"

namespace quorvel::pages {

struct CloseAllDialogRow {
  std::string symbol;
  std::string name;
  int side = 'B';
  int volume = 0;
  double price = 0;
};

class CCloseAllPositionsDialog final : public quorvel::mainframe::CSmallModalDialog {
 public:
  explicit CCloseAllPositionsDialog(std::vector<CloseAllDialogRow> rows) : rows_(std::move(rows)) {}

  const char* GetWindowClassName() const override { return "SelCloseAllPositionsDialog"; }
  void InitWindow() override;
  void OnClick(zov::uikit::TNotifyUI& msg) override;
  void FillPositionList();

 protected:
  std::string GetSkinFile() override { return "close_all_positions_dialog.xml"; }
  bool OnDialogKey(zov::uikit::UINT virtual_key) override;

 private:
  std::vector<CloseAllDialogRow> rows_;
};

}  // namespace quorvel::pages
