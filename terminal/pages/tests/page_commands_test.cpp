// The main window's page commands through its seam on the real pages:
// panel switches, strategy-list folds, side panels, history toggles,
// deletion without a selection and the universe buttons.

#include <gtest/gtest.h>

#include "app/setting_keys.h"
#include "pages/frame/page_model.h"
#include "pages/theme/page_palette.h"
#include "pages_test_support.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/vertical_layout_ui.h"

namespace quorvel::pages {

using quorvel::net::kRunLiveTrading;

namespace {

using namespace zov::uikit;

// Each test calls Open() before it touches the pages, because seam() and Find() work on the window
// that Open() builds. Commands go in through seam(), the interface the main window itself holds,
// while results are read from pages_, the named controls, the recorded settings and the recorded
// dialogs.
class PageCommandsTest : public testing::PagesTest {
 protected:
  quorvel::mainframe::IStrategyPagesController& seam() { return *frame_->state().pages; }
  // Hangs a new named control on a parent, so a test can build a small tree inside the real
  // window. The parent must be a container, as the cast result is used at once. The control is
  // handed over as a raw pointer that the test does not delete; the pointer returned is for
  // reading and styling.
  template <typename T>
  T* Add(CControlUI* parent, const std::string& name) {
    auto* control = new T;
    control->SetName(name);
    dynamic_cast<CContainerUI*>(parent)->Add(control);
    return control;
  }
  // A page container to hang test-only controls on.
  CContainerUI* Holder() { return dynamic_cast<CContainerUI*>(Find("bt.page")); }
};

// Folding swaps the column between its body and a narrow rail. The test follows one width through
// that swap: 450 is stored on the fold and comes back on the unfold, and a column too narrow to be
// worth keeping does not replace it.
TEST_F(PageCommandsTest, LiveStrategyListFoldRemembersItsWidth) {
  Open();
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageLive);
  // The live page's own column, body, rail and buttons.
  CControlUI* column = Find("lt.strategylist.column");
  CControlUI* body = Find("lt.strategy.body");
  CControlUI* rail = Find("lt.strategy.rail");
  auto* toggle = dynamic_cast<CButtonUI*>(Find("lt.strategy.toggle"));
  ASSERT_NE(column, nullptr);
  ASSERT_NE(body, nullptr);
  ASSERT_NE(rail, nullptr);
  ASSERT_NE(toggle, nullptr);
  ASSERT_NE(Find("lt.strategy.expand"), nullptr);
  EXPECT_TRUE(body->IsVisible());
  EXPECT_FALSE(rail->IsVisible());

  // 450 wide: folding stores 450, unfolding restores it.
  column->SetPos(RECT{0, 0, 450, 600});
  seam().PageFrame().FoldStrategyList(kPageLive);
  EXPECT_FALSE(body->IsVisible());
  EXPECT_TRUE(rail->IsVisible());
  // While folded, both the fixed and the maximum width are 32, so the column cannot be wider than
  // the rail. The unfold must therefore write the limits back as well as the width: a maximum left
  // at 32 would contradict the restored 450.
  EXPECT_EQ(column->GetFixedWidth(), 32);
  EXPECT_EQ(column->GetMaxWidth(), 32);
  EXPECT_NE(toggle->GetNormalImage(), "");
  seam().PageFrame().FoldStrategyList(kPageLive);
  EXPECT_TRUE(body->IsVisible());
  EXPECT_FALSE(rail->IsVisible());
  EXPECT_EQ(column->GetFixedWidth(), 450);
  // The live column can be resized between 380 and 560, and the remembered 450 lies inside that
  // range.
  EXPECT_EQ(column->GetMinWidth(), 380);
  EXPECT_EQ(column->GetMaxWidth(), 560);

  // 60 wide with a fixed width of 70: nothing new is remembered.
  column->SetPos(RECT{0, 0, 60, 600});
  column->SetFixedWidth(70);
  // The first call folds and the second unfolds. Neither the measured 60 nor the fixed 70 is taken
  // as the user's width, so the 450 stored earlier survives this round trip.
  seam().PageFrame().FoldStrategyList(kPageLive);
  seam().PageFrame().FoldStrategyList(kPageLive);
  EXPECT_EQ(column->GetFixedWidth(), 450);

