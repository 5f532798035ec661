/*
 * Keeps the status bar's four pills (quotes, messages, endpoints and phone agent) in step with the
 * program's state. A refresh asks the optional source callbacks for a sample, reduces it to a
 * state or level, and restyles a pill when that differs from the one last shown. BindStatusBar
 * must find the controls first, and the Forget calls make the next refresh repaint after a skin or
 * language change. The texts that the hover popups show are stored in the pill controls
 * themselves.
 */
#include "mainframe/chrome/status_indicators.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/theme_palette.h"
#include "mainframe/chrome/dialog_colors.h"
#include "mainframe/chrome/status_pills.h"
#include "net/transport_security.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

namespace {

// The numbers are also what the endpoint and phone pills keep as last_state, with -1 left free to
// mean not painted yet.
enum Level { kRed = 0, kAmber = 1, kGreen = 2 };

struct StateRow {
  const char* short_text;
  const char* panel_text;
  int level;
};
// The row number is the state that IndicatorStateOf and WithSession return, so the order is fixed:
// 3 is live, 4 delayed, 5 refused and 6 without valid quotes.
constexpr StateRow kStates[] = {
    {"已断开", "未连接服务器", kRed},
    {"连接中", "正在连接服务器", kAmber},
    {"登录中", "已连上 · 正在登录", kAmber},
    {"已连接", "已连接 · 实时推送中", kGreen},
    {"延迟", "已连接 · 推送延迟", kAmber},
    {"登录失败", "已连上 · 服务拒绝登录", kRed},
    {"数据异常", "已连接 · 收到的数据不是有效行情", kAmber},
};

constexpr uint32_t kDefaultHoverColour = 0xFFE6ECF5;
constexpr uint32_t kDefaultPhoneColour = 0xFF39E365;

const StateRow& RowOf(int state) {
  // A state outside the table reads as row 0, disconnected, so the index stays in range.
  return kStates[(state >= 0 && state < static_cast<int>(std::size(kStates))) ? state : 0];
}

void ColourPill(CControlUI* panel, const ConnectionColors& colors) {
  if (panel == nullptr) return;
  panel->SetBkColor(colors.background);
  panel->SetBorderColor(colors.border);
  panel->Invalidate();
}

// What the pill's children need side by side: fixed widths as they are, a
// label without one what its text measures.
int PillContentWidth(CPaintManagerUI& manager, const CContainerUI& pill) {
  const RECT inset = pill.GetInset();
  int width = inset.left + inset.right;
  int shown = 0;
  for (int i = 0; i < pill.GetCount(); ++i) {
    CControlUI* child = pill.GetItemAt(i);
    if (child == nullptr || !child->IsVisible()) continue;
    int own = child->GetFixedWidth();
    if (auto* label = dynamic_cast<CLabelUI*>(child); label != nullptr && own == 0) {
      const RECT padding = label->GetTextPadding();
      // Rounded up so that a fraction of a pixel doesn't cut the last letter: a text of 40.2
      // pixels takes 41. With insets of 8 + 8, a dot fixed at 10 and a child padding of 4, the
      // pill comes to 16 + 10 + 41 + 4 = 71.
      own = static_cast<int>(
                std::ceil(manager.Measurer().Advance(manager.GetFont(label->GetFont()), label->GetText()))) +
            padding.left + padding.right;
    }
    width += own;
    ++shown;
  }
  // Padding goes between visible children only. The max keeps a pill with none from getting a
  // negative share.
  return width + pill.GetChildPadding() * std::max(0, shown - 1);
}

}  // namespace

// A pill takes what its texts measure: "Connecting" is wider than "连接中",
// and at 1366 px the English bar has no room for pills wider than their words.
void StatusIndicators::FitPill(Indicator& indicator) {
  auto* pill = dynamic_cast<CContainerUI*>(indicator.panel);
  if (pill == nullptr) return;
  const int width = PillContentWidth(manager_, *pill);
  // An unchanged width is not set again.
  if (width != pill->GetFixedWidth()) pill->SetFixedWidth(width);
}

// Turns the client's own state into a row of kStates. States 1 and 2 carry over, 3 is refined by
// the quality of the data, and anything else counts as disconnected.
int IndicatorStateOf(int client_state, uint64_t idle_ms, bool no_valid_quotes) {
  switch (client_state) {
    case 1:
    case 2:
      return client_state;
    case 3:
      // Comes before the idle test: frames that hold no valid quotes could keep idle_ms low and
      // pass for live.
      if (no_valid_quotes) return 6;
      // UINT64_MAX: logged in, no frame yet.
      return idle_ms == UINT64_MAX || idle_ms < kDelayedAfterIdleMs ? 3 : 4;
    default:
      return 0;
  }
}

const char* IndicatorShortText(int state) {
  return RowOf(state).short_text;
}
const char* IndicatorPanelText(int state) {
  return RowOf(state).panel_text;
}

