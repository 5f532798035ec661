// The quick order window.

#include "pages/windows/trade_order_window.h"

#include <fmt/format.h>
#include <zov/ascii_text.h>

#include <cmath>
#include <ctime>

#include "app/dialog_kit/ui_language.h"
#include "app/theme_palette.h"
#include "mainframe/chrome/message_popup_wnd.h"
#include "pages/escrow/account_snapshot.h"
#include "pages/windows/flash_order.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/text_contrast.h"

namespace quorvel::pages {

using namespace zov::uikit;

namespace {

// Fills in, prices, sends and cancels quick stock orders from one window. Clicks and list
// selections change the side, the fraction or the picked position, and those paths end in
// RecalcOrderAmount, which turns available_, divisor_ and the price into the quantity shown.
// available_ counts cash on the buy side and sellable shares on the sell side. Account snapshots
// rebuild positions_, while SubmitOrder and CancelSelectedOrder edit orders_ locally until the
// service's next order report replaces it. A list row and its vector element share an index, so
// each list is rebuilt together with its vector.
constexpr ARGB kBuyColor = 0xFFFE4949;
constexpr ARGB kSellColor = 0xFF3BC85D;
constexpr ARGB kListText = 0xFFD0D0D0;
constexpr ARGB kOddRow = 0xFF1A1A1A;
constexpr ARGB kFinished = 0xFF909090;
constexpr const char* kCaption = "快速下单";

// The side's colour in a shade that reads on what lies behind `label`.
ARGB SideTextColour(const CControlUI& label, bool sell) {
  // The test uses the background really behind the label, so a light theme gets the darker red or
  // green and a dark one the brighter shade.
  const bool light = quorvel::app::IsLightColor(BackgroundBehind(label, label.GetBkColor()));
  if (sell) return light ? 0xFF147633 : kSellColor;
  return light ? 0xFFBB3431 : 0xFFFE5B5B;
}
constexpr const char* kCancelCaption = "撤单";

// The default services: order calls go straight to the trading centre's shared client, and notices
// appear as success toasts.
class CentreTradeOrderServices final : public ITradeOrderServices {
 public:
  bool SubmitQuickOrder(int investor_id, const std::string& symbol, double price, int volume, int buy_sell,
                        int& code, std::string& message, int* order_id) override {
    return CTradingCenterClient::Instance()->SubmitQuickOrder(investor_id, symbol, price, volume, buy_sell,
                                                              code, message, order_id);
  }
  bool CancelOrder(int strategy_id, int order_id, const std::string& symbol, int& code,
                   std::string& message) override {
    return CTradingCenterClient::Instance()->CancelOrder(strategy_id, order_id, symbol, code, message);
  }
  bool GetQuickOrders(int investor_id, std::vector<QuickOrderRow>& rows) override {
    return CTradingCenterClient::Instance()->GetQuickOrders(investor_id, rows);
  }
  void ShowNotice(const std::string& text) override {
    quorvel::mainframe::ShowToast(quorvel::mainframe::kToastSuccess, "", text);
  }
};

// Gives 0 for whatever is no usable number: empty text and out-of-range values make stod throw,
// and "inf" or "nan" fail the finite test. stod reads a leading number and stops, so "12abc" gives
// 12. SubmitOrder counts on the 0 to turn bad input away.
double ParseNumber(const std::string& text) {
  try {
    size_t used = 0;
    const double value = std::stod(text, &used);
    return std::isfinite(value) ? value : 0;
  } catch (...) {
    return 0;
  }
}

// A row of centred label cells, odd rows on the darker background.
CListHBoxElementUI* AddRow(CListUI* list) {
  auto* row = new CListHBoxElementUI();
  row->SetFixedHeight(26);
  // The count is read before the row is added, so it is the new row's zero-based index: the first
  // row keeps the plain background and the second gets the darker one.
  if (list->GetCount() % 2 == 1) row->SetBkColor(kOddRow);
  list->Add(row);
  return row;
}

void AddCell(CListHBoxElementUI* row, const std::string& text, int width, ARGB colour) {
  auto* label = new CLabelUI();
  label->SetText(text);
  label->SetTextColor(colour);
  label->SetFixedWidth(width);
  label->SetTextStyle(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  row->Add(label);
}

}  // namespace

std::shared_ptr<ITradeOrderServices> MakeCentreTradeOrderServices() {
  return std::make_shared<CentreTradeOrderServices>();
}

// A null services pointer selects the trading centre's own services, so services_ can be used
// later without a null test.
CTradeOrderWindow::CTradeOrderWindow(int side, std::shared_ptr<ITradeOrderServices> services)
    : side_(side), services_(services ? std::move(services) : MakeCentreTradeOrderServices()) {}

LRESULT CTradeOrderWindow::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  // Space hides the window instead of destroying it, so its lists and fields are still there at
  // the next showing. Returning 0 keeps the key from the base class.
  if (msg == WM_KEYDOWN && wparam == VK_SPACE) {
    ShowWindow(false, false);
    return 0;
  }
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

void CTradeOrderWindow::InitWindow() {
  ApplySideStyle();
}

// The cast lets const readers such as ControlText use FindControl on the member manager. The
// result is null when no control has that name, and callers test for it.
CControlUI* CTradeOrderWindow::Find(const char* name) const {
  return const_cast<CPaintManagerUI&>(paint_manager_).FindControl(name);
}

void CTradeOrderWindow::SetText(const char* name, const std::string& text) {
  if (CControlUI* control = Find(name)) control->SetText(text);
}

std::string CTradeOrderWindow::ControlText(const char* name) const {
  CControlUI* control = Find(name);
  return control != nullptr ? control->GetText() : std::string();
}

// The stored tick counts while the symbol field still holds the code it came with. Once the user
// types another code this returns null, and callers fall back to the typed price and code. The
// pointer is borrowed from quote_ and must not be kept past a change of it.
const T_TickData* CTradeOrderWindow::ActiveQuote() const {
  if (!quote_) return nullptr;
  return std::string(zov::Trim(ControlText("flashorder.symbol"), zov::kBlanks)) == quote_code_ ? quote_.get()
                                                                                               : nullptr;
}

void CTradeOrderWindow::Warn(const std::string& text, const char* caption, unsigned type) {
  MessageBoxService().Show(GetHWND(), text, caption, MB_OK | type);
}

void CTradeOrderWindow::OnClick(TNotifyUI& msg) {
  const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
  if (name == "flashorder.opt.buy" || name == "flashorder.opt.sell") {
    SetSide(name == "flashorder.opt.sell" ? 1 : 0);
    return;
  }
  if (name == "flashorder.stock.buy") {
    SubmitOrder();
  } else if (name == "btn.flashorder.cancel") {
    CancelSelectedOrder();
  } else if (name == "closebtn") {
    ShowWindow(false, false);
    // The prefix has 20 characters, so a length of 21 leaves room for one digit:
    // "flashorder.position.3" sets divisor_ to 3, while a 7 or a two-digit ending is ignored.
    return;
  } else if (name.rfind("flashorder.position.", 0) == 0 && name.size() == 21 && name.back() >= '1' &&
             name.back() <= '6') {
    divisor_ = name.back() - '0';
    RecalcOrderAmount();
  }
  WindowImplBase::OnClick(msg);
}

// A selection in the positions list is used up here; other notifications go on to the base class.
void CTradeOrderWindow::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_ITEMSELECT && msg.pSender != nullptr &&
      msg.pSender->GetName() == "list.flashorder.positions") {
    if (auto* list = dynamic_cast<CListUI*>(msg.pSender)) PickPosition(list->GetCurSel());
    return;
  }
  WindowImplBase::Notify(msg);
}

