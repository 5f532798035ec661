// The code toolbars: save, copy, the keyboard save, the agent's code edits,
// the posted save results, and the helpers beside them.

#include "pages/editor/code_editor_actions.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cctype>
#include <cstdlib>
#include <iterator>

#include "app/shell/cef_control_ui.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/editor_callbacks.h"
#include "net/reference_data.h"
#include "net/strategy_center_client.h"
#include "net/user_context.h"
#include "pages/editor/editor_page_controller.h"
#include "pages/frame/page_model.h"
#include "pages/frame/page_state.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pages/windows/live_detach_window.h"
#include "strategy/strategy_workspace.h"
#include "zov/uikit/clipboard.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::pages {

namespace {

using namespace zov::uikit;
using quorvel::app::CCEFControlUI;

// Serves the code toolbars of five strategy modes by mapping a mode number to an editor control, a
// texts row and a selected strategy. RegisterEditorRoutes ties button names to handlers, which
// look up the selection in the shared T_UserContext under its mutex, find the editor, and then
// move code between it, the clipboard, the workspace and the strategy centre. The mutex is held
// only for short reads and writes, so toasts and server calls run after it is released. A separate
// scanner picks the first known symbol out of strategy code.
constexpr const char* kEditorNotReady = "策略代码编辑器未就绪，请稍后再试";

// ModeInfo uses the mode number as the index here, so the rows must stay in the order of the kMode
// constants, and kSavedTexts must keep the same order.
constexpr CodeEditorModeInfo kModes[] = {
    {"pyeditor.livetrading", "请先选择一条实盘交易策略", "实盘交易", "lt"},
    {"pyeditor.backtest", "请先选择一条历史回测策略", "历史回测", "bt"},
    {"pyeditor.papertrading", "请先选择一条模拟交易策略", "模拟交易", "pt"},
    {"pyeditor.research", "请先选择一条算法研究策略", "算法研究", "rs"},
    {"pyeditor.stockselection", "请先选择一条智能选股策略", "智能选股", "ss"},
};
// The null editor marks a mode without a toolbar; callers test it before looking a control up by
// name.
constexpr CodeEditorModeInfo kUnknownMode = {nullptr, "请先选择一条策略", "策略", ""};

// Saved texts of the generic save, per mode (the backtest page has its own save).
constexpr const char* kSavedTexts[] = {"实盘交易策略代码已保存", nullptr, "模拟交易策略代码已保存",
                                       "算法研究策略代码已保存", "智能选股策略代码已保存"};

}  // namespace

// Any number outside the table, such as -1 or 5 with five rows, gives kUnknownMode, so the texts
// can be used without a range check.
CodeEditorModeInfo ModeInfo(int mode) {
  return mode >= 0 && mode < static_cast<int>(std::size(kModes)) ? kModes[mode] : kUnknownMode;
}

// Returns 0 when nothing is selected or the mode is unknown. It takes the context mutex itself, so
// the callers here call it before they open their own locked block. The id is a snapshot: the
// selection can change once the lock is gone.
int32_t SelectedStrategyOfMode(int mode) {
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  switch (mode) {
    case kModeLive:
      return context->current_livetrading_id;
    case kModeBacktest:
      return context->current_backtest_id;
    case kModePaper:
      return context->current_papertrading_id;
    case kModeResearch:
      return context->current_research_id;
    case kModeStockSelection:
      return context->current_stockselection_id;
    default:
      return 0;
  }
}

namespace {

// Line breaks do not count as space, so a literal or an equals sign has to stand on the same line
// as the text before it to be found.
bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}

size_t SkipSpaces(std::string_view code, size_t at) {
  while (at < code.size() && IsSpace(code[at])) ++at;
  return at;
}

