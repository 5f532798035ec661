// The row and section treatments of the live-page styler: overview and
// metric rows, the backtest list sections, section bars, chart panels,
// summary bars, the date bars and the open-hold close buttons.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

#include "control_kinds.h"
#include "mainframe/chrome/styling_walkers.h"
#include "mainframe/main_frame.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pages/theme/page_palette.h"
#include "pages/theme/page_theme_controller.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/check_box_ui.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/edit_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::pages {

namespace {

using namespace zov::uikit;

// A plain text label: not a button, option or edit.
bool IsThinStrip(CControlUI* control) {
  // Matches a vertical layout with a fixed width of 1 to 4, which the header styling paints in the
  // accent colour. A width of 0 does not match, and neither does 5.
  return control->GetClass() == "VerticalLayoutUI" && control->GetFixedWidth() > 0 &&
         control->GetFixedWidth() <= 4;
}

// Depth first over a control's descendants; lists are not entered.
template <typename Visit>
void WalkInside(CControlUI* control, const Visit& visit) {
  // The starting control itself is not visited, so a caller that needs it must handle it
  // separately. A nested list is visited but its rows are not. The visitor must not add or remove
  // children, since the loop walks the live container by index.
  auto* container = dynamic_cast<CContainerUI*>(control);
  if (container == nullptr || dynamic_cast<CListUI*>(control) != nullptr) return;
  for (int index = 0; index < container->GetCount(); ++index) {
    CControlUI* child = container->GetItemAt(index);
    visit(child);
    WalkInside(child, visit);
  }
}

// Labels come back in tree order, which callers depend on when they take the first as the caption
// and the second as the value.
std::vector<CLabelUI*> LabelsOf(CControlUI* control) {
  std::vector<CLabelUI*> labels;
  WalkInside(control, [&](CControlUI* child) {
    if (CLabelUI* label = PlainLabel(child)) labels.push_back(label);
  });
  return labels;
}

// A value label keeps a colour that says rise or fall.
void ColourValue(CLabelUI* label, uint32_t colour, const PagePalette& p) {
  // The decision rests on the colour the label has now, so a value must already carry its rise or
  // fall colour when this runs.
  const uint32_t current = label->GetTextColor();
  if (IsKeepColour(current, p)) return;
  label->SetTextColor(colour);
}

// Shared by the list sections and the section bars. The expanded flag affects nothing but the fold
// arrow, and the background of the header itself is left to the caller, who sets it beforehand so
// that StyleFoldButton can read it.
void RecolorHeaderContents(PageThemeController& pages, CControlUI* header, bool expanded,
                           const PagePalette& p, bool check_boxes) {
  const bool light = IsLightSkin(p);
  WalkInside(header, [&](CControlUI* child) {
    // The order of the tests matters: the first match wins. When check_boxes is false a check box
    // fails the second test and goes on to the later ones.
    if (IsThinStrip(child)) {
      child->SetBkColor(p.AccentColor);
    } else if (auto* check = dynamic_cast<CCheckBoxUI*>(child); check != nullptr && check_boxes) {
      check->SetBkColor(light ? p.WindowBackground : p.ControlBackground);
      check->SetSelectedBkColor(light ? p.HoverBackground : p.ControlBackground);
      check->SetHotBkColor(light ? p.HoverBackground : p.PressedBackground);
      check->SetTextColor(light ? p.TitleTextColor : p.SecondaryTextColor);
      const uint32_t lit = light ? p.AccentColor : 0xFFFFFFFF;
      check->SetHotTextColor(lit);
      check->SetSelectedTextColor(lit);
      check->SetBorderColor(p.ControlBorder);
      check->Invalidate();
    } else if (dynamic_cast<CButtonUI*>(child) != nullptr) {
      // Buttons are recognised by ".toggle" anywhere in the name; others in the header keep their
      // colours. The direction argument is left to StyleFoldButton's default.
      if (child->GetName().find(".toggle") != std::string::npos) pages.StyleFoldButton(child, expanded);
    } else if (CLabelUI* label = PlainLabel(child)) {
      label->SetTextColor(p.TitleTextColor);
    }
  });
}

// Layouts inside a panel; lists, buttons and options are not entered.
void PaintPanelLayouts(CControlUI* control, uint32_t background) {
  // Unlike WalkInside, this treats the starting control too, painting it if it is a layout.
  if (IsLayout(control)) control->SetBkColor(background);
  auto* container = dynamic_cast<CContainerUI*>(control);
  if (container == nullptr || dynamic_cast<CListUI*>(control) != nullptr) return;
  for (int index = 0; index < container->GetCount(); ++index) {
    CControlUI* child = container->GetItemAt(index);
    // Tested before recursing, so a child list or button is not even painted, let alone entered.
    if (dynamic_cast<CListUI*>(child) != nullptr || dynamic_cast<CButtonUI*>(child) != nullptr) continue;
    PaintPanelLayouts(child, background);
  }
}

// Differs from WalkInside in three ways: it accepts null, visits the starting control, and goes
// into lists.
template <typename Visit>
void WalkTree(CControlUI* control, const Visit& visit) {
  if (control == nullptr) return;
  visit(control);
  if (auto* container = dynamic_cast<CContainerUI*>(control)) {
    for (int index = 0; index < container->GetCount(); ++index) WalkTree(container->GetItemAt(index), visit);
  }
}

}  // namespace