void CTradeOrderWindow::SetSide(int side) {
  side_ = side;
  // A new side starts from the first fraction again, matching the option that ApplySideStyle
  // selects.
  divisor_ = 1;
  if (side_ == 1) {
    if (!positions_.empty()) {
      const stFlashOrderPosition& first = positions_.front();
      available_ = first.sellable;
      // The fields now describe the first position, so the earlier tick is dropped and the amount
      // is worked out from the price written below.
      quote_.reset();
      SetText("flashorder.symbol", first.code);
      SetText("flashorder.name", first.name);
      SetText("flashorder.funds", fmt::format("{}", first.sellable));
      SetText("flashorder.price", fmt::format("{:0.2f}", first.last_price));
    }
  } else {
    available_ = available_cash_;
    SetText("flashorder.funds", fmt::format("{:0.2f}", available_));
  }
  // Styling waits until the layout has its controls; side_ is already stored, and InitWindow
  // applies the style for it.
  if (Find("flashorder.title") != nullptr && Find("flashorder.stock.buy") != nullptr) ApplySideStyle();
  RecalcOrderAmount();
}

void CTradeOrderWindow::SetSymbolQuote(const std::string& code, const std::string& name, TickPtr quote,
                                       double available) {
  quote_ = std::move(quote);
  // Trimmed in the same way as the field's text in ActiveQuote, so blanks around the code cannot
  // make the two differ.
  quote_code_ = std::string(zov::Trim(code, zov::kBlanks));
  available_ = available;
  SetText("flashorder.symbol", code);
  SetText("flashorder.name", name);
  SetText("flashorder.price", fmt::format("{:0.2f}", quote_ ? static_cast<double>(quote_->price) : 0.0));
  SetText("flashorder.funds", fmt::format("{:0.2f}", available_));
  // Comes last, because the calculation reads the symbol and price fields just written as well as
  // quote_ and available_.
  RecalcOrderAmount();
}

