// The detached live window.

#include "pages/windows/live_detach_window.h"

#include <fmt/format.h>

#include "app/dialog_kit/dialog_chrome.h"
#include "app/dialog_kit/ui_language.h"
#include "app/shell/cef_control_ui.h"
#include "app/theme_palette.h"
#include "chart/kline_charts.h"
#include "mainframe/chrome/styling_walkers.h"
#include "mainframe/frame/main_control_factory.h"
#include "net/reference_data.h"
#include "net/user_context.h"
#include "pages/charts/strategy_pl_chart.h"
#include "pages/lists/trade_rows.h"
#include "pages/logs/strategy_log_view.h"
#include "pages/theme/page_palette.h"
#include "pages/theme/page_theme_controller.h"
#include "pages/windows/live_detach_rules.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/tab_layout_ui.h"
#include "zov/uikit/text_contrast.h"

namespace quorvel::pages {

using quorvel::net::CurrentReferenceData;
using quorvel::net::StrategyInfoPtr;

using namespace zov::uikit;

namespace {

// Shows one strategy in a window of its own, apart from the main window. Strategy data arrives
// whole through ApplyStrategyData, which rebuilds the lists, while quotes, log lines and run
// status are patched in one at a time. Clicks either change the window's own panels or leave as
// command texts through command_callback. Panel visibility is kept on the controls themselves, so
// the toggle buttons are repainted from it after a change. Controls are looked up by name at each
// use, and a control that the layout lacks is skipped. On closing, closed_ runs during WM_DESTROY
// and final_ after the last message.
constexpr UINT kMsgSaveResultToast = WM_USER + 133;
constexpr UINT kMsgEditorSave = WM_USER + 134;
constexpr UINT kMsgEditorRun = WM_USER + 135;

const quorvel::app::ThemePalette& Palette() {
  return quorvel::app::CurrentThemePalette();
}

// Gives the named list ready for refilling, or null when the layout has no such list. Row pointers
// saved from an earlier fill must not be used after this call.
CListUI* EmptiedList(CPaintManagerUI& pm, const char* name) {
  auto* list = dynamic_cast<CListUI*>(pm.FindControl(name));
  if (list == nullptr) return nullptr;
  // Set before RemoveAll, so that the setting is in force when the old rows are dropped.
  list->SetAutoDestroy(true);
  list->RemoveAll();
  return list;
}

CListHBoxElementUI* NewRow(int height) {
  auto* row = new CListHBoxElementUI();
  row->SetFixedHeight(height);
  return row;
}

CLabelUI* AddLabel(CListHBoxElementUI* row, const std::string& text, int width, ARGB colour,
                   UINT style = DT_CENTER | DT_VCENTER | DT_SINGLELINE) {
  auto* label = new CLabelUI();
  label->SetText(text);
  label->SetFixedWidth(width);
  label->SetTextColor(colour);
  label->SetTextStyle(style);
  // A zero-width cell is hidden but still added, so the cells after it keep their index in the
  // row.
  if (width == 0) label->SetVisible(false);
  row->Add(label);
  return label;
}

// A cell of the window's own words, shown in the catalogue's language and
// turned again when the language changes.
CLabelUI* AddWordLabel(CListHBoxElementUI* row, std::string_view word, int width, ARGB colour,
                       UINT style = DT_CENTER | DT_VCENTER | DT_SINGLELINE) {
  CLabelUI* label = AddLabel(row, std::string(word), width, colour, style);
  quorvel::app::SetI18nText(label, word);
  return label;
}

// Both 66 and 0 mean the long side, and every other value counts as short. FillOrdersList tests
// the same pair for a buy.
bool IsLong(int32_t buysell) {
  return buysell == 66 || buysell == 0;
}

// The layout's fixed colours are the black skin's; each stands for a word of
// the skin's palette, remembered on the control so that a later skin change
// finds it again.
struct SkinWord {
  // Matched exactly, alpha included, so a colour one step off is not taken for a skin colour.
  uint32_t layout_colour;
  // The name stored on the control and later resolved by ColourOfWord.
  const char* word;
};
constexpr SkinWord kBackgroundWords[] = {{0xFF070707, "window"}, {0xFF141414, "panel"}};
constexpr SkinWord kTextWords[] = {{0xFFE6E6E6, "title"}, {0xFFC0C0C0, "text"}, {0xFF909090, "muted"}};
constexpr SkinWord kBorderWords[] = {{0xFF3A3A3A, "border"}};

// Resolves a word against the current palette. "text" has no test of its own and takes the
// fallback at the end, as would an unknown word.
uint32_t ColourOfWord(std::string_view word, const PagePalette& p) {
  if (word == "window") return p.WindowBackground;
  if (word == "panel") return p.PanelBackground;
  if (word == "title") return p.TitleTextColor;
  if (word == "muted") return p.MutedTextColor;
  if (word == "border") return p.ControlBorder;
  return p.TextColor;
}

// The colour's word under `key`: remembered, else the layout's colour's.
std::string WordOf(CControlUI* control, const char* key, uint32_t colour, const SkinWord* words,
                   size_t count) {
  // The remembered word wins over the colour. After the first skin change the control no longer
  // has its layout colour, so the tables could not recognise it again.
  if (const std::string& known = control->GetCustomAttribute(key); !known.empty()) return known;
  for (size_t i = 0; i < count; ++i) {
    if (words[i].layout_colour != colour) continue;
    // For example, a background of 0xFF141414 is stored as "panel" and is painted with
    // PanelBackground under every later skin.
    control->AddCustomAttribute(key, words[i].word);
    return words[i].word;
  }
  // Empty tells the caller to leave the colour alone. Nothing is remembered, so the control is
  // tested afresh on the next walk.
  return {};
}

}  // namespace

// Tries the market symbols first, then the stocks, and falls back to the code itself. An entry
// with an empty name counts as not found, so a non-empty code never gives a blank cell.
std::string LookupDisplayName(const std::string& code) {
  const auto data = CurrentReferenceData();
  if (data) {
    if (const auto* symbol = data->FindMarketSymbol(code); symbol != nullptr && !symbol->cname.empty()) {
      return symbol->cname;
    }
    if (const auto* stock = data->FindStock(code); stock != nullptr && !stock->name.empty())
      return stock->name;
  }
  return code;
}

// Layout class names go to the main frame's control factory, so the window is built from the same
// control types.
CControlUI* CLiveTradingDetachWindow::CreateControl(std::string_view class_name) {
  return quorvel::mainframe::MainControlFactory::Instance().Create(class_name);
}

// Gives a screen position for toasts: the lower left corner of the save button while that is
// visible, else a fixed point near the window's top left. The window list passes it to the main
// frame's ShowToast.
POINT CLiveTradingDetachWindow::ToastAnchor() const {
  if (const CControlUI* save = Find("lt.save.code"); save != nullptr && save->IsVisible()) {
    const RECT rc = save->GetPos();
    return ClientToScreen(POINT{rc.left, rc.bottom});
  }
  return ClientToScreen(POINT{20, 40});
}

// As the main window's live page: panels, texts, borders and lists in the
// skin's colours (texts the layout gives none of take the skin's text).
void CLiveTradingDetachWindow::ApplySkinColours() {
  const PagePalette p = CurrentPagePalette();
  paint_manager_.SetDefaultFontColor(p.TextColor);
  quorvel::mainframe::WalkControlTree(paint_manager_.GetRoot(), [&](CControlUI* control) {
    // Lists have their own styling and return here, so the word tables below are not applied to
    // the list control itself.
    if (dynamic_cast<CListUI*>(control) != nullptr) {
      PageThemeController::StyleListControl(control);
      return true;
    }
    // Background, border and text are remembered under separate keys, because one control may use
    // a different word for each.
    if (const std::string word =
            WordOf(control, "skin.bk", control->GetBkColor(), kBackgroundWords, std::size(kBackgroundWords));
        !word.empty())
      control->SetBkColor(ColourOfWord(word, p));
    if (const std::string word =
            WordOf(control, "skin.border", control->GetBorderColor(), kBorderWords, std::size(kBorderWords));
        !word.empty())
      control->SetBorderColor(ColourOfWord(word, p));
    if (auto* label = dynamic_cast<CLabelUI*>(control)) {
      if (const std::string word =
              WordOf(control, "skin.text", label->GetTextColor(), kTextWords, std::size(kTextWords));
          !word.empty())
        label->SetTextColor(ColourOfWord(word, p));
    }
    // A chosen option's accent, in a shade that reads on the skin's panel.
    if (auto* option = dynamic_cast<COptionUI*>(control);
        option != nullptr && option->GetSelectedTextColor() != 0)
      option->SetSelectedTextColor(quorvel::app::BrandTextColour(*option, p.AccentColor));
    return true;
  });
  paint_manager_.GetRoot()->Invalidate();
}

// Repaints the window for the current skin. The general walk comes first because it may recolour
// the status label and the toggle buttons; the two refreshes then put their state colours back.
void CLiveTradingDetachWindow::ApplyPlChartTheme() {
  ApplySkinColours();
  RefreshRunStatus();
  RefreshPanelToggles();
  const PagePalette p = CurrentPagePalette();
  if (CControlUI* panel = Find("lt.panel.plchart")) {
    panel->SetBkColor(p.PanelBackground);
    auto* outer = dynamic_cast<zov::uikit::CContainerUI*>(panel);
    // The chart's frame is expected as the first child of the panel. With another structure just
    // the panel's background is set.
    auto* box = outer != nullptr && outer->GetCount() > 0
                    ? dynamic_cast<zov::uikit::CContainerUI*>(outer->GetItemAt(0))
                    : nullptr;
    if (box != nullptr) {
      box->SetBkColor(p.InputBackground);
      box->SetBorderColor(p.ControlBorder);
      for (int index = 0; index < box->GetCount(); ++index) {
        CControlUI* child = box->GetItemAt(index);
        // A vertical layout at most 4 wide is the accent stripe. Its fixed width decides when
        // there is one, else its laid-out width: fixed 3 is coloured, while fixed 0 with an actual
        // width of 200 is not.
        if (child->GetClass() == "VerticalLayoutUI" &&
            (child->GetFixedWidth() > 0 ? child->GetFixedWidth() : child->GetWidth()) <= 4) {
          child->SetBkColor(p.AccentColor);
        } else if (auto* label = dynamic_cast<zov::uikit::CLabelUI*>(child)) {
          label->SetTextColor(p.TitleTextColor);
        }
      }
    }
    panel->Invalidate();
  }
  if (auto* chart = dynamic_cast<CStrategyPlChartUI*>(Find("strategy.plchart.livetrading")))
    chart->ApplyTheme();
  // The window's own code pane takes the skin as the main window's do.
  if (auto* editor = dynamic_cast<quorvel::app::CCEFControlUI*>(FindCodeEditor())) {
    editor->SetBkColor(p.WindowBackground);
    // The parent shows around the editor, so it takes the panel colour while the editor takes the
    // window colour.
    if (editor->GetParent() != nullptr) editor->GetParent()->SetBkColor(p.PanelBackground);
    editor->ApplySkinStyle(quorvel::app::CurrentThemeIndex());
  }
}

// The cast lets const methods such as ToastAnchor and SelectedUniverseCode use the lookup. Callers
// must test the result for null.
CControlUI* CLiveTradingDetachWindow::Find(std::string_view name) const {
  return const_cast<CPaintManagerUI&>(paint_manager_).FindControl(name);
}

LRESULT CLiveTradingDetachWindow::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case kMsgEditorSave:
      // Editor messages leave as the same kind of command text as button clicks, so the command
      // handler has one path for both.
      Forward("save_code");
      return 0;
    case kMsgSaveResultToast: {
      // The payload is taken out before the callback is tested, so it is claimed here even when
      // nobody listens for toasts.
      const auto request = zov::uikit::TakePostedPayload<quorvel::mainframe::ToastRequest>(lparam);
      if (request && toast_callback) toast_callback(this, *request);
      return 0;
    }
    case kMsgEditorRun:
      // Zero in wparam asks for a start and any other value for a stop.
      Forward(wparam == 0 ? "start" : "stop");
      return 0;
    case WM_CREATE: {
      // The base class handles creation first, since the colour walk and the refreshes need the
      // control tree. They are skipped when creation reports a failure.
      const LRESULT result = WindowImplBase::HandleMessage(msg, wparam, lparam);
      if (result == 0) {
        ApplySkinColours();
        RefreshRunStatus();
        RefreshPanelToggles();
      }
      return result;
    }
    case WM_DESTROY:
      // Runs before the base class sees the message, while the window object still has to survive
      // the rest of its destruction. The holder must not free it from this callback; final_ is the
      // point for that.
      if (closed_) closed_(this);
      break;
    default:
      break;
  }
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

