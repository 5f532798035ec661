// The detached live window in the headless host: one window per strategy,
// where it opens, the editor keys acting on its own strategy, its feeds, and
// nothing left behind once it closes.

#include "pages/windows/live_detach_window.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/dialog_kit/ui_language.h"
#include "app/shell/cef_control_ui.h"
#include "app/theme_palette.h"
#include "pages/frame/page_model.h"
#include "pages/theme/page_palette.h"
#include "pages/windows/live_detach_window_list.h"
#include "pages_test_support.h"
#include "zov/browser/editor_scripts.h"
#include "zov/browser/fake_web_view.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_header_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/text_contrast.h"

namespace quorvel::pages {

using quorvel::net::kRunLiveTrading;

namespace {

using namespace zov::uikit;
using zov::browser::FakeWebView;

// Opens detached live windows in a headless host and checks them through their controls, the
// scripts their fake web views recorded and the shared user context. Strategy 31 belongs to the
// window, while 32 is what the main live page has selected, so a command that acts on the wrong
// one shows up. The window list opens and tracks the windows, and the page model passes them
// commands, quotes and theme changes. Strategy data enters through ApplyStrategyData, which heeds
// bundles for the window's own strategy. The web view factory has to be in place before the pages
// are built.
class LiveDetachWindowTest : public testing::PagesTest {
 protected:
  void SetUp() override {
    // Installed before the base SetUp so that editors get a fake view, which records scripts for
    // the tests to read.
    quorvel::app::SetWebViewFactory([](HWND) { return std::make_unique<FakeWebView>(); });
    PagesTest::SetUp();
    AddToContext(testing::MakeStrategy(kOwn, kRunLiveTrading));
    AddToContext(testing::MakeStrategy(kOther, kRunLiveTrading));
    {
      // The inner block releases the context's mutex before the test body runs, since later code
      // needs to take it again.
      auto context = T_UserContext::Instance();
      std::lock_guard lock(context->mutex);
      context->current_livetrading_id = kOther;
    }
  }
  void TearDown() override {
    // The factory is process-wide. It stays until the pages are gone and is then cleared, so the
    // next test does not inherit it.
    PagesTest::TearDown();
    quorvel::app::SetWebViewFactory(nullptr);
  }
  LiveDetachWindowList& List() { return *pages_->windows().live_detach_windows(); }
  // Returns the last window in the list, or null when none could be built. If the strategy already
  // has a window, the list does not grow and no new window is made.
  CLiveTradingDetachWindow* OpenOwn() {
    List().OpenLiveDetachWindow(kOwn);
    auto open = List().Windows();
    return open.empty() ? nullptr : open.back();
  }

