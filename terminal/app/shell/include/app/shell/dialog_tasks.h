#pragma once
// Background service calls of dialogs. When the main window's worker queue
// exists it implements IDialogTaskPoster and the call runs there, its result
// posted back as WM_USER+119 carrying a GrpcBoolResult; before that the call
// runs at once on the UI thread.

#include <functional>
#include <memory>
#include <optional>

#include "net/service_records.h"
#include "zov/uikit/ui_types.h"

namespace quorvel::app {

inline constexpr zov::uikit::UINT kMsgDialogTaskResult = 0x0400 + 119;

using DialogTask = std::function<void(GrpcBoolResult*)>;

class IDialogTaskPoster {
 public:
  virtual ~IDialogTaskPoster() = default;
  // Runs the task off the UI thread on a fresh result {ok false, kind} and
  // posts the result to `target` (the queue's own window when null).
  virtual void PostDialogTask(zov::uikit::HWND target, DialogTask task, int kind) = 0;
};

// The worker queue installs itself when it exists and removes itself (null) when it goes.
void SetDialogTaskPoster(IDialogTaskPoster* poster);
IDialogTaskPoster* CurrentDialogTaskPoster();

// Through the poster when there is one (returns nothing; the result arrives
// as a message), else runs the task now and returns its result.
std::optional<GrpcBoolResult> RunDialogTask(zov::uikit::HWND target, DialogTask task, int kind);

// A verification-code request for the phone number (operate type 1
// registration, 2 password reset): ok and the code, or the error text.
void RequestMobileValidCodeTask(const std::string& phone, GrpcBoolResult* result, int operate_type = 1);

}  // namespace quorvel::app
