#pragma once
// The backtest page's run: its parameters as the toolbar holds them, the
// replay speed choices, and the local engine behind an interface so that a
// run can be started, stopped and waited for without the interpreter.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zov/uikit/ui_types.h"

namespace quorvel::strategy {
class IMainWindowPoster;
}

namespace quorvel::pages {

// The eight digits of a date written "YYYY-MM-DD" or "YYYYMMDD"; empty when
// the digits are not exactly eight.
std::string BacktestDateDigits(std::string_view text);
// The number at the start of a text ("500 ▼" → 500); 0 when there is none or it is negative.
int LeadingNumber(std::string_view text);

struct ReplaySpeedChoice {
  zov::uikit::UINT command;
  int ticks_per_second;
  const char* text;
};
inline constexpr std::array<ReplaySpeedChoice, 6> kReplaySpeedChoices = {{{3100, 0, "0 不限速"},
                                                                          {3101, 100, "100"},
                                                                          {3102, 200, "200"},
                                                                          {3103, 500, "500"},
                                                                          {3104, 1000, "1000"},
                                                                          {3105, 2000, "2000"}}};
// "{} ▼" of the choice's text; numbers outside the choices show as unlimited.
std::string ReplaySpeedButtonText(int ticks_per_second);

inline constexpr const char* kBacktestDateInvalid = "开始/结束日期无效，请选择 YYYY-MM-DD 或 YYYYMMDD";
inline constexpr const char* kBacktestStillFinishing =
    "上一轮回测仍在收尾（可能正在拉取 Tick），请稍候再运行";
inline constexpr int kBacktestStopWaitMs = 3000;

struct LocalBacktestRequest {
  int32_t strategy_id = 0;
  std::string code;
  double init_cash = 0;
  std::string start_date;  // YYYYMMDD
  std::string end_date;
  int ticks_per_second = 0;
  bool live_tick_replay = true;
};

// The one local run of the process.
class ILocalBacktestRunner {
 public:
  virtual ~ILocalBacktestRunner() = default;
  virtual bool IsRunning() const = 0;
  virtual void RequestStop() = 0;
  // Whether the runner is idle after at most `timeout_ms`.
  virtual bool StopAndWait(int timeout_ms) = 0;
  // False with the engine's reason when nothing started.
  virtual bool Start(const LocalBacktestRequest& request, std::string& error) = 0;
};

// Where the engine's run reads ticks and bars; empty texts take the engine's defaults.
struct LocalBacktestEndpoints {
  std::string ticks_server;
  std::string data_center;
  std::wstring python_home;
};

// The engine's run manager, posting its records to `window`.
std::unique_ptr<ILocalBacktestRunner> MakeEngineBacktestRunner(
    std::shared_ptr<quorvel::strategy::IMainWindowPoster> window, LocalBacktestEndpoints endpoints);

}  // namespace quorvel::pages
