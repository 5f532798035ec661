// The backtest code and log toolbars: rows of parameters, files and run
// commands, and in the compact layout a row of workspace commands.

#include <algorithm>
#include <iterator>
#include <vector>

#include "app/dialog_kit/ui_language.h"
#include "mainframe/main_frame.h"
#include "pages/frame/strategy_pages_controller.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::pages {

namespace {

using namespace zov::uikit;

// Pairs a control name with its label text in the normal and the compact layout; the compact words
// are shorter because their controls shrink to 40 pixels in kParamWidths.
struct ParamLabel {
  const char* name;
  const char* normal;
  const char* compact;
};

constexpr ParamLabel kParamLabels[] = {{"bt.lbl.cash", "初始资金:", "资金"},
                                       {"bt.lbl.start", "开始日期:", "开始"},
                                       {"bt.lbl.end", "结束日期:", "结束"}};

// Widths in pixels for one control in the two layouts. Names that Find does not know are skipped
// where the tables are applied.
struct FixedWidth {
  const char* name;
  int normal;
  int compact;
};

// The row's width is its buttons' (72, 104, 60, 72 in Chinese, their
// measured widths in English) and their gaps.
int WidthOfChildren(CControlUI* row) {
  // The cast yields null for a null row as well as for a control that holds no children, so one
  // test covers both and the width is then 0.
  auto* container = dynamic_cast<CContainerUI*>(row);
  if (container == nullptr) return 0;
  int width = 0;
  int shown = 0;
  for (int index = 0; index < container->GetCount(); ++index) {
    // Every button counts: the page may be hidden while the row is laid out.
    CControlUI* child = container->GetItemAt(index);
    if (child == nullptr) continue;
    const RECT pad = child->GetPadding();
    width += child->GetFixedWidth() + pad.left + pad.right;
    ++shown;
  }
  const RECT inset = container->GetInset();
  // Gaps lie only between children, so n children have n - 1 of them. Widths 72, 104, 60 and 72
  // with a child padding of 4 give 308 + 3 * 4 = 320 before insets. The max keeps an empty row
  // from subtracting a gap.
  return width + std::max(0, shown - 1) * container->GetChildPadding() + inset.left + inset.right;
}

// The compact widths add up to 416; with six gaps of 4 pixels to the spacer they reach 440, which
// stays under the 468 pixels set below as the code panel's minimum. The normal widths add up to
// 516.
constexpr FixedWidth kParamWidths[] = {{"bt.lbl.cash", 72, 40},  {"bt.init_cash", 100, 96},
                                       {"bt.lbl.start", 72, 40}, {"bt.start_dt", 100, 100},
                                       {"bt.lbl.end", 72, 40},   {"bt.end_dt", 100, 100}};

// The run row's controls, narrower in the compact layout's 480 pixels.
constexpr FixedWidth kRunWidths[] = {{"bt.mode.remote", 80, 68},    {"bt.mode.local", 80, 68},
                                     {"bt.ticks_per_sec", 110, 96}, {"bt.live.tick.replay", 90, 84},
                                     {"bt.stop.code", 56, 48},      {"bt.backtest.code", 56, 56}};

// Accepts null because the workspace row is optional and is passed here unchecked.
void Relayout(CControlUI* control) {
  if (control != nullptr) control->NeedParentUpdate();
}

}  // namespace

// Puts a control at a position in a container, whichever container holds it now. Returns false,
// with nothing changed, for a null control, a target that is no container or a negative index. An
// index past the end is clamped rather than refused.
bool MoveControlToContainerIndex(CControlUI* control, CControlUI* target, int index) {
  auto* container = dynamic_cast<CContainerUI*>(target);
  if (control == nullptr || container == nullptr || index < 0) return false;
  auto* parent = dynamic_cast<CContainerUI*>(control->GetParent());
  if (parent == container) {
    // The control is already one of the counted children, so the last valid position is count - 1:
    // in a row of four, index 9 becomes 3. For a new parent below, count itself is valid and
    // appends, so 9 becomes 4.
    const int at = std::min(index, container->GetCount() - 1);
    if (container->GetItemIndex(control) != at) container->SetItemIndex(control, at);
  } else {
    // Taken out without being destroyed, then put at the position.
    if (parent != nullptr) parent->Remove(control, true);
    container->AddAt(control, std::min(index, container->GetCount()));
  }
  // Moving also shows the control. Code that wants a moved control hidden has to hide it
  // afterwards, and placing a control again undoes an earlier hide.
  control->SetVisible(true);
  return true;
}

