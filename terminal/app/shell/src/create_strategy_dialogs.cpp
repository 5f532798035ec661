#include "app/shell/create_strategy_dialogs.h"

#include <fmt/format.h>
#include <zov/ascii_text.h>

#include <charconv>
#include <cmath>
#include <ctime>
#include <memory>

#include "app/dialog_kit/ui_language.h"
#include "app/symbol_tables.h"
#include "app/theme_palette.h"
#include "app/universe_csv.h"
#include "net/reference_data.h"
#include "net/strategy_center_client.h"
#include "strategy/strategy_workspace.h"
#include "zov/time_text.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/list_header_ui.h"
#include "zov/uikit/list_label_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/scroll_bar_ui.h"

namespace quorvel::app {

using quorvel::net::CurrentReferenceData;
using quorvel::net::ReferenceData;
using quorvel::net::TradeInvestorPtr;

using namespace zov::uikit;

namespace {

constexpr int kCreateKind = 0;
constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;

// The loaded reference data as the universe reader sees it.
class ReferenceSymbolTables final : public quorvel::app::ISymbolTables {
 public:
  explicit ReferenceSymbolTables(std::shared_ptr<const ReferenceData> data) : data_(std::move(data)) {}
  bool IsStock(std::string_view code) const override {
    return data_ != nullptr && data_->stockMap.count(std::string(code)) > 0;
  }
  bool IsKnownSymbol(std::string_view code) const override {
    if (data_ == nullptr) return false;
    const std::string key(code);
    return data_->instrumentMap.count(key) > 0 || data_->marketSymbolMap.count(key) > 0;
  }
  std::string FindInstrumentIgnoringCase(std::string_view code) const override {
    return data_ == nullptr ? std::string() : FindIgnoringCase(data_->instrumentMap, code);
  }
  std::string FindMarketSymbolIgnoringCase(std::string_view code) const override {
    return data_ == nullptr ? std::string() : FindIgnoringCase(data_->marketSymbolMap, code);
  }

 private:
  template <typename Map>
  static std::string FindIgnoringCase(const Map& map, std::string_view code) {
    for (const auto& [key, value] : map) {
      if (zov::EqualsIgnoreCase(key, code)) return key;
    }
    return {};
  }
  std::shared_ptr<const ReferenceData> data_;
};

// The creation request; the same on the UI thread and the worker.
void CreateStrategyTask(const std::string& name, int run_type, double cash, int investor,
                        const std::string& start, const std::string& end,
                        const std::vector<std::string>& universe, GrpcBoolResult* result) {
  std::string error;
  result->ok = CStrategyCenterClient::Instance()->CreateStrategy(name, run_type, cash, investor, start, end,
                                                                 error, universe);
  result->message = error;
}

}  // namespace

std::optional<double> ParseInitCash(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  double value = 0;
  const char* first = text.data() + pos;
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr == first || !std::isfinite(value)) return std::nullopt;
  std::string_view rest(ptr, static_cast<size_t>(last - ptr));
  static constexpr std::string_view kYuan = "元";
  while (!rest.empty()) {
    if (rest.front() == ' ' || rest.front() == '\t') {
      rest.remove_prefix(1);
    } else if (rest.substr(0, kYuan.size()) == kYuan) {
      rest.remove_prefix(kYuan.size());
    } else {
      return std::nullopt;
    }
  }
  return value;
}

std::string LocalDateText(int64_t wall_ms, int days) {
  // Whole days on the exchange's calendar, which has no daylight saving.
  return zov::FormatLocalTime(wall_ms / 1000 + static_cast<int64_t>(days) * 86400, "%Y-%m-%d");
}

// ---------------------------------------------------------------------------------------------

void CCreateStrategyDialogBase::InitWindow() {
  // Escape is the cancel button (ResponseDefaultKeyEvent); Enter means nothing.
  SetIcon(107);
  ApplyBrandTexts(paint_manager_);
  const int64_t now = CurrentHost().Clock().WallMs();
  if (CControlUI* c = paint_manager_.FindControl("start_dt"))
    c->SetText(LocalDateText(now, StartOffsetDays()));
  if (CControlUI* c = paint_manager_.FindControl("end_dt")) c->SetText(LocalDateText(now, EndOffsetDays()));
  InitCandidates();
  ApplyDialogThemeColors(paint_manager_);
}

LRESULT CCreateStrategyDialogBase::HandleCustomMessage(UINT msg, WPARAM wparam, LPARAM lparam,
                                                       bool& handled) {
  if (msg == kMsgDialogTaskResult) {
    handled = true;
    auto result = TakePostedPayload<GrpcBoolResult>(lparam);
    if (!result || result->kind != kCreateKind) return 0;
    SetPending(false);
    if (result->ok) {
      Close(1);
    } else if (!result->message.empty()) {
      ShowError(result->message);
    }
    return 0;
  }
  return CFramelessDialog::HandleCustomMessage(msg, wparam, lparam, handled);
}