// Looks up the controls it depends on before changing any of them, so an incomplete layout is left
// untouched. The two side options are optional and are updated when present.
void CTradeOrderWindow::ApplySideStyle() {
  CControlUI* caption = Find("flashorder.available.name");
  auto* name = dynamic_cast<CLabelUI*>(Find("flashorder.name"));
  auto* submit = dynamic_cast<CButtonUI*>(Find("flashorder.stock.buy"));
  auto* title = dynamic_cast<CLabelUI*>(Find("flashorder.title"));
  std::vector<COptionUI*> fractions;
  for (int i = 1; i <= 6; ++i) {
    auto* option = dynamic_cast<COptionUI*>(Find(fmt::format("flashorder.position.{}", i).c_str()));
    if (option == nullptr) return;
    fractions.push_back(option);
  }
  if (caption == nullptr || name == nullptr || submit == nullptr || title == nullptr) return;
  if (auto* buy = dynamic_cast<COptionUI*>(Find("flashorder.opt.buy"))) buy->Selected(side_ == 0, true);
  if (auto* sell = dynamic_cast<COptionUI*>(Find("flashorder.opt.sell"))) sell->Selected(side_ == 1, true);
  const bool sell = side_ == 1;
  const ARGB colour = sell ? kSellColor : kBuyColor;
  quorvel::app::SetI18nText(caption, sell ? "可用股数:  " : "可用资金:  ");
  quorvel::app::SetI18nText(submit, sell ? "卖出" : "买入");
  quorvel::app::SetI18nText(title, sell ? "闪电卖出" : "闪电买入");
  name->SetTextColor(SideTextColour(*name, sell));
  title->SetTextColor(SideTextColour(*title, sell));
  // White text on the button.
  const ARGB button = quorvel::app::DeepenToContrast(colour, 0xFFFFFFFF);
  submit->SetBkColor(button);
  submit->SetHotBkColor(button);
  submit->SetBorderColor(button);
  for (COptionUI* option : fractions) {
    option->SetHotTextColor(colour);
    option->SetSelectedBkColor(colour);
  }
  // Shows the first fraction as chosen, in step with the divisor_ of 1 that SetSide has just
  // stored.
  fractions.front()->Selected(true, true);
}

