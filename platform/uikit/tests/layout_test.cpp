// Layout geometry and hit testing with fixed-advance text measuring, so the
// numbers hold on every machine.

#include <gtest/gtest.h>

#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_container_element_ui.h"
#include "zov/uikit/list_element_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_label_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/scroll_bar_ui.h"
#include "zov/uikit/testing/uikit_test.h"
#include "zov/uikit/uikit.h"

namespace zov::uikit {
namespace {

using testing::TestWindow;
using testing::UikitTest;

// Opens XML layouts in a TestWindow and compares the positions, sizes and notifications that come
// out with fixed numbers. Rectangles are left, top, right, bottom in window coordinates, not
// relative to the parent. A change of visibility or window size is followed by UpdateLayout before
// GetPos is read. Notifications collect in the TestWindow and are read back by name through Of.
// Label heights and the text sizes at the end depend on the advances of the fixed measurer.
class LayoutTest : public UikitTest {};

TEST_F(LayoutTest, VerticalAndHorizontalShareWhatIsLeft) {
  TestWindow w;
  ASSERT_TRUE(
      w.Open(R"(<Window size="400,300"><VerticalLayout name="root" inset="10,10,10,10" childpadding="4">
      <Control name="top" height="50"/>
      <HorizontalLayout name="middle" childpadding="2">
        <Control name="left" width="100"/>
        <Control name="fill1"/>
        <Control name="fill2" maxwidth="60"/>
        <Control name="right" width="30" padding="5,6,7,8"/>
      </HorizontalLayout>
      <Control name="bottom" height="40" minheight="45"/>
      <Label name="label" text="abc"/>
    </VerticalLayout></Window>)"));
  w.pm.UpdateLayout();
  // Of the middle row's free 232 px, fill1 and fill2 get 116 each, so fill1 runs from 112 to 228.
  // fill2 stops at its maxwidth of 60, and the 56 px it gives up do not go back to fill1: right
  // follows at 290 + 2 + 5 = 297 and the space behind it stays free. The minheight of bottom
  // raises its 40 to 45.
  struct Row {
    const char* name;
    RECT expected;
  };
  // Label: one fixed-measurer line (12 px font: 15 px) plus 4.
  // Middle height: 280 - 50 - 45 - 19 - 3 * 4 = 154, from y 64.
  // Middle width 380: fixed 100 + 30 + 5 + 7 + 3 * 2 = 148; fill1 and fill2 share 232.
  const Row rows[] = {
      {"top", {10, 10, 390, 60}},      {"middle", {10, 64, 390, 218}}, {"left", {10, 64, 110, 218}},
      {"fill1", {112, 64, 228, 218}},  {"fill2", {230, 64, 290, 218}}, {"right", {297, 70, 327, 210}},
      {"bottom", {10, 222, 390, 267}}, {"label", {10, 271, 390, 290}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CControlUI* c = w.pm.FindControl(row.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetPos(), row.expected);
  }
  w.DestroyWindow();
}

TEST_F(LayoutTest, HiddenChildrenTakeNoSpaceAndResizingRelaysOut) {
  TestWindow w;
  ASSERT_TRUE(w.Open(R"(<Window size="200,100"><HorizontalLayout>
      <Control name="a" width="50"/><Control name="b" width="50"/><Control name="c"/>
    </HorizontalLayout></Window>)"));
  w.pm.UpdateLayout();
  EXPECT_EQ(w.pm.FindControl("c")->GetPos(), (RECT{100, 0, 200, 100}));
  // The 50 px of b go to c, the one child without a width, which then starts at 50 instead of 100.
  w.pm.FindControl("b")->SetVisible(false);
  w.pm.UpdateLayout();
  EXPECT_EQ(w.pm.FindControl("c")->GetPos(), (RECT{50, 0, 200, 100}));
  // c takes all of the added 100 px while a keeps its 50, and the height follows the window down
  // to 80.
  w.ResizeClient(300, 80);
  w.pm.UpdateLayout();
  EXPECT_EQ(w.pm.FindControl("c")->GetPos(), (RECT{50, 0, 300, 80}));
  w.DestroyWindow();
}

// A wrapping row: what no longer fits its width continues on a line of its
// own height below, the spacer takes the rest of its line, and a row wide
// enough keeps one line.
TEST_F(LayoutTest, AWrappingRowContinuesOnAFurtherLine) {
  TestWindow w;
  ASSERT_TRUE(w.Open(R"(<Window size="200,100"><VerticalLayout>
      <HorizontalLayout name="row" height="30" wrap="true" childpadding="4" inset="2,3,2,3">
        <Control name="a" width="80"/><Control name="b" width="80"/><Control name="gap"/><Control name="c" width="60"/>
      </HorizontalLayout>
      <Control name="below"/>
    </VerticalLayout></Window>)"));
  w.pm.UpdateLayout();
  // Inside its insets the row has 196 px. a, b and two gaps take 80 + 4 + 80 + 4 = 168, which
  // leaves 28 for the spacer and no room for c's 60. The second line adds another full 30 px, so
  // the row is 60 high.
  EXPECT_EQ(w.pm.FindControl("row")->GetPos(), (RECT{0, 0, 200, 60}));
  EXPECT_EQ(w.pm.FindControl("a")->GetPos(), (RECT{2, 3, 82, 27}));
  EXPECT_EQ(w.pm.FindControl("b")->GetPos(), (RECT{86, 3, 166, 27}));
  EXPECT_EQ(w.pm.FindControl("gap")->GetPos(), (RECT{170, 3, 198, 27}));
  // Each line has insets of its own: the second starts at 30 + 3 = 33 and is 30 - 3 - 3 = 24 high,
  // like the first.
  EXPECT_EQ(w.pm.FindControl("c")->GetPos(), (RECT{2, 33, 62, 57}));
  EXPECT_EQ(w.pm.FindControl("below")->GetPos(), (RECT{0, 60, 200, 100}));
  w.ResizeClient(300, 100);
  w.pm.UpdateLayout();
  // At 300 px everything fits: widths and gaps come to 80 + 80 + 60 + 3 * 4 = 232 of 296, and the
  // spacer gets the other 64. The row must go back to 30, not keep the 60 of the layout before.
  EXPECT_EQ(w.pm.FindControl("row")->GetPos(), (RECT{0, 0, 300, 30}));
  EXPECT_EQ(w.pm.FindControl("c")->GetPos(), (RECT{238, 3, 298, 27}));
  w.DestroyWindow();
}

TEST_F(LayoutTest, TabLayoutShowsOneChild) {
  TestWindow w;
  ASSERT_TRUE(w.Open(R"(<Window size="200,100"><TabLayout name="tabs" selectedid="1">
      <Control name="p0"/><Control name="p1"/><Control name="p2"/>
    </TabLayout></Window>)"));
  auto* tabs = w.Find<CTabLayoutUI>("tabs");
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_FALSE(w.pm.FindControl("p0")->IsVisible());
  EXPECT_TRUE(w.pm.FindControl("p1")->IsVisible());
  EXPECT_TRUE(tabs->SelectItem(2));
  EXPECT_TRUE(w.pm.FindControl("p2")->IsVisible());
  EXPECT_FALSE(w.pm.FindControl("p1")->IsVisible());
  // Exactly one, so opening with a selectedid has left no tabselect of its own.
  ASSERT_EQ(w.Of("tabselect").size(), 1u);
  // wparam carries the page now shown, lparam the one shown before.
  EXPECT_EQ(w.Of("tabselect")[0].wparam, 2u);
  EXPECT_EQ(w.Of("tabselect")[0].lparam, 1);
  w.pm.UpdateLayout();
  EXPECT_EQ(w.pm.FindControl("p2")->GetPos(), (RECT{0, 0, 200, 100}));
  w.DestroyWindow();

  TestWindow plain;  // without selectedid the first child shows
  ASSERT_TRUE(plain.Open(
      R"(<Window size="200,100"><TabLayout name="tabs"><Control name="q0"/><Control name="q1"/></TabLayout></Window>)"));
  EXPECT_EQ(plain.Find<CTabLayoutUI>("tabs")->GetCurSel(), 0);
  EXPECT_TRUE(plain.pm.FindControl("q0")->IsVisible());
  EXPECT_FALSE(plain.pm.FindControl("q1")->IsVisible());
  plain.DestroyWindow();
}

TEST_F(LayoutTest, HitTestingFindsTheTopmostVisibleControl) {
  TestWindow w;
  ASSERT_TRUE(w.Open(R"(<Window size="200,100"><HorizontalLayout name="root">
      <Button name="btn" width="80"/>
      <Container name="box">
        <Label name="under"/>
        <Label name="over" float="true" pos="10,10,50,30"/>
        <Label name="ghost" float="true" pos="60,10,100,30" mouse="false"/>
        <Label name="hidden" float="true" pos="60,40,100,60" visible="false"/>
      </Container>
    </HorizontalLayout></Window>)"));
  w.pm.UpdateLayout();
  struct Row {
    POINT pt;
    const char* expected;
  };
  // btn ends at x 80, where box starts, and a float's pos counts from the corner of box. So over
  // covers x 90 to 130, while ghost and hidden cover 140 to 180: (95, 15) lies in over, (150, 15)
  // in ghost and (150, 45) in hidden, with under behind them all.
  const Row rows[] = {
      {{40, 50}, "btn"},    {{95, 15}, "over"},  // float child wins over the laid-out one
      {{150, 15}, "under"},                      // mouse-disabled float lets the click through
      {{150, 45}, "under"},                      // hidden controls are never hit
      {{120, 90}, "under"}, {{250, 50}, ""},     // outside the window
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    CControlUI* hit = w.pm.FindControl(row.pt);
    EXPECT_EQ(hit ? hit->GetName() : "", row.expected);
  }
  w.DestroyWindow();
}

TEST_F(LayoutTest, ListRowsFollowTheHeaderColumnsAndScroll) {
  TestWindow w;
  std::string rows;
  for (int i = 0; i < 20; ++i) {
    // The labels carry no width, so the 100 and 150 px expected below come from the header's
    // columns.
    rows += "<ListHBoxElement height=\"20\"><Label name=\"c0." + std::to_string(i) + "\"/><Label name=\"c1." +
            std::to_string(i) + "\"/></ListHBoxElement>";
  }
  ASSERT_TRUE(w.Open(R"(<Window size="300,200"><List name="list" vscrollbar="true">
      <ListHeader height="24"><ListHeaderItem text="代码" width="100"/><ListHeaderItem text="名称" width="150"/></ListHeader>)" +
                     rows + "</List></Window>"));
  w.pm.UpdateLayout();
  auto* list = w.Find<CListUI>("list");
  EXPECT_EQ(list->GetCount(), 20);
  EXPECT_EQ(list->GetListInfo()->nColumns, 2);
  EXPECT_EQ(w.pm.FindControl("c0.0")->GetPos(), (RECT{0, 24, 100, 44}));
  EXPECT_EQ(w.pm.FindControl("c1.0")->GetPos(), (RECT{100, 24, 250, 44}));
  // 20 rows of 20 px in a 176 px body: 224 px to scroll.
  CScrollBarUI* bar = list->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_EQ(bar->GetScrollRange(), 224);
  // 40 px is two rows, which brings row 2 to the top of the body at y 24, just below the header.
  // The rows move at once, without a further UpdateLayout.
  list->SetScrollPos(SIZE{0, 40});
  EXPECT_EQ(w.pm.FindControl("c0.2")->GetPos().top, 24);
  // One call gives one notification, sent under the list's name and not the scroll bar's.
  ASSERT_EQ(w.Of("scroll").size(), 1u);
  EXPECT_EQ(w.Of("scroll")[0].sender, "list");
  w.DestroyWindow();
}

TEST_F(LayoutTest, ListReorderPutsTheGivenRowsFirstAndKeepsTheSelection) {
  TestWindow w;
  std::string rows;
  for (int i = 0; i < 5; ++i)
    rows += "<ListLabelElement name=\"r" + std::to_string(i) + "\" text=\"" + std::to_string(i) + "\"/>";
  ASSERT_TRUE(w.Open(R"(<Window size="300,200"><List name="list">)" + rows + "</List></Window>"));
  auto* list = w.Find<CListUI>("list");
  auto row = [&](int i) { return w.pm.FindControl("r" + std::to_string(i)); };
  list->SelectItem(1, false, false);
  // Rows not held by the list and repeats are ignored; the rest keep their order after.
  CListLabelElementUI stranger;
  // Rows 3 and 1 come first, then 0, 2 and 4 in their old order; the second mention of row 3 must
  // not move or double it. The selected row r1 ends up second, so the selection index is 1.
  list->ReorderItems({row(3), &stranger, row(1), row(3)});
  std::string order;
  for (int i = 0; i < list->GetCount(); ++i) order += list->GetItemAt(i)->GetText();
  EXPECT_EQ(order, "31024");
  EXPECT_EQ(list->GetCurSel(), 1);
  // Each row also reports an index of its own, which has to agree with its new place in the list.
  for (int i = 0; i < list->GetCount(); ++i) {
    EXPECT_EQ(static_cast<IListItemUI*>(list->GetItemAt(i)->GetInterface("ListItem"))->GetIndex(), i);
  }
  w.DestroyWindow();
}

}  // namespace
}  // namespace zov::uikit

namespace zov::uikit {
namespace {

class TextSizeTest : public UikitTest {};

// Fixed-advance measuring: narrow characters 0.6 em, wide ones 1 em, lines 1.2 em.
TEST_F(TextSizeTest, LabelsAndTextsTakeTheirSizeFromTheMeasurer) {
  TestWindow w;
  ASSERT_TRUE(w.Open(R"(<Window size="300,200"><Font id="1" name="Consolas" size="20"/>
    <VerticalLayout>
      <HorizontalLayout height="30">
        <Label name="auto" text="abc" autocalcwidth="true" textpadding="4,0,6,0"/>
        <Label name="auto.cn" text="行情" autocalcwidth="true" font="1"/>
        <Control name="fill"/>
      </HorizontalLayout>
      <Text name="wrap" text="一二三四五六七八九十" width="60"/>
      <Label name="line"/>
    </VerticalLayout></Window>)"));
  w.pm.UpdateLayout();
  struct Row {
    const char* name;
    int width;
    int height;
  };
  // The 72 px missing from fill are 32 for auto and 40 for auto.cn, whose font is 20 px. For wrap
  // the lines are added before rounding up, 2 * 14.4 = 28.8 to 29; rounding each line first would
  // give 30. The label named line has no text and is still one line high.
  const Row rows[] = {
      {"auto", 22 + 10, 30},                     // 3 × 7.2 px, rounded up, plus padding
      {"auto.cn", 40, 30},                       // 2 × 20 px
      {"fill", 300 - 72, 30}, {"wrap", 60, 29},  // 5 characters of 12 px a line: 2 lines of 14.4 px
      {"line", 300, 19},                         // one 12 px line (15) plus 4
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CControlUI* c = w.pm.FindControl(row.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetWidth(), row.width);
    EXPECT_EQ(c->GetHeight(), row.height);
  }
  w.DestroyWindow();
}

}  // namespace
}  // namespace zov::uikit
