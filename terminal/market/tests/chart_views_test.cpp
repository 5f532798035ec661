// The chart views' values: view keys, the grid table, the indicator codes
// and the per-layout indicator and formula texts.
#include "market/chart_views.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "market/layout_sections.h"

namespace quorvel::market {
namespace {

// The third column matters in the rows with top 5 and the second in those with top 6. A
// combination with no view, such as market 2 under top 5 or strategy 9 under top 6, gives an empty
// key.
TEST(ChartViewsTest, ViewKeysAndToolbars) {
  struct Row {
    int top, strategy, market;
    const char* key;
    const char* toolbar;
  };
  const Row rows[] = {
      {5, 0, 0, "stocks", "indicator_toolbar_stocks"},
      {5, 0, 1, "stocks.hk", "indicator_toolbar_stocks_hk"},
      {5, 0, 3, "futures", "indicator_toolbar_futures"},
      {5, 0, 5, "foreign", "indicator_toolbar_foreign"},
      {5, 0, 2, "", ""},
      {2, 0, 0, "watchlist", "indicator_toolbar_watchlist"},
      {7, 0, 0, "stockselection", ""},
      {6, 0, 0, "research", ""},
      {6, 1, 0, "backtest", "indicator_toolbar_backtest"},
      {6, 2, 0, "papertrading", ""},
      {6, 3, 0, "livetrading", "indicator_toolbar_livetrading"},
      {6, 4, 0, "tradeescrow", ""},
      {6, 9, 0, "", ""},
      {1, 0, 0, "", ""},
  };
  for (const Row& row : rows) {
    // The key made here is the input of the toolbar lookup two lines below, so the rows also fix
    // that an empty key has an empty toolbar name.
    const std::string key = ChartViewKey(row.top, row.strategy, row.market);
    EXPECT_EQ(key, row.key) << row.top << " " << row.strategy << " " << row.market;
    EXPECT_EQ(IndicatorToolbarName(key), row.toolbar) << key;
  }
  EXPECT_EQ(ChartViewName("stocks"), "klinechartsview.stocks");
}

// Counts the leaves of a grid tree. Any node that is not a cell counts as the sum of its children,
// so a row holding one cell and a column of two cells gives 1 + 2 = 3, and a container without
// children gives 0.
int CountCells(const std::vector<GridNode>& nodes) {
  int cells = 0;
  for (const auto& node : nodes) cells += node.kind == GridNode::kCell ? 1 : CountCells(node.children);
  return cells;
}

TEST(ChartViewsTest, EveryGridHoldsItsCharts) {
  std::set<std::string> labels;
  for (int layout = 0; layout < kGridLayoutCount; ++layout) {
    const auto& info = GridLayouts()[layout];
    EXPECT_EQ(CountCells(GridLayoutRows(layout)), info.charts) << layout;
    // The label starts with its chart count. Only one character is compared, so this check holds
    // for counts up to 9; a layout of 10 charts would need a longer prefix.
    EXPECT_EQ(std::string(info.label).substr(0, 1), std::to_string(info.charts)) << layout;
    labels.insert(info.label);
  }
  // The set drops duplicates, so its size reaches the layout count only if no two layouts share a
  // label.
  EXPECT_EQ(labels.size(), static_cast<size_t>(kGridLayoutCount));
  // Layout 7: a column of two rows, then one cell, in one row.
  const auto rows = GridLayoutRows(7);
  // ASSERT rather than EXPECT, because the lines below index into these vectors and must not run
  // when the sizes are wrong.
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].children.size(), 2u);
  EXPECT_EQ(rows[0].children[0].kind, GridNode::kColumn);
  EXPECT_EQ(rows[0].children[0].children.size(), 2u);
  EXPECT_EQ(rows[0].children[1].kind, GridNode::kCell);
  // Layout 18: one cell, then a column of two rows of two.
  EXPECT_EQ(CountCells(GridLayoutRows(18)[0].children[1].children[1].children), 2);
  // An index past the table falls back to a grid of three cells instead of failing.
  EXPECT_EQ(CountCells(GridLayoutRows(99)), 3);
  // Sizes 5 and 0 are not pager sizes; they get the nine-cell grid, as 9 does.
  for (const auto& [size, cells] :
       std::vector<std::pair<int, int>>{{2, 2}, {4, 4}, {6, 6}, {9, 9}, {5, 9}, {0, 9}})
    EXPECT_EQ(CountCells(PagerGridRows(size)), cells) << size;
}

