// The wx host under a private Xvfb display: the showcase layout in a real
// top-level window, a post from another thread, timers, a modal loop, and a
// stop signal ending the desktop's file dialog.

#include "zov/uikit/wx_host.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "zov/testing/log_capture.h"
#include "zov/uikit/dialog_builder.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/window_impl_base.h"

extern char** environ;

namespace zov::uikit {
namespace {

namespace fs = std::filesystem;

// Starts Xvfb on the first free display number from 90 and stops it at the end.
class XvfbDisplay {
 public:
  bool Start(std::string* why) {
    const char* path = "/usr/bin/Xvfb";
    if (!fs::exists(path)) {
      *why = "Xvfb is not installed";
      return false;
    }
    for (int n = 90; n < 190; ++n) {
      std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
      if (fs::exists(lock) || fs::exists(sock)) continue;
      std::string display = ":" + std::to_string(n);
      const char* argv[] = {path, display.c_str(), "-nolisten", "tcp", "-screen",
                            "0",  "1280x800x24",   nullptr};
      if (posix_spawn(&pid_, path, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) continue;
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(sock)) {
          setenv("DISPLAY", display.c_str(), 1);
          return true;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) break;  // lost a race for the number
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      Stop();
    }
    *why = "no display number could be started";
    return false;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = 0;
    }
  }
  ~XvfbDisplay() { Stop(); }

 private:
  pid_t pid_ = 0;
};

class ShowcaseWindow : public WindowImplBase {
 public:
  const char* GetWindowClassName() const override { return "WxShowcase"; }
  std::vector<int> posted;
  int ticks = 0;

