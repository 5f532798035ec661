// Colours of the market-watch pages, applied at set-up and after every skin change.
#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "app/theme_palette.h"
#include "mainframe/chrome/styling_walkers.h"
#include "mainframe/main_frame.h"
#include "market/market_information_ui.h"
#include "market/market_palette.h"
#include "market/market_watch_controller.h"
#include "market/news_panel.h"
#include "market/plate_panels.h"
#include "pool_list.h"
#include "zndp_lists.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/scroll_bar_ui.h"
#include "zov/uikit/tab_layout_ui.h"

namespace quorvel::market {

using namespace zov::uikit;

namespace {

// The eight-digit padding keeps the alpha byte in front even when it is zero: 0 gives "#00000000"
// and 0xFF2A2A2A gives "#FF2A2A2A". Without it a colour with a small alpha would come out as a
// shorter string.
std::string Hex(uint32_t argb) {
  return fmt::format("#{:08X}", argb);
}

// Accepts null, so the result of a Find can go straight in and a control absent from the layout is
// skipped.
void SetColour(CControlUI* control, std::string_view attribute, uint32_t argb) {
  if (control != nullptr) control->SetAttribute(attribute, Hex(argb));
}

// A chosen button's fill under its white text: the accent, deepened where it would not read.
uint32_t SelectedFill(const MarketPalette& c) {
  // The white here is the same value MenuStyle and the "btn.zndp.rd" buttons set as
  // selectedtextcolor. If that text colour changes, this one has to change with it, or the
  // contrast is worked out against the wrong text.
  return quorvel::app::DeepenToContrast(c.accent, 0xFFFFFFFF);
}

// With selected_background false the selected fill stays whatever the button already had, while
// the selected text still turns white. The period buttons are styled that way; the left menu and
// the filter buttons get the deepened accent as well.
void MenuStyle(CControlUI* button, const MarketPalette& c, bool selected_background) {
  if (button == nullptr) return;
  SetColour(button, "bkcolor", c.header_background);
  SetColour(button, "hotbkcolor", c.hot_background);
  SetColour(button, "textcolor", c.button_text);
  SetColour(button, "hottextcolor", c.accent);
  SetColour(button, "selectedtextcolor", 0xFFFFFFFF);
  if (selected_background) SetColour(button, "selectedbkcolor", SelectedFill(c));
  button->Invalidate();
}

// A control painted with one of the skins' own backgrounds follows the panel it sits in.
using quorvel::mainframe::IsThemeBackground;

// Adapts a callback without a result to the walker, which wants a bool from its visitor. The
// answer is the same for every control, so a callback that returns early skips only its own
// control and cannot steer the walk.
void ForEachControl(CControlUI* control, const std::function<void(CControlUI*)>& fn) {
  quorvel::mainframe::WalkControlTree(control, [&fn](CControlUI* c) {
    fn(c);
    return true;
  });
}

// A tick list's rows in the skin's colours (the nature and volume colours by their meaning).
void RecolorTickListRows(CListUI* list, const MarketPalette& c, bool light) {
  // Gives null when the cell is not a label, so that column is passed over and the rest of the row
  // is still coloured. Columns 0, 2, 3 and 4 are handled below; column 1 keeps its colour.
  auto label_at = [](CContainerUI* row, int index) { return dynamic_cast<CLabelUI*>(row->GetItemAt(index)); };
  for (int i = 0; i < list->GetCount(); ++i) {
    auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(i));
    if (row == nullptr) continue;
    if (CLabelUI* time = label_at(row, 0)) time->SetTextColor(c.secondary_text);
    if (CLabelUI* volume = label_at(row, 2)) {
      // The label's present colour is the only record of whether this volume was highlighted. Both
      // skins' highlight tones are tested because the row may have been painted under either:
      // 0xFFFFFF54 becomes 0xFFB8860B on the light skin and turns back on a dark one. Any other
      // colour is left alone. A new highlight tone must be added to the test as well, or it would
      // stick after the next skin change.
      const uint32_t colour = volume->GetTextColor();
      if (colour == 0xFFFFFF54 || colour == 0xFFB8860B) volume->SetTextColor(light ? 0xFFB8860B : 0xFFFFFF54);
    }
    if (CLabelUI* interest = label_at(row, 3)) {
      const std::string& text = interest->GetText();
      // rfind with position 0 looks at the first character only. "+12" takes the rise colour, "-3"
      // the fall colour, and "0" or an empty text the primary text colour.
      interest->SetTextColor(text.rfind('+', 0) == 0   ? c.rise
                             : text.rfind('-', 0) == 0 ? c.fall
                                                       : c.primary_text);
    }
    if (CLabelUI* nature = label_at(row, 4)) {
      const std::string& text = nature->GetText();
      // The match is on the whole text: a nature outside the six words below, or one with extra
      // characters, stays in the secondary colour.
      uint32_t colour = c.secondary_text;
      if (text == "多开" || text == "空平" || text == "多换") colour = c.rise;
      if (text == "多平" || text == "空开" || text == "空换") colour = c.fall;
      nature->SetTextColor(colour);
    }
  }
}

}  // namespace

