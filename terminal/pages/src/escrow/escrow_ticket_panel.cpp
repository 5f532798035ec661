// The escrow page's order ticket on the page: picking a position, the side,
// fraction and stepper clicks, and the quick order sent for the selected
// investor through the trading centre.

#include <fmt/format.h>
#include <zov/ascii_text.h>

#include <cstdlib>
#include <vector>

#include "mainframe/chrome/input_dialog.h"
#include "mainframe/main_frame.h"
#include "net/trading_center_client.h"
#include "pages/escrow/escrow_page_controller.h"
#include "pages/escrow/escrow_ticket.h"
#include "pages/frame/page_state.h"
#include "pages/frame/push_channels.h"
#include "pages/theme/page_palette.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::pages {

using namespace zov::uikit;

namespace {

double DecimalOf(const CControlUI* control) {
  return control != nullptr ? std::strtod(control->GetText().c_str(), nullptr) : 0;
}

int64_t IntegerOf(const CControlUI* control) {
  return control != nullptr ? std::strtoll(control->GetText().c_str(), nullptr, 10) : 0;
}

}  // namespace

void EscrowPageController::SetEscrowOrderSender(EscrowOrderSender sender) {
  escrow_sender_ = std::move(sender);
}

void EscrowPageController::UpdateEscrowOrderHint() {
  auto* hint = dynamic_cast<CLabelUI*>(Find("te.order.hint"));
  if (hint == nullptr) return;
  hint->SetText(ticket_.side == 1 ? fmt::format("卖出 · 可卖 {}", ticket_.sellable)
                                  : fmt::format("买入 · 可用 {:.2f}", ticket_.funds));
  hint->SetTextColor(CurrentPagePalette().MutedTextColor);
  const double price = DecimalOf(Find("te.order.price"));
  const bool priced = price > 0.0001;
  if (CControlUI* buy = Find("te.order.buy"))
    buy->SetText(priced ? fmt::format("{:.2f} 买入", price) : "买入");
  if (CControlUI* sell = Find("te.order.sell"))
    sell->SetText(priced ? fmt::format("{:.2f} 卖出", price) : "卖出");
}

void EscrowPageController::FillEscrowOrderQuantity() {
  CControlUI* quantity = Find("te.order.qty");
  CControlUI* price = Find("te.order.price");
  if (quantity != nullptr && (ticket_.side == 1 || price != nullptr)) {
    if (auto lots = EscrowFractionQuantity(ticket_, DecimalOf(price)))
      quantity->SetText(fmt::format("{}", *lots));
  }
  UpdateEscrowOrderHint();
}

void EscrowPageController::SetEscrowOrderSide(int side) {
  ticket_.side = side == 1 ? 1 : 0;
  FillEscrowOrderQuantity();
}

void EscrowPageController::SetEscrowOrderDivisor(int divisor) {
  if (divisor < 1 || divisor > 6) return;
  ticket_.fraction = divisor;
  FillEscrowOrderQuantity();
}

void EscrowPageController::StepEscrowOrderQuantity(int delta) {
  CControlUI* quantity = Find("te.order.qty");
  if (quantity == nullptr) return;
  quantity->SetText(fmt::format("{}", StepLotQuantity(IntegerOf(quantity), delta)));
  UpdateEscrowOrderHint();
}

void EscrowPageController::StepEscrowOrderPrice(int delta) {
  CControlUI* price = Find("te.order.price");
  if (price == nullptr) return;
  price->SetText(fmt::format("{:.2f}", StepTicketPrice(DecimalOf(price), delta)));
  if (ticket_.side == 1) {
    UpdateEscrowOrderHint();
  } else {
    FillEscrowOrderQuantity();
  }
}

void EscrowPageController::OnEscrowPositionClicked(CControlUI* sender, WPARAM item_index) {
  CListUI* list = nullptr;
  std::vector<CControlUI*> path;  // from the sender up to the list
  for (CControlUI* walk = sender; walk != nullptr; walk = walk->GetParent()) {
    if (walk->GetName() == "list.tradeescrow.positions") {
      list = dynamic_cast<CListUI*>(walk);
      break;
    }
    path.push_back(walk);
  }
  if (list == nullptr) return;
  CControlUI* row = nullptr;
  for (auto it = path.rbegin(); it != path.rend() && row == nullptr; ++it) {
    if (list->GetItemIndex(*it) >= 0) row = *it;
  }
  if (row == nullptr && path.empty()) {
    const int index = static_cast<int>(static_cast<intptr_t>(item_index));
    row = list->GetItemAt(index >= 0 ? index : list->GetCurSel());
  }
  auto* cells = dynamic_cast<CContainerUI*>(row);
  if (cells == nullptr || cells->GetCount() <= 5) return;
  const std::string code = cells->GetItemAt(0)->GetText();
  if (code.empty()) return;
  const int64_t sellable = static_cast<int64_t>(DecimalOf(cells->GetItemAt(4)));
  const double price = DecimalOf(cells->GetItemAt(5));
  ticket_.symbol = code;
  ticket_.sellable = sellable < 1 ? 0 : sellable;
  ticket_.side = 1;
  if (CControlUI* symbol = Find("te.order.symbol")) symbol->SetText(code);
  if (auto* name = dynamic_cast<CLabelUI*>(Find("te.order.name"))) {
    name->SetText(cells->GetItemAt(1)->GetText());
    name->SetTextColor(CurrentPagePalette().AccentColor);
  }
  if (CControlUI* price_edit = Find("te.order.price"); price_edit != nullptr && price > 0) {
    price_edit->SetText(fmt::format("{:.2f}", price));
  }
  if (auto* sell = dynamic_cast<COptionUI*>(Find("te.order.side.sell"))) sell->Selected(true, true);
  FillEscrowOrderQuantity();
}

void EscrowPageController::SubmitEscrowOrder(bool sell) {
  ticket_.side = sell ? 1 : 0;
  ticket_.investor_id = state_.trade_investor_id;  // the investor list's selection
  if (ticket_.investor_id <= 0) {
    frame_.ShowToast(0, "下单", "请先选择远程投资人");
    return;
  }
  CControlUI* symbol = Find("te.order.symbol");
  CControlUI* price_edit = Find("te.order.price");
  CControlUI* quantity_edit = Find("te.order.qty");
  if (symbol == nullptr || price_edit == nullptr || quantity_edit == nullptr) return;
  const std::string code = NormalizeEscrowSymbol(std::string(zov::Trim(symbol->GetText(), zov::kBlanks)));
  const double price = DecimalOf(price_edit);
  const int64_t quantity = IntegerOf(quantity_edit);
  if (auto refusal = CheckEscrowOrder(ticket_, code, price, quantity)) {
    frame_.ShowToast(refusal->kind, "下单", refusal->text);
    return;
  }
  int code_out = -1;
  std::string message;
  int order_id = 0;
  bool sent = false;
  if (escrow_sender_) {
    sent = escrow_sender_(ticket_.investor_id, code, price, static_cast<int>(quantity), ticket_.side,
                          code_out, message, &order_id);
  } else {
    sent = CTradingCenterClient::Instance()->SubmitQuickOrder(ticket_.investor_id, code, price,
                                                              static_cast<int>(quantity), ticket_.side,
                                                              code_out, message, &order_id);
  }
  if (sent && code_out == 0) {
    frame_.ShowToast(1, "委托已提交",
                     EscrowOrderSubmittedText(sell, code, price, quantity, order_id, message));
  } else {
    frame_.ShowToast(2, "下单", message.empty() ? "委托失败，请稍后重试" : message);
  }
}

}  // namespace quorvel::pages
