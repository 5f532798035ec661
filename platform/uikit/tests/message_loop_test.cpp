// Posted messages across threads, owning payloads, timers on the injected
// clock, nested modal loops and quitting.

#include "zov/uikit/message_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "zov/uikit/dialogs.h"
#include "zov/uikit/testing/uikit_test.h"
#include "zov/uikit/window_impl_base.h"

namespace zov::uikit {
namespace {

using testing::TestWindow;
using testing::UikitTest;

constexpr const char* kPlain = R"(<Window size="200,100"><VerticalLayout/></Window>)";

// Counts live records so that a leak or a double free shows.
struct Record {
  static std::atomic<int> alive;
  explicit Record(int v) : value(v) { ++alive; }
  ~Record() { --alive; }
  int value;
};
std::atomic<int> Record::alive{0};

class MessageLoopTest : public UikitTest {
 protected:
  void TearDown() override { EXPECT_EQ(Record::alive.load(), 0); }
};

TEST_F(MessageLoopTest, PostFromAnotherThreadArrivesOnceOnTheUiThread) {
  TestWindow w;
  ASSERT_TRUE(w.Open(kPlain));
  std::thread::id ui = std::this_thread::get_id();
  std::vector<int> got;
  std::thread::id handled_on;
  w.on_message = [&](UINT msg, WPARAM wp, LPARAM lp, LRESULT*) {
    if (msg != WM_USER + 101) return false;
    handled_on = std::this_thread::get_id();
    auto rec = TakePostedPayload<Record>(lp);
    got.push_back(rec ? rec->value + static_cast<int>(wp) : -1);
    return true;
  };
  HWND hwnd = w.GetHWND();
  std::thread poster(
      [hwnd] { EXPECT_TRUE(PostMessage(hwnd, WM_USER + 101, 1, std::make_unique<Record>(41))); });
  poster.join();
  EXPECT_TRUE(got.empty());  // nothing runs until the UI thread pumps
  EXPECT_EQ(PendingMessageCount(), 1u);
  host_.Pump();
  host_.Pump();
  EXPECT_EQ(got, std::vector<int>{42});
  EXPECT_EQ(handled_on, ui);
  w.DestroyWindow();
}

TEST_F(MessageLoopTest, UntakenPayloadIsFreedAfterItsHandler) {
  TestWindow w;
  ASSERT_TRUE(w.Open(kPlain));
  int seen = 0;
  w.on_message = [&](UINT msg, WPARAM, LPARAM lp, LRESULT*) {
    if (msg != WM_USER + 7) return false;
    seen = reinterpret_cast<Record*>(lp)->value;     // valid while the handler runs
    EXPECT_EQ(TakePostedPayload<int>(lp), nullptr);  // wrong type: not handed over
    return true;
  };
  EXPECT_TRUE(w.PostMessage(WM_USER + 7, 0, std::make_unique<Record>(5)));
  EXPECT_EQ(Record::alive.load(), 1);
  host_.Pump();
  EXPECT_EQ(seen, 5);
  EXPECT_EQ(Record::alive.load(), 0);
  w.DestroyWindow();
}

TEST_F(MessageLoopTest, PayloadQueuedForAClosingWindowIsFreed) {
  auto* w = new TestWindow();
  ASSERT_TRUE(w->Open(kPlain));
  HWND hwnd = w->GetHWND();
  ASSERT_TRUE(PostMessage(hwnd, WM_USER + 104, 0, std::make_unique<Record>(1)));
  ASSERT_TRUE(PostMessage(hwnd, WM_USER + 104, 0, std::make_unique<Record>(2)));
  EXPECT_EQ(Record::alive.load(), 2);
  w->Close();
  w->DestroyWindow();  // closes before the queue is pumped
  EXPECT_EQ(Record::alive.load(), 0);
  EXPECT_FALSE(IsWindow(hwnd));
  // A post to the destroyed window fails and frees its payload at once.
  EXPECT_FALSE(PostMessage(hwnd, WM_USER + 104, 0, std::make_unique<Record>(3)));
  EXPECT_FALSE(PostMessage(hwnd, WM_USER + 1));
  EXPECT_EQ(Record::alive.load(), 0);
  host_.Pump();
  delete w;
}

// A quiet post wakes nobody; like any post it is handled before the next timer
// tick, which is what lets a periodic refresh show what was posted quietly.
TEST_F(MessageLoopTest, PostsAreHandledBeforeTheNextTimerTickAndQuietOnesWakeNobody) {
  struct Case {
    const char* name;
    bool quiet;
  };
  for (const Case& c : {Case{"post", false}, Case{"quiet post", true}}) {
    SCOPED_TRACE(c.name);
    TestWindow w;
    ASSERT_TRUE(w.Open(kPlain));
    std::vector<std::string> seen;
    w.on_message = [&](UINT msg, WPARAM wp, LPARAM lp, LRESULT*) {
      if (msg == WM_TIMER && wp == 3) seen.push_back("tick");
      if (msg != WM_USER + 101) return msg == WM_TIMER;
      auto rec = TakePostedPayload<Record>(lp);
      seen.push_back(rec ? std::to_string(rec->value) : "?");
      return true;
    };
    ASSERT_TRUE(w.SetTimer(3, 50));
    const size_t wake_ups = host_.WakeUpCount();
    HWND hwnd = w.GetHWND();
    std::thread poster([&] {
      auto record = std::make_unique<Record>(7);
      EXPECT_TRUE(c.quiet ? PostMessageQuietly(hwnd, WM_USER + 101, 0, std::move(record))
                          : PostMessage(hwnd, WM_USER + 101, 0, std::move(record)));
    });
    poster.join();
    EXPECT_EQ(host_.WakeUpCount() - wake_ups, c.quiet ? 0u : 1u);
    clock_.Advance(50);
    host_.Pump();
    EXPECT_EQ(seen, (std::vector<std::string>{"7", "tick"}));
    w.DestroyWindow();
  }
  // A quiet post to a window that is gone fails and frees its record.
  EXPECT_FALSE(PostMessageQuietly(reinterpret_cast<HWND>(1), WM_USER + 101, 0, std::make_unique<Record>(1)));
}

// A dialog that runs modally and closes on a message.
class ModalDialog : public WindowImplBase {
 public:
  const char* GetWindowClassName() const override { return "ModalDialog"; }
  std::vector<int> got;
  int ticks = 0;
  int close_after_ticks = 0;

