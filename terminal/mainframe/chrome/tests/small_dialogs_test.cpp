// The confirm and input boxes, run modally on the headless host.

#include <filesystem>
#include <functional>
#include <string>

#include "chrome_test_support.h"
#include "mainframe/chrome/confirm_dialog.h"
#include "mainframe/chrome/input_dialog.h"
#include "mainframe/main_frame.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::mainframe {
namespace {

using namespace zov::uikit;
using testing::ChromeTest;

class SmallDialogsTest : public ChromeTest {
 protected:
  // Runs the dialog; `act` runs once from the modal loop.
  UINT RunWith(CSmallModalDialog& dialog, std::function<void()> act) {
    host_.SetIdleHandler([act = std::move(act), done = false]() mutable {
      if (!done) {
        done = true;
        act();
      }
    });
    return dialog.RunModal(nullptr, "caption");
  }
  static std::string Text(CSmallModalDialog& dialog, const char* name) {
    CControlUI* c = dialog.GetPaintManager().FindControl(name);
    // A missing control gives a text that no check expects, so the test fails with a readable
    // message and not on a null pointer.
    return c != nullptr ? c->GetText() : std::string("<missing>");
  }
};

// The height has a floor of 164 and a ceiling of 400. Three lines fall between: 68 for the text
// plus 120 makes 188. Thirteen line breaks make fourteen lines, which already reach the ceiling,
// so forty lines give the same height.
TEST_F(SmallDialogsTest, ConfirmBoxHeightFollowsTheLines) {
  struct Row {
    const char* name;
    std::string message;
    int height;
  };
  const Row rows[] = {
      {"one line", "删除该策略？", 164},
      {"three lines", "a\nb\nc", 68 + 120},
      {"fourteen lines", std::string(13, '\n'), 400},
      {"forty lines", std::string(39, '\n'), 400},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CConfirmDialog dialog("确认", row.message, "删除");
    RECT rc{};
    int content = 0;
    // The sizes are copied out while the dialog is open, because its window is there to measure
    // only during the modal loop.
    RunWith(dialog, [&] {
      rc = dialog.GetWindowRect();
      content = dialog.GetPaintManager().FindControl("content_area")->GetFixedHeight();
      ClickControl(dialog.GetPaintManager(), "btn.cancel");
    });
    EXPECT_EQ(rc.Width(), 380);
    EXPECT_EQ(rc.Height(), row.height);
    // The content area takes the window height less 96: 68 for the smallest box, 92 for three
    // lines and 304 for the tallest.
    EXPECT_EQ(content, row.height - 120 + 24);
  }
}

// The close button and Escape count as a refusal, and Enter counts as the OK button. The OK button
// carries the caller's own word.
TEST_F(SmallDialogsTest, ConfirmBoxAnswersByButtonAndKey) {
  struct Row {
    const char* name;
    std::function<void(CConfirmDialog&)> act;
    UINT code;
  };
  const Row rows[] = {
      {"ok", [](CConfirmDialog& d) { ClickControl(d.GetPaintManager(), "btn.ok"); }, kDialogConfirmed},
      {"cancel", [](CConfirmDialog& d) { ClickControl(d.GetPaintManager(), "btn.cancel"); },
       kDialogCancelled},
      {"close", [](CConfirmDialog& d) { ClickControl(d.GetPaintManager(), "closebtn"); }, kDialogCancelled},
      {"enter", [this](CConfirmDialog& d) { host_.KeyDown(d.GetHWND(), VK_RETURN); }, kDialogConfirmed},
      {"escape", [this](CConfirmDialog& d) { host_.KeyDown(d.GetHWND(), VK_ESCAPE); }, kDialogCancelled},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CConfirmDialog dialog("确认", "继续？", "继续");
    std::string ok_text;
    EXPECT_EQ(RunWith(dialog,
                      [&] {
                        // The label is read before the action, since the action closes the dialog.
                        ok_text = Text(dialog, "btn.ok");
                        row.act(dialog);
                      }),
              row.code);
    EXPECT_EQ(ok_text, "继续");
  }
}

// Only a question with a detail has the third button; it swaps the detail in
// (wider, tallest) and back, and never answers the question itself.
TEST_F(SmallDialogsTest, ConfirmBoxShowsItsDetailOnRequest) {
  struct Row {
    const char* name;
    std::string detail;
    bool button;
    int detail_width;
  };
  const Row rows[] = {
      {"no detail", "", false, 380},
      {"a diff", "+ 第 1 行 「x」\n- 第 2 行 「y」", true, 640},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CConfirmDialog dialog("确认", "修改策略代码？", "确定", row.detail);
    bool visible = false;
    bool shown = false;
    std::string text;
    RECT wide{};
    RECT back{};
    EXPECT_EQ(RunWith(dialog,
                      [&] {
                        visible = dialog.GetPaintManager().FindControl("btn.detail")->IsVisible();
                        // Without a detail the button is hidden, and a click on it must change
                        // nothing: the text stays the question and the width stays 380.
                        ClickControl(dialog.GetPaintManager(), "btn.detail");
                        shown = dialog.showing_detail();
                        text = Text(dialog, "confirm_message");
                        wide = dialog.GetWindowRect();
                        // The second click must restore the first size exactly, 380 by 164, and
                        // the OK after it must still confirm.
                        ClickControl(dialog.GetPaintManager(), "btn.detail");
                        back = dialog.GetWindowRect();
                        ClickControl(dialog.GetPaintManager(), "btn.ok");
                      }),
              kDialogConfirmed);
    EXPECT_EQ(visible, row.button);
    EXPECT_EQ(shown, row.button);
    EXPECT_EQ(text, row.button ? "完整修改：\n" + row.detail : "修改策略代码？");
    EXPECT_EQ(wide.Width(), row.detail_width);
    EXPECT_EQ(wide.Height(), row.button ? 400 : 164);
    EXPECT_EQ(back.Width(), 380);
    EXPECT_EQ(back.Height(), 164);
  }
}

// HTCAPTION makes the system move the window when that spot is dragged. The close button lies in
// the same bar, so it has to answer HTCLIENT, or a press on it would start a drag and not a click.
TEST_F(SmallDialogsTest, TitleBarDragsExceptOverTheCloseButton) {
  CConfirmDialog dialog("确认", "继续？", "确定");
  // Create opens the dialog without a modal loop, so messages can be sent to it directly. The test
  // then has to destroy the window itself.
  ASSERT_NE(dialog.Create(nullptr, "确认", WS_POPUP, 0), nullptr);
  auto centre = [&](const char* name) {
    RECT rc = dialog.GetPaintManager().FindControl(name)->GetPos();
    return MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  };
  ASSERT_TRUE(RenderToPng(dialog.GetHWND(), PngPath("confirm_dialog")).ok());
  EXPECT_EQ(dialog.SendMessage(WM_NCHITTEST, 0, centre("confirm_title")), HTCAPTION);
  EXPECT_EQ(dialog.SendMessage(WM_NCHITTEST, 0, centre("closebtn")), HTCLIENT);
  EXPECT_EQ(dialog.SendMessage(WM_NCHITTEST, 0, centre("confirm_message")), HTCLIENT);
  EXPECT_EQ(Text(dialog, "confirm_message"), "继续？");
  dialog.DestroyWindow();
}

// Blanks are cut from the ends only, so "\ta b " gives "a b". If nothing is left, OK counts as
// cancelled, so a confirmed result is not empty.
TEST_F(SmallDialogsTest, InputBoxTrimsSpacesAndTabs) {
  struct Row {
    const char* name;
    const char* typed;
    UINT code;
    const char* result;
  };
  const Row rows[] = {
      {"padded", " abc\t", kDialogConfirmed, "abc"},
      {"inner blanks kept", "\ta b ", kDialogConfirmed, "a b"},
      {"blanks only", " \t  ", kDialogCancelled, ""},
      {"empty", "", kDialogCancelled, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CInputDialog dialog("重命名", "新名称", "", "确定");
    EXPECT_EQ(RunWith(dialog,
                      [&] {
                        dialog.GetPaintManager().FindControl("input_edit")->SetText(row.typed);
                        ClickControl(dialog.GetPaintManager(), "btn.ok");
                      }),
              row.code);
    EXPECT_EQ(dialog.result, row.result);
  }
}

// The hint follows the prompt after two spaces, unless the prompt already contains it, which keeps
// it from showing twice.
TEST_F(SmallDialogsTest, InputBoxPromptHintAndKeys) {
  struct Row {
    const char* name;
    const char* prompt;
    const char* hint;
    const char* shown;
  };
  const Row rows[] = {
      {"hint appended", "名称", "(最多20字)", "名称  (最多20字)"},
      {"hint already in prompt", "名称(最多20字)", "(最多20字)", "名称(最多20字)"},
      {"no hint", "名称", "", "名称"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CInputDialog dialog("新建", row.prompt, row.hint, "创建");
    // The starting text goes through the same trimming as typed text, so Enter without any typing
    // returns "old".
    dialog.initialText = "  old ";
    std::string prompt;
    EXPECT_EQ(RunWith(dialog,
                      [&] {
                        prompt = Text(dialog, "input_prompt");
                        host_.KeyDown(dialog.GetHWND(), VK_RETURN);
                      }),
              kDialogConfirmed);
    EXPECT_EQ(prompt, row.shown);
    EXPECT_EQ(dialog.result, "old");
  }
  // Escape needs a dialog of its own, as the ones above have been confirmed.
  CInputDialog dialog("新建", "名称", "", "创建");
  EXPECT_EQ(RunWith(dialog, [&] { host_.KeyDown(dialog.GetHWND(), VK_ESCAPE); }), kDialogCancelled);
}

// One handler serves both wrappers by casting to the common base class. It has no `done` flag,
// because it must answer two dialogs in turn.
TEST_F(SmallDialogsTest, WrappersReportTheAnswer) {
  host_.SetIdleHandler([&] {
    for (HWND hwnd : host_.VisibleWindows()) {
      if (auto* d = dynamic_cast<CSmallModalDialog*>(CWindowWnd::FromHandle(hwnd))) {
        // The confirm box has no edit field, so the lookup gives null there and only the button is
        // pressed.
        if (auto* edit = d->GetPaintManager().FindControl("input_edit")) edit->SetText(" x ");
        ClickControl(d->GetPaintManager(), "btn.ok");
      }
    }
  });
  EXPECT_TRUE(ShowConfirmDialog(nullptr, "确认", "继续？", "确定"));
  EXPECT_EQ(ShowInputDialog(nullptr, "新建", "名称", "", "确定"), std::optional<std::string>("x"));
}

TEST_F(SmallDialogsTest, PicturesInEachSkin) {
  for (int theme : {0, 1, 2}) {
    SCOPED_TRACE(theme);
    // The palette is selected before the dialogs are built, so they take their colours from the
    // theme being pictured.
    quorvel::app::SelectThemePalette(theme, quorvel::app::CurrentThemePalette());
    CConfirmDialog confirm("删除策略", "确定删除该策略吗？\n删除后不可恢复。", "删除");
    ASSERT_NE(confirm.Create(nullptr, "确认", WS_POPUP, 0), nullptr);
    const std::string path = PngPath("confirm_" + std::to_string(theme));
    ASSERT_TRUE(RenderToPng(confirm.GetHWND(), path).ok());
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    confirm.DestroyWindow();
    CInputDialog input("重命名", "新名称", "(最多20字)", "确定");
    // The starting text is set before Create so that it is in the field when the picture is taken.
    input.initialText = "均线策略";
    ASSERT_NE(input.Create(nullptr, "输入", WS_POPUP, 0), nullptr);
    ASSERT_TRUE(RenderToPng(input.GetHWND(), PngPath("input_" + std::to_string(theme))).ok());
    input.DestroyWindow();
  }
}

}  // namespace
}  // namespace quorvel::mainframe

namespace quorvel::mainframe {
namespace {

using testing::ChromeTest;
using ConfirmBoxTest = ChromeTest;

// Answers are used up in the order they were queued: OK gives true, then Cancel gives false. No
// idle handler is set, since no dialog opens and nothing blocks. The caption and the text must
// reach the service unchanged.
TEST_F(ConfirmBoxTest, AnInstalledServiceAnswersInPlaceOfTheDialog) {
  dialogs_.QueueMessageBoxAnswer(zov::uikit::IDOK);
  dialogs_.QueueMessageBoxAnswer(zov::uikit::IDCANCEL);
  EXPECT_TRUE(ConfirmBox(nullptr, "删除", "确定删除？", "删除"));
  EXPECT_FALSE(ConfirmBox(nullptr, "删除", "确定删除？", "删除"));
  ASSERT_EQ(dialogs_.message_boxes().size(), 2u);
  EXPECT_EQ(dialogs_.message_boxes()[0].caption, "删除");
  EXPECT_EQ(dialogs_.message_boxes()[0].text, "确定删除？");
}

TEST_F(ConfirmBoxTest, WithoutOneTheConfirmDialogOpens) {
  // With the service taken away, ConfirmBox runs the real modal dialog, so an idle handler is
  // needed to answer it.
  zov::uikit::SetMessageBoxService(nullptr);
  std::string ok_text;
  host_.SetIdleHandler([&] {
    for (zov::uikit::HWND hwnd : host_.VisibleWindows()) {
      if (auto* d = dynamic_cast<CConfirmDialog*>(zov::uikit::CWindowWnd::FromHandle(hwnd))) {
        // The label shows that the caller's word reaches the button. It is read before the click
        // that closes the dialog.
        ok_text = d->GetPaintManager().FindControl("btn.ok")->GetText();
        zov::uikit::ClickControl(d->GetPaintManager(), "btn.ok");
      }
    }
  });
  EXPECT_TRUE(ConfirmBox(nullptr, "删除", "确定删除？", "删除"));
  EXPECT_EQ(ok_text, "删除");
}

}  // namespace
}  // namespace quorvel::mainframe
