// Message boxes and file dialogs behind their interfaces.

#include "zov/uikit/dialogs.h"

#include <gtest/gtest.h>

#include "zov/uikit/testing/uikit_test.h"

namespace zov::uikit {
namespace {

using testing::UikitTest;

// Tests message boxes in two ways: the kit's own box, which is really shown and answered, and a
// scripted service that takes answers from a queue and records the questions. UiMessageBox does
// not return until the box is answered, so Answer installs an idle handler first, and that handler
// finds the box and presses its key or button. TearDown removes the handler, which refers to
// Answer's own parameters, and puts the default services back.
class DialogsTest : public UikitTest {
 protected:
  void TearDown() override {
    host_.SetIdleHandler(nullptr);
    SetMessageBoxService(nullptr);
    SetFileDialogService(nullptr);
  }
  // Shows the kit's own box and answers it with a key or a click when idle.
  int Answer(UINT type, std::function<void(HWND box)> act) {
    host_.SetIdleHandler([&] {
      for (HWND hwnd : host_.VisibleWindows()) {
        CWindowWnd* w = CWindowWnd::FromHandle(hwnd);
        // Compared as a std::string because comparing two char pointers would compare addresses.
        if (w != nullptr && std::string(w->GetWindowClassName()) == "KitMessageBox") {
          act(hwnd);
          // The action may have closed the box, so neither the window nor the rest of the list is
          // touched after it.
          return;
        }
      }
    });
    return UiMessageBox(nullptr, "确定要删除该策略吗？\nDelete the strategy?", "Quorvel", type);
  }
};

TEST_F(DialogsTest, KitMessageBoxButtonsAndKeys) {
  struct Row {
    const char* name;
    UINT type;
    std::function<void(HeadlessHost&, HWND)> act;
    int expected;
  };
  // The number at the end of a button's name is its command id: msgbox.button.6 is the Yes button,
  // as IDYES is 6.
  const Row rows[] = {
      {"ok box, enter", MB_OK | MB_ICONINFORMATION, [](HeadlessHost& h, HWND b) { h.KeyDown(b, VK_RETURN); },
       IDOK},
      {"yes/no default no, enter", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
       [](HeadlessHost& h, HWND b) { h.KeyDown(b, VK_RETURN); }, IDNO},
      {"yes/no, enter takes yes", MB_YESNO, [](HeadlessHost& h, HWND b) { h.KeyDown(b, VK_RETURN); }, IDYES},
      {"yes/no, escape says no", MB_YESNO, [](HeadlessHost& h, HWND b) { h.KeyDown(b, VK_ESCAPE); }, IDNO},
      {"ok/cancel, escape cancels", MB_OKCANCEL | MB_ICONWARNING,
       [](HeadlessHost& h, HWND b) { h.KeyDown(b, VK_ESCAPE); }, IDCANCEL},
      {"yes/no, click yes", MB_YESNO | MB_DEFBUTTON2 | MB_ICONERROR,
       [](HeadlessHost&, HWND b) { ClickControl(*CPaintManagerUI::FromWindow(b), "msgbox.button.6"); },
       IDYES},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Answer(row.type, [&](HWND box) { row.act(host_, box); }), row.expected);
    EXPECT_TRUE(host_.VisibleWindows().empty());
  }
}

TEST_F(DialogsTest, ScriptedAnswersAndRecordedQuestions) {
  ScriptedDialogs scripted;
  SetMessageBoxService(&scripted);
  SetFileDialogService(&scripted);
  scripted.QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(UiMessageBox(nullptr, "覆盖文件？", "Quorvel", MB_YESNO), IDYES);
  // Nothing queued: yes/no boxes that default to no say no.
  EXPECT_EQ(UiMessageBox(nullptr, "删除？", "Quorvel", MB_YESNO | MB_DEFBUTTON2), IDNO);
  // The second box was answered without a queued entry and is recorded all the same.
  ASSERT_EQ(scripted.message_boxes().size(), 2u);
  EXPECT_EQ(scripted.message_boxes()[0].text, "覆盖文件？");

  FileDialogOptions csv;
  csv.title = "导入股票池";
  csv.filters = {{"CSV 文件", "*.csv"}};
  csv.default_extension = "csv";
  scripted.QueueFileAnswer(std::string("/tmp/pool.csv"));
  scripted.QueueFileAnswer(std::string("/tmp/export"));
  EXPECT_EQ(FileDialogService().OpenFile(nullptr, csv), std::optional<std::string>("/tmp/pool.csv"));
  // File answers are used up in the order queued. The name /tmp/export has no extension, so saving
  // adds the default one and gives /tmp/export.csv.
  EXPECT_EQ(FileDialogService().SaveFile(nullptr, csv), std::optional<std::string>("/tmp/export.csv"));
  EXPECT_EQ(FileDialogService().OpenFile(nullptr, csv), std::nullopt);  // nothing queued: cancelled
  // The cancelled dialog counts as well: two answered and one not make 3.
  ASSERT_EQ(scripted.file_dialogs().size(), 3u);
  EXPECT_EQ(scripted.file_dialogs()[0].title, "导入股票池");

  SetFileDialogService(nullptr);
  EXPECT_EQ(FileDialogService().OpenFile(nullptr, csv), std::nullopt);  // the default cancels
}

}  // namespace
}  // namespace zov::uikit