  static constexpr int32_t kOwn = 31;
  static constexpr int32_t kOther = 32;
};

TEST_F(LiveDetachWindowTest, ASecondOpenRaisesTheFirst) {
  Open();
  CLiveTradingDetachWindow* first = OpenOwn();
  ASSERT_NE(first, nullptr) << "layout did not build";
  // Hidden first, so that being visible afterwards can be credited to the second open.
  first->ShowWindow(SW_HIDE);
  List().OpenLiveDetachWindow(kOwn);
  EXPECT_EQ(List().size(), 1u);
  EXPECT_TRUE(first->IsVisible());
  EXPECT_EQ(first->GetTitle(), "实盘 - 策略31 (31)");
  // The page model's view of the open windows has to agree with the list's own count.
  EXPECT_EQ(pages_->Windows().LiveTradingDetachWindows().size(), 1u);
}

TEST_F(LiveDetachWindowTest, OpensCentredOnOneMonitorAndOnTheSecondWhenThereAreTwo) {
  Open();
  // Set before opening, because the position is chosen at that moment.
  host_.SetMonitorWorkAreas({RECT{0, 0, 1920, 1040}});
  CLiveTradingDetachWindow* one = OpenOwn();
  ASSERT_NE(one, nullptr);
  const RECT centred = one->GetWindowRect();
  // The middle of a 1920-wide area is 960; two pixels are allowed for rounding.
  EXPECT_NEAR((centred.left + centred.right) / 2, 960, 2);
  // The first window must be gone, messages included, or the next open would raise it in its old
  // place instead of placing a new one.
  one->DestroyWindow();
  host_.Pump();

  host_.SetMonitorWorkAreas({RECT{0, 0, 1920, 1040}, RECT{1920, 0, 3840, 1040}});
  CLiveTradingDetachWindow* two = OpenOwn();
  ASSERT_NE(two, nullptr);
  const RECT placed = two->GetWindowRect();
  // 1920 + 20. The second area is 1920 by 1040, so the window keeps its full 1600 by 960.
  EXPECT_EQ(placed.left, 1940);
  EXPECT_EQ(placed.top, 20);
  EXPECT_EQ(placed.right - placed.left, 1600);
  EXPECT_EQ(placed.bottom - placed.top, 960);
}

TEST_F(LiveDetachWindowTest, CtrlSAndF5ActOnTheWindowsOwnStrategy) {
  Open();
  CLiveTradingDetachWindow* window = OpenOwn();
  ASSERT_NE(window, nullptr);
  auto* editor = dynamic_cast<quorvel::app::CCEFControlUI*>(window->FindCodeEditor());
  ASSERT_NE(editor, nullptr);
  auto* view = dynamic_cast<FakeWebView*>(editor->web_view());
  ASSERT_NE(view, nullptr);

  // The message behind Ctrl+S. SendMessage returns after it has been handled, so the script can be
  // checked on the next line.
  SendMessage(window->GetHWND(), WM_USER + 134);
  EXPECT_EQ(view->scripts().back(), zov::browser::BuildSaveCodeScript(kOwn));

  SendMessage(window->GetHWND(), WM_USER + 135, 0);
  auto context = T_UserContext::Instance();
  // Taken once the start message has been handled; the strategies and the selection are read under
  // this lock.
  std::lock_guard lock(context->mutex);
  EXPECT_EQ(context->strategies[kOwn]->run_status, 1);
  EXPECT_EQ(context->strategies[kOther]->run_status, 0);
  // Starting from the window must leave the main page's selection where it was.
  EXPECT_EQ(context->current_livetrading_id, kOther);
}

// The save result comes back to the window that saved and shows there; the
// version and workspace commands read the window's own editor.
TEST_F(LiveDetachWindowTest, EditorCommandsUseTheWindowsOwnEditorAndShowTheirResultThere) {
  Open();
  // The main live page with its code panel open, so its editor has a view too.
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageLive);
  // Opening the code panel gives the main editor a view, without which it could not be shown to
  // stay untouched.
  ASSERT_TRUE(ClickControl(frame_->paint_manager(), "lt.toolbar.code"));
  CLiveTradingDetachWindow* window = OpenOwn();
  ASSERT_NE(window, nullptr);
  auto* own_view = dynamic_cast<FakeWebView*>(
      dynamic_cast<quorvel::app::CCEFControlUI*>(window->FindCodeEditor())->web_view());
  auto* main_editor = dynamic_cast<quorvel::app::CCEFControlUI*>(Find("pyeditor.livetrading"));
  ASSERT_NE(own_view, nullptr);
  ASSERT_NE(main_editor, nullptr);
  auto* main_view = dynamic_cast<FakeWebView*>(main_editor->web_view());
  ASSERT_NE(main_view, nullptr);

