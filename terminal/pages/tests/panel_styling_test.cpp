// The live-page styler's row and section treatments, the escrow panel's
// colours and the live list's owner-drawn row menu.

#include <gtest/gtest.h>

#include "app/dialog_kit/dark_popup_menu.h"
#include "app/setting_keys.h"
#include "app/theme_palette.h"
#include "mainframe/chrome/styling_walkers.h"
#include "pages/frame/page_model.h"
#include "pages/theme/escrow_panel_style.h"
#include "pages/theme/page_palette.h"
#include "pages_test_support.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/check_box_ui.h"
#include "zov/uikit/edit_ui.h"
#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_container_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/popup_menu.h"
#include "zov/uikit/text_contrast.h"
#include "zov/uikit/vertical_layout_ui.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::pages {

using quorvel::net::kRunBacktest;
using quorvel::net::kRunLiveTrading;

namespace {

using namespace zov::uikit;

// Name and text are set before the control joins the parent, so it enters the tree complete. The
// typed pointer goes back to the test for its later assertions. An empty name leaves a control
// that can be told only by its place in the tree.
template <typename T>
T* Add(CContainerUI* parent, const std::string& name = {}, const std::string& text = {}) {
  auto* control = new T;
  control->SetName(name);
  control->SetText(text);
  parent->Add(control);
  return control;
}

// Many callers pass 0xFF010101 as a marker: a label still showing it after a styling pass was left
// alone, so the starting colour has to differ from the expected one.
CLabelUI* AddLabel(CContainerUI* parent, const std::string& text, uint32_t colour,
                   const std::string& name = {}) {
  auto* label = Add<CLabelUI>(parent, name, text);
  label->SetTextColor(colour);
  return label;
}

// A list of name/value rows, each a list element around a horizontal layout.
CListUI* AddRowList(CContainerUI* parent, const std::string& name,
                    const std::vector<std::pair<std::string, uint32_t>>& values) {
  auto* list = Add<CListUI>(parent, name);
  for (const auto& [text, colour] : values) {
    // The nesting is list element, then horizontal line, then name label and value label. RowLabel
    // walks exactly this shape, so the two have to change together.
    auto* row = new CListContainerElementUI;
    list->Add(row);
    auto* line = Add<CHorizontalLayoutUI>(row);
    // The name cell's starting colour is one no test expects, so a muted name can only come from
    // the styler.
    AddLabel(line, "名称", 0xFF123456);
    AddLabel(line, text, colour);
  }
  return list;
}

// Works only on lists built by AddRowList: the casts are used unchecked, so the row and its inner
// line have to exist. Cell 0 is the name, cell 1 the value.
CLabelUI* RowLabel(CListUI* list, int row, int cell) {
  auto* element = dynamic_cast<CContainerUI*>(list->GetItemAt(row));
  auto* line = dynamic_cast<CContainerUI*>(element->GetItemAt(0));
  return dynamic_cast<CLabelUI*>(line->GetItemAt(cell));
}

// Tests open the window, hang their own controls in it, run one styling pass and compare colours
// with the palette then in force.
class PanelStylingTest : public testing::PagesTest {
 protected:
  void TearDown() override {
    // The palette is selected apart from any window, as tests do before Open, so a test's skin
    // would carry over into the next one. It is put back while the frame still exists, since the
    // base class destroys it.
    quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
    testing::PagesTest::TearDown();
  }
  // A fresh column under the live page's strategy list, for controls the
  // skin leaves to other parts of the pages.
  CContainerUI* Scratch() {
    // Needs Open first, because the column is added to the parent of the live strategy list, which
    // places it inside the live page.
    auto* host = dynamic_cast<CContainerUI*>(Find("livetrading.strategy")->GetParent());
    return Add<CVerticalLayoutUI>(host, "test.scratch");
  }
  // The skin's own control of that name steps aside for the test's.
  void Displace(const std::string& name) {
    // Has to run before the test adds its own control of that name, or the lookup could rename
    // that one instead. For example "list_mid" becomes "list_mid.skin". A name the window does not
    // hold is ignored.
    if (CControlUI* control = Find(name)) control->SetName(name + ".skin");
  }
};

// Overview and metric rows: names muted, values in the title colour, but a
// rise or fall colour survives the skin change.
TEST_F(PanelStylingTest, OverviewAndMetricRowsKeepFigureColours) {
  Open();
  CContainerUI* scratch = Scratch();
  Displace("list_mid");
  Displace("list_center.backtest");
  // Rows 1 and 3 start in figure colours that have to survive; rows 0 and 2 start in a plain grey
  // that has to be replaced. Both lists get the same rows, so any difference afterwards comes from
  // the list's name.
  const std::vector<std::pair<std::string, uint32_t>> values = {
      {"总览", 0xFF888888}, {"+1.2%", 0xFF00B578}, {"10", 0xFF888888}, {"-3", 0xFFFE4949}};
  CListUI* overview = AddRowList(scratch, "list_mid", values);
  CListUI* metrics = AddRowList(scratch, "list_center.backtest", values);
  // The skin changes after the window was built, so the colours checked below have to come from
  // the styling pass that follows.
  quorvel::app::SelectThemePalette(1, quorvel::app::CurrentThemePalette());
  pages_->Theme().InitLivePageLayout();
  // Read after the palette was selected; taken earlier it would hold the colours of the skin the
  // window was opened in.
  const PagePalette p = CurrentPagePalette();

  auto* first_line =
      dynamic_cast<CContainerUI*>(dynamic_cast<CContainerUI*>(overview->GetItemAt(0))->GetItemAt(0));
  EXPECT_EQ(first_line->GetBkColor(), p.InputBackground);
  EXPECT_EQ(RowLabel(overview, 0, 0)->GetTextColor(), p.AccentColor);
  // Row 0 is left out because the overview treats it as a title row, with its name in the accent
  // colour. Of the rest, "10" moves from grey to the title colour, while "+1.2%" and "-3" keep
  // theirs.
  struct Case {
    int row;
    uint32_t value;
  } cases[] = {{1, 0xFF00B578}, {2, p.TitleTextColor}, {3, 0xFFFE4949}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(RowLabel(overview, c.row, 0)->GetTextColor(), p.SecondaryTextColor);
    EXPECT_EQ(RowLabel(overview, c.row, 1)->GetTextColor(), c.value);
    EXPECT_EQ(RowLabel(metrics, c.row, 0)->GetTextColor(), p.SecondaryTextColor);
    EXPECT_EQ(RowLabel(metrics, c.row, 1)->GetTextColor(), c.value);
  }
  // Metric rows have no title row: the first row is a plain metric.
  EXPECT_EQ(RowLabel(metrics, 0, 0)->GetTextColor(), p.SecondaryTextColor);
  EXPECT_EQ(RowLabel(metrics, 0, 1)->GetTextColor(), p.TitleTextColor);
}

// A backtest list's section header, the section bars and a chart panel:
// accent strips, check boxes by skin, fold buttons by what they fold.
TEST_F(PanelStylingTest, SectionHeadersBarsAndChartPanels) {
  // Each skin gets a window of its own, so the control pointers are local to one pass and end with
  // that pass's frame.
  for (int skin : {0, 2}) {
    SCOPED_TRACE(skin);
    quorvel::app::SelectThemePalette(skin, quorvel::app::CurrentThemePalette());
    Open();
    CContainerUI* scratch = Scratch();
    auto* section = Add<CVerticalLayoutUI>(scratch, "bt.section.test");
    auto* header = Add<CHorizontalLayoutUI>(section);
    auto* strip = Add<CVerticalLayoutUI>(header);
    strip->SetFixedWidth(3);
    auto* wide = Add<CVerticalLayoutUI>(header);
    // The same kind of child as the strip but 40 pixels wide instead of 3. Width tells them apart:
    // the narrow one takes the accent colour, this one has to keep its marker.
    wide->SetFixedWidth(40);
    wide->SetBkColor(0xFF010101);
    auto* check = Add<CCheckBoxUI>(header, "bt.pos.filter", "仅持仓");
    auto* toggle = Add<CButtonUI>(header, "bt.pos.toggle");
    auto* title = AddLabel(header, "持仓", 0xFF010101);
    // The live skin's positions list of the backtest page moves into the section.
    CControlUI* list = Find("list_positions.backtest");
    ASSERT_NE(list, nullptr);
    // The real list is moved, not copied, so the window still holds just one control of that name.
    ASSERT_TRUE(MoveControlToContainer(list, section));
    list->SetVisible(false);

    // The page's own section bars: the metrics folded, the equity chart open.
    auto* bar = dynamic_cast<CContainerUI*>(Find("bt.metrics.bar"));
    ASSERT_NE(bar, nullptr);
    // Relies on the skin placing the accent strip as the first child of the bar.
    CControlUI* bar_strip = bar->GetItemAt(0);
    auto* bar_toggle = dynamic_cast<CButtonUI*>(Find("bt.metrics.toggle"));
    auto* bar_title = dynamic_cast<CLabelUI*>(Find("bt.overview.title"));
    ASSERT_NE(bar_toggle, nullptr);
    ASSERT_NE(bar_title, nullptr);
    // Only the metrics are folded. The equity chart stays as Open left it, so one styling pass has
    // to produce both the fold_down and the fold_up image.
    pages_->backtest().SetBacktestPartShown("bt.overview.metrics", false);
    auto* equity_toggle = dynamic_cast<CButtonUI*>(Find("bt.equity.toggle"));
    ASSERT_NE(equity_toggle, nullptr);

    auto* chart = Add<CVerticalLayoutUI>(scratch, "lt.panel.plchart");
    auto* chart_head = Add<CHorizontalLayoutUI>(chart);
    auto* chart_strip = Add<CVerticalLayoutUI>(chart_head);
    // Two pixels here against three in the section header: both widths have to count as accent
    // strips.
    chart_strip->SetFixedWidth(2);
    auto* chart_title = AddLabel(chart_head, "收益曲线", 0xFF010101);

    auto* summary = Add<CHorizontalLayoutUI>(scratch, "lt.close.today.summary");
    // The three labels start in one colour and have to end in three: the caption in the accent
    // colour, the unnamed word muted, and the named count in the title colour.
    auto* summary_caption = AddLabel(summary, "汇总", 0xFF010101);
    auto* summary_word = AddLabel(summary, "笔数", 0xFF010101);
    auto* summary_value = AddLabel(summary, "3", 0xFF010101, "lt.close.today.count");

    pages_->Theme().InitLivePageLayout();
    const PagePalette p = CurrentPagePalette();
    // Skin 2 is the light one of the pair, and the conditional expectations below all turn on this
    // flag.
    const bool light = skin == 2;
    EXPECT_EQ(section->GetBkColor(), p.WindowBackground);
    EXPECT_EQ(header->GetBkColor(), p.InputBackground);
    EXPECT_EQ(header->GetBorderColor(), p.ControlBorder);
    EXPECT_EQ(strip->GetBkColor(), p.AccentColor);
    EXPECT_EQ(wide->GetBkColor(), 0xFF010101u);
    EXPECT_EQ(check->GetBkColor(), light ? p.WindowBackground : p.ControlBackground);
    // In the dark skin the box has the same fill ticked or not, and only the white text marks the
    // ticked state. In the light skin both fill and text change.
    EXPECT_EQ(check->GetSelectedBkColor(), light ? p.HoverBackground : p.ControlBackground);
    EXPECT_EQ(check->GetHotBkColor(), light ? p.HoverBackground : p.PressedBackground);
    EXPECT_EQ(check->GetTextColor(), light ? p.TitleTextColor : p.SecondaryTextColor);
    EXPECT_EQ(check->GetSelectedTextColor(), light ? p.AccentColor : 0xFFFFFFFFu);
    EXPECT_EQ(check->GetBorderColor(), p.ControlBorder);
    // The header's fill decides light or dark images; the hidden list reads folded.
    const std::string shade = IsLightBackground(p.InputBackground) ? "light" : "dark";
    // The whole attribute string is compared, quotes included. A folded part over a light fill
    // gives file='fold_down_light.png', over a dark fill file='fold_down_dark.png'.
    EXPECT_EQ(toggle->GetNormalImage(), "file='fold_down_" + shade + ".png'");
    EXPECT_EQ(title->GetTextColor(), p.TitleTextColor);

    EXPECT_EQ(bar->GetBkColor(), p.InputBackground);
    EXPECT_EQ(bar->GetBorderColor(), p.ControlBorder);
    EXPECT_EQ(bar_strip->GetBkColor(), p.AccentColor);
    EXPECT_EQ(bar_toggle->GetNormalImage(), "file='fold_down_" + shade + ".png'");
    EXPECT_EQ(bar_title->GetTextColor(), p.TitleTextColor);
    EXPECT_EQ(equity_toggle->GetNormalImage(), "file='fold_up_" + shade + ".png'");

    EXPECT_EQ(chart->GetBkColor(), p.PanelBackground);
    EXPECT_EQ(chart_head->GetBkColor(), p.InputBackground);
    EXPECT_EQ(chart_head->GetBorderColor(), p.ControlBorder);
    EXPECT_EQ(chart_strip->GetBkColor(), p.AccentColor);
    EXPECT_EQ(chart_title->GetTextColor(), p.TitleTextColor);

    EXPECT_EQ(summary->GetBkColor(), p.WindowBackground);
    EXPECT_EQ(summary_caption->GetTextColor(), p.AccentColor);
    EXPECT_EQ(summary_word->GetTextColor(), p.SecondaryTextColor);
    EXPECT_EQ(summary_value->GetTextColor(), p.TitleTextColor);
    // Drops this skin's window before the next palette is selected. Open on its own would release
    // the old frame only after constructing the new one. Until the next Open sets it again, pages_
    // must not be used.
    frame_.reset();
  }
}

// The date bar around an orders start date and the close buttons of open-hold rows.
TEST_F(PanelStylingTest, DateBarsAndOpenHoldCloseButtons) {
  Open();
  CContainerUI* scratch = Scratch();
  Displace("lt.orders.start_dt");
  Displace("list_open_holds");
  // Neither the bar nor its caption has a name, so the named start date edit inside is what marks
  // this layout as a date bar.
  auto* date_bar = Add<CHorizontalLayoutUI>(scratch);
  auto* caption = AddLabel(date_bar, "起始", 0xFF010101);
  auto* start = Add<CEditUI>(date_bar, "lt.orders.start_dt");
  start->SetTextColor(0xFF010101);
  auto* holds = Add<CListUI>(scratch, "list_open_holds");
  auto* row = new CListContainerElementUI;
  holds->Add(row);
  auto* cell = Add<CHorizontalLayoutUI>(row);
  auto* close = Add<CButtonUI>(cell, "lt.openhold.close.7");
  // Sits beside the close button with the same number at the end of its name, and differs only in
  // the word "detail". It has to keep its marker, which shows that being in an open-hold row is
  // not enough to be restyled.
  auto* other = Add<CButtonUI>(cell, "lt.openhold.detail.7");
  other->SetBkColor(0xFF010101);

  pages_->Theme().InitLivePageLayout();
  const PagePalette p = CurrentPagePalette();
  EXPECT_EQ(date_bar->GetBkColor(), p.InputBackground);
  EXPECT_EQ(date_bar->GetBorderColor(), p.ControlBorder);
  EXPECT_EQ(caption->GetTextColor(), p.SecondaryTextColor);
  EXPECT_EQ(start->GetTextColor(), p.TitleTextColor);  // the date edit itself: recipe J
  // A fixed fill, not a palette entry; the escrow ticket's buy button has the same one in the dark
  // skin.
  EXPECT_EQ(close->GetBkColor(), 0xFF2F2023u);
  EXPECT_EQ(close->GetTextColor(), p.RiseColor);
  EXPECT_EQ(other->GetBkColor(), 0xFF010101u);
}

// The escrow snapshot panel in the dark and light skins.
TEST_F(PanelStylingTest, EscrowPanelFollowsTheSkin) {
  for (int skin : {0, 2}) {
    SCOPED_TRACE(skin);
    quorvel::app::SelectThemePalette(skin, quorvel::app::CurrentThemePalette());
    Open();
    CContainerUI* scratch = Scratch();
    for (const char* name :
         {"panel.tradeescrow.snapshot", "te.snapshot.header", "te.snapshot.header.accent",
          "label.tradeescrow.snapshot.title", "label.tradeescrow.snapshot.time",
          "label.tradeescrow.snapshot.badge", "te.snapshot.funds", "label.tradeescrow.available",
          "label.tradeescrow.positionpl", "label.tradeescrow.balance", "label.tradeescrow.positionpl.other",
          "list.tradeescrow.positions", "te.order.form", "te.order.symbol", "te.order.side.buy",
          "te.order.position.3", "te.order.buy", "te.order.sell"}) {
      // These are the names the panel below uses, and they are freed before it is built so that
      // lookups reach the test's controls.
      Displace(name);
    }
    auto* panel = Add<CVerticalLayoutUI>(scratch, "panel.tradeescrow.snapshot");
    auto* header = Add<CHorizontalLayoutUI>(panel, "te.snapshot.header");
    auto* accent_strip = Add<CVerticalLayoutUI>(header, "te.snapshot.header.accent");
    auto* title = AddLabel(header, "账户快照", 0xFF010101, "label.tradeescrow.snapshot.title");
    auto* time = AddLabel(header, "--", 0xFF010101, "label.tradeescrow.snapshot.time");
    auto* badge = AddLabel(header, "CTP", 0xFF010101, "label.tradeescrow.snapshot.badge");
    auto* funds = Add<CHorizontalLayoutUI>(panel, "te.snapshot.funds");
    auto* card = Add<CVerticalLayoutUI>(funds);
    auto* card_caption = AddLabel(card, "可用资金", 0xFF010101);
    auto* available = AddLabel(card, "100.00", 0xFF010101, "label.tradeescrow.available");
    auto* pl = AddLabel(card, "+5.00", 0xFF00B578, "label.tradeescrow.positionpl");
    auto* balance = AddLabel(card, "200.00", 0xFF010101, "label.tradeescrow.balance");
    auto* pl_card = Add<CVerticalLayoutUI>(funds);
    // Its name merely begins with the profit label's name, so it does not count as the profit, and
    // its green has to give way to the text colour.
    auto* pl_muted = AddLabel(pl_card, "0.00", 0xFF39E365, "label.tradeescrow.positionpl.other");
    auto* positions = Add<CListUI>(panel, "list.tradeescrow.positions");
    // The labels sit directly on the list element, with no inner line, so RowLabel does not fit
    // here and the cell lambda below is used instead.
    for (uint32_t colour : {0xFFFE4949u, 0xFF888888u}) {
      auto* row = new CListContainerElementUI;
      positions->Add(row);
      AddLabel(row, "600000", 0xFF888888);
      AddLabel(row, "1.00", colour);
    }
    auto* form = Add<CVerticalLayoutUI>(panel, "te.order.form");
    auto* field_row = Add<CHorizontalLayoutUI>(form);
    // The row and its caption get a marker fill because the skins treat them differently: the dark
    // one clears both to 0, which is fully transparent, and the light one leaves them as they are.
    field_row->SetBkColor(0xFF010101);
    auto* code_caption = AddLabel(field_row, "代码", 0xFF010101);
    code_caption->SetBkColor(0xFF010101);
    auto* symbol = Add<CEditUI>(field_row, "te.order.symbol");
    auto* sides = Add<CHorizontalLayoutUI>(form);
    auto* buy_side = Add<COptionUI>(sides, "te.order.side.buy");
    auto* fraction = Add<COptionUI>(form, "te.order.position.3");
    auto* buy = Add<CButtonUI>(form, "te.order.buy");
    auto* sell = Add<CButtonUI>(form, "te.order.sell");

    pages_->Theme().InitLivePageLayout();
    const PagePalette p = CurrentPagePalette();
    const bool light = skin == 2;
    EXPECT_EQ(panel->GetBkColor(), light ? 0xFFFAFAFAu : p.InputBackground);
    EXPECT_EQ(header->GetBkColor(), light ? 0xFFF4EFE6u : 0xFF121820u);
    EXPECT_EQ(header->GetBorderColor(), light ? p.ControlBorder : 0xFF243040u);
    // The dark skin takes a fixed blue here in place of the palette's accent. The header strip,
    // the badge border and the available funds share it, so it is worked out once.
    const uint32_t accent = light ? p.AccentColor : 0xFF2D72B9u;
    EXPECT_EQ(accent_strip->GetBkColor(), accent);
    EXPECT_EQ(title->GetTextColor(), light ? p.TextColor : 0xFFE8EDF3u);
    EXPECT_EQ(time->GetTextColor(), p.MutedTextColor);
    EXPECT_EQ(badge->GetBkColor(), light ? 0xFFE8F3FFu : 0xFF1B374Du);
    EXPECT_EQ(badge->GetBorderColor(), accent);
    EXPECT_EQ(card->GetBkColor(), light ? 0xFFEFE6D8u : p.ControlBackground);
    EXPECT_EQ(card->GetBorderColor(), p.SeparatorColor);
    EXPECT_EQ(card_caption->GetTextColor(), p.SecondaryTextColor);
    EXPECT_EQ(available->GetTextColor(), accent);
    EXPECT_EQ(pl->GetTextColor(), 0xFF00B578u);  // a fall colour stays
    EXPECT_EQ(balance->GetTextColor(), p.TextColor);
    EXPECT_EQ(pl_muted->GetTextColor(), p.TextColor);  // a named label other than the profit
    // Snapshot rows: odd rows shaded, the red family becomes the skin's rise colour.
    EXPECT_EQ(positions->GetItemAt(0)->GetBkColor(), 0u);
    // Rows count from zero, so index 1, the second row, is the shaded one, and row 0 has no fill
    // of its own.
    EXPECT_EQ(positions->GetItemAt(1)->GetBkColor(), light ? 0xFFE4E7EBu : p.InputBackground);
    auto cell = [&](int row, int index) {
      return dynamic_cast<CLabelUI*>(
          dynamic_cast<CContainerUI*>(positions->GetItemAt(row))->GetItemAt(index));
    };
    // The list's 0xFFFE4949 is mapped to the palette's rise colour here, whereas the overview and
    // metric lists keep that same red unchanged.
    EXPECT_EQ(cell(0, 1)->GetTextColor(), p.RiseColor);
    EXPECT_EQ(cell(1, 1)->GetTextColor(), p.TextColor);
    EXPECT_EQ(cell(0, 0)->GetTextColor(), p.TextColor);
    // The ticket.
    EXPECT_EQ(form->GetBkColor(), p.WindowBackground);
    EXPECT_EQ(code_caption->GetTextColor(), p.TitleTextColor);
    EXPECT_EQ(code_caption->GetBkColor(), light ? 0xFF010101u : 0u);
    EXPECT_EQ(field_row->GetBkColor(), light ? 0xFF010101u : 0u);
    EXPECT_EQ(symbol->GetBkColor(), light ? 0xFFFFFFFFu : p.InputBackground);
    EXPECT_EQ(buy_side->GetSelectedBkColor(), 0xFFE04545u);
    EXPECT_EQ(buy_side->GetTextColor(), p.RiseColor);
    EXPECT_EQ(buy_side->GetBkColor(), light ? 0xFFFFFFFFu : p.WindowBackground);
    EXPECT_EQ(sides->GetBkColor(), p.WindowBackground);
    EXPECT_EQ(fraction->GetSelectedBkColor(), light ? p.AccentColor : 0xFFEE7621u);
    // Hovering shows the text in the colour that selecting would fill with. The two properties are
    // compared with each other, so this holds for the orange of the dark skin and the accent of
    // the light one.
    EXPECT_EQ(fraction->GetHotTextColor(), fraction->GetSelectedBkColor());
    EXPECT_EQ(buy->GetBkColor(), light ? 0xFFFFF1F0u : 0xFF2F2023u);
    EXPECT_EQ(sell->GetBkColor(), light ? 0xFFEAF6EEu : 0xFF1B3026u);
    EXPECT_EQ(sell->GetTextColor(), p.FallColor);
    frame_.reset();
  }
}

// The panels around universe lists and K-line views that still show a
// skin's background take the panel fill.
TEST_F(PanelStylingTest, PanelsAroundUniverseListsAndCharts) {
  Open();
  auto* root = dynamic_cast<CContainerUI*>(frame_->paint_manager().GetRoot());
  ASSERT_NE(root, nullptr);
  // Hung under the window's root, not in the live page as Scratch does, because ApplyListTheme has
  // to find these lists and charts by name outside that page too.
  CContainerUI* scratch = Add<CVerticalLayoutUI>(root, "test.scratch");
  auto* outer = Add<CVerticalLayoutUI>(scratch);
  outer->SetBkColor(0xFF1E1E1E);
  auto* panel = Add<CVerticalLayoutUI>(outer);
  auto* bar = Add<CHorizontalLayoutUI>(panel);
  // This marker is not a skin background, yet the bar is repainted because it lies in the panel
  // that holds the universe list. The chart holder below has the same colour and keeps it.
  bar->SetBkColor(0xFF010101);
  auto* button = Add<CButtonUI>(bar, "test.universe.add");
  auto* wrapper = Add<CVerticalLayoutUI>(panel);
  Add<CListUI>(wrapper, "universe_list.test");
  auto* chart_holder = Add<CHorizontalLayoutUI>(scratch);
  chart_holder->SetBkColor(0xFF010101);  // not a skin background: kept
  auto* chart = Add<CVerticalLayoutUI>(chart_holder, "klinechartsview.test");
  chart->SetBkColor(0xFFF3F5F7);

  pages_->theme().ApplyListTheme();
  const PagePalette p = CurrentPagePalette();
  EXPECT_EQ(panel->GetBkColor(), p.PanelBackground);
  EXPECT_EQ(bar->GetBkColor(), p.PanelBackground);
  EXPECT_EQ(wrapper->GetBkColor(), p.PanelBackground);
  EXPECT_EQ(outer->GetBkColor(), p.PanelBackground);  // an ancestor with a skin background
  // The panel fill stops at the containers: a button inside the repainted bar must not take it.
  EXPECT_NE(button->GetBkColor(), p.PanelBackground);
  EXPECT_EQ(chart->GetBkColor(), p.PanelBackground);
  EXPECT_EQ(chart_holder->GetBkColor(), 0xFF010101u);
}

// The live list's menu items are owner-drawn: the main window measures
// them (200 pixels for the widest) and the menu opens that wide.
// The captions of the live strategy list and of the stock pools read in every
// skin, opened in it or switched to it: at least 4.5:1 against what is behind them.
TEST_F(PanelStylingTest, StrategyAndPoolCaptionsStandOutInEverySkin) {
  struct Case {
    int opened_in;
    int shown_in;
  };
  // Three cases open and show the same skin; the last two cross between dark and light after the
  // window is built.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{0, 2}, Case{2, 0}}) {
    SCOPED_TRACE(::testing::Message() << "opened in " << c.opened_in << ", shown in " << c.shown_in);
    quorvel::app::SelectThemePalette(c.opened_in, quorvel::app::CurrentThemePalette());
    Open();
    // When both skins are the same nothing is rerun, so building the window alone has to give
    // readable captions.
    if (c.shown_in != c.opened_in) {
      // Selecting a palette does not restyle an open window by itself; the calls below do that for
      // the pages.
      quorvel::app::SelectThemePalette(c.shown_in, quorvel::app::CurrentThemePalette());
      // The pages' share of the skin change, in its order.
      auto& theme = pages_->Theme();
      theme.InitUniverseModeButtons();
      theme.InitKLineToolbars();
      theme.InitStrategyPageButtons();
      theme.InitStrategyLogToolbars();
      theme.InitOrderEntryPanels();
      theme.InitLiveCodeToolbar();
      theme.InitLivePageLayout();
      theme.ReapplyListColors();
    }
    int captions = 0;
    quorvel::mainframe::WalkControlTree(
        frame_->paint_manager().FindControl("main.root"), [&](CControlUI* control) {
          auto* label = dynamic_cast<CLabelUI*>(control);
          // A button passes the label cast as well, so it is ruled out separately. Returning true
          // keeps the walk going.
          if (label == nullptr || dynamic_cast<CButtonUI*>(control) != nullptr) return true;
          if (label->GetText() != "实盘策略" && label->GetText() != "股票池") return true;
          ++captions;
          const uint32_t behind = BackgroundBehind(*label, label->GetBkColor());
          EXPECT_GE(ContrastRatio(label->GetTextColor(), behind), 4.5)
              << label->GetText() << std::hex << " " << label->GetTextColor() << " on " << behind;
          return true;
        });
    // Guards against an empty pass: if the captions were renamed or the walk missed them, no
    // contrast would be checked and the loop would succeed.
    EXPECT_GE(captions, 3) << "the live list's caption and the live and backtest pools'";
  }
}

