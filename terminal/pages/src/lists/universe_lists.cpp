// The universe lists of the live, paper and backtest pages and their edits:
// add, remove, clear, CSV import and import from positions. Edits keep the
// stored order; a failed read never stands for an empty universe that an
// edit would then write back.

#include <fmt/format.h>
#include <zov/ascii_text.h>

#include <functional>
#include <tuple>
#include <utility>

#include "app/dialog_kit/ui_language.h"
#include "app/symbol_tables.h"
#include "app/universe_csv.h"
#include "mainframe/chrome/input_dialog.h"
#include "mainframe/main_frame.h"
#include "mainframe/ticks/quote_row_table.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/data_center_client.h"
#include "net/reference_data.h"
#include "net/user_context.h"
#include "pages/frame/page_model.h"
#include "pages/frame/page_state.h"
#include "pages/lists/trade_rows.h"
#include "pages/lists/trading_pages_controller.h"
#include "pages/lists/universe_edits.h"
#include "pages/theme/page_palette.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/popup_menu.h"

namespace quorvel::pages {

using quorvel::net::CurrentReferenceData;

using namespace zov::uikit;

namespace {

// The ids only tie a menu entry to its branch in ShowUniverseMenu; they must differ from one
// another.
constexpr UINT kMenuFromPositions = 5301;
constexpr UINT kMenuClear = 5302;
constexpr UINT kMenuFromCsv = 5303;
constexpr const char* kStoreFailed = "更新策略股票池失败，请稍后重试。";

// A page that is neither backtest nor paper falls through to the live list, so the result is a
// usable control name for whatever page value comes in.
std::string UniverseListName(int strategy_page) {
  if (strategy_page == kPageBacktest) return "universe_list.backtest";
  if (strategy_page == kPagePaper) return "universe_list.papertrading";
  return "universe_list.livetrading";
}

// Copies just the keys of the loaded reference data into the sets that NormalizeStockSymbol takes.
// Without loaded data the tables come back empty, so callers need no separate check.
quorvel::app::SymbolTables CurrentSymbolTables() {
  quorvel::app::SymbolTables tables;
  if (const auto data = CurrentReferenceData()) {
    for (const auto& [key, stock] : data->stockMap) tables.stocks.insert(key);
    for (const auto& [key, instrument] : data->instrumentMap) tables.instruments.insert(key);
    for (const auto& [key, market] : data->marketSymbolMap) tables.market_symbols.insert(key);
  }
  return tables;
}

// Reads one id of the shared user context under its mutex and returns a copy, so the lock is
// released before the caller opens a dialog or calls the data center. The pointer to member lets
// one function serve the live, paper and backtest ids.
int32_t ContextId(int32_t T_UserContext::*member) {
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  return (*context).*member;
}

// The code of a list's selected row (its second label); empty without one.
std::string SelectedCode(CListUI* list) {
  if (list == nullptr) return {};
  auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(list->GetCurSel()));
  // The code sits in the second label, so a row with fewer than two has nothing to offer and
  // counts as no selection.
  if (row == nullptr || row->GetCount() < 2) return {};
  return row->GetItemAt(1)->GetText();
}

}  // namespace

void TradingPagesController::RegisterUniverseRoutes() {
  // These lambdas read the id when a click arrives, not at registration, so the routes follow
  // whichever strategy is current at that moment.
  auto live = [] { return ContextId(&T_UserContext::current_livetrading_id); };
  auto backtest = [] { return ContextId(&T_UserContext::current_backtest_id); };
  RegisterClick("lt.universe.add", [this, live](TNotifyUI&) { AddUniverseSymbol(live()); });
  // The empty code tells RemoveUniverseSymbol to take the row selected in the list.
  RegisterClick("lt.universe.remove", [this, live](TNotifyUI&) { RemoveUniverseSymbol(live(), {}); });
  RegisterClick("lt.universe.import",
                [this, live](TNotifyUI& msg) { ShowUniverseMenu(msg.pSender, live()); });
  RegisterClick("bt.universe.add", [this, backtest](TNotifyUI&) { AddUniverseSymbol(backtest()); });
  RegisterClick("bt.universe.remove", [this, backtest](TNotifyUI&) { RemoveUniverseSymbol(backtest(), {}); });
  RegisterClick("bt.universe.import",
                [this, backtest](TNotifyUI& msg) { ShowUniverseMenu(msg.pSender, backtest()); });
  // A right-click on a pool list opens the same menu at the cursor.
  auto paper = [] { return ContextId(&T_UserContext::current_papertrading_id); };
  const std::pair<const char*, std::function<int32_t()>> pools[] = {{"universe_list.livetrading", live},
                                                                    {"universe_list.papertrading", paper},
                                                                    {"universe_list.backtest", backtest}};
  // The id reader is copied into each handler because the pools array is local and gone once
  // registration ends. The null sender makes the menu open at the cursor instead of under a
  // button.
  for (const auto& [name, strategy] : pools) {
    frame_.notifications().Register(DUI_MSGTYPE_MENU, name,
                                    [this, id = strategy](TNotifyUI&) { ShowUniverseMenu(nullptr, id()); });
  }
}