// Looks controls up by name and skips those that are absent, so it works with layouts that hold
// only some of the panels. The palette is read once at the top, so the current skin must already
// be switched when this is called.
void MarketWatchController::InitWatchlistPanel() {
  const MarketPalette c = CurrentMarketColours();
  const bool light = IsLightSkin(c);
  if (CControlUI* clock = Find("lt.clock.panel")) {
    clock->SetBkColor(c.card_background);
    SetColour(clock, "bordercolor", c.grid_line);
  }
  SetColour(Find("label.livetrading.clock.time"), "textcolor", c.accent);
  SetColour(Find("label.livetrading.clock.date"), "textcolor", c.secondary_text);
  ApplyNewsPanelTheme(frame_.paint_manager());
  // A detached window has a paint manager of its own, so the call for the main frame is repeated
  // for it. A window that has no manager yet is skipped.
  for (quorvel::mainframe::ILiveTradingDetachWindow* window :
       frame_.state().pages->Windows().LiveTradingDetachWindows()) {
    if (zov::uikit::CPaintManagerUI* manager = window->PaintManager()) ApplyNewsPanelTheme(*manager);
  }
  CControlUI* root = Find("main.root");
  // Without a "main.root" the walks below start from the root of the whole frame.
  if (root == nullptr) root = frame_.paint_manager().GetRoot();
  // Inside each order book, every painted part that is no button follows the list background.
  auto recolor = [&c](CControlUI* panel) {
    ForEachControl(panel, [&c](CControlUI* control) {
      // The test reads the colour the control has now, which is how parts with a colour of their
      // own survive. It also means the list background written here must be one IsThemeBackground
      // recognises; otherwise the next skin change would take the control for a specially coloured
      // one and leave it behind.
      if (dynamic_cast<CButtonUI*>(control) != nullptr || !IsThemeBackground(control->GetBkColor())) return;
      control->SetBkColor(c.list_background);
      SetColour(control, "bordercolor", c.grid_line);
    });
  };
  ApplyHandicapPanelTheme(root, c.list_background, c.grid_line, recolor);
  for (const char* name : {"list_tick_prices.livetrading", "list_tick_prices.papertrading",
                           "list_tick_prices.watchlist", "list_tick_prices.stocks.cn",
                           "list_tick_prices.stocks.hk", "list_tick_prices.futures.cn", "list_tick_prices"}) {
    auto* list = dynamic_cast<CListUI*>(Find(name));
    if (list == nullptr) continue;
    StyleListControl(list);
    // StyleListControl sets attributes of the list itself. The cells carry their own text colours,
    // so rows already in the list need this second pass.
    RecolorTickListRows(list, c, light);
  }
  // These controls are found by their type rather than by name, wherever they sit under the root.
  ForEachControl(root, [&c](CControlUI* control) {
    if (dynamic_cast<CMarketInformationUI*>(control) == nullptr) return;
    control->SetBkColor(c.window_background);
    control->Invalidate();
  });
  if (CControlUI* toolbar = Find("watchlist.toolbar")) {
    toolbar->SetBkColor(c.header_background);
    SetColour(toolbar, "bordercolor", c.grid_line);
  }
  for (const char* name : {"watchlist.group.0", "watchlist.group.1"}) {
    CControlUI* tab = Find(name);
    if (tab == nullptr) continue;
    // Unlike the MenuStyle buttons, a selected tab keeps accent text on the hot background instead
    // of white text on an accent fill.
    SetColour(tab, "textcolor", c.secondary_text);
    SetColour(tab, "hottextcolor", c.accent);
    SetColour(tab, "selectedtextcolor", c.accent);
    SetColour(tab, "selectedbkcolor", c.hot_background);
    SetColour(tab, "hotbkcolor", c.tag_background);
  }
  if (CControlUI* remove_bar = Find("watchlist.remove.toolbar")) {
    remove_bar->SetBkColor(c.header_background);
    SetColour(remove_bar, "bordercolor", c.grid_line);
    remove_bar->SetAttribute("bordersize", "0");
    CControlUI* parent = remove_bar->GetParent();
    if (parent != nullptr) {
      parent->SetBkColor(c.list_background);
      parent->SetAttribute("bordersize", "0");
    }
    // Climbs to the container three levels above the bar, testing for null on the way; if the
    // chain is shorter the cast gives null and the loop is skipped. The depth mirrors the layout's
    // nesting, so wrapping the bar in another layout would make this repaint a different
    // container's children.
    CControlUI* above =
        parent != nullptr && parent->GetParent() != nullptr ? parent->GetParent()->GetParent() : nullptr;
    if (auto* container = dynamic_cast<CContainerUI*>(above)) {
      for (int i = 0; i < container->GetCount(); ++i) {
        CControlUI* child = container->GetItemAt(i);
        // Siblings with a colour outside the skins' backgrounds keep it.
        if (!IsThemeBackground(child->GetBkColor())) continue;
        child->SetBkColor(c.list_background);
        SetColour(child, "bordercolor", c.grid_line);
      }
    }
  }
  if (CControlUI* remove = Find("watchlist.remove.symbol")) {
    SetColour(remove, "textcolor", c.button_text);
    SetColour(remove, "hottextcolor", c.accent);
    SetColour(remove, "bkcolor", c.button_background);
    SetColour(remove, "hotbkcolor", c.tag_background);
    SetColour(remove, "bordercolor", c.border);
    remove->SetAttribute("bordersize", "1");
    if (CControlUI* parent = remove->GetParent()) {
      parent->SetBkColor(c.header_background);
      SetColour(parent, "bordercolor", c.grid_line);
    }
    remove->Invalidate();
  }
}

