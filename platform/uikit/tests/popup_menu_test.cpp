// The owner-drawn popup menu: measuring and drawing through the owner, the
// chosen id, and 0 for separators, grayed items, Escape and clicks outside.

#include "zov/uikit/popup_menu.h"

#include <gtest/gtest.h>

#include "zov/uikit/testing/uikit_test.h"

namespace zov::uikit {
namespace {

using testing::TestWindow;
using testing::UikitTest;

class PopupMenuTest : public UikitTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(owner_.Open(R"(<Window size="400,300"><VerticalLayout/></Window>)"));
    owner_.on_message = [this](UINT msg, WPARAM, LPARAM lp, LRESULT* result) {
      if (msg == WM_MEASUREITEM) {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        measured_.push_back(mis->itemID);
        mis->itemWidth = 80;
        mis->itemHeight = 18;
        *result = 1;
        return true;
      }
      if (msg == WM_DRAWITEM) {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        drawn_.push_back(*dis);
        EXPECT_NE(dis->hDC, nullptr);
        dis->hDC->DrawRect(
            canvas::RectF{float(dis->rcItem.left), float(dis->rcItem.top), float(dis->rcItem.right),
                          float(dis->rcItem.bottom)},
            canvas::Paint::Fill((dis->itemState & ODS_SELECTED) != 0 ? 0xFFFF0000 : 0xFF00FF00));
        *result = 1;
        return true;
      }
      return false;
    };
    menu_ = CreatePopupMenu();
    AppendMenu(menu_, MF_OWNERDRAW, 100, "", 0xAA);
    AppendMenu(menu_, MF_SEPARATOR, 0);
    AppendMenu(menu_, MF_OWNERDRAW | MF_CHECKED, 101, "", 0xBB);
    AppendMenu(menu_, MF_OWNERDRAW | MF_GRAYED, 102);
  }
  void TearDown() override {
    DestroyMenu(menu_);
    host_.SetIdleHandler(nullptr);
    owner_.DestroyWindow();
  }
  // Runs the menu at (x, y); the script acts on the open menu window when idle.
  UINT Run(int x, int y, std::function<void(HWND menu)> script) {
    bool acted = false;
    host_.SetIdleHandler([&] {
      HWND menu = OpenPopupMenuWindow();
      if (menu != nullptr && !acted) {
        acted = true;
        menu_rect_ = CWindowWnd::FromHandle(menu)->GetWindowRect();
        script(menu);
      } else {
        host_.KeyDown(menu, VK_ESCAPE);  // a script that chose nothing ends the menu
      }
    });
    return ShowPopupMenu(menu_, x, y, owner_.GetHWND());
  }
  POINT ItemCentre(int index) const {
    // Items 22 px high from y 1 (the border), screen coordinates.
    return POINT{menu_rect_.left + 50, menu_rect_.top + 1 + index * 22 + 11};
  }

  TestWindow owner_;
  HMENU menu_ = nullptr;
  std::vector<UINT> measured_;
  std::vector<DRAWITEMSTRUCT> drawn_;
  RECT menu_rect_{};
};

TEST_F(PopupMenuTest, OwnerMeasuresAndDrawsAndTheClickedIdComesBack) {
  UINT chosen = Run(100, 50, [&](HWND menu) {
    CPaintManagerUI::FromWindow(menu)->Render();
    host_.MoveScreen(ItemCentre(1));
    CPaintManagerUI::FromWindow(menu)->Render();
    host_.ClickScreen(ItemCentre(1));
  });
  EXPECT_EQ(chosen, 101u);  // a checked item is still chosen
  EXPECT_EQ(measured_, (std::vector<UINT>{100, 101, 102}));
  // 80 answered + 24 = 104 wide, 18 answered raised to 22 high, +2 for the border.
  EXPECT_EQ(menu_rect_, (RECT{100, 50, 206, 50 + 2 + 3 * 22}));
  ASSERT_GE(drawn_.size(), 6u);
  const DRAWITEMSTRUCT& hot = drawn_[drawn_.size() - 2];  // second paint, item 101 hot
  EXPECT_EQ(hot.itemID, 101u);
  EXPECT_EQ(hot.itemState & ODS_SELECTED, ODS_SELECTED);
  EXPECT_EQ(hot.itemState & ODS_CHECKED, ODS_CHECKED);
  EXPECT_EQ(hot.itemData, 0xBBu);
  EXPECT_EQ(hot.rcItem, (RECT{1, 23, 105, 45}));
  EXPECT_EQ(drawn_.back().itemState & ODS_GRAYED, ODS_GRAYED);
  EXPECT_EQ(OpenPopupMenuWindow(), nullptr);
}

TEST_F(PopupMenuTest, NothingChosenGivesZero) {
  struct Row {
    const char* name;
    std::function<void(HWND)> act;
  };
  const Row rows[] = {
      {"grayed item", [this](HWND) { host_.ClickScreen(ItemCentre(2)); }},
      {"click outside",
       [this](HWND) {
         host_.ClickScreen(POINT{390, 290});
       }},
      {"escape", [this](HWND menu) { host_.KeyDown(menu, VK_ESCAPE); }},
      {"right button on the menu", [this](HWND) { host_.ClickScreen(ItemCentre(0), MouseButton::kRight); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int clicks_before = static_cast<int>(owner_.messages.size());
    UINT chosen = Run(100, 50, [&](HWND menu) { row.act(menu); });
    EXPECT_EQ(chosen, 0u);
    // The click outside never reaches the window under it.
    for (size_t i = static_cast<size_t>(clicks_before); i < owner_.messages.size(); ++i) {
      EXPECT_NE(owner_.messages[i], WM_LBUTTONDOWN);
    }
  }
}

TEST_F(PopupMenuTest, SeparatorOnlyMenuShowsNothing) {
  HMENU empty = CreatePopupMenu();
  AppendMenu(empty, MF_SEPARATOR, 0);
  bool shown = false;
  host_.SetIdleHandler([&] { shown = true; });
  EXPECT_EQ(ShowPopupMenu(empty, 10, 10, owner_.GetHWND()), 0u);
  EXPECT_FALSE(shown);
  EXPECT_TRUE(measured_.empty());
  DestroyMenu(empty);
}

TEST_F(PopupMenuTest, MenuAtTheCornerMovesOnScreenAndIgnoresTheOpeningRelease) {
  // The right button that opened the menu is still down; its release is dropped.
  host_.MouseDown(owner_.GetHWND(), POINT{10, 10}, MouseButton::kRight);
  int step = 0;
  host_.SetIdleHandler([&] {
    HWND menu = OpenPopupMenuWindow();
    if (step == 0) {
      step = 1;
      menu_rect_ = CWindowWnd::FromHandle(menu)->GetWindowRect();
      host_.MouseUp(owner_.GetHWND(), POINT{10, 10}, MouseButton::kRight);  // the opening release
    } else if (step == 1) {
      step = 2;
      EXPECT_NE(OpenPopupMenuWindow(), nullptr);  // still open
      host_.ClickScreen(ItemCentre(0));
    }
  });
  UINT chosen = ShowPopupMenu(menu_, 1900, 1070, owner_.GetHWND());
  EXPECT_EQ(chosen, 100u);
  EXPECT_EQ(menu_rect_.right, 1920);
  EXPECT_EQ(menu_rect_.bottom, 1080);
}

}  // namespace
}  // namespace zov::uikit
