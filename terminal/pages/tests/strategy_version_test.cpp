// The code version dialogs over the engine's version store in a temporary
// folder, driven through the headless host while they run modally.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell/cef_control_ui.h"
#include "pages/editor/strategy_version_dialogs.h"
#include "pages/frame/page_model.h"
#include "pages_test_support.h"
#include "zov/browser/editor_scripts.h"
#include "zov/browser/fake_web_view.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::pages {

using quorvel::net::kRunBacktest;

namespace {

using namespace zov::uikit;
using zov::browser::BridgeArg;
using zov::browser::FakeWebView;

// The dialogs run modally, so a call that opens one returns after it closes. Each test therefore
// installs an idle handler first; the handler looks for the open dialog and works its controls
// from inside the modal loop.
class StrategyVersionTest : public testing::PagesTest {
 protected:
  void SetUp() override {
    // The factory is set before the base set-up and before Open, so that the editor controls are
    // given fake web views from the start.
    quorvel::app::SetWebViewFactory([](HWND) { return std::make_unique<FakeWebView>(); });
    PagesTest::SetUp();
    // The process id keeps test processes running side by side out of each other's folder.
    // Removing the folder first clears what an earlier process with the same id may have left.
    root_ = std::filesystem::temp_directory_path() / ("quorvel_versions_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    quorvel::strategy::SetStrategyWorkspaceRoot(root_);
    AddToContext(testing::MakeStrategy(kStrategy, kRunBacktest));
    {
      auto context = T_UserContext::Instance();
      std::lock_guard lock(context->mutex);
      context->current_backtest_id = kStrategy;
    }
    Open();
    // The backtest page with its code panel, where the user saves and restores versions.
    frame_->SwitchTopPage(kTopPageStrategy);
    frame_->SwitchStrategyPage(kPageBacktest);
  }
  void TearDown() override {
    // The handlers capture locals of the test body by reference, and those are gone by now. The
    // handler must be dropped before the base tear-down can let the host run idle again.
    host_.SetIdleHandler(nullptr);
    PagesTest::TearDown();
    quorvel::app::SetWebViewFactory(nullptr);
    std::filesystem::remove_all(root_);
  }
  // Finds the dialog by its type among the visible windows. Null is an ordinary answer, as the
  // idle handler can run before the dialog is up or after it has closed.
  template <typename Dialog>
  Dialog* OpenDialog() {
    for (HWND hwnd : host_.VisibleWindows()) {
      if (auto* dialog = dynamic_cast<Dialog*>(CWindowWnd::FromHandle(hwnd))) return dialog;
    }
    return nullptr;
  }
  // Null when the editor control is missing or has no fake view, so tests assert on it before they
  // use it.
  FakeWebView* Editor() {
    auto* editor = dynamic_cast<quorvel::app::CCEFControlUI*>(Find("pyeditor.backtest"));
    return editor != nullptr ? dynamic_cast<FakeWebView*>(editor->web_view()) : nullptr;
  }

  static constexpr int32_t kStrategy = 21;
  std::filesystem::path root_;
};

TEST_F(StrategyVersionTest, NoneSavedShowsTheEmptyListWithItsButtonsOff) {
  bool checked = false;
  // The handler may run many times during one modal loop; the flag limits the checks and the key
  // press to the first time the dialog is found.
  host_.SetIdleHandler([&] {
    auto* dialog = OpenDialog<CStrategyVersionListDialog>();
    if (dialog == nullptr || checked) return;
    checked = true;
    CPaintManagerUI& pm = dialog->GetPaintManager();
    EXPECT_TRUE(pm.FindControl("list_empty")->IsVisible());
    EXPECT_FALSE(pm.FindControl("btn.ok")->IsEnabled());
    EXPECT_FALSE(pm.FindControl("btn.delete")->IsEnabled());
    // Escape ends the modal loop. Without it the call below would not return; closed this way, it
    // returns an empty string.
    host_.KeyDown(dialog->GetHWND(), VK_ESCAPE);
  });
  EXPECT_EQ(pages_->editor().ShowStrategyVersionList(kStrategy, "策略21"), "");
  EXPECT_TRUE(checked);
}

// The three stages build on each other: the version saved first is the one restored next and
// deleted last, so their order cannot change.
TEST_F(StrategyVersionTest, SavedWithNotesIsRestoredByADoubleClickAndDeletingTheOnlyOneEmptiesTheList) {
  // Save: the editor answers with its code, the notes go in, OK.
  host_.SetIdleHandler([&] {
    if (auto* dialog = OpenDialog<CStrategyVersionSaveDialog>()) {
      dialog->GetPaintManager().FindControl("version_notes")->SetText("第一版");
      TNotifyUI ok;
      ok.sType = DUI_MSGTYPE_CLICK;
      ok.pSender = dialog->GetPaintManager().FindControl("btn.ok");
      dialog->OnClick(ok);
    }
  });
  pages_->Editor().SaveStrategyVersionFromEditor(kModeBacktest);
  ASSERT_NE(Editor(), nullptr);
  // The save waits for the editor's text, and this call plays the page sending it. The notes
  // dialog is handled on the way, which is why the handler was set beforehand.
  Editor()->CallBridge("jsSendCodeToHost", {BridgeArg::String("print('v1')")});
  ASSERT_EQ(toasts_.back(), "1||策略版本已保存");

  // Restore: a double click on the row, then yes to "恢复历史版本".
  host_.SetIdleHandler([&] {
    if (auto* dialog = OpenDialog<CStrategyVersionListDialog>()) {
      auto* list = dynamic_cast<CListUI*>(dialog->GetPaintManager().FindControl("version_list"));
      // A failed ASSERT inside the lambda leaves only the handler, not the test.
      ASSERT_EQ(list->GetCount(), 1);
      TNotifyUI dbl;
      dbl.sType = DUI_MSGTYPE_ITEMDBCLICK;
      dbl.pSender = list->GetItemAt(0);
      dialog->Notify(dbl);
    }
  });
  dialogs_.QueueMessageBoxAnswer(IDOK);
  pages_->Editor().RestoreStrategyVersion(kModeBacktest);
  ASSERT_FALSE(dialogs_.message_boxes().empty());
  EXPECT_EQ(dialogs_.message_boxes().back().caption, "恢复历史版本");
  bool put = false;
  // Other scripts may have been sent to the editor as well, so one match anywhere among them is
  // enough.
  for (const std::string& script : Editor()->scripts())
    put |= script == zov::browser::BuildSetTextScript("print('v1')");
  EXPECT_TRUE(put) << "the restored code went into the editor";
  // No centre here: the save fails, the editor keeps the restored code.
  EXPECT_EQ(toasts_.back(), "2||未连接策略中心，请检查网络或服务器地址");

  // Delete the only one: the list empties.
  bool emptied = false;
  // This takes two passes. With one row listed, the handler queues the confirmation and presses
  // delete, leaving the dialog open; a later pass finds no rows, notes the empty state and closes
  // it.
  host_.SetIdleHandler([&] {
    auto* dialog = OpenDialog<CStrategyVersionListDialog>();
    if (dialog == nullptr) return;
    CPaintManagerUI& pm = dialog->GetPaintManager();
    auto* list = dynamic_cast<CListUI*>(pm.FindControl("version_list"));
    if (list->GetCount() == 1) {
      dialogs_.QueueMessageBoxAnswer(IDOK);
      TNotifyUI del;
      del.sType = DUI_MSGTYPE_CLICK;
      del.pSender = pm.FindControl("btn.delete");
      dialog->OnClick(del);
      return;
    }
    emptied = list->GetCount() == 0 && pm.FindControl("list_empty")->IsVisible();
    host_.KeyDown(dialog->GetHWND(), VK_ESCAPE);
  });
  EXPECT_EQ(pages_->editor().ShowStrategyVersionList(kStrategy, "策略21"), "");
  EXPECT_TRUE(emptied);
}

// With nothing filled in the result is 0, so no division by a zero starting cash takes place. Then
// (1100 - 1000) / 1000 gives 10 percent.
TEST(VersionReturnPercentTest, FallsBackToEquityOverCash) {
  StrategyVersionSummary summary;
  EXPECT_DOUBLE_EQ(VersionReturnPercent(summary), 0);
  summary.init_cash = 1000;
  summary.equity = 1100;
  EXPECT_NEAR(VersionReturnPercent(summary), 10, 1e-9);
  // A return that is present wins over the equity figures: 0.05 gives 5, although equity over cash
  // would still give 10.
  summary.strategy_returns = 0.05;
  EXPECT_NEAR(VersionReturnPercent(summary), 5, 1e-9);
}

}  // namespace
}  // namespace quorvel::pages