namespace {

// The market toolbars' plain buttons: the skin's muted text, its accent when hot.
void StylePlainToolbarButton(CControlUI* button, const MarketPalette& c) {
  // The cast serves as both the null check and the type check: a control of another kind under one
  // of these names is left untouched.
  if (dynamic_cast<CButtonUI*>(button) == nullptr) return;
  SetColour(button, "textcolor", c.secondary_text);
  SetColour(button, "hottextcolor", c.accent);
  SetColour(button, "hotbkcolor", c.hot_background);
}

// The long and short buttons: framed like their neighbours on the light skin,
// the layout's own look on the dark ones.
void StyleLongShortButton(CControlUI* button, bool light, const MarketPalette& c) {
  // On the light skin the shared menu style does the work. The dark branch writes border size 0
  // itself, because the light style sets it to 1 and the same button is restyled after a skin
  // change.
  if (button == nullptr) return;
  if (light) {
    ApplyMarketMenuButtonStyle(button, true, c.accent);
    return;
  }
  // Zero has no alpha, so the button shows what lies behind it until the pointer is over it.
  SetColour(button, "bkcolor", 0);
  SetColour(button, "textcolor", 0xFFE6E6E6);
  SetColour(button, "hottextcolor", 0xFFE6E6E6);
  SetColour(button, "hotbkcolor", 0xFF3A3A44);
  button->SetAttribute("bordersize", "0");
  button->Invalidate();
}

}  // namespace