// The cast matters for non-ASCII text: std::isalnum is undefined for a negative char other than
// EOF.
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// A market code as strategies write it ("sh600000", "600519.SH", "rb2505",
// "EURUSD"): any other text is not a symbol, however long.
bool LooksLikeSymbol(std::string_view text) {
  // "rb2505" just fits with 6 characters and "sh600000" has 8, while "abc" is too short.
  if (text.size() < 6 || text.size() > 16) return false;
  bool digit_or_letter = false;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0)
      digit_or_letter = true;
    else if (c != '.')
      return false;
  }
  // Refuses a text made of dots alone, which passes the length and character tests.
  return digit_or_letter;
}

// The first symbol literal at `at` ("'sh600000'", "['sh600000', …]"); empty
// when something else stands there.
std::string SymbolLiteralAt(std::string_view code, size_t at) {
  at = SkipSpaces(code, at);
  // Steps over one opening bracket only, so a nested list such as "[['sh600000']]" yields nothing.
  if (at < code.size() && (code[at] == '[' || code[at] == '(')) at = SkipSpaces(code, at + 1);
  if (at >= code.size() || (code[at] != '\'' && code[at] != '"')) return {};
  // The closing quote must be the same character as the opening one. For "['sh600000',
  // 'sz000001']" the text between the first pair is sh600000, and the rest of the list is not
  // read.
  const size_t close = code.find(code[at], at + 1);
  if (close == std::string_view::npos) return {};
  const std::string_view text = code.substr(at + 1, close - at - 1);
  return LooksLikeSymbol(text) ? std::string(text) : std::string();
}

// `set_universe(STOCKS)` names a list the code assigns at the start of a line.
std::string SymbolOfName(std::string_view code, size_t at) {
  // Reads the identifier at the given place, then searches the whole code for its assignment,
  // which may stand before or after the call. With "STOCKS = ['sh600000']" on a line of its own,
  // the name STOCKS leads to sh600000.
  at = SkipSpaces(code, at);
  size_t end = at;
  while (end < code.size() && IsNameChar(code[end])) ++end;
  // An empty name must not reach the loop below, because find would match it everywhere and the
  // step of name.size() would never advance.
  if (end == at) return {};
  const std::string_view name = code.substr(at, end - at);
  for (size_t from = 0; (from = code.find(name, from)) != std::string_view::npos; from += name.size()) {
    const bool line_start = from == 0 || code[from - 1] == '\n';
    const size_t after = SkipSpaces(code, from + name.size());
    // Requires a single equals sign after the name, so a comparison with "==" is passed over. A
    // longer name is passed over too: for LIST, the text "LIST2 = ..." has a 2 where the equals
    // sign should be. Indented assignments fail the line start test.
    if (!line_start || after >= code.size() || code[after] != '=' ||
        (after + 1 < code.size() && code[after + 1] == '='))
      continue;
    // An assignment that holds no literal, such as a function call, does not end the search; a
    // later one can still supply the symbol.
    if (std::string symbol = SymbolLiteralAt(code, after + 1); !symbol.empty()) return symbol;
  }
  return {};
}

// Before the reference data arrives nothing can be judged, so every code counts.
bool KnownToReferenceData(const std::string& literal) {
  const auto reference = quorvel::net::CurrentReferenceData();
  if (reference->marketSymbolMap.empty() && reference->stockMap.empty() && reference->instrumentMap.empty())
    return true;
  const std::string symbol = NormalizeSymbolCode(literal);
  // Codes are looked up in their normalized form first, then market symbols and instruments also
  // as the strategy wrote them, so a spelling changed by normalization can still match.
  if (reference->FindMarketSymbol(symbol) || reference->FindStock(symbol) ||
      reference->FindInstrument(symbol) || reference->FindMarketSymbol(literal) ||
      reference->FindInstrument(literal))
    return true;
  spdlog::debug("策略代码中的 {} 不是已知品种，不为它加载K线", literal);
  return false;
}

}  // namespace

