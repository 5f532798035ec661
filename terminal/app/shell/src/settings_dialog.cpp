/*
 * Runs the settings dialog: stored values are loaded into the controls when the window opens and
 * written back only on OK. Language is the exception, since picking one applies it to the open
 * windows at once, and cancelling therefore has to put the first one back. Loading and saving go
 * through the same name tables and walkers, which keeps each control tied to its value. The Python
 * fields rely on a probe and a search that hooks can replace. The dialog ends with 1 for OK and 2
 * for cancel.
 */
#include "app/shell/settings_dialog.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "app/dialog_kit/ui_language.h"
#include "app/setting_keys.h"
#include "chart/chart_params.h"
#include "net/login_settings.h"
#include "net/service_endpoints.h"
#include "strategy/python_probe.h"
#include "zov/settings/local_data_processor.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/tab_layout_ui.h"

namespace quorvel::app {

using quorvel::net::DefaultServerHost;
using quorvel::net::FollowLoginHost;

using namespace zov::uikit;
using quorvel::app::SettingRemark;
using zov::settings::CLocalDataProcessor;

namespace {

struct NavOption {
  const char* name;
  int page;
};
// The numbers are tab positions in settings.tabs, so reordering its pages means changing them here
// too.
constexpr NavOption kNavOptions[] = {{"settings.nav.general", 0}, {"settings.nav.quote", 1},
                                     {"settings.nav.mainind", 2}, {"settings.nav.subind", 3},
                                     {"settings.nav.data", 4},    {"settings.nav.python", 5}};
// The position in this array is the number given to SetLanguage, so the order carries meaning.
constexpr const char* kLanguageOptions[] = {"settings.lang.zhcn", "settings.lang.zhtw", "settings.lang.en"};

// Paired by position with the array from SubValues: entry 3, "settings.sub.rsi.period", belongs to
// rsiPeriod. Insert, remove or move entries in both places together, or one indicator's value is
// shown and saved as another's.
constexpr const char* kSubFields[19] = {
    "settings.sub.macd.short", "settings.sub.macd.long",  "settings.sub.macd.signal",
    "settings.sub.rsi.period", "settings.sub.kdj.n",      "settings.sub.kdj.m1",
    "settings.sub.kdj.m2",     "settings.sub.wr.period",  "settings.sub.cci.period",
    "settings.sub.atr.period", "settings.sub.adx.period", "settings.sub.skdj.n",
    "settings.sub.skdj.m1",    "settings.sub.skdj.m2",    "settings.sub.skdj.slow",
    "settings.sub.obv.ma",     "settings.sub.hmm.states", "settings.sub.hmm.window",
    "settings.sub.hmm.iter"};

// The pointers lead into p, so writing through them changes p itself, and p must outlive the
// returned array.
std::array<int32_t*, 19> SubValues(chart::ChartSubIndicatorParams& p) {
  return {&p.macdShort, &p.macdLong,  &p.macdSignal, &p.rsiPeriod, &p.kdjN,         &p.kdjM1,  &p.kdjM2,
          &p.wrPeriod,  &p.cciPeriod, &p.atrPeriod,  &p.adxPeriod, &p.skdjN,        &p.skdjM1, &p.skdjM2,
          &p.skdjSlow,  &p.obvMa,     &p.hmmStates,  &p.hmmWindow, &p.hmmIterations};
}

// The three moving-average groups with their field prefixes.
template <typename Fn>
void ForEachMaItem(chart::ChartMaParams& p, Fn&& fn) {
  for (size_t i = 0; i < p.maLines.size(); ++i) fn("settings.ma", i + 1, p.maLines[i]);
  // Items count from 1, and the "l" keeps this group apart from the first: "settings.ma2l1.period"
  // is the first line here, while "settings.ma2.period" is the second line of the first group.
  for (size_t i = 0; i < p.ma2Lines.size(); ++i) fn("settings.ma2l", i + 1, p.ma2Lines[i]);
  for (size_t i = 0; i < p.emaLines.size(); ++i) fn("settings.ema", i + 1, p.emaLines[i]);
}

// Created on first use and shared by Probe, FindPython and the setter, so a hook set before the
// dialog opens is in force from its first probe.
SettingsPythonHooks& Hooks() {
  static SettingsPythonHooks hooks;
  return hooks;
}

strategy::PythonProbeResult Probe(const std::string& executable) {
  // A hook that is set replaces the real probe entirely; its result is used as it comes.
  if (Hooks().probe) return Hooks().probe(executable);
  strategy::PythonProbeResult result;
  strategy::ProbePython310(executable, result);
  return result;
}

std::string FindPython() {
  if (Hooks().find) return Hooks().find();
  std::string found;
  return strategy::ResolvePythonExecutable("", found, strategy::DefaultPythonProbeEnvironment())
             ? found
             : std::string();
}

void Store(int key, const std::string& value) {
  zov::settings::CLocalDataProcessor::Instance()->SetValue(key, value, SettingRemark(key));
}

}  // namespace

// The login's own services once it has chosen a server; the build's host before.
std::string DefaultTicksServer() {
  const std::string& current = CurrentServiceEndpoints().ticks_server;
  // Until the login has a ticks server, a default host "h" gives "h:8090".
  return current.empty() ? DefaultServerHost() + ":8090" : current;
}
std::string DefaultDatacenterServer() {
  const std::string& current = CurrentServiceEndpoints().data_center;
  return current.empty() ? DefaultServerHost() + ":19000" : current;
}

// Text that does not parse gives no value, which lets the caller keep its default. Numbers outside
// the range are pulled in rather than refused: "0" becomes 1 and "12000" becomes 9999.
std::optional<int> ReadSettingsWholeNumber(const std::string& text) {
  std::optional<int32_t> value = quorvel::app::ParseStrictInt(text);
  if (!value) return std::nullopt;
  return std::clamp<int32_t>(*value, 1, 9999);
}

std::optional<double> ReadSettingsMultiplier(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(begin, &end);
  // Covers text without a leading number (strtod did not move), values a double cannot hold, and
  // NaN, the one value unequal to itself.
  if (end == begin || errno == ERANGE || value != value) return std::nullopt;
  // Only decimal numbers: no "inf", "nan" or hexadecimal forms.
  const std::string_view read(begin, static_cast<size_t>(end - begin));
  // Looks only at the characters strtod consumed. "0x10" is read as a hexadecimal number and
  // refused, while in "2.5x" the reading stops before the x and 2.5 is accepted.
  if (read.find_first_of("xXiInN") != std::string_view::npos) return std::nullopt;
  // Finite numbers are limited, not refused: "50" becomes 10.0 and "0.05" becomes 0.1.
  return std::clamp(value, 0.1, 10.0);
}

void SetSettingsPythonHooks(SettingsPythonHooks hooks) {
  Hooks() = std::move(hooks);
}

bool CSettingsDialog::IsChecked(const char* name) {
  CControlUI* c = paint_manager_.FindControl(name);
  // GetInterface tests the control's kind before the cast. A missing control or one that is not an
  // option counts as unchecked, and Confirm then stores "0" for it.
  auto* option = c != nullptr ? static_cast<COptionUI*>(c->GetInterface("Option")) : nullptr;
  return option != nullptr && option->IsSelected();
}

void CSettingsDialog::Check(const char* name, bool on) {
  CControlUI* c = paint_manager_.FindControl(name);
  if (auto* option = c != nullptr ? static_cast<COptionUI*>(c->GetInterface("Option")) : nullptr)
    option->Selected(on);
}

void CSettingsDialog::ShowReport(const std::string& executable) {
  SetControlText("settings.python.report", strategy::FormatPythonProbeReport(Probe(executable)));
}

void CSettingsDialog::InitWindow() {
  SetIcon(107);
  auto store = zov::settings::CLocalDataProcessor::Instance();
  // Only "1" selects the alternative in these pairs. Any other stored text, including an empty
  // one, selects the other option.
  const bool handicap = store->GetValue(quorvel::app::kSettingLiveTradingClockMode) == "1";
  Check(handicap ? "settings.clock.handicap" : "settings.clock.titlebar", true);
  const bool small = store->GetValue(quorvel::app::kSettingScreenLayoutMode) == "1";
  Check(small ? "settings.layout.small" : "settings.layout.large", true);
  Check("settings.order_markers",
        quorvel::app::IsOnUnlessZero(store->GetValue(quorvel::app::kSettingLiveTradingOrderMarkers)));
  Check("settings.openclose_link",
        quorvel::app::IsOnOnlyIfOne(store->GetValue(quorvel::app::kSettingLiveTradingOpenCloseLink)));
  Check("settings.lt.universe_auto_sort",
        quorvel::app::IsOnOnlyIfOne(store->GetValue(quorvel::app::kSettingLivetradingUniverseAutoSort)));
  const bool overseas = store->GetValue(quorvel::app::kSettingQuoteColorStyle) == "1";
  Check(overseas ? "settings.quote.overseas" : "settings.quote.cn", true);

  chart::ChartMaParams ma = chart::LoadChartMaParams();
  // Confirm walks the same groups with the same name patterns, so a renamed field must change in
  // both lambdas.
  ForEachMaItem(ma, [&](const char* prefix, size_t item, chart::MaLine& line) {
    Check(fmt::format("{}{}.visible", prefix, item).c_str(), line.visible);
    SetControlText(fmt::format("{}{}.period", prefix, item).c_str(), std::to_string(line.period));
  });
  SetControlText("settings.boll.period", std::to_string(ma.bollPeriod));
  SetControlText("settings.boll.mult", fmt::format("{:.1f}", ma.bollWidth));
  Check("settings.boll.upper", ma.bollUpperVisible);
  Check("settings.boll.mid", ma.bollMidVisible);
  Check("settings.boll.lower", ma.bollLowerVisible);

  chart::ChartSubIndicatorParams sub = chart::LoadChartSubIndicatorParams();
  auto values = SubValues(sub);
  for (size_t i = 0; i < values.size(); ++i) SetControlText(kSubFields[i], std::to_string(*values[i]));

  const std::string python = store->GetValue(quorvel::app::kSettingPythonExecutable);
  SetControlText("settings.python_exe", python);
  const std::string ticks = store->GetValue(quorvel::app::kSettingTicksServer);
  // The default is put in as ordinary field text, so pressing OK stores it as an explicit address.
  SetControlText("settings.ticks_server", ticks.empty() ? DefaultTicksServer() : FollowLoginHost(ticks));
  const std::string datacenter = store->GetValue(quorvel::app::kSettingDatacenterServer);
  SetControlText("settings.datacenter_server",
                 datacenter.empty() ? DefaultDatacenterServer() : FollowLoginHost(datacenter));

  if (!python.empty()) {
    ShowReport(python);
  } else {
    // With no path configured, an empty one is probed. If that succeeds its report is shown,
    // otherwise a hint on how to get a Python. The hint's format string comes from Tr at run time,
    // hence fmt::runtime; a translation asking for more than the two arguments would make fmt
    // throw.
    strategy::PythonProbeResult found = Probe("");
    SetControlText(
        "settings.python.report",
        found.ok
            ? strategy::FormatPythonProbeReport(found)
            : fmt::format(fmt::runtime(Tr(
                              "未配置。将优先使用安装目录下的 {}；也可点击「自动检测」查找本机 Python {}。")),
                          strategy::RuntimeFolderName(), strategy::LinkedPythonVersion()));
  }

  auto& languages = CUiLanguageManager::Instance();
  // Kept for Cancel. It has to be read before an option is checked below, so that nothing the
  // check sets off can alter the remembered language.
  initial_language_ = languages.GetLanguage();
  if (LanguageManagerEnabled()) {
    // The clamp keeps the index inside the three option names, whatever number the manager
    // returns.
    Check(kLanguageOptions[std::clamp(initial_language_, 0, 2)], true);
  } else {
    // The brand without languages offers no choice.
    for (const char* name : kLanguageOptions) {
      if (CControlUI* c = paint_manager_.FindControl(name)) c->SetVisible(false);
    }
    if (CControlUI* c = paint_manager_.FindControl("settings.lang.row")) c->SetVisible(false);
  }
  ApplyDialogThemeColors(paint_manager_);
}

LRESULT CSettingsDialog::OnNcHitTest(UINT, WPARAM, LPARAM lparam, bool& handled) {
  handled = true;
  const int y = GET_Y_LPARAM(lparam);
  // The top 44 rows act as the title bar, by which the window can be dragged: y = 43 is caption, y
  // = 44 is client area.
  return y >= 0 && y < 44 ? HTCAPTION : HTCLIENT;
}

void CSettingsDialog::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && msg.pSender != nullptr) {
    const std::string& name = msg.pSender->GetName();
    for (const auto& nav : kNavOptions) {
      if (name == nav.name) {
        if (auto* tabs = static_cast<CTabLayoutUI*>(paint_manager_.FindControl("settings.tabs")))
          tabs->SelectItem(nav.page);
        return;
      }
    }
    for (int index = 0; index < 3; ++index) {
      if (name != kLanguageOptions[index]) continue;
      // An option can also report a change when it loses its selection. The IsChecked test lets
      // only the newly chosen one switch the language.
      if (!LanguageManagerEnabled() || !IsChecked(kLanguageOptions[index])) return;
      auto& languages = CUiLanguageManager::Instance();
      // Takes effect at once as a preview; the language setting itself is written only in Confirm.
      if (languages.SetLanguage(index)) languages.ApplyToAllWindows();
      return;
    }
  }
  WindowImplBase::Notify(msg);
}