// Rebuilds the list of the page shown from the stored universe. The control is picked by
// state_.strategy_page and the content by strategy_id, so the caller must pass an id that belongs
// to that page. An id of zero or less leaves the list as it is.
void TradingPagesController::FillUniverseList(int32_t strategy_id) {
  if (strategy_id <= 0) return;
  std::vector<std::string> symbols;
  CDataCenterClient::Instance()->GetStrategyUniverse(strategy_id, symbols);
  const std::string name = UniverseListName(state_.strategy_page);
  auto* list = dynamic_cast<CListUI*>(Find(name));
  if (list == nullptr) return;
  auto& rows = frame_.RowTable(name, quorvel::mainframe::QuoteListKind::kUniverse);
  // The row table keeps pointers to the row controls, so it is emptied before the list removes
  // them; otherwise a look-up by symbol could reach a row that is gone.
  rows.Clear();
  list->RemoveAll();
  const PagePalette palette = CurrentPagePalette();
  int number = 0;
  for (const std::string& symbol : symbols) {
    auto* row = new CListHBoxElementUI();
    row->SetFixedHeight(kTradeRowHeight);
    // Labels line up in the order they are added, which fixes the columns: number, code, name and
    // two value columns. The label is returned so that a caller can style it further, as the name
    // column does with its font.
    auto add = [&row](const std::string& text, int width, uint32_t color) {
      auto* label = new CLabelUI();
      label->SetText(text);
      label->SetFixedWidth(width);
      label->SetTextColor(color);
      label->SetTextStyle(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      row->Add(label);
      return label;
    };
    add(fmt::format("{}", ++number), 30, palette.SecondaryTextColor);
    // The code must stay the second label: SelectedCode reads it back from that position to know
    // what to remove.
    add(symbol, 70, palette.SecondaryTextColor);
    const std::string display = LookupSymbolName(symbol);
    // LookupSymbolName answers "-" when it has no name; the cell is then left blank rather than
    // showing the dash.
    add(display == "-" ? std::string() : display, 80, palette.NameColor)->SetFont(2);
    // Placeholders for the two value columns; the list itself has no figures when it is filled.
    add("--", 70, palette.TextColor);
    add("--", 50, palette.TextColor);
    FitUniverseRow(*list, *row);
    // Registers the row under its symbol. SmallestUniverseSymbol walks this same table, so a row
    // left out here would also be missing there.
    rows.Set(symbol, row);
    list->Add(row);
  }
  list->Invalidate();
}

// Walks the list's row table and keeps the smallest symbol by plain string order, so "sh600519"
// comes before "sz000001" whatever the order on screen. An empty table gives an empty string.
std::string TradingPagesController::SmallestUniverseSymbol(const std::string& list_name) {
  std::string first;
  frame_.RowTable(list_name, quorvel::mainframe::QuoteListKind::kUniverse)
      .ForEach([&first](const std::string& symbol, const auto&) {
        if (first.empty() || symbol < first) first = symbol;
      });
  return first;
}

namespace {
// After an edit: the list, and on the live page the strategy's data.
void Refresh(TradingPagesController& pages, quorvel::mainframe::CMainFrame& frame, int strategy_page,
             int32_t strategy_id) {
  pages.FillUniverseList(strategy_id);
  // The reload is posted to the worker queue and is skipped when no worker exists; the list above
  // has already been refilled by then.
  if (strategy_page == kPageLive && frame.state().worker)
    frame.state().worker->PostLoadStrategyData(strategy_id);
}
}  // namespace

// Asks for a code, normalizes it, and appends it to a freshly read copy of the pool that is then
// written back whole. Each early return comes before the write, so a cancelled, invalid or
// duplicate entry leaves the stored pool unchanged.
void TradingPagesController::AddUniverseSymbol(int32_t strategy_id) {
  if (strategy_id <= 0) {
    frame_.ShowToast(0, "提示", "请先选择一条策略");
    return;
  }
  // When code_asker_ is set it supplies the answer in place of the dialog; both give an empty
  // optional or an empty text for nothing to add.
  std::optional<std::string> typed =
      code_asker_ ? code_asker_()
                  : quorvel::mainframe::ShowInputDialog(Window(), "添加标的", "请输入股票代码或合约代码：",
                                                        "如 sh600519 / 600519 / ag2406", "添加");
  if (!typed || typed->empty()) return;
  const quorvel::app::SymbolTables tables = CurrentSymbolTables();
  // Blanks around the typed text are trimmed first, then the symbol tables help to bring forms
  // such as 600519 and sh600519 to one code. Comparing normalized codes is what lets the duplicate
  // check below work.
  const std::string code =
      quorvel::app::NormalizeStockSymbol(std::string(zov::Trim(*typed, zov::kBlanks)), &tables);
  if (code.empty()) {
    frame_.ShowToast(0, "提示", "代码无效。");
    return;
  }
  std::vector<std::string> stored;
  if (!CDataCenterClient::Instance()->GetStrategyUniverse(strategy_id, stored)) {
    frame_.ShowToast(2, "添加失败", kStoreFailed);
    return;
  }
  // Zero appended means the code was already there, so the write and the refresh are skipped.
  if (AppendUniverseCodes(stored, {code}) == 0) {
    frame_.ShowToast(0, "提示", "该标的已在默认股票池中。");
    return;
  }
  // The write replaces the whole pool with the list passed, in its order, and zero means success.
  // That is why the stored codes are read first and not just the new one sent.
  if (CDataCenterClient::Instance()->UpdateStrategyUniverseInOrder(strategy_id, stored) != 0) {
    frame_.ShowToast(2, "添加失败", kStoreFailed);
    return;
  }
  frame_.ShowToast(1, "添加成功", quorvel::app::TrFormat("已添加 {} 到默认股票池。", code));
  Refresh(*this, frame_, state_.strategy_page, strategy_id);
}

// Removes the given code, or the selected row's code when it is empty. The user confirms with the
// code in the question, and the rest of the pool is written back in its old order.
void TradingPagesController::RemoveUniverseSymbol(int32_t strategy_id, std::string code) {
  if (strategy_id <= 0) {
    frame_.ShowToast(0, "提示", "请先选择一条策略");
    return;
  }
  if (code.empty()) {
    // Only the list of the strategy being edited offers its selected row.
    std::string name = "universe_list.livetrading";
    // The strategy id decides which list is asked for its selection. The backtest id is tested
    // first; the paper list is used only when its id differs from the live one. With live and
    // paper both at 7 and backtest at 3, strategy 7 reads the live list.
    if (strategy_id == ContextId(&T_UserContext::current_backtest_id)) {
      name = "universe_list.backtest";
    } else if (strategy_id == ContextId(&T_UserContext::current_papertrading_id) &&
               strategy_id != ContextId(&T_UserContext::current_livetrading_id)) {
      name = "universe_list.papertrading";
    }
    code = SelectedCode(dynamic_cast<CListUI*>(Find(name)));
  }
  if (code.empty()) {
    frame_.ShowToast(0, "提示", "请先在策略股票池列表中选中要删除的标的。");
    return;
  }
  if (!quorvel::mainframe::ConfirmBox(Window(), "删除标的", fmt::format("确定从默认股票池删除 {} 吗？", code),
                                      "删除")) {
    return;
  }
  std::vector<std::string> stored;
  CDataCenterClient::Instance()->GetStrategyUniverse(strategy_id, stored);
  // False means the pool read holds no such code; the method then stops before anything is
  // written.
  if (!RemoveUniverseCode(stored, code)) {
    frame_.ShowToast(0, "提示", "该标的不在默认股票池中。");
    return;
  }
  if (CDataCenterClient::Instance()->UpdateStrategyUniverseInOrder(strategy_id, stored) != 0) {
    frame_.ShowToast(2, "删除失败", kStoreFailed);
    return;
  }
  frame_.ShowToast(1, "删除成功", quorvel::app::TrFormat("已从默认股票池删除 {}。", code));
  Refresh(*this, frame_, state_.strategy_page, strategy_id);
}

// Shows the import and clear menu and runs the chosen action for strategy_id. The id is fixed on
// entry, so the action applies to the strategy that was current when the menu opened.
void TradingPagesController::ShowUniverseMenu(CControlUI* anchor, int32_t strategy_id) {
  if (strategy_id <= 0) {
    frame_.ShowToast(0, "提示", "请先选择一条策略");
    return;
  }
  POINT point = CurrentHost().GetCursorPos();
  // With an anchor the menu opens at the control's lower left corner. GetPos is in client
  // coordinates, so the point is converted to the screen; the cursor position used otherwise takes
  // no conversion.
  if (anchor != nullptr) {
    point = POINT{anchor->GetPos().left, anchor->GetPos().bottom};
    point = frame_.ClientToScreen(point);
  }
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, kMenuFromPositions, "从策略持仓列表导入");
  AppendMenu(menu, MF_STRING, kMenuFromCsv, "从CSV文件导入");
  AppendMenu(menu, MF_STRING, kMenuClear, "清空股票池列表");
  const UINT chosen = hooks_.run_menu(menu, point.x, point.y, Window());
  // The menu handle is released before an action starts, since the actions open dialogs of their
  // own. A result that matches none of the ids does nothing.
  DestroyMenu(menu);
  if (chosen == kMenuFromPositions) ImportUniverseFromPositions(strategy_id);
  if (chosen == kMenuFromCsv) ImportUniverseFromCsv(strategy_id);
  if (chosen == kMenuClear) ClearUniverse(strategy_id);
}