  std::vector<std::string> window_toasts;
  // The original callback is kept and called from the replacement, so the toast still travels its
  // normal way into toasts_.
  auto shown = window->toast_callback;
  window->toast_callback = [&](CLiveTradingDetachWindow* source,
                               const quorvel::mainframe::ToastRequest& toast) {
    EXPECT_EQ(source, window);
    window_toasts.push_back(toast.title + "|" + toast.text);
    shown(source, toast);
  };
  SendMessage(window->GetHWND(), WM_USER + 134);
  // The fake view does not run the save script, so the test answers for the page, sending the
  // strategy id and the code through the bridge.
  own_view->CallBridge("jsSaveCode",
                       {zov::browser::BridgeArg::Int(kOwn), zov::browser::BridgeArg::String("x = 1")});
  // The save result does not arrive within the call, so messages are pumped until the toast
  // appears.
  ASSERT_TRUE(PumpUntil([&] { return !window_toasts.empty(); }));
  EXPECT_EQ(window_toasts.size(), 1u);
  EXPECT_EQ(toasts_.size(), 1u);  // shown once, anchored on the window
  const POINT anchor = window->ToastAnchor();
  const RECT rect = window->GetWindowRect();
  // The anchor must lie inside the window, so the toast appears over the window that saved.
  EXPECT_TRUE(anchor.x >= rect.left && anchor.x <= rect.right && anchor.y >= rect.top &&
              anchor.y <= rect.bottom);

  // Save version fetches the window's code, not the main live editor's.
  const size_t main_scripts = main_view->scripts().size();
  pages_->windows().HandleDetachWindowCommand(window, "lt.save.version");
  EXPECT_EQ(own_view->scripts().back(), zov::browser::kFetchCodeScript);
  EXPECT_EQ(main_view->scripts().size(), main_scripts);
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    EXPECT_EQ(context->current_livetrading_id, kOther);
  }
}

TEST_F(LiveDetachWindowTest, FillsItsListsFromTheBundleOfItsStrategy) {
  Open();
  CLiveTradingDetachWindow* window = OpenOwn();
  ASSERT_NE(window, nullptr);
  std::vector<std::string> symbols;
  // Set before the data is applied, since the window reports its symbol while applying it.
  window->symbol_callback = [&](CLiveTradingDetachWindow*, const std::string& symbol) {
    symbols.push_back(symbol);
  };
  quorvel::mainframe::StrategyDataResult data;
  data.strategyId = kOwn;
  data.universe = {"sh600000", "sz000001"};
  // No volume is set, so this position is flat and must not get a row: two positions in, one row
  // out.
  auto flat = std::make_shared<T_Position>();
  flat->symbol = "sh600000";
  auto held = std::make_shared<T_Position>();
  held->symbol = "sz000001";
  // 300 held less 100 frozen leaves the 200 expected in cell 5.
  held->volume = 300;
  held->freeze_volume = 100;
  data.positions = {flat, held};
  // Status 4 is a cancel under way and 5 a finished one. The rows keep the order of the bundle.
  for (int32_t status : {4, 5}) {
    auto order = std::make_shared<Py_StrategyOrder>();
    order->orderid = status;
    order->status = status;
    data.orders.push_back(order);
  }
  window->ApplyStrategyData(data);
  // An empty bundle for the other strategy. Were it not ignored, the rows checked below would be
  // gone.
  window->ApplyStrategyData(quorvel::mainframe::StrategyDataResult{kOther});

  CPaintManagerUI& pm = window->GetPaintManager();
  auto* positions = dynamic_cast<CListUI*>(pm.FindControl("list_positions"));
  ASSERT_NE(positions, nullptr);
  ASSERT_EQ(positions->GetCount(), 1);
  auto* row = dynamic_cast<CContainerUI*>(positions->GetItemAt(0));
  EXPECT_EQ(row->GetItemAt(2)->GetText(), "sz000001");  // unknown to the reference data: the code
  EXPECT_EQ(row->GetItemAt(5)->GetText(), "200");
  auto* orders = dynamic_cast<CListUI*>(pm.FindControl("list_orders"));
  ASSERT_EQ(orders->GetCount(), 2);
  EXPECT_EQ(dynamic_cast<CContainerUI*>(orders->GetItemAt(0))->GetItemAt(7)->GetText(), "撤单中");
  EXPECT_EQ(dynamic_cast<CContainerUI*>(orders->GetItemAt(1))->GetItemAt(7)->GetText(), "已撤单");
  // Reported once, with the first code of the universe.
  EXPECT_EQ(symbols, std::vector<std::string>{"sh600000"});
  EXPECT_TRUE(window->HasUniverseRow("sz000001"));
  // The UI tick writes the latest tick of a universe code into its row.
  auto tick = std::make_shared<T_TickData>();
  tick->symbol = "sz000001";
  tick->price = 10.5f;
  tick->pre_close = 10.0;
  // Recording the tick does not touch the window; the row changes when UpdateDetachWindowQuotes
  // runs.
  frame_->state().ticks.Record(tick, nullptr);
  pages_->Windows().UpdateDetachWindowQuotes();
  auto* universe = dynamic_cast<CListUI*>(pm.FindControl("universe_list.livetrading"));
  auto* quoted = dynamic_cast<CContainerUI*>(universe->GetItemAt(1));
  EXPECT_EQ(quoted->GetItemAt(3)->GetText(), "10.50");
  // (10.5 - 10.0) / 10.0 is 5.00%. The code that has had no tick keeps "--".
  EXPECT_EQ(quoted->GetItemAt(4)->GetText(), "5.00%");
  EXPECT_EQ(dynamic_cast<CContainerUI*>(universe->GetItemAt(0))->GetItemAt(3)->GetText(), "--");
  // Every list has one caption per cell, as wide as the cell.
  for (CListUI* list : {positions, orders, universe}) {
    SCOPED_TRACE(list->GetName());
    ASSERT_NE(list->GetHeader(), nullptr);
    auto* first = dynamic_cast<CContainerUI*>(list->GetItemAt(0));
    ASSERT_EQ(list->GetHeader()->GetCount(), first->GetCount());
    for (int cell = 0; cell < first->GetCount(); ++cell) {
      EXPECT_EQ(list->GetHeader()->GetItemAt(cell)->GetFixedWidth(), first->GetItemAt(cell)->GetFixedWidth())
          << cell;
    }
  }
}

