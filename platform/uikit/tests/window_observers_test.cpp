// The list of live paint managers and the observer of created windows: what
// a language switch walks and what translates each new window.

#include <gtest/gtest.h>

#include <algorithm>

#include "zov/uikit/testing/uikit_test.h"

namespace zov::uikit {
namespace {

using testing::TestWindow;
using testing::UikitTest;

class WindowObserversTest : public UikitTest {};

TEST_F(WindowObserversTest, PaintManagersOfLiveWindowsOldestFirst) {
  const std::string layout = R"(<Window size="100,100"><VerticalLayout/></Window>)";
  // The list may already hold managers from elsewhere in the process, so sizes are compared with
  // this starting point.
  auto before = CPaintManagerUI::GetPaintManagers();
  TestWindow first;
  TestWindow second;
  ASSERT_TRUE(first.Open(layout));
  ASSERT_TRUE(second.Open(layout));
  auto managers = CPaintManagerUI::GetPaintManagers();
  ASSERT_EQ(managers.size(), before.size() + 2);
  EXPECT_EQ(managers[managers.size() - 2], &first.pm);
  EXPECT_EQ(managers.back(), &second.pm);
  // The first window goes by an explicit DestroyWindow, the third by leaving its scope. With the
  // second still open, the list must end at one more than before.
  first.DestroyWindow();
  {
    TestWindow third;
    ASSERT_TRUE(third.Open(layout));
  }
  managers = CPaintManagerUI::GetPaintManagers();
  EXPECT_EQ(std::count(managers.begin(), managers.end(), &second.pm), 1);
  EXPECT_EQ(managers.size(), before.size() + 1) << "a destroyed window's manager stays listed";
  second.DestroyWindow();
}

TEST_F(WindowObserversTest, ObserverSeesTheBuiltLayoutAfterCreateOnly) {
  std::vector<std::string> seen;
  // The callback writes to a local vector by reference, so it must be removed before the vector
  // goes. The placeholder text would reveal a call made before the layout was attached.
  int id = AddWindowCreateObserver([&](HWND hwnd) {
    auto* manager = CPaintManagerUI::FromWindow(hwnd);
    seen.push_back(manager && manager->GetRoot() ? manager->GetRoot()->GetName() : "<no layout>");
  });
  TestWindow window;
  ASSERT_TRUE(window.Open(R"(<Window size="100,100"><VerticalLayout name="root"/></Window>)"));
  TestWindow broken;
  EXPECT_FALSE(broken.Open("<Window><Unclosed"));
  RemoveWindowCreateObserver(id);
  TestWindow after;
  ASSERT_TRUE(after.Open(R"(<Window size="100,100"><VerticalLayout name="later"/></Window>)"));
  // One entry proves three rules: one call for the good window, none for the layout that fails to
  // build, none after removal.
  EXPECT_EQ(seen, std::vector<std::string>{"root"});
  window.DestroyWindow();
  after.DestroyWindow();
}

}  // namespace
}  // namespace zov::uikit
