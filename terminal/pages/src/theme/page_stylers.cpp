// The three page stylers the main window runs on initialisation and on
// every skin change (lists, strategy-page buttons, live-page layout), built
// from the recipes A to J over the pages' palette words.

#include <fmt/format.h>

#include <array>
#include <functional>
#include <set>
#include <utility>

#include "app/shell/cef_control_ui.h"
#include "app/theme_palette.h"
#include "control_kinds.h"
#include "mainframe/chrome/styling_walkers.h"
#include "mainframe/main_frame.h"
#include "pages/frame/page_model.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pages/theme/page_palette.h"
#include "pages/theme/page_theme_controller.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/edit_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_header_item_ui.h"
#include "zov/uikit/list_header_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/scroll_bar_ui.h"

namespace quorvel::pages {

namespace {

using namespace zov::uikit;

// One recipe: a colour per slot, empty slots left unchanged.
struct Recipe {
  // Recipes are filled by position and the slots share one type, so two swapped colours compile
  // unnoticed. Mind that the selected text comes before the selected background, the reverse of
  // the normal and hot pairs. An empty slot differs from 0: 0 is a colour and gets written.
  std::optional<uint32_t> background, hot_background, text, hot_text, selected_text, selected_background,
      border;
};

enum RecipeId {
  kNavOption,
  kSubTab,
  kPanelToolbar,
  kAccentStrip,
  kPanelTitle,
  kPrimary,
  kSecondary,
  kRefresh,
  kDanger,
  kDateEdit
};

// Depends on nothing but the id and the palette, so a recipe is valid for one skin and has to be
// made again after a change. Callers may alter the returned copy, as ApplyListTheme does with the
// text slot.
Recipe MakeRecipe(RecipeId id, const PagePalette& p) {
  const bool light = IsLightSkin(p);
  // White text on the blue and white skins' accents reads under 3:1; their
  // selected tabs take the accent a shade deeper.
  const uint32_t selected = quorvel::app::DeepenToContrast(p.AccentColor, 0xFFFFFFFF);
  switch (id) {
    case kNavOption:
      // The border slot is empty, so a navigation option keeps whatever border it has; the
      // sub-tabs below use the same selected look but do get a border.
      return {
          p.PanelBackground, p.HoverBackground, p.TitleTextColor, p.AccentColor, 0xFFFFFFFF, selected, {}};
    case kSubTab:
      return {p.WindowBackground, p.HoverBackground, p.SecondaryTextColor, p.AccentColor,
              0xFFFFFFFF,         selected,          p.ControlBorder};
    case kPanelToolbar:
      // Fill and border alone: the title and buttons inside a toolbar are styled by recipes of
      // their own.
      return {p.InputBackground, {}, {}, {}, {}, {}, p.ControlBorder};
    case kAccentStrip:
      return {p.AccentColor, {}, {}, {}, {}, {}, {}};
    case kPanelTitle:
      return {{}, {}, p.TitleTextColor, {}, {}, {}, {}};
    case kPrimary:
      // The border repeats the resting fill, so the button looks frameless. There is no slot for a
      // hovered border, so on hover the frame keeps the resting shade around the hover fill.
      return {PrimaryButtonColor(p), PrimaryButtonHotColor(p), 0xFFFFFFFF, 0xFFFFFFFF, {}, {},
              PrimaryButtonColor(p)};
    case kSecondary:
      return {light ? 0xFFF7F7F7 : p.ControlBackground,
              p.HoverBackground,
              p.TitleTextColor,
              p.AccentColor,
              {},
              {},
              p.ControlBorder};
    case kRefresh:
      return {p.ControlBackground, p.HoverBackground, p.TitleTextColor, 0xFFFFFFFF, {}, {}, 0xFF409EFF};
    case kDanger:
      // The light variant is a pale red fill with dark red text, its border the same shade as its
      // hover fill. The dark variant takes the text from the skin's rise colour over a fixed dark
      // red.
      return light ? Recipe{0xFFFFEBEE, 0xFFFFCDD2, 0xFFC62828, {}, {}, {}, 0xFFFFCDD2}
                   : Recipe{0xFF2F2023, {}, p.RiseColor, {}, {}, {}, 0xFF7F2B2B};
    case kDateEdit:
      return {p.WindowBackground, {}, p.TitleTextColor, {}, {}, {}, p.ControlBorder};
  }
  // Each id above returns from its own case; an id added without one would end here, and Apply
  // with an empty recipe changes no colour.
  return {};
}

// Writes the filled slots that the control has a setter for and silently drops the rest, so one
// recipe can serve layouts, labels, buttons and options. Null is accepted, which lets callers pass
// the result of Find directly.
void Apply(CControlUI* control, const Recipe& recipe) {
  if (control == nullptr) return;
  if (recipe.background) control->SetBkColor(*recipe.background);
  if (recipe.border) control->SetBorderColor(*recipe.border);
  if (auto* label = dynamic_cast<CLabelUI*>(control); label != nullptr && recipe.text)
    label->SetTextColor(*recipe.text);
  // These casts are separate tests and not an else chain, because to the kit a button is also a
  // label and an option also a button: an option has to pass through the label, button and option
  // steps to get its full set.
  if (auto* button = dynamic_cast<CButtonUI*>(control)) {
    if (recipe.hot_background) button->SetHotBkColor(*recipe.hot_background);
    if (recipe.hot_text) button->SetHotTextColor(*recipe.hot_text);
  }
  if (auto* option = dynamic_cast<COptionUI*>(control)) {
    if (recipe.selected_text) option->SetSelectedTextColor(*recipe.selected_text);
    if (recipe.selected_background) option->SetSelectedBkColor(*recipe.selected_background);
  }
  control->Invalidate();
}

}  // namespace

// Keeps a reference to the frame, which therefore has to outlive the controller. The hooks are
// later called without a check, so they must be callable by the time the stylers run.
PageThemeController::PageThemeController(quorvel::mainframe::CMainFrame& frame, PageThemeHooks hooks)
    : frame_(frame), hooks_(std::move(hooks)) {}

PageThemeController::~PageThemeController() = default;

// Searches by name on each call and keeps no pointer, so a control that was rebuilt since the last
// skin change is still found. Callers have to allow for null.
CControlUI* PageThemeController::Find(std::string_view name) const {
  return frame_.paint_manager().FindControl(name);
}

// Reads the current palette itself, so code outside this class, such as the escrow panel, can call
// it with nothing but a control. Null or a control that is no list is ignored.
void PageThemeController::StyleListControl(CControlUI* control) {
  auto* list = dynamic_cast<CListUI*>(control);
  if (list == nullptr) return;
  const PagePalette p = CurrentPagePalette();
  list->SetBkColor(p.WindowBackground);
  // The row colours are plain fields written through this pointer. Such writes cannot ask for a
  // repaint, so the Invalidate at the end is what makes them show.
  TListInfoUI* info = list->GetListInfo();
  info->dwBkColor = p.WindowBackground;
  info->dwLineColor = p.GridLineColor;
  // The pairing looks crossed but is not: the palette table fills HoverBackground from the theme's
  // selectedBackground and PressedBackground from its hotBackground. Swapping these two lines
  // would exchange the selected and hovered row colours.
  info->dwSelectedBkColor = p.HoverBackground;
  info->dwHotBkColor = p.PressedBackground;
  info->dwTextColor = p.TextColor;
  // The header is treated as optional. Its items are painted as well as the header, since they lie
  // over it with fills of their own.
  if (CListHeaderUI* header = list->GetHeader()) {
    header->SetBkColor(p.HeaderBackground);
    for (int index = 0; index < header->GetCount(); ++index) {
      CControlUI* item = header->GetItemAt(index);
      item->SetBkColor(p.HeaderBackground);
      // A header item is no label: its caption colour is its own.
      if (auto* caption = dynamic_cast<CListHeaderItemUI*>(item)) caption->SetTextColor(p.HeaderTextColor);
    }
  }
  // The vertical bar belongs to the list and the horizontal one to its inner body, so they come
  // from different objects. Either may be absent.
  for (CScrollBarUI* bar : {list->GetVerticalScrollBar(), list->GetList()->GetHorizontalScrollBar()}) {
    if (bar == nullptr) continue;
    bar->SetBkColor(p.ScrollTrackColor);
    bar->SetThumbColor(p.ScrollThumbColor);
  }
  list->Invalidate();
}

void PageThemeController::ApplyListTheme() {
  static const char* kLists[] = {"universe_list.papertrading",
                                 "universe_list.livetrading",
                                 "universe_list.backtest",
                                 "universe_list.stockselection",
                                 "list_tick_prices.papertrading",
                                 "list_tick_prices.livetrading",
                                 "list_tick_prices",
                                 "research.strategy",
                                 "backtest.strategy",
                                 "papertrading.strategy",
                                 "livetrading.strategy",
                                 "stockselection.strategy",
                                 "list_positions",
                                 "list_positions.papertrading",
                                 "list_open_holds",
                                 "list_open_holds.papertrading",
                                 "list_orders",
                                 "list_orders.papertrading",
                                 "list_orders.history",
                                 "list_orders.history.papertrading",
                                 "list_closeposition",
                                 "list_closeposition.papertrading",
                                 "list_closeposition.history",
                                 "list_closeposition.history.papertrading",
                                 "list_left.papertrading",
                                 "list_mid.papertrading",
                                 "list_right.papertrading",
                                 "list_positions.backtest",
                                 "list_orders.backtest",
                                 "list_closeposition.backtest",
                                 "list_left.backtest",
                                 "list_center.backtest",
                                 "list_right.backtest",
                                 "list.tradeescrow",
                                 "list.tradeescrow.positions",
                                 "list.tradeescrow.orders",
                                 "list_left",
                                 "list_mid",
                                 "list_right"};
  // A name with no control behind it arrives as null and is ignored, so one table can serve pages
  // whether or not their controls exist.
  for (const char* name : kLists) StyleListControl(Find(name));
  for (const char* name :
       {"universe_list.stocks", "universe_list.futures", "universe_list.stocks.hk", "universe_list.foreign",
        "universe_list.watchlist", "list_tick_prices.stocks.cn", "list_tick_prices.stocks.hk",
        "list_tick_prices.futures.cn", "list_tick_prices.watchlist", "research_list", "backtest_list",
        "papertrading_list", "livetrading_list", "stockselection_list"}) {
    StyleListControl(Find(name));
  }
  for (const char* market : {"stocks", "futures", "stocks.hk", "livetrading"}) {
    // Four numbers in four markets make sixteen names; n = 3 with "stocks.hk" gives
    // "window.zndp.list3.stocks.hk".
    for (int n = 1; n <= 4; ++n) StyleListControl(Find(fmt::format("window.zndp.list{}.{}", n, market)));
  }
  const PagePalette p = CurrentPagePalette();
  // The mode switches are navigation options with quieter text: the recipe is copied and one slot
  // replaced, so hover and selection still follow kNavOption.
  Recipe mode = MakeRecipe(kNavOption, p);
  mode.text = p.SecondaryTextColor;
  for (const char* name :
       {"lt.universe.mode.pool", "lt.universe.mode.zndp", "pt.universe.mode.pool", "pt.universe.mode.zndp"}) {
    CControlUI* option = Find(name);
    Apply(option, mode);
    // Apply takes null, but reaching for the parent does not, hence the check. The parent gets the
    // same fill as an unselected option, so the pair blends into its row.
    if (option != nullptr && option->GetParent() != nullptr)
      option->GetParent()->SetBkColor(p.PanelBackground);
  }
  // Has to follow the list styling above. "livetrading.strategy" is in that table too, and if it
  // is a list it has just been filled with WindowBackground; this loop replaces that fill with the
  // panel colour of the column around it.
  for (const char* name : {"strategy_universe", "lt.universe.panel.pool", "lt.universe.panel.zndp",
                           "lt.strategylist.column", "lt.strategylist.wrapper", "livetrading.strategy"}) {
    if (CControlUI* control = Find(name)) control->SetBkColor(p.PanelBackground);
  }
  StyleUniverseButtons(p);
  PaintUniverseAndChartPanels(p);
}

// Covers nine buttons, three pages by three actions, with names such as "lt.universe.add". They
// are coloured directly and not through a recipe because they also need a hovered border and a
// pushed fill, for which Recipe has no slot.
void PageThemeController::StyleUniverseButtons(const PagePalette& p) {
  const bool light = IsLightSkin(p);
  for (const char* prefix : {"lt", "bt", "pt"}) {
    for (const char* action : {"add", "remove", "import"}) {
      auto* button = dynamic_cast<CButtonUI*>(Find(fmt::format("{}.universe.{}", prefix, action)));
      if (button == nullptr) continue;
      button->SetNormalImage("");
      button->SetHotImage("");
      button->SetPushedImage("");
      button->SetBkColor(light ? 0xFFF7F7F7 : p.ControlBackground);
      button->SetHotBkColor(light ? p.HoverBackground : p.PressedBackground);
      button->SetBorderColor(p.ControlBorder);
      // Attributes take the colour as text, here "#" and eight hex digits with alpha first, so
      // 0xFF112233 would be passed as "#FF112233".
      button->SetAttribute("hotbordercolor", fmt::format("#{:08X}", p.AccentColor));
      button->SetTextColor(p.TextColor);
      button->SetHotTextColor(p.AccentColor);
      button->SetAttribute("pushedbkcolor", fmt::format("#{:08X}", light ? 0xFFF0F0F0u : p.WindowBackground));
      button->Invalidate();
    }
  }
}

// Paints the strategy columns first, then the buttons on them, and refreshes the panel toggles
// last. The palette is read once at the top, so the parts styled here agree even though they are
// set one by one.
void PageThemeController::InitStrategyPageButtons() {
  const PagePalette p = CurrentPagePalette();
  for (const char* name : {"lt.strategylist.column", "lt.strategylist.wrapper", "livetrading.strategy",
                           "ss.strategylist.column", "ss.strategylist.wrapper", "backtest.strategy",
                           "papertrading.strategy", "research.strategy", "tradeescrow.strategy"}) {
    CControlUI* control = Find(name);
    if (control == nullptr) continue;
    // The control is filled directly and then handed to the walker for the layouts, with the log
    // view classes named as exceptions so that a console does not take on the panel colour.
    control->SetBkColor(p.PanelBackground);
    // Lists and the log consoles keep their own backgrounds.
    quorvel::mainframe::ColorLayouts(control, p.PanelBackground,
                                     {"LogWindow", "CConPTYLogView", "SkiaLogView"});
  }
  StyleStrategyFoldButtons();
  for (const char* name : {"create.livetrading", "create.papertrading", "create.backtest", "create.research",
                           "create.stockselection", "btn.create.tradeescrow"}) {
    CControlUI* button = Find(name);
    if (button == nullptr) continue;
    // The bar behind the button is its parent, which is filled here because the bars are not
    // looked up by name in this method.
    if (button->GetParent() != nullptr) button->GetParent()->SetBkColor(p.InputBackground);
    Apply(button, MakeRecipe(kPrimary, p));
  }
  // Each list's refresh sits on the same bar, in the layout's black-skin fill.
  for (const char* prefix : {"lt", "pt", "rs", "bt", "ss"}) {
    // Expands to names such as "lt.strategylist.refresh"; a prefix whose page has no such button
    // does nothing.
    Apply(Find(fmt::format("{}.strategylist.refresh", prefix)), MakeRecipe(kSecondary, p));
  }
  for (const char* name :
       {"delete.livetrading", "delete.papertrading", "delete.backtest", "delete.research"}) {
    // Solid red with white text in every skin. ApplyCodeToolbarTheme gives these same four buttons
    // a pale fill and red text on a light skin, so there the styler that runs last decides how
    // they look.
    Apply(Find(name), Recipe{0xFFC34A47, 0xFFB02A26, 0xFFFFFFFF, 0xFFFFFFFF, {}, {}, 0xFFC34A47});
  }
  for (const char* prefix : {"lt", "pt"}) {
    for (const char* word : {"overview", "order", "position", "orders", "closeposition", "plchart"}) {
      // The text slots are empty, so the captions keep their colours here. The border equals the
      // resting fill, which hides the frame until the fill changes on hover.
      Apply(Find(fmt::format("{}.show.{}", prefix, word)),
            Recipe{p.WindowBackground, p.PanelBackground, {}, {}, {}, {}, p.WindowBackground});
    }
  }
  for (const char* name : {"lt.plchart.toolbar", "pt.plchart.toolbar"}) {
    if (CControlUI* control = Find(name)) control->SetBkColor(p.PanelBackground);
  }
  // Runs before the badge is coloured below, so the skin's colours stand over whatever the hook
  // sets.
  hooks_.update_run_mode_badge();
  if (auto* badge = dynamic_cast<CLabelUI*>(Find("pt.mode.badge"))) {
    const bool light = IsLightSkin(p);
    badge->SetBkColor(light ? 0xFFE8F2FF : 0xFF1A2C40);
    badge->SetTextColor(light ? 0xFF2F7FE0 : 0xFF79BBFF);
    badge->SetBorderColor(light ? 0xFFB7D4F5 : 0xFF2E5A88);
  }
  if (CControlUI* position = Find("strategy_position")) {
    position->SetBkColor(p.PanelBackground);
    position->SetBorderColor(p.SeparatorColor);
  }
  // The toggles are refreshed after the show buttons have had their base colours. Refreshing
  // earlier would let that recipe paint over what the hook had set.
  hooks_.refresh_panel_toggles(kPageLive);
  hooks_.refresh_panel_toggles(kPagePaper);
  hooks_.refresh_panel_toggles(kPageBacktest);
  hooks_.refresh_panel_toggles(kPageResearch);
  hooks_.refresh_panel_toggles(4);
}

namespace {

// The text colours the tickets' layouts give for the black skin and every
// skin's own, so a second switch finds them again: [0] main texts, [1]
// secondary ones. The skins' palettes never change, so the sets are made once.
const std::array<std::set<uint32_t>, 2>& TicketTextColours() {
  // The lambda runs once, on the first call, and later calls return the same sets, so the
  // reference stays valid for the rest of the program. Initialising a function-local static is
  // also thread-safe in C++.
  static const std::array<std::set<uint32_t>, 2> colours = [] {
    std::array<std::set<uint32_t>, 2> sets{std::set<uint32_t>{0xFFE6E6E6, 0xFFC0C0C0},
                                           std::set<uint32_t>{0xFF9A9A9A}};
    // Loads the palettes of skins 0, 1 and 2 into a local, leaving the current theme alone. A skin
    // with another index would not be recognised by its text colours.
    for (int skin = 0; skin < 3; ++skin) {
      quorvel::app::ThemePalette theme;
      quorvel::app::SelectThemePalette(skin, theme);
      const PagePalette other = PagePaletteFrom(theme);
      // Equal colours from two skins collapse in the set. A colour that ends up in both sets
      // counts as a main text, because RecolorTicketTexts asks the first set first.
      sets[0].insert(other.TextColor);
      sets[1].insert(other.SecondaryTextColor);
    }
    return sets;
  }();
  return colours;
}

// The tickets and the close summaries sit on the skin's panel colour, so
// their texts take the skin's text colours; a selected option keeps its own.
void RecolorTicketTexts(CControlUI* root, const PagePalette& p) {
  // Works by colour, not by name. A label given as 0xFFC0C0C0 in the layout takes the skin's
  // TextColor; on the next switch it carries that TextColor, which is in the first set as well,
  // and is found again. A colour in neither set was chosen on purpose for that label and stays.
  quorvel::mainframe::WalkControlTree(root, [&](CControlUI* control) {
    auto* label = dynamic_cast<CLabelUI*>(control);
    // A control with a background or image of its own keeps its text.
    if (label == nullptr || label->GetBkColor() != 0 || !label->GetBkImage().empty()) return true;
    const uint32_t colour = label->GetTextColor();
    // Tested ahead of the sets, so a colour to be kept is not replaced even if a skin also uses it
    // as a text colour.
    if (IsKeepColour(colour, p)) return true;
    const auto& known = TicketTextColours();
    if (known[0].count(colour) != 0) {
      label->SetTextColor(p.TextColor);
    } else if (known[1].count(colour) != 0) {
      label->SetTextColor(p.SecondaryTextColor);
    }
    return true;
  });
}

// The strategy page's bars and the trading pages' toolbars and tickets.
void StyleTradingBars(const std::function<CControlUI*(const char*)>& find, const PagePalette& p) {
  // The strategy page's sub-tab row and the trading pages' toolbar rows; the
  // skins' own colours of these are the black skin's.
  if (CControlUI* page = find("strategy.page")) page->SetBkColor(p.PanelBackground);
  if (CControlUI* bar = find("strategy.menu.bar")) bar->SetBkColor(p.WindowBackground);
  for (const char* name :
       {"lt.page.toolbar", "lt.chart.toolbar", "pt.chart.toolbar", "lt.trade.panel", "pt.trade.panel"}) {
    if (CControlUI* bar = find(name)) bar->SetBkColor(p.PanelBackground);
  }
  // The chart toolbars' layout and multi-symbol buttons (the market watch has
  // a "btn.livetrading.split" of its own, so they are found inside their bars).
  const Recipe secondary = MakeRecipe(kSecondary, p);
  // Recolours the buttons found inside the two bars whatever their names, so one added to a chart
  // toolbar takes the secondary look without being listed.
  for (const char* name : {"lt.chart.toolbar", "pt.chart.toolbar"}) {
    quorvel::mainframe::WalkControlTree(find(name), [&](CControlUI* control) {
      if (dynamic_cast<CButtonUI*>(control) != nullptr) Apply(control, secondary);
      return true;
    });
  }
  if (auto* page_label = dynamic_cast<CLabelUI*>(find("label.livetrading.multisymbol.page")))
    page_label->SetTextColor(p.TextColor);
  // These are the tickets and close summaries whose backgrounds follow the panel colour, so their
  // texts have to be moved along with the skin.
  for (const char* name : {"lt.panel.order", "pt.panel.order", "lt.close.tablayout", "pt.close.tablayout"})
    RecolorTicketTexts(find(name), p);
}

}  // namespace

// Mostly table-driven: each row below ties one recipe to the controls that wear it, and the code
// after the table handles the few that need colours no recipe gives. To style a new control like
// existing ones, adding its name to a row is enough.
void PageThemeController::InitLivePageLayout() {
  const PagePalette p = CurrentPagePalette();
  auto background_border = [&](const char* name, uint32_t background, uint32_t border) {
    if (CControlUI* control = Find(name)) {
      control->SetBkColor(background);
      control->SetBorderColor(border);
    }
  };
  background_border("strategy.leftnav", p.PanelBackground, p.SeparatorColor);
  if (CControlUI* sep = Find("strategy.leftnav.sep")) sep->SetBkColor(p.SeparatorColor);
  // The names are string literals, so the stored pointers stay valid. A name listed in two rows
  // would be painted twice, and the later row would win wherever both fill a slot.
  struct Row {
    RecipeId recipe;
    std::vector<const char*> names;
  };
  const Row rows[] = {
      {kNavOption,
       {"strategy.menu.research", "strategy.menu.backtest", "strategy.menu.papertrading",
        "strategy.menu.livetrading", "strategy.menu.tradeescrow"}},
      {kPanelToolbar,
       {"lt.position.toolbar", "pt.position.toolbar", "pt.strategy.position", "lt.orders.toolbar",
        "pt.orders.toolbar", "lt.close.toolbar", "pt.close.toolbar"}},
      {kAccentStrip,
       {"lt.position.accent", "pt.position.accent", "lt.orders.accent", "pt.orders.accent", "lt.close.accent",
        "pt.close.accent"}},
      {kPanelTitle,
       {"pt.plchart.title", "lt.orders.title", "pt.orders.title", "lt.close.title", "pt.close.title",
        "lt.strategylist.title", "lt.universe.title", "bt.universe.title", "rs.strategylist.title",
        "bt.strategylist.title", "pt.strategylist.title", "ss.strategylist.title", "te.investorlist.title"}},
      {kSubTab, {"lt.position.tab.summary",    "lt.position.tab.detail",     "pt.position.tab.summary",
                 "pt.position.tab.detail",     "pt.orders.tab.today",        "pt.orders.tab.history",
                 "pt.close.tab.today",         "pt.close.tab.history",       "lt.orders.tab.today",
                 "lt.orders.tab.history",      "lt.orders.filter.all",       "lt.orders.filter.pending",
                 "lt.orders.filter.filled",    "lt.orders.filter.cancelled", "lt.orders.filter.other",
                 "pt.orders.filter.all",       "pt.orders.filter.pending",   "pt.orders.filter.filled",
                 "pt.orders.filter.cancelled", "pt.orders.filter.other",     "lt.close.tab.today",
                 "lt.close.tab.history"}},
      {kDanger,
       {"lt.positions.close_all", "pt.positions.close_all", "lt.orders.cancel_all", "pt.orders.cancel_all"}},
      {kRefresh, {"lt.openholds.refresh", "pt.openholds.refresh"}},
      {kPrimary,
       {"lt.orders.cancel_order", "lt.orders.query", "lt.close.query", "pt.orders.cancel_order",
        "pt.orders.query", "pt.close.query", "ss.logic.tts.toggle"}},
      {kSecondary,
       {"lt.orders.export", "lt.orders.history_markers", "lt.close.export", "lt.close.history_lines",
        "pt.orders.export", "pt.orders.history_markers", "pt.close.export", "pt.close.history_lines",
        "createorder.cancel_order"}},
      {kDateEdit,
       {"lt.orders.start_dt", "lt.orders.end_dt", "lt.close.start_dt", "lt.close.end_dt",
        "pt.orders.start_dt", "pt.orders.end_dt", "pt.close.start_dt", "pt.close.end_dt"}},
  };
  for (const Row& row : rows) {
    // Built once per row and shared by its names, since it depends on nothing but the id and the
    // palette.
    const Recipe recipe = MakeRecipe(row.recipe, p);
    for (const char* name : row.names) {
      CControlUI* control = Find(name);
      Apply(control, recipe);
      // Date fields need more than the recipe. The background of the native edit is set apart from
      // the control's own, and without it the field would change colour when editing starts. The
      // setter is reached for real edits alone, the attributes for whatever kind of control holds
      // the date.
      if (row.recipe != kDateEdit || control == nullptr) continue;
      if (auto* edit = dynamic_cast<CEditUI*>(control)) edit->SetNativeEditBkColor(p.WindowBackground);
      control->SetAttribute("nativebkcolor", fmt::format("0x{:08X}", p.WindowBackground));
      control->SetAttribute("focusbordercolor", fmt::format("0x{:08X}", p.AccentColor));
    }
  }
  for (const char* name : {"lt.panel.overview", "pt.panel.overview"})
    background_border(name, p.InputBackground, p.SeparatorColor);
  // StyleTradingBars is a free function without access to Find, so it gets a lambda that captures
  // this. The callee uses it during the call and does not store it.
  StyleTradingBars([this](const char* name) { return Find(name); }, p);
  for (const char* name : {"lt.orders.filter_bar", "pt.orders.filter_bar"})
    background_border(name, p.WindowBackground, p.ControlBorder);
  for (const char* name : {"bt.trade.lists.panel", "bt.overview.panel"})
    background_border(name, p.PanelBackground, p.SeparatorColor);
  background_border("bt.overview.metrics", p.WindowBackground, p.SeparatorColor);
  if (CControlUI* equity = Find("bt.equity.panel")) equity->SetBkColor(p.PanelBackground);
  if (CControlUI* section = Find("bt.metrics.section")) section->SetBkColor(p.WindowBackground);
  for (const char* name : {"ss.switch.universe", "ss.switch.handicap"}) {
    // Close to the secondary recipe but with a quieter text and the bar colour as the fill. The
    // selected slots are empty, so a selected state keeps its own colours.
    Apply(Find(name), Recipe{p.InputBackground,
                             p.HoverBackground,
                             p.SecondaryTextColor,
                             p.AccentColor,
                             {},
                             {},
                             p.SeparatorColor});
  }
  for (const char* name : {"ss.universe.wrapper", "ss.universe.panel", "ss.kline.wrapper",
                           "ss.handicap.wrapper", "ss.code.log.wrapper"}) {
    background_border(name, p.PanelBackground, p.SeparatorColor);
  }
  for (const char* name : {"window.jzlj.stockselection", "window.stock.news.stockselection",
                           "window.stock.plates.stockselection"}) {
    background_border(name, p.InputBackground, p.SeparatorColor);
  }
  if (auto* eventdrive = dynamic_cast<CLabelUI*>(Find("label.ss.eventdrive"))) {
    eventdrive->SetTextColor(p.AccentColor);
    eventdrive->SetBkColor(p.InputBackground);
  }
  // The toggle itself was styled by the kPrimary row; this paints the bar around it, which is
  // reached through the toggle as its parent.
  if (CControlUI* toggle = Find("ss.logic.tts.toggle"); toggle != nullptr && toggle->GetParent() != nullptr) {
    toggle->GetParent()->SetBkColor(p.InputBackground);
    toggle->GetParent()->SetBorderColor(p.SeparatorColor);
  }
  StylePanelRowsAndSections();
  // The voice state keeps its state colour across a skin change.
  if (auto* state = dynamic_cast<CLabelUI*>(Find("ss.logic.tts.state"))) {
    // Three fixed greys and this skin's secondary and title colours count as neutral and are
    // replaced. Anything else is taken for a state colour: 0xFFC8C8C8 becomes SecondaryTextColor,
    // while a green would stay green.
    const uint32_t colour = state->GetTextColor();
    if (colour == 0xFFC0C0C0 || colour == 0xFFC8C8C8 || colour == 0xFF9A9A9A ||
        colour == p.SecondaryTextColor || colour == p.TitleTextColor) {
      state->SetTextColor(p.SecondaryTextColor);
    }
  }
  // The escrow panel has a styler of its own. It is called after the shared recipes, so the
  // colours it sets are not painted over here.
  hooks_.style_escrow_panel();
}

}  // namespace quorvel::pages

