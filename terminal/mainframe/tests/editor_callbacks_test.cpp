// The editor's code callbacks: save-result texts, delivery from other
// threads, copying and saving a version.

#include "mainframe/results/editor_callbacks.h"

#include <thread>

#include "mainframe_test_support.h"

namespace quorvel::mainframe {
namespace {

using namespace zov::uikit;

// Kind 1 goes with success and kind 2 with failure, including the partial one where the code was
// saved but the parameters were not. An empty error is replaced by a default text, whereas a given
// one such as "超时" is shown as it is.
TEST(SaveToastTexts, EachOutcomeHasItsKindTitleAndText) {
  struct Row {
    const char* name;
    ToastRequest toast;
    int kind;
    const char* title;
    const char* text;
  } rows[] = {
      {"backtest saved", MakeBacktestSaveToast(true, "", true, ""), 1, "保存成功",
       "策略代码与回测参数已保存"},
      {"parameters failed", MakeBacktestSaveToast(true, "", false, "日期无效"), 2, "部分保存失败",
       "策略代码已保存，但回测参数保存失败：\n日期无效"},
      {"backtest code failed", MakeBacktestSaveToast(false, "", true, ""), 2, "保存失败",
       "策略代码保存失败：\n保存策略代码到服务器失败"},
      {"code saved", MakeCodeSaveToast(true, "", "已保存"), 1, "保存成功", "已保存"},
      {"code failed without text", MakeCodeSaveToast(false, "", "已保存"), 2, "保存失败",
       "策略代码保存失败\n保存策略代码到服务器失败"},
      {"code failed with text", MakeCodeSaveToast(false, "超时", ""), 2, "保存失败",
       "策略代码保存失败\n超时"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.toast.kind, row.kind);
    EXPECT_EQ(row.toast.title, row.title);
    EXPECT_EQ(row.toast.text, row.text);
  }
}

class SaveResultDeliveryTest : public testing::RecordingWindowTest {};

TEST_F(SaveResultDeliveryTest, AResultFromAnotherThreadArrivesAsOneToastRequest) {
  std::vector<ToastRequest> requests;
  // Runs when the window handles a message, that is, while the test pumps. Other messages are
  // ignored, and a payload is recorded if it could be taken from the message.
  window_.on_message = [&](UINT msg, LPARAM lparam) {
    if (msg != kMsgToastRequest) return;
    if (auto toast = TakePostedPayload<ToastRequest>(lparam)) requests.push_back(*toast);
  };
  CodeSaveResultCallback callback = MakeCodeSaveResultCallback(window_.GetHWND(), "已保存", POINT{30, 40});
  // The thread has ended before pumping starts, so the request must have waited in the window's
  // queue.
  std::thread([&] { callback(false, ""); }).join();
  ASSERT_TRUE(PumpUntil([&] { return !requests.empty(); }));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "保存失败");
  EXPECT_TRUE(requests[0].hasAnchor);
  EXPECT_EQ(requests[0].anchorX, 30);
  // With a window to post to, nothing may also be left in the list that waits for the UI thread,
  // or the toast would appear twice.
  EXPECT_EQ(ShowPendingSaveToasts(), 0u);
}

TEST_F(SaveResultDeliveryTest, WithoutAMainWindowTheToastWaitsForTheUiThread) {
  std::vector<std::string> shown;
  SetStandaloneToastPresenter([&](const ToastRequest& toast) { shown.push_back(toast.text); });
  // The null window selects the other route: the toast is held back until ShowPendingSaveToasts is
  // called.
  CodeSaveResultCallback callback = MakeBacktestSaveResultCallback(nullptr, true, "", std::nullopt);
  std::thread([&] { callback(true, ""); }).join();
  EXPECT_TRUE(shown.empty()) << "nothing is shown on the other thread";
  EXPECT_EQ(ShowPendingSaveToasts(), 1u);
  EXPECT_EQ(shown, (std::vector<std::string>{"策略代码与回测参数已保存"}));
  // The presenter refers to the local list shown, so it has to be removed before the test returns.
  SetStandaloneToastPresenter(nullptr);
}

// Records the effects of the editor commands and answers the note dialog from a preset value.
class FakeEditorActions final : public IEditorActions {
 public:
  void ShowMessageToast(const std::string& text) override { toasts.push_back(text); }
  bool SetClipboardText(const std::string& text) override {
    clipboard = text;
    return true;
  }
  // Returns the preset note: no value stands for a cancelled dialog, an empty string for a
  // confirmed dialog without a note.
  std::optional<std::string> ShowStrategyVersionSaveDialog(HWND, const std::string& suggested) override {
    suggestions.push_back(suggested);
    return note;
  }
  bool SaveStrategyVersion(int32_t, const std::string&, const std::string& code, const std::string& n,
                           const quorvel::strategy::StrategyVersionSummary&, std::string&) override {
    // Code and note are joined, so one comparison checks both, as in "code|第一版".
    saved.push_back(code + "|" + n);
    return true;
  }
  std::vector<std::string> toasts;
  // Having no value means that the clipboard was not written, which differs from writing an empty
  // text.
  std::optional<std::string> clipboard;
  std::optional<std::string> note;
  std::vector<std::string> suggestions;
  std::vector<std::string> saved;
};

class EditorCommandsTest : public testing::HeadlessTest {};

TEST_F(EditorCommandsTest, CopyingAnEmptyEditorLeavesTheClipboard) {
  FakeEditorActions actions;
  CopyEditorCode(actions, "");
  EXPECT_FALSE(actions.clipboard);
  CopyEditorCode(actions, "print(1)");
  EXPECT_EQ(actions.clipboard, "print(1)");
  EXPECT_EQ(actions.toasts, (std::vector<std::string>{"没有可复制的代码", "策略代码已复制到剪贴板"}));
}

TEST_F(EditorCommandsTest, AnEmptyNoteAsksFirstAndDecliningSavesNothing) {
  FakeEditorActions actions;
  VersionSaveRequest request;
  request.strategy_id = 7;
  request.suggested_note = "收益 1.00%";
  actions.note = "";
  // The answer must be queued before the save, because the question about the empty note is asked
  // during that call.
  dialogs_.QueueMessageBoxAnswer(IDCANCEL);
  SaveStrategyVersionFromEditor(actions, request, "code");
  ASSERT_EQ(dialogs_.message_boxes().size(), 1u);
  EXPECT_EQ(dialogs_.message_boxes()[0].text, "未填写备注，仍要保存当前策略代码为历史版本吗？");
  EXPECT_TRUE(actions.saved.empty());

  actions.note = std::nullopt;
  SaveStrategyVersionFromEditor(actions, request, "code");
  EXPECT_TRUE(actions.saved.empty()) << "cancelled dialog";

  actions.note = "第一版";
  SaveStrategyVersionFromEditor(actions, request, "code");
  // The whole list is compared, so this also shows that the declined and the cancelled attempts
  // added nothing.
  EXPECT_EQ(actions.saved, (std::vector<std::string>{"code|第一版"}));
  EXPECT_EQ(actions.toasts.back(), "策略版本已保存");
  // The note suggested by the request reaches the dialog unchanged.
  EXPECT_EQ(actions.suggestions.front(), "收益 1.00%");
}

}  // namespace
}  // namespace quorvel::mainframe