void CLiveTradingDetachWindow::OnFinalMessage(HWND hwnd) {
  WindowImplBase::OnFinalMessage(hwnd);
  // Last: whoever holds the window may let it go from here on.
  if (auto done = std::move(final_)) done(this);
}

void CLiveTradingDetachWindow::Forward(const std::string& command) {
  if (command_callback) command_callback(this, command);
}

bool CLiveTradingDetachWindow::ToggleControlVisible(std::string_view name) {
  CControlUI* control = Find(name);
  if (control == nullptr) return false;
  control->SetVisible(!control->IsVisible());
  return true;
}

void CLiveTradingDetachWindow::Notify(TNotifyUI& msg) {
  // A missing sender gives an empty name, which matches none of the names tested below.
  const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    OnClick(msg);
    return;
  }
  if (msg.sType == DUI_MSGTYPE_ITEMSELECT && name == "universe_list.livetrading") {
    auto* list = dynamic_cast<CListUI*>(msg.pSender);
    const int index = list != nullptr ? list->GetCurSel() : -1;
    // Rows and codes are filled in the same loop in ApplyStrategyData, so the row index is also
    // the code index. The check turns away -1 for no selection as well as an index past the end.
    if (index >= 0 && index < static_cast<int>(universe_codes_.size())) {
      current_symbol_ = universe_codes_[static_cast<size_t>(index)];
      if (symbol_callback) symbol_callback(this, current_symbol_);
    }
    return;
  }
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED &&
      (name == "lt.universe.mode.pool" || name == "lt.universe.mode.zndp")) {
    // The two universe panels exclude each other: one flag shows one and hides the other. The
    // width follows, since it depends on the same flag.
    universe_zndp_ = name == "lt.universe.mode.zndp";
    if (CControlUI* pool = Find("lt.universe.panel.pool")) pool->SetVisible(!universe_zndp_);
    if (CControlUI* zndp = Find("lt.universe.panel.zndp")) zndp->SetVisible(universe_zndp_);
    UpdateUniverseWidth();
  }
  WindowImplBase::Notify(msg);
}

