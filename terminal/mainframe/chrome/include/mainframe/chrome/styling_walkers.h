#pragma once
// Restyling the skin's fixed colours to the current palette: the walkers the
// pages run over their subtrees, the predicates they share, and small tree
// and window utilities of the main window.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zov/uikit/ui_types.h"

namespace zov::uikit {
class CContainerUI;
class CControlUI;
class COptionUI;
}  // namespace zov::uikit

namespace quorvel::chart {
class CKLineCharts;
}

namespace quorvel::app {
struct ThemePalette;
}

namespace quorvel::mainframe {

// The 13 layout backgrounds of the skins that follow the palette.
bool IsThemeBackground(uint32_t argb);
// Up to 4 layouts above the control with a theme background take palette word 1.
void RecolorThemedAncestors(zov::uikit::CControlUI* control);
// "ibtn.*", and "btn.*" except the split and pager twins and "btn.hide".
bool IsToolbarButtonName(std::string_view name);
// The ten split and multi-symbol pager buttons of the live and paper pages.
bool IsSplitOrPagerButtonName(std::string_view name);

struct OptionColors {
  uint32_t text = 0;
  uint32_t hot_text = 0;
  uint32_t background = 0;  // also the border
  uint32_t hot_background = 0;
  uint32_t selected_text = 0;
  uint32_t selected_background = 0;
};
void ApplyOptionColors(zov::uikit::COptionUI* option, const OptionColors& colors);

// A rule for one control; false skips the control's subtree.
using WalkRule = std::function<bool(zov::uikit::CControlUI*)>;
// Applies the rule to the control, then to every child of a container in order.
void WalkControlTree(zov::uikit::CControlUI* control, const WalkRule& rule);
// Horizontal, vertical and tab layouts take `colour`; lists are skipped with
// their subtrees, and so are containers of the classes in `skip_classes`
// (the strategy pages' log consoles).
void ColorLayouts(zov::uikit::CControlUI* root, uint32_t colour,
                  const std::vector<std::string_view>& skip_classes = {});

struct KLineToolbarColors {
  OptionColors option;
  uint32_t button_text = 0;
  uint32_t button_hot_text = 0;
  uint32_t button_hot_background = 0;
  uint32_t parent_background = 0;
  uint32_t toolbar_background = 0;
  uint32_t label_text = 0;
};
// The chart toolbars' colours in a palette: what a new indicator-toolbar
// option gets and what the skin pass gives every toolbar again.
KLineToolbarColors KLineToolbarColorsOf(const quorvel::app::ThemePalette& palette);
// The chart toolbars' rule: periods, split and pager buttons, toolbar
// buttons and their labels. A period button that is no option takes the
// button colours; the multi-period buttons "mzqbtn<n>" count as periods;
// "btn." toolbar buttons are styled only inside an "indicator_toolbar…".
void StyleKLineToolbars(zov::uikit::CControlUI* root, const KLineToolbarColors& colors);

// Depth-first, the root first; null for a missing root or an empty name.
zov::uikit::CControlUI* FindControlByName(zov::uikit::CControlUI* root, std::string_view name);
// An indicator-toolbar option "ibtn.<prefix>.<id>" in the toolbar colours of
// the current palette, appended to `toolbar` when there is one.
zov::uikit::COptionUI* AddToolbarOptionButton(unsigned id, zov::uikit::CContainerUI* toolbar,
                                              std::string_view prefix, const std::string& caption,
                                              bool selected);
// The cross-hair of `source` shown (or hidden) on every other chart of the view.
void SyncLinkedCursor(const std::vector<quorvel::chart::CKLineCharts*>& charts,
                      quorvel::chart::CKLineCharts* source, int64_t time, bool show);

// The monitor search a detached window's placement runs: the second
// monitor's work area, when there is one.
struct SecondMonitorSearch {
  zov::uikit::RECT work_area{};
  int count = 0;
};
// One monitor of the enumeration; false stops it.
bool FindSecondMonitorWorkArea(const zov::uikit::RECT& monitor_work_area, SecondMonitorSearch& search);
// Runs the search over the current host's monitors.
SecondMonitorSearch SearchSecondMonitor();

}  // namespace quorvel::mainframe