// Lines up the named controls from position 0 and returns how many were placed. The position
// advances only on success, so a missing name leaves no gap: with the second of three names
// unknown, the third lands at 1 and the result is 2.
int PlaceControlsInRow(CControlUI* row, CPaintManagerUI& manager, const std::vector<const char*>& names) {
  if (dynamic_cast<CContainerUI*>(row) == nullptr) return 0;
  int position = 0;
  for (const char* name : names) {
    CControlUI* control = manager.FindControl(name);
    if (control == nullptr) continue;
    if (MoveControlToContainerIndex(control, row, position)) ++position;
  }
  return position;
}

// Works in both directions: each call moves controls by name to the rows of the requested layout,
// so it also undoes the other one. The code toolbar and the log toolbar are handled apart, and
// missing rows in the first do not stop the second.
void StrategyPagesController::ArrangeBacktestCodeToolbar(bool compact) {
  CPaintManagerUI& manager = frame_.paint_manager();
  CControlUI* params = Find("bt.code.row.params");
  CControlUI* file = Find("bt.code.row.file");
  CControlUI* run = Find("bt.code.row.run");
  CControlUI* toolbar = Find("bt.code.toolbar");
  // All three rows must be containers before anything is moved, so a partly built page is left
  // alone. The workspace row is not part of the test; without it the commands stay with the files.
  const bool rows = dynamic_cast<CContainerUI*>(params) != nullptr &&
                    dynamic_cast<CContainerUI*>(file) != nullptr &&
                    dynamic_cast<CContainerUI*>(run) != nullptr && toolbar != nullptr;
  if (rows) {
    std::vector<const char*> param_names = {"bt.lbl.cash",          "bt.init_cash", "bt.lbl.start",
                                            "bt.start_dt",          "bt.lbl.end",   "bt.end_dt",
                                            "bt.code.params.spacer"};
    // The tools holder sits behind the spacer of the parameter row in the normal layout only. The
    // compact branch hides it further down.
    if (!compact) param_names.push_back("bt.code.tools");
    PlaceControlsInRow(params, manager, param_names);
    // The run commands have a row of their own in both layouts: in one row
    // with the files they do not fit the code panel's 800 pixels.
    CControlUI* workspace = Find("bt.code.row.workspace");
    std::vector<const char*> file_names = {"bt.save.code", "bt.save.version", "bt.history.versions",
                                           "bt.reflash.code"};
    // The copy button normally lives in the tools holder. That holder is hidden in the compact
    // layout, so the button has to move to the file row to stay visible.
    if (compact) file_names.push_back("bt.copy.code");
    file_names.push_back("bt.code.file.spacer");
    // The workspace commands follow the files, or take a fourth row in the
    // compact layout's 480 pixels.
    // The workspace row's own spacer ends it.
    static constexpr const char* kWorkspaceRow[] = {"bt.export.workspace", "bt.import.workspace",
                                                    "bt.open.terminal", "bt.code.workspace.spacer"};
    // Drops the last entry, the workspace row's spacer, because the file row already has a spacer
    // of its own.
    const std::vector<const char*> workspace_names(std::begin(kWorkspaceRow), std::end(kWorkspaceRow) - 1);
    if (!compact || workspace == nullptr)
      file_names.insert(file_names.end(), workspace_names.begin(), workspace_names.end());
    file_names.push_back("delete.backtest");
    PlaceControlsInRow(file, manager, file_names);
    if (workspace != nullptr) {
      if (compact) {
        PlaceControlsInRow(workspace, manager,
                           std::vector<const char*>(std::begin(kWorkspaceRow), std::end(kWorkspaceRow)));
      }
      // In the normal layout the commands have already been moved to the file row above, so hiding
      // this row and setting its height to 0 does not take them along.
      workspace->SetVisible(compact);
      workspace->SetFixedHeight(compact ? 26 : 0);
    }
    if (compact) {
      PlaceControlsInRow(run, manager,
                         {"bt.mode.remote", "bt.mode.local", "bt.ticks_per_sec", "bt.live.tick.replay",
                          "bt.stop.code", "bt.backtest.code", "bt.code.run.spacer"});
      // These are not placed in the compact run row, so they are hidden wherever they are. The
      // tools holder can go too, as the copy button left it with the file row.
      for (const char* name :
           {"bt.lbl.mode", "bt.lbl.speed", "bt.sep.mode", "bt.sep.run", "bt.sep.refresh", "bt.code.tools"}) {
        if (CControlUI* control = Find(name)) control->SetVisible(false);
      }
    } else {
      // Placing the labels and separators also makes them visible again, which reverses the hiding
      // done by the compact branch.
      PlaceControlsInRow(run, manager,
                         {"bt.lbl.mode", "bt.mode.remote", "bt.mode.local", "bt.sep.mode", "bt.lbl.speed",
                          "bt.ticks_per_sec", "bt.live.tick.replay", "bt.sep.run", "bt.stop.code",
                          "bt.backtest.code", "bt.code.run.spacer"});
      if (CControlUI* separator = Find("bt.sep.refresh")) separator->SetVisible(false);
      if (CControlUI* tools = Find("bt.code.tools")) {
        // Returns the copy button from the compact file row. If there is no such button, Find's
        // null makes the move a no-op.
        MoveControlToContainerIndex(Find("bt.copy.code"), tools, 0);
        tools->SetVisible(true);
        tools->SetFixedWidth(64);
        tools->SetFixedHeight(22);
      }
    }
    run->SetVisible(true);
    run->SetFixedHeight(26);
    for (const FixedWidth& width : kRunWidths) {
      if (CControlUI* control = Find(width.name))
        control->SetFixedWidth(compact ? width.compact : width.normal);
    }
    const int rows = compact && workspace != nullptr ? 4 : 3;
    // Rows of 26 pixels with 2 between them and 4 extra: three rows give 78 + 4 + 4 = 86, four
    // give 104 + 6 + 4 = 114.
    toolbar->SetFixedHeight(rows * 26 + (rows - 1) * 2 + 4);
    params->SetAttribute("childpadding", compact ? "4" : "6");
    for (const char* name : {"bt.lbl.cash", "bt.init_cash", "bt.lbl.start", "bt.lbl.end"}) {
      if (CControlUI* control = Find(name)) control->SetAttribute("padding", compact ? "0,0,0,0" : "2,2,2,2");
    }
    for (const ParamLabel& label : kParamLabels) {
      if (CControlUI* control = Find(label.name))
        quorvel::app::SetI18nText(control, compact ? label.compact : label.normal);
    }
    for (const FixedWidth& width : kParamWidths) {
      if (CControlUI* control = Find(width.name))
        control->SetFixedWidth(compact ? width.compact : width.normal);
    }
    // A minimum of 0 lifts the compact limit when the layout goes back to normal.
    if (CControlUI* code = Find("window.stgycode")) code->SetMinWidth(compact ? 468 : 0);
    for (CControlUI* each : {params, file, run, workspace}) Relayout(each);
  }

  CControlUI* title = Find("bt.log.row.title");
  CControlUI* log_tools_row = Find("bt.log.row.tools");
  CControlUI* log_toolbar = Find("bt.log.toolbar");
  CControlUI* log_tools = Find("bt.log.tools");
  // All four controls are needed for the log toolbar. The code toolbar above has been arranged by
  // now and keeps its new layout even when this returns.
  if (title == nullptr || log_tools_row == nullptr || log_toolbar == nullptr || log_tools == nullptr) return;
  std::vector<const char*> title_names = {"bt.tab.stgylog", "bt.log.sep", "bt.switch.code",
                                          "bt.log.title.spacer"};
  if (!compact) title_names.push_back("bt.log.tools");
  PlaceControlsInRow(title, manager, title_names);
  // The holder has a fixed width, so it is recomputed on each call from its buttons' current
  // widths, before the compact branch moves it to its own row.
  log_tools->SetFixedWidth(WidthOfChildren(log_tools));
  log_tools->SetFixedHeight(22);
  // In the normal layout the tools were already put back in the title row above, so the second row
  // is empty when it is collapsed to 0. In the compact layout they move here and the row gets its
  // 26 pixels.
  if (compact) {
    MoveControlToContainerIndex(log_tools, log_tools_row, 0);
    log_tools_row->SetVisible(true);
    log_tools_row->SetFixedHeight(26);
  } else {
    log_tools_row->SetVisible(false);
    log_tools_row->SetFixedHeight(0);
  }
  // One row of 26 pixels, or two when the tools have their own row.
  log_toolbar->SetFixedHeight(compact ? 52 : 26);
  // The compact log area gives 24 pixels to the sections above it, so their
  // headers stay whole at 768 pixels.
  if (CControlUI* lower = Find("bt.lower")) lower->SetFixedHeight(compact ? 236 : 260);
  if (CControlUI* wrapper = Find("bt.stgylog.wrapper")) wrapper->SetMinWidth(compact ? 348 : 0);
  for (CControlUI* each : {title, log_tools_row}) Relayout(each);
}

}  // namespace quorvel::pages