// Tries the forwarded names first, then the window's own buttons, and leaves everything else to
// the base class. Each handled case returns, so a click has one effect.
void CLiveTradingDetachWindow::OnClick(TNotifyUI& msg) {
  const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
  // Each of these names has an entry in ParseDetachCommand's table. A new button needs a line in
  // both places.
  static const char* const kForwarded[] = {"lt.universe.import", "lt.universe.add",     "lt.universe.remove",
                                           "lt.news.refresh",    "lt.detach.start",     "lt.detach.stop",
                                           "lt.save.code",       "lt.save.version",     "lt.history.versions",
                                           "lt.reflash.code",    "lt.export.workspace", "lt.import.workspace",
                                           "lt.open.terminal",   "lt.copy.code"};
  for (const char* forwarded : kForwarded) {
    if (name == forwarded) return Forward(name);
  }
  // The item's whole name becomes the argument: "lt.news.item.3" leaves as
  // "lt.news.open:lt.news.item.3", and ParseDetachCommand hands back "lt.news.item.3".
  if (name.rfind("lt.news.item.", 0) == 0) return Forward("lt.news.open:" + name);
  if (name == "closebtn") return Close(1);
  // Two buttons drive the same code pane, and either click repaints the toggles from the pane's
  // new visibility.
  if (name == "lt.switch.code" || name == "lt.toolbar.code") {
    ToggleControlVisible("window.stgycode.livetrading");
    return RefreshPanelToggles();
  }
  if (name == "lt.switch.log" || name == "lt.switch.quotelist") {
    ToggleControlVisible(name == "lt.switch.log" ? "lt.stgylog.wrapper" : "strategy_universe");
    // The log's visibility also decides the universe's width, so the width is worked out again
    // before the buttons are repainted.
    UpdateUniverseWidth();
    return RefreshPanelToggles();
  }
  static const std::pair<const char*, const char*> kSimpleToggles[] = {
      {"lt.switch.position", "strategy_position"},
      {"lt.switch.quote", "handicap_info"},
      {"lt.switch.news", "lt.news.panel"}};
  for (const auto& [button, panel] : kSimpleToggles) {
    if (name == button) {
      ToggleControlVisible(panel);
      return RefreshPanelToggles();
    }
  }
  // No button refresh follows here, because this button is not among those that
  // RefreshPanelToggles paints.
  if (name == "lt.kline.switch.strategylist") {
    ToggleControlVisible("lt.strategylist.column");
    return;
  }
  constexpr std::string_view kShow = "lt.show.";
  if (name.rfind(kShow, 0) == 0) {
    // The panel's name is built from the button's suffix, so "lt.show.order" toggles
    // "lt.panel.order". A suffix without a panel changes nothing.
    ToggleControlVisible("lt.panel." + name.substr(kShow.size()));
    return RefreshPanelToggles();
  }
  if (name == "lt.position.tab.summary" || name == "lt.position.tab.detail") {
    const bool summary = name == "lt.position.tab.summary";
    if (auto* tabs = dynamic_cast<CTabLayoutUI*>(Find("lt.position.tablayout")))
      tabs->SelectItem(summary ? 0 : 1);
    if (CControlUI* close_all = Find("lt.positions.close_all")) close_all->SetVisible(summary);
    if (CControlUI* refresh = Find("lt.openholds.refresh")) refresh->SetVisible(!summary);
    return;
  }
  if (name == "lt.stgylog.clear") {
    if (auto* view = dynamic_cast<IStrategyLogView*>(Find("label.stgylog.livetrading"))) view->Clear();
    return;
  }
  WindowImplBase::OnClick(msg);
}