void TradingPagesController::ClearUniverse(int32_t strategy_id) {
  if (strategy_id <= 0) {
    frame_.ShowToast(0, "提示", "请先选择一条策略");
    return;
  }
  std::vector<std::string> stored;
  CDataCenterClient::Instance()->GetStrategyUniverse(strategy_id, stored);
  // An empty pool ends here, so the question below names a count of at least one.
  if (stored.empty()) {
    frame_.ShowToast(0, "提示", "当前策略股票池已为空。");
    return;
  }
  if (!quorvel::mainframe::ConfirmBox(Window(), "清空股票池",
                                      fmt::format("确定清空当前策略股票池中的 {} 个标的吗？", stored.size()),
                                      "清空")) {
    return;
  }
  // The empty list is the new pool: the update replaces what is stored, so no separate delete call
  // is needed.
  if (CDataCenterClient::Instance()->UpdateStrategyUniverseInOrder(strategy_id, {}) != 0) {
    frame_.ShowToast(2, "清空失败", kStoreFailed);
    return;
  }
  frame_.ShowToast(1, "清空成功", "已清空策略股票池列表。");
  Refresh(*this, frame_, state_.strategy_page, strategy_id);
}

// Reads a file, turns its cells into normalized codes, and adds the ones the pool lacks. The
// existing codes keep their place in front, and nothing is stored until the user has confirmed the
// count.
void TradingPagesController::ImportUniverseFromCsv(int32_t strategy_id) {
  if (strategy_id <= 0) {
    frame_.ShowToast(0, "提示", "请先选择一条策略");
    return;
  }
  FileDialogOptions options;
  options.filters = {{"CSV 文件 (*.csv)", "*.csv"}, {"所有文件 (*.*)", "*.*"}};
  options.default_extension = "csv";
  const std::optional<std::string> path = FileDialogService().OpenFile(Window(), options);
  if (!path) return;
  std::string text;
  std::string message;
  if (!quorvel::app::ReadCsvFileText(*path, text, message)) {
    frame_.ShowToast(2, "导入失败", message);
    return;
  }
  std::vector<std::string> cells;
  // The parser starts this count and the loop below adds the cells it cannot turn into a code, so
  // the question and the report give one total for both.
  int unrecognized = 0;
  if (!quorvel::app::ParseCsvStockCodes(text, cells, unrecognized, message)) {
    frame_.ShowToast(2, "导入失败", message);
    return;
  }
  const quorvel::app::SymbolTables tables = CurrentSymbolTables();
  std::vector<std::string> valid;
  for (const std::string& cell : cells) {
    const std::string code = quorvel::app::NormalizeStockSymbol(cell, &tables);
    // A cell has to pass twice: it must normalize to a code, and that code must parse to a
    // positive number. Anything else is counted as skipped and does not stop the import.
    if (!code.empty() && quorvel::app::ParseStockCodeToken(code) > 0) {
      valid.push_back(code);
    } else {
      ++unrecognized;
    }
  }
  // Different spellings can normalize to the same code, so duplicates are dropped after
  // normalizing and not before.
  valid = DistinctCodes(valid);
  if (valid.empty()) {
    frame_.ShowToast(0, "提示",
                     "CSV 未解析到有效股票代码。请使用 600519、sh600519 或 600519.SH 这样的代码列。");
    return;
  }
  std::vector<std::string> stored;
  if (!CDataCenterClient::Instance()->GetStrategyUniverse(strategy_id, stored)) {
    frame_.ShowToast(2, "导入失败", kStoreFailed);
    return;
  }
  // This changes only the local copy. With 10 codes stored and 4 valid ones of which 1 is already
  // there, added is 3 and 13 codes are written; a refused question below leaves the stored pool at
  // 10.
  const int added = AppendUniverseCodes(stored, valid);
  if (added == 0) {
    frame_.ShowToast(0, "提示", "CSV 中的标的已全部在当前股票池里。");
    return;
  }
  if (!quorvel::mainframe::ConfirmBox(Window(), "从CSV导入", CsvImportQuestion(added, unrecognized), "导入"))
    return;
  if (CDataCenterClient::Instance()->UpdateStrategyUniverseInOrder(strategy_id, stored) != 0) {
    frame_.ShowToast(2, "导入失败", kStoreFailed);
    return;
  }
  frame_.ShowToast(1, "导入成功", CsvImportReport(added, unrecognized));
  Refresh(*this, frame_, state_.strategy_page, strategy_id);
}

