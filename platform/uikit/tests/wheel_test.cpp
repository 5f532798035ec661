// The mouse wheel: a list scrolls when it can, and a wheel nobody scrolls with
// ends at the window without effect, over every control of every layout.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "zov/uikit/list_label_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/testing/uikit_test.h"
#include "zov/uikit/uikit.h"

namespace zov::uikit {
namespace {

using testing::TestWindow;
using testing::UikitTest;

class WheelTest : public UikitTest {};

// Midpoint of the control's GetPos rectangle, with halves dropped by integer division: left 0 and
// right 25 give x 12.
POINT CentreOf(const CControlUI& control) {
  const RECT& rc = control.GetPos();
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

// Each case gets its own window, so no scroll position carries over. 3 rows take 60 px of the 90
// px and leave nothing to scroll; 12 rows take 240 px and overflow.
TEST_F(WheelTest, ListsWithNothingToScrollLetTheWheelEndQuietly) {
  struct Row {
    const char* name;
    int rows;            // rows of 20 px in a list 90 px high
    const char* target;  // the control under the pointer
    bool scrolls;
  };
  const Row rows[] = {
      {"empty list", 0, "rows", false},
      {"rows that fit", 3, "rows", false},
      {"over a row that fits", 3, "row1", false},
      {"list that scrolls", 12, "rows", true},
      {"over a row of a list that scrolls", 12, "row1", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestWindow w;
    ASSERT_TRUE(w.Open(R"(<Window size="300,200"><VerticalLayout name="root">
        <List name="rows" height="90"/><Label name="below" text="x"/></VerticalLayout></Window>)"))
        << w.build_error;
    auto* list = w.Find<CListUI>("rows");
    for (int idx = 0; idx < row.rows; ++idx) {
      auto* item = new CListLabelElementUI();
      // Names count from 0, so "row1" is the second row. The empty list has no rows, so its case
      // can only aim at the list itself.
      item->SetName("row" + std::to_string(idx));
      item->SetText("row");
      item->SetFixedHeight(20);
      list->Add(item);
    }
    // The rows were added after the window was built, so the layout is refreshed before CentreOf
    // reads positions.
    w.pm.UpdateLayout();
    CControlUI* target = w.pm.FindControl(row.target);
    ASSERT_NE(target, nullptr);
    // Down, up, down: the last notch goes down so that a list that scrolls ends above 0 even if
    // the up notch took it back to the top. The centre is worked out anew for each notch, because
    // a row may move as the list scrolls.
    for (int delta : {-WHEEL_DELTA, WHEEL_DELTA, -WHEEL_DELTA})
      host_.Wheel(w.GetHWND(), CentreOf(*target), delta);
    if (row.scrolls) {
      EXPECT_GT(list->GetScrollPos().cy, 0);
    } else {
      EXPECT_EQ(list->GetScrollPos().cy, 0);
    }
    w.DestroyWindow();
  }
}

// Every control of a built tree, parents first.
void CollectControls(CControlUI* control, std::vector<CControlUI*>& out) {
  out.push_back(control);
  // A null interface marks a leaf and ends the recursion there.
  auto* container = static_cast<IContainerUI*>(control->GetInterface("IContainer"));
  if (container == nullptr) return;
  for (int idx = 0; idx < container->GetCount(); ++idx) CollectControls(container->GetItemAt(idx), out);
}

TEST_F(WheelTest, EveryControlOfEverySkinLayoutTakesTheWheel) {
  const char* src = std::getenv("QUORVEL_SOURCE_DIR");
  if (src == nullptr) GTEST_SKIP() << "QUORVEL_SOURCE_DIR not set";
  const std::filesystem::path skin_dir = std::filesystem::path(src) / "terminal/skin";
  auto skin = OpenSkinFolder(skin_dir.string());
  ASSERT_TRUE(skin.ok()) << skin.message();
  SetProcessSkin(*skin);
  int layouts = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(skin_dir)) {
    if (entry.path().extension() != ".xml") continue;
    const std::string member = std::filesystem::relative(entry.path(), skin_dir).generic_string();
    SCOPED_TRACE(member);
    TestWindow w;
    // Pieces meant for Include, or layouts of custom classes only, may build nothing.
    if (!w.Open(member, 1200, 800)) continue;
    ++layouts;
    w.pm.UpdateLayout();
    // Raw pointers into the window's tree, so they are used only before DestroyWindow.
    std::vector<CControlUI*> controls;
    CollectControls(w.pm.GetRoot(), controls);
    for (CControlUI* control : controls) {
      if (!control->IsVisible()) continue;
      // No scroll position is checked here; the test is that both directions run through to the
      // end.
      host_.Wheel(w.GetHWND(), CentreOf(*control), -WHEEL_DELTA);
      host_.Wheel(w.GetHWND(), CentreOf(*control), WHEEL_DELTA);
    }
    w.DestroyWindow();
  }
  SetProcessSkin(nullptr);
  // Layouts that do not open are skipped above, so without this a run that opened none would pass.
  EXPECT_GT(layouts, 0);
}

}  // namespace
}  // namespace zov::uikit