// Works out quantity, amount and percentage from the live tick's price, or from the price field
// when no tick applies. With keep_typed, a quantity that differs from written_qty_ counts as the
// user's own: if "500" was written and the field now shows "300", the 300 stays.
void CTradeOrderWindow::RecalcOrderAmount(bool keep_typed) {
  double price = 0;
  if (const T_TickData* quote = ActiveQuote()) {
    price = quote->price;
  } else {
    price = ParseNumber(ControlText("flashorder.price"));
  }
  const FlashOrderAmounts amounts = RecalcFlashOrderAmount(side_, available_, divisor_, price);
  const std::string shown = ControlText("flashorder.qty");
  if (!(keep_typed && Find("flashorder.qty") != nullptr && shown != written_qty_)) {
    // Remembered exactly as displayed, since the comparison that detects typing is made on text.
    written_qty_ = fmt::format("{:0.0f}", static_cast<double>(amounts.quantity));
    SetText("flashorder.qty", written_qty_);
  }
  SetText("flashorder.margin", fmt::format("{:0.2f}", amounts.amount));
  SetText("flashorder.position", fmt::format("{:0.2f}", amounts.percent));
}

void CTradeOrderWindow::PickPosition(int index) {
  // Covers the negative index of an empty selection as well as a row beyond the stored positions.
  if (index < 0 || index >= static_cast<int>(positions_.size())) return;
  const stFlashOrderPosition& position = positions_[static_cast<size_t>(index)];
  SetText("flashorder.symbol", position.code);
  SetText("flashorder.name", position.name);
  SetText("flashorder.price", fmt::format("{:0.2f}", position.last_price));
  // Were the old tick kept and its code the same as this position's, the calculation would take
  // the tick's price over the one just shown.
  quote_.reset();
  // On the buy side the cash stays the limit, so picking a position changes the symbol and price
  // but not available_.
  if (side_ == 1) {
    available_ = position.sellable;
    SetText("flashorder.funds", fmt::format("{}", position.sellable));
  }
  RecalcOrderAmount();
}

// Takes the symbol from the live tick when it still matches the field, otherwise from the
// normalised typed code. Each check warns and stops before the service is called, and a refused
// order leaves orders_ unchanged.
void CTradeOrderWindow::SubmitOrder() {
  std::string symbol;
  double quote_price = 0;
  if (const T_TickData* quote = ActiveQuote(); quote != nullptr && !quote->symbol.empty()) {
    symbol = quote->symbol;
    quote_price = quote->price;
  } else {
    symbol = NormalizeFlashOrderCode(std::string(zov::Trim(ControlText("flashorder.symbol"), zov::kBlanks)));
  }
  if (symbol.empty()) return Warn("请先选择品种或输入代码", kCaption, MB_ICONWARNING);
  if (investor_id_ <= 0) return Warn("请先在交易托管中选择交易账号", kCaption, MB_ICONWARNING);
  const double volume_value = ParseNumber(ControlText("flashorder.qty"));
  // Fractions are cut off, so 150.9 becomes 150 and 0.5 becomes 0, which is refused below. The
  // upper bound keeps the conversion within the range of int.
  const int volume = volume_value >= 1 && volume_value < 2e9 ? static_cast<int>(volume_value) : 0;
  const double typed_price = ParseNumber(ControlText("flashorder.price"));
  // A typed price wins; the tick's price stands in when the field is empty, zero or unreadable.
  const double price = typed_price > 0 ? typed_price : quote_price;
  if (volume < 1 || price <= 0) return Warn("请填写有效的数量和价格", kCaption, MB_ICONWARNING);
  int code = 0;
  int order_id = 0;
  std::string message;
  if (!services_->SubmitQuickOrder(investor_id_, symbol, price, volume, side_, code, message, &order_id)) {
    return Warn(message.empty() ? "委托失败，请稍后重试" : message, kCaption, MB_ICONERROR);
  }
  // Listed at once with a provisional status, which the next successful GetQuickOrders overwrites.
  orders_.push_back({order_id, symbol, price, volume, side_, "已报"});
  RefreshOrdersList();
  services_->ShowNotice(message.empty() ? "委托已提交" : "委托已提交\n" + message);
}

