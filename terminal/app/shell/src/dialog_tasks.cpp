#include "app/shell/dialog_tasks.h"

#include <atomic>

#include "net/strategy_center_client.h"

namespace quorvel::app {
namespace {
std::atomic<IDialogTaskPoster*> g_poster{nullptr};
}

void SetDialogTaskPoster(IDialogTaskPoster* poster) {
  g_poster = poster;
}
IDialogTaskPoster* CurrentDialogTaskPoster() {
  return g_poster.load();
}

std::optional<GrpcBoolResult> RunDialogTask(zov::uikit::HWND target, DialogTask task, int kind) {
  if (IDialogTaskPoster* poster = CurrentDialogTaskPoster()) {
    poster->PostDialogTask(target, std::move(task), kind);
    return std::nullopt;
  }
  GrpcBoolResult result;
  result.kind = kind;
  task(&result);
  return result;
}

void RequestMobileValidCodeTask(const std::string& phone, GrpcBoolResult* result, int operate_type) {
  std::string code;
  std::string error;
  result->ok = CStrategyCenterClient::Instance()->GetMobileValidCode(operate_type, phone, code, error);
  result->message = result->ok ? code : error;
}

}  // namespace quorvel::app