// Returns the first symbol that is both a literal and known, or an empty string. The markers are
// tried in order over the whole code, so a usable set_universe call near the end wins over a
// set_benchmark call near the top. An unknown symbol only moves the search to the next match.
std::string ScanUniverseCallsInCode(std::string_view code) {
  for (std::string_view marker : {"set_universe(", "set_benchmark(", "g.symbol", "symbol =", "symbol="}) {
    for (size_t at = code.find(marker); at != std::string_view::npos; at = code.find(marker, at + 1)) {
      size_t value = at + marker.size();
      // "g.symbol = '…'" and "symbol = '…'" assign; the calls take their argument.
      if (marker == "g.symbol") {
        value = SkipSpaces(code, value);
        // Skips plain uses such as "order(g.symbol, 100)" and longer names such as
        // "g.symbol_list". For "g.symbol == 'sh600000'" the second equals sign then stands where
        // the literal is expected, so that yields nothing either.
        if (value >= code.size() || code[value] != '=') continue;
        ++value;
      }
      std::string symbol = SymbolLiteralAt(code, value);
      // Only the two call markers end in a bracket, so only their argument is followed through a
      // variable name; an assignment must have the literal itself on its right side.
      if (symbol.empty() && marker.back() == '(') symbol = SymbolOfName(code, value);
      if (!symbol.empty() && KnownToReferenceData(symbol)) return symbol;
    }
  }
  return {};
}

// ---------------------------------------------------------------- controller members

EditorPageController::EditorPageController(quorvel::mainframe::CMainFrame& frame, PageState& state,
                                           EditorPageHooks hooks)
    : frame_(frame), state_(state), hooks_(std::move(hooks)) {}

EditorPageController::~EditorPageController() = default;

// Searches the main frame's controls only and can return null. ModeEditor is the way to reach an
// editor that may stand in another window.
CControlUI* EditorPageController::Find(std::string_view name) const {
  return frame_.paint_manager().FindControl(name);
}

HWND EditorPageController::Window() const {
  return frame_.GetHWND();
}

// This and the small methods after it pass on to the hooks given at construction. The hooks are
// called without a test, so whoever builds the controller has to fill them all.
void EditorPageController::RegisterClick(const std::string& name, std::function<void(TNotifyUI&)> handler) {
  hooks_.register_click(name, std::move(handler));
}

std::optional<POINT> EditorPageController::ButtonAnchor(std::string_view button_name) const {
  return hooks_.button_anchor(button_name);
}

CControlUI* EditorPageController::ModeEditor(int mode) const {
  return hooks_.mode_editor(mode);
}

HWND EditorPageController::DialogOwner() const {
  return hooks_.dialog_owner();
}

void EditorPageController::SwitchStrategyLogChannel(int32_t strategy_id) {
  hooks_.switch_log_channel(strategy_id);
}

void EditorPageController::SubscribeStrategyStatus(int32_t strategy_id) {
  hooks_.subscribe_status(strategy_id);
}

void EditorPageController::RequestRun(int32_t strategy_id, bool start) {
  hooks_.request_run(strategy_id, start);
}

// The qualified name is needed: an unqualified call would find this member first and recurse
// without end.
std::string EditorPageController::ScanUniverseCallsInCode(const std::string& code) {
  return quorvel::pages::ScanUniverseCallsInCode(code);
}

// Gives the button's lower left corner, so a toast can be placed by the button that caused it. A
// button with left 40 and bottom 30 gives the client point (40, 30), which is then turned into
// screen coordinates if the window has a wrapper. A missing button gives no anchor.
std::optional<POINT> StrategyPagesController::ButtonAnchor(std::string_view button_name) const {
  CControlUI* button = Find(button_name);
  if (button == nullptr) return std::nullopt;
  const RECT& rc = button->GetPos();
  const POINT client{rc.left, rc.bottom};
  if (CWindowWnd* window = CWindowWnd::FromHandle(Window())) return window->ClientToScreen(client);
  return client;
}