void CLiveTradingDetachWindow::UpdateUniverseWidth() {
  CControlUI* universe = Find("strategy_universe");
  if (universe == nullptr) return;
  CControlUI* log = Find("lt.stgylog.wrapper");
  // The pool view is 320 wide. The other view takes 500 beside a visible log and 620 without it; a
  // log that the layout lacks counts as hidden.
  universe->SetFixedWidth(!universe_zndp_ ? 320 : (log != nullptr && log->IsVisible() ? 500 : 620));
}

// Derives the look of each toggle from its panel's actual visibility. There is no separate flag to
// keep in step, but code that shows or hides one of these panels must call this afterwards.
void CLiveTradingDetachWindow::RefreshPanelToggles() {
  const auto& palette = Palette();
  struct Toggle {
    const char* button;
    const char* panel;
    const char* icon;  // null: no images
  };
  static const Toggle kToggles[] = {{"lt.switch.code", "window.stgycode.livetrading", "code"},
                                    {"lt.switch.log", "lt.stgylog.wrapper", "log"},
                                    {"lt.switch.quotelist", "strategy_universe", "quote"},
                                    {"lt.switch.position", "strategy_position", "position"},
                                    {"lt.switch.quote", "handicap_info", "orderbook"},
                                    {"lt.switch.news", "lt.news.panel", nullptr}};
  for (const Toggle& toggle : kToggles) {
    auto* button = dynamic_cast<CButtonUI*>(Find(toggle.button));
    CControlUI* panel = Find(toggle.panel);
    // A toggle is painted when both its button and its panel exist, since the panel supplies the
    // state.
    if (button == nullptr || panel == nullptr) continue;
    const bool shown = panel->IsVisible();
    if (toggle.icon != nullptr) {
      // With the code pane visible the file is "lt_icons/code_active.png", and with it hidden
      // "lt_icons/code.png". The hover image is the same, so pointing at the button does not
      // change its icon.
      const std::string image =
          fmt::format("file='lt_icons/{}{}.png' dest='5,5,21,21'", toggle.icon, shown ? "_active" : "");
      button->SetAttribute("foreimage", image);
      button->SetAttribute("hotforeimage", image);
    }
    button->SetTextColor(shown ? palette.accent : palette.secondaryText);
    button->SetBkColor(shown ? palette.toolbarBackground : palette.windowBackground);
    button->SetHotBkColor(shown ? palette.hotBackground : palette.panelBackground);
    button->SetBorderColor(palette.windowBackground);
    button->Invalidate();
  }
  // This second group differs from the first in that just the text colour shows the state.
  for (const char* suffix : {"overview", "order", "position", "orders", "closeposition", "plchart"}) {
    auto* button = dynamic_cast<CButtonUI*>(Find(fmt::format("lt.show.{}", suffix)));
    CControlUI* panel = Find(fmt::format("lt.panel.{}", suffix));
    if (button == nullptr || panel == nullptr) continue;
    button->SetTextColor(
        panel->IsVisible()
            ? quorvel::app::BrandTextColour(*button, palette.accent)
            : ReadableTextColor(palette.secondaryText, BackgroundBehind(*button, button->GetBkColor())));
  }
}