TEST_F(PanelStylingTest, RowMenuItemsAreMeasuredByTheMainWindow) {
  // Added before Open, because the list is expected to be filled as soon as the window exists,
  // with no refresh call.
  AddToContext(testing::MakeStrategy(71, kRunLiveTrading));
  Open();
  auto* list = dynamic_cast<CListUI*>(Find("livetrading.strategy"));
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->GetCount(), 0);
  std::vector<UINT> flags;
  RECT shown{};
  // The runner stands in for the code that shows the menu, which gives the test the menu handle.
  // It captures locals by reference and so may run only while this test body is active.
  pages_->lists().SetRowMenuRunner([&](HMENU menu, int x, int y, HWND owner) -> UINT {
    for (UINT id : {5201u, 5202u, 5203u}) flags.push_back(GetMenuState(menu, id));
    // ShowPopupMenu returns only once the menu is closed, so the handler has to be installed
    // beforehand. It runs while the menu waits, records the window's size and then presses Escape;
    // without the key press the call would not return.
    host_.SetIdleHandler([&] {
      if (HWND popup = OpenPopupMenuWindow()) {
        shown = CWindowWnd::FromHandle(popup)->GetWindowRect();
        host_.KeyDown(popup, VK_ESCAPE);
      }
    });
    const UINT chosen = ShowPopupMenu(menu, x, y, owner);
    // The handler refers to this call's locals, so it is removed before they go out of scope.
    host_.SetIdleHandler(nullptr);
    return chosen;
  });
  EXPECT_TRUE(pages_->StrategyLists().ShowStrategyRowMenu(
      dynamic_cast<CContainerUI*>(list->GetItemAt(0))->GetItemAt(0)));
  // Each run of the runner adds three entries, so a count of three also proves that the menu was
  // shown exactly once.
  ASSERT_EQ(flags.size(), 3u);
  for (UINT f : flags) EXPECT_NE(f & MF_OWNERDRAW, 0u);
  // Lower bounds, which leave room for the popup's frame: 200 pixels for the widest item, and 84
  // in height for three items of 28.
  EXPECT_GE(shown.right - shown.left, 200);
  EXPECT_GE(shown.bottom - shown.top, 3 * 28);
}