// Goes through the whole window from the root and picks controls by name prefix, so a new universe
// list or chart view is covered once its name begins the same way.
void PageThemeController::PaintUniverseAndChartPanels(const PagePalette& p) {
  using quorvel::mainframe::IsThemeBackground;
  using quorvel::mainframe::RecolorThemedAncestors;
  WalkTree(frame_.paint_manager().GetRoot(), [&](CControlUI* control) {
    const std::string& name = control->GetName();
    if (name.starts_with("universe_list")) {
      // Takes the grandparent as the panel, falling back to the parent when there is nothing above
      // it. The layouts painted next can therefore include siblings of the list's parent.
      CControlUI* panel = control->GetParent() != nullptr && control->GetParent()->GetParent() != nullptr
                              ? control->GetParent()->GetParent()
                              : control->GetParent();
      if (panel != nullptr) PaintPanelLayouts(panel, p.PanelBackground);
      RecolorThemedAncestors(control);
    } else if (name.starts_with("klinechartsview.")) {
      // A background that IsThemeBackground does not recognise is kept, so a chart view with a
      // colour of its own is not overwritten.
      if (IsThemeBackground(control->GetBkColor())) control->SetBkColor(p.PanelBackground);
      RecolorThemedAncestors(control);
    }
  });
}

// The first two tests need an exact match with the palette passed in. The other two look at the
// colour alone and do not depend on that palette.
bool IsKeepColour(uint32_t colour, const PagePalette& palette) {
  return colour == palette.RiseColor || colour == palette.FallColor || IsRedFigureColour(colour) ||
         IsGreenFigureColour(colour);
}

// Expects each row to hold a horizontal line as its first child, with the labels directly inside
// it; rows built otherwise are skipped. Labels nested deeper are not counted, in contrast to
// RecolorListRowsText.
void PageThemeController::RecolorPanelRows(CControlUI* control) {
  auto* list = dynamic_cast<CListUI*>(control);
  if (list == nullptr) return;
  const PagePalette p = CurrentPagePalette();
  for (int index = 0; index < list->GetCount(); ++index) {
    auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(index));
    if (row == nullptr || row->GetCount() == 0) continue;
    CControlUI* line = row->GetItemAt(0);
    // This exact class check is what the unchecked use of the cast below relies on.
    if (line->GetClass() != "HorizontalLayoutUI") continue;
    std::vector<CLabelUI*> labels;
    auto* cells = dynamic_cast<CContainerUI*>(line);
    for (int cell = 0; cell < cells->GetCount(); ++cell) {
      if (CLabelUI* label = PlainLabel(cells->GetItemAt(cell))) labels.push_back(label);
    }
    // The heading is decided by position in the list, not by content. If row 0 was skipped above,
    // row 1 is still coloured as an ordinary row.
    if (index == 0) {
      line->SetBkColor(p.InputBackground);
      if (!labels.empty()) labels[0]->SetTextColor(p.AccentColor);
    } else {
      if (!labels.empty()) labels[0]->SetTextColor(p.SecondaryTextColor);
      // The second label holds the figure: one already in RiseColor stays so, while one in a
      // neutral colour becomes TitleTextColor.
      if (labels.size() > 1) ColourValue(labels[1], p.TitleTextColor, p);
    }
    line->Invalidate();
  }
}