TEST(ChartViewsTest, GridPeriodsFromTheLayoutSection) {
  // With nothing stored, the six charts take these default periods, in chart order.
  EXPECT_EQ(FillGridPeriods(ParseLayoutPeriods("")), (std::array<int, 6>{4, 1, 13, 2, 3, 0}));
  // Section 3 holds 5,-1,99. Chart 0 takes the stored 5, while -1 and 99 are out of range, so
  // charts 1 and 2 fall back to their defaults 1 and 13.
  const auto stored = ParseLayoutPeriods(GetLayoutSection("7:1,1,1,1,1,1;3:5,-1,99", 3));
  EXPECT_EQ(GridChartPeriod(stored, 0), 5);
  EXPECT_EQ(GridChartPeriod(stored, 1), 1);
  EXPECT_EQ(GridChartPeriod(stored, 2), 13);
}

TEST(ChartViewsTest, IndicatorSettingsTexts) {
  const std::vector<ChartIndicatorState> states{{2, 1, 5}, {1, 9, 13}};
  EXPECT_EQ(FormatIndicatorSetting(states), "2,1,5;1,9,13");
  EXPECT_EQ(FormatIndicatorSetting({}), "");
  std::string text;
  SetLayoutSection(text, 7, FormatIndicatorSetting(states));
  EXPECT_EQ(text, "7:2,1,5;1,9,13");
  // The vector starts with a stale entry on purpose: the comparison below passes only if parsing
  // replaces the contents instead of appending. The row loop further down reuses the same vector
  // and relies on this too.
  std::vector<ChartIndicatorState> parsed{{9, 9, 9}};
  ParseIndicatorSettings(GetLayoutSection(text, 7), parsed);
  EXPECT_EQ(parsed, states);

  struct Row {
    const char* value;
    std::vector<ChartIndicatorState> states;
  };
  // 8209 is 0x2011 and comes back as 17, 0x11, so the bit 0x2000 is dropped; the absent third
  // field reads 0. A field that is not a number also reads 0, a fourth field is ignored and a
  // semicolon at the end adds no state. An empty piece between two semicolons stays as a zero
  // state, which keeps the later states in their positions.
  const Row rows[] = {
      {"2,8209", {{2, 17, 0}}},
      {"x,1,5,7;", {{0, 1, 5}}},
      {"", {}},
      {"2,1,5;;1,1,1", {{2, 1, 5}, {0, 0, 0}, {1, 1, 1}}},
  };
  for (const Row& row : rows) {
    ParseIndicatorSettings(row.value, parsed);
    EXPECT_EQ(parsed, row.states) << row.value;
  }

  // Setting layout 1 leaves the section of layout 11 alone; a shorter value leaves nothing behind.
  std::string both = "11:2,1,5;2,1,5;1:2,1,5;2,1,5;2,1,5";
  // The characters "1:" also occur inside "11:", so a section number must match as a whole.
  // Semicolons part both states and sections, so the old value runs over all three of its states,
  // up to the next section or the end.
  SetLayoutSection(both, 1, "1,1,1");
  EXPECT_EQ(both, "11:2,1,5;2,1,5;1:1,1,1");

  // Only the bar separates formulas, so an entry may itself contain commas, semicolons and equals
  // signs. An empty entry stays as two adjacent bars.
  EXPECT_EQ(JoinFormulaParams({"12,26,9,14,9,3,3", "", "1,2,3,4,5,6,7!a=1;b=2"}),
            "12,26,9,14,9,3,3||1,2,3,4,5,6,7!a=1;b=2");
  // The empty piece between two bars is kept, so positions hold, but the bar at the end adds no
  // fourth entry.
  EXPECT_EQ(SplitFormulaParams("a||b|"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(SplitFormulaParams("").empty());
}

TEST(ChartViewsTest, IndicatorCodesAndButtonNames) {
  struct Row {
    const char* name;
    bool ok;
    const char* code;
    int index;
  };
  // The index follows the last dot, so the code may contain dots: ibtn.a.b.12 gives a.b and 12. A
  // wrong prefix, an empty code, or an index that is missing or not a number is refused.
  const Row rows[] = {
      {"ibtn.EMA.0", true, "EMA", 0}, {"ibtn.DK.3", true, "DK", 3}, {"ibtn.a.b.12", true, "a.b", 12},
      {"ibtn..1", false, "", 0},      {"ibtn.EMA.", false, "", 0},  {"ibtn.EMA.x1", false, "", 0},
      {"btn.EMA.1", false, "", 0},    {"ibtn.1", false, "", 0},
  };
  for (const Row& row : rows) {
    std::string code;
    int index = -1;
    EXPECT_EQ(ParseChartButtonName(row.name, &code, &index), row.ok) << row.name;
    // The outputs are compared only on success; callers should not rely on what they hold after a
    // refusal.
    if (row.ok) {
      EXPECT_EQ(code, row.code);
      EXPECT_EQ(index, row.index);
    }
  }
  EXPECT_EQ(ChartButtonName("MACD", 2), "ibtn.MACD.2");
  // This compares pointers, not fields: both names are aliases that lead to one table entry.
  EXPECT_EQ(FindIndicatorCode("顾比"), FindIndicatorCode("GMMA"));
  EXPECT_EQ(FindIndicatorCode("123LAW")->bit, 0x200u);
  EXPECT_EQ(FindIndicatorCode("nope"), nullptr);
  EXPECT_EQ(IndicatorCodes().size(), 24u);

  const auto& buttons = PageIndicatorButtons();
  ASSERT_EQ(buttons.size(), 25u);
  EXPECT_EQ(buttons[0].first, "btn.DK");
  EXPECT_EQ(buttons[11].first, "btn.DC");
  EXPECT_EQ(buttons[12].first, "btn.VOL");
  EXPECT_EQ(buttons.back().first, "btn.WR");
  const ChartIndicatorState state{3, 0x1, 0x4};
  EXPECT_TRUE(IndicatorStateBit(state, buttons[0].second));    // DK
  EXPECT_TRUE(IndicatorStateBit(state, buttons[11].second));   // DC mirrors EMA
  EXPECT_FALSE(IndicatorStateBit(state, buttons[12].second));  // VOL
}

}  // namespace
}  // namespace quorvel::market