  // The buttons reach the fold through the main window's click chain.
  frame_->paint_manager().SendNotify(toggle, DUI_MSGTYPE_CLICK);
  // The four direct calls above left the list open, so one click on the toggle closes it and the
  // expand button opens it again.
  EXPECT_FALSE(body->IsVisible());
  frame_->paint_manager().SendNotify(Find("lt.strategy.expand"), DUI_MSGTYPE_CLICK);
  EXPECT_TRUE(body->IsVisible());

  // A page without its rail folds nothing.
  seam().PageFrame().FoldStrategyList(kPageBacktest);
  // Nothing is asserted after these two calls: it is enough that they return, one for a page
  // without a rail and one for a number outside the strategy pages.
  seam().PageFrame().FoldStrategyList(7);
}

// The paper page folds by the same rule as the live page but has other limits. With no stored
// width the unfold takes 380 as a fixed width and leaves the range open, 0 to 9999, where the live
// column comes back with 380 to 560.
TEST_F(PageCommandsTest, FirstUnfoldWithoutARememberedWidthTakesTheDefault) {
  Open();
  CControlUI* column = Find("pt.strategylist.column");
  ASSERT_NE(column, nullptr);
  CControlUI* body = Find("pt.strategy.body");
  ASSERT_NE(body, nullptr);
  // Folded while its page is hidden (nothing laid out, no width to remember),
  // then unfolded: the default width.
  seam().PageFrame().FoldStrategyList(kPagePaper);
  EXPECT_FALSE(body->IsVisible());
  EXPECT_EQ(column->GetFixedWidth(), 32);
  seam().PageFrame().FoldStrategyList(kPagePaper);
  EXPECT_EQ(column->GetFixedWidth(), 380);
  EXPECT_EQ(column->GetMinWidth(), 0);
  EXPECT_EQ(column->GetMaxWidth(), 9999);
}

// Each row builds its own wrapper, panel and switch under the names the command looks up, then
// flips the panel twice. The wiring has to run after the controls are added, or the new switch has
// no route when TogglePanel is called with its name.
TEST_F(PageCommandsTest, StockSelectionSidePanelsSwitchAndRememberTheirKeys) {
  Open();
  struct Case {
    const char* button;
    const char* wrapper;
    const char* panel;
    int key;
    int max_width;
  } cases[] = {
      {"ss.switch.universe", "ss.universe.wrapper", "ss.universe.panel",
       quorvel::app::kSettingStockSelectionUniverseVisible, 400},
      {"ss.switch.handicap", "ss.handicap.wrapper", "handicap_info.stockselection",
       quorvel::app::kSettingStockSelectionHandicapVisible, 340},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.button);
    auto* wrapper = Add<CHorizontalLayoutUI>(Holder(), row.wrapper);
    auto* panel = Add<CVerticalLayoutUI>(wrapper, row.panel);
    auto* button = Add<CButtonUI>(wrapper, row.button);
    pages_->PageFrame().InitPageWiring();  // the switch's route is registered on the first wiring

    // The new panel starts visible, so the first toggle hides it. The wrapper shrinks to 22
    // pixels, enough for the switch itself, and \"0\" is stored. Reading the settings map with []
    // yields an empty string for a key not written, so a missing write fails the comparison.
    seam().PageFrame().TogglePanel(row.button);
    EXPECT_FALSE(panel->IsVisible());
    EXPECT_EQ(wrapper->GetFixedWidth(), 22);
    EXPECT_EQ(button->GetText(), "▶");
    EXPECT_EQ(settings_.values[row.key], "0");

    seam().PageFrame().TogglePanel(row.button);
    EXPECT_TRUE(panel->IsVisible());
    // A fixed width of 0 hands the size back to the layout, and the maximum width then caps it:
    // 400 for the universe panel, 340 for the handicap panel.
    EXPECT_EQ(wrapper->GetFixedWidth(), 0);
    EXPECT_EQ(wrapper->GetMaxWidth(), row.max_width);
    EXPECT_EQ(button->GetText(), "◀");
    EXPECT_EQ(settings_.values[row.key], "1");
  }
  // An unknown switch does nothing.
  seam().PageFrame().TogglePanel("ss.switch.none");
}

