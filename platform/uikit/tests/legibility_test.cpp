// What a user reads: input text that stands out from its background whatever
// colours it was given, text in composition shown at the caret, and hover
// tips shown after the delay and hidden again.

#include <gtest/gtest.h>

#include "zov/uikit/combo_ui.h"
#include "zov/uikit/edit_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_header_item_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/rich_edit_ui.h"
#include "zov/uikit/scroll_bar_ui.h"
#include "zov/uikit/testing/uikit_test.h"
#include "zov/uikit/text_contrast.h"

namespace zov::uikit {
namespace {

using testing::TestWindow;
using testing::UikitTest;

TEST(TextContrast, KeepsReadableColoursAndReplacesTheOthers) {
  struct Row {
    const char* name;
    ARGB text;
    ARGB background;
    bool kept;
  };
  const Row rows[] = {
      {"dark on white", 0xFF333333, 0xFFFFFFFF, true},
      {"light on dark", 0xFFE6ECF5, 0xFF1B1E26, true},
      {"text in the background colour", 0xFF1B1E26, 0xFF1B1E26, false},
      {"grey on grey", 0xFF808080, 0xFF909090, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ARGB shown = ReadableTextColor(row.text, row.background);
    EXPECT_EQ(shown == row.text, row.kept);
    EXPECT_GE(ContrastRatio(shown, row.background), kMinTextContrast);
  }
}

constexpr const char* kInputs = R"(<Window size="400,300"><VerticalLayout name="root" bkcolor="#FF1B1E26">
  <Edit name="edit" height="26" bkcolor="#FF1B1E26" forecolor="#FF1B1E26"/>
  <Edit name="clear" height="26" bkcolor="#00000000" textcolor="#FF20242C"/>
  <Combo name="combo" height="26" bkcolor="#FF1B1E26" textcolor="#FF1B1E26"/>
  <RichEdit name="rich" height="60" bkcolor="#FF1B1E26" textcolor="#FF1B1E26"/>
  <Label name="short" text="ok" width="100" height="20"/>
  <Label name="long" text="一个很长很长很长的策略名称" width="60" height="20" endellipsis="true"/>
  <Button name="icon" text="" tooltip="代码" width="24" height="24"/>
</VerticalLayout></Window>)";

class LegibilityTest : public UikitTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(w_.Open(kInputs));
    w_.ShowWindow(true);
    w_.pm.UpdateLayout();
  }
  void TearDown() override {
    if (IsWindow(w_.GetHWND())) w_.DestroyWindow();
  }
  POINT CentreOf(const char* name) {
    const RECT& rc = w_.pm.FindControl(name)->GetPos();
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }
  TestWindow w_;
};

TEST_F(LegibilityTest, InputsDrawTheirTextApartFromTheirBackground) {
  auto* edit = w_.Find<CEditUI>("edit");
  auto* clear = w_.Find<CEditUI>("clear");
  auto* combo = w_.Find<CComboUI>("combo");
  auto* rich = w_.Find<CRichEditUI>("rich");
  EXPECT_GE(ContrastRatio(edit->PaintedTextColor(), 0xFF1B1E26), kMinTextContrast);
  // A see-through box shows its parent's colour behind the text.
  EXPECT_GE(ContrastRatio(clear->PaintedTextColor(), 0xFF1B1E26), kMinTextContrast);
  EXPECT_GE(ContrastRatio(combo->PaintedTextColor(), 0xFF1B1E26), kMinTextContrast);
  EXPECT_GE(ContrastRatio(rich->PaintedTextColor(), 0xFF1B1E26), kMinTextContrast);
}

TEST_F(LegibilityTest, TextInCompositionShowsUntilCommittedOrFocusLeaves) {
  ASSERT_TRUE(TypeIntoControl(w_.pm, "edit", "ab"));
  ASSERT_TRUE(host_.ComposeText(w_.GetHWND(), "zhong"));
  auto* edit = w_.Find<CEditUI>("edit");
  EXPECT_EQ(edit->GetCompositionText(), "zhong");
  EXPECT_EQ(edit->GetText(), "ab");  // not yet part of the text
  ASSERT_TRUE(host_.ComposeText(w_.GetHWND(), ""));
  ASSERT_TRUE(host_.TypeText(w_.GetHWND(), "中"));
  EXPECT_EQ(edit->GetText(), "ab中");
  ASSERT_TRUE(host_.ComposeText(w_.GetHWND(), "wen"));
  ASSERT_TRUE(ClickControl(w_.pm, "rich"));
  EXPECT_EQ(edit->GetCompositionText(), "");
  ASSERT_TRUE(host_.ComposeText(w_.GetHWND(), "zi"));
  EXPECT_EQ(w_.Find<CRichEditUI>("rich")->GetCompositionText(), "zi");
}