// Switched to the English catalogue, and built again in it, every word the
// window writes into its rows (the orders' 开/平, 买/卖 and statuses among
// them) and its run state read in English; the codes stand for the names the
// test's reference data lacks.
TEST_F(LiveDetachWindowTest, InEnglishItsRowsAndRunStateReadInEnglish) {
  auto& language = quorvel::app::CUiLanguageManager::Instance();
  language.LoadCatalogs("");
  ASSERT_TRUE(language.IsEnabled());
  // The language manager is a single shared object, so it is reset by a destructor, which also
  // runs when a fatal assertion leaves the test early.
  struct Restore {
    ~Restore() { testing::ResetUiLanguage(); }
  } restore;
  // Begins in Chinese so that the first pass has Chinese rows to translate in place.
  language.SetLanguage(quorvel::app::kLangZhCN);
  Open();
  CLiveTradingDetachWindow* window = OpenOwn();
  ASSERT_NE(window, nullptr);
  quorvel::mainframe::StrategyDataResult data;
  data.strategyId = kOwn;
  data.universe = {"sz000001"};
  struct OrderCase {
    const char* openclose;
    int32_t buysell;
    int32_t status;
  };
  // Mixes upper and lower case, an empty open/close mark, sides given as the codes of 'B' (66) and
  // 'S' (83) or as 0 and 1, and statuses 1 to 6 plus 9, so each path to a word is tried.
  const OrderCase orders[] = {{"O", 66, 1}, {"C", 83, 2}, {"o", 0, 3}, {"", 1, 4},
                              {"O", 66, 5}, {"C", 83, 6}, {"O", 66, 9}};
  for (const OrderCase& row : orders) {
    auto order = std::make_shared<Py_StrategyOrder>();
    // The size before adding plus one numbers the orders 1 to 7 without duplicates.
    order->orderid = static_cast<int32_t>(data.orders.size()) + 1;
    order->symbol = "sz000001";
    order->openclose = row.openclose;
    order->buysell = row.buysell;
    order->status = row.status;
    data.orders.push_back(order);
  }
  for (int32_t side : {66, 83}) {
    auto position = std::make_shared<T_Position>();
    position->symbol = "sz000001";
    position->buysell = side;
    position->volume = 100;
    data.positions.push_back(position);
    auto hold = std::make_shared<T_Hold>();
    hold->symbol = "sz000001";
    hold->buysell = side;
    data.holds.push_back(hold);
  }
  data.balance = std::make_shared<T_Balance>();
  window->ApplyStrategyData(data);  // built in Chinese

  CPaintManagerUI& pm = window->GetPaintManager();
  // The two passes cover different paths: rows that already exist when the language changes, and
  // rows built from the same data once English is active.
  for (const char* pass : {"switched", "built in English"}) {
    SCOPED_TRACE(pass);
    if (pass[0] == 's') {
      language.SetLanguage(quorvel::app::kLangEnUS);
      language.ApplyToAllWindows();
    } else {
      window->ApplyStrategyData(data);
    }
    // Gathers every Chinese text with its list, row and cell, so that one failure names them all
    // instead of stopping at the first.
    std::string chinese;
    for (const char* name : {"list_orders", "list_positions", "list_closeposition", "list_left", "list_mid",
                             "list_right", "universe_list.livetrading"}) {
      auto* list = dynamic_cast<CListUI*>(pm.FindControl(name));
      ASSERT_NE(list, nullptr) << name;
      // An empty list would pass the scan without anything having been read.
      EXPECT_GT(list->GetCount(), 0) << name;
      for (int row = 0; row < list->GetCount(); ++row) {
        auto* cells = dynamic_cast<CContainerUI*>(list->GetItemAt(row));
        for (int cell = 0; cells != nullptr && cell < cells->GetCount(); ++cell) {
          const std::string& text = cells->GetItemAt(cell)->GetText();
          if (testing::HasCjk(text)) chinese += fmt::format("{} row {} cell {}: {}\n", name, row, cell, text);
        }
      }
    }
    if (const std::string& status = pm.FindControl("lt.detach.status")->GetText(); testing::HasCjk(status))
      chinese += "lt.detach.status: " + status + "\n";
    EXPECT_EQ(chinese, "");
  }
  auto* orders_list = dynamic_cast<CListUI*>(pm.FindControl("list_orders"));
  auto* first = dynamic_cast<CContainerUI*>(orders_list->GetItemAt(0));
  // The first order is "O" with side 66, so exact words are checked here besides the absence of
  // Chinese.
  EXPECT_EQ(first->GetItemAt(3)->GetText(), "Open");
  EXPECT_EQ(first->GetItemAt(4)->GetText(), "Buy");
}