void CCreateStrategyDialogBase::SetPending(bool pending) {
  pending_ = pending;
  if (CControlUI* button = paint_manager_.FindControl("btn.create")) button->SetEnabled(!pending);
}

LRESULT CCreateStrategyDialogBase::ResponseDefaultKeyEvent(WPARAM wparam) {
  if (wparam != VK_ESCAPE) return 0;
  Close(2);
  return 1;
}

void CCreateStrategyDialogBase::OnClick(TNotifyUI& msg) {
  const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
  if (name == "btn.create") {
    SubmitCreate();
  } else if (name == "btn.cancel" || name == "closebtn") {
    Close(2);
  }
  WindowImplBase::OnClick(msg);
}

void CCreateStrategyDialogBase::SubmitCreate() {
  if (pending_) return;  // one click, one request
  const std::string name = FieldText("name");
  if (const std::string problem = strategy::StrategyNameProblem(name); !problem.empty())
    return ShowError(Tr(problem));
  const std::string cash_text = FieldText("init_cash");
  if (cash_text.empty()) return ShowError(Tr("初始资金不能为空"));
  const std::optional<double> cash = ParseInitCash(cash_text);
  if (!cash) return ShowError(Tr("初始资金格式不正确"));
  const std::string start = FieldText("start_dt");
  const std::string end = FieldText("end_dt");
  const int run_type = RunType();
  const int investor = SelectedInvestor();
  std::vector<std::string> universe = Universe();

  if (CreatesOnWorker() && CurrentDialogTaskPoster() != nullptr) {
    SetPending(true);
    RunDialogTask(
        GetHWND(),
        [=](GrpcBoolResult* result) {
          CreateStrategyTask(name, run_type, *cash, investor, start, end, universe, result);
        },
        kCreateKind);
    return;
  }
  GrpcBoolResult result;
  CreateStrategyTask(name, run_type, *cash, investor, start, end, universe, &result);
  if (!result.ok) {
    if (!result.message.empty()) ShowError(result.message);
    return;
  }
  if (run_type != 3) {
    int user_id = 0;
    {
      auto context = T_UserContext::Instance();
      std::lock_guard lock(context->mutex);
      user_id = context->user_id;
    }
    CStrategyCenterClient::Instance()->QueryStrategyList(user_id);
  }
  Close(1);
}

// ---------------------------------------------------------------------------------------------

std::string FormatInvestorLabel(const TradeInvestorPtr& investor) {
  if (investor == nullptr) return {};
  if (investor->investor_id == 0) return "0 - 模拟交易";
  return fmt::format("{} - {} ({})", investor->investor_id, investor->broker_name, investor->trade_account);
}

void CCreateLiveTradingDialog::InitCandidates() {
  investorCandidates_.clear();
  investorCandidates_.push_back(std::make_shared<T_TradeInvestor>());
  selectedInvestorId_ = 0;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    for (const auto& [id, record] : context->trade_investors) {  // the map is ordered by id
      if (record != nullptr && record->investor_id != 0) investorCandidates_.push_back(record);
    }
  }
  UpdateInvestorButtonText();
}

void CCreateLiveTradingDialog::UpdateInvestorButtonText() {
  CControlUI* button = paint_manager_.FindControl("btn.investor");
  if (button == nullptr) return;
  for (const auto& candidate : investorCandidates_) {
    if (candidate != nullptr && candidate->investor_id == selectedInvestorId_) {
      button->SetText(FormatInvestorLabel(candidate));
      return;
    }
  }
  SetI18nText(button, "请选择投资人");
}

bool CCreateLiveTradingDialog::SelectCandidate(size_t index) {
  if (index >= investorCandidates_.size()) return false;
  if (const auto& candidate = investorCandidates_[index]) {
    selectedInvestorId_ = candidate->investor_id;
    UpdateInvestorButtonText();
    ShowError("");
  }
  return true;
}

bool CCreateLiveTradingDialog::ImportDefaultUniverseCsv(const std::string& path, std::string& message,
                                                        int& unrecognized) {
  defaultUniverse_.clear();
  unrecognized = 0;
  ReferenceSymbolTables tables(CurrentReferenceData());
  return quorvel::app::ImportUniverseCsv(path, &tables, defaultUniverse_, unrecognized, message);
}

void CCreateLiveTradingDialog::OnClick(TNotifyUI& msg) {
  const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
  if (name == "btn.investor") {
    OpenPicker();
  } else if (name == "btn.import_default_universe_csv") {
    ImportCsvClicked();
  }
  CCreateStrategyDialogBase::OnClick(msg);
}

void CCreateLiveTradingDialog::OpenPicker() {
  if (investorCandidates_.empty()) return ShowError(Tr("暂无投资人，请先在交易托管中添加"));
  POINT anchor{};
  if (!AnchorBelow("btn.investor", anchor)) return;
  auto* popup = new CInvestorListPopupWnd(this, investorCandidates_, anchor, selectedInvestorId_);
  if (HWND hwnd = popup->Open("InvestorListPopup")) popups_.Add(hwnd);
}