// Replaces the pool with the symbols now held, unlike the CSV import, which adds to it. The old
// pool is therefore not read, and codes without a position are lost once the user agrees.
void TradingPagesController::ImportUniverseFromPositions(int32_t strategy_id) {
  if (strategy_id <= 0) {
    frame_.ShowToast(0, "提示", "请先选择一条策略");
    return;
  }
  std::vector<std::shared_ptr<T_Position>> positions;
  // Backtest positions come from their own call; the live and paper pages share the other one.
  if (state_.strategy_page == kPageBacktest) {
    CDataCenterClient::Instance()->GetBacktestPositions(strategy_id, positions);
  } else {
    CDataCenterClient::Instance()->GetStrategyPosition(strategy_id, positions);
  }
  std::vector<std::string> held;
  for (const auto& position : positions) {
    // Null entries, blank symbols and closed positions are skipped. The test is for a volume other
    // than zero, so a negative volume also counts as held.
    if (position && !position->symbol.empty() && position->volume != 0) held.push_back(position->symbol);
  }
  // A symbol that appears in more than one position is written once, at the place of its first
  // appearance.
  held = DistinctCodes(held);
  // Without this stop an account with no open positions would overwrite the pool with an empty
  // list.
  if (held.empty()) {
    frame_.ShowToast(0, "提示", "当前策略持仓列表为空，无法导入股票池。");
    return;
  }
  if (!quorvel::mainframe::ConfirmBox(
          Window(), "导入股票池",
          fmt::format("将用策略持仓中的 {} 个标的覆盖当前策略股票池，是否继续？", held.size()), "导入")) {
    return;
  }
  if (CDataCenterClient::Instance()->UpdateStrategyUniverseInOrder(strategy_id, held) != 0) {
    frame_.ShowToast(2, "导入失败", kStoreFailed);
    return;
  }
  frame_.ShowToast(1, "导入成功", quorvel::app::TrFormat("已将 {} 个持仓标的写入策略股票池。", held.size()));
  Refresh(*this, frame_, state_.strategy_page, strategy_id);
}

}  // namespace quorvel::pages