TEST_F(PageCommandsTest, BacktestSectionTogglesFoldTheirSection) {
  // The setting must be in place before Open(). In the compact layout, mode \"1\", the order list
  // starts folded, and the check below that its body is visible would fail.
  settings_.values[quorvel::app::kSettingScreenLayoutMode] = "0";
  Open();
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageBacktest);
  CControlUI* body = Find("list_orders.backtest");
  CControlUI* section = Find("bt.section.orders");
  ASSERT_NE(body, nullptr);
  ASSERT_NE(section, nullptr);
  ASSERT_TRUE(body->IsVisible());
  seam().PageFrame().TogglePanel("bt.orders.toggle");
  EXPECT_FALSE(body->IsVisible());
  // A folded section keeps 30 pixels, the height of its header, so its toggle stays within reach.
  EXPECT_EQ(section->GetFixedHeight(), 30);
  seam().PageFrame().TogglePanel("bt.orders.toggle");
  EXPECT_TRUE(body->IsVisible());

  // Maximise hides the equity panel, restore shows it.
  CControlUI* equity = Find("bt.equity.panel");
  ASSERT_NE(equity, nullptr);
  // Maximise and restore are two separate commands, not one that flips: each names the state it
  // leads to.
  seam().PageFrame().TogglePanel("bt.kline.maximize");
  EXPECT_FALSE(equity->IsVisible());
  seam().PageFrame().TogglePanel("bt.kline.restore");
  EXPECT_TRUE(equity->IsVisible());
}

TEST_F(PageCommandsTest, HistoryTogglesTakeTheMainWindowsFlag) {
  Open();
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageLive);
  // These commands take the wanted state as an argument instead of flipping their own, so the main
  // window's flag decides and the pages follow. The button's text names what the next click does:
  // it offers to hide the markers while they are shown.
  seam().Trading().ToggleOrderMarkers(true);
  EXPECT_TRUE(pages_->trade_lists().history_markers);
  EXPECT_EQ(Find("lt.orders.history_markers")->GetText(), "隐藏标记");
  seam().Trading().ToggleOpenCloseLinks(true);
  EXPECT_TRUE(seam().Trading().LiveHistoryLinesShown());
  seam().Trading().ToggleOrderMarkers(false);
  seam().Trading().ToggleOpenCloseLinks(false);
  EXPECT_EQ(Find("lt.orders.history_markers")->GetText(), "显示标记");
  EXPECT_FALSE(seam().Trading().LiveHistoryLinesShown());

  // The chain flips once per click (the button sits in the hidden history tab).
  CControlUI* button = Find("lt.orders.history_markers");
  frame_->paint_manager().SendNotify(button, DUI_MSGTYPE_CLICK);
  // The main window flips its own flag and passes the new value to the pages, so both must agree
  // after the click. A click handled twice would leave the flag false here.
  EXPECT_TRUE(frame_->state().history_order_markers);
  EXPECT_TRUE(pages_->trade_lists().history_markers);
  frame_->paint_manager().SendNotify(button, DUI_MSGTYPE_CLICK);
  EXPECT_FALSE(pages_->trade_lists().history_markers);
}

// With nothing selected there is no strategy to ask about, so none of the five page buttons may
// open a confirmation, and \"delete.none\", which belongs to no page, is ignored. The recorded
// message boxes are checked once, after all six calls.
TEST_F(PageCommandsTest, DeletionWithoutASelectionAsksNothingAndUnknownButtonsDoNothing) {
  Open();
  for (const char* name : {"delete.research", "delete.backtest", "delete.papertrading", "delete.livetrading",
                           "delete.stockselection", "delete.none"}) {
    seam().StrategyLists().ConfirmDeleteStrategy(name);
  }
  EXPECT_TRUE(dialogs_.message_boxes().empty());
}

TEST_F(PageCommandsTest, UniverseModeButtonsReachThePages) {
  Open();
  // The \"zndp\" button sets mode 1 and the \"pool\" button mode 0. The unknown name at the end
  // comes while the mode is 0 and must leave it there.
  seam().Trading().EditStockPool("lt.universe.mode.zndp");
  EXPECT_EQ(pages_->page_state().live_universe_mode, 1);
  seam().Trading().EditStockPool("lt.universe.mode.pool");
  EXPECT_EQ(pages_->page_state().live_universe_mode, 0);
  seam().Trading().EditStockPool("lt.universe.unknown");
  EXPECT_EQ(pages_->page_state().live_universe_mode, 0);
}