// Has no heading row and no demand on the row's layout: labels are gathered at any depth outside
// nested lists. A third or later label is left alone.
void PageThemeController::RecolorListRowsText(CControlUI* control) {
  auto* list = dynamic_cast<CListUI*>(control);
  if (list == nullptr) return;
  const PagePalette p = CurrentPagePalette();
  for (int index = 0; index < list->GetCount(); ++index) {
    CControlUI* row = list->GetItemAt(index);
    const std::vector<CLabelUI*> labels = LabelsOf(row);
    if (!labels.empty()) labels[0]->SetTextColor(p.SecondaryTextColor);
    if (labels.size() > 1) ColourValue(labels[1], p.TitleTextColor, p);
    row->Invalidate();
  }
}

// Relies on the section holding its header as the first item with the list after it. The list's
// own visibility gives the direction of the fold arrow.
void PageThemeController::ApplyPanelToggleStyle(CControlUI* list) {
  if (list == nullptr || list->GetParent() == nullptr) return;
  const PagePalette p = CurrentPagePalette();
  auto* section = dynamic_cast<CContainerUI*>(list->GetParent());
  if (section == nullptr) return;
  section->SetBkColor(p.WindowBackground);
  // When the list comes first there is no header to style, and only the section's background has
  // been set.
  if (section->GetCount() == 0 || section->GetItemAt(0) == list) return;
  CControlUI* header = section->GetItemAt(0);
  // Set before the contents are recoloured, because a fold button placed directly in the header
  // takes its light or dark image from this colour.
  header->SetBkColor(p.InputBackground);
  header->SetBorderColor(p.ControlBorder);
  RecolorHeaderContents(*this, header, list->IsVisible(), p, true);
  section->Invalidate();
}

void PageThemeController::ApplySectionBarTheme(CControlUI* bar, std::string_view body_name) {
  if (bar == nullptr) return;
  const PagePalette p = CurrentPagePalette();
  bar->SetBkColor(p.InputBackground);
  bar->SetBorderColor(p.ControlBorder);
  const std::string body(body_name);
  // The hook is asked only when the body control exists; a missing body counts as expanded. Check
  // boxes in the bar do not get the check box colours used for list sections.
  RecolorHeaderContents(*this, bar, Find(body) == nullptr || hooks_.backtest_part_shown(body), p, false);
  bar->Invalidate();
}

// The first child is taken as the panel's head, and only thin strips and plain labels within it
// are recoloured. An empty panel gets just its background.
void PageThemeController::ApplyLivePanelContainerTheme(CControlUI* control) {
  auto* panel = dynamic_cast<CContainerUI*>(control);
  if (panel == nullptr) return;
  const PagePalette p = CurrentPagePalette();
  panel->SetBkColor(p.PanelBackground);
  if (panel->GetCount() > 0) {
    CControlUI* head = panel->GetItemAt(0);
    head->SetBkColor(p.InputBackground);
    head->SetBorderColor(p.ControlBorder);
    WalkInside(head, [&](CControlUI* child) {
      if (IsThinStrip(child)) {
        child->SetBkColor(p.AccentColor);
      } else if (CLabelUI* label = PlainLabel(child)) {
        label->SetTextColor(p.TitleTextColor);
      }
    });
  }
  panel->Invalidate();
}

