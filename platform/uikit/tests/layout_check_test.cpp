// The layout check on small layouts with one known fault each: every fault
// is reported, and a clean layout reports nothing.

#include "zov/uikit/layout_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "zov/uikit/testing/uikit_test.h"

namespace zov::uikit {
namespace {

using testing::TestWindow;
using testing::UikitTest;

// Opens small XML layouts in a TestWindow, flattens the window's controls into ControlRecords with
// DumpControls, and compares the result with expected values. Two tests pass the records on to
// CheckLayout and look at the problems it returns; the last reads the records themselves. Names in
// the XML tie both ends together, since expectations find a control by its name or by a path built
// from names.
class LayoutCheckTest : public UikitTest {};

TEST_F(LayoutCheckTest, EachKnownFaultIsReportedAndACleanLayoutPasses) {
  struct Row {
    const char* name;
    const char* xml;
    // One entry for each problem, in the order CheckLayout returns them; empty means the layout
    // must pass.
    std::vector<LayoutProblem::Kind> expected;
  };
  // Padding runs left, top, right, bottom, so -20 on top pulls the second button from y 30 up to y
  // 10, across the lower 20 px of the first. The long label has 11 characters of 12 px, 132 px of
  // text in 60; with endellipsis the same label counts as clean.
  const Row rows[] = {
      {"clean",
       R"(<Window size="400,300"><VerticalLayout name="root">
            <HorizontalLayout name="row" height="30"><Button name="a" text="ok" width="60"/><Button name="b" text="go" width="60"/></HorizontalLayout>
            <Label name="cut" text="一个很长很长很长的名称" width="60" height="20" endellipsis="true"/>
          </VerticalLayout></Window>)",
       {}},
      {"overlapping siblings",
       R"(<Window size="400,300"><VerticalLayout name="root">
            <Button name="a" text="ok" float="false" height="30"/>
            <Button name="b" text="go" height="30" padding="0,-20,0,0"/>
          </VerticalLayout></Window>)",
       {LayoutProblem::kOverlap}},
      {"control outside its parent",
       R"(<Window size="400,300"><VerticalLayout name="root">
            <HorizontalLayout name="row" height="30" width="100"><Button name="wide" text="ok" width="160"/></HorizontalLayout>
          </VerticalLayout></Window>)",
       {LayoutProblem::kOutsideParent}},
      {"clipped text without ellipsis",
       R"(<Window size="400,300"><VerticalLayout name="root">
            <Label name="cut" text="一个很长很长很长的名称" width="60" height="20"/>
          </VerticalLayout></Window>)",
       {LayoutProblem::kClippedText}},
      // Four characters of 12 px fit 60 pixels, but not the 40 its box leaves.
      {"check box text clipped behind its box",
       R"(<Window size="400,300"><VerticalLayout name="root">
            <CheckBox name="fits" text="一二三四" width="70" height="20"/>
            <CheckBox name="cut" text="一二三四" width="60" height="20"/>
          </VerticalLayout></Window>)",
       {LayoutProblem::kClippedText}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestWindow w;
    ASSERT_TRUE(w.Open(row.xml));
    const std::vector<ControlRecord> records = DumpControls(w.pm);
    // Without records there is nothing to find fault with, and the row that expects no problems
    // could pass unchecked.
    ASSERT_FALSE(records.empty());
    const std::vector<LayoutProblem> problems = CheckLayout(records);
    std::vector<LayoutProblem::Kind> kinds;
    for (const LayoutProblem& p : problems) kinds.push_back(p.kind);
    // Compares whole vectors, so a fault reported twice or an extra one of another kind fails the
    // row just as a missing one does.
    EXPECT_EQ(kinds, row.expected) << FormatLayoutProblems(problems) << FormatControlDump(records);
    w.DestroyWindow();
  }
}