// The replay-speed menu of the backtest page, as the dark popup paints it:
// every item's row carries its text (the popup draws no plain string items).
TEST_F(PanelStylingTest, ReplaySpeedMenuPaintsEveryItem) {
  Open();
  std::vector<int> inked;  // per item row: pixels away from the row's background
  int rows = 0;
  pages_->lists().SetRowMenuRunner([&](HMENU menu, int x, int y, HWND owner) -> UINT {
    rows = GetMenuItemCount(menu);
    host_.SetIdleHandler([&] {
      HWND popup = OpenPopupMenuWindow();
      // The idle handler can run again before the popup has gone; once the rows are measured,
      // later calls do nothing.
      if (popup == nullptr || !inked.empty()) return;
      const zov::canvas::Surface& shot = CPaintManagerUI::FromWindow(popup)->RenderFull();
      // Two pixels come off for the top and bottom border, and the rest is shared equally among
      // the items. A popup 170 pixels high with 6 items gives 168 / 6 = 28. The max avoids a
      // division by zero for an empty menu.
      const int row_height = (shot.height() - 2) / std::max(rows, 1);
      for (int row = 0; row < rows; ++row) {
        const int top = 1 + row * row_height;
        // The sample is taken near the right edge, just below the top of the row, where no item
        // text is expected, so each row is compared with its own background.
        const auto background = shot.PixelAt(shot.width() - 4, top + 2);
        int count = 0;
        for (int py = top + 1; py < top + row_height - 1; ++py) {
          for (int px = 4; px < shot.width() - 4; ++px) count += shot.PixelAt(px, py) != background ? 1 : 0;
        }
        inked.push_back(count);
      }
      host_.KeyDown(popup, VK_ESCAPE);
    });
    const UINT chosen = quorvel::app::ShowDarkPopupMenu(menu, x, y, owner);
    host_.SetIdleHandler(nullptr);
    return chosen;
  });
  pages_->Backtest().ShowReplaySpeedMenu(Find("bt.ticks_per_sec"));
  // Checked first, since the row height and the number of measurements both follow from this
  // count.
  ASSERT_EQ(rows, 6);
  ASSERT_EQ(inked.size(), 6u);
  for (size_t row = 0; row < inked.size(); ++row) EXPECT_GT(inked[row], 20) << "item " << row << " is blank";
}

