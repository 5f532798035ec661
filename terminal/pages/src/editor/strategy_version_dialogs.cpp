// The code version dialogs.

#include "pages/editor/strategy_version_dialogs.h"

#include <fmt/format.h>

#include "mainframe/main_frame.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::pages {

using namespace zov::uikit;

// A stored return is a fraction and wins whenever it is non-zero, so 0.125 comes back as 12.5.
// Zero counts as "not stored", and the percentage is then worked out from the money: equity 110000
// on initial cash 100000 gives 10. Initial cash of zero or less yields 0 and keeps the division
// from running.
double VersionReturnPercent(const StrategyVersionSummary& summary) {
  if (summary.strategy_returns != 0) return summary.strategy_returns * 100;
  return summary.init_cash > 0 ? (summary.equity / summary.init_cash - 1) * 100 : 0;
}

void CStrategyVersionSaveDialog::InitWindow() {
  SetControlText("save_hint", "将当前编辑器中的策略代码保存为历史版本");
  SetControlText("save_metrics", metrics_text_);
  if (CControlUI* notes = paint_manager_.FindControl("version_notes")) notes->SetFocus();
  ApplyDialogColors("save_title");
}

void CStrategyVersionSaveDialog::OnClick(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  if (msg.pSender->GetName() == "btn.ok") {
    // The note is copied out before Close, while the control can still be looked up. If the layout
    // has no notes control, notes_ keeps its earlier value and the dialog still confirms.
    if (CControlUI* notes = paint_manager_.FindControl("version_notes")) notes_ = notes->GetText();
    Close(quorvel::mainframe::kDialogConfirmed);
    return;
  }
  CloseByButton(msg.pSender->GetName());
}

bool CStrategyVersionSaveDialog::OnDialogKey(UINT virtual_key) {
  // Escape closes as cancelled without touching notes_; other keys return false.
  if (virtual_key != VK_ESCAPE) return false;
  Close(quorvel::mainframe::kDialogCancelled);
  return true;
}

void CStrategyVersionListDialog::InitWindow() {
  FillVersionList();
  ApplyDialogColors("list_title");
}

void CStrategyVersionListDialog::FillVersionList() {
  auto* list = dynamic_cast<CListUI*>(paint_manager_.FindControl("version_list"));
  if (list == nullptr) return;
  // The list is rebuilt from versions_ on first show and again after a deletion, so the old rows
  // have to go first or they would appear twice.
  list->RemoveAll();
  const bool any = !versions_.empty();
  if (CControlUI* empty = paint_manager_.FindControl("list_empty")) empty->SetVisible(!any);
  for (const char* name : {"btn.ok", "btn.delete"}) {
    if (CControlUI* button = paint_manager_.FindControl(name)) button->SetEnabled(any);
  }
  for (const StrategyVersionEntry& version : versions_) {
    auto* row = new CListHBoxElementUI();
    row->SetFixedHeight(30);
    // The version id is not among the three visible cells. It travels in the row's user data, and
    // GetSelectedVersionId reads it back from there.
    row->SetUserData(version.version_id);
    auto add = [&](const std::string& text, ARGB colour, int width) {
      auto* label = new CLabelUI();
      label->SetText(text);
      label->SetTextColor(colour);
      label->SetFixedWidth(width);
      label->SetTextStyle(DT_VCENTER | DT_END_ELLIPSIS);
      label->SetAttribute("textpadding", "8,0,4,0");
      row->Add(label);
    };
    const double percent = VersionReturnPercent(version.summary);
    add(version.saved_at, 0xFFDDDDDD, 160);
    // A percent of 12.5 with a profit of 1250 reads "+12.50%" and "1250.00". Values within 1e-6 of
    // zero take the neutral grey, so rounding noise does not paint a flat version as a gain or a
    // loss.
    add(fmt::format("收益 {:+.2f}% | 盈亏 {:.2f}", percent, version.summary.profit),
        percent > 1e-6    ? 0xFFFE4949
        : percent < -1e-6 ? 0xFF3BC85D
                          : 0xFFC0C0C0,
        180);
    add(version.note.empty() ? "(无备注)" : version.note, 0xFFDDDDDD, 348);
    list->Add(row);
  }
  // The first row is selected at once so that OK and delete have a target without a click.
  if (list->GetCount() > 0) list->SelectItem(0, false, true);
}