LRESULT CSettingsDialog::ResponseDefaultKeyEvent(WPARAM wparam) {
  if (wparam != VK_ESCAPE) return 0;
  // Escape follows the same path as the cancel button, including the return to the first language.
  Cancel();
  Close(2);
  return 1;
}

void CSettingsDialog::OnClick(TNotifyUI& msg) {
  const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
  if (name == "settings.python.browse") {
    FileDialogOptions options;
    options.title = Tr("选择 python.exe");
    options.filters = {{"Python Executable", "python3;python3.*;python"}, {"All Files", "*"}};
    // A cancelled file dialog leaves both the field and the report as they were. A chosen path
    // only fills the field and is stored on OK.
    if (std::optional<std::string> path = FileDialogService().OpenFile(GetHWND(), options);
        path && !path->empty()) {
      SetControlText("settings.python_exe", *path);
      ShowReport(*path);
    }
  } else if (name == "settings.python.autodetect") {
    // An empty result means no suitable Python was found. The path field is then left alone, and
    // the user is told in the report area as well as in a message box.
    const std::string found = FindPython();
    if (!found.empty()) {
      SetControlText("settings.python_exe", found);
      ShowReport(found);
    } else {
      const std::string version = strategy::LinkedPythonVersion();
      SetControlText(
          "settings.python.report",
          fmt::format(
              fmt::runtime(Tr(
                  "未找到产品内置 {}，且 PATH 中没有 Python {}。请手动浏览选择 {} 的 python 可执行文件。")),
              strategy::RuntimeFolderName(), version, version));
      UiMessageBox(
          GetHWND(),
          fmt::format(
              fmt::runtime(Tr(
                  "未找到可用的 Python {}。\n\n本地回测需要 {}.x（与嵌入的 Python "
                  "运行库一致），其他版本不可用。\n请使用产品内置 {}，或手动选择 {} 的 python 可执行文件。")),
              version, version, strategy::RuntimeFolderName(), version),
          Tr("Python 环境"), MB_OK | MB_ICONWARNING);
    }
  } else if (name == "settings.python.probe") {
    // Probes the text as typed, so a path can be tried out before it is saved.
    ShowReport(FieldText("settings.python_exe"));
  } else if (name == "settings.btn.ok") {
    // Saving comes before closing because Confirm reads its values from the window's controls.
    Confirm();
    Close(1);
  } else if (name == "settings.btn.cancel" || name == "closebtn") {
    Cancel();
    Close(2);
  }
  WindowImplBase::OnClick(msg);
}

