// Input to notifications: clicks by control name, options, check boxes, list
// rows, edits, combos, focus, capture, hot state, context menus, wheel and
// control timers.

#include <gtest/gtest.h>

#include "zov/uikit/combo_ui.h"
#include "zov/uikit/edit_ui.h"
#include "zov/uikit/list_container_element_ui.h"
#include "zov/uikit/list_element_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_label_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/rich_edit_ui.h"
#include "zov/uikit/testing/uikit_test.h"
#include "zov/uikit/uikit.h"

namespace zov::uikit {
namespace {

using testing::TestWindow;
using testing::UikitTest;

// Sends mouse, key, wheel and timer input through the headless host and checks the notifications
// that come back. Input enters as window messages, the paint manager passes it to a control, and
// the control's notification ends up in the TestWindow's record with its type, sender and
// parameters. EventsTest opens this form afresh for each test, while the DragTest tests at the end
// open layouts of their own. Tests that aim at a point run UpdateLayout before reading a control's
// position, and timers fire only once the manual clock is moved and the host pumped.
constexpr const char* kForm = R"(<Window size="400,300"><VerticalLayout name="root">
  <HorizontalLayout height="30">
    <Button name="ok" text="确定" width="80"/>
    <Button name="off" text="停用" width="80" enabled="false"/>
    <Option name="opt.a" text="A" group="g" width="50" selected="true"/>
    <Option name="opt.b" text="B" group="g" width="50"/>
    <CheckBox name="check" text="自动登录" width="100"/>
  </HorizontalLayout>
  <Edit name="phone" height="26" maxchar="11"/>
  <Edit name="digits" height="26" numberonly="true"/>
  <RichEdit name="memo" height="60" wantreturn="false"/>
  <Combo name="market" height="26" dropboxsize="0,100">
    <ListLabelElement text="行情1"/><ListLabelElement text="行情2"/><ListLabelElement text="行情3"/>
  </Combo>
  <List name="rows" height="90" menu="true">
    <ListLabelElement name="row0" text="第一行" height="20"/>
    <ListLabelElement name="row1" text="第二行" height="20"/>
    <ListLabelElement name="row2" text="第三行" height="20"/>
  </List>
  <Label name="menu.label" text="右键" menu="true"/>
</VerticalLayout></Window>)";

class EventsTest : public UikitTest {
 protected:
  // A fatal failure here makes the test framework skip the test body, so the tests can use w_
  // without checking it. The message printed is the builder's own error.
  void SetUp() override { ASSERT_TRUE(w_.Open(kForm)) << w_.build_error; }
  void TearDown() override {
    // Open may have failed and left no window, and TearDown runs even then.
    if (IsWindow(w_.GetHWND())) w_.DestroyWindow();
  }
  // Held by the derived fixture, so it is destroyed before the host and the clock in the base
  // class.
  TestWindow w_;
};

TEST_F(EventsTest, ClickByNameSendsExactlyOneClickFromThatButton) {
  ASSERT_TRUE(ClickControl(w_.pm, "ok"));
  auto clicks = w_.Of("click");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].sender, "ok");
  // True says that the control was found and the click was sent, not that it had an effect.
  ASSERT_TRUE(ClickControl(w_.pm, "off"));  // disabled: nothing
  EXPECT_EQ(w_.Of("click").size(), 1u);
}

TEST_F(EventsTest, PressInsideReleaseOutsideIsNoClick) {
  CControlUI* ok = w_.pm.FindControl("ok");
  w_.pm.UpdateLayout();
  POINT inside{ok->GetX() + 5, ok->GetY() + 5};
  host_.MouseDown(w_.GetHWND(), inside);
  EXPECT_TRUE(w_.HasCapture());  // the press holds the mouse for the window
  EXPECT_NE(ok->GetState() & UISTATE_PUSHED, 0u);
  // The point is off the button but still within the 400 by 300 window. The button drops its
  // pushed look as soon as the pointer leaves it, before the release.
  host_.MouseMove(w_.GetHWND(), POINT{300, 250});
  EXPECT_EQ(ok->GetState() & UISTATE_PUSHED, 0u);
  host_.MouseUp(w_.GetHWND(), POINT{300, 250});
  EXPECT_FALSE(w_.HasCapture());
  EXPECT_TRUE(w_.Of("click").empty());
}