TEST_F(LiveDetachWindowTest, ASkinChangeRestylesEveryOpenWindow) {
  Open();
  CLiveTradingDetachWindow* window = OpenOwn();
  ASSERT_NE(window, nullptr);
  CControlUI* panel = window->GetPaintManager().FindControl("lt.panel.plchart");
  ASSERT_NE(panel, nullptr);
  auto* editor = dynamic_cast<quorvel::app::CCEFControlUI*>(window->FindCodeEditor());
  ASSERT_NE(editor, nullptr);
  auto* view = dynamic_cast<FakeWebView*>(editor->web_view());
  ASSERT_NE(view, nullptr);
  // Ends on 0, so the test leaves that palette selected.
  for (int theme : {2, 1, 0}) {
    SCOPED_TRACE(theme);
    quorvel::app::SelectThemePalette(theme, quorvel::app::CurrentThemePalette());
    // Selecting the palette comes first; this call then carries it to the windows that are already
    // open.
    pages_->Theme().ApplyPlChartTheme();
    EXPECT_EQ(panel->GetBkColor(), CurrentPagePalette().PanelBackground);
    // The window's code pane follows too: its colours and the page's skin script.
    EXPECT_EQ(editor->GetBkColor(), CurrentPagePalette().WindowBackground);
    ASSERT_FALSE(view->scripts().empty());
    // The last script sent must carry the new theme's number, since the page inside the editor
    // does not take its colours from the control.
    EXPECT_EQ(view->scripts().back(), zov::browser::BuildSkinStyleScript(theme));
  }
}