// Reports a missing selection or editor at once; the outcome of the save itself is reported by the
// callback, which carries the saved text and the anchor with it.
void EditorPageController::SaveEditorCode(std::string_view editor_name, int32_t strategy_id,
                                          const std::string& nothing_text, const std::string& saved_text,
                                          std::optional<POINT> anchor) {
  if (strategy_id == 0) {
    frame_.ShowToast(0, "提示", nothing_text, anchor);
    return;
  }
  auto* editor = dynamic_cast<CCEFControlUI*>(Find(editor_name));
  if (editor == nullptr) {
    frame_.ShowToast(2, "保存失败", kEditorNotReady, anchor);
    return;
  }
  const HWND owner = Window();
  editor->SaveCode(strategy_id, quorvel::mainframe::MakeCodeSaveResultCallback(owner, saved_text, anchor));
}

void EditorPageController::SaveModeCode(int mode) {
  const CodeEditorModeInfo info = ModeInfo(mode);
  // The order of the two tests matters: an out-of-range mode has a null editor, so kSavedTexts is
  // never indexed with it. Backtest stops at the second test, because its entry is null.
  if (info.editor == nullptr || kSavedTexts[mode] == nullptr) return;
  SaveEditorCode(info.editor, SelectedStrategyOfMode(mode), info.nothing_text, kSavedTexts[mode],
                 ButtonAnchor(fmt::format("{}.save.code", info.prefix)));
}

// Does nothing unless the live page is the one in front and its code panel is visible, so a save
// cannot touch an editor the user does not see.
void EditorPageController::SaveLiveCode() {
  if (state_.top_page != kTopPageStrategy || state_.strategy_page != kPageLive) return;
  CControlUI* panel = Find("window.stgycode.livetrading");
  if (panel == nullptr || !panel->IsVisible()) return;
  SaveModeCode(kModeLive);
}

// Saves the run parameters as well as the code, in that order: fields into the context record,
// record to the server, then the editor's code. A failed parameter update does not stop the code
// save; its text travels to the result callback.
void EditorPageController::SaveBacktestCode() {
  if (state_.top_page != kTopPageStrategy || state_.strategy_page != kPageBacktest) return;
  const int32_t strategy_id = SelectedStrategyOfMode(kModeBacktest);
  const std::optional<POINT> anchor = ButtonAnchor("bt.save.code");
  if (strategy_id == 0) {
    frame_.ShowToast(0, "提示", ModeInfo(kModeBacktest).nothing_text, anchor);
    return;
  }
  auto* editor = dynamic_cast<CCEFControlUI*>(Find("pyeditor.backtest"));
  if (editor == nullptr) {
    frame_.ShowToast(2, "保存失败", kEditorNotReady, anchor);
    return;
  }
  CControlUI* cash = Find("bt.init_cash");
  CControlUI* start = Find("bt.start_dt");
  CControlUI* end = Find("bt.end_dt");
  // A missing cash field, or text that does not start with a number, gives 0.
  const double init_cash = cash != nullptr ? std::strtod(cash->GetText().c_str(), nullptr) : 0;
  const std::string start_dt = start != nullptr ? start->GetText() : "";
  const std::string end_dt = end != nullptr ? end->GetText() : "";
  std::string parameter_error;
  bool known = false;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    auto it = context->strategies.find(strategy_id);
    if (it != context->strategies.end() && it->second) {
      it->second->init_cash = init_cash;
      it->second->start_dt = start_dt;
      it->second->end_dt = end_dt;
      known = true;
    }
  }
  // The parameters go to the server after the block above has released the mutex, so other users
  // of the context do not wait on the request.
  if (known) {
    std::string error;
    if (!CStrategyCenterClient::Instance()->UpdateStrategyInfo(strategy_id, init_cash, start_dt, end_dt,
                                                               error)) {
      parameter_error = error.empty() ? "回测参数保存失败" : error;
    }
  }
  const HWND owner = Window();
  editor->SaveCode(strategy_id, quorvel::mainframe::MakeBacktestSaveResultCallback(
                                    owner, parameter_error.empty(), parameter_error, anchor));
}