// Works from the general to the particular: windows and pages get their backgrounds first, then
// the toolbars, buttons and titles, then the lists and last their rows. Later writes win, so
// moving a block up can let a broader one paint over it. The lists_ object must exist by now,
// since its pool lists are walked at the end.
void MarketWatchController::ApplyZndpPageTheme() {
  ApplyNewsPanelTheme(frame_.paint_manager());
  for (quorvel::mainframe::ILiveTradingDetachWindow* window :
       frame_.state().pages->Windows().LiveTradingDetachWindows()) {
    if (zov::uikit::CPaintManagerUI* manager = window->PaintManager()) ApplyNewsPanelTheme(*manager);
  }
  const MarketPalette c = CurrentMarketColours();
  const bool light = IsLightSkin(c);
  for (const char* name :
       {"window.rdtc.stocks", "window.stock.plates.stocks", "window.stock.plates.stockselection",
        "window.stock.news.stocks", "window.stock.news.stockselection", "window.stock.plates",
        "window.jzlj.stockselection"}) {
    ApplyHotTopicTabStyle(Find(name), c);
  }
  if (CControlUI* nav = Find("zndp.leftnav")) {
    nav->SetBkColor(c.header_background);
    SetColour(nav, "bordercolor", c.grid_line);
  }
  if (CControlUI* sep = Find("zndp.leftnav.sep")) sep->SetBkColor(c.grid_line);
  for (const char* name : {"zndp.menu.stocks.a", "zndp.menu.stocks.hk", "zndp.menu.stocks.us",
                           "zndp.menu.futures.cn", "zndp.menu.futures.hk", "zndp.menu.foreign"}) {
    MenuStyle(Find(name), c, true);
  }
  for (const char* name : {"zndp.btn.open.new.window", "zndp.watchlist.add.stocks.a",
                           "zndp.watchlist.add.stocks.hk", "switchbtn.quote"})
    StylePlainToolbarButton(Find(name), c);
  for (const char* name :
       {"window.rdtc.stocks", "window.jzlj.stocks", "window.stock.plates.stocks", "window.stock.news.stocks",
        "window.stock.plates.stockselection", "window.jzlj", "window.stock.plates", "window.rdtc"}) {
    // The cast is needed to reach the scroll bar. Some of these windows also went through
    // ApplyHotTopicTabStyle above; as this runs later, the header background is the one that
    // stands.
    auto* container = dynamic_cast<CContainerUI*>(Find(name));
    if (container == nullptr) continue;
    container->SetBkColor(c.header_background);
    if (CScrollBarUI* bar = container->GetVerticalScrollBar()) {
      bar->SetBkColor(c.scroll_bar_background);
      bar->SetThumbColor(c.scroll_bar_thumb);
    }
  }
  for (const char* name : {"label.zndp.rdtc.title", "label.zndp.jzlj.title", "label.zndp.news.title",
                           "label.ss.eventdrive", "label.zndp.eventdrive", "label.zndp.selectlogic"}) {
    SetColour(Find(name), "textcolor", c.accent);
  }
  if (CControlUI* news = Find("window.stock.news.stockselection")) news->SetBkColor(c.header_background);
  for (const char* name : {"window.zndp.stocks", "window.zndp.futures", "window.zndp.stocks.hk",
                           "zndp.universe.stocks", "zndp.universe.futures", "zndp.universe.stocks.hk"}) {
    CControlUI* page = Find(name);
    if (page == nullptr) continue;
    page->SetBkColor(c.list_background);
    // This must come before the tool bars, buttons and list titles below are coloured: where one
    // of them lies inside a page, its own colour then replaces the page's.
    quorvel::mainframe::ColorLayouts(page, c.list_background);  // lists keep their own
  }
  for (const char* name : {"zndp.tools.stocks", "zndp.tools.stocks.hk", "zndp.tools.futures"}) {
    CControlUI* tools = Find(name);
    if (tools == nullptr) continue;
    // On the light skin the fill is fully transparent and the border has no width, so the bar
    // blends into its page; the dark skins give it a fixed fill and a frame of one.
    tools->SetBkColor(light ? 0 : 0xFF242424);
    SetColour(tools, "bordercolor", light ? 0 : 0xFF3A3A3A);
    tools->SetAttribute("bordersize", light ? "0" : "1");
  }
  for (const char* name :
       {"btn.zndp.my.stocks", "btn.zndp.plates.stocks", "btn.zndp.universe.stocks", "btn.zndp.news.stocks",
        "btn.zndp.universe.stocks.hk", "btn.zndp.universe.futures"}) {
    ApplyMarketMenuButtonStyle(Find(name), light, c.accent);
  }
  for (const char* name : {"btn.zndp.stocks.long", "btn.zndp.stocks.short"})
    StyleLongShortButton(Find(name), light, c);
  for (const char* market : {"stocks", "futures", "stocks.hk"}) {
    for (const char* period : {"month", "week", "day", "hour"}) {
      // Market and period are joined into the control's name, for example
      // "btn.zndp.stocks.hk.week".
      CControlUI* button = Find(fmt::format("btn.zndp.{}.{}", market, period));
      MenuStyle(button, c, false);
      // The button's holder takes the same header background, so no strip of another colour shows
      // around it.
      if (button != nullptr && button->GetParent() != nullptr)
        button->GetParent()->SetBkColor(c.header_background);
    }
  }
  for (const char* name : {"btn.zndp.all", "btn.zndp.index", "btn.zndp.zov", "btn.zndp.hotspot",
                           "btn.zndp.position", "btn.zndp.mystocks"}) {
    CControlUI* button = Find(name);
    MenuStyle(button, c, true);
    if (button != nullptr && button->GetParent() != nullptr)
      button->GetParent()->SetBkColor(c.header_background);
  }
  // These buttons are styled by hand rather than by MenuStyle because their normal text colour is
  // not set here; it stays as it was.
  for (int n = 1; n <= 5; ++n) {
    CControlUI* button = Find(fmt::format("btn.zndp.rd{}", n));
    if (button == nullptr) continue;
    SetColour(button, "bkcolor", c.header_background);
    SetColour(button, "hotbkcolor", c.hot_background);
    SetColour(button, "hottextcolor", c.accent);
    SetColour(button, "selectedtextcolor", 0xFFFFFFFF);
    SetColour(button, "selectedbkcolor", SelectedFill(c));
    button->Invalidate();
  }
  for (const char* suffix : {"", ".hk", ".livetrading"}) {
    for (int n = 1; n <= 4; ++n) {
      // The empty suffix gives "title.zndp.list3", the others "title.zndp.list3.hk" and
      // "title.zndp.list3.livetrading".
      const std::string name = fmt::format("title.zndp.list{}{}", n, suffix);
      auto* title = dynamic_cast<CContainerUI*>(Find(name));
      if (title == nullptr) continue;
      title->SetBkColor(c.header_background);
      // Lists 1 and 2 default to the rise colour, 3 and 4 to the fall colour. The label's own
      // words come first: a label in list 1 that contains "衰退" is painted in the fall colour,
      // while one in list 3 with none of the four words keeps its list's default.
      const bool rising_list = n <= 2;
      for (int i = 0; i < title->GetCount(); ++i) {
        auto* label = dynamic_cast<CLabelUI*>(title->GetItemAt(i));
        if (label == nullptr) continue;
        const std::string& text = label->GetText();
        uint32_t colour = rising_list ? c.rise : c.fall;
        // The rising words are tested first, so a label holding words of both kinds takes the rise
        // colour.
        if (text.find("主升") != std::string::npos || text.find("启动") != std::string::npos) {
          colour = c.rise;
        } else if (text.find("衰退") != std::string::npos || text.find("主跌") != std::string::npos) {
          colour = c.fall;
        }
        label->SetTextColor(colour);
      }
    }
  }
  for (auto& pl : lists_->pool_lists_) {
    auto* list = dynamic_cast<CListUI*>(Find(pl->name));
    if (list == nullptr) continue;
    StyleListControl(list);
  }
  for (const char* name : {"universe_list.stocks", "universe_list.futures", "universe_list.stocks.hk"}) {
    // A failed lookup or cast arrives as null, which StyleListControl ignores.
    StyleListControl(dynamic_cast<CListUI*>(Find(name)));
  }
  // Rows are recoloured in a pass of their own, after the lists have taken their new list-level
  // colours.
  for (auto& pl : lists_->pool_lists_) RecolorZndpListRows(dynamic_cast<CListUI*>(Find(pl->name)));
}