void CTradeOrderWindow::CancelSelectedOrder() {
  auto* list = dynamic_cast<CListUI*>(Find("list.flashorder.orders"));
  if (list == nullptr || list->GetCount() == 0) {
    return Warn("请先在委托列表中选中要撤销的委托", kCancelCaption, MB_ICONINFORMATION);
  }
  const int index = list->GetCurSel();
  // Rows are built in the order of orders_, so the selected row's number is also the element's
  // index.
  if (index < 0 || index >= static_cast<int>(orders_.size())) return;
  stFlashOrderEntry& order = orders_[static_cast<size_t>(index)];
  if (!FlashOrderCancellable(order.status_text)) {
    return Warn(kFlashOrderNotCancellable, kCancelCaption, MB_ICONINFORMATION);
  }
  int code = 0;
  std::string message;
  if (!services_->CancelOrder(0, order.order_id, order.symbol, code, message)) {
    return Warn(message.empty() ? "撤单失败，请稍后重试" : message, kCancelCaption, MB_ICONERROR);
  }
  // The centre has only taken the request: the order list's next report settles it.
  order.status_text = kFlashOrderCancelling;
  RefreshOrdersList();
  services_->ShowNotice("撤单请求已提交");
}

void CTradeOrderWindow::RefreshOrdersList() {
  auto* list = dynamic_cast<CListUI*>(Find("list.flashorder.orders"));
  if (list == nullptr) return;
  list->RemoveAll();
  for (const stFlashOrderEntry& order : orders_) {
    CListHBoxElementUI* row = AddRow(list);
    AddCell(row, std::to_string(order.order_id), 58, kListText);
    AddCell(row, order.symbol, 70, kListText);
    AddCell(row, order.side == 1 ? "卖" : "买", 44, order.side == 1 ? kSellColor : kBuyColor);
    AddCell(row, fmt::format("{:.2f}", order.price), 56, kListText);
    AddCell(row, std::to_string(order.volume), 48, kListText);
    // Cancelled, fully filled and rejected orders are greyed, as nothing more can happen to them.
    const bool finished =
        order.status_text == "已撤" || order.status_text == "全部成交" || order.status_text == "废单";
    AddCell(row, order.status_text, 52, finished ? kFinished : kListText);
  }
}

void CTradeOrderWindow::ResetSnapshotLabels() {
  for (const char* name :
       {"label.flashorder.balance", "label.flashorder.available", "label.flashorder.marketvalue",
        "label.flashorder.positionpl", "label.flashorder.frozen", "label.flashorder.initbalance"}) {
    SetText(name, "--");
  }
  // Back to a neutral colour, so that the dashes do not keep the red or green of an earlier profit
  // or loss.
  if (auto* pl = dynamic_cast<CLabelUI*>(Find("label.flashorder.positionpl"))) pl->SetTextColor(0xFFE8E8E8);
}