ConnectionColors GetConnectionStateColors(int level) {
  const auto& p = quorvel::app::CurrentThemePalette();
  // Light or dark is judged from the palette's content background. In a light theme the green and
  // red texts are the palette's fall and rise colours, so they follow the theme, while the pill
  // backgrounds and borders are fixed.
  const bool light = quorvel::app::IsLightColor(p.contentBackground);
  switch (level) {
    case kGreen:
      return light ? ConnectionColors{p.fallText, 0xFFEAF6EE, 0xFFB7E4C7}
                   : ConnectionColors{0xFF39E365, 0xFF1E2A24, 0xFF2F5A40};
    case kAmber:
      // A deep amber: the bright one reads 2:1 on the pale pill.
      return light ? ConnectionColors{0xFF9A5B00, 0xFFFFF6E5, 0xFFFFD591}
                   : ConnectionColors{0xFFFFB020, 0xFF2A261E, 0xFF5A4A28};
    default:
      return light ? ConnectionColors{p.riseText, 0xFFFFF1F0, 0xFFFFC9C4}
                   : ConnectionColors{0xFFFF5C5C, 0xFF2A1F22, 0xFF5A3038};
  }
}

// Cuts an endpoint into host and port for display. Scheme, "quotes:9000" and a final slash give
// "quotes" and "9000"; without a colon the port stays empty. The parts are copied into strings, so
// the result can outlive the url it was cut from.
EndpointHostPort SplitEndpointHostPort(std::string_view url) {
  EndpointHostPort out;
  if (url.empty()) return out;
  // The scheme goes first, because its own colon would be taken for the port separator in a url
  // that has no port.
  for (std::string_view scheme : {"ws://", "wss://"}) {
    if (url.substr(0, scheme.size()) == scheme) {
      url.remove_prefix(scheme.size());
      break;
    }
  }
  while (!url.empty() && (url.back() == '/' || url.back() == ' ')) url.remove_suffix(1);
  const size_t colon = url.rfind(':');
  if (colon == std::string_view::npos) {
    out.host = std::string(url);
  } else {
    out.host = std::string(url.substr(0, colon));
    out.port = std::string(url.substr(colon + 1));
  }
  return out;
}

StatusIndicators::StatusIndicators(CPaintManagerUI& manager, IndicatorSources sources)
    : manager_(manager), sources_(std::move(sources)) {}

std::string StatusIndicators::Translate(const std::string& text) const {
  return sources_.translate ? sources_.translate(text) : text;
}

// Looks the controls up by name and keeps the pointers, so a rebuilt status bar has to be bound
// again before the next refresh. A control that isn't found stays null, and the refresh methods
// return early without the dot or the text.
void StatusIndicators::BindStatusBar() {
  for (Indicator* indicator : {&quote_, &message_, &endpoints_, &phone_}) {
    indicator->dot = manager_.FindControl(indicator->dot_name);
    indicator->text = manager_.FindControl(indicator->text_name);
    indicator->panel = manager_.FindControl(indicator->panel_name);
    // No state or level is -1, so the refresh at the end restyles the pills even if nothing has
    // changed.
    indicator->last_state = -1;
  }
  phone_last_text_.clear();
  RefreshConnectionIndicators();
}

// Both forget all four, so that no pill keeps the colours of the previous
// skin or the texts of the previous language until its state next changes.
void StatusIndicators::ForgetAfterRestyle() {
  ForgetAll();
}

void StatusIndicators::ForgetAfterLanguageChange() {
  ForgetAll();
}

void StatusIndicators::ForgetAll() {
  // Nothing is repainted here; the next RefreshConnectionIndicators sees a difference and applies
  // colours, texts and widths anew. The endpoints' unencrypted flag needs no reset, since the
  // level alone already differs.
  quote_.last_state = message_.last_state = endpoints_.last_state = phone_.last_state = -1;
  phone_last_text_.clear();
}

void StatusIndicators::RefreshConnectionIndicators() {
  // A source that is not set counts as no sample, which shows as disconnected.
  ApplyConnectionIndicatorState(sources_.quote_feed ? sources_.quote_feed() : std::nullopt, "行情服务器",
                                quote_);
  ApplyConnectionIndicatorState(sources_.message_centre ? sources_.message_centre() : std::nullopt,
                                "消息中心", message_);
  RefreshEndpoints();
  RefreshPhoneAgent();
}