void CLiveTradingDetachWindow::SetTitle(const std::string& title) {
  if (CControlUI* label = Find("lt.detach.title")) label->SetText(title);
  // The painted label and the window's own title are set separately, because the layout draws its
  // own caption text.
  CWindowWnd::SetTitle(title);
}

// Replaces the editor's whole text. Without a code editor in the layout the call does nothing.
void CLiveTradingDetachWindow::LoadCode(const std::string& code) {
  if (auto* editor = dynamic_cast<quorvel::app::CCEFControlUI*>(FindCodeEditor())) editor->SetText(code);
}

CControlUI* CLiveTradingDetachWindow::FindCodeEditor() const {
  return Find("pyeditor.livetrading");
}

quorvel::chart::CKLineCharts* CLiveTradingDetachWindow::FindKLineChart() const {
  return dynamic_cast<quorvel::chart::CKLineCharts*>(Find("stockcharts"));
}

// Takes the strategy's record from the shared user context and paints its state. It can be called
// at any time after creation, and also leaves early if the label is absent.
void CLiveTradingDetachWindow::RefreshRunStatus() {
  auto* label = dynamic_cast<CLabelUI*>(Find("lt.detach.status"));
  if (label == nullptr) return;
  const auto& palette = Palette();
  StrategyInfoPtr record;
  {
    auto context = T_UserContext::Instance();
    // The lock covers just the lookup and the copy of the shared pointer. That copy keeps the
    // record alive once the lock is released, so no control is touched while the mutex is held.
    std::lock_guard lock(context->mutex);
    if (auto it = context->strategies.find(strategy_id_); it != context->strategies.end())
      record = it->second;
  }
  if (!record) {
    // A strategy that the context does not know shows dashes, which keeps it apart from one that
    // is known and stopped.
    label->SetText("--");
    label->SetTextColor(palette.text);
  } else {
    quorvel::app::SetI18nText(label, record->run_status != 0 ? "运行中" : "已停止");
    label->SetTextColor(record->run_status != 0 ? palette.riseText : palette.text);
  }
  label->Invalidate();
}