#include "market/period_toolbar.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/horizontal_layout_ui.h"

namespace quorvel::market {
namespace {

TEST(PeriodToolbarTest, CompactAndNormalForms) {
  zov::uikit::CHorizontalLayoutUI toolbar;
  auto add = [&](const char* name, const char* text) {
    auto* button = new zov::uikit::CButtonUI();
    button->SetName(name);
    button->SetText(text);
    toolbar.Add(button);
    return button;
  };
  auto* min5 = add("min5btn", "5分钟");
  auto* min120 = add("min120btn", "120分钟");
  auto* multi = add("mzqbtn", "多周期");
  // The preset widths 60, 66 and 48 differ from the 42 and 50 that the toolbar pass sets, so an
  // overwritten width would show up below.
  multi->SetFixedWidth(60);
  auto* multi3 = add("mzqbtn2", "120m30m5m");
  multi3->SetFixedWidth(66);
  auto* min3 = add("min3btn", "3 min");
  min3->AddCustomAttribute("i18n.src", "3分钟");
  // A button with neither name nor text must pass through both forms without trouble; it still
  // counts among the seven items.
  auto* unnamed = add("", "");
  auto* quote = add("switchbtn.quote", "盘口");
  quote->SetFixedWidth(48);
  (void)unnamed;

  ApplyCompactPeriodToolbar(&toolbar, true);
  EXPECT_FALSE(min120->IsVisible());
  EXPECT_EQ(min5->GetFixedWidth(), 42);
  EXPECT_EQ(multi->GetFixedWidth(), 60);
  EXPECT_EQ(multi3->GetFixedWidth(), 66);
  EXPECT_FALSE(min3->IsVisible());  // known by its source text in English
  EXPECT_EQ(quote->GetFixedWidth(), 48);
  EXPECT_EQ(toolbar.GetItemAt(0), quote);
  // The count is unchanged, so the quote button was moved to the front, not added a second time.
  EXPECT_EQ(toolbar.GetCount(), 7);

  // The normal form runs on the toolbar the compact form has just changed, so it must undo the
  // hiding, the width and the move.
  ApplyCompactPeriodToolbar(&toolbar, false);
  EXPECT_TRUE(min120->IsVisible());
  EXPECT_EQ(min5->GetFixedWidth(), 50);
  EXPECT_EQ(min120->GetFixedWidth(), 0);  // hidden kinds keep their width
  EXPECT_EQ(multi3->GetFixedWidth(), 66);
  EXPECT_TRUE(min3->IsVisible());
  EXPECT_EQ(toolbar.GetItemAt(6), quote);
  MoveControlInContainer(quote, false);  // already last
  EXPECT_EQ(toolbar.GetItemAt(6), quote);
  // There is nothing to compare here: the call only has to return when given no control.
  MoveControlInContainer(nullptr, true);
}

}  // namespace
}  // namespace quorvel::market

#include "market/news_cards.h"