// Replaces the account figures and positions, then the orders. With no data or an unreadable
// snapshot it ends with empty positions and dashes, leaving available_cash_ and orders_ as they
// were. SetInvestorId has to run first, as the order query uses that id.
void CTradeOrderWindow::ApplyAccountSnapshot(bool has_data, const std::string& snapshot_json) {
  CControlUI* title = Find("label.flashorder.snapshot.title");
  auto* pl_label = dynamic_cast<CLabelUI*>(Find("label.flashorder.positionpl"));
  auto* list = dynamic_cast<CListUI*>(Find("list.flashorder.positions"));
  if (Find("label.flashorder.balance") == nullptr || Find("label.flashorder.available") == nullptr ||
      Find("label.flashorder.marketvalue") == nullptr || pl_label == nullptr || list == nullptr) {
    return;
  }
  // The list and the vector are emptied together, or a selected row could point at another
  // snapshot's position.
  list->RemoveAll();
  positions_.clear();
  if (!has_data || snapshot_json.empty()) {
    if (title != nullptr) title->SetText("交易账户 · 请在「量化交易-交易托管」中点击投资人行请求数据");
    ResetSnapshotLabels();
    return;
  }
  // One reader of the live snapshot for the escrow page and this window.
  auto parsed = ParseAccountSnapshot(snapshot_json);
  if (!parsed.ok()) {
    if (title != nullptr) quorvel::app::SetI18nText(title, "交易账户 · 解析快照失败");
    ResetSnapshotLabels();
    return;
  }
  const AccountSnapshot& snapshot = *parsed;
  if (const auto& funds = snapshot.funds) {
    SetText("label.flashorder.balance", fmt::format("{:.2f}", funds->balance));
    SetText("label.flashorder.available", fmt::format("{:.2f}", funds->available));
    SetText("label.flashorder.marketvalue", fmt::format("{:.2f}", funds->instrument_value));
    pl_label->SetText(fmt::format("{:.2f}", funds->position_profit));
    pl_label->SetTextColor(funds->position_profit >= 0 ? kBuyColor : kSellColor);
    SetText("label.flashorder.frozen", fmt::format("{:.2f}", funds->frozen_margin + funds->frozen_cash));
    SetText("label.flashorder.initbalance", fmt::format("{:.2f}", funds->init_balance));
    // Stored on either side, so that a later SetSide(0) finds current cash; the visible limit
    // changes on the buy side alone.
    available_cash_ = funds->available;
    if (side_ == 0) {
      available_ = available_cash_;
      SetText("flashorder.funds", fmt::format("{:0.2f}", available_));
      // A quantity typed since the last choice outlives the push.
      if (ControlText("flashorder.qty") == written_qty_) {
        divisor_ = 1;
        if (auto* first = dynamic_cast<COptionUI*>(Find("flashorder.position.1")))
          first->Selected(true, true);
      }
      RecalcOrderAmount(true);
    }
  } else {
    ResetSnapshotLabels();
  }
  // A snapshot without a timestamp is shown with the current time.
  const int64_t stamp = snapshot.timestamp > 0 ? static_cast<int64_t>(snapshot.timestamp)
                                               : static_cast<int64_t>(std::time(nullptr));
  if (title != nullptr) title->SetText("交易账户 · 最后更新：" + LocalTimeText(stamp));
  for (const SnapshotPosition& item : snapshot.positions) {
    stFlashOrderPosition position;
    position.code = NormalizeFlashOrderCode(item.symbol);
    position.name = item.name;
    position.sellable = static_cast<int>(item.can_use);
    position.last_price = item.last_price;
    positions_.push_back(position);
    CListHBoxElementUI* row = AddRow(list);
    const ARGB pl_colour = item.profit >= 0 ? kBuyColor : kSellColor;
    AddCell(row, position.code, 70, kListText);
    AddCell(row, position.name, 90, kListText);
    AddCell(row, std::to_string(item.volume), 50, kListText);
    AddCell(row, std::to_string(item.can_use), 58, kListText);
    AddCell(row, fmt::format("{:.2f}", item.last_price), 62, kListText);
    AddCell(row, fmt::format("{:.2f}", item.market_value), 72, kListText);
    AddCell(row, fmt::format("{:.2f}", item.profit), 72, pl_colour);
    // The rate is a fraction, so 0.05 is shown as 5.00%.
    AddCell(row, fmt::format("{:.2f}%", item.profit_rate * 100), 62, pl_colour);
  }
  std::vector<QuickOrderRow> rows;
  // If the query fails, the known orders stay listed, including those added by SubmitOrder.
  if (investor_id_ > 0 && services_->GetQuickOrders(investor_id_, rows)) {
    orders_.clear();
    for (const QuickOrderRow& row : rows) {
      orders_.push_back({row.order_id, row.symbol, row.price, row.volume, row.buy_sell, row.status_text});
    }
    RefreshOrdersList();
  }
}

}  // namespace quorvel::pages
