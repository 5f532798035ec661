#pragma once
// Driving dialogs on the headless host: typing, reading and clicking by
// control name, a modal run that clicks once, and a poster that runs dialog
// tasks on threads of their own and posts the results back, as the worker
// queue does.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/dialog_tasks.h"
#include "zov/clock.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::app::testing {

class ThreadPoster final : public IDialogTaskPoster {
 public:
  void PostDialogTask(zov::uikit::HWND target, DialogTask task, int kind) override {
    kinds.push_back(kind);
    threads.emplace_back([target, task = std::move(task), kind] {
      auto result = std::make_unique<GrpcBoolResult>();
      result->kind = kind;
      task(result.get());
      zov::uikit::PostMessage(target, kMsgDialogTaskResult, 0, std::move(result));
    });
  }
  void Join() {
    for (auto& t : threads) t.join();
    threads.clear();
  }
  ~ThreadPoster() override { Join(); }
  std::vector<int> kinds;
  std::vector<std::thread> threads;
};

// 2024-03-01 10:00 in Asia/Shanghai.
inline constexpr int64_t kMarch1st2024TenAm = 1709258400000;

// A headless host on a manual clock; a base listed before DialogDriver so
// that the host exists when the driver takes it.
struct HeadlessTestHost {
  zov::ManualClock clock_{kMarch1st2024TenAm};
  zov::uikit::HeadlessHost host_{clock_};
};

class DialogDriver {
 public:
  explicit DialogDriver(zov::uikit::HeadlessHost& host) : driven_host_(host) {}
  static void Type(zov::uikit::WindowImplBase& dialog, const char* name, const std::string& text) {
    auto* c = dialog.GetPaintManager().FindControl(name);
    ASSERT_NE(c, nullptr) << name;
    c->SetText(text);
  }
  static std::string Text(zov::uikit::WindowImplBase& dialog, const char* name) {
    auto* c = dialog.GetPaintManager().FindControl(name);
    return c != nullptr ? c->GetText() : "<missing>";
  }
  void Click(zov::uikit::WindowImplBase& dialog, const char* name) {
    ASSERT_TRUE(zov::uikit::ClickControl(dialog.GetPaintManager(), name)) << name;
    driven_host_.Pump();
  }
  // Clicks in a modal run and returns the dialog's result (99 when it stays open).
  zov::uikit::UINT RunClicking(zov::uikit::WindowImplBase& dialog, const char* name) {
    int idle = 0;
    driven_host_.SetIdleHandler([&] {
      if (idle++ == 0) {
        zov::uikit::ClickControl(dialog.GetPaintManager(), name);
      } else if (idle == 50 && zov::uikit::IsWindow(dialog.GetHWND())) {
        ADD_FAILURE() << "still open: " << Text(dialog, "error_msg");
        dialog.Close(99);
      }
    });
    zov::uikit::UINT result = dialog.ShowModal();
    driven_host_.SetIdleHandler(nullptr);
    return result;
  }
  // The same with a key pressed on the dialog instead of a click.
  zov::uikit::UINT RunPressing(zov::uikit::WindowImplBase& dialog, zov::uikit::UINT key) {
    int idle = 0;
    driven_host_.SetIdleHandler([&] {
      if (idle++ == 0) {
        driven_host_.KeyDown(dialog.GetHWND(), key);
      } else if (idle == 50 && zov::uikit::IsWindow(dialog.GetHWND())) {
        ADD_FAILURE() << "still open after the key";
        dialog.Close(99);
      }
    });
    zov::uikit::UINT result = dialog.ShowModal();
    driven_host_.SetIdleHandler(nullptr);
    return result;
  }

 private:
  zov::uikit::HeadlessHost& driven_host_;
};

}  // namespace quorvel::app::testing