 protected:
  std::string GetSkinFolder() override { return ""; }
  std::string GetSkinFile() override { return "kit_showcase.xml"; }
  LRESULT HandleCustomMessage(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override {
    if (msg == WM_USER + 101) {
      auto value = TakePostedPayload<int>(lp);
      posted.push_back(value ? *value : -1);
      if (wp == 1) Close(5);  // ends a modal run
      return 0;
    }
    if (msg == WM_TIMER && wp == 9) {
      ++ticks;
      return 0;
    }
    return WindowImplBase::HandleCustomMessage(msg, wp, lp, handled);
  }
};

// wx's own messages reach the program's log; none is kept back for a modal
// box when wx flushes at exit.
void ExpectWxLogsInTheProgramLog() {
  zov::testing::LogCapture log;
  wxLogError("the %s went away", "display");
  wxLogWarning("a warning");
  wxLog::FlushActive();
  EXPECT_TRUE(log.Contains("[error] wx: the display went away")) << log.text();
  EXPECT_TRUE(log.Contains("[warning] wx: a warning")) << log.text();
}

// The screen shows the title bar colour where the window is (40, 30).
void ExpectTitleBarOnTheScreen() {
  wxScreenDC screen;
  wxBitmap shot(860, 660);
  {
    wxMemoryDC mem(shot);
    mem.Blit(0, 0, 860, 660, &screen, 0, 0);
  }
  wxImage image = shot.ConvertToImage();
  image.SaveFile(wxString::FromUTF8(::testing::TempDir() + "uikit_wx_showcase.png"), wxBITMAP_TYPE_PNG);
  if (const char* keep = std::getenv("QUORVEL_UIKIT_WX_PNG")) image.SaveFile(keep, wxBITMAP_TYPE_PNG);
  EXPECT_EQ(image.GetRed(40 + 650, 30 + 18), 0x1E);
  EXPECT_EQ(image.GetGreen(40 + 650, 30 + 18), 0x2A);
  EXPECT_EQ(image.GetBlue(40 + 650, 30 + 18), 0x3A);
}

void ExpectTheWheelScrollsTheList(ShowcaseWindow& window) {
  // The wheel through the wx host: the showcase list scrolls; emptied, it has nothing
  // to scroll and the wheel ends quietly.
  auto* list = dynamic_cast<CListUI*>(window.GetPaintManager().FindControl("list_positions"));
  ASSERT_NE(list, nullptr);
  ASSERT_FALSE(wxTopLevelWindows.IsEmpty());
  wxWindow* frame = wxTopLevelWindows.GetLast()->GetData();
  auto wheel_over_list = [&] {
    const RECT& rc = list->GetPos();
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetPosition(wxPoint((rc.left + rc.right) / 2, rc.top + 40));
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    wheel.m_linesPerAction = 3;
    wheel.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(wheel);
  };
  wheel_over_list();
  EXPECT_GT(list->GetScrollPos().cy, 0);
  list->RemoveAll();
  window.GetPaintManager().UpdateLayout();
  wheel_over_list();
  EXPECT_EQ(list->GetScrollPos().cy, 0);
}

// The largest System V shared memory segment this process maps, in kB: what
// Cairo keeps to send pixels to the X server.
long LargestSharedSegmentKb() {
  std::ifstream smaps("/proc/self/smaps");
  long largest = 0;
  bool in_segment = false;
  for (std::string line; std::getline(smaps, line);) {
    if (line.find("/SYSV") != std::string::npos) {
      in_segment = true;
    } else if (in_segment && line.rfind("Size:", 0) == 0) {
      largest = std::max(largest, std::atol(line.c_str() + 5));
      in_segment = false;
    }
  }
  return largest;
}

TEST(WxHost, ShowcaseInARealWindowWithPostsTimersAndAModalLoop) {
  const char* src = std::getenv("QUORVEL_SOURCE_DIR");
  if (src == nullptr) GTEST_SKIP() << "QUORVEL_SOURCE_DIR not set";
  XvfbDisplay xvfb;
  std::string why;
  if (!xvfb.Start(&why)) GTEST_SKIP() << why;

  int argc = 1;
  char arg0[] = "uikit_wx_tests";
  char* argv[] = {arg0, nullptr};
  wxApp::SetInstance(new wxApp());
  ASSERT_TRUE(wxEntryStart(argc, argv));
  ASSERT_TRUE(wxTheApp->CallOnInit());
  wxInitAllImageHandlers();
  {
    WxHost host;
    SetCurrentHost(&host);
    ExpectWxLogsInTheProgramLog();
    auto skin = OpenSkinFolder(std::string(src) + "/terminal/skin");
    ASSERT_TRUE(skin.ok());
    SetProcessSkin(*skin);

    ShowcaseWindow window;
    ASSERT_NE(
        window.Create(nullptr, "Showcase", WS_POPUP | WS_VISIBLE, 0, 40, 30, CW_USEDEFAULT, CW_USEDEFAULT),
        nullptr)
        << window.GetBuildError();
    EXPECT_EQ(window.GetClientRect().Width(), 800);
    // Until the window has painted once.
    ASSERT_TRUE(host.RunUntil([&] { return !window.GetPaintManager().Surface().IsNull(); }, 5000));
    host.RunUntil([] { return false; }, 300);

    // Whole-window paints (about 2 MB of pixels here) leave a small pool of
    // shared memory behind, not eight times the window (read before the
    // screen is read back, which takes a pool of its own).
    for (int round = 0; round < 3; ++round) {
      window.GetPaintManager().Invalidate(window.GetClientRect());
      host.RunUntil([] { return false; }, 100);
    }
    EXPECT_LE(LargestSharedSegmentKb(), 4096);

    ExpectTitleBarOnTheScreen();

    ASSERT_NO_FATAL_FAILURE(ExpectTheWheelScrollsTheList(window));
    wxWindow* frame = wxTopLevelWindows.GetLast()->GetData();

    // A small invalidation repaints that part only (wxGTK's frame Refresh
    // would redraw the whole window), and a paint asks for no other.
    std::vector<wxRect> painted;
    frame->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
      painted.push_back(frame->GetUpdateRegion().GetBox());
      e.Skip();
    });
    host.RunUntil([] { return false; }, 200);
    painted.clear();
    window.GetPaintManager().Invalidate(RECT{100, 200, 140, 220});
    EXPECT_TRUE(host.RunUntil([&] { return !painted.empty(); }, 3000));
    host.RunUntil([] { return false; }, 300);
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0], wxRect(100, 200, 40, 20));

    // A post from another thread arrives once, on this thread, through wxQueueEvent.
    HWND hwnd = window.GetHWND();
    std::thread([hwnd] { PostMessage(hwnd, WM_USER + 101, 0, std::make_unique<int>(7)); }).join();
    EXPECT_TRUE(host.RunUntil([&] { return !window.posted.empty(); }, 3000));
    EXPECT_EQ(window.posted, std::vector<int>{7});

    // wxTimer-backed kit timer.
    window.SetTimer(9, 30);
    EXPECT_TRUE(host.RunUntil([&] { return window.ticks >= 2; }, 3000));
    window.KillTimer(9);

    // A modal run ended by a post from another thread, timers still ticking.
    window.SetTimer(9, 20);
    int ticks_before = window.ticks;
    std::thread poster([hwnd] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      PostMessage(hwnd, WM_USER + 101, 1, std::make_unique<int>(8));
    });
    UINT result = window.ShowModal();
    poster.join();
    EXPECT_EQ(result, 5u);
    EXPECT_EQ(window.posted, (std::vector<int>{7, 8}));
    EXPECT_GT(window.ticks, ticks_before);
    EXPECT_FALSE(IsWindow(hwnd));
    host.RunUntil([] { return false; }, 50);

    // A stop signal while the desktop's file dialog is up ends it (its loop
    // is the desktop's, not the kit's), and no file dialog opens after it.
    // The timer ends a dialog the signal did not, so the test fails, not hangs.
    auto files = MakeWxFileDialogs();
    std::thread signaller;
    wxTheApp->CallAfter([&signaller] { signaller = std::thread([] { RequestProgramEnd(0); }); });
    wxTimer backstop;
    bool backstop_fired = false;
    backstop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      backstop_fired = true;
      if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->Exit(wxID_CANCEL);
    });
    backstop.StartOnce(10'000);
    const auto opened = std::chrono::steady_clock::now();
    FileDialogOptions open;
    open.title = "Open";
    EXPECT_FALSE(files->OpenFile(nullptr, open).has_value());
    backstop.Stop();
    if (signaller.joinable()) signaller.join();
    EXPECT_FALSE(backstop_fired) << "the stop signal left the file dialog up";
    EXPECT_LT(std::chrono::steady_clock::now() - opened, std::chrono::seconds(9));
    EXPECT_FALSE(files->SaveFile(nullptr, open).has_value());
    ClearProgramEnd();
    SetProcessSkin(nullptr);
    SetCurrentHost(nullptr);
  }
  wxEntryCleanup();
}

}  // namespace
}  // namespace zov::uikit
