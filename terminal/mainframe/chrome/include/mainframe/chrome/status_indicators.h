#pragma once
// The status bar's four connection indicators (quote feed, message centre,
// service endpoints, phone agent): a dot, a short state text and the pill
// behind them. Run by the 50-ms refresh; colours and texts are written only
// when an indicator's state changes, the pills' hover data on every run.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/service_endpoints.h"

namespace zov::uikit {
class CControlUI;
class CPaintManagerUI;
}  // namespace zov::uikit

namespace quorvel::mainframe {

// Idle time from which a logged-in client counts as delayed.
inline constexpr uint64_t kDelayedAfterIdleMs = 45'000;

// Indicator states: 0 disconnected, 1 connecting, 2 logging in, 3 connected,
// 4 delayed, 5 login refused, 6 frames without a valid quote ("数据异常").
// `idle_ms` is UINT64_MAX before the first frame ("no frame yet").
int IndicatorStateOf(int client_state, uint64_t idle_ms, bool no_valid_quotes = false);
const char* IndicatorShortText(int state);
const char* IndicatorPanelText(int state);

// Text and dot, pill background, pill border of a level (0 red, 1 amber,
// 2 green), for the current palette's status-bar tone.
struct ConnectionColors {
  uint32_t text = 0;
  uint32_t background = 0;
  uint32_t border = 0;
};
ConnectionColors GetConnectionStateColors(int level);

// "ws://h:9080/" gives "h" and "9080"; "wss://h" gives "h" and "--".
struct EndpointHostPort {
  std::string host = "--";
  std::string port = "--";
};
EndpointHostPort SplitEndpointHostPort(std::string_view url);

// What the indicators read; the program reads its clients, tests fake them.
struct ConnectionSample {
  int client_state = 0;
  uint64_t idle_ms = UINT64_MAX;
  std::string url;
  bool no_valid_quotes = false;  // frames come, none a valid quote
};
struct PhoneAgentSample {
  std::string status_text;
  int level = 0;  // 0 disabled, 1 not ready or busy, 2 ready
  std::vector<std::string> log_lines;
};
// The services' session behind the websockets: good, being proven again
// (after a drop or a renewed login), or the login made again was refused.
inline constexpr int kSessionGood = 0;
inline constexpr int kSessionPending = 1;
inline constexpr int kSessionRefused = 2;

struct IndicatorSources {
  std::function<std::optional<ConnectionSample>()> quote_feed;      // nothing: no client yet
  std::function<std::optional<ConnectionSample>()> message_centre;  // nothing: no client
  std::function<ServiceEndpoints()> endpoints;                      // empty: CurrentServiceEndpoints
  std::function<std::optional<PhoneAgentSample>()> phone_agent;     // nothing: no bridge
  std::function<std::string(const std::string&)> translate;         // empty: texts as they are
  std::function<int()> session;                                     // empty: kSessionGood
  // Hosts reached in plaintext that are not loopback (TLS turned off by the user).
  std::function<std::vector<std::string>()> plaintext_hosts;  // empty: quorvel::net::PlaintextRemoteHosts
};

// The connection pill's text while a service host is reached in plaintext.
inline constexpr const char* kUnencryptedText = "连接未加密";

class StatusIndicators {
 public:
  StatusIndicators(zov::uikit::CPaintManagerUI& manager, IndicatorSources sources);

  // Looks the status-bar controls up (after the layout is built) and refreshes.
  void BindStatusBar();
  void RefreshConnectionIndicators();
  // A restyling or a language change re-applies every indicator's colours and texts.
  void ForgetAfterRestyle();
  void ForgetAfterLanguageChange();

 private:
  struct Indicator {
    const char* dot_name;
    const char* text_name;
    const char* panel_name;
    zov::uikit::CControlUI* dot = nullptr;
    zov::uikit::CControlUI* text = nullptr;
    zov::uikit::CControlUI* panel = nullptr;
    int last_state = -1;
  };
  void FitPill(Indicator& indicator);
  void ApplyConnectionIndicatorState(const std::optional<ConnectionSample>& sample, const char* title,
                                     Indicator& indicator);
  void RefreshEndpoints();
  int SessionState() const;
  int WithSession(int state) const;
  void RefreshPhoneAgent();
  std::string Translate(const std::string& text) const;
  void ForgetAll();

  zov::uikit::CPaintManagerUI& manager_;
  IndicatorSources sources_;
  Indicator quote_{"label.quoteconn.dot", "label.quoteconn.text", "statusbar.quoteconn"};
  Indicator message_{"label.msgconn.dot", "label.msgconn.text", "statusbar.msgconn"};
  Indicator endpoints_{"label.conninfo.dot", "label.conninfo.text", "statusbar.conninfo"};
  Indicator phone_{"label.mobileagent.dot", "label.mobileagent.text", "statusbar.mobileagent"};
  std::string phone_last_text_;
  bool endpoints_unencrypted_ = false;
};

}  // namespace quorvel::mainframe
