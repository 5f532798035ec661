/*
 * Process-wide access to the trading service for quick orders, cancellations and account
 * synchronisation. Each request takes a snapshot of the current link and makes one call with it,
 * so the link can be replaced while calls are running. The methods return true only when the
 * service was reached and, where its reply is checked for a code, that code is 0.
 */
#include "net/trading_center_client.h"

#include "checked_call.h"
#include "detail/service_links.h"
#include "net/call_options.h"
#include "net/channels.h"

using quorvel::net::kTradingCenterNotConnected;
using quorvel::net::QuickOrderStatusText;

using quorvel::net::detail::CallTexts;
using quorvel::net::detail::CheckedCall;
using quorvel::net::detail::CodedCall;
using Stub = strategy::StrategyService::StubInterface;

// Returns string literals, so the pointer stays valid for the whole run and must not be freed.
// Unknown codes give "--".
const char* quorvel::net::QuickOrderStatusText(int status) {
  switch (status) {
    case 1:
      return "已报";
    case 2:
      return "部分成交";
    case 3:
      return "全部成交";
    case 4:
      return "撤单中";
    case 5:
      return "已撤";
    case 6:
      return "废单";
    default:
      return "--";
  }
}

std::shared_ptr<CTradingCenterClient> CTradingCenterClient::Instance() {
  static const std::shared_ptr<CTradingCenterClient> instance = std::make_shared<CTradingCenterClient>();
  return instance;
}

CTradingCenterClient::CTradingCenterClient()
    : call_timeout_ms_(quorvel::net::timeouts::kDefaultCall.count()),
      sync_timeout_ms_(quorvel::net::timeouts::kSyncAccount.count()) {}
CTradingCenterClient::~CTradingCenterClient() = default;

void CTradingCenterClient::Connect(const std::string& target) {
  ConnectChannel(CreateServiceChannel(target), target);
}

void CTradingCenterClient::ConnectChannel(std::shared_ptr<grpc::Channel> channel, std::string address) {
  quorvel::net::detail::ConnectLink<strategy::StrategyService>(*this, std::move(channel), std::move(address));
}

void CTradingCenterClient::InstallLink(std::shared_ptr<const Link> link) {
  std::lock_guard lock(mutex_);
  link_ = std::move(link);
}

// Copies the shared pointer under the lock. A caller keeps its link alive until its call ends,
// even if InstallLink swaps in another one. A link without a stub counts as not connected and
// comes back as null.
std::shared_ptr<const CTradingCenterClient::Link> CTradingCenterClient::Snapshot() const {
  std::lock_guard lock(mutex_);
  return link_ && link_->stub ? link_ : nullptr;
}

bool CTradingCenterClient::IsConnected() const {
  return Snapshot() != nullptr;
}

bool CTradingCenterClient::SubmitQuickOrder(int investor_id, const std::string& symbol, double price,
                                            int volume, int buy_sell, int& code, std::string& message,
                                            int* order_id) {
  strategy::SubmitQuickOrderReq req;
  req.set_investor_id(investor_id);
  req.set_symbol(symbol);
  req.set_price(price);
  req.set_volume(volume);
  req.set_buy_sell(buy_sell);
  auto rsp = CodedCall(Snapshot(), &Stub::SubmitQuickOrder, req, call_timeout_ms_, code, message,
                       kTradingCenterNotConnected);
  if (!rsp) return false;
  // The caller's order_id is written only for an accepted order; it may be null when the id is not
  // wanted.
  if (code == 0 && order_id) *order_id = rsp->order_id();
  return code == 0;
}

bool CTradingCenterClient::CancelOrder(int strategy_id, int order_id, const std::string& symbol, int& code,
                                       std::string& message) {
  strategy::CancelOrderReq req;
  req.set_strategy_id(strategy_id);
  req.set_order_id(order_id);
  req.set_symbol(symbol);
  auto rsp = CodedCall(Snapshot(), &Stub::CancelOrder, req, call_timeout_ms_, code, message,
                       kTradingCenterNotConnected);
  if (!rsp) return false;
  return code == 0;
}

bool CTradingCenterClient::GetQuickOrders(int investor_id, std::vector<QuickOrderRow>& rows) {
  // Cleared before the call, so rows from an earlier query never survive a failure. The return
  // value separates a failed call from an investor without orders.
  rows.clear();
  strategy::GetQuickOrdersReq req;
  req.set_investor_id(investor_id);
  std::string unused_error;  // an empty list says it
  auto rsp = CheckedCall(Snapshot(), &Stub::GetQuickOrders, req, call_timeout_ms_, unused_error, CallTexts{});
  if (!rsp) return false;
  rows.reserve(rsp->orders_size());
  for (const auto& o : rsp->orders()) {
    rows.push_back(
        {QuickOrderStatusText(o.status()), o.buy_sell(), o.volume(), o.price(), o.symbol(), o.order_id()});
  }
  return true;
}

bool CTradingCenterClient::RequestInvestorSyncAccount(int strategy_id, const std::string& apikey, int& code,
                                                      std::string& message, int* synced) {
  strategy::RequestInvestorSyncAccountReq req;
  req.set_strategy_id(strategy_id);
  req.set_apikey(apikey);
  // Runs under its own timeout, not the one the other calls share.
  auto rsp = CodedCall(Snapshot(), &Stub::RequestInvestorSyncAccount, req, sync_timeout_ms_, code, message,
                       kTradingCenterNotConnected);
  if (!rsp) return false;
  // Set for every reply, including one whose code reports an error, so the caller should check the
  // return value first.
  if (synced) *synced = rsp->synced_positions();
  if (code == 0) {
    // Text from the service takes precedence. With an empty message and 3 synced positions the
    // user sees "同步成功：持仓 3 条".
    if (message.empty()) message = "同步成功：持仓 " + std::to_string(rsp->synced_positions()) + " 条";
    return true;
  }
  if (message.empty()) message = "交易中心返回错误码 " + std::to_string(code);
  return false;
}
