// The code toolbars against a sandbox strategy centre, the editors being
// fake web views that the test answers for the editor page.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "agent/core/agent_hooks.h"
#include "app/shell/cef_control_ui.h"
#include "mainframe/frame/strategy_list_builder.h"
#include "mainframe/results/editor_callbacks.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/testing/mock_strategy_pages.h"
#include "net/data_center_client.h"
#include "net/reference_data.h"
#include "net/strategy_center_client.h"
#include "pages/editor/code_editor_actions.h"
#include "pages/frame/page_model.h"
#include "pages_sandbox_support.h"
#include "remote/workspace/folder_window.h"
#include "remote/workspace/strategy_workspace_service.h"
#include "strategy/strategy_versions.h"
#include "strategy/strategy_workspace.h"
#include "zov/browser/editor_scripts.h"
#include "zov/browser/fake_web_view.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/clipboard.h"
#include "zov/uikit/headless_host.h"

namespace quorvel::pages {

using quorvel::net::kRunLiveTrading;
using quorvel::net::kRunResearch;

namespace {

using namespace zov::uikit;
using zov::browser::BridgeArg;
using zov::browser::FakeWebView;

TEST(ScanUniverseCallsInCodeTest, TakesTheFirstSymbolTheCallsOrAssignmentsName) {
  struct Case {
    const char* name;
    const char* code;
    const char* symbol;
  } cases[] = {
      {"list after the first marker", "set_universe(['sz300750'])", "sz300750"},
      {"short text skipped, later marker", "set_universe(['a'])\ng.symbol = \"sh600000\"", "sh600000"},
      {"same marker later", "set_benchmark('x')\nset_benchmark(\"sh000300\")", "sh000300"},
      {"unclosed quote", "symbol = 'sh600000", ""},
      {"nothing", "print(1)", ""},
      // A word of a later line is no symbol: the literal must stand at the marker.
      {"name of a list, text later", "set_universe(STOCKS)\nprint('开盘前', 1)", ""},
      {"name of a list the code assigns",
       "STOCKS = ['sh600000', 'sh600519']\ndef init(c):\n    set_universe(STOCKS)\n    print('开盘前')",
       "sh600000"},
      {"comparison is no assignment", "STOCKS == ['sh600000']\nset_universe(STOCKS)", ""},
      {"long text is no code", "set_benchmark('hello world')", ""},
      {"exchange suffix", "set_universe(['600519.SH'])", "600519.SH"},
      {"attribute assignment", "g.symbol = 'rb2505'", "rb2505"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ScanUniverseCallsInCode(row.code), row.symbol);
  }
}

// With the reference data in, a code it does not know is no symbol: the scan
// goes on to the next candidate and asks the servers nothing for it.
TEST(ScanUniverseCallsInCodeTest, TakesOnlyCodesTheReferenceDataKnows) {
  // The map is keyed by the prefixed form, yet 600519.SH is accepted and returned as written, so
  // the lookup has to convert the suffix form. By contrast zz999999 has the shape of a code but no
  // entry, and the benchmark is taken instead.
  auto reference = std::make_shared<quorvel::net::ReferenceData>();
  reference->stockMap["sh600519"].symbol = "sh600519";
  reference->stockMap["sh000300"].symbol = "sh000300";
  quorvel::net::PublishReferenceData(reference);
  EXPECT_EQ(ScanUniverseCallsInCode("set_universe(['zz999999'])\nset_benchmark('sh000300')"), "sh000300");
  EXPECT_EQ(ScanUniverseCallsInCode("set_universe(['600519.SH'])"), "600519.SH");
  EXPECT_EQ(ScanUniverseCallsInCode("symbol = 'HELLO123'"), "");
  // The published data is shared by the whole process. Left in place, it would make later scans
  // refuse codes outside these two, sz300750 for one.
  quorvel::net::PublishReferenceData(nullptr);
}

// The one workspace's root in a temporary folder for one test.
struct WorkspaceRoot {
  // Leftovers of an earlier run are deleted before the root is set. An old code file would
  // otherwise turn a first export into an overwrite and bring up a question that the test has no
  // answer for.
  explicit WorkspaceRoot(const std::string& name) : path(::testing::TempDir() + name) {
    std::filesystem::remove_all(path);
    strategy::SetStrategyWorkspaceRoot(path);
  }
  // The root is reset before the folder is deleted, so later code no longer points at a folder
  // that is gone.
  ~WorkspaceRoot() {
    strategy::SetStrategyWorkspaceRoot({});
    std::filesystem::remove_all(path);
  }
  std::filesystem::path path;
};

// The files of the one workspace; counts the refreshes and shows nothing.
struct RecordingWorkspace final : strategy::IStrategyWorkspace {
  // Nothing is written here, so code that a test finds in the folder while this object is
  // installed was put there by the caller, not by the workspace.
  void ExportStrategyWorkspace(int32_t, const std::string&, std::string*) override { ++refreshed; }
  bool OpenStrategyWorkspaceTerminal(int32_t, const std::string&, std::string&) override { return false; }
  int refreshed = 0;
};

class EditorActionsTest : public testing::SandboxPagesTest {
 protected:
  // The factory must be in place before the base class sets up, so that each web view created from
  // then on is a fake. The strategy is added before the login, which lets the client receive it
  // with the user's list; one added later needs a new query of the list.
  void SetUp() override {
    quorvel::app::SetWebViewFactory([](HWND) { return std::make_unique<FakeWebView>(); });
    SandboxPagesTest::SetUp();
    research_id_ = AddStrategy(kRunResearch, "研究A", 0, "# old");
    LogIn();
  }
  // The pages go first and the factory last, the reverse of SetUp, so no view is requested from a
  // factory already removed.
  void TearDown() override {
    SandboxPagesTest::TearDown();
    quorvel::app::SetWebViewFactory(nullptr);
  }
  // Gives null both for an unknown control and for one whose view does not exist yet. Callers that
  // go on to use the view have to show its page first and check the result.
  FakeWebView* View(const char* editor) {
    auto* control = dynamic_cast<quorvel::app::CCEFControlUI*>(Find(editor));
    return control != nullptr ? dynamic_cast<FakeWebView*>(control->web_view()) : nullptr;
  }
  // Looks for a part of the text among all scripts run so far, so a match may come from an earlier
  // step of the test.
  static bool RanScript(FakeWebView* view, const std::string& part) {
    if (view == nullptr) return false;  // a pane whose page never showed has no view and ran nothing
    for (const std::string& script : view->scripts()) {
      if (script.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // Writes the selection straight into the shared user context, without the work a click on a list
  // row does. Zero stands for no selection.
  static void Select(int32_t research, int32_t backtest) {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->current_research_id = research;
    context->current_backtest_id = backtest;
  }

  int32_t research_id_ = 0;
};

// Saving takes two steps. The host runs saveCode with the strategy's id in the page, and the page
// answers through the jsSaveCode bridge call with the code; only then does the code go to the
// centre. The test plays the page's part between the two.
TEST_F(EditorActionsTest, ResearchSaveReachesTheCentreAndToastsItsText) {
  Open();
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageResearch);
  FakeWebView* view = View("pyeditor.research");
  ASSERT_NE(view, nullptr);
  // Nothing selected: a kind-0 toast under the button, no script.
  pages_->editor().SaveModeCode(kModeResearch);
  ASSERT_EQ(toasts_.size(), 1u);
  // Toasts are recorded as kind, title and text joined by bars: kind 0 is a hint and kind 1 a
  // success.
  EXPECT_EQ(toasts_[0], "0|提示|请先选择一条算法研究策略");
  EXPECT_FALSE(RanScript(view, "saveCode("));

  Select(research_id_, 0);
  pages_->editor().SaveModeCode(kModeResearch);
  ASSERT_TRUE(RanScript(view, "saveCode(" + std::to_string(research_id_) + ")"));
  view->CallBridge("jsSaveCode", {BridgeArg::Int(research_id_), BridgeArg::String("print('edited')")});
  // The result comes back through the message loop, so the test has to pump until the second toast
  // is there, for at most ten seconds.
  ASSERT_TRUE(PumpUntil([&] { return toasts_.size() == 2; }, 10000));
  EXPECT_EQ(toasts_[1], "1|保存成功|算法研究策略代码已保存");
  EXPECT_EQ(world_->state().FindStrategy(research_id_)->python_code, "print('edited')");
}

TEST_F(EditorActionsTest, CtrlSOnThePaperPageDoesNothing) {
  Open();
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPagePaper);
  host_.KeyDown(frame_->GetHWND(), 'S', true);
  host_.Pump();
  EXPECT_TRUE(toasts_.empty());
  // Either view may be null here; RanScript counts that as having run nothing.
  EXPECT_FALSE(RanScript(View("pyeditor.papertrading"), "saveCode("));
  EXPECT_FALSE(RanScript(View("pyeditor.livetrading"), "saveCode("));
}

TEST_F(EditorActionsTest, AgentEditOfAStrategyOnTwoPagesChangesOnlyTheResearchEditor) {
  Open();
  // Both pages were shown once, so both editors have their views.
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageBacktest);
  frame_->SwitchStrategyPage(kPageResearch);
  ASSERT_NE(View("pyeditor.research"), nullptr);
  ASSERT_NE(View("pyeditor.backtest"), nullptr);
  // Both pages now hold the same id, so the id alone cannot tell which editor to change.
  Select(research_id_, research_id_);
  // Showing a page may already have run scripts, so the count is taken now and compared after the
  // edit, and not expected to be zero.
  const size_t backtest_scripts = View("pyeditor.backtest")->scripts().size();
  // The agent's hook, as the window installs it, reaches the pages.
  ASSERT_TRUE(quorvel::agent_hooks::CodeChanged());
  quorvel::agent_hooks::CodeChanged()(research_id_, "print('agent')");
  EXPECT_TRUE(RanScript(View("pyeditor.research"), zov::browser::BuildSetTextScript("print('agent')")));
  EXPECT_EQ(View("pyeditor.backtest")->scripts().size(), backtest_scripts);
  // Id 0 matches no strategy, so the text must not reach the editor even though one is selected.
  pages_->Editor().OnAgentCodeChanged(0, "ignored");
  EXPECT_FALSE(RanScript(View("pyeditor.research"), zov::browser::BuildSetTextScript("ignored")));
}

TEST_F(EditorActionsTest, CopyFillsTheClipboardOnceWithTheEditorsCode) {
  Open();
  // The live page with its code panel opened (it starts closed).
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageLive);
  ASSERT_TRUE(ClickControl(frame_->paint_manager(), "lt.toolbar.code"));
  FakeWebView* view = View("pyeditor.livetrading");
  ASSERT_NE(view, nullptr);
  // Copying only asks the page for its code; the clipboard is filled when the page answers through
  // jsSendCodeToHost. The first answer uses up the one open request, so the "late" answer finds
  // none and changes neither the clipboard nor the toasts.
  pages_->editor().CopyEditorCode("pyeditor.livetrading");
  pages_->editor().CopyEditorCode("pyeditor.livetrading");  // the newer request replaces the first
  view->CallBridge("jsSendCodeToHost", {BridgeArg::String("print('live')")});
  view->CallBridge("jsSendCodeToHost", {BridgeArg::String("late")});
  EXPECT_EQ(Clipboard().GetText(), "print('live')");
  ASSERT_EQ(toasts_.size(), 1u);
  EXPECT_EQ(toasts_[0], "0|提示|策略代码已复制到剪贴板");
}

TEST_F(EditorActionsTest, LogViewWritesIntoTheLogFolderAndOpensWithAnArgumentVector) {
  Open();
  const std::string folder = ::testing::TempDir() + "pages_logs";
  std::vector<std::vector<std::string>> launched;
  // The launcher is replaced by one that records the arguments, so no program starts. It refers to
  // the local list, and a launcher without captures takes its place before the test ends.
  pages_->logs().SetLogFileOptions(folder, [&](const std::vector<std::string>& argv) {
    launched.push_back(argv);
    return zov::Status::Ok();
  });
  {
    auto context = T_UserContext::Instance();
    // The block ends the lock before page code runs, since that code works with the same context
    // and may need the mutex itself.
    std::lock_guard lock(context->mutex);
    context->current_strategy_id = research_id_;
  }
  // Without the data centre nothing is written.
  pages_->Logs().ViewStrategyLogFile();
  EXPECT_TRUE(launched.empty());
  ASSERT_FALSE(toasts_.empty());
  // The stored numbers become tags in the file: 2 is written as [warn] and 1 as [info].
  world_->state().AppendStrategyLog(research_id_, 2, "第一行");
  world_->state().AppendStrategyLog(research_id_, 1, "第二行");
  auto data_center = CDataCenterClient::Instance();
  data_center->Connect(world_->Address("data_center"));
  pages_->Logs().ViewStrategyLogFile();
  ASSERT_EQ(launched.size(), 1u);
  const std::string file = folder + "/logs_" + std::to_string(research_id_) + ".log";
  // Program and path are separate arguments, so a space in the folder's name cannot split the
  // path.
  EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", file}));
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[warn] 第一行\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[info] 第二行\n"), std::string::npos) << text;
  pages_->logs().SetLogFileOptions(
      folder, [](const std::vector<std::string>&) { return zov::Status::Fail(2, "xdg-open 不存在"); });
  // The file can be written as before, but the launcher now fails, and its own text has to reach
  // the user in a toast.
  pages_->Logs().ViewStrategyLogFile();
  ASSERT_FALSE(toasts_.empty());
  EXPECT_NE(toasts_.back().find("xdg-open 不存在"), std::string::npos);
  // The client is one instance for the whole process. Without this the next test would start with
  // a link to this test's servers and not with the unconnected state that the first part here
  // depends on.
  data_center->InstallLink(nullptr);
}

TEST_F(EditorActionsTest, ExportWritesNewCodeAndAsksBeforeOverwriting) {
  Open();
  const WorkspaceRoot root("pages_workspace_" + std::to_string(research_id_));
  auto workspace = std::make_unique<RecordingWorkspace>();
  // The reference is taken before ownership moves to the results object. The workspace itself
  // stays where it is on the heap, so the counter can still be read as long as it remains
  // installed.
  RecordingWorkspace& recorded = *workspace;
  frame_->results().SetWorkspace(std::move(workspace));
  const std::filesystem::path folder =
      root.path / strategy::StrategyWorkspaceFolderName(research_id_, "研究A");
  pages_->editor().OnWorkspaceExport({research_id_, "研究A", "v1", kModeResearch});
  ASSERT_EQ(toasts_.size(), 1u);
  EXPECT_EQ(toasts_[0], "0|提示|策略【研究A】已导出到工作区：\n" + folder.string());
  std::string error;
  EXPECT_EQ(strategy::ImportStrategyFromWorkspace(folder, error).value_or(""), "v1");
  // The same code: only refreshed, no message.
  pages_->editor().OnWorkspaceExport({research_id_, "研究A", "v1\r\n", kModeResearch});
  EXPECT_EQ(toasts_.size(), 1u);
  // Different code, the user answers No: kept.
  dialogs_.QueueMessageBoxAnswer(IDNO);
  pages_->editor().OnWorkspaceExport({research_id_, "研究A", "v2", kModeResearch});
  EXPECT_EQ(strategy::ImportStrategyFromWorkspace(folder, error).value_or(""), "v1");
  dialogs_.QueueMessageBoxAnswer(IDYES);
  pages_->editor().OnWorkspaceExport({research_id_, "研究A", "v2", kModeResearch});
  EXPECT_EQ(strategy::ImportStrategyFromWorkspace(folder, error).value_or(""), "v2");
  // Every export refreshes the workspace (and shows its folder).
  EXPECT_EQ(recorded.refreshed, 4);

  // Import puts the workspace's code into the editor and the centre.
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->current_research_id = research_id_;
  }
  pages_->editor().ImportEditorCodeFromWorkspace(kModeResearch);
  // The import sends the code to the centre as a save does, so the toast has the success kind, and
  // the centre must now hold the "v2" of the folder.
  EXPECT_EQ(toasts_.back(), "1|保存成功|算法研究策略【研究A】已从工作区更新到终端");
  EXPECT_EQ(world_->state().FindStrategy(research_id_)->python_code, "v2");
}