TEST_F(EventsTest, HoverMakesAButtonHot) {
  CControlUI* ok = w_.pm.FindControl("ok");
  w_.pm.UpdateLayout();
  host_.MouseMove(w_.GetHWND(), POINT{ok->GetX() + 5, ok->GetY() + 5});
  EXPECT_NE(ok->GetState() & UISTATE_HOT, 0u);
  host_.MouseMove(w_.GetHWND(), POINT{390, 290});
  EXPECT_EQ(ok->GetState() & UISTATE_HOT, 0u);
}

TEST_F(EventsTest, OptionsOfAGroupExcludeEachOther) {
  auto* a = w_.Find<COptionUI>("opt.a");
  auto* b = w_.Find<COptionUI>("opt.b");
  ASSERT_TRUE(ClickControl(w_.pm, "opt.b"));
  EXPECT_TRUE(b->IsSelected());
  EXPECT_FALSE(a->IsSelected());
  auto changed = w_.Of("selectchanged");
  // One click sends two notifications, first from the option that loses the selection and then
  // from the one that gains it. A handler that reacts to each must check which state the sender is
  // in.
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].sender, "opt.a");  // the one cleared
  EXPECT_EQ(changed[1].sender, "opt.b");
  ASSERT_TRUE(ClickControl(w_.pm, "opt.b"));  // clicking the selected one keeps it
  EXPECT_TRUE(b->IsSelected());
  EXPECT_EQ(w_.Of("selectchanged").size(), 2u);
}

TEST_F(EventsTest, CheckBoxToggles) {
  auto* check = w_.Find<CCheckBoxUI>("check");
  ASSERT_TRUE(ClickControl(w_.pm, "check"));
  EXPECT_TRUE(check->GetCheck());
  ASSERT_TRUE(ClickControl(w_.pm, "check"));
  EXPECT_FALSE(check->GetCheck());
  EXPECT_EQ(w_.Of("selectchanged").size(), 2u);
  // The second argument turns the notification off, so code can set the box without setting off
  // its own handler.
  check->SetCheck(true, false);  // quiet change
  EXPECT_EQ(w_.Of("selectchanged").size(), 2u);
}

TEST_F(EventsTest, ListRowsReportTheirIndex) {
  ASSERT_TRUE(ClickControl(w_.pm, "row1"));
  auto clicks = w_.Of("itemclick");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].sender, "row1");
  EXPECT_EQ(clicks[0].wparam, 1u);
  auto selects = w_.Of("itemselect");
  ASSERT_EQ(selects.size(), 1u);
  // The click comes from the row but the selection comes from the list; both carry the row's index
  // in wparam. The -1 in lparam is seen here with no row selected before.
  EXPECT_EQ(selects[0].sender, "rows");
  EXPECT_EQ(selects[0].wparam, 1u);
  EXPECT_EQ(selects[0].lparam, -1);
  EXPECT_EQ(w_.Find<CListUI>("rows")->GetCurSel(), 1);

  ASSERT_TRUE(DoubleClickControl(w_.pm, "row2"));
  auto dbl = w_.Of("itemdbclick");
  ASSERT_EQ(dbl.size(), 1u);
  EXPECT_EQ(dbl[0].sender, "row2");
  EXPECT_EQ(dbl[0].wparam, 2u);
  // Takes the last entry because the record still holds the selection made by the first click.
  EXPECT_EQ(w_.Of("itemselect").back().wparam, 2u);

  // Keys move the selection of the focused list.
  host_.KeyDown(w_.GetHWND(), VK_UP);
  EXPECT_EQ(w_.Find<CListUI>("rows")->GetCurSel(), 1);
}