// Apart from the border colour, which does not matter at border size 0, both branches write the
// same attributes, so switching skins leaves nothing behind from the other look. An attribute
// added to one branch needs a counterpart in the other. The accent is used on the light skin only;
// the dark one has white hot text.
void ApplyMarketMenuButtonStyle(CControlUI* control, bool light, uint32_t accent) {
  auto* button = dynamic_cast<CButtonUI*>(control);
  if (button == nullptr) return;
  if (light) {
    SetColour(button, "bkcolor", 0xFFFFFFFF);
    SetColour(button, "hotbkcolor", 0xFFFFF3E8);
    SetColour(button, "textcolor", 0xFF2C2C2C);
    SetColour(button, "hottextcolor", accent);
    SetColour(button, "bordercolor", 0xFFD0D5DD);
    button->SetAttribute("bordersize", "1");
    button->SetAttribute("hotbordercolor", "#FFF57616");
    button->SetAttribute("pushedbkcolor", "#FFFFE4CC");
  } else {
    SetColour(button, "bkcolor", 0xFF2A2A2A);
    SetColour(button, "hotbkcolor", 0xFFEE7621);
    SetColour(button, "textcolor", 0xFFE0E0E0);
    SetColour(button, "hottextcolor", 0xFFFFFFFF);
    button->SetAttribute("bordersize", "0");
    button->SetAttribute("hotbordercolor", "#FFEE7621");
    button->SetAttribute("pushedbkcolor", "#FFD07018");
  }
  button->Invalidate();
}

