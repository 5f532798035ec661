// The showcase layout, which uses every control class, rendered headless to
// a PNG: colours, borders, rounded corners, a list with header and rows,
// scroll bars, and text in Chinese and English.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "zov/canvas/font_resolver.h"
#include "zov/uikit/list_header_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/scroll_bar_ui.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/testing/uikit_test.h"
#include "zov/uikit/uikit.h"

namespace zov::uikit {
namespace {

using testing::TestWindow;
using testing::UikitTest;

class RenderTest : public UikitTest {
 protected:
  void SetUp() override {
    const char* src = std::getenv("QUORVEL_SOURCE_DIR");
    if (src == nullptr) GTEST_SKIP() << "QUORVEL_SOURCE_DIR not set";
    auto skin = OpenSkinFolder(std::string(src) + "/terminal/skin");
    ASSERT_TRUE(skin.ok()) << skin.message();
    SetProcessSkin(*skin);
  }
  void TearDown() override { SetProcessSkin(nullptr); }
};

// The centre pixel of a named control.
canvas::Color CentreOf(CPaintManagerUI& pm, std::string_view name, int dx = 0, int dy = 0) {
  CControlUI* c = pm.FindControl(name);
  if (c == nullptr) return 0;
  const RECT& rc = c->GetPos();
  return pm.Surface().PixelAt((rc.left + rc.right) / 2 + dx, (rc.top + rc.bottom) / 2 + dy);
}

TEST_F(RenderTest, ShowcaseRendersWhatTheLayoutSays) {
  TestWindow w;
  ASSERT_TRUE(w.Open("kit_showcase.xml")) << w.build_error;
  EXPECT_EQ(w.GetClientRect().Width(), 800);
  EXPECT_EQ(w.GetClientRect().Height(), 600);
  w.Find<CListUI>("list_positions")->SelectItem(1);
  std::string png = ::testing::TempDir() + "kit_showcase.png";
  ASSERT_TRUE(RenderToPng(w.GetHWND(), png).ok());
  EXPECT_GT(std::filesystem::file_size(png), 10'000u);
  CPaintManagerUI& pm = w.pm;

  struct Row {
    const char* name;
    int dx, dy;
    canvas::Color expected;
  };
  const Row rows[] = {
      {"titlebar", 250, 0, 0xFF1E2A3A},
      {"sumbit_login", -120, 0, 0xFF409EFF},  // button background left of its text
      {"opt.day", -35, 0, 0xFF409EFF},        // the selected option
      {"opt.week", -35, 0, 0xFFFFFFFF},
      {"swatch.rise", 0, 0, 0xFFF56C6C},
      {"swatch.fall", 0, 0, 0xFF67C23A},
      {"swatch.border", 0, 0, 0xFFE6A23C},
      {"swatch.border", 0, -9, 0xFF303133},  // its 2 px border
      {"tab.one", -200, 0, 0xFFFFFFFF},      // the shown tab
      {"tab.two", 0, 0, 0},                  // hidden tab: drawn over by nothing of its own
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.expected == 0) {
      EXPECT_FALSE(pm.FindControl(row.name)->IsVisible());
      continue;
    }
    EXPECT_EQ(CentreOf(pm, row.name, row.dx, row.dy), row.expected);
  }
  // Rounded window corners leave the very corner transparent.
  EXPECT_LT(pm.Surface().PixelAt(0, 0) >> 24, 0x80u);
  // The list has a header, rows and a scroll bar it needs.
  auto* list = w.Find<CListUI>("list_positions");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetListInfo()->nColumns, 4);
  EXPECT_EQ(list->GetCount(), 10);
  ASSERT_NE(list->GetVerticalScrollBar(), nullptr);
  EXPECT_TRUE(list->GetVerticalScrollBar()->IsVisible());
  const RECT& header = list->GetHeader()->GetPos();
  EXPECT_EQ(pm.Surface().PixelAt(header.right - 20, header.top + 3), 0xFFF2F3F5u);
  // Text was drawn: the title bar holds light pixels of its white text.
  CControlUI* title = pm.FindControl("title");
  int light = 0;
  for (int x = title->GetX(); x < title->GetX() + 200; ++x) {
    for (int y = title->GetY(); y < title->GetY() + title->GetHeight(); ++y) {
      if ((pm.Surface().PixelAt(x, y) & 0xFF) > 0xC0) ++light;
    }
  }
  EXPECT_GT(light, 100);
  // A copy for eyes: QUORVEL_UIKIT_PNG names where to put it.
  if (const char* keep = std::getenv("QUORVEL_UIKIT_PNG")) (void)RenderToPng(w.GetHWND(), keep);
  w.DestroyWindow();
}

TEST(Fonts, TheLayoutFontResolvesToAChineseFont) {
  EXPECT_TRUE(canvas::FamilyCoversChinese("微软雅黑")) << canvas::ResolveFontFamily("微软雅黑");
}

}  // namespace
}  // namespace zov::uikit