void CStrategyVersionListDialog::ReloadVersions() {
  std::string error;
  std::vector<StrategyVersionEntry> versions =
      quorvel::strategy::ListStrategyVersions(strategy_id_, strategy_name_, error);
  // Failure is judged by the error text, since an empty result is a valid answer for a strategy
  // without versions. On failure versions_ and the rows stay as they were.
  if (!error.empty()) {
    MessageBoxService().Show(GetHWND(), error, "历史版本", MB_OK | MB_ICONWARNING);
    return;
  }
  versions_ = std::move(versions);
  FillVersionList();
}

bool CStrategyVersionListDialog::GetSelectedVersionId(std::string& id) {
  auto* list = dynamic_cast<CListUI*>(paint_manager_.FindControl("version_list"));
  if (list == nullptr || list->GetCurSel() < 0) return false;
  CControlUI* row = list->GetItemAt(list->GetCurSel());
  if (row == nullptr) return false;
  id = row->GetUserData();
  return !id.empty();
}

void CStrategyVersionListDialog::Notify(TNotifyUI& msg) {
  // A double click on a row is the same as choosing it with OK.
  if (msg.sType == DUI_MSGTYPE_ITEMDBCLICK && msg.pSender != nullptr) {
    // The click may come from a label inside a row, so the search climbs the parents until it
    // meets the list. The copied message then names the OK button as sender, which makes OnClick
    // take its usual confirm path.
    for (CControlUI* walk = msg.pSender; walk != nullptr; walk = walk->GetParent()) {
      if (walk->GetName() != "version_list") continue;
      TNotifyUI ok = msg;
      ok.pSender = paint_manager_.FindControl("btn.ok");
      if (ok.pSender != nullptr) OnClick(ok);
      return;
    }
  }
  CSmallModalDialog::Notify(msg);
}

void CStrategyVersionListDialog::OnClick(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const std::string& name = msg.pSender->GetName();
  std::string id;
  if (name == "btn.ok") {
    // With no row selected, OK does nothing and the dialog stays open.
    if (GetSelectedVersionId(id)) {
      selected_ = id;
      Close(quorvel::mainframe::kDialogConfirmed);
    }
  } else if (name == "btn.delete") {
    if (!GetSelectedVersionId(id)) return;
    // The entry supplies the saved time for the question below. The iterator points into
    // versions_, which ReloadVersions replaces, so it must not be used after the deletion.
    auto it = std::find_if(versions_.begin(), versions_.end(),
                           [&](const StrategyVersionEntry& v) { return v.version_id == id; });
    if (it == versions_.end()) return;
    if (!quorvel::mainframe::ConfirmBox(
            GetHWND(), "删除历史版本",
            fmt::format("确定删除版本「{}」吗？\n保存时间：{}\n此操作不可恢复。", id, it->saved_at),
            "删除")) {
      return;
    }
    std::string error;
    if (quorvel::strategy::DeleteStrategyVersion(strategy_id_, strategy_name_, id, error)) {
      ReloadVersions();
    } else {
      MessageBoxService().Show(GetHWND(), error, "删除失败", MB_OK | MB_ICONWARNING);
    }
  } else {
    CloseByButton(name);
  }
}

bool CStrategyVersionListDialog::OnDialogKey(UINT virtual_key) {
  if (virtual_key != VK_ESCAPE) return false;
  Close(quorvel::mainframe::kDialogCancelled);
  return true;
}

}  // namespace quorvel::pages