// Searches the tree depth first for the order-book panels by exact name, so one call on a window's
// root reaches all of them. For each match it paints the panel, lets `inner` handle the contents,
// then adapts the surrounding layouts. An empty `inner` is allowed and leaves the contents as they
// are.
void ApplyHandicapPanelTheme(CControlUI* control, uint32_t background, uint32_t border,
                             const std::function<void(CControlUI*)>& inner) {
  if (control == nullptr) return;
  static const std::string_view kPanels[] = {"handicap_info", "handicap_info.stockselection",
                                             "handicap_info.papertrading", "handicap_info.stocks"};
  if (std::find(std::begin(kPanels), std::end(kPanels), control->GetName()) != std::end(kPanels)) {
    control->SetBkColor(background);
    SetColour(control, "bordercolor", border);
    control->SetAttribute("bordersize", "0");
    if (inner) inner(control);
    CControlUI* ancestor = control->GetParent();
    // Looks at no more than four ancestors. One with a colour of its own is passed over but still
    // counts as a level: if the second is such a one, the first, third and fourth can be painted
    // and the fifth is never looked at.
    for (int depth = 0; depth < 4 && ancestor != nullptr; ++depth, ancestor = ancestor->GetParent()) {
      if (!IsThemeBackground(ancestor->GetBkColor())) continue;
      ancestor->SetBkColor(background);
      SetColour(ancestor, "bordercolor", border);
    }
  }
  // The descent goes on below a matching panel too, so a named panel nested in another is still
  // found.
  if (auto* container = dynamic_cast<CContainerUI*>(control)) {
    for (int i = 0; i < container->GetCount(); ++i)
      ApplyHandicapPanelTheme(container->GetItemAt(i), background, border, inner);
  }
}

// Fetches the palette itself, so callers pass only the list, but the skin must have been switched
// before the call.
void MarketWatchController::StyleListControl(CListUI* list) {
  if (list == nullptr) return;
  const MarketPalette c = CurrentMarketColours();
  SetColour(list, "bkcolor", c.list_background);
  // Rows and the list's empty area share one background, so a short list shows no edge below its
  // last row.
  SetColour(list, "itembkcolor", c.list_background);
  SetColour(list, "itemlinecolor", c.grid_line);
  SetColour(list, "itemselectedbkcolor", c.hot_background);
  SetColour(list, "itemhotbkcolor", c.tag_background);
  SetColour(list, "itemtextcolor", c.primary_text);
  StyleScrollBars(list);
}

}  // namespace quorvel::market
