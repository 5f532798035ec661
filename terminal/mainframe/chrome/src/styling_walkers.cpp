/*
 * Recolours parts of the control tree for the current theme and holds small helpers for the chart
 * pages. Most of the styling goes through WalkControlTree, which visits a control before its
 * children and lets a rule cut off a branch. Which colours a control gets depends on its name, its
 * class and, for unnamed labels, its text, so renaming a control in a layout can drop it from the
 * styling. The remaining helpers add indicator buttons, link chart cursors and find a second
 * monitor.
 */
#include "mainframe/chrome/styling_walkers.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "app/dialog_kit/ui_language.h"
#include "app/theme_palette.h"
#include "chart/kline_charts.h"
#include "mainframe/chrome/dialog_colors.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

namespace {

// Backgrounds, dark and light, that may be replaced when the theme changes. A page colour set by
// RecolorThemedAncestors must be listed here too, or the next change of theme would not recognise
// it.
constexpr std::array<uint32_t, 13> kThemeBackgrounds = {
    0xFF070707, 0xFF141414, 0xFF1A1A1A, 0xFF1B2330, 0xFF1E1E1E, 0xFF262626, 0xFF2A3441,
    0xFF303B49, 0xFFF3EDE4, 0xFFF3F5F7, 0xFFF8F4EE, 0xFFFBF8F3, 0xFFFFFFFF};
constexpr std::array<std::string_view, 16> kPeriodButtons = {
    "fsbtn",  "min1btn", "min3btn",  "min5btn", "min15btn", "min30btn", "min60btn", "min120btn",
    "daybtn", "weekbtn", "monthbtn", "sec5btn", "sec15btn", "sec30btn", "msmbtn",   "mzqbtn"};
constexpr std::array<std::string_view, 10> kSplitOrPager = {"btn.livetrading.split",
                                                            "btn.pt.split",
                                                            "btn.livetrading.multisymbol",
                                                            "btn.pt.multisymbol",
                                                            "btn.livetrading.multisymbol.prev",
                                                            "btn.pt.multisymbol.prev",
                                                            "btn.livetrading.multisymbol.next",
                                                            "btn.pt.multisymbol.next",
                                                            "btn.livetrading.multisymbol.exit",
                                                            "btn.pt.multisymbol.exit"};
constexpr int kAncestorsRecoloured = 4;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool IsLayout(CControlUI* c) {
  return c->GetInterface("HorizontalLayout") != nullptr || c->GetInterface("VerticalLayout") != nullptr ||
         c->GetInterface("TabLayout") != nullptr;
}

// The period names, and the multi-period layouts' numbered "mzqbtn" twins.
bool IsPeriodButtonName(std::string_view name) {
  if (std::find(kPeriodButtons.begin(), kPeriodButtons.end(), name) != kPeriodButtons.end()) return true;
  constexpr std::string_view kMultiPeriod = "mzqbtn";
  // The length test is needed because all_of is true for an empty range. "mzqbtn12" passes and
  // "mzqbtnx" doesn't; the bare "mzqbtn" is already matched through the table above.
  return name.size() > kMultiPeriod.size() && StartsWith(name, kMultiPeriod) &&
         std::all_of(name.begin() + kMultiPeriod.size(), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Pages other than the charts name buttons "btn." too (the market watch's
// filters and topics, with colours of their own); only those of an
// indicator toolbar are the charts'.
bool InIndicatorToolbar(CControlUI* control) {
  // The search starts at the parent, so a toolbar is not counted as being inside itself.
  for (CControlUI* up = control->GetParent(); up != nullptr; up = up->GetParent()) {
    if (StartsWith(up->GetName(), "indicator_toolbar")) return true;
  }
  return false;
}

// Does nothing for a control that is not a button.
void StyleButton(CControlUI* control, const KLineToolbarColors& colors) {
  if (auto* button = dynamic_cast<CButtonUI*>(control)) {
    button->SetTextColor(colors.button_text);
    button->SetHotTextColor(colors.button_hot_text);
    button->SetHotBkColor(colors.button_hot_background);
  }
}

void SetParentBackground(CControlUI* control, uint32_t colour) {
  if (CControlUI* parent = control->GetParent()) parent->SetBkColor(colour);
}

}  // namespace

bool IsThemeBackground(uint32_t argb) {
  return std::find(kThemeBackgrounds.begin(), kThemeBackgrounds.end(), argb) != kThemeBackgrounds.end();
}

// Climbs at most four parents and repaints the layouts among them whose background is a known
// theme colour. A layout with a colour of its own keeps it, but still uses up one of the four
// steps.
void RecolorThemedAncestors(CControlUI* control) {
  if (control == nullptr) return;
  const uint32_t page = quorvel::app::CurrentThemePalette().panelBackground;
  CControlUI* ancestor = control->GetParent();
  for (int step = 0; step < kAncestorsRecoloured && ancestor != nullptr;
       ++step, ancestor = ancestor->GetParent()) {
    if (IsLayout(ancestor) && IsThemeBackground(ancestor->GetBkColor())) ancestor->SetBkColor(page);
  }
}

// The excluded names start with "btn." like the others. StyleKLineToolbars tests for split and
// pager buttons before it calls this, so its order of branches decides for names that fit both,
// such as "btn.pt.split".
bool IsToolbarButtonName(std::string_view name) {
  if (name.empty()) return false;
  if (StartsWith(name, "ibtn.")) return true;
  return StartsWith(name, "btn.") && name != "btn.livetrading.split" &&
         name != "btn.livetrading.multisymbol" && name != "btn.hide";
}

bool IsSplitOrPagerButtonName(std::string_view name) {
  return std::find(kSplitOrPager.begin(), kSplitOrPager.end(), name) != kSplitOrPager.end();
}

void ApplyOptionColors(COptionUI* option, const OptionColors& c) {
  if (option == nullptr) return;
  option->SetTextColor(c.text);
  option->SetHotTextColor(c.hot_text);
  option->SetBkColor(c.background);
  // The border takes the background's colour, so that it disappears at rest; the hover border
  // follows the hover background in the same way.
  option->SetBorderColor(c.background);
  option->SetHotBkColor(c.hot_background);
  option->SetAttribute("hotbordercolor", ArgbText(c.hot_background));
  option->SetSelectedTextColor(c.selected_text);
  option->SetSelectedBkColor(c.selected_background);
}

// A rule that returns false keeps the walk out of that control's children, but its siblings are
// still visited. The rule runs before the children are read, so it sees a parent first.
void WalkControlTree(CControlUI* control, const WalkRule& rule) {
  if (control == nullptr || !rule(control)) return;
  if (auto* box = static_cast<IContainerUI*>(control->GetInterface("IContainer"))) {
    for (int idx = 0; idx < box->GetCount(); ++idx) WalkControlTree(box->GetItemAt(idx), rule);
  }
}

void ColorLayouts(CControlUI* root, uint32_t colour, const std::vector<std::string_view>& skip_classes) {
  WalkControlTree(root, [&](CControlUI* c) {
    // Lists are left out with everything below them, so their rows keep their own colours; the
    // skipped classes are treated likewise.
    if (c->GetInterface("List") != nullptr) return false;
    if (std::find(skip_classes.begin(), skip_classes.end(), c->GetClass()) != skip_classes.end())
      return false;
    if (IsLayout(c)) c->SetBkColor(colour);
    return true;
  });
}

KLineToolbarColors KLineToolbarColorsOf(const quorvel::app::ThemePalette& p) {
  KLineToolbarColors c;
  // The chosen period's white text on the accent, deepened where it would not read.
  c.option = {p.secondaryText,   p.accent,   p.contentBackground,
              p.panelBackground, 0xFFFFFFFF, quorvel::app::DeepenToContrast(p.accent, 0xFFFFFFFF)};
  c.button_text = p.secondaryText;
  c.button_hot_text = p.accent;
  c.button_hot_background = p.hotBackground;
  c.parent_background = p.panelBackground;
  c.toolbar_background = p.panelBackground;
  c.label_text = p.secondaryText;
  return c;
}

// Sorts the controls by name and gives them the matching colours. The branches run from specific
// to general, and the first match wins. The walk is never cut short, so toolbars nested at any
// depth are reached.
void StyleKLineToolbars(CControlUI* root, const KLineToolbarColors& colors) {
  WalkControlTree(root, [&](CControlUI* c) {
    const std::string& name = c->GetName();
    if (name.empty()) {
      // The bar's labels by their text or, translated, by their catalogue key.
      const std::string& key = c->GetCustomAttribute("lang");
      const bool bar_label =
          c->GetText() == "主图" || c->GetText() == "副图" || key == "工具栏主图" || key == "工具栏副图";
      // Buttons are ruled out explicitly, so one that carries the same caption doesn't get the
      // label colour.
      if (dynamic_cast<CLabelUI*>(c) != nullptr && dynamic_cast<CButtonUI*>(c) == nullptr && bar_label) {
        SetControlTextColor(c, colors.label_text);
      }
    } else if (IsPeriodButtonName(name)) {
      // Options are tried first because they also need selected colours, which StyleButton doesn't
      // set.
      if (auto* option = dynamic_cast<COptionUI*>(c)) {
        ApplyOptionColors(option, colors.option);
      } else {
        StyleButton(c, colors);
      }
      SetParentBackground(c, colors.parent_background);
    } else if (IsSplitOrPagerButtonName(name)) {
      StyleButton(c, colors);
      // The parent is painted as well, so the strip around the buttons matches them.
      SetParentBackground(c, colors.parent_background);
    } else if (IsToolbarButtonName(name) && (StartsWith(name, "ibtn.") || InIndicatorToolbar(c))) {
      if (auto* option = dynamic_cast<COptionUI*>(c)) {
        ApplyOptionColors(option, colors.option);
      } else {
        StyleButton(c, colors);
      }
      if (StartsWith(name, "ibtn.")) SetParentBackground(c, colors.toolbar_background);
    } else if (name == "label.livetrading.multisymbol.page" || name == "label.pt.multisymbol.page") {
      SetControlTextColor(c, colors.label_text);
    } else if (StartsWith(name, "klinechartsview.") || StartsWith(name, "indicator_toolbar")) {
      c->SetBkColor(colors.toolbar_background);
    }
    return true;
  });
}

// The first match in walk order wins when a name occurs twice. An empty name finds nothing, or it
// would match the first unnamed control.
CControlUI* FindControlByName(CControlUI* root, std::string_view name) {
  if (root == nullptr || name.empty()) return nullptr;
  CControlUI* found = nullptr;
  WalkControlTree(root, [&](CControlUI* c) {
    if (found == nullptr && c->GetName() == name) found = c;
    // Once something is found, the rule refuses each control still to come, so no further branch
    // is entered.
    return found == nullptr;
  });
  return found;
}

COptionUI* AddToolbarOptionButton(unsigned id, CContainerUI* toolbar, std::string_view prefix,
                                  const std::string& caption, bool selected) {
  auto* option = new COptionUI();
  // Prefix "main" and id 5 give "ibtn.main.5". The "ibtn." start is what lets StyleKLineToolbars
  // find the button again when the theme changes.
  option->SetName(fmt::format("ibtn.{}.{}", prefix, id));
  quorvel::app::SetI18nText(option, caption);
  option->SetFixedWidth(44);
  option->SetAttribute("inset", "1,0,0,0");
  option->SetAttribute("bordersize", "1");
  ApplyOptionColors(option, KLineToolbarColorsOf(quorvel::app::CurrentThemePalette()).option);
  option->SetAttribute("font", "0");
  option->Selected(selected, true);
  // With no toolbar the button has no parent, and the caller is left holding the new object.
  if (toolbar != nullptr) toolbar->Add(option);
  return option;
}

void SyncLinkedCursor(const std::vector<quorvel::chart::CKLineCharts*>& charts,
                      quorvel::chart::CKLineCharts* source, int64_t time, bool show) {
  for (quorvel::chart::CKLineCharts* chart : charts) {
    // The source chart is passed over because it is where the cursor comes from; null entries are
    // allowed.
    if (chart == nullptr || chart == source) continue;
    if (show) {
      chart->ShowLinkedCursorAt(time);
    } else {
      chart->HideLinkedCursor();
    }
  }
}

// Called once for each monitor; true asks for the next one. The second call stores its area and
// stops the search, so count ends at 2 even with three monitors.
bool FindSecondMonitorWorkArea(const RECT& monitor_work_area, SecondMonitorSearch& search) {
  ++search.count;
  if (search.count != 2) return true;
  search.work_area = monitor_work_area;
  return false;
}

SecondMonitorSearch SearchSecondMonitor() {
  SecondMonitorSearch search;
  for (const RECT& area : CurrentHost().GetMonitorWorkAreas()) {
    if (!FindSecondMonitorWorkArea(area, search)) break;
  }
  // A count below 2 means that there is no second monitor, and work_area was not set by the
  // search.
  return search;
}

}  // namespace quorvel::mainframe