// Repainting a trade cell keeps its meaning, not its colour: the listed reds become the palette's
// rise colour and the listed greens its fall colour. Grey and 0 become the text colour. The
// palette's own rise and fall colours map to themselves, so a second pass over the same cell does
// not lose its sign.
TEST(SkinPassTest, TradeCellsKeepTheirSignByFamily) {
  // The palette values are made up and differ from the real skins' reds and greens, so a result
  // can come from this palette alone.
  PagePalette p{};
  p.RiseColor = 0xFF112233;
  p.FallColor = 0xFF223344;
  p.TextColor = 0xFFEEEEEE;
  struct Case {
    uint32_t before, after;
  } cases[] = {
      {0xFFFE4949, 0xFF112233}, {0xFFE53935, 0xFF112233}, {0xFFFF5C5C, 0xFF112233}, {0xFFF04340, 0xFF112233},
      {0xFF3BC85D, 0xFF223344}, {0xFF00B578, 0xFF223344}, {0xFF39E365, 0xFF223344}, {0xFF1FA045, 0xFF223344},
      {0xFF112233, 0xFF112233}, {0xFF223344, 0xFF223344}, {0xFF808080, 0xFFEEEEEE}, {0, 0xFFEEEEEE},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.before);
    EXPECT_EQ(RecolorTradeCell(row.before, p), row.after);
  }
}

TEST_F(PageCommandsTest, SkinChangeRecoloursListsAndTheKLinePanel) {
  // The strategy goes into the context before Open(), which fills its row labels. With 1000 at the
  // start and 900 now it stands at a loss of 100, so its extra label must end in the fall colour.
  auto running = testing::MakeStrategy(41, kRunLiveTrading, 0, 1);
  running->init_cash = 1000;
  running->total_assets = 900;
  AddToContext(running);
  Open();
  const PagePalette p = CurrentPagePalette();
  auto* orders = dynamic_cast<CListUI*>(Find("list_orders.papertrading"));
  ASSERT_NE(orders, nullptr);
  auto* row = new CListHBoxElementUI;
  orders->Add(row);
  auto add_label = [&](uint32_t colour) {
    auto* label = new CLabelUI;
    label->SetTextColor(colour);
    row->Add(label);
    return label;
  };
  // The three labels stand for a red, a green and a colour from neither family, which have to end
  // as rise, fall and plain text.
  CLabelUI* red = add_label(0xFFE53935);
  CLabelUI* green = add_label(0xFF00B578);
  CLabelUI* plain = add_label(0xFF123456);
  ASSERT_NE(running->row_status_label, nullptr);
  ASSERT_NE(running->row_extra, nullptr);
  // This colour belongs to neither family, and the trade-cell rule would turn it into the text
  // colour. Ending in the rise colour shows that the status label is coloured from the strategy's
  // running state, not from the colour it had before.
  static_cast<CLabelUI*>(running->row_status_label)->SetTextColor(0xFF010101);

  seam().Theme().ReapplyListColors();
  EXPECT_EQ(red->GetTextColor(), p.RiseColor);
  EXPECT_EQ(green->GetTextColor(), p.FallColor);
  EXPECT_EQ(plain->GetTextColor(), p.TextColor);
  EXPECT_EQ(static_cast<CLabelUI*>(running->row_status_label)->GetTextColor(), p.RiseColor);
  EXPECT_EQ(static_cast<CLabelUI*>(running->row_extra)->GetTextColor(), p.FallColor);

  seam().Theme().InitKLineToolbars();
  ASSERT_NE(Find("bt.kline.query"), nullptr);
  EXPECT_EQ(Find("bt.kline.query")->GetBkColor(), PrimaryButtonColor(p));
  EXPECT_EQ(Find("kline.toolbar.backtest")->GetBkColor(), p.WindowBackground);
  seam().Theme().InitLiveCodeToolbar();
  seam().Theme().InitUniverseModeButtons();
  seam().Logs().OnLogViewScroll(Find("bt.kline.query"));  // not a log view: nothing
  seam().Logs().OnLogViewScroll(Find("label.stgylog.livetrading"));
}

TEST_F(PageCommandsTest, PlaceControlsInRowSkipsMissingNamesAndMovesTheRest) {
  Open();
  auto* row = Add<CHorizontalLayoutUI>(Holder(), "test.row");
  auto* other = Add<CHorizontalLayoutUI>(Holder(), "test.other");
  auto* a = Add<CButtonUI>(row, "test.a");
  auto* b = Add<CButtonUI>(row, "test.b");
  auto* c = Add<CButtonUI>(other, "test.c");
  c->SetVisible(false);
  // The missing name is skipped without leaving a gap and is not counted, so the result is 2. The
  // row began as a, b and ends as c, b, a: named controls take the front in the order given, and a
  // control not named moves behind them.
  EXPECT_EQ(PlaceControlsInRow(row, frame_->paint_manager(), {"test.missing", "test.c", "test.b"}), 2);
  ASSERT_EQ(row->GetCount(), 3);
  EXPECT_EQ(row->GetItemAt(0), c);
  EXPECT_EQ(row->GetItemAt(1), b);
  EXPECT_EQ(row->GetItemAt(2), a);
  // Placing a control also shows it: c was hidden before the call. It has left its old container
  // as well, whose count drops to 0.
  EXPECT_TRUE(c->IsVisible());
  EXPECT_EQ(other->GetCount(), 0);
  // A negative index is refused and moves nothing. An index past the end is accepted: 9 in the
  // empty container puts the button at the end.
  EXPECT_FALSE(MoveControlToContainerIndex(a, other, -1));
  EXPECT_TRUE(MoveControlToContainerIndex(a, other, 9));
  EXPECT_EQ(a->GetParent(), other);
}