// The clipboard is filled inside the callback, because FetchCode hands the text over there rather
// than returning it.
void EditorPageController::CopyEditorCode(std::string_view editor_name) {
  auto* editor = dynamic_cast<CCEFControlUI*>(Find(editor_name));
  if (editor == nullptr) {
    frame_.ShowToast(0, "提示", kEditorNotReady);
    return;
  }
  editor->FetchCode([this](const std::string& code) {
    if (code.empty()) {
      frame_.ShowToast(0, "提示", "没有可复制的代码");
    } else if (Clipboard().SetText(code)) {
      frame_.ShowToast(0, "提示", "策略代码已复制到剪贴板");
    } else {
      frame_.ShowToast(0, "提示", "复制到剪贴板失败");
    }
  });
}

// Shows the agent's code in the editor of whichever mode has this strategy selected. It changes
// the editor text only, leaving the context record and the server alone, and returns true even
// when no editor matches.
bool EditorPageController::OnAgentCodeChanged(int32_t strategy_id, const std::string& code) {
  // An unselected mode holds the id 0, so a zero id would otherwise match it and overwrite an
  // unrelated editor.
  if (strategy_id <= 0) return true;
  const char* editor = nullptr;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    // The order decides when one strategy is selected in several modes: research comes first and
    // only one editor is updated.
    if (strategy_id == context->current_research_id) {
      editor = "pyeditor.research";
    } else if (strategy_id == context->current_backtest_id) {
      editor = "pyeditor.backtest";
    } else if (strategy_id == context->current_papertrading_id) {
      editor = "pyeditor.papertrading";
    } else if (strategy_id == context->current_livetrading_id) {
      editor = "pyeditor.livetrading";
    } else if (strategy_id == context->current_stockselection_id) {
      editor = "pyeditor.stockselection";
    }
  }
  if (editor == nullptr) return true;
  if (auto* control = dynamic_cast<CCEFControlUI*>(Find(editor))) control->SetText(code);
  return true;
}

// While the live editor is detached, live mode resolves to the editor in that window; the other
// modes still resolve by name in the main frame.
CControlUI* StrategyPagesController::ModeEditor(int mode) const {
  CLiveTradingDetachWindow* editor_window = windows_->editor_window();
  if (editor_window != nullptr && mode == kModeLive) return editor_window->FindCodeEditor();
  const char* editor = ModeInfo(mode).editor;
  return editor != nullptr ? Find(editor) : nullptr;
}

// Dialogs belong to the detached window while it exists, whatever the mode, and to the main window
// otherwise.
HWND StrategyPagesController::DialogOwner() const {
  CLiveTradingDetachWindow* editor_window = windows_->editor_window();
  return editor_window != nullptr ? editor_window->GetHWND() : Window();
}

// Common entry check of the workspace and version actions. It returns the id and name only if a
// strategy is selected, its record exists and the mode has an editor; otherwise it has already
// shown the reason, so callers just return.
std::optional<std::pair<int32_t, std::string>> EditorPageController::GuardWorkspaceSelection(int mode) {
  const CodeEditorModeInfo info = ModeInfo(mode);
  int32_t strategy_id = SelectedStrategyOfMode(mode);
  CControlUI* editor = info.editor != nullptr ? ModeEditor(mode) : nullptr;
  if (strategy_id == 0) {
    frame_.ShowToast(0, "提示", info.nothing_text);
    return std::nullopt;
  }
  std::string name;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    auto it = context->strategies.find(strategy_id);
    if (it != context->strategies.end() && it->second) name = it->second->name;
    // Zero serves as the "no record" mark, which lets the toast below be shown after the lock is
    // released.
    if (it == context->strategies.end() || !it->second) strategy_id = 0;
  }
  if (strategy_id == 0) {
    frame_.ShowToast(0, "提示", "当前策略信息无效");
    return std::nullopt;
  }
  if (editor == nullptr) {
    frame_.ShowToast(0, "提示", kEditorNotReady);
    return std::nullopt;
  }
  return std::make_pair(strategy_id, name);
}

