// The backtest code and log toolbars: one row of parameters, files and run
// commands in the normal layout, an extra run row in the compact one.

#include <algorithm>
#include <vector>

#include "mainframe/main_frame.h"
#include "pages/frame/strategy_pages_controller.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::pages {

namespace {

using namespace zov::uikit;

struct ParamLabel {
  const char* name;
  const char* normal;
  const char* compact;
};

constexpr ParamLabel kParamLabels[] = {{"bt.lbl.cash", "初始资金:", "资金"},
                                       {"bt.lbl.start", "开始日期:", "开始"},
                                       {"bt.lbl.end", "结束日期:", "结束"}};

struct FixedWidth {
  const char* name;
  int normal;
  int compact;
};

constexpr FixedWidth kParamWidths[] = {{"bt.lbl.cash", 72, 40},  {"bt.init_cash", 100, 96},
                                       {"bt.lbl.start", 72, 40}, {"bt.start_dt", 100, 100},
                                       {"bt.lbl.end", 72, 40},   {"bt.end_dt", 100, 100}};

void Relayout(CControlUI* control) {
  if (control != nullptr) control->NeedParentUpdate();
}

}  // namespace

bool MoveControlToContainerIndex(CControlUI* control, CControlUI* target, int index) {
  auto* container = dynamic_cast<CContainerUI*>(target);
  if (control == nullptr || container == nullptr || index < 0) return false;
  auto* parent = dynamic_cast<CContainerUI*>(control->GetParent());
  if (parent == container) {
    const int at = std::min(index, container->GetCount() - 1);
    if (container->GetItemIndex(control) != at) container->SetItemIndex(control, at);
  } else {
    // Taken out without being destroyed, then put at the position.
    if (parent != nullptr) parent->Remove(control, true);
    container->AddAt(control, std::min(index, container->GetCount()));
  }
  control->SetVisible(true);
  return true;
}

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

void StrategyPagesController::ArrangeBacktestCodeToolbar(bool compact) {
  CPaintManagerUI& manager = frame_.paint_manager();
  CControlUI* params = Find("bt.code.row.params");
  CControlUI* file = Find("bt.code.row.file");
  CControlUI* run = Find("bt.code.row.run");
  CControlUI* toolbar = Find("bt.code.toolbar");
  const bool rows = dynamic_cast<CContainerUI*>(params) != nullptr &&
                    dynamic_cast<CContainerUI*>(file) != nullptr &&
                    dynamic_cast<CContainerUI*>(run) != nullptr && toolbar != nullptr;
  if (rows) {
    std::vector<const char*> param_names = {"bt.lbl.cash",          "bt.init_cash", "bt.lbl.start",
                                            "bt.start_dt",          "bt.lbl.end",   "bt.end_dt",
                                            "bt.code.params.spacer"};
    if (!compact) param_names.push_back("bt.code.tools");
    PlaceControlsInRow(params, manager, param_names);
    if (compact) {
      PlaceControlsInRow(file, manager,
                         {"bt.save.code", "bt.save.version", "bt.history.versions", "bt.reflash.code",
                          "bt.copy.code", "bt.code.file.spacer"});
      PlaceControlsInRow(run, manager,
                         {"bt.mode.remote", "bt.mode.local", "bt.ticks_per_sec", "bt.live.tick.replay",
                          "bt.stop.code", "bt.backtest.code", "bt.code.run.spacer"});
      run->SetVisible(true);
      run->SetFixedHeight(26);
      for (const char* name :
           {"bt.lbl.mode", "bt.lbl.speed", "bt.sep.mode", "bt.sep.run", "bt.sep.refresh", "bt.code.tools"}) {
        if (CControlUI* control = Find(name)) control->SetVisible(false);
      }
    } else {
      PlaceControlsInRow(file, manager,
                         {"bt.save.code", "bt.save.version", "bt.history.versions", "bt.sep.mode",
                          "bt.lbl.mode", "bt.mode.remote", "bt.mode.local", "bt.lbl.speed",
                          "bt.ticks_per_sec", "bt.live.tick.replay", "bt.sep.run", "bt.stop.code",
                          "bt.backtest.code", "bt.sep.refresh", "bt.reflash.code", "bt.code.file.spacer"});
      run->SetVisible(false);
      run->SetFixedHeight(0);
      if (CControlUI* tools = Find("bt.code.tools")) {
        MoveControlToContainerIndex(Find("bt.copy.code"), tools, 0);
        tools->SetVisible(true);
        tools->SetFixedWidth(64);
        tools->SetFixedHeight(22);
      }
    }
    toolbar->SetFixedHeight(compact ? 108 : 84);
    params->SetAttribute("childpadding", compact ? "4" : "6");
    for (const char* name : {"bt.lbl.cash", "bt.init_cash", "bt.lbl.start", "bt.lbl.end"}) {
      if (CControlUI* control = Find(name)) control->SetAttribute("padding", compact ? "0,0,0,0" : "2,2,2,2");
    }
    for (const ParamLabel& label : kParamLabels) {
      if (CControlUI* control = Find(label.name)) control->SetText(compact ? label.compact : label.normal);
    }
    for (const FixedWidth& width : kParamWidths) {
      if (CControlUI* control = Find(width.name))
        control->SetFixedWidth(compact ? width.compact : width.normal);
    }
    if (CControlUI* code = Find("window.stgycode")) code->SetMinWidth(compact ? 468 : 0);
    for (CControlUI* each : {params, file, run}) Relayout(each);
  }

  CControlUI* title = Find("bt.log.row.title");
  CControlUI* log_tools_row = Find("bt.log.row.tools");
  CControlUI* log_toolbar = Find("bt.log.toolbar");
  CControlUI* log_tools = Find("bt.log.tools");
  if (title == nullptr || log_tools_row == nullptr || log_toolbar == nullptr || log_tools == nullptr) return;
  std::vector<const char*> title_names = {"bt.tab.stgylog", "bt.log.sep", "bt.switch.code",
                                          "bt.log.title.spacer"};
  if (!compact) title_names.push_back("bt.log.tools");
  PlaceControlsInRow(title, manager, title_names);
  log_tools->SetFixedWidth(316);
  log_tools->SetFixedHeight(22);
  if (compact) {
    MoveControlToContainerIndex(log_tools, log_tools_row, 0);
    log_tools_row->SetVisible(true);
    log_tools_row->SetFixedHeight(26);
  } else {
    log_tools_row->SetVisible(false);
    log_tools_row->SetFixedHeight(0);
  }
  log_toolbar->SetFixedHeight(compact ? 52 : 26);
  if (CControlUI* wrapper = Find("bt.stgylog.wrapper")) wrapper->SetMinWidth(compact ? 348 : 0);
  for (CControlUI* each : {title, log_tools_row}) Relayout(each);
}

}  // namespace quorvel::pages
