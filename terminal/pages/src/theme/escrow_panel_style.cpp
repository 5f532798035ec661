// The trade-escrow page's snapshot panel in the current skin: bars, cards,
// snapshot lists, the investor log frame and the order ticket.

#include "pages/theme/escrow_panel_style.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "control_kinds.h"
#include "pages/escrow/escrow_page_controller.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pages/theme/page_palette.h"
#include "pages/theme/page_theme_controller.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/edit_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::pages {

namespace {

using namespace zov::uikit;

// Every label cell of a row, depth first, in order.
void CollectLabels(CControlUI* control, std::vector<CLabelUI*>& labels) {
  // The control passed in is not collected itself, just its descendants; a null or a non-container
  // ends the walk, since the cast gives null for both. A label goes in before its own children are
  // searched, so the vector follows layout order, and RecolorSnapshotRows relies on that order to
  // pick columns by position.
  auto* container = dynamic_cast<CContainerUI*>(control);
  if (container == nullptr) return;
  for (int index = 0; index < container->GetCount(); ++index) {
    CControlUI* child = container->GetItemAt(index);
    if (CLabelUI* label = PlainLabel(child)) labels.push_back(label);
    CollectLabels(child, labels);
  }
}

// The ticket's field captions lose their fill on the dark skins.
void StyleTicketCaptions(CControlUI* control, const PagePalette& p, bool light) {
  // Recursive walk of the ticket form. A null or childless control ends the branch, so a failed
  // Find can be passed in as it is.
  auto* container = dynamic_cast<CContainerUI*>(control);
  if (container == nullptr) return;
  for (int index = 0; index < container->GetCount(); ++index) {
    CControlUI* child = container->GetItemAt(index);
    if (CLabelUI* label = PlainLabel(child)) {
      const std::string& text = label->GetText();
      // Captions are recognised by their exact text, so rewording one in the layout, or adding a
      // colon, takes it out of this styling. PlainLabel has already dropped buttons and edits, so
      // one of those showing the same word is left alone.
      if (text == "代码" || text == "价格" || text == "股数" || text == "仓位") {
        label->SetTextColor(p.TitleTextColor);
        if (!light) {
          label->SetBkColor(0);
          // The parent is cleared too, or its fill would still show behind the cleared caption. On
          // a light skin both fills stay as they are.
          if (label->GetParent() != nullptr) label->GetParent()->SetBkColor(0);
        }
      }
    }
    StyleTicketCaptions(child, p, light);
  }
}

}  // namespace

// Recolours rows already in the list, judging a cell by the colour it has and not by its value. A
// cell at 0xFFE53935, one of the known reds, goes to RiseColor; one at 0xFFC0C0C0 matches neither
// table and takes the text colour. Null or a control that is no list is ignored.
void RecolorSnapshotRows(CControlUI* control, bool orders, uint32_t text_colour,
                         uint32_t alternate_row_colour, const PagePalette& p) {
  auto* list = dynamic_cast<CListUI*>(control);
  if (list == nullptr) return;
  for (int index = 0; index < list->GetCount(); ++index) {
    CControlUI* row = list->GetItemAt(index);
    // Striping comes from the row index alone: rows 1, 3, 5 get the alternate fill, rows 0, 2, 4
    // get none. Running this again after rows have moved puts the stripes right.
    row->SetBkColor(index % 2 == 1 ? alternate_row_colour : 0);
    std::vector<CLabelUI*> cells;
    CollectLabels(row, cells);
    for (size_t cell = 0; cell < cells.size(); ++cell) {
      const uint32_t c = cells[cell]->GetTextColor();
      // Starts as the present colour, so a figure already in this skin's rise or fall colour,
      // which matches no branch below, is written back unchanged.
      uint32_t next = c;
      if (IsRedFigureColour(c)) {
        next = p.RiseColor;
      } else if (IsGreenFigureColour(c)) {
        next = p.FallColor;
      } else if (c != p.RiseColor && c != p.FallColor) {
        // Cells count plain labels from 0, so 6 and 7 are the seventh and eighth labels of the
        // row, muted in the orders list alone. A label added ahead of them in the row layout would
        // shift the match to other columns.
        next = orders && (cell == 6 || cell == 7) ? p.MutedTextColor : text_colour;
      }
      cells[cell]->SetTextColor(next);
    }
    row->Invalidate();
  }
}