namespace quorvel::market {
namespace {

// Repeats whole strings, not bytes, so a Chinese character of several UTF-8 bytes stays intact; a
// count of zero or less gives an empty string.
std::string Repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(NewsCardsTest, LinesSourcesAndCategories) {
  struct Row {
    std::string text;
    double limit;
    int lines;
  };
  // Latin letters take less of the limit than Chinese characters: 35 of them fit on one title line
  // and the 36th starts a second, while 20 Chinese characters already need two. A carriage return
  // with its line feed is one break, and a lone line feed makes two lines, although empty text has
  // none.
  const Row rows[] = {
      {Repeat("茅", 20), kNewsTitleLimit, 2},
      {Repeat("a", 35), kNewsTitleLimit, 1},
      {Repeat("a", 36), kNewsTitleLimit, 2},
      {Repeat("茅", 21), kNewsSummaryLimit, 1},
      {"", kNewsTitleLimit, 0},
      {"a\r\nb", kNewsTitleLimit, 2},
      {"\n", kNewsTitleLimit, 2},
  };
  for (const Row& row : rows) EXPECT_EQ(NewsTextLines(row.text, row.limit), row.lines) << row.text;
  // An empty title still reserves its height, unlike an empty summary, which takes none.
  EXPECT_EQ(NewsTitleHeight(""), 25);
  EXPECT_EQ(NewsTitleHeight(Repeat("茅", 20)), 46);
  EXPECT_EQ(NewsSummaryHeight(""), 0);
  EXPECT_EQ(NewsSummaryHeight("x"), 27);

  // Identifiers are matched by exact case: Eastmoney with a capital is unknown and comes back as
  // it stands, while an empty one gets a general name.
  const std::pair<const char*, const char*> sources[] = {
      {"eastmoney", "东方财富"}, {"xuangubao", "选股宝"},    {"exchange", "交易所"},
      {"", "市场资讯"},          {"Eastmoney", "Eastmoney"}, {"openclaw", "OpenClaw"}};
  for (const auto& [id, name] : sources) EXPECT_EQ(NewsSourceDisplayName(id), name) << id;
  for (int category : {0, 1, 5}) EXPECT_EQ(NewsCategoryText(category), "资讯");
  EXPECT_EQ(NewsCategoryText(2), "公告");
  EXPECT_EQ(NewsCategoryText(3), "研报");
  EXPECT_EQ(NewsCategoryText(4), "题材");
}

}  // namespace
}  // namespace quorvel::market

#include "app/dialog_kit/ui_language.h"
#include "market/market_info_values.h"

namespace quorvel::market {
namespace {

TEST(MarketInfoValuesTest, VolumesAmountsAndLabels) {
  // The language manager is one shared instance that the formatters read, so the test sets the
  // language before the first check and puts Chinese back at the end.
  auto& language = app::CUiLanguageManager::Instance();
  language.SetLanguage(app::kLangZhCN);
  EXPECT_EQ(FormatPanelVolume(100000), "100000");
  // The plain form lasts up to and including 100000. One more gives 100001 / 10000 = 10.0001,
  // shown with two decimals.
  EXPECT_EQ(FormatPanelVolume(100001), "10.00万");
  // The volume is shortened only when the flag is true and the last argument is 1; the next two
  // lines change one of these each and get plain digits.
  EXPECT_EQ(FormatBookVolume(1200000, true, 1), "120.00万");
  EXPECT_EQ(FormatBookVolume(1200000, false, 1), "1200000");
  EXPECT_EQ(FormatBookVolume(1200000, true, 2), "1200000");
  EXPECT_EQ(FormatBookVolume(0, true, 1), "");
  // Exactly 1e8 still uses the smaller unit, 1e8 / 1e4 = 10000.00, and only larger amounts move
  // up. The large count below differs: it changes unit at 100000000 itself.
  EXPECT_EQ(FormatPanelAmount(1e8), "10000.00万");
  EXPECT_EQ(FormatPanelAmount(37451133.33999994), "3745.11万");
  EXPECT_EQ(FormatPanelAmount(9876.4), "9876");
  EXPECT_EQ(FormatPanelAmount(150000000), "1.50亿");
  EXPECT_EQ(FormatLargeCount(0), "--");
  EXPECT_EQ(FormatLargeCount(9999), "9999");
  EXPECT_EQ(FormatLargeCount(10000), "1.00万");
  EXPECT_EQ(FormatLargeCount(100000000), "1.00亿");
  // One decimal is kept only below ten units: 12345 is 1.2345 units and shows 1.2, 1234567 is
  // 123.4567 and shows 123. 99960 is 9.996 units, which rounds to 10 and so loses its decimal. The
  // lowest 32-bit value is included because its magnitude does not fit in 32 bits.
  for (const auto& [change, text] : std::vector<std::pair<int64_t, std::string>>{{0, "0"},
                                                                                 {9999, "+9999"},
                                                                                 {-9999, "-9999"},
                                                                                 {12345, "+1.2万"},
                                                                                 {1234567, "+123万"},
                                                                                 {-2147483648LL, "-21亿"},
                                                                                 {99960, "+10万"}})
    EXPECT_EQ(FormatShortChange(change), text) << change;
  language.SetLanguage(app::kLangEnUS);
  // English scales by thousands: no 万 or 亿 on an English screen.
  EXPECT_EQ(FormatPanelVolume(100001), "100.00K");
  EXPECT_EQ(FormatBookVolume(4200000, true, 1), "4.20M");
  EXPECT_EQ(FormatPanelAmount(2305000000), "2.31B");
  EXPECT_EQ(FormatLargeCount(10000), "10.00K");
  // The same rule on a scale of thousands: 12345 is 12.345 thousand and shows 12K, 1234567 is 1.23
  // million and shows 1.2M.
  for (const auto& [change, text] : std::vector<std::pair<int64_t, std::string>>{
           {-9999, "-9999"}, {12345, "+12K"}, {1234567, "+1.2M"}, {-2147483648LL, "-2.1B"}})
    EXPECT_EQ(FormatShortChange(change), text) << change;
  EXPECT_EQ(PanelLabelText("持仓"), "OI");
  EXPECT_EQ(PanelLabelText("金额"), "Amt");
  language.SetLanguage(app::kLangZhCN);
  EXPECT_EQ(PanelLabelText("金额"), "金额");
}

}  // namespace
}  // namespace quorvel::market