// A list's rows may run past its sides when its body scrolls sideways to
// them; without that bar, or past its bottom, they are cut.
TEST_F(LayoutCheckTest, ListRowsWiderThanTheListNeedItsSidewaysBar) {
  struct Row {
    const char* name;
    const char* list;
    int rows;
    size_t outside;
  };
  // Each row is 160 px wide in a list of 100, so without the sideways bar both rows count. In the
  // last case the bar excuses the width, but three rows of 20 px need 60 and the list is 50 high.
  const Row rows[] = {
      {"sideways bar", R"(<List name="l" width="100" height="100" hscrollbar="true" vscrollbar="true">)", 2,
       0},
      {"no sideways bar", R"(<List name="l" width="100" height="100">)", 2, 2},
      {"last row past the bottom", R"(<List name="l" width="100" height="50" hscrollbar="true">)", 3, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string xml = R"(<Window size="400,300"><VerticalLayout name="root">)" + std::string(row.list);
    for (int i = 0; i < row.rows; ++i)
      xml += R"(<ListHBoxElement height="20" width="160"><Label text="1" width="160"/></ListHBoxElement>)";
    xml += "</List><Control/></VerticalLayout></Window>";
    TestWindow w;
    ASSERT_TRUE(w.Open(xml));
    const std::vector<ControlRecord> records = DumpControls(w.pm);
    size_t outside = 0;
    // A backward search from position 0 can match only at the start, so this is a prefix test. The
    // slash after the list's name leaves out problems of the list itself and keeps those of what
    // it holds.
    for (const LayoutProblem& p : CheckLayout(records))
      outside += p.kind == LayoutProblem::kOutsideParent && p.what.rfind("root/l/", 0) == 0 ? 1 : 0;
    EXPECT_EQ(outside, row.outside) << FormatLayoutProblems(CheckLayout(records))
                                    << FormatControlDump(records);
    w.DestroyWindow();
  }
}

TEST_F(LayoutCheckTest, TheDumpCountsTheLinesHeldAndAListsHeaderCaptions) {
  TestWindow w;
  ASSERT_TRUE(w.Open(R"(<Window size="400,300"><VerticalLayout name="root">
      <List name="orders" height="100"><ListHeader height="20"><ListHeaderItem text="代码" width="80"/>
        <ListHeaderItem width="80"/></ListHeader>
        <ListHBoxElement height="20"><Label text="600000" width="80"/><Label text="10.50" width="80"/></ListHBoxElement>
        <ListHBoxElement height="20"><Label width="80"/></ListHBoxElement>
        <ListHBoxElement height="20"><Label text="600036" width="80"/></ListHBoxElement></List>
      <RichEdit name="notes" height="60" text="一&#10;&#10;  &#10;二"/>
      <Edit name="empty" height="24"/>
      <Label name="label" text="收益" height="24"/>
    </VerticalLayout></Window>)"));
  struct Want {
    const char* name;
    int held_lines;
    int header_captions;
    int header_shown;
    int header_columns;
  };
  // The list has three rows, but the one whose label has no text is not counted; its header has
  // two columns and one caption. The notes text splits into four lines, of which the empty one and
  // the one of two spaces do not count. Controls other than the list give -1 captions, and a label
  // holds 0 lines even with text.
  const Want wants[] = {
      {"orders", 2, 1, 1, 2}, {"notes", 2, -1, 0, 0}, {"empty", 0, -1, 0, 0}, {"label", 0, -1, 0, 0}};
  const std::vector<ControlRecord> records = DumpControls(w.pm);
  for (const Want& want : wants) {
    SCOPED_TRACE(want.name);
    auto at = std::find_if(records.begin(), records.end(),
                           [&](const ControlRecord& r) { return r.name == want.name; });
    ASSERT_NE(at, records.end()) << FormatControlDump(records);
    EXPECT_EQ(at->held_lines, want.held_lines);
    EXPECT_EQ(at->header_captions, want.header_captions);
    EXPECT_EQ(at->header_shown, want.header_shown);
    EXPECT_EQ(at->header_columns, want.header_columns);
    EXPECT_FALSE(at->header_hidden);
  }
  // Dereferenced without a check because the loop above has already found this name; its ASSERT_NE
  // would have ended the test otherwise.
  const ControlRecord& list = *std::find_if(records.begin(), records.end(),
                                            [](const ControlRecord& r) { return r.name == "orders"; });
  EXPECT_EQ(list.lines_rc.top, list.rc.top + 20);  // the body, below the header
  w.DestroyWindow();
}

}  // namespace
}  // namespace zov::uikit