void ApplyTradeEscrowOptionStyle(CControlUI* control, uint32_t accent, uint32_t text_colour,
                                 uint32_t base_background, const PagePalette& p) {
  // At rest the option shows its own text colour on the base fill; hovered and selected both turn
  // to white on the accent. Null or a control that is no option is left alone.
  auto* option = dynamic_cast<COptionUI*>(control);
  if (option == nullptr) return;
  option->SetBkColor(base_background);
  option->SetHotBkColor(accent);
  option->SetSelectedBkColor(accent);
  option->SetTextColor(text_colour);
  option->SetHotTextColor(0xFFFFFFFF);
  option->SetSelectedTextColor(0xFFFFFFFF);
  option->SetBorderColor(p.ControlBorder);
  // Passed as text, eight hex digits with alpha first: 0xFFE04545 becomes "0xFFE04545". It equals
  // the selected fill, so a chosen option shows no separate frame.
  option->SetAttribute("selectedbordercolor", fmt::format("0x{:08X}", accent));
  option->Invalidate();
}

namespace {

// The funds cards of the snapshot: captions secondary, the available funds in the
// accent, the position P/L keeping a rise or fall colour it has.
void StyleSnapshotFunds(CContainerUI* funds, uint32_t card, uint32_t accent, const PagePalette& p) {
  funds->SetBkColor(0);
  for (int index = 0; index < funds->GetCount(); ++index) {
    CControlUI* cell = funds->GetItemAt(index);
    // The class name must match exactly; children of another class between the cards get neither
    // card fill nor border.
    if (cell->GetClass() != "VerticalLayoutUI") continue;
    cell->SetBkColor(card);
    cell->SetBorderColor(p.SeparatorColor);
    std::vector<CLabelUI*> labels;
    CollectLabels(cell, labels);
    for (CLabelUI* label : labels) {
      const std::string& name = label->GetName();
      // A caption is told by its missing name. Naming one in the layout would send it to the last
      // branch and give it TextColor.
      if (name.empty()) {
        label->SetTextColor(p.SecondaryTextColor);
      } else if (name == "label.tradeescrow.available") {
        label->SetTextColor(accent);
      } else if (name == "label.tradeescrow.positionpl") {
        if (!IsKeepColour(label->GetTextColor(), p)) label->SetTextColor(p.TextColor);
      } else {
        label->SetTextColor(p.TextColor);
      }
    }
  }
}

}  // namespace