namespace zov::uikit {
namespace {

class ImageTest : public UikitTest {};

TEST_F(ImageTest, BackgroundImagesTakeFileAndDestFromTheSkin) {
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "uikit_image_skin";
  std::filesystem::create_directories(dir / "img");
  canvas::Surface red(20, 10);
  red.Erase(0xFFFF0000);
  ASSERT_TRUE(red.WritePng((dir / "img" / "red.png").string()).ok());
  auto skin = OpenSkinFolder(dir.string());
  ASSERT_TRUE(skin.ok());
  SetProcessSkin(*skin);
  TestWindow w;
  ASSERT_TRUE(w.Open(R"(<Window size="100,40"><HorizontalLayout>
      <Control name="pic" width="40" bkcolor="#FF0000FF" bkimage="file='IMG/Red.png' dest='5,5,15,10'"/>
      <Control name="plain" width="20" bkimage="img/red.png"/>
      <Control name="missing" width="20" bkcolor="#FF00FF00" bkimage="file='nope.png'"/>
    </HorizontalLayout></Window>)"));
  ASSERT_TRUE(RenderToPng(w.GetHWND(), (dir / "out.png").string()).ok());
  const canvas::Surface& s = w.pm.Surface();
  EXPECT_EQ(s.PixelAt(10, 7), 0xFFFF0000u);   // inside dest
  EXPECT_EQ(s.PixelAt(2, 2), 0xFF0000FFu);    // outside dest: the background
  EXPECT_EQ(s.PixelAt(50, 30), 0xFFFF0000u);  // a bare name fills the control
  EXPECT_EQ(s.PixelAt(70, 20), 0xFF00FF00u);  // a missing image draws nothing
  w.DestroyWindow();
  SetProcessSkin(nullptr);
}

TEST_F(ImageTest, PopupWindowPropertiesReachTheHost) {
  constexpr const char* kLayout = R"(<Window><VerticalLayout bkcolor="#FF202020"/></Window>)";
  TestWindow popup;
  popup.SetLayout(kLayout);
  ASSERT_NE(
      popup.Create(nullptr, "toast", WS_POPUP,
                   WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, 1500, 900, 300, 100),
      nullptr);
  popup.SetLayeredAlpha(232);
  popup.ShowWindow(true, true);
  EXPECT_TRUE(popup.IsTopmost());
  EXPECT_TRUE(popup.IsNoActivate());
  EXPECT_EQ(popup.GetLayeredAlpha(), 232);
  EXPECT_TRUE(host_.IsShown(popup.GetHWND()));
  // A topmost popup is found over a later normal window at the same place.
  TestWindow normal;
  normal.SetLayout(kLayout);
  ASSERT_NE(normal.Create(nullptr, "normal", WS_POPUP | WS_VISIBLE, 0, 1400, 850, 400, 200), nullptr);
  EXPECT_EQ(host_.VisibleWindows().back(), normal.GetHWND());
  host_.ClickScreen(POINT{1550, 950});
  EXPECT_NE(std::find(popup.messages.begin(), popup.messages.end(), WM_LBUTTONDOWN), popup.messages.end());
  EXPECT_EQ(std::find(normal.messages.begin(), normal.messages.end(), WM_LBUTTONDOWN), normal.messages.end());
  normal.DestroyWindow();
  popup.DestroyWindow();
}

}  // namespace
}  // namespace zov::uikit

namespace zov::uikit {
namespace {

class IncrementalRenderTest : public UikitTest {};

TEST_F(IncrementalRenderTest, OnlyWhatWasInvalidatedIsRepainted) {
  TestWindow w;
  ASSERT_TRUE(w.Open(R"(<Window size="200,100"><HorizontalLayout>
      <Button name="a" width="50" bkcolor="#FF0000FF" hotbkcolor="#FFFF0000"/>
      <Button name="b" width="50" bkcolor="#FF00FF00"/>
    </HorizontalLayout></Window>)"));
  w.pm.Render();
  EXPECT_EQ(w.pm.LastPaintedRect(), (RECT{0, 0, 200, 100}));  // first render: everything
  w.pm.Render();
  EXPECT_TRUE(w.pm.LastPaintedRect().IsEmpty());  // nothing changed
  host_.MouseMove(w.GetHWND(), POINT{25, 50});    // "a" turns hot
  const canvas::Surface& s = w.pm.Render();
  EXPECT_EQ(w.pm.LastPaintedRect(), (RECT{0, 0, 50, 100}));
  EXPECT_EQ(s.PixelAt(25, 50), 0xFFFF0000u);
  EXPECT_EQ(s.PixelAt(75, 50), 0xFF00FF00u);  // untouched part kept
  w.pm.FindControl("b")->SetVisible(false);   // layout change: everything again
  w.pm.Render();
  EXPECT_EQ(w.pm.LastPaintedRect(), (RECT{0, 0, 200, 100}));
  EXPECT_EQ(w.pm.Surface().PixelAt(75, 50) >> 24, 0u);
  w.DestroyWindow();
}

// A timer that writes what a control already shows must not repaint; changes
// far apart repaint apart, not the window between them.
TEST_F(IncrementalRenderTest, UnchangedWritesRepaintNothingAndFarChangesRepaintApart) {
  TestWindow w;
  ASSERT_TRUE(w.Open(R"(<Window size="400,300"><VerticalLayout>
      <Label name="top" height="20" width="80" text="09:30:00" textcolor="#FFFFFFFF"/>
      <Control/>
      <HorizontalLayout height="20"><Control/><Label name="bottom" width="60" text="3050.00" textcolor="#FFFF0000"
        bkcolor="#FF000000" bkcolor2="#FF000000" bordercolor="#FF333333"/></HorizontalLayout>
    </VerticalLayout></Window>)",
                     400, 300));
  auto* top = w.Find<CLabelUI>("top");
  auto* bottom = w.Find<CLabelUI>("bottom");
  ASSERT_NE(top, nullptr);
  ASSERT_NE(bottom, nullptr);
  w.pm.Render();
  const int before = host_.InvalidateCount(w.GetHWND());
  for (int tick = 0; tick < 20; ++tick) {  // what an idle UI tick writes
    top->SetText("09:30:00");
    top->SetTextColor(0xFFFFFFFF);
    bottom->SetText("3050.00");
    bottom->SetTextColor(0xFFFF0000);
    bottom->SetBkColor(0xFF000000);
    bottom->SetBkColor2(0xFF000000);
    bottom->SetBorderColor(0xFF333333);
    w.pm.Render();
    EXPECT_TRUE(w.pm.LastPaintedRect().IsEmpty()) << "tick " << tick;
  }
  EXPECT_EQ(host_.InvalidateCount(w.GetHWND()), before);

  top->SetText("09:30:01");
  bottom->SetTextColor(0xFF00FF00);
  w.pm.Render();
  const std::vector<RECT>& parts = w.pm.LastPaintedParts();
  ASSERT_EQ(parts.size(), 2u);
  int64_t painted = 0;
  for (const RECT& part : parts) painted += static_cast<int64_t>(part.Width()) * part.Height();
  EXPECT_EQ(painted, 80 * 20 + 60 * 20);
  w.DestroyWindow();
}

TEST_F(IncrementalRenderTest, ManySmallChangesStayFewParts) {
  TestWindow w;
  std::string cells;
  for (int i = 0; i < 20; ++i)
    cells += "<Label name=\"c" + std::to_string(i) + "\" width=\"10\"/><Control width=\"5\"/>";
  ASSERT_TRUE(
      w.Open("<Window size=\"400,300\"><VerticalLayout><HorizontalLayout height=\"10\">" + cells +
                 "</HorizontalLayout><Control/><Label name=\"far\" height=\"10\"/></VerticalLayout></Window>",
             400, 300));
  w.pm.Render();
  for (int i = 0; i < 20; ++i) w.Find<CLabelUI>("c" + std::to_string(i))->SetText("x");
  w.Find<CLabelUI>("far")->SetText("y");
  w.pm.Render();
  // At most the limit, and the far row is never joined to the top one.
  EXPECT_LE(w.pm.LastPaintedParts().size(), 8u);
  for (const RECT& part : w.pm.LastPaintedParts()) EXPECT_FALSE(part.top < 10 && part.bottom > 290);
  w.DestroyWindow();
}

class PlacementTest : public UikitTest {};

// Without a window manager nothing moves a window the program places: one
// larger than the screen is shrunk to the work area and put on it.
TEST_F(PlacementTest, CentredWindowFitsTheWorkArea) {
  struct Row {
    const char* name;
    RECT work;
    SIZE size;
    RECT expected;
  };
  const Row rows[] = {
      {"fits: centred", RECT{0, 0, 1920, 1080}, SIZE{1600, 960}, RECT{160, 60, 1760, 1020}},
      {"too large: shrunk to the screen", RECT{0, 0, 1366, 768}, SIZE{1600, 960}, RECT{0, 0, 1366, 768}},
      {"too wide only", RECT{0, 0, 1366, 1080}, SIZE{1600, 960}, RECT{0, 60, 1366, 1020}},
      {"work area below a panel", RECT{0, 30, 1366, 768}, SIZE{1600, 960}, RECT{0, 30, 1366, 768}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HeadlessHost host(clock_, row.work);
    SetCurrentHost(&host);
    TestWindow w;
    ASSERT_TRUE(w.Open(R"(<Window><VerticalLayout/></Window>)", row.size.cx, row.size.cy));
    w.CenterWindow();
    EXPECT_EQ(w.GetWindowRect(), row.expected);
    EXPECT_EQ(w.pm.GetClientSize().cx, row.expected.Width());
    w.DestroyWindow();
    SetCurrentHost(&host_);
  }
}

}  // namespace
}  // namespace zov::uikit
