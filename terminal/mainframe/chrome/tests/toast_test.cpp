// The toast on the headless host: place, fade, hover, close, drag, kinds.

#include <fmt/format.h>

#include <cstdlib>
#include <optional>

#include "app/dialog_kit/ui_language.h"
#include "chrome_test_support.h"
#include "mainframe/chrome/message_popup_wnd.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/skin_resources.h"

namespace quorvel::mainframe {
namespace {

using namespace zov::uikit;
using testing::ChromeTest;

// Opens real toasts on the headless host and moves time on with Run, so fading and expiry can be
// checked to the tick.
class ToastTest : public ChromeTest {
 protected:
  // Null when the handle does not lead to a CMessagePopupWnd, which is why callers assert on the
  // result before using it.
  CMessagePopupWnd* Open(int kind, const std::string& title, std::optional<POINT> anchor = std::nullopt) {
    HWND hwnd = ShowToast(kind, title, "策略已保存", anchor);
    return dynamic_cast<CMessagePopupWnd*>(CWindowWnd::FromHandle(hwnd));
  }
  // Goes by handle and not by pointer, because a toast that has faded out can no longer be asked.
  bool Alive(HWND hwnd) { return CWindowWnd::FromHandle(hwnd) != nullptr; }
  // Fade ticks until the toast is fully opaque.
  int TicksToOpaque(CMessagePopupWnd* toast) {
    int ticks = 0;
    // The limit of 100 ticks ends the loop if the alpha stops rising; the caller's expected count
    // then fails instead of the test hanging.
    while (toast->alpha < 255 && ticks < 100) {
      Run(20);
      ++ticks;
    }
    return ticks;
  }
};

// PlaceToast works from plain numbers, so the edges are tested without opening a window.
TEST_F(ToastTest, PlacementAgainstTheWorkArea) {
  const RECT work{0, 0, 1920, 1040};
  struct Row {
    const char* name;
    std::optional<POINT> anchor;
    POINT expected;
  };
  // For a toast of 320 by 112. Normally it sits 6 px below the anchor: 200 + 6 = 206. From x =
  // 1800 it would reach 2120, so it is pulled back to 1920 - 320 - 8 = 1592. From y = 1000 its
  // lower edge would be 1118, past 1040, so it goes above the anchor at 882.
  const Row rows[] = {
      {"no anchor: lower right corner, 16 px in", std::nullopt, {1920 - 320 - 16, 1040 - 112 - 16}},
      {"below the anchor", POINT{100, 200}, {100, 206}},
      {"near the right edge keeps 8 px", POINT{1800, 200}, {1920 - 320 - 8, 206}},
      {"near the bottom goes above", POINT{100, 1000}, {100, 1000 - 112 - 6}},
      {"left of the work area", POINT{-50, 200}, {8, 206}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const POINT at = CMessagePopupWnd::PlaceToast(work, 320, 112, row.anchor);
    EXPECT_EQ(at.x, row.expected.x);
    EXPECT_EQ(at.y, row.expected.y);
  }
}

TEST_F(ToastTest, FadesInOverSeventeenTicksAndOutAfterTheDisplayTime) {
  CMessagePopupWnd* toast = Open(kToastSuccess, "");
  ASSERT_NE(toast, nullptr);
  // Kept because the toast itself must not be touched once it has closed.
  const HWND hwnd = toast->GetHWND();
  const RECT rc = toast->GetWindowRect();
  const RECT work = host_.GetWorkArea();
  EXPECT_EQ(rc.right, work.right - 16);
  EXPECT_EQ(rc.bottom, work.bottom - 16);
  EXPECT_TRUE(toast->IsTopmost());
  EXPECT_EQ(toast->GetLayeredAlpha(), 0);
  // Alpha rises by 15 a tick, and 255 / 15 = 17.
  EXPECT_EQ(TicksToOpaque(toast), 17);
  EXPECT_EQ(toast->GetLayeredAlpha(), 255);
  // The display time of 4500 ms counts from opening, fade-in included: 340 ms have passed, and
  // this stops at 4480, one tick short.
  Run(4500 - 17 * 20 - 20);
  EXPECT_FALSE(toast->fadingOut);
  Run(20);
  EXPECT_TRUE(toast->fadingOut);
  // Fading out takes the same 17 ticks. The queue is pumped afterwards, before the handle is
  // looked up.
  Run(17 * 20);
  host_.Pump();
  EXPECT_FALSE(Alive(hwnd));
}

TEST_F(ToastTest, StaysWhileHoveredPastTheDisplayTime) {
  CMessagePopupWnd* toast = Open(kToastInformation, "提示");
  ASSERT_NE(toast, nullptr);
  const HWND hwnd = toast->GetHWND();
  host_.MouseMove(hwnd, POINT{50, 60});
  // 1500 ms past the display time, long enough for a toast that is not hovered to have faded out.
  Run(6000, 100);
  ASSERT_TRUE(Alive(hwnd));
  EXPECT_EQ(toast->alpha, 255);
  // Expiry is only noted while the pointer is over the toast; leaving is what starts the fade.
  EXPECT_TRUE(toast->expired);
  // Sent rather than posted, so it has been handled by the time fadingOut is read.
  toast->SendMessage(WM_MOUSELEAVE);
  EXPECT_TRUE(toast->fadingOut);
  Run(17 * 20);
  host_.Pump();
  EXPECT_FALSE(Alive(hwnd));
}

TEST_F(ToastTest, CloseDuringFadeInFadesOutFrom255) {
  CMessagePopupWnd* toast = Open(kToastInformation, "");
  ASSERT_NE(toast, nullptr);
  // Three ticks of 15 give the 45 asserted next.
  Run(60);
  ASSERT_EQ(toast->alpha, 45);
  ASSERT_TRUE(RenderToPng(toast->GetHWND(), PngPath("toast_layout")).ok());
  ASSERT_TRUE(ClickControl(toast->GetPaintManager(), "closebtn"));
  host_.Pump();  // the click notification is delivered from the queue
  Run(20);
  // One tick down from full opacity: 255 - 15 = 240. Had the fade-out gone on from 45, this would
  // be 30.
  EXPECT_EQ(toast->GetLayeredAlpha(), 240);
}

TEST_F(ToastTest, DraggedOnlyByTheTitleBar) {
  CMessagePopupWnd* toast = Open(kToastInformation, "");
  ASSERT_NE(toast, nullptr);
  // Rendered first because the grip point below is taken from laid-out rectangles.
  ASSERT_TRUE(RenderToPng(toast->GetHWND(), PngPath("toast_drag")).ok());
  const RECT start = toast->GetWindowRect();
  const RECT title = toast->GetPaintManager().FindControl("msg_title")->GetPos();
  const POINT grip{title.left + 4, (title.top + title.bottom) / 2};
  host_.MouseDown(toast->GetHWND(), grip);
  EXPECT_TRUE(toast->dragging);
  host_.MouseMove(toast->GetHWND(), POINT{grip.x - 300, grip.y - 200});
  host_.MouseUp(toast->GetHWND(), POINT{grip.x - 300, grip.y - 200});
  EXPECT_FALSE(toast->dragging);
  // The window moves by exactly the pointer's distance from the grip, so it does not jump when the
  // drag starts.
  EXPECT_EQ(toast->GetWindowRect().left, start.left - 300);
  EXPECT_EQ(toast->GetWindowRect().top, start.top - 200);

  const RECT body = toast->GetPaintManager().FindControl("msgtext")->GetPos();
  // A press in the message text must not start a drag, although the same press on the title does.
  host_.MouseDown(toast->GetHWND(), POINT{body.left + 10, body.bottom - 4});
  EXPECT_FALSE(toast->dragging);
  // Closes the toast at once instead of waiting for the display time and the fade.
  toast->DestroyWindow();
}

TEST_F(ToastTest, KindsChooseTitleIconAndColour) {
  struct Row {
    int kind;
    const char* title;
    const char* shown_title;
    const char* icon;
    uint32_t colour;
  };
  // An empty title is replaced by the kind's own, while a given one is kept. The unknown kind 7
  // falls back to the information icon and colour.
  const Row rows[] = {
      {kToastSuccess, "", "保存成功", "✓", 0xFF3BC85D},
      {kToastFailure, "", "保存失败", "✕", 0xFFFE4949},
      {kToastInformation, "", "提示", "ℹ", 0xFF409EFF},  // the black skin's accent as dialogs show it
      {7, "导出", "导出", "ℹ", 0xFF409EFF},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    CMessagePopupWnd* toast = Open(row.kind, row.title);
    ASSERT_NE(toast, nullptr);
    CPaintManagerUI& pm = toast->GetPaintManager();
    EXPECT_EQ(pm.FindControl("msg_title")->GetText(), row.shown_title);
    EXPECT_EQ(pm.FindControl("msg_icon")->GetText(), row.icon);
    EXPECT_EQ(static_cast<CLabelUI*>(pm.FindControl("msg_icon"))->GetTextColor(), row.colour);
    // The accent shares the icon's colour, so both change together with the kind.
    EXPECT_EQ(pm.FindControl("msg_accent")->GetBkColor(), row.colour);
    EXPECT_EQ(pm.FindControl("titlebar")->GetUserData(), "draggable");
    // Longer than the 340 ms fade-in, so the picture shows the toast fully opaque.
    Run(400);
    ASSERT_TRUE(RenderToPng(toast->GetHWND(), PngPath("toast_kind" + std::to_string(row.kind))).ok());
    toast->DestroyWindow();
  }
}

// In English a toast shows its title and text from the English catalogue, the
// kind's own title too; texts composed around figures translate their
// pattern where they are made. Chinese shows them as written.
TEST_F(ToastTest, TitlesAndTextsShowInEnglish) {
  // The catalogue comes from the real skin folder, so a text missing there fails here.
  // QUORVEL_SOURCE_DIR must be set, since a std::string cannot be made from a null pointer.
  auto skin = OpenSkinFolder(std::string(std::getenv("QUORVEL_SOURCE_DIR")) + "/terminal/skin");
  ASSERT_TRUE(skin.ok());
  auto& languages = quorvel::app::CUiLanguageManager::Instance();
  languages.LoadCatalogs("", skin->get());
  struct Row {
    int kind;
    const char* title;
    const char* text;
    const char* english_title;
    const char* english_text;
  };
  // Rows with an empty title expect the English of the kind's default title, such as "Saved" for
  // success.
  const Row rows[] = {
      {kToastInformation, "行情", "自选股为空，先显示上证指数；在智能盯盘选中品种后点「加自选」即可加入",
       "Quotes",
       "The watchlist is empty, so the SSE index shows; pick a symbol in Monitor and click \"Add to "
       "watchlist\" "
       "to add it"},
      {kToastInformation, "", "请先选择模拟策略。", "Notice", "Select a paper trading strategy first."},
      {kToastSuccess, "", "策略版本已保存", "Saved", "Strategy version saved"},
      {kToastFailure, "", "保存策略代码到服务器失败", "Save failed",
       "Could not save the strategy code to the server"},
      {kToastFailure, "平仓失败", "无法获取行情价格，请稍后重试。", "Close failed",
       "No quote price yet; try again shortly."},
      {kToastInformation, "本地回测", "上一轮回测仍在收尾（可能正在拉取 Tick），请稍候再运行", "Local run",
       "The last backtest is still finishing (it may be fetching ticks); run again shortly"},
      {kToastSuccess, "添加成功", "已添加 {} 到默认股票池。", "Added",
       "Added 600519.SH to the default pool."},
  };
  for (const char* language : {"en-US", "zh-CN"}) {
    languages.SetLanguageByCode(language);
    const bool english = std::string(language) == "en-US";
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(language) + " " + row.text);
      // A pattern is filled where the toast is made, as its caller does.
      const bool pattern = std::string(row.text).find("{}") != std::string::npos;
      // The pattern is looked up with its "{}" still in place and filled afterwards. Once filled,
      // the sentence holds the symbol and no longer equals the catalogue's key.
      const std::string text =
          pattern ? quorvel::app::TrFormat(row.text, "600519.SH") : std::string(row.text);
      // fmt::runtime is needed because the pattern comes from the table at run time and cannot be
      // checked while compiling.
      const std::string chinese =
          pattern ? fmt::format(fmt::runtime(row.text), "600519.SH") : std::string(row.text);
      HWND hwnd = ShowToast(row.kind, row.title, text);
      auto* toast = dynamic_cast<CMessagePopupWnd*>(CWindowWnd::FromHandle(hwnd));
      ASSERT_NE(toast, nullptr);
      CPaintManagerUI& pm = toast->GetPaintManager();
      // Repeats the kinds' default titles, since an empty title in the row is not what the toast
      // shows in Chinese.
      const std::string title = std::string(row.title).empty() ? (row.kind == kToastSuccess   ? "保存成功"
                                                                  : row.kind == kToastFailure ? "保存失败"
                                                                                              : "提示")
                                                               : row.title;
      EXPECT_EQ(pm.FindControl("msg_title")->GetText(), english ? row.english_title : title);
      EXPECT_EQ(pm.FindControl("msgtext")->GetText(), english ? row.english_text : chinese);
      toast->DestroyWindow();
    }
  }
  // The language manager is a single shared instance, so the language set here would otherwise
  // carry over into later tests.
  languages.SetLanguageByCode("zh-CN");
}

}  // namespace
}  // namespace quorvel::mainframe
