#pragma once
// Keeps the main window honest after a service restart: when a websocket of
// the services drops and comes back, or a page's load fails, one call on the
// worker proves the session again (the call path logs in again when the
// service forgot it); once it goes through, the open page loads again. A
// failure shows on the page that asked, with one warning in the log, and
// is tried again. Run by the 50-ms UI tick.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "mainframe/chrome/status_indicators.h"

namespace quorvel::mainframe {

class CMainFrame;

// What the program's status bar reads of the window: its quote feed, its
// message-push client, the phone bridge and the services' session.
IndicatorSources ProgramIndicatorSources(CMainFrame& frame);

// Time between two proofs while the services refuse: from 2 s, doubled after
// each failure up to 30 s, so a long refusal costs a line now and then.
inline constexpr int64_t kSessionProbeGapMs = 2'000;
inline constexpr int64_t kSessionProbeMaxGapMs = 30'000;

class SessionWatch {
 public:
  explicit SessionWatch(CMainFrame& frame);

  void Run();
  // A page's load failed for `reason` / went through.
  void ReportLoadFailure(const std::string& reason);
  void ReportLoadSuccess();

  // What the open page's empty text says after a failure ("数据加载失败：…，正在重试").
  static std::string FailureText(const std::string& reason);

 private:
  struct Probe {
    std::mutex mutex;
    bool done = false;
    bool ok = false;
    std::string reason;
  };
  void StartProbe(int64_t now_ms);
  void ReloadOpenPage();
  void ShowOnPage(const std::string& text);

  CMainFrame& frame_;
  int last_push_state_ = -1;
  int last_feed_state_ = -1;
  std::shared_ptr<Probe> probe_;
  int64_t next_probe_ms_ = 0;
  int64_t probe_gap_ms_ = kSessionProbeGapMs;
  std::string warned_;
  bool failure_shown_ = false;
};

}  // namespace quorvel::mainframe