namespace quorvel::pages {

namespace {

using namespace zov::uikit;

// Takes in the starting control as well as its descendants. Unlike PlainLabel it does not leave
// out buttons, options and edits, which are labels to the kit, so their text is muted too and has
// to be coloured again afterwards where it should differ. A control that is both label and
// container is coloured and then searched.
void MuteLabels(CControlUI* control, uint32_t muted) {
  if (control == nullptr) return;
  if (auto* label = dynamic_cast<CLabelUI*>(control)) label->SetTextColor(muted);
  if (auto* container = dynamic_cast<CContainerUI*>(control)) {
    for (int index = 0; index < container->GetCount(); ++index)
      MuteLabels(container->GetItemAt(index), muted);
  }
}

}  // namespace

// The button blue as text on the dark toolbars: the deepened shade behind
// white text is too dark to read on them.
constexpr uint32_t kAccentTextOnDark = 0xFF5AADFF;

// The order here carries meaning, since later steps overwrite earlier ones: toolbar rows are
// filled with everything in them, then single fields and buttons get their own colours, then the
// backtest toolbar's texts are muted, and last come the delete and run buttons whose text must
// survive the muting.
void PageThemeController::ApplyCodeToolbarTheme() {
  const PagePalette p = CurrentPagePalette();
  const bool light = IsLightSkin(p);
  const uint32_t accent = PrimaryButtonColor(p);
  const uint32_t accent_hover = PrimaryButtonHotColor(p);
  const uint32_t toolbar = light ? 0xFFEFE6D8 : p.ControlBackground;
  const uint32_t muted = light ? 0xFF595959 : p.SecondaryTextColor;
  const uint32_t field = light ? p.WindowBackground : p.InputBackground;
  const uint32_t field_border = light ? 0xFFD9D9D9 : p.ControlBorder;
  const uint32_t field_text = p.TextColor;
  const uint32_t hover = p.HoverBackground;

  // Fills the row and its direct children in one colour, going no deeper. It also covers buttons
  // and fields in the row, so it has to run before the recipes that give those their own fills.
  auto toolbar_treatment = [&](CControlUI* row) {
    row->SetBkColor(toolbar);
    if (auto* container = dynamic_cast<CContainerUI*>(row)) {
      for (int index = 0; index < container->GetCount(); ++index)
        container->GetItemAt(index)->SetBkColor(toolbar);
    }
  };
  // A toolbar row is told by its shape: a horizontal layout with a fixed height from 1 to 40. At
  // 36 it matches; at 0, with no fixed height, or at 41 it is taken for content and left alone.
  auto is_toolbar_row = [](CControlUI* control) {
    return control->GetClass() == "HorizontalLayoutUI" && control->GetFixedHeight() > 0 &&
           control->GetFixedHeight() <= 40;
  };
  for (const char* name : {"window.stgycode", "window.stgycode.research", "window.stgycode.papertrading",
                           "window.stgycode.livetrading", "window.stgycode.stockselection"}) {
    auto* panel = dynamic_cast<CContainerUI*>(Find(name));
    if (panel == nullptr) continue;
    panel->SetBkColor(p.PanelBackground);
    // Looks for toolbar rows in two places, directly in the panel and one level down inside a
    // vertical column. A row nested deeper is not found.
    for (int index = 0; index < panel->GetCount(); ++index) {
      CControlUI* child = panel->GetItemAt(index);
      if (is_toolbar_row(child)) {
        toolbar_treatment(child);
      } else if (auto* column = dynamic_cast<CContainerUI*>(child);
                 column != nullptr && child->GetClass() == "VerticalLayoutUI") {
        column->SetBkColor(p.PanelBackground);
        for (int inner = 0; inner < column->GetCount(); ++inner) {
          if (is_toolbar_row(column->GetItemAt(inner))) toolbar_treatment(column->GetItemAt(inner));
        }
      }
    }
  }
  // Reached by name, so this toolbar is filled whatever its height or depth in the layout.
  if (CControlUI* bt_toolbar = Find("bt.code.toolbar")) toolbar_treatment(bt_toolbar);
  if (auto* cash = dynamic_cast<CEditUI*>(Find("bt.init_cash"))) {
    // The cash field shows its colour through several parts: the control's fill from this recipe,
    // the native edit's background, and the attributes for the native and focused states. They
    // take the same value so that the field does not change shade when it is clicked.
    Apply(cash, Recipe{field, {}, field_text, {}, {}, {}, field_border});
    cash->SetNativeEditBkColor(field);
    for (const char* attribute : {"nativebkcolor", "focusbkcolor"}) {
      cash->SetAttribute(attribute, fmt::format("0x{:08X}", field));
    }
    cash->SetAttribute("forecolor", fmt::format("0x{:08X}", field_text));  // the typed text
    cash->SetAttribute("focusbordercolor", fmt::format("0x{:08X}", p.AccentColor));
  }
  for (const char* name : {"bt.start_dt", "bt.end_dt", "bt.ticks_per_sec"}) {
    Apply(Find(name), Recipe{field, hover, field_text, field_text, {}, {}, field_border});
  }
  for (const char* prefix : {"bt", "rs", "pt", "lt", "ss"}) {
    for (const char* action : {"copy.code", "save.version", "history.versions", "reflash.code",
                               "export.workspace", "import.workspace", "open.terminal"}) {
      // Seven actions on five pages give names such as "bt.copy.code" and "rs.open.terminal";
      // combinations that have no control are skipped. Hovering lifts the text from muted to the
      // normal field text.
      Apply(Find(fmt::format("{}.{}", prefix, action)),
            Recipe{field, hover, muted, field_text, {}, {}, field_border});
    }
    // Saving is marked out from its neighbours by an accent border. Its text is the accent on a
    // light skin and the lighter constant on dark ones, where it turns white on hover.
    Apply(Find(fmt::format("{}.save.code", prefix)), Recipe{light ? 0xFFF5F9FF : toolbar,
                                                            hover,
                                                            light ? accent : kAccentTextOnDark,
                                                            light ? accent : 0xFFFFFFFF,
                                                            {},
                                                            {},
                                                            accent});
  }
  Apply(Find("bt.stop.code"),
        light ? Recipe{0xFFFFF1F0, 0xFFFFCCC7, 0xFFCF1322, 0xFFFFFFFF, {}, {}, 0xFFFFA39E}
              : Recipe{0xFF3D2E2E, 0xFF5A3A3A, 0xFFFF9999, 0xFFFFFFFF, {}, {}, 0xFF8B4444});
  // Options, so they use the selected slots: the chosen mode is white on the accent. The border
  // slot is empty and the layout's border stays.
  Apply(Find("bt.mode.remote"), Recipe{field, hover, muted, field_text, 0xFFFFFFFF, accent, {}});
  Apply(Find("bt.mode.local"), Recipe{field, hover, muted, field_text, 0xFFFFFFFF, accent, {}});
  if (auto* replay = dynamic_cast<COptionUI*>(Find("bt.live.tick.replay"))) {
    // Fill and border equal the toolbar, so the switch shows as bare text. Its selected state is
    // marked by the text colour, from muted to field text, and its selected fill is left unset.
    Apply(replay, Recipe{toolbar, {}, muted, field_text, field_text, {}, toolbar});
  }
  // Inside the backtest code toolbar every label-like control reads muted.
  MuteLabels(Find("bt.code.toolbar"), muted);
  // The light toolbar would swallow the delete buttons' white text: red text, like the stop button's.
  if (light) {
    for (const char* prefix : {"research", "papertrading", "livetrading", "stockselection", "backtest"}) {
      // Light skins only; on dark ones the delete buttons keep the colours they already have. The
      // text stays red on hover too, over a slightly deeper pink.
      Apply(Find(fmt::format("delete.{}", prefix)),
            Recipe{0xFFFFF1F0, 0xFFFFCCC7, 0xFFCF1322, 0xFFCF1322, {}, {}, 0xFFFFA39E});
    }
  }
  // After the muting: the run buttons keep their white text on the accent.
  for (const char* name : {"bt.backtest.code", "bt.build.code", "rs.build.code", "ss.run.code"}) {
    // The border follows the resting fill, as in the primary recipe, and white is set for both the
    // resting and hovered text.
    Apply(Find(name), Recipe{accent, accent_hover, 0xFFFFFFFF, 0xFFFFFFFF, {}, {}, accent});
  }
  for (const char* name : {"pyeditor.backtest", "pyeditor.research", "pyeditor.papertrading",
                           "pyeditor.livetrading", "pyeditor.stockselection"}) {
    // The editor is an embedded browser control, and the cast skips a control of another kind that
    // bears the name.
    auto* editor = dynamic_cast<quorvel::app::CCEFControlUI*>(Find(name));
    if (editor == nullptr) continue;
    editor->SetBkColor(p.WindowBackground);
    if (editor->GetParent() != nullptr) editor->GetParent()->SetBkColor(p.PanelBackground);
    // The fills above cover the control and its frame. The editor's own look is chosen by theme
    // index and not from the palette, so it needs this separate call on a skin change.
    editor->ApplySkinStyle(quorvel::app::CurrentThemeIndex());
  }
}

}  // namespace quorvel::pages