// Rebuilds every list from one loaded result. A result for another strategy is ignored before
// anything is cleared.
void CLiveTradingDetachWindow::ApplyStrategyData(const quorvel::mainframe::StrategyDataResult& data) {
  if (data.strategyId != strategy_id_) return;
  const auto& palette = Palette();
  universe_codes_.clear();
  // Cleared before the list is emptied, because the map holds plain pointers to the rows about to
  // be removed.
  universe_rows_.clear();
  if (CListUI* list = EmptiedList(paint_manager_, "universe_list.livetrading")) {
    for (const std::string& code : data.universe) {
      universe_codes_.push_back(code);
      CListHBoxElementUI* row = NewRow(30);
      // The code has already been added, so the size gives a row number that starts at 1.
      AddLabel(row, fmt::format("{}", universe_codes_.size()), 30, palette.secondaryText);
      AddLabel(row, code, 70, palette.secondaryText);
      AddLabel(row, LookupDisplayName(code), 80, palette.emphasisText);
      // Cells 3 and 4 wait for UpdateUniverseQuote, which finds them by index, and
      // SelectedUniverseCode reads the code from cell 1. Changing the cell order here means
      // changing both.
      AddLabel(row, "--", 70, palette.text);
      AddLabel(row, "--", 50, palette.text);
      list->Add(row);
      // Lets a quote reach its row without a search through the list. If a code is listed twice,
      // the later row is the one kept.
      universe_rows_[code] = row;
    }
  }
  FillPositionsList(data.positions);
  FillOrdersList(data.orders);
  FillClosedPositionsList(data.holds);
  // The result's own figure is used when it is clearly above zero, else the balance's, else 0. An
  // initCash of 0 with a balance holding 100000 gives 100000.
  const double init_cash = data.initCash > 1e-8 ? data.initCash : data.balance ? data.balance->init_cash : 0;
  FillOverviewLists(data.balance, init_cash);
  if (auto* chart = dynamic_cast<CStrategyPlChartUI*>(Find("strategy.plchart.livetrading"))) {
    chart->SetInitCash(data.initCash);
    chart->SetSeries(data.dailyPl);
    chart->ApplyTheme();
  }
  // The first code is chosen just when nothing was selected before, so a reload keeps the symbol
  // the user is on and raises no new callback.
  if (!universe_codes_.empty() && current_symbol_.empty()) {
    current_symbol_ = universe_codes_.front();
    if (symbol_callback) symbol_callback(this, current_symbol_);
  }
  RefreshRunStatus();
}