// What the pages ask of the market watch's K-line views.
class RecordingMarket final : public quorvel::mainframe::IMarketWatchController {
 public:
  // Writes into the caller's vector, so the test can still read and clear the calls after handing
  // the controller to the frame.
  explicit RecordingMarket(std::vector<std::string>& calls) : calls_(calls) {}
  void InitPeriodSwitch(const std::string& toolbar, bool compact) override {
    // The tests compare these strings exactly, for example "period kline.toolbar.livetrading
    // compact", so a change in wording or spacing breaks them.
    calls_.push_back("period " + toolbar + (compact ? " compact" : " normal"));
  }
  void ActivateKLineView(const std::string& view, const std::string& symbol) override {
    calls_.push_back("view " + view + " " + symbol);
  }
  void RefreshLiveOpenCloseLinks() override { calls_.push_back("links"); }

 private:
  std::vector<std::string>& calls_;
};

// Answers only the universe query; the other calls return false or zero, or leave their output
// untouched.
class FixedUniverse final : public quorvel::mainframe::IResultDataCenter {
 public:
  explicit FixedUniverse(std::vector<std::string> symbols) : symbols_(std::move(symbols)) {}
  bool GetStrategyBalance(int32_t, std::shared_ptr<T_Balance>&) override { return false; }
  bool GetStrategyUniverse(int32_t, std::vector<std::string>& symbols) override {
    // Replaces whatever the caller's vector held and reports success even for an empty universe,
    // so the fallback to the strategy's code has to go by the empty list, not by the return value.
    symbols = symbols_;
    return true;
  }
  void GetBacktestOrders(int32_t, std::vector<Py_StrategyOrderPtr>&) override {}
  void GetBacktestCloseOrders(int32_t, std::vector<std::shared_ptr<T_Hold>>&) override {}
  void GetBacktestPositions(int32_t, std::vector<std::shared_ptr<T_Position>>&) override {}
  bool GetBacktestBalance(int32_t, std::shared_ptr<T_Balance>&) override { return false; }
  int GetBacktestReturns(int32_t, std::vector<DailyPlEntry>&, double*) override { return 0; }