// One workspace behind every user, with the remote area's workspace as the
// program installs it: the editor's export, the same export posted through
// the main window, the main window's own export (no pages), the code
// versions and the import all reach the one folder under the one root.
TEST_F(EditorActionsTest, EveryUserOfTheWorkspaceReachesTheSameFolder) {
  Open();
  const WorkspaceRoot root("pages_one_workspace_" + std::to_string(research_id_));
  std::vector<std::filesystem::path> shown;
  // This replaces the step that shows a folder, so no file manager opens. It is a process-wide
  // setting whose function refers to a local list, so it has to be reset before the test returns.
  remote::SetFolderShower([&](const std::filesystem::path& shown_folder) {
    shown.push_back(shown_folder);
    return true;
  });
  frame_->results().SetWorkspace(remote::MakeProgramStrategyWorkspace());
  const std::filesystem::path folder =
      root.path / strategy::StrategyWorkspaceFolderName(research_id_, "研究A");
  // A failed read returns the error in brackets, which never equals the expected code, so the
  // failed comparison prints the reason.
  auto code_file = [&] {
    std::string error;
    return strategy::ImportStrategyFromWorkspace(folder, error).value_or("(" + error + ")");
  };
  // The order of the rows matters. The first writes into an empty folder and is asked nothing; the
  // second and third find the different code of the row before them and each meet a question. The
  // versions row comes last and leaves the code file alone.
  const struct Row {
    const char* user;
    int answer;  // to the overwrite question, 0: none asked
    std::function<void(const std::string& code)> act;
    std::function<std::string()> read;
  } rows[] = {
      {"editor export", 0,
       [&](const std::string& code) {
         pages_->editor().OnWorkspaceExport({research_id_, "研究A", code, kModeResearch});
       },
       code_file},
      {"editor export posted to the window", IDYES,
       [&](const std::string& code) {
         mainframe::MakeWorkspaceExportCallback(frame_->GetHWND(), research_id_, "研究A",
                                                kModeResearch)(code);
         // The callback only posts to the window; the export happens while the queue is pumped.
         host_.Pump();
       },
       code_file},
      {"main window without pages", IDOK,
       [&](const std::string& code) {
         // The real pages are set aside and a mock stands in, so the window has to handle the
         // export itself. The pump must run before the real pages return, or they would receive
         // the message. They have to come back because the import below uses them.
         auto pages = std::move(frame_->state().pages);
         frame_->state().pages = std::make_unique<mainframe::testing::MockStrategyPages>();
         mainframe::MakeWorkspaceExportCallback(frame_->GetHWND(), research_id_, "研究A",
                                                kModeResearch)(code);
         host_.Pump();
         frame_->state().pages = std::move(pages);
       },
       code_file},
      {"code versions", 0,
       [&](const std::string& code) {
         std::string error;
         // A fatal assertion leaves only this lambda, not the test, so the comparison in the loop
         // still runs and reports too.
         ASSERT_TRUE(strategy::SaveStrategyVersion(research_id_, "研究A", code, "", {}, error)) << error;
       },
       [&] {
         std::string error;
         const auto versions = strategy::ListStrategyVersions(research_id_, "研究A", error);
         // A version must be listed and its folder must also exist under the one root; otherwise
         // the versions could be kept elsewhere and still read back correctly.
         if (versions.empty() || !std::filesystem::is_directory(folder / "versions"))
           return "(" + error + ")";
         return strategy::RestoreStrategyVersion(research_id_, "研究A", versions.back().version_id, error)
             .value_or("(" + error + ")");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.user);
    // An answer is queued only where a question is expected. A spare one would stay in the queue
    // and answer a later row's question.
    if (row.answer != 0) dialogs_.QueueMessageBoxAnswer(row.answer);
    const std::string code = std::string("# ") + row.user;
    row.act(code);
    EXPECT_EQ(row.read(), code);
  }
  // The full workspace's export: the agent guide in the folder, the folder shown.
  EXPECT_TRUE(std::filesystem::exists(folder / "CLAUDE.md"));
  ASSERT_FALSE(shown.empty());
  // The shown path is compared in canonical form, since the temporary folder may be reached
  // through a symbolic link.
  EXPECT_EQ(shown.back(), std::filesystem::weakly_canonical(folder));
  // The import reads the same folder.
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->current_research_id = research_id_;
  }
  pages_->editor().ImportEditorCodeFromWorkspace(kModeResearch);
  // This is the third row's code: the versions row after it neither saved nor restored into the
  // code file.
  EXPECT_EQ(world_->state().FindStrategy(research_id_)->python_code, "# main window without pages");
  remote::SetFolderShower({});
}