TEST_F(EventsTest, EditTakesTextAndEnterSendsReturn) {
  ASSERT_TRUE(TypeIntoControl(w_.pm, "phone", "1380013800099", true));
  auto* phone = w_.Find<CEditUI>("phone");
  EXPECT_EQ(phone->GetText(), "13800138000");  // maxchar 11
  auto returns = w_.Of("return");
  ASSERT_EQ(returns.size(), 1u);
  EXPECT_EQ(returns[0].sender, "phone");
  // Thirteen digits were typed and 11 fit; the two refused ones send no textchanged.
  EXPECT_EQ(w_.Of("textchanged").size(), 11u);
  host_.KeyDown(w_.GetHWND(), VK_BACK);
  host_.KeyDown(w_.GetHWND(), VK_HOME);
  host_.TypeText(w_.GetHWND(), "+");
  // Backspace leaves ten digits, which makes room for the plus sign typed after Home: eleven
  // characters again, exactly at the limit.
  EXPECT_EQ(phone->GetText(), "+1380013800");

  ASSERT_TRUE(TypeIntoControl(w_.pm, "digits", "a1b2中3"));
  // The filter works on single characters: a, b and 中 are dropped and the digits between them are
  // kept.
  EXPECT_EQ(w_.Find<CEditUI>("digits")->GetText(), "123");
}

TEST_F(EventsTest, RichEditWithoutWantReturnSendsReturn) {
  ASSERT_TRUE(TypeIntoControl(w_.pm, "memo", "第一行 line", true));
  EXPECT_EQ(w_.Find<CRichEditUI>("memo")->GetText(), "第一行 line");
  ASSERT_EQ(w_.Of("return").size(), 1u);
  EXPECT_EQ(w_.Of("return")[0].sender, "memo");
  // With this on, Enter puts a line break at the caret. The keys sent to the window still reach
  // memo because typing into it gave it the focus.
  w_.Find<CRichEditUI>("memo")->SetWantReturn(true);
  host_.KeyDown(w_.GetHWND(), VK_RETURN);
  host_.TypeText(w_.GetHWND(), "x");
  EXPECT_EQ(w_.Find<CRichEditUI>("memo")->GetText(), "第一行 line\nx");
}

TEST_F(EventsTest, TabMovesTheFocus) {
  w_.Find<CEditUI>("phone")->SetFocus();
  host_.KeyDown(w_.GetHWND(), VK_TAB);
  EXPECT_EQ(w_.pm.GetFocus()->GetName(), "digits");
  // The last flag is shift, which walks the tab order backwards.
  host_.KeyDown(w_.GetHWND(), VK_TAB, false, true);
  EXPECT_EQ(w_.pm.GetFocus()->GetName(), "phone");
}

TEST_F(EventsTest, ComboDropsDownAndSelects) {
  auto* combo = w_.Find<CComboUI>("market");
  ASSERT_TRUE(ClickControl(w_.pm, "market"));
  ASSERT_TRUE(combo->IsDropped());
  // The open drop list is a window of its own that holds the mouse capture, which is how the test
  // gets hold of it.
  HWND drop = CWindowWnd::CaptureWindow()->GetHWND();
  EXPECT_TRUE(host_.IsShown(drop));
  CPaintManagerUI* drop_pm = CPaintManagerUI::FromWindow(drop);
  ASSERT_NE(drop_pm, nullptr);
  // The drop list has its own paint manager, so laying out the form would not place its items.
  drop_pm->UpdateLayout();
  CControlUI* second = combo->GetItemAt(1);
  EXPECT_EQ(second->GetManager(), drop_pm);  // the items live in the drop list meanwhile
  POINT pt{second->GetX() + 5, second->GetY() + 5};
  host_.Click(drop, pt);
  // Lets any work queued by the click run before the list is checked to be closed and its window
  // gone.
  host_.Pump();
  EXPECT_FALSE(combo->IsDropped());
  EXPECT_FALSE(IsWindow(drop));
  EXPECT_EQ(combo->GetCurSel(), 1);
  EXPECT_EQ(combo->GetText(), "行情2");
  // Closing hands the same item objects back to the form, so the pointer taken while the list was
  // open is still good.
  EXPECT_EQ(second->GetManager(), &w_.pm);
  auto selects = w_.Of("itemselect");
  ASSERT_EQ(selects.size(), 1u);
  EXPECT_EQ(selects[0].sender, "market");
  EXPECT_EQ(selects[0].wparam, 1u);

  // A press outside the list closes it without a choice.
  ASSERT_TRUE(ClickControl(w_.pm, "market"));
  ASSERT_TRUE(combo->IsDropped());
  // Given in screen coordinates: the bottom right pixel of the 400 by 300 form, which was created
  // at 0,0.
  host_.ClickScreen(POINT{399, 299});
  host_.Pump();
  EXPECT_FALSE(combo->IsDropped());
  EXPECT_EQ(combo->GetCurSel(), 1);
}