 private:
  std::vector<std::string> symbols_;
};

// The backtest view takes the strategy's first universe symbol, else the one
// its code names; the K-line toolbars' period switches follow the screen layout.
TEST_F(PanelStylingTest, KLineViewsTakeTheStrategysSymbolAndPeriodsFollowTheLayout) {
  auto strategy = testing::MakeStrategy(81, kRunBacktest);
  // The code names its symbol as 600519.SH while the view is asked for sh600519, so the second
  // case also covers the change from suffix to prefix form.
  strategy->python_code = "def on_init(context):\n    set_universe(['600519.SH'])\n";
  AddToContext(strategy);
  {
    // AddToContext takes this same lock itself, so it is called before this block and not inside
    // it.
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->current_backtest_id = 81;
  }
  Open();
  std::vector<std::string> calls;
  // Installed after Open, so requests made while the window was being built are not in the log.
  frame_->state().market = std::make_unique<RecordingMarket>(calls);

  struct Case {
    std::vector<std::string> universe;
    std::string shown;
  } cases[] = {{{"sz000001", "sz000002"}, "view klinechartsview.backtest sz000001"},
               {{}, "view klinechartsview.backtest sh600519"}};
  for (const Case& c : cases) {
    // Cleared before the data centre is exchanged, so the single expected entry covers that step
    // and both page switches. The second case starts with the backtest page already showing and
    // still has to ask for its view.
    calls.clear();
    pages_->SetDataCenter(std::make_unique<FixedUniverse>(c.universe));
    frame_->SwitchTopPage(kTopPageStrategy);
    frame_->SwitchStrategyPage(kPageBacktest);
    EXPECT_EQ(calls, std::vector<std::string>{c.shown});
  }

  calls.clear();
  // Written straight into the in-memory store, so nothing happens until ApplyScreenLayout reads
  // it. The value "1" has to give the compact form.
  settings_.values[quorvel::app::kSettingScreenLayoutMode] = "1";
  pages_->ApplyScreenLayout();
  // One call for each of six toolbars; only the first and last are pinned, the live page's and the
  // paper trading page's.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls.front(), "period kline.toolbar.livetrading compact");
  EXPECT_EQ(calls.back(), "period kline.toolbar.papertrading compact");
}