TEST_F(EditorActionsTest, NewsLinksOpenOnlyOverHttp) {
  Open();
  std::vector<std::vector<std::string>> launched;
  pages_->logs().SetLogFileOptions({}, [&](const std::vector<std::string>& argv) {
    launched.push_back(argv);
    return zov::Status::Ok();
  });
  pages_->trading().SetNewsLink("lt.news.item.1", "javascript:alert(1)");
  pages_->trading().SetNewsLink("lt.news.item.2", "file:///etc/passwd");
  pages_->trading().SetNewsLink("lt.news.item.3", "https://news.example.com/a?id=1");
  // Card 9 never got a link, and cards 1 and 2 have schemes other than http or https. The valid
  // card comes last, so the one launch also shows that the refused ones did not stop those after
  // them.
  for (const char* card : {"lt.news.item.1", "lt.news.item.2", "lt.news.item.9", "lt.news.item.3"})
    pages_->Trading().OpenNewsLink(card);
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "https://news.example.com/a?id=1"}));
}

TEST_F(EditorActionsTest, ARefusedDeletionKeepsTheStrategyAndShowsTheCentresText) {
  // This strategy exists only in the local context, not on the centre, so the client lists it
  // while the centre has no such strategy to delete.
  auto stranger = testing::MakeStrategy(987654, kRunResearch);
  AddToContext(stranger);
  Open();
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->current_research_id = 987654;  // not the user's on the centre
  }
  dialogs_.QueueMessageBoxAnswer(IDOK);  // confirms the deletion
  pages_->lists().DeleteSelectedStrategy(kRunResearch);
  // The first box is the confirmation, the second the centre's refusal. The local entry may be
  // unlisted only after the centre agrees, so listed stays 1.
  ASSERT_EQ(dialogs_.message_boxes().size(), 2u);
  EXPECT_EQ(dialogs_.message_boxes()[0].caption, "确认删除");
  EXPECT_EQ(dialogs_.message_boxes()[1].text, "策略不存在");
  EXPECT_EQ(stranger->listed, 1);
  // A confirmed deletion of the user's own strategy unlists it.
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->current_research_id = research_id_;
  }
  dialogs_.QueueMessageBoxAnswer(IDOK);
  pages_->lists().DeleteSelectedStrategy(kRunResearch);
  EXPECT_FALSE(world_->state().FindStrategy(research_id_).has_value());
}