TEST_F(EventsTest, RightClickSendsMenuWhereAsked) {
  ASSERT_TRUE(RightClickControl(w_.pm, "menu.label"));
  ASSERT_EQ(w_.Of("menu").size(), 1u);
  EXPECT_EQ(w_.Of("menu")[0].sender, "menu.label");
  ASSERT_TRUE(RightClickControl(w_.pm, "ok"));  // buttons without menu="true" send none
  EXPECT_EQ(w_.Of("menu").size(), 1u);
}

TEST_F(EventsTest, ControlTimersSendTimerNotifications) {
  CControlUI* label = w_.pm.FindControl("menu.label");
  ASSERT_TRUE(label->SetTimer(7, 100));
  clock_.Advance(250);
  host_.Pump();
  clock_.Advance(100);
  host_.Pump();
  auto timers = w_.Of("timer");
  // After 250 ms two intervals of 100 ms are overdue, yet the first pump sends a single
  // notification; the next 100 ms add the second. Missed ticks are merged and not made up one by
  // one.
  ASSERT_EQ(timers.size(), 2u);
  EXPECT_EQ(timers[0].sender, "menu.label");
  EXPECT_EQ(timers[0].wparam, 7u);
  label->KillTimer(7);
  clock_.Advance(1000);
  host_.Pump();
  EXPECT_EQ(w_.Of("timer").size(), 2u);
}

TEST_F(EventsTest, WheelScrollsTheListUnderThePointer) {
  auto* list = w_.Find<CListUI>("rows");
  // Nine more rows make twelve of 20 pixels each, 240 in a list 90 high, so there is something to
  // scroll. The list takes over the rows, which is why the test does not delete them.
  for (int i = 3; i < 12; ++i) {
    auto* row = new CListLabelElementUI();
    row->SetText("row");
    row->SetFixedHeight(20);
    list->Add(row);
  }
  // The list learns its scroll range from the layout pass, so this must come before the wheel
  // turns.
  w_.pm.UpdateLayout();
  POINT pt{list->GetX() + 10, list->GetY() + 40};
  // A negative delta turns the wheel towards the user and moves the view down, so the scroll
  // position grows.
  host_.Wheel(w_.GetHWND(), pt, -WHEEL_DELTA);
  EXPECT_GT(list->GetScrollPos().cy, 0);
  ASSERT_FALSE(w_.Of("scroll").empty());
  EXPECT_EQ(w_.Of("scroll").back().sender, "rows");
}

}  // namespace
}  // namespace zov::uikit