void CLiveTradingDetachWindow::FillPositionsList(const std::vector<std::shared_ptr<T_Position>>& positions) {
  CListUI* list = EmptiedList(paint_manager_, "list_positions");
  if (list == nullptr) return;
  const auto& palette = Palette();
  for (const auto& position : positions) {
    // Null entries and positions with no volume left get no row.
    if (!position || position->volume == 0) continue;
    CListHBoxElementUI* row = NewRow(30);
    const bool long_side = IsLong(position->buysell);
    AddLabel(row, "", 0, palette.text);
    AddLabel(row, position->symbol, 88, palette.text);
    AddLabel(row, LookupDisplayName(position->symbol), 72, palette.text);
    AddWordLabel(row, long_side ? "多" : "空", 46, long_side ? palette.riseText : palette.fallText);
    AddLabel(row, fmt::format("{}", position->volume), 62, palette.text);
    // The volume less its frozen part: 10 held with 3 frozen shows 7.
    AddLabel(row, fmt::format("{}", position->volume - position->freeze_volume), 62, palette.text);
    AddLabel(row, fmt::format("{:0.2f}", position->avg_price), 66, palette.text);
    AddLabel(row, "0.00", 72, palette.text);
    AddLabel(row, "0.00%", 62, palette.text);
    AddLabel(row, fmt::format("{:0.2f}", position->used_margin), 72, palette.text);
    list->Add(row);
  }
}

void CLiveTradingDetachWindow::FillOrdersList(const std::vector<Py_StrategyOrderPtr>& orders) {
  CListUI* list = EmptiedList(paint_manager_, "list_orders");
  if (list == nullptr) return;
  const auto& palette = Palette();
  for (const auto& order : orders) {
    if (!order) continue;
    CListHBoxElementUI* row = NewRow(30);
    // Just the first letter counts, in either case. An empty text or any other letter is shown as
    // a close.
    const bool opening =
        !order->openclose.empty() && (order->openclose[0] == 'O' || order->openclose[0] == 'o');
    const bool buy = order->buysell == 0 || order->buysell == 66;
    std::string status = OrderStatusText(order->status);
    // Keeps the cell from being blank for a status that has no text.
    if (status.empty()) status = "其它";
    AddLabel(row, fmt::format("{}", order->orderid), 66, palette.text);
    AddLabel(row, order->symbol, 88, palette.text);
    AddLabel(row, LookupDisplayName(order->symbol), 72, palette.text);
    AddWordLabel(row, opening ? "开" : "平", 54, palette.text);
    AddWordLabel(row, buy ? "买" : "卖", 46, buy ? palette.riseText : palette.fallText);
    AddLabel(row, fmt::format("{}", order->qty), 54, palette.text);
    AddLabel(row, fmt::format("{:0.2f}", order->price), 66, palette.text);
    AddWordLabel(row, status, 72, palette.text);
    list->Add(row);
  }
}

void CLiveTradingDetachWindow::FillClosedPositionsList(const std::vector<std::shared_ptr<T_Hold>>& holds) {
  CListUI* list = EmptiedList(paint_manager_, "list_closeposition");
  if (list == nullptr) return;
  const auto& palette = Palette();
  for (const auto& hold : holds) {
    if (!hold) continue;
    CListHBoxElementUI* row = NewRow(30);
    const bool long_side = IsLong(hold->buysell);
    AddLabel(row, "", 0, palette.text);
    AddLabel(row, hold->symbol, 88, palette.text);
    AddWordLabel(row, long_side ? "多" : "空", 46, long_side ? palette.riseText : palette.fallText);
    AddLabel(row, fmt::format("{:0.2f}", hold->open_price), 66, palette.text);
    AddLabel(row, fmt::format("{:0.2f}", hold->close_price), 66, palette.text);
    // A profit of exactly zero takes the rise colour.
    AddLabel(row, fmt::format("{:0.2f}", hold->profit), 72,
             hold->profit >= 0 ? palette.riseText : palette.fallText);
    AddLabel(row, fmt::format("{:0.2f}", hold->commission), 58, palette.text);
    AddLabel(row, fmt::format("{}", hold->close_volume), 58, palette.text);
    list->Add(row);
  }
}