TEST_F(EditorActionsTest, DeleteButtonNeedsASelectionAndClearsItAfterwards) {
  const int32_t live_id = AddStrategy(kRunLiveTrading, "实盘A");
  // The strategy was added after the login in SetUp, so the list has to be fetched again before
  // the window opens and builds its rows.
  ASSERT_TRUE(client_->QueryStrategyList(user_id_));
  Open();
  // The page's delete button, beside its list.
  auto* list = Find(quorvel::mainframe::kLiveTradingList);
  ASSERT_NE(list, nullptr);
  auto* button = new CButtonUI();
  button->SetName("delete.livetrading");
  // The container takes over the button. It has to sit in the same parent as the list, as it does
  // on the real page.
  dynamic_cast<CContainerUI*>(list->GetParent())->Add(button);
  auto click_delete = [&] {
    TNotifyUI msg;
    // The click is sent to the frame as a notification, so it passes through the frame's own
    // dispatch, where the sender's name tells the buttons apart.
    msg.sType = "click";
    msg.pSender = button;
    frame_->Notify(msg);
  };
  // Nothing selected: not even the confirmation shows.
  click_delete();
  EXPECT_TRUE(dialogs_.message_boxes().empty());
  EXPECT_TRUE(world_->state().FindStrategy(live_id).has_value());

  ASSERT_TRUE(SelectRow(quorvel::mainframe::kLiveTradingList, live_id));
  // Choosing a row also stores the id in the settings. The deletion has to clear both that entry
  // and the id in the context, or a deleted strategy could be selected again later.
  EXPECT_EQ(settings_.values[13], std::to_string(live_id));
  dialogs_.QueueMessageBoxAnswer(IDOK);
  click_delete();
  ASSERT_EQ(dialogs_.message_boxes().size(), 1u);
  EXPECT_EQ(dialogs_.message_boxes()[0].caption, "确认删除");
  EXPECT_FALSE(world_->state().FindStrategy(live_id).has_value());
  // The lists were rebuilt without it and no command can reach it any more.
  EXPECT_FALSE(SelectRow(quorvel::mainframe::kLiveTradingList, live_id));
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    EXPECT_EQ(context->current_livetrading_id, 0);
  }
  EXPECT_EQ(settings_.values[13], "");
  click_delete();
  // The count stays at 1: with the selection gone, the second click does not even ask.
  EXPECT_EQ(dialogs_.message_boxes().size(), 1u);
}

}  // namespace
}  // namespace quorvel::pages