void StatusIndicators::ApplyConnectionIndicatorState(const std::optional<ConnectionSample>& sample,
                                                     const char* title, Indicator& indicator) {
  if (indicator.dot == nullptr || indicator.text == nullptr) return;
  const int state = WithSession(
      sample ? IndicatorStateOf(sample->client_state, sample->idle_ms, sample->no_valid_quotes) : 0);
  const StateRow& row = RowOf(state);
  const ConnectionColors colors = GetConnectionStateColors(row.level);
  const EndpointHostPort where = SplitEndpointHostPort(sample ? sample->url : std::string());
  // The popup's data is stored before the early return below. Host, port and title can change
  // while the state stays the same, and the next hover should show the current ones.
  if (auto* pill = dynamic_cast<CQuoteConnPanelUI*>(indicator.panel)) {
    pill->statusText = Translate(row.panel_text);
    pill->hostText = where.host;
    pill->portText = where.port;
    pill->panelTitle = Translate(title);
    pill->statusColour = colors.text != 0 ? colors.text : kDefaultHoverColour;
  }
  if (state == indicator.last_state) return;
  indicator.last_state = state;
  SetControlTextColor(indicator.dot, colors.text);
  SetControlTextColor(indicator.text, colors.text);
  indicator.text->SetText(Translate(row.short_text));
  ColourPill(indicator.panel, colors);
  // Comes after SetText, because the width is measured from the label's new text.
  FitPill(indicator);
}

int StatusIndicators::SessionState() const {
  return sources_.session ? sources_.session() : kSessionGood;
}

// A websocket that is back is not green while the services' session is
// being renewed or was refused.
int StatusIndicators::WithSession(int state) const {
  // States before login say more than the session does and pass unchanged. A delayed feed (4)
  // becomes 2 while the session is pending and 5 once it is refused.
  if (state != 3 && state != 4 && state != 6) return state;
  switch (SessionState()) {
    case kSessionPending:
      return 2;
    case kSessionRefused:
      return 5;
    default:
      return state;
  }
}

void StatusIndicators::RefreshEndpoints() {
  if (endpoints_.dot == nullptr || endpoints_.text == nullptr) return;
  const ServiceEndpoints endpoints = sources_.endpoints ? sources_.endpoints() : CurrentServiceEndpoints();
  int level = kRed;
  if (!endpoints.strategy_center.empty() || !endpoints.data_center.empty() ||
      !endpoints.api_gateway.empty() || !endpoints.quote_ws.empty()) {
    // Any known address is enough to leave red, but green needs addresses that were discovered.
    level = endpoints.discovered ? kGreen : kAmber;
  }
  // The services answer only once the session is proven again.
  const int session = SessionState();
  if (level == kGreen && session == kSessionPending) level = kAmber;
  // Refusal wins over amber as well as green. The plaintext rule below lowers green only, so it
  // can't lift a refused session back to amber.
  if (session == kSessionRefused) level = kRed;
  // A server the user turned TLS off for is never shown as all well.
  const bool unencrypted =
      !(sources_.plaintext_hosts ? sources_.plaintext_hosts() : quorvel::net::PlaintextRemoteHosts()).empty();
  if (unencrypted && level == kGreen) level = kAmber;
  // The flag is compared as well as the level, because it changes the text. Amber for undiscovered
  // addresses stays amber when a plaintext host is added, yet the label has to switch.
  if (level == endpoints_.last_state && unencrypted == endpoints_unencrypted_) return;
  endpoints_.last_state = level;
  endpoints_unencrypted_ = unencrypted;
  const ConnectionColors colors = GetConnectionStateColors(level);
  SetControlTextColor(endpoints_.dot, colors.text);
  SetControlTextColor(endpoints_.text, colors.text);
  endpoints_.text->SetText(Translate(unencrypted ? kUnencryptedText : "连接信息"));
  ColourPill(endpoints_.panel, colors);
  FitPill(endpoints_);
}

void StatusIndicators::RefreshPhoneAgent() {
  if (phone_.dot == nullptr || phone_.text == nullptr) return;
  // Shown as off and red when there is no source or the source has no sample.
  PhoneAgentSample sample{"关闭", kRed, {}};
  if (sources_.phone_agent) {
    if (auto bridge = sources_.phone_agent()) sample = std::move(*bridge);
  }
  const ConnectionColors colors = GetConnectionStateColors(sample.level);
  if (auto* pill = dynamic_cast<CMobileAgentPanelUI*>(phone_.panel)) {
    pill->statusText = sample.status_text;
    pill->logLines = sample.log_lines;
    pill->statusColour = colors.text != 0 ? colors.text : kDefaultPhoneColour;
  }
  // Level and text are both compared, since the status can change within one colour. The text is
  // kept untranslated, so a new language isn't noticed here until ForgetAll clears it.
  if (sample.level == phone_.last_state && sample.status_text == phone_last_text_) return;
  phone_.last_state = sample.level;
  phone_last_text_ = sample.status_text;
  SetControlTextColor(phone_.dot, colors.text);
  SetControlTextColor(phone_.text, colors.text);
  phone_.text->SetText(Translate(sample.status_text.empty() ? std::string("关闭") : sample.status_text));
  ColourPill(phone_.panel, colors);
  FitPill(phone_);
}

}  // namespace quorvel::mainframe