// The market watch draws the live page's open-close links from the closes
// the pages hold: today's, and the history query's once its toggle is on.
TEST_F(PanelStylingTest, OpenCloseLinksAskTheMarketWatchWithThePagesCloses) {
  Open();
  std::vector<std::string> calls;
  frame_->state().market = std::make_unique<RecordingMarket>(calls);
  auto today = std::make_shared<T_Hold>();
  today->symbol = "sh600519";
  auto earlier = std::make_shared<T_Hold>();
  earlier->symbol = "sz000001";
  // The holds go directly into the maps the pages keep, one in each, so no query is needed and
  // each result below can come from only one of them.
  pages_->trade_lists().today_closes[1] = today;
  pages_->trade_lists().history_closes[2] = earlier;

  EXPECT_FALSE(pages_->Trading().LiveHistoryLinesShown());
  pages_->trade_lists().open_close_links = true;
  EXPECT_TRUE(pages_->Trading().LiveHistoryLinesShown());
  // The argument chooses the map: false for today's closes, true for the history. Shared pointers
  // compare by address, so the result has to hold the very same objects, not copies.
  EXPECT_EQ(pages_->Trading().LiveClosePositions(false), std::vector<std::shared_ptr<T_Hold>>{today});
  EXPECT_EQ(pages_->Trading().LiveClosePositions(true), std::vector<std::shared_ptr<T_Hold>>{earlier});

  // The request carries no data, so a market watch has to fetch the closes back through the
  // accessors checked above.
  pages_->Trading().RefreshLiveOpenCloseLinks();
  EXPECT_EQ(calls, std::vector<std::string>{"links"});
}

}  // namespace
}  // namespace quorvel::pages