// Language is the only choice applied while the dialog is open, so it is the only one to undo. The
// other edits vanish with the controls.
void CSettingsDialog::Cancel() {
  if (!LanguageManagerEnabled()) return;
  auto& languages = CUiLanguageManager::Instance();
  if (languages.SetLanguage(initial_language_)) languages.ApplyToAllWindows();
}

void CSettingsDialog::Confirm() {
  using namespace quorvel::app;
  Store(kSettingLiveTradingClockMode, IsChecked("settings.clock.handicap") ? "1" : "0");
  Store(kSettingScreenLayoutMode, IsChecked("settings.layout.small") ? "1" : "0");
  Store(kSettingLiveTradingOrderMarkers, IsChecked("settings.order_markers") ? "1" : "0");
  Store(kSettingLiveTradingOpenCloseLink, IsChecked("settings.openclose_link") ? "1" : "0");
  Store(kSettingLivetradingUniverseAutoSort, IsChecked("settings.lt.universe_auto_sort") ? "1" : "0");
  Store(kSettingQuoteColorStyle, IsChecked("settings.quote.overseas") ? "1" : "0");

  chart::ChartMaParams ma;  // from the defaults, not the stored values
  ForEachMaItem(ma, [&](const char* prefix, size_t item, chart::MaLine& line) {
    line.visible = IsChecked(fmt::format("{}{}.visible", prefix, item).c_str());
    // An unreadable period keeps the built-in default, not the value stored earlier: clearing the
    // field and pressing OK resets that line.
    if (auto v = ReadSettingsWholeNumber(FieldText(fmt::format("{}{}.period", prefix, item).c_str())))
      line.period = *v;
  });
  if (auto v = ReadSettingsWholeNumber(FieldText("settings.boll.period"))) ma.bollPeriod = *v;
  if (auto v = ReadSettingsMultiplier(FieldText("settings.boll.mult"))) ma.bollWidth = *v;
  ma.bollUpperVisible = IsChecked("settings.boll.upper");
  ma.bollMidVisible = IsChecked("settings.boll.mid");
  ma.bollLowerVisible = IsChecked("settings.boll.lower");
  chart::SaveChartMaParams(ma);

  chart::ChartSubIndicatorParams sub;
  // The pointers refer to sub, so the loop below fills the very object that is saved. Unreadable
  // fields keep their defaults here too.
  auto values = SubValues(sub);
  for (size_t i = 0; i < values.size(); ++i) {
    if (auto v = ReadSettingsWholeNumber(FieldText(kSubFields[i]))) *values[i] = *v;
  }
  sub.Save();

  const std::string python = FieldText("settings.python_exe");
  Store(kSettingPythonExecutable, python);
  std::string home;
  // An empty path stays empty in the store, but the home folder is still taken from a Python found
  // by search. If the search finds nothing, an empty home is stored, replacing the earlier one.
  if (!python.empty()) {
    home = strategy::DirectoryOfPath(python);
  } else if (std::string found = FindPython(); !found.empty()) {
    home = strategy::DirectoryOfPath(found);
  }
  Store(kSettingPythonHome, home);
  if (LanguageManagerEnabled()) Store(kSettingUiLanguage, CUiLanguageManager::Instance().GetLanguageCode());
  const std::string ticks = FieldText("settings.ticks_server");
  // A cleared address field stores the current default, not an empty value. The data centre
  // address below follows the same rule.
  Store(kSettingTicksServer, ticks.empty() ? DefaultTicksServer() : ticks);
  const std::string datacenter = FieldText("settings.datacenter_server");
  Store(kSettingDatacenterServer, datacenter.empty() ? DefaultDatacenterServer() : datacenter);
}

int RunSettingsDialog() {
  CSettingsDialog dialog;
  // Failure to create the window gives the same 2 as cancelling. The caller sees 1 only after
  // Confirm has run.
  if (!dialog.CreateDialog()) return 2;
  return static_cast<int>(dialog.ShowModal());
}

}  // namespace quorvel::app