 protected:
  std::string GetSkinFolder() override { return ""; }
  std::string GetSkinFile() override {
    return R"(<Window size="120,80"><VerticalLayout><Button name="closebtn"/></VerticalLayout></Window>)";
  }
  LRESULT HandleCustomMessage(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override {
    if (msg == WM_USER + 200) {
      auto rec = TakePostedPayload<Record>(lp);
      got.push_back(rec ? rec->value : -1);
      if (wp == 1) Close(7);
      return 0;
    }
    if (msg == WM_TIMER && wp == 3) {
      ++ticks;
      if (ticks == close_after_ticks) {
        KillTimer(3);
        Close(1);
      }
      return 0;
    }
    return WindowImplBase::HandleCustomMessage(msg, wp, lp, handled);
  }
};

TEST_F(MessageLoopTest, NestedModalLoopKeepsCrossThreadPostsFlowing) {
  TestWindow owner;
  ASSERT_TRUE(owner.Open(kPlain));
  ModalDialog dialog;
  ASSERT_NE(dialog.Create(owner.GetHWND(), "modal", UI_WNDSTYLE_DIALOG, 0), nullptr)
      << dialog.GetBuildError();
  HWND hwnd = dialog.GetHWND();
  std::thread poster;
  int idle_calls = 0;
  host_.SetIdleHandler([&] {
    // Once the loop is idle, another thread posts two records; the second closes.
    if (++idle_calls == 1) {
      EXPECT_FALSE(owner.IsEnabled());  // the owner is disabled under the modal loop
      poster = std::thread([hwnd] {
        PostMessage(hwnd, WM_USER + 200, 0, std::make_unique<Record>(10));
        PostMessage(hwnd, WM_USER + 200, 1, std::make_unique<Record>(20));
      });
      poster.join();
    }
  });
  UINT result = dialog.ShowModal();
  host_.SetIdleHandler(nullptr);
  EXPECT_EQ(result, 7u);
  EXPECT_EQ(dialog.got, (std::vector<int>{10, 20}));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(owner.IsEnabled());
  owner.DestroyWindow();
}

TEST_F(MessageLoopTest, TimerOf1000MsFiresThreeTimesInThreeSeconds) {
  struct Case {
    const char* name;
    bool modal;
  };
  for (const Case& c : {Case{"plain loop", false}, Case{"modal loop", true}}) {
    SCOPED_TRACE(c.name);
    if (!c.modal) {
      TestWindow w;
      ASSERT_TRUE(w.Open(kPlain));
      int ticks = 0;
      w.on_message = [&](UINT msg, WPARAM wp, LPARAM, LRESULT*) {
        if (msg == WM_TIMER && wp == 3) ++ticks;
        return msg == WM_TIMER;
      };
      ASSERT_TRUE(w.SetTimer(3, 1000));
      for (int step = 0; step < 30; ++step) {
        clock_.Advance(100);
        host_.Pump();
      }
      EXPECT_EQ(ticks, 3);
      w.DestroyWindow();
      EXPECT_EQ(host_.TimerCount(), 0u);  // destroyed windows leave no timers
      continue;
    }
    ModalDialog dialog;
    ASSERT_NE(dialog.Create(nullptr, "modal", UI_WNDSTYLE_DIALOG, 0), nullptr);
    dialog.close_after_ticks = 3;
    ASSERT_TRUE(dialog.SetTimer(3, 1000));
    int64_t start = clock_.SteadyMs();
    host_.SetIdleHandler([&] { clock_.Advance(100); });
    EXPECT_EQ(dialog.ShowModal(), 1u);
    host_.SetIdleHandler(nullptr);
    EXPECT_EQ(dialog.ticks, 3);
    EXPECT_EQ(clock_.SteadyMs() - start, 3000);
  }
}

TEST_F(MessageLoopTest, EscapeClosesAWindowImplBaseDialogAndQuitEndsLoops) {
  ModalDialog dialog;
  ASSERT_NE(dialog.Create(nullptr, "modal", UI_WNDSTYLE_DIALOG, 0), nullptr);
  host_.SetIdleHandler([&] { host_.KeyDown(dialog.GetHWND(), VK_ESCAPE); });
  EXPECT_EQ(dialog.ShowModal(), IDCANCEL);
  host_.SetIdleHandler(nullptr);

  // A quit request ends nested loops with its code; the outermost clears it.
  ModalDialog outer;
  ASSERT_NE(outer.Create(nullptr, "outer", UI_WNDSTYLE_DIALOG, 0), nullptr);
  ModalDialog inner;
  int step = 0;
  UINT inner_result = 99;
  host_.SetIdleHandler([&] {
    if (step == 0) {
      step = 1;
      ASSERT_NE(inner.Create(outer.GetHWND(), "inner", UI_WNDSTYLE_DIALOG, 0), nullptr);
      inner_result = inner.ShowModal();
    } else if (step == 1) {
      step = 2;
      PostQuitMessage(0);
    }
  });
  EXPECT_EQ(outer.ShowModal(), 0u);
  host_.SetIdleHandler(nullptr);
  EXPECT_EQ(inner_result, 0u);
  EXPECT_FALSE(IsQuitRequested());
  inner.DestroyWindow();
  outer.DestroyWindow();
}

// A stop signal's end of the program ends the open loop, and a dialog or box
// that start-up would show next returns at once without a loop, so none waits.
TEST_F(MessageLoopTest, AProgramEndEndsTheOpenLoopAndEveryLaterOne) {
  ModalDialog box;
  ASSERT_NE(box.Create(nullptr, "box", UI_WNDSTYLE_DIALOG, 0), nullptr);
  std::thread signal_watcher;
  host_.SetIdleHandler([&] {
    if (!signal_watcher.joinable()) signal_watcher = std::thread([] { RequestProgramEnd(0); });
  });
  EXPECT_EQ(box.ShowModal(), 0u);
  signal_watcher.join();
  host_.SetIdleHandler(nullptr);
  EXPECT_TRUE(IsQuitRequested()) << "the outermost loop leaves it set";
  for (const char* next : {"login", "notice"}) {
    SCOPED_TRACE(next);
    ModalDialog later;
    ASSERT_NE(later.Create(nullptr, next, UI_WNDSTYLE_DIALOG, 0), nullptr);
    int idle_calls = 0;
    host_.SetIdleHandler([&] { ++idle_calls; });
    EXPECT_EQ(later.ShowModal(), 0u);
    host_.SetIdleHandler(nullptr);
    EXPECT_EQ(idle_calls, 0);
    later.DestroyWindow();
  }
  // The kit's own box, as the damaged-settings notice is shown.
  EXPECT_EQ(KitMessageBox().Show(nullptr, "设置文件已损坏", "设置文件", MB_OK), 0);
  ClearProgramEnd();
  EXPECT_FALSE(IsQuitRequested());
  box.DestroyWindow();
}

TEST_F(MessageLoopTest, ClickOnCloseButtonEndsTheModalLoop) {
  ModalDialog dialog;
  ASSERT_NE(dialog.Create(nullptr, "modal", UI_WNDSTYLE_DIALOG, 0), nullptr);
  host_.SetIdleHandler([&] { ClickControl(dialog.GetPaintManager(), "closebtn"); });
  EXPECT_EQ(dialog.ShowModal(), IDCANCEL);
  host_.SetIdleHandler(nullptr);
}

}  // namespace
}  // namespace zov::uikit

namespace zov::uikit {
namespace {

using testing::TestWindow;
using testing::UikitTest;

class FocusTest : public UikitTest {};

// A drop-down that closes itself when it loses the focus, as title-bar menus do.
TEST_F(FocusTest, PressOnAnotherWindowMovesTheFocus) {
  TestWindow main_window;
  ASSERT_TRUE(main_window.Open(R"(<Window size="400,300"><VerticalLayout/></Window>)"));
  main_window.ShowWindow(true, true);
  auto* menu = new TestWindow();
  menu->on_message = [menu](UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_KILLFOCUS) menu->PostMessage(WM_CLOSE);
    return false;
  };
  menu->SetLayout(R"(<Window size="100,60"><VerticalLayout bkcolor="#FFFFFFFF"/></Window>)");
  ASSERT_NE(menu->Create(nullptr, "menu", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 500, 10,
                         100, 60),
            nullptr);
  HWND menu_hwnd = menu->GetHWND();
  EXPECT_EQ(host_.FocusWindow(), menu_hwnd);
  host_.Click(main_window.GetHWND(), POINT{50, 50});
  EXPECT_EQ(host_.FocusWindow(), main_window.GetHWND());
  host_.Pump();
  EXPECT_FALSE(IsWindow(menu_hwnd));
  delete menu;
  auto got = main_window.messages;
  EXPECT_NE(std::find(got.begin(), got.end(), WM_SETFOCUS), got.end());
  main_window.DestroyWindow();
}

}  // namespace
}  // namespace zov::uikit