TEST_F(PageCommandsTest, BacktestCodeToolbarKeepsTheRunRowAndTakesAWorkspaceRowWhenCompact) {
  settings_.values[quorvel::app::kSettingScreenLayoutMode] = "1";
  Open();
  // Gives the name of the row a control sits in. A control that is missing or has no parent yields
  // an empty name, so the comparison fails with a readable message instead of a crash.
  auto parent_name = [&](const char* name) {
    CControlUI* control = Find(name);
    return control != nullptr && control->GetParent() != nullptr ? control->GetParent()->GetName() : "";
  };
  EXPECT_EQ(parent_name("bt.backtest.code"), "bt.code.row.run");
  EXPECT_EQ(parent_name("bt.copy.code"), "bt.code.row.file");
  EXPECT_EQ(parent_name("bt.export.workspace"), "bt.code.row.workspace");
  EXPECT_EQ(parent_name("bt.log.tools"), "bt.log.row.tools");
  // Four rows of 26, three gaps of 2 and 4 more pixels make 114. The normal layout below has one
  // row fewer: 3 * 26 + 2 * 2 + 4 = 86.
  EXPECT_EQ(Find("bt.code.toolbar")->GetFixedHeight(), 4 * 26 + 3 * 2 + 4);
  EXPECT_EQ(Find("bt.code.row.run")->GetFixedHeight(), 26);
  EXPECT_EQ(Find("bt.log.toolbar")->GetFixedHeight(), 52);
  // The short caption fits the 40 pixels it has here; the normal layout goes back to the full
  // wording.
  EXPECT_EQ(Find("bt.lbl.cash")->GetText(), "资金");
  EXPECT_EQ(Find("bt.lbl.cash")->GetFixedWidth(), 40);
  EXPECT_EQ(Find("window.stgycode")->GetMinWidth(), 468);

  // The same window changes layout without being opened again, so every control moved for the
  // compact layout has to find its way back to its normal row.
  settings_.values[quorvel::app::kSettingScreenLayoutMode] = "0";
  pages_->ApplyScreenLayout();
  // The run commands keep a row of their own: with the files they do not
  // fit the code panel's 800 pixels.
  EXPECT_EQ(parent_name("bt.backtest.code"), "bt.code.row.run");
  EXPECT_EQ(parent_name("bt.export.workspace"), "bt.code.row.file");
  EXPECT_EQ(parent_name("bt.copy.code"), "bt.code.tools");
  EXPECT_EQ(parent_name("bt.log.tools"), "bt.log.row.title");
  auto* run = dynamic_cast<CContainerUI*>(Find("bt.code.row.run"));
  // The parent alone is not enough: the button must also come back to its place in the row, index
  // 9, after the move between layouts.
  EXPECT_EQ(run->GetItemIndex(Find("bt.backtest.code")), 9);
  EXPECT_EQ(Find("bt.code.toolbar")->GetFixedHeight(), 3 * 26 + 2 * 2 + 4);
  EXPECT_EQ(Find("bt.code.row.run")->GetFixedHeight(), 26);
  // The workspace button has gone back to the file row, so its compact row is hidden and is left
  // out of the toolbar height above.
  EXPECT_FALSE(Find("bt.code.row.workspace")->IsVisible());
  EXPECT_EQ(Find("bt.log.toolbar")->GetFixedHeight(), 26);
  EXPECT_EQ(Find("bt.lbl.cash")->GetText(), "初始资金:");
  EXPECT_EQ(Find("bt.init_cash")->GetFixedWidth(), 100);
  EXPECT_EQ(Find("window.stgycode")->GetMinWidth(), 0);
}

}  // namespace
}  // namespace quorvel::pages
