// The layout check on small layouts with one known fault each: every fault
// is reported, and a clean layout reports nothing.

#include "zov/uikit/layout_check.h"

#include <gtest/gtest.h>

#include "zov/uikit/testing/uikit_test.h"

namespace zov::uikit {
namespace {

using testing::TestWindow;
using testing::UikitTest;

class LayoutCheckTest : public UikitTest {};

TEST_F(LayoutCheckTest, EachKnownFaultIsReportedAndACleanLayoutPasses) {
  struct Row {
    const char* name;
    const char* xml;
    std::vector<LayoutProblem::Kind> expected;
  };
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
    ASSERT_FALSE(records.empty());
    const std::vector<LayoutProblem> problems = CheckLayout(records);
    std::vector<LayoutProblem::Kind> kinds;
    for (const LayoutProblem& p : problems) kinds.push_back(p.kind);
    EXPECT_EQ(kinds, row.expected) << FormatLayoutProblems(problems) << FormatControlDump(records);
    w.DestroyWindow();
  }
}

}  // namespace
}  // namespace zov::uikit
