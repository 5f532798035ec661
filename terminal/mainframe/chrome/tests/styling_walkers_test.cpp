// The restyling walkers, their predicates and the tree and monitor utilities.

#include "mainframe/chrome/styling_walkers.h"

#include "chrome_test_support.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/dialog_builder.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/option_ui.h"

namespace quorvel::mainframe {
namespace {

using namespace zov::uikit;
using testing::ChromeTest;

// The two predicates are independent: a name may satisfy both, one or neither.
TEST(StylingPredicates, NamesAndBackgrounds) {
  struct Row {
    const char* name;
    bool toolbar;
    bool split_or_pager;
  };
  // "btn.hide" and the "btn.livetrading." names are no toolbar buttons although they start with
  // "btn.". The split and pager test looks at the later part of the name, so "btn.pt.split" passes
  // both.
  const Row rows[] = {
      {"", false, false},
      {"ibtn.main.1", true, false},
      {"btn.ma", true, false},
      {"btn.hide", false, false},
      {"btn.livetrading.split", false, true},
      {"btn.pt.split", true, true},
      {"btn.livetrading.multisymbol", false, true},
      {"btn.pt.multisymbol.exit", true, true},
      {"label.x", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsToolbarButtonName(row.name), row.toolbar);
    EXPECT_EQ(IsSplitOrPagerButtonName(row.name), row.split_or_pager);
  }
  EXPECT_TRUE(IsThemeBackground(0xFF1E1E1E));
  EXPECT_TRUE(IsThemeBackground(0xFFFFFFFF));
  // Differs from the theme colour 0xFF1E1E1E only in the last byte: a near match is not enough.
  EXPECT_FALSE(IsThemeBackground(0xFF1E1E23));
}

// Builds a small tree of controls without a window; the walkers need only a root to start from.
class StylingWalkersTest : public ChromeTest {
 protected:
  void SetUp() override {
    ChromeTest::SetUp();
    CDialogBuilder builder;
    // "outer" has a colour of its own and sits between two layouts in a theme colour, so a walk
    // upwards must step over it and go on. The button names come in pairs that differ by one rule,
    // such as "mzqbtn135" and "mzqbtnx".
    auto root = builder.Build(R"(<VerticalLayout name="root" bkcolor="#FF1E1E1E">
      <HorizontalLayout name="outer" bkcolor="#FF123456">
        <HorizontalLayout name="themed" bkcolor="#FF1E1E1E">
          <Control name="klinechartsview.0" bkcolor="#FF1E1E1E"/>
          <Option name="min5btn"/>
          <Button name="daybtn"/>
          <Button name="mzqbtn135"/>
          <Button name="mzqbtnx"/>
          <HorizontalLayout name="indicator_toolbar_test">
            <Button name="btn.hide"/>
            <Button name="btn.ma"/>
          </HorizontalLayout>
          <Button name="btn.zndp.rd1" textcolor="#FF123456"/>
          <Label text="主图"/>
        </HorizontalLayout>
      </HorizontalLayout>
      <List name="list"><ListHeader/></List>
      <VerticalLayout name="console.holder"><HorizontalLayout name="twin"/></VerticalLayout>
    </VerticalLayout>)");
    ASSERT_TRUE(root.ok());
    // root_ owns the tree from here on; the pointers Find returns are borrowed from it.
    root_.reset(root.value());
  }
  CControlUI* Find(const char* name) { return FindControlByName(root_.get(), name); }
  std::unique_ptr<CControlUI> root_;
};

TEST_F(StylingWalkersTest, ThemedAncestorsFollowThePalette) {
  // Read from the palette in use, so the test does not depend on which skin that is.
  const uint32_t page = quorvel::app::CurrentThemePalette().panelBackground;
  // Starts at the chart and climbs through "themed", "outer" and "root". Keeping the colour of
  // "outer" must not end the climb, or "root" would stay unchanged.
  RecolorThemedAncestors(Find("klinechartsview.0"));
  EXPECT_EQ(Find("themed")->GetBkColor(), page);
  EXPECT_EQ(Find("outer")->GetBkColor(), 0xFF123456u);  // not a theme colour: kept
  EXPECT_EQ(Find("root")->GetBkColor(), page);
  // A missing chart is allowed and must do nothing.
  RecolorThemedAncestors(nullptr);
}

TEST_F(StylingWalkersTest, KLineToolbarRule) {
  // Every field gets a value of its own, so a wrong colour on a control shows which rule reached
  // it.
  KLineToolbarColors colors;
  colors.option.text = 0xFF000001;
  colors.button_text = 0xFF000002;
  colors.parent_background = 0xFF000003;
  colors.toolbar_background = 0xFF000004;
  colors.label_text = 0xFF000005;
  StyleKLineToolbars(root_.get(), colors);
  EXPECT_EQ(static_cast<COptionUI*>(Find("min5btn"))->GetTextColor(), 0xFF000001u);
  EXPECT_EQ(static_cast<CButtonUI*>(Find("daybtn"))->GetTextColor(), 0xFF000002u)
      << "a period button, no option";
  EXPECT_EQ(static_cast<CButtonUI*>(Find("mzqbtn135"))->GetTextColor(), 0xFF000002u)
      << "a numbered multi-period";
  // Only digits after "mzqbtn" make a multi-period button, so this one must not get the button
  // colour.
  EXPECT_NE(static_cast<CButtonUI*>(Find("mzqbtnx"))->GetTextColor(), 0xFF000002u);
  EXPECT_EQ(static_cast<CButtonUI*>(Find("btn.ma"))->GetTextColor(), 0xFF000002u);
  EXPECT_NE(static_cast<CButtonUI*>(Find("btn.hide"))->GetTextColor(), 0xFF000002u);
  EXPECT_EQ(static_cast<CButtonUI*>(Find("btn.zndp.rd1"))->GetTextColor(), 0xFF123456u)
      << "a \"btn.\" button outside the indicator toolbars is another page's";
  // The chart view serves as the landmark: its parent gets parent_background, while the view
  // itself gets toolbar_background.
  EXPECT_EQ(Find("themed")->GetBkColor(), 0xFF000003u);
  EXPECT_EQ(Find("klinechartsview.0")->GetBkColor(), 0xFF000004u);
  StyleKLineToolbars(nullptr, colors);
}

TEST_F(StylingWalkersTest, LayoutColoursSkipListsAndConsoles) {
  // Horizontal layouts stand in for the log consoles here.
  ColorLayouts(root_.get(), 0xFF0000AA, {"HorizontalLayoutUI"});
  EXPECT_EQ(Find("root")->GetBkColor(), 0xFF0000AAu);
  EXPECT_EQ(Find("console.holder")->GetBkColor(), 0xFF0000AAu);
  EXPECT_EQ(Find("outer")->GetBkColor(), 0xFF123456u);
  EXPECT_NE(Find("twin")->GetBkColor(), 0xFF0000AAu);
  EXPECT_NE(Find("list")->GetBkColor(), 0xFF0000AAu);
  // Run again without the list, "twin" is painted, which proves that the class name alone held it
  // back before.
  ColorLayouts(root_.get(), 0xFF0000BB);
  EXPECT_EQ(Find("twin")->GetBkColor(), 0xFF0000BBu);
}

TEST_F(StylingWalkersTest, FindControlByNameIsDepthFirst) {
  auto* twin = new CLabelUI();
  twin->SetName("twin");
  // Adds a second "twin" under "themed", which the search enters before "console.holder".
  static_cast<CContainerUI*>(Find("themed"))->Add(twin);
  EXPECT_EQ(Find("twin"), twin);  // met before the later layout of that name
  // The tree holds controls without a name, yet an empty name must not match one of them.
  EXPECT_EQ(FindControlByName(root_.get(), ""), nullptr);
  EXPECT_EQ(FindControlByName(nullptr, "twin"), nullptr);
  auto* toolbar = static_cast<CContainerUI*>(Find("outer"));
  COptionUI* option = AddToolbarOptionButton(3, toolbar, "main", "MA", true);
  // The name is put together from the group and the id: "main" and 3 give "ibtn.main.3", the form
  // IsToolbarButtonName accepts.
  EXPECT_EQ(option->GetName(), "ibtn.main.3");
  EXPECT_TRUE(option->IsSelected());
  EXPECT_EQ(Find("ibtn.main.3"), option);
}

TEST_F(StylingWalkersTest, SecondMonitorSearch) {
  SecondMonitorSearch one = SearchSecondMonitor();
  EXPECT_EQ(one.count, 1);
  // With a single monitor the work area stays empty, so callers have to look at count before they
  // use it.
  EXPECT_EQ(one.work_area.right, 0);
  // Three monitors, yet the count below is 2: the search stops at the second and gives its work
  // area, which starts at x = 1920.
  host_.SetMonitorWorkAreas({RECT{0, 0, 1920, 1040}, RECT{1920, 0, 3840, 1040}, RECT{3840, 0, 5760, 1040}});
  SecondMonitorSearch two = SearchSecondMonitor();
  EXPECT_EQ(two.count, 2);
  EXPECT_EQ(two.work_area.left, 1920);
}

}  // namespace
}  // namespace quorvel::mainframe