void CLiveTradingDetachWindow::FillOverviewLists(const std::shared_ptr<T_Balance>& balance,
                                                 double init_cash) {
  const auto& palette = Palette();
  CListUI* columns[3] = {EmptiedList(paint_manager_, "list_left"), EmptiedList(paint_manager_, "list_mid"),
                         EmptiedList(paint_manager_, "list_right")};
  // Adds one caption and value row to the numbered column. Each column is tested on its own, so a
  // missing list loses its rows and the others still fill.
  auto add = [&](int column, const char* key, double value) {
    if (columns[column] == nullptr) return;
    CListHBoxElementUI* row = NewRow(28);
    // The style leaves out DT_CENTER, so captions and values here are left-aligned, unlike the
    // cells of the other lists.
    AddWordLabel(row, key, 88, palette.secondaryText, DT_SINGLELINE | DT_VCENTER);
    AddLabel(row, fmt::format("{:0.2f}", value), 92, palette.text, DT_SINGLELINE | DT_VCENTER);
    columns[column]->Add(row);
  };
  // Without a balance record there is a single row, the initial cash worked out by
  // ApplyStrategyData; the other cells of the overview stay empty.
  if (!balance) {
    add(0, "初始资金", init_cash);
    return;
  }
  const T_Balance& b = *balance;
  add(0, "初始资金", b.init_cash);
  add(0, "可用资金", b.balance);
  add(0, "权益", b.equity);
  add(1, "保证金", b.margin);
  add(1, "持仓盈亏", b.float_pl);
  add(1, "平仓盈亏", b.close_pl);
  add(2, "手续费", b.commission);
  add(2, "净盈亏", b.profit);
  // The sum counts money tied up as well as free: 2000 margin, 7500 balance, 500 frozen and a
  // floating loss of 100 give 9900.
  add(2, "总资产", b.margin + b.balance + b.frozen + b.float_pl);
}

void CLiveTradingDetachWindow::AppendLogLine(const std::string& text) {
  if (text.empty()) return;
  if (auto* view = dynamic_cast<IStrategyLogView*>(Find("label.stgylog.livetrading"))) {
    view->AppendLine(text);
    // Flushed at once, so the line does not wait in the view's pending text.
    view->FlushPendingText();
  }
}

void CLiveTradingDetachWindow::SetLogLines(const std::vector<std::shared_ptr<stStrategyLog>>& entries) {
  auto* view = dynamic_cast<IStrategyLogView*>(Find("label.stgylog.livetrading"));
  // A loaded log replaces the view just when it is at least as long. With 120 lines on show, 100
  // entries are ignored and 120 are taken, so a late, shorter load does not wipe out lines
  // appended meanwhile.
  if (view != nullptr && static_cast<int>(entries.size()) >= view->GetLineCount()) view->SetLines(entries);
}

void CLiveTradingDetachWindow::UpdateUniverseQuote(const std::string& code, double price,
                                                   double change_percent) {
  auto it = universe_rows_.find(code);
  auto* row = it != universe_rows_.end() ? dynamic_cast<CContainerUI*>(it->second) : nullptr;
  // Stops for a code without a row, and for a row too short to have cells 3 and 4.
  if (row == nullptr || row->GetCount() <= 4) return;
  const auto& palette = Palette();
  // Changes within 0.000001 of zero count as flat, so rounding noise does not tint the row. Price
  // and change share the one colour.
  const ARGB colour = change_percent > 1e-6    ? palette.riseText
                      : change_percent < -1e-6 ? palette.fallText
                                               : palette.flatText;
  for (int i : {3, 4}) {
    auto* label = dynamic_cast<CLabelUI*>(row->GetItemAt(i));
    if (label == nullptr) continue;
    // The change is already a percentage and is not scaled: 1.25 is shown as "1.25%".
    label->SetText(i == 3 ? fmt::format("{:0.2f}", price) : fmt::format("{:0.2f}%", change_percent));
    label->SetTextColor(colour);
  }
}

// Reads the code from the selected row's second cell, and gives an empty string when nothing is
// selected.
std::string CLiveTradingDetachWindow::SelectedUniverseCode() const {
  auto* list = dynamic_cast<CListUI*>(Find("universe_list.livetrading"));
  const int index = list != nullptr ? list->GetCurSel() : -1;
  auto* row = index >= 0 ? dynamic_cast<CContainerUI*>(list->GetItemAt(index)) : nullptr;
  return row != nullptr && row->GetCount() > 1 ? row->GetItemAt(1)->GetText() : std::string();
}

}  // namespace quorvel::pages