namespace zov::uikit {
namespace {

// Drags need the whole sequence of press, move and release, in that order, with the press on the
// bar itself. The layout pass afterwards makes the new size show in the positions the tests read.
class DragTest : public UikitTest {
 protected:
  // Presses at `from`, moves to `to` and lets go, then lays the window out again.
  void Drag(TestWindow& w, POINT from, POINT to) {
    host_.MouseDown(w.GetHWND(), from);
    host_.MouseMove(w.GetHWND(), to);
    host_.MouseUp(w.GetHWND(), to);
    w.pm.UpdateLayout();
  }
};

TEST_F(DragTest, SeparatorsAndHeaderEdgesResizeByDragging) {
  TestWindow w;
  ASSERT_TRUE(w.Open(R"(<Window size="400,200"><VerticalLayout>
      <HorizontalLayout height="100">
        <HorizontalLayout name="left" width="100" sepwidth="4" bkcolor="#FFEEEEEE"/>
        <Control name="rest"/>
      </HorizontalLayout>
      <List name="list" menu="true">
        <ListHeader height="20"><ListHeaderItem name="col0" width="80"/><ListHeaderItem name="col1" width="80"/></ListHeader>
        <ListLabelElement name="row0" text="行" height="20"/>
      </List>
    </VerticalLayout></Window>)"));
  w.pm.UpdateLayout();
  struct Row {
    const char* name;
    POINT from;
    POINT to;
    const char* control;
    int expected_width;
  };
  // The bar is the last 4 pixels of the 100 wide panel, 96 to 100, so a press at 98 hits it, and a
  // move of 32 makes the width 132. The header lies at 100 to 120 from the top, and its 80 wide
  // column is gripped just inside its right edge: 40 more makes 120.
  const Row rows[] = {
      {"layout drag bar", {98, 50}, {130, 60}, "left", 132},
      {"header column edge", {78, 110}, {118, 110}, "col0", 120},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Drag(w, row.from, row.to);
    EXPECT_EQ(w.pm.FindControl(row.control)->GetWidth(), row.expected_width);
  }
  // The neighbour has no width of its own and gives up what the panel gained.
  EXPECT_EQ(w.pm.FindControl("rest")->GetPos().left, 132);
  // Rows follow the new column widths; a right click on a row of a list that
  // wants menus selects it and asks for the menu.
  ASSERT_TRUE(RightClickControl(w.pm, "row0"));
  ASSERT_EQ(w.Of("menu").size(), 1u);
  // The sender is the list and not the row clicked, so a handler learns the row from the list's
  // selection.
  EXPECT_EQ(w.Of("menu")[0].sender, "list");
  EXPECT_EQ(w.Find<CListUI>("list")->GetCurSel(), 0);
  w.DestroyWindow();
}

TEST_F(DragTest, DragBarsWorkAlongEitherAxisAndFromEitherEnd) {
  TestWindow w;
  ASSERT_TRUE(w.Open(R"(<Window size="400,300"><VerticalLayout>
      <VerticalLayout name="top" height="100" sepheight="4"/>
      <HorizontalLayout>
        <Control name="fill"/>
        <HorizontalLayout name="side" width="100" sepwidth="-4"/>
      </HorizontalLayout>
    </VerticalLayout></Window>)"));
  w.pm.UpdateLayout();
  struct Row {
    const char* name;
    POINT from;
    POINT to;
    const char* control;
    RECT expected;
  };
  // A negative sepwidth puts the bar on the near edge: the side panel starts at 300, is gripped at
  // 302 and dragged 30 to the left, so it grows from 100 to 130 and starts at 270. Its top of 132
  // is the result of the first row, so the order of the rows matters.
  const Row rows[] = {
      {"bar at the bottom, dragged down", {50, 98}, {50, 130}, "top", {0, 0, 400, 132}},
      {"bar at the left, dragged left", {302, 200}, {272, 200}, "side", {270, 132, 400, 300}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Drag(w, row.from, row.to);
    EXPECT_EQ(w.pm.FindControl(row.control)->GetPos(), row.expected);
  }
  // The space is taken from the control on the other side of the bar, which now ends where the
  // panel begins.
  EXPECT_EQ(w.pm.FindControl("fill")->GetPos().right, 270);
  w.DestroyWindow();
}

}  // namespace
}  // namespace zov::uikit