// Opened in a skin or switched to it, the window is styled as the main
// window's live page: its panels take the skin's colours and every title,
// button and cell reads on what lies behind it.
TEST_F(LiveDetachWindowTest, ItsPanelsAndTextsTakeEachSkinsColours) {
  Open();
  // The first round opens a new window in each skin. The second keeps the last of those windows
  // and switches skins under it.
  for (const bool switched : {false, true}) {
    // The first round ends in skin 1 and the second begins with 2, so every switch is a real
    // change.
    for (int theme : {2, 0, 1}) {
      SCOPED_TRACE(std::to_string(theme) + (switched ? " switched to" : " opened in"));
      quorvel::app::SelectThemePalette(theme, quorvel::app::CurrentThemePalette());
      if (switched) {
        pages_->Theme().ApplyPlChartTheme();
      } else {
        // An open window would be raised again rather than rebuilt, so it is closed, and the pump
        // lets the close finish before OpenOwn runs.
        for (CLiveTradingDetachWindow* open : List().Windows()) open->Close(1);
        host_.Pump();
      }
      CLiveTradingDetachWindow* window = switched ? List().Windows().back() : OpenOwn();
      ASSERT_NE(window, nullptr);
      CPaintManagerUI& manager = window->GetPaintManager();
      const PagePalette p = CurrentPagePalette();
      EXPECT_EQ(manager.FindControl("titlebar")->GetBkColor(), p.PanelBackground);
      EXPECT_EQ(manager.FindControl("strategy_position")->GetBkColor(), p.PanelBackground);
      EXPECT_EQ(manager.GetRoot()->GetBkColor(), p.WindowBackground);
      std::vector<std::string> faint;
      for (const char* name :
           {"lt.detach.title", "lt.detach.status", "lt.detach.start", "lt.position.tab.summary",
            "lt.position.tab.detail", "lt.positions.close_all", "lt.show.order"}) {
        auto* label = dynamic_cast<CLabelUI*>(manager.FindControl(name));
        ASSERT_NE(label, nullptr) << name;
        // A text colour of 0 means that the label has none of its own and is drawn in the
        // manager's default colour.
        const uint32_t text =
            label->GetTextColor() != 0 ? label->GetTextColor() : manager.GetDefaultFontColor();
        // Contrast is measured against what lies behind the label, taking its own background
        // colour into account, so a label without a fill is judged against the panels below it.
        const uint32_t behind = BackgroundBehind(*label, label->GetBkColor());
        // Names are collected instead of failing one by one; the mask drops the alpha byte so that
        // the colours print as six digits.
        if (ContrastRatio(text, behind) < kMinTextContrast)
          faint.push_back(fmt::format("{} #{:06X} on #{:06X}", name, text & 0xFFFFFF, behind & 0xFFFFFF));
      }
      EXPECT_TRUE(faint.empty()) << ::testing::PrintToString(faint);
    }
  }
  // The palette is shared by all tests, so skin 0 is put back.
  quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
}

TEST_F(LiveDetachWindowTest, ClosingLeavesNoListEntryAndFreesTheWindowAfterItsLastMessage) {
  Open();
  CLiveTradingDetachWindow* window = OpenOwn();
  ASSERT_NE(window, nullptr);
  // Uses the window's own close button, so the whole path is tried and not just the destroy call.
  ASSERT_TRUE(ClickControl(window->GetPaintManager(), "closebtn"));
  // The close finishes through queued messages; the list and the page model are checked after they
  // have run.
  host_.Pump();
  EXPECT_EQ(List().size(), 0u);
  EXPECT_TRUE(pages_->Windows().LiveTradingDetachWindows().empty());
  // A new open after the close makes a fresh window.
  EXPECT_NE(OpenOwn(), nullptr);
  // One entry and not two: the closed window left nothing behind for the new one to join.
  EXPECT_EQ(List().size(), 1u);
}

}  // namespace
}  // namespace quorvel::pages