TEST_F(LegibilityTest, HoverTipShowsAfterTheDelayAndHidesOnLeaveOrPress) {
  HWND hwnd = w_.GetHWND();
  host_.MouseMove(hwnd, CentreOf("icon"));
  host_.Pump();
  EXPECT_EQ(host_.ToolTipOf(hwnd), "");  // not before the delay
  clock_.Advance(CPaintManagerUI::kToolTipDelayMs);
  host_.Pump();
  EXPECT_EQ(host_.ToolTipOf(hwnd), "代码");
  host_.MouseMove(hwnd, CentreOf("short"));  // a label that fits has no tip
  clock_.Advance(CPaintManagerUI::kToolTipDelayMs);
  host_.Pump();
  EXPECT_EQ(host_.ToolTipOf(hwnd), "");
  // Cut text shows whole in the tip.
  EXPECT_TRUE(w_.pm.FindControl("long")->TextOverflows());
  host_.MouseMove(hwnd, CentreOf("long"));
  clock_.Advance(CPaintManagerUI::kToolTipDelayMs);
  host_.Pump();
  EXPECT_EQ(host_.ToolTipOf(hwnd), "一个很长很长很长的策略名称");
  host_.MouseDown(hwnd, CentreOf("long"));
  EXPECT_EQ(host_.ToolTipOf(hwnd), "");
  host_.MouseUp(hwnd, CentreOf("long"));
}

// A list 200 wide whose two 120-pixel columns run past its edge; the first
// caption is drawn in its background's own colour.
constexpr const char* kHeaders = R"(<Window size="400,300"><VerticalLayout bkcolor="#FF070707">
  <List name="list" width="200" height="100" bkcolor="#FF070707">
    <ListHeader height="26" bkcolor="#FF0F1620">
      <ListHeaderItem name="first" text="合约" width="120" textcolor="#FF0F1620"/>
      <ListHeaderItem name="last" text="委托时间和说明" width="120"/>
    </ListHeader>
  </List>
</VerticalLayout></Window>)";

TEST_F(UikitTest, ListHeaderCaptionsAreReadableAndEndWithAnEllipsisAtTheListsEdge) {
  TestWindow w;
  ASSERT_TRUE(w.Open(kHeaders));
  w.ShowWindow(true);
  w.pm.UpdateLayout();
  auto* first = w.Find<CListHeaderItemUI>("first");
  auto* last = w.Find<CListHeaderItemUI>("last");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);
  EXPECT_GE(ContrastRatio(first->PaintedTextColor(), 0xFF0F1620), kMinTextContrast);
  EXPECT_FALSE(first->TextOverflows());
  // Wide enough on its own, but the list shows only 80 of its 120 pixels.
  ASSERT_GT(last->GetPos().right, w.pm.FindControl("list")->GetPos().right);
  EXPECT_TRUE(last->TextOverflows());
  EXPECT_TRUE(last->ElidesText());
  EXPECT_EQ(last->HoverText(), "委托时间和说明");
  w.DestroyWindow();
}

// A list 200 wide whose three 120-pixel columns (and a first one that takes
// the rest, kept at its least width) are wider than it, with a sideways bar:
// its rows are as wide as the columns, it scrolls to the last one, the
// header follows, and a later layout keeps where it was scrolled to.
constexpr const char* kWideColumns = R"(<Window size="400,300"><VerticalLayout bkcolor="#FF070707">
  <List name="list" width="200" height="120" hscrollbar="true" vscrollbar="true">
    <ListHeader height="26">
      <ListHeaderItem name="id" text="编号" minwidth="40"/>
      <ListHeaderItem name="a" text="合约" width="120"/>
      <ListHeaderItem name="b" text="名称" width="120"/>
      <ListHeaderItem name="c" text="说明" width="120"/>
    </ListHeader>
    <ListHBoxElement name="row" height="24"><Label text="1"/><Label text="600000"/><Label text="浦发银行"/>
      <Label name="note" text="全部成交"/></ListHBoxElement>
  </List>
</VerticalLayout></Window>)";

TEST_F(UikitTest, ListsWiderColumnsScrollSidewaysWithTheirHeader) {
  TestWindow w;
  ASSERT_TRUE(w.Open(kWideColumns));
  w.ShowWindow(true);
  w.pm.UpdateLayout();
  auto* list = dynamic_cast<CListUI*>(w.pm.FindControl("list"));
  ASSERT_NE(list, nullptr);
  CControlUI* id = w.pm.FindControl("id");
  CControlUI* last = w.pm.FindControl("c");
  CControlUI* row = w.pm.FindControl("row");
  CControlUI* note = w.pm.FindControl("note");
  EXPECT_EQ(id->GetPos().Width(), 40);
  const int columns = last->GetPos().right - id->GetPos().left;
  EXPECT_EQ(columns, 400);
  EXPECT_EQ(row->GetPos().Width(), columns);
  CScrollBarUI* bar = list->GetList()->GetHorizontalScrollBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->IsVisible());
  const int view = list->GetList()->GetPos().Width();
  EXPECT_EQ(bar->GetScrollRange(), columns - view);
  list->SetScrollPos(SIZE{bar->GetScrollRange(), 0});
  EXPECT_EQ(last->GetPos().right, list->GetPos().left + view);
  EXPECT_EQ(note->GetPos().left, last->GetPos().left);
  w.pm.NeedUpdate();
  w.pm.UpdateLayout();
  EXPECT_EQ(bar->GetScrollPos(), bar->GetScrollRange());
  EXPECT_EQ(last->GetPos().right, list->GetPos().left + view);
  EXPECT_EQ(note->GetPos().left, last->GetPos().left);
  EXPECT_EQ(row->GetPos().right, last->GetPos().right);
  w.DestroyWindow();
}

}  // namespace
}  // namespace zov::uikit