void CCreateLiveTradingDialog::ImportCsvClicked() {
  FileDialogOptions options;
  options.filters = {{"CSV 文件 (*.csv)", "*.csv"}, {"所有文件 (*.*)", "*.*"}};
  options.default_extension = "csv";
  std::optional<std::string> path = FileDialogService().OpenFile(GetHWND(), options);
  if (!path || path->empty()) return;
  std::string message;
  int unrecognized = 0;
  if (!ImportDefaultUniverseCsv(*path, message, unrecognized)) return ShowError(message);
  const size_t count = defaultUniverse_.size();
  SetControlTextByName("default_universe_csv", fmt::format(fmt::runtime(Tr("已导入 {} 个标的")), count));
  if (unrecognized == 0) {
    ShowError("");
  } else {
    ShowError(fmt::format(fmt::runtime(Tr("已导入 {} 个标的，另有 {} 行未识别")), count, unrecognized));
  }
}

// ---------------------------------------------------------------------------------------------

CInvestorListPopupWnd::CInvestorListPopupWnd(CCreateLiveTradingDialog* owner,
                                             const std::vector<TradeInvestorPtr>& candidates, POINT anchor,
                                             int32_t selected)
    : CAnchoredPopupWnd(anchor), owner_(owner), candidates_(candidates), selected_(selected) {}

int CInvestorListPopupWnd::PopupHeight(size_t candidates) {
  return std::min(300, std::max(38, 38 * static_cast<int>(candidates)) + 10);
}

void CInvestorListPopupWnd::InitWindow() {
  auto* list = static_cast<CListUI*>(paint_manager_.FindControl("investor_list"));
  if (list == nullptr) return;
  if (list->GetHeader() != nullptr) list->GetHeader()->SetVisible(false);
  for (size_t idx = 0; idx < candidates_.size(); ++idx) {
    const auto& candidate = candidates_[idx];
    if (candidate == nullptr) continue;
    auto* item = new CListLabelElementUI();
    item->SetName(fmt::format("investor_{}", idx));
    const bool checked = candidate->investor_id == selected_;
    item->SetText((checked ? "\u2713 " : "    ") + FormatInvestorLabel(candidate));
    item->SetFixedHeight(38);
    list->Add(item);
  }
  const auto& p = quorvel::app::CurrentThemePalette();
  list->SetAttribute("bkcolor", fmt::format("#{:08X}", p.dialogBackground));
  list->SetAttribute("itembkcolor", fmt::format("#{:08X}", p.dialogBackground));
  list->SetAttribute("itemtextcolor", fmt::format("#{:08X}", p.dialogText));
  list->SetAttribute("itemhotbkcolor", fmt::format("#{:08X}", p.hotBackground));
  ThemeChoices({});
  list->SetAttribute("vscrollbar", "true");
  if (CScrollBarUI* bar = list->GetVerticalScrollBar()) {
    bar->SetFixedWidth(8);
    bar->SetBkColor(0xFF22262E);
    bar->SetAttribute("thumbcolor", "#FF55606E");
  }
  PlaceAtAnchor(300, PopupHeight(candidates_.size()));
}

void CInvestorListPopupWnd::Notify(TNotifyUI& msg) {
  if ((msg.sType == "click" || msg.sType == "itemclick") && msg.pSender != nullptr) {
    const std::string& name = msg.pSender->GetName();
    if (name.size() < 10 || name.rfind("investor_", 0) != 0) return;
    size_t index = 0;
    const char* first = name.data() + 9;
    auto [ptr, ec] = std::from_chars(first, name.data() + name.size(), index);
    if (ec != std::errc() || ptr != name.data() + name.size() || index >= candidates_.size()) return;
    owner_->SelectCandidate(index);
    PostMessage(WM_CLOSE, IDOK, 0);
    return;
  }
  WindowImplBase::Notify(msg);
}

// ---------------------------------------------------------------------------------------------

int RunCreateStrategyDialog(int run_type, const std::string& title) {
  std::unique_ptr<CCreateStrategyDialogBase> dialog;
  switch (run_type) {
    case 0:
      dialog = std::make_unique<CCreateResearchDialog>();
      break;
    case 1:
      dialog = std::make_unique<CCreateBacktestDialog>();
      break;
    case 2:
      dialog = std::make_unique<CCreatePaperTradingDialog>();
      break;
    case 3:
      dialog = std::make_unique<CCreateLiveTradingDialog>();
      break;
    case 4:
      dialog = std::make_unique<CCreateStockSelectionDialog>();
      break;
    default:
      return 2;
  }
  if (!dialog->CreateDialog(title)) return 2;
  return static_cast<int>(dialog->ShowModal());
}

}  // namespace quorvel::app