void EditorPageController::ExportEditorCodeToWorkspace(int mode) {
  auto selection = GuardWorkspaceSelection(mode);
  if (!selection) return;
  auto* editor = dynamic_cast<CCEFControlUI*>(ModeEditor(mode));
  // The guard proved only that a control exists, not that it is the browser editor type.
  if (editor == nullptr) return;
  editor->FetchCode(
      quorvel::mainframe::MakeWorkspaceExportCallback(Window(), selection->first, selection->second, mode));
}

// The second button, No, is the default, and any answer but Yes keeps the workspace copy.
bool EditorPageController::ConfirmWorkspaceOverwrite() {
  return UiMessageBox(Window(), "工作区代码与终端不一致，是否用终端代码覆盖？", "工作区版本不一致",
                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void EditorPageController::OnWorkspaceExport(const WorkspaceExportRequest& request) {
  // The question is passed as a callback, so it is asked only if the export calls for it. An empty
  // result means there is nothing to tell the user.
  const std::optional<std::string> text =
      strategy::ExportCodeToWorkspace(frame_.StrategyWorkspace(), request.strategyId, request.strategyName,
                                      request.code, [this] { return ConfirmWorkspaceOverwrite(); });
  if (text) frame_.ShowToast(0, "提示", *text);
}

bool EditorPageController::ExportCodeToWorkspace(const WorkspaceExportRequest& request) {
  OnWorkspaceExport(request);
  return true;
}

// Reads the workspace first, so a failed import changes nothing. After that the code goes to the
// editor, the context record and the server in turn; if the server refuses it, the first two keep
// the imported code and the toast shows the error.
void EditorPageController::ImportEditorCodeFromWorkspace(int mode) {
  auto selection = GuardWorkspaceSelection(mode);
  if (!selection) return;
  const auto& [strategy_id, name] = *selection;
  std::string error;
  strategy::IStrategyWorkspace& workspace = frame_.StrategyWorkspace();
  const std::optional<std::string> code =
      workspace.ImportStrategyFromWorkspace(workspace.MakeStrategyWorkspaceDirName(strategy_id, name), error);
  if (!code) {
    frame_.ShowToast(0, "提示", error);
    return;
  }
  if (auto* editor = dynamic_cast<CCEFControlUI*>(ModeEditor(mode))) editor->SetText(*code);
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    auto it = context->strategies.find(strategy_id);
    if (it != context->strategies.end() && it->second) it->second->python_code = *code;
  }
  std::string save_error;
  if (CStrategyCenterClient::Instance()->ModifyCode(strategy_id, *code, save_error)) {
    frame_.ShowToast(1, "保存成功",
                     fmt::format("{}策略【{}】已从工作区更新到终端", ModeInfo(mode).page_label, name));
  } else {
    frame_.ShowToast(2, "保存失败", save_error.empty() ? "保存策略代码到服务器失败" : save_error);
  }
}

void EditorPageController::OpenTerminalInWorkspace(int mode) {
  auto selection = GuardWorkspaceSelection(mode);
  if (!selection) return;
  std::string error;
  if (!frame_.StrategyWorkspace().OpenStrategyWorkspaceTerminal(selection->first, selection->second, error)) {
    frame_.ShowToast(0, "提示", error);
  }
}

// Fetches the server's code and replaces the local copy and the editor text. A missing record or a
// failed fetch ends it without a message.
void EditorPageController::ReloadEditorCode(int mode) {
  const int32_t strategy_id = SelectedStrategyOfMode(mode);
  std::string apikey;
  std::string name;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    auto it = context->strategies.find(strategy_id);
    if (it == context->strategies.end() || !it->second) return;
    apikey = it->second->apikey;
    name = it->second->name;
  }
  std::string code;
  std::string error;
  if (!CStrategyCenterClient::Instance()->GetCode(strategy_id, apikey, code, error)) return;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    // The record is looked up again because the mutex was free during the request and the earlier
    // iterator may no longer be valid.
    auto it = context->strategies.find(strategy_id);
    if (it != context->strategies.end() && it->second) it->second->python_code = code;
  }
  auto* editor = dynamic_cast<CCEFControlUI*>(ModeEditor(mode));
  if (editor != nullptr) editor->SetText(code);
  // Paper mode reports the update even without an editor, since the context record was refreshed;
  // the other modes stay silent.
  if (editor == nullptr && mode != kModePaper) return;
  frame_.ShowToast(0, "提示",
                   fmt::format("{}策略【{}】代码已更新",
                               mode == kModeBacktest ? "历史回测" : ModeInfo(mode).page_label, name));
}

