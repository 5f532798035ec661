#pragma once
// The trade-escrow page: the investor list with start, stop and deletion, the
// account snapshot of the selected remote investor, its investor log and the
// page's order ticket. It owns this state; the strategy pages route the main
// window's escrow messages to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mainframe/page_controllers.h"
#include "pages/escrow/escrow_services.h"
#include "pages/escrow/escrow_ticket.h"
#include "zov/uikit/ui_types.h"

namespace zov::uikit {
class CControlUI;
struct TNotifyUI;
}  // namespace zov::uikit

namespace quorvel::mainframe {
class CMainFrame;
}

namespace quorvel::pages {

struct PageState;
class IPushChannels;

class EscrowPageController final : public quorvel::mainframe::IEscrowPage {
 public:
  // `state`: the pages' shared state (the selected investor and the snapshot
  // account live there); `channels`: where the page's subscriptions go.
  EscrowPageController(quorvel::mainframe::CMainFrame& frame, PageState& state, IPushChannels& channels);
  ~EscrowPageController() override;

  // ---- the investor list
  void FillTradeEscrowList() override;
  void StyleTradeEscrowList();
  void StyleTradeEscrowRowButton(zov::uikit::CControlUI* button, bool is_delete);
  // The snapshot panel, investor log and order ticket in the current skin.
  void StyleTradeEscrowPanel();
  // The row buttons; the button's parent is the row.
  void StartTradeInvestor(zov::uikit::CControlUI* button) override;
  void StopTradeInvestor(zov::uikit::CControlUI* button) override;
  void DeleteTradeInvestor(zov::uikit::CControlUI* button) override;
  void MarkInvestorStopped(int32_t investor_id, const std::string& reason) override;
  // "btn.create.tradeescrow" and the edit button or a row's double click.
  void CreateTradeInvestor() override;
  void EditTradeInvestor(int32_t investor_id) override;
  void OnEscrowRowDoubleClick(zov::uikit::TNotifyUI& msg);
  // Runs the investor dialog (`editing` null: a new investor) and returns its
  // result; the default is the modal CCreateTradeescrowDialog.
  using InvestorDialogRunner =
      std::function<int(const char* title, const T_TradeInvestor* editing, zov::uikit::HWND owner)>;
  void SetInvestorDialogRunner(InvestorDialogRunner runner) { investor_dialog_ = std::move(runner); }
  // The selected row of "list.tradeescrow": its log, snapshot and ticket investor.
  void SelectEscrowRow() override;
  // The centre and launcher calls (default: the centre client, no launcher).
  void SetEscrowServices(std::unique_ptr<IEscrowServices> services);

  // ---- the account snapshot panel
  std::string TradeEscrowAccountId() override;
  // has_data 0: clears the panel. Older snapshots than the shown one are dropped.
  void ApplyLiveAccountSnapshot(int has_data, const std::string& snapshot_json) override;
  // A remote investor with a live snapshot was selected: its account's channel.
  void WatchSnapshotAccount(const std::string& account, int32_t investor_id);
  // Any other investor: no channel, the panel hidden and cleared.
  void UnwatchSnapshotAccount();
  // The account-snapshot subscription (the investor list sets it).
  void SetSnapshotAccount(const std::string& account, int32_t investor_id);
  // Leaving the page drops the snapshot's channel and the selected investor.
  void LeavePage();
  void ShowTradeEscrowSnapshot(bool visible);
  void ResetSnapshotValueLabels();
  bool snapshot_has_data() const { return snapshot_has_data_; }
  const std::string& snapshot_json() const { return snapshot_json_; }

  // ---- the investor log
  // Follows the investor's log channel and loads its stored lines.
  void OpenInvestorLogView(int32_t investor_id);
  void AppendInvestorLog(const std::shared_ptr<quorvel::net::T_UpdateStrategyLog>& record) override;
  bool AppendStoredInvestorLogs(int32_t investor_id,
                                const std::vector<std::shared_ptr<stStrategyLog>>& logs) override;
  int32_t log_investor() const { return log_investor_; }

  // ---- the order ticket (the click chain calls these through its seam)
  void SubmitEscrowOrder(bool sell) override;
  // 0 buy, 1 sell; the quantity follows.
  void SetEscrowOrderSide(int side) override;
  // One n-th (1..6) of the funds or of the sellable shares.
  void SetEscrowOrderDivisor(int divisor) override;
  void StepEscrowOrderQuantity(int delta) override;
  void StepEscrowOrderPrice(int delta) override;
  void OnEscrowPositionClicked(zov::uikit::CControlUI* sender, zov::uikit::WPARAM item_index) override;
  void FillEscrowOrderQuantity();
  void UpdateEscrowOrderHint();
  // How a quick order is sent (default: the trading centre client).
  using EscrowOrderSender =
      std::function<bool(int investor_id, const std::string& symbol, double price, int volume, int buy_sell,
                         int& code, std::string& message, int* order_id)>;
  void SetEscrowOrderSender(EscrowOrderSender sender);
  EscrowTicketState& escrow_ticket() { return ticket_; }

 private:
  IEscrowServices& EscrowServices();
  int RunInvestorDialog(const char* title, const T_TradeInvestor* editing, zov::uikit::HWND owner);
  zov::uikit::CControlUI* Find(std::string_view name) const;
  zov::uikit::HWND Window() const;

  quorvel::mainframe::CMainFrame& frame_;
  PageState& state_;
  IPushChannels& channels_;
  EscrowTicketState ticket_;
  EscrowOrderSender escrow_sender_;
  InvestorDialogRunner investor_dialog_;
  // The last applied account snapshot.
  double last_snapshot_time_ = 0;
  bool snapshot_has_data_ = false;
  std::string snapshot_json_;
  int32_t log_investor_ = 0;  // whose "investorlog.{}" channel is held
  std::unique_ptr<IEscrowServices> escrow_services_;
};

}  // namespace quorvel::pages