// Does nothing without the root panel; past that point a missing control is skipped on its own.
// Painting goes from general to particular: the ticket's frame and bar are filled along with the
// other sections and then again with their own colours, so the order ticket block has to stay
// below those loops.
void EscrowPageController::StyleTradeEscrowPanel() {
  CControlUI* panel = Find("panel.tradeescrow.snapshot");
  if (panel == nullptr) return;
  const PagePalette p = CurrentPagePalette();
  const bool light = IsLightSkin(p);
  const uint32_t panel_fill = light ? 0xFFFAFAFA : p.InputBackground;
  const uint32_t bar = light ? 0xFFF4EFE6 : 0xFF121820;
  const uint32_t bar_border = light ? p.ControlBorder : 0xFF243040;
  const uint32_t body = light ? 0xFFFFFFFF : 0xFF141414;
  const uint32_t accent = PrimaryButtonColor(p);
  const uint32_t title = light ? p.TextColor : 0xFFE8EDF3;
  const uint32_t card = light ? 0xFFEFE6D8 : p.ControlBackground;
  const uint32_t alternate = light ? 0xFFE4E7EB : p.InputBackground;
  const uint32_t field = light ? 0xFFFFFFFF : p.InputBackground;
  const uint32_t stepper_hot = light ? p.InputBackground : p.PressedBackground;
  const uint32_t side_base = light ? 0xFFFFFFFF : p.WindowBackground;

  // The border is optional because 0 is itself a colour that can be set; leaving it out keeps the
  // border the control has.
  auto fill = [&](std::string_view name, uint32_t background, std::optional<uint32_t> border = {}) {
    CControlUI* control = Find(name);
    if (control == nullptr) return;
    control->SetBkColor(background);
    if (border) control->SetBorderColor(*border);
    control->Invalidate();
  };
  auto text = [&](std::string_view name, uint32_t colour) {
    if (auto* label = dynamic_cast<CLabelUI*>(Find(name))) label->SetTextColor(colour);
  };

  fill("panel.tradeescrow.snapshot", panel_fill, p.ControlBorder);
  for (const char* name : {"te.snapshot.header", "te.log.header"}) fill(name, bar, bar_border);
  fill("window.stgylog.tradeescrow", panel_fill, p.ControlBorder);
  fill("te.log.body", body);
  for (const char* name : {"te.snapshot.order.bar", "te.snapshot.pos.bar", "te.snapshot.ord.bar"})
    fill(name, bar, bar_border);
  for (const char* name : {"te.snapshot.order", "te.snapshot.pos", "te.snapshot.ord"})
    fill(name, body, p.ControlBorder);
  for (const char* name : {"te.snapshot.header.accent", "te.log.accent", "te.snapshot.order.accent",
                           "te.snapshot.pos.accent", "te.snapshot.ord.accent"}) {
    fill(name, accent);
  }
  for (const char* name :
       {"label.tradeescrow.snapshot.title", "label.tradeescrow.order.title", "label.tradeescrow.pos.title",
        "label.tradeescrow.ord.title", "label.tradeescrow.log.title"}) {
    text(name, title);
  }
  for (const char* name : {"te.order.hint", "label.tradeescrow.log.hint", "label.tradeescrow.snapshot.time",
                           "label.tradeescrow.pos.count", "label.tradeescrow.ord.count"}) {
    text(name, p.MutedTextColor);
  }
  text("te.order.name", accent);
  if (auto* badge = dynamic_cast<CLabelUI*>(Find("label.tradeescrow.snapshot.badge"))) {
    badge->SetBkColor(light ? 0xFFE8F3FF : 0xFF1B374D);
    badge->SetTextColor(accent);
    badge->SetBorderColor(accent);
    badge->Invalidate();
  }
  if (auto* funds = dynamic_cast<CContainerUI*>(Find("te.snapshot.funds")))
    StyleSnapshotFunds(funds, card, accent, p);
  // This sets the list-wide colours and the header. The cells are labels with text colours of
  // their own, which it does not touch, hence the row pass that follows.
  for (const char* name : {"list.tradeescrow.positions", "list.tradeescrow.orders"})
    PageThemeController::StyleListControl(Find(name));
  RecolorSnapshotRows(Find("list.tradeescrow.positions"), false, p.TextColor, alternate, p);
  RecolorSnapshotRows(Find("list.tradeescrow.orders"), true, p.TextColor, alternate, p);
  // The order ticket.
  fill("te.order.form", p.WindowBackground);
  fill("te.snapshot.order", p.WindowBackground, p.ControlBorder);
  // Replaces the bar colours set above. On dark skins the values are the same again; on a light
  // one the ticket's bar takes FrameBackground in place of 0xFFF4EFE6.
  fill("te.snapshot.order.bar", light ? p.FrameBackground : 0xFF121820, light ? p.ControlBorder : 0xFF243040);
  for (const char* name : {"te.order.symbol", "te.order.price", "te.order.qty"})
    ApplyOrderEditTheme(Find(name), field, p.ControlBorder, p.TitleTextColor, p.AccentColor);
  for (const char* name :
       {"te.order.qty.up", "te.order.qty.down", "te.order.price.up", "te.order.price.down"}) {
    auto* stepper = dynamic_cast<CButtonUI*>(Find(name));
    if (stepper == nullptr) continue;
    stepper->SetBkColor(field);
    stepper->SetHotBkColor(stepper_hot);
    stepper->SetBorderColor(p.ControlBorder);
    stepper->SetTextColor(p.MutedTextColor);
    stepper->SetHotTextColor(p.AccentColor);
    stepper->Invalidate();
  }
  // At rest the two sides differ by the skin's rise and fall text colours; the hovered and
  // selected fills are a fixed red and green that do not follow the skin.
  ApplyTradeEscrowOptionStyle(Find("te.order.side.buy"), 0xFFE04545, p.RiseColor, side_base, p);
  ApplyTradeEscrowOptionStyle(Find("te.order.side.sell"), 0xFF2E9E55, p.FallColor, side_base, p);
  if (CControlUI* buy = Find("te.order.side.buy"); buy != nullptr && buy->GetParent() != nullptr)
    buy->GetParent()->SetBkColor(p.WindowBackground);
  const uint32_t fraction_selected = light ? p.AccentColor : 0xFFEE7621;
  for (int n = 1; n <= 6; ++n) {
    auto* option = dynamic_cast<COptionUI*>(Find(fmt::format("te.order.position.{}", n)));
    if (option == nullptr) continue;
    // With fill 0 at rest and on hover, hovering changes just the text. Selecting then uses that
    // same hover colour as the fill, under white text.
    option->SetBkColor(0);
    option->SetHotBkColor(0);
    option->SetSelectedBkColor(fraction_selected);
    option->SetTextColor(p.MutedTextColor);
    option->SetHotTextColor(fraction_selected);
    option->SetSelectedTextColor(0xFFFFFFFF);
    option->SetBorderColor(0);
    option->Invalidate();
  }
  // The ticket's buy and sell buttons as the order panels style theirs.
  StyleOpenOrderButton(Find("te.order.buy"), p.RiseColor, light);
  StyleOpenOrderButton(Find("te.order.sell"), p.FallColor, light);
  if (CControlUI* buy = Find("te.order.buy"); buy != nullptr && buy->GetParent() != nullptr)
    buy->GetParent()->SetBkColor(p.WindowBackground);
  // On dark skins this clears the captions and their parents, so the form fill set above shows
  // through them.
  StyleTicketCaptions(Find("te.order.form"), p, light);
}

}  // namespace quorvel::pages