void EditorPageController::RunSelectedStrategy(int mode) {
  const int32_t strategy_id = SelectedStrategyOfMode(mode);
  if (strategy_id == 0) return;
  // Stock selection switches the log channel and subscribes to the status before the run is
  // requested, so both are set up when it starts.
  if (mode == kModeStockSelection) {
    SwitchStrategyLogChannel(strategy_id);
    SubscribeStrategyStatus(strategy_id);
  }
  // Through the worker: a refusal comes back and is shown, not lost.
  RequestRun(strategy_id, true);
}

// Button names are the mode's prefix plus an action, so "lt" gives "lt.reflash.code" and
// "lt.save.code". The handlers keep this controller's pointer and must not be called after it is
// gone; the mode is captured by value because the loop variable ends with each pass.
void EditorPageController::RegisterEditorRoutes() {
  RegisterClick("rs.build.code", [this](TNotifyUI&) { RunSelectedStrategy(kModeResearch); });
  RegisterClick("ss.run.code", [this](TNotifyUI&) { RunSelectedStrategy(kModeStockSelection); });
  for (int mode : {kModeLive, kModeBacktest, kModePaper}) {
    RegisterClick(fmt::format("{}.reflash.code", ModeInfo(mode).prefix),
                  [this, mode](TNotifyUI&) { ReloadEditorCode(mode); });
  }
  for (int mode : {kModeLive, kModeBacktest, kModePaper, kModeResearch, kModeStockSelection}) {
    const std::string prefix = ModeInfo(mode).prefix;
    RegisterClick(prefix + ".export.workspace",
                  [this, mode](TNotifyUI&) { ExportEditorCodeToWorkspace(mode); });
    RegisterClick(prefix + ".import.workspace",
                  [this, mode](TNotifyUI&) { ImportEditorCodeFromWorkspace(mode); });
    RegisterClick(prefix + ".open.terminal", [this, mode](TNotifyUI&) { OpenTerminalInWorkspace(mode); });
  }
  // Backtest is left out here because its save button needs SaveBacktestCode, which also stores
  // the run parameters.
  for (int mode : {kModeLive, kModePaper, kModeResearch, kModeStockSelection}) {
    const CodeEditorModeInfo info = ModeInfo(mode);
    RegisterClick(fmt::format("{}.save.code", info.prefix), [this, mode](TNotifyUI&) { SaveModeCode(mode); });
  }
  RegisterClick("bt.save.code", [this](TNotifyUI&) { SaveBacktestCode(); });
  for (int mode : {kModeLive, kModeBacktest, kModePaper, kModeResearch, kModeStockSelection}) {
    // Building a string from a null pointer is not allowed, so this list may hold only modes with
    // an editor in the table.
    const std::string editor = ModeInfo(mode).editor;
    RegisterClick(fmt::format("{}.copy.code", ModeInfo(mode).prefix),
                  [this, editor](TNotifyUI&) { CopyEditorCode(editor); });
  }
}

}  // namespace quorvel::pages