#include "market/announcement_text.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/vertical_layout_ui.h"

namespace quorvel::market {
namespace {

// A comma, an exclamation mark or a line break ends a sentence, and the mark stays with the words
// before it. Full-width Chinese punctuation does not split.
TEST(AnnouncementTextTest, SentencesOfPlateTexts) {
  // The worked example: the address takes its attached full stop with it.
  EXPECT_EQ(SplitSentences("Battery leader, orders up 30%! see https://localhost/a."),
            (std::vector<std::string>{"Battery leader,", "orders up 30%!", "see"}));
  EXPECT_EQ(SplitSentences("first\r\nsecond"), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(SplitSentences("中文，不分句。"), (std::vector<std::string>{"中文，不分句。"}));
  EXPECT_EQ(CleanSentence("  a \t b  "), "a b");

  zov::uikit::CVerticalLayoutUI root;
  auto add = [&](zov::uikit::CContainerUI* parent, const char* text) {
    auto* label = new zov::uikit::CLabelUI();
    label->SetText(text);
    parent->Add(label);
    return label;
  };
  add(&root, "Plate one, ok.");
  add(&root, "");
  auto* hidden = new zov::uikit::CVerticalLayoutUI();
  root.Add(hidden);
  add(hidden, "hidden text.");
  // Only the container is hidden, not the label inside it, so the collector has to skip the whole
  // branch rather than test each label alone.
  hidden->SetVisible(false);
  add(&root, "a.");
  // The null root is skipped, and neither the empty label nor the text "a." yields a sentence.
  EXPECT_EQ(CollectSentencesUnder({&root, nullptr}), (std::vector<std::string>{"Plate one,", "ok."}));
}

}  // namespace
}  // namespace quorvel::market

#include "market/detach_placement.h"

namespace quorvel::market {
namespace {

TEST(DetachPlacementTest, SecondMonitorOrCentred) {
  using zov::uikit::RECT;
  const RECT primary{0, 0, 1920, 1040};
  // The window starts 20 pixels inside the second monitor and is 1400 by 900: 1920 + 20 = 1940,
  // 1940 + 1400 = 3340 and 20 + 900 = 920.
  EXPECT_EQ(DetachWindowPlacement({primary, RECT{1920, 0, 3840, 1040}}), (RECT{1940, 20, 3340, 920}));
  // A 1200 by 700 monitor is too small for that size, so the window shrinks to keep 20 pixels on
  // every side: 3120 - 20 = 3100 and 700 - 20 = 680.
  EXPECT_EQ(DetachWindowPlacement({primary, RECT{1920, 0, 3120, 700}}), (RECT{1940, 20, 3100, 680}));
  // With one monitor there is no rectangle to return, so callers must handle the empty result.
  EXPECT_EQ(DetachWindowPlacement({primary}), std::nullopt);
  EXPECT_EQ(DetachWindowPlacement({primary, RECT{0, 0, 100, 700}}), std::nullopt);
}

}  // namespace
}  // namespace quorvel::market