void PageThemeController::ApplySummaryBarTheme(CControlUI* bar) {
  if (bar == nullptr) return;
  const PagePalette p = CurrentPagePalette();
  bar->SetBkColor(p.WindowBackground);
  bar->SetBorderColor(p.ControlBorder);
  for (CLabelUI* label : LabelsOf(bar)) {
    // Having a name is what separates the figures from the captions: named labels get the title
    // colour, unnamed ones the secondary colour.
    if (!label->GetName().empty()) {
      label->SetTextColor(p.TitleTextColor);
    } else {
      // The comparison is on the exact displayed text, so changing the wording of this caption
      // would drop it to the secondary colour.
      label->SetTextColor(label->GetText() == "汇总" ? p.AccentColor : p.SecondaryTextColor);
    }
  }
  bar->Invalidate();
}

// Styles the rows present at the time of the call, so rows added later need another pass. Names
// that are not found do no harm, as the helpers and loops here test for null.
void PageThemeController::StylePanelRowsAndSections() {
  const PagePalette p = CurrentPagePalette();
  for (const char* name : {"list_left", "list_mid", "list_right", "list_left.papertrading",
                           "list_mid.papertrading", "list_right.papertrading"}) {
    RecolorPanelRows(Find(name));
  }
  for (const char* list_name : {"list_open_holds", "list_open_holds.papertrading"}) {
    auto* list = dynamic_cast<CListUI*>(Find(list_name));
    if (list == nullptr) continue;
    for (int index = 0; index < list->GetCount(); ++index) {
      CControlUI* row = list->GetItemAt(index);
      auto close = [](CControlUI* child) {
        const std::string& name = child->GetName();
        // The trailing dot means a suffix is expected: lt.openhold.close.7 matches,
        // lt.openhold.close does not.
        if (name.starts_with("lt.openhold.close.") || name.starts_with("pt.openhold.close."))
          StyleLotCloseButton(child);
      };
      // The row is checked on its own first because WalkInside starts with its children.
      close(row);
      WalkInside(row, close);
    }
  }
  for (const char* name : {"lt.close.today.summary", "lt.close.history.summary", "pt.close.today.summary",
                           "pt.close.history.summary"})
    ApplySummaryBarTheme(Find(name));
  for (const char* name :
       {"lt.orders.start_dt", "lt.close.start_dt", "pt.orders.start_dt", "pt.close.start_dt"}) {
    CControlUI* edit = Find(name);
    if (edit == nullptr || edit->GetParent() == nullptr) continue;
    // The date bar is reached through its start-date edit, so that edit must remain a direct child
    // of the bar; wrapped in another layout, the wrapper would be coloured instead.
    CControlUI* bar = edit->GetParent();
    bar->SetBkColor(p.InputBackground);
    bar->SetBorderColor(p.ControlBorder);
    for (CLabelUI* label : LabelsOf(bar)) label->SetTextColor(p.SecondaryTextColor);
    bar->Invalidate();
  }
  for (const char* name : {"list_positions.backtest", "list_orders.backtest", "list_closeposition.backtest"})
    ApplyPanelToggleStyle(Find(name));
  // Each bar is paired by name with the body it folds, and the second argument decides the arrow
  // shown.
  ApplySectionBarTheme(Find("bt.equity.toolbar"), "strategy.plchart.backtest");
  ApplySectionBarTheme(Find("bt.metrics.bar"), "bt.overview.metrics");
  for (const char* name : {"lt.panel.plchart", "pt.panel.plchart"}) ApplyLivePanelContainerTheme(Find(name));
  // These lists take the plain row treatment, so their first row is not coloured as a heading the
  // way list_left and its siblings are above.
  for (const char* name : {"list_left.backtest", "list_center.backtest", "list_right.backtest"})
    RecolorListRowsText(Find(name));
}

}  // namespace quorvel::pages
