// The trade-escrow investor list: rows from the strategy centre, start and
// stop with the local gateway, status pushes, deletion asked of the centre
// first, and what a selection sets off (log, snapshot, ticket).

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <set>

#include "app/dialog_kit/ui_language.h"
#include "app/setting_keys.h"
#include "app/shell/trade_escrow_dialog.h"
#include "mainframe/main_frame.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/strategy_center_client.h"
#include "pages/escrow/escrow_page_controller.h"
#include "pages/escrow/escrow_services.h"
#include "pages/frame/page_state.h"
#include "pages/frame/push_channels.h"
#include "pages/theme/page_palette.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::pages {

using quorvel::net::TradeInvestorPtr;

using namespace zov::uikit;

namespace {

constexpr const char* kEscrowList = "list.tradeescrow";
constexpr uint32_t kLightMutedText = 0xFF5F6673;

// Joins two back ends behind one interface: listing and deleting go to the strategy centre, while
// starting and stopping go to the local gateway launcher. The launcher may be null, and each
// method that uses it has to cope with that.
class CentreEscrowServices final : public IEscrowServices {
 public:
  explicit CentreEscrowServices(std::shared_ptr<ILocalGatewayControl> gateways)
      : gateways_(std::move(gateways)) {}
  void QueryTradeInvestorList(int user_id, std::vector<TradeInvestorPtr>& list) override {
    CStrategyCenterClient::Instance()->QueryTradeInvestorList(user_id, list);
  }
  bool DeleteTradeInvestor(int user_id, int investor_id, std::string& error) override {
    if (CStrategyCenterClient::Instance()->DeleteTradeInvestor(user_id, investor_id)) return true;
    // The centre's client answers with a bare yes or no, so the text shown to the user is fixed
    // here.
    error = "删除投资人失败";
    return false;
  }
  bool StartLocalGateway(const T_TradeInvestor& investor, std::string& message) override {
    // An investor that needs no local gateway counts as started, so StartTradeInvestor carries on
    // and posts the start to the worker. The null launcher is therefore an error just for
    // investors that do need it.
    if (!LocalLaunchApplies(investor)) return true;
    if (!gateways_) {
      message = "本地网关启动器未就绪";
      return false;
    }
    return gateways_->Start(investor, message);
  }
  void StopLocalGatewayAsync(const T_TradeInvestor& investor, bool remove_config) override {
    // Without a launcher this is a silent no-op.
    if (gateways_) gateways_->StopAsync(investor, remove_config);
  }

 private:
  std::shared_ptr<ILocalGatewayControl> gateways_;
};

bool IsLight(const PagePalette& palette) {
  return IsLightSkin(palette);
}

uint32_t StoppedColour(const PagePalette& palette) {
  return IsLight(palette) ? kLightMutedText : palette.SecondaryTextColor;
}

int32_t RowInvestorId(CControlUI* row) {
  auto* cells = dynamic_cast<CContainerUI*>(row);
  if (cells == nullptr || cells->GetCount() == 0) return 0;
  // The id is parsed back from the text of the first cell, so that column must stay the id. A row
  // without cells gives 0, which callers treat as "no investor".
  return quorvel::app::ParseLenientInt(cells->GetItemAt(0)->GetText());
}

TradeInvestorPtr LookUpInvestor(int32_t investor_id) {
  auto context = T_UserContext::Instance();
  // The lock covers the lookup and is gone when the caller gets the pointer, so callers can go on
  // to CurrentUserId, which takes the same mutex.
  std::lock_guard lock(context->mutex);
  auto it = context->trade_investors.find(investor_id);
  return it != context->trade_investors.end() ? it->second : nullptr;
}

int32_t CurrentUserId() {
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  return context->user_id;
}

}  // namespace

bool LocalLaunchApplies(const T_TradeInvestor& investor) {
  // Both conditions must hold, and the texts are compared exactly: "local" with "ctp" qualifies,
  // while "remote" with "ctp" or "local" with an unlisted gateway does not.
  if (investor.remote_local != "local") return false;
  for (const char* kind : {"qmt", "dfcf", "mt5", "sp", "ctp"}) {
    if (investor.gateway == kind) return true;
  }
  return false;
}

std::unique_ptr<IEscrowServices> MakeCentreEscrowServices(std::shared_ptr<ILocalGatewayControl> gateways) {
  return std::make_unique<CentreEscrowServices>(std::move(gateways));
}

EscrowPageController::EscrowPageController(quorvel::mainframe::CMainFrame& frame, PageState& state,
                                           IPushChannels& channels)
    : frame_(frame), state_(state), channels_(channels) {}

EscrowPageController::~EscrowPageController() = default;

CControlUI* EscrowPageController::Find(std::string_view name) const {
  return frame_.paint_manager().FindControl(name);
}

HWND EscrowPageController::Window() const {
  return frame_.GetHWND();
}

void EscrowPageController::SetSnapshotAccount(const std::string& account, int32_t investor_id) {
  // At most one account's snapshots are followed through this method. When the account is
  // unchanged, just the investor id is updated and the subscription is left alone.
  if (account == state_.snapshot_account) {
    state_.trade_investor_id = investor_id;
    return;
  }
  // The old channel is dropped before the state is overwritten, because its name is built from the
  // old account. An empty new account ends the old subscription and starts none.
  if (!state_.snapshot_account.empty()) channels_.Unsubscribe("accountsnapshot." + state_.snapshot_account);
  state_.snapshot_account = account;
  state_.trade_investor_id = investor_id;
  if (!account.empty()) channels_.Subscribe("accountsnapshot." + account);
}

void EscrowPageController::LeavePage() {
  if (state_.snapshot_account.empty()) return;
  channels_.Unsubscribe("accountsnapshot." + state_.snapshot_account);
  // Clearing the account is what lets a later visit subscribe again; if it stayed,
  // SetSnapshotAccount would take the same account as already followed and return early.
  state_.snapshot_account.clear();
  state_.trade_investor_id = 0;
}

void EscrowPageController::SetEscrowServices(std::unique_ptr<IEscrowServices> services) {
  escrow_services_ = std::move(services);
}

IEscrowServices& EscrowPageController::EscrowServices() {
  // The default is built on first use and has no gateway launcher, so starting a local gateway
  // through it fails with a message. SetEscrowServices replaces the object, so the returned
  // reference should not be kept.
  if (!escrow_services_) escrow_services_ = MakeCentreEscrowServices(nullptr);
  return *escrow_services_;
}

void EscrowPageController::StyleTradeEscrowRowButton(CControlUI* control, bool is_delete) {
  auto* button = dynamic_cast<CButtonUI*>(control);
  if (button == nullptr) return;
  const PagePalette palette = CurrentPagePalette();
  const bool light = IsLight(palette);
  button->SetBkColor(0);
  if (is_delete) {
    button->SetTextColor(light ? 0xFFC4383D : 0xFFD9534F);
    button->SetHotBkColor(light ? 0xFFFFF1F0 : 0xFFD9534F);
    button->SetHotTextColor(light ? 0xFFC4383D : 0xFFFFFFFF);
  } else if (button->GetName() == "btn.tradeescrow.start" || button->GetName() == "btn.tradeescrow.edit") {
    button->SetTextColor(palette.AccentColor);
    button->SetHotBkColor(light ? palette.HoverBackground : 0);
    button->SetHotTextColor(palette.AccentColor);
  } else {
    button->SetTextColor(light ? 0xFF4B5563 : palette.TextColor);
    button->SetHotBkColor(light ? palette.HoverBackground : 0);
    button->SetHotTextColor(palette.AccentColor);
  }
}

void EscrowPageController::FillTradeEscrowList() {
  auto* list = dynamic_cast<CListUI*>(Find(kEscrowList));
  if (list == nullptr) return;
  list->RemoveAll();
  std::vector<TradeInvestorPtr> investors;
  // The query runs after the old rows are gone, so an empty answer leaves an empty list.
  EscrowServices().QueryTradeInvestorList(CurrentUserId(), investors);
  for (const TradeInvestorPtr& investor : investors) {
    if (!investor) continue;
    // Each listed investor gets its own status channel, whether it is running or not, so news
    // about a stopped one can arrive too.
    channels_.Subscribe(fmt::format("investorstatus.{}", investor->investor_id));
    auto* row = new CListHBoxElementUI();
    row->SetFixedHeight(30);
    auto add_label = [&](const std::string& text, int width) {
      auto* label = new CLabelUI();
      label->SetText(text);
      label->SetFixedWidth(width);
      // Account texts (an AppID, a broker name) can be longer than a cell:
      // they end with "…" and the kit shows a cut text whole as the hover tip.
      label->SetTextStyle(DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
      row->Add(label);
      return label;
    };
    auto add_button = [&](const char* name, const char* caption, int width) {
      auto* button = new CButtonUI();
      button->SetName(name);
      quorvel::app::SetI18nText(button, caption);
      button->SetFixedWidth(width);
      row->Add(button);
      return button;
    };
    const bool running = investor->status != 0;
    // The order of these cells is a contract, as other methods read them by index: 0 is the id, 3
    // the account, 8 the gateway, 9 local or remote, 10 the status and 11 the start or stop
    // button. A new column in between would shift those indexes.
    add_label(fmt::format("{}", investor->investor_id), 100);
    add_label(investor->broker_id, 100);
    add_label(investor->broker_name, 100);
    add_label(investor->trade_account, 100);
    add_label("******", 100);  // the trading password is never shown
    add_label(investor->app_id, 100);
    add_label("******", 100);  // nor the authentication code
    add_label(investor->app_name, 100);
    add_label(investor->gateway, 100);
    add_label(investor->remote_local, 80);
    CLabelUI* status = add_label("", 100);
    // A gateway that cannot log in says why (cut with "…", whole as the hover tip).
    const std::string& reason = investor->status_message;
    // Running wins over any leftover reason, and a stopped investor shows its reason if there is
    // one. A status of 2 with a reason therefore still reads as running.
    quorvel::app::SetI18nText(status, running          ? std::string_view("运行中")
                                      : reason.empty() ? std::string_view("已停止")
                                                       : std::string_view(reason));
    CButtonUI* run = running ? add_button("btn.tradeescrow.stop", "停止", 100)
                             : add_button("btn.tradeescrow.start", "启动", 100);
    CButtonUI* edit = add_button("btn.tradeescrow.edit", "修改", 50);
    edit->SetToolTip(quorvel::app::CUiLanguageManager::Instance().Translate("修改该投资人，也可双击这一行"));
    add_button("btn.tradeescrow.delete", "删除", 100);
    // The record remembers its controls so that MarkInvestorStopped can reach them without a
    // search. A refill builds new controls, so these links have to be renewed for each row.
    investor->row_status_label = status;
    investor->row_start_button = run;
    investor->row = row;
    list->Add(row);
  }
  // Colouring walks the finished list and tells the cells apart by position, so it comes after the
  // last row is added.
  StyleTradeEscrowList();
}

void EscrowPageController::StyleTradeEscrowList() {
  auto* list = dynamic_cast<CListUI*>(Find(kEscrowList));
  if (list == nullptr) return;
  const PagePalette palette = CurrentPagePalette();
  const bool light = IsLight(palette);
  // Only colours change in this pass, so it can be repeated, for instance after a change of skin,
  // without another query to the centre.
  for (int r = 0; r < list->GetCount(); ++r) {
    auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(r));
    if (row == nullptr) continue;
    for (int c = 0; c < row->GetCount(); ++c) {
      CControlUI* cell = row->GetItemAt(c);
      if (dynamic_cast<CButtonUI*>(cell) != nullptr) {
        StyleTradeEscrowRowButton(cell, cell->GetName() == "btn.tradeescrow.delete");
        continue;
      }
      auto* label = dynamic_cast<CLabelUI*>(cell);
      if (label == nullptr) continue;
      uint32_t colour = palette.TextColor;
      if (c == 10) {
        // The record's state, not the shown (perhaps translated) text, decides.
        const TradeInvestorPtr investor = LookUpInvestor(RowInvestorId(row));
        colour = investor && investor->status != 0 ? palette.RiseColor : StoppedColour(palette);
      } else if (c == 0 || c == 1 || c == 4 || c == 8 || c == 9) {
        // The id, broker id, masked password, gateway and local or remote cells are toned down.
        // The app id and the masked code get a middle tone on a light skin, and the remaining
        // labels keep the full text colour.
        colour = StoppedColour(palette);
      } else if (c == 5 || c == 6) {
        colour = light ? 0xFF4B5563 : palette.TextColor;
      }
      label->SetTextColor(colour);
    }
  }
  list->Invalidate();
}

void EscrowPageController::StartTradeInvestor(CControlUI* button) {
  if (button == nullptr) return;
  CControlUI* row = button->GetParent();
  const TradeInvestorPtr investor = LookUpInvestor(RowInvestorId(row));
  if (!investor) return;
  std::string message;
  // The local gateway comes first because it can refuse. On a refusal the row, the status and the
  // worker are left untouched, and a box appears only if there is a message to show.
  if (!EscrowServices().StartLocalGateway(*investor, message)) {
    if (!message.empty())
      MessageBoxService().Show(Window(), message, "本地启动交易网关", MB_OK | MB_ICONWARNING);
    return;
  }
  // The same button changes role by its new name, and the status becomes 1 before the worker has
  // been asked. An investor that is already running keeps its status value.
  if (investor->status == 0) {
    quorvel::app::SetI18nText(button, "停止");
    button->SetName("btn.tradeescrow.stop");
    investor->status = 1;
  }
  channels_.Subscribe(fmt::format("investorstatus.{}", investor->investor_id));
  auto* cells = dynamic_cast<CContainerUI*>(row);
  CControlUI* status = cells != nullptr && cells->GetCount() > 10 ? cells->GetItemAt(10) : nullptr;
  // The links are set again from the clicked row, so a later status push finds these very
  // controls.
  investor->row_status_label = status;
  investor->row_start_button = button;
  investor->row = row;
  if (frame_.state().worker)
    frame_.state().worker->PostStartupTradeInvestor(CurrentUserId(), investor->investor_id);
  if (auto* label = dynamic_cast<CLabelUI*>(status)) {
    quorvel::app::SetI18nText(label, "运行中");
    label->SetTextColor(CurrentPagePalette().RiseColor);
  }
  // Styling comes last because it depends on the name given above: the button is now coloured as a
  // stop button.
  StyleTradeEscrowRowButton(button, false);
}

void EscrowPageController::StopTradeInvestor(CControlUI* button) {
  if (button == nullptr) return;
  CControlUI* row = button->GetParent();
  const TradeInvestorPtr investor = LookUpInvestor(RowInvestorId(row));
  if (!investor) return;
  // Any non-zero state is running, also one the service reported as 2.
  if (investor->status != 0) {
    quorvel::app::SetI18nText(button, "启动");
    button->SetName("btn.tradeescrow.start");
    investor->status = 0;
  }
  if (frame_.state().worker)
    frame_.state().worker->PostStopTradeInvestor(CurrentUserId(), investor->investor_id);
  // The false keeps the gateway's configuration so that the investor can be started again;
  // DeleteTradeInvestor passes true instead.
  EscrowServices().StopLocalGatewayAsync(*investor, false);
  auto* cells = dynamic_cast<CContainerUI*>(row);
  if (auto* label = dynamic_cast<CLabelUI*>(cells != nullptr && cells->GetCount() > 10 ? cells->GetItemAt(10)
                                                                                       : nullptr)) {
    quorvel::app::SetI18nText(label, "已停止");
    label->SetTextColor(StoppedColour(CurrentPagePalette()));
  }
  StyleTradeEscrowRowButton(button, false);
}

void EscrowPageController::DeleteTradeInvestor(CControlUI* button) {
  if (button == nullptr) return;
  const TradeInvestorPtr investor = LookUpInvestor(RowInvestorId(button->GetParent()));
  if (!investor) {
    // A row whose record is gone is out of date, so the list is fetched again and nothing is asked
    // or deleted.
    FillTradeEscrowList();
    return;
  }
  if (!quorvel::mainframe::ConfirmBox(Window(), "确认删除", "确定要删除当前选中的投资人吗？", "删除")) return;
  // The centre first: a refusal keeps the row and a running gateway.
  std::string error;
  if (!EscrowServices().DeleteTradeInvestor(CurrentUserId(), investor->investor_id, error)) {
    frame_.ShowToast(2, "删除投资人", error.empty() ? "删除投资人失败" : error);
    return;
  }
  // The pointer taken at the start still supplies the details for the shutdown, although the
  // centre has already deleted the investor. The refill then removes the row.
  EscrowServices().StopLocalGatewayAsync(*investor, true);
  FillTradeEscrowList();
}

// Brings the row and the record to "stopped" for an investor known by its id, not by a clicked
// button. An id without a record is ignored. The reason may be empty, which means an ordinary
// stop.
void EscrowPageController::MarkInvestorStopped(int32_t investor_id, const std::string& reason) {
  const TradeInvestorPtr investor = LookUpInvestor(investor_id);
  if (!investor) return;
  auto* status = static_cast<CControlUI*>(investor->row_status_label);
  auto* button = static_cast<CControlUI*>(investor->row_start_button);
  // If either link is missing, the row is searched for by its id and both links are stored, so the
  // next call can skip the search. Rows need at least twelve cells, as cells 10 and 11 are read.
  if (status == nullptr || button == nullptr) {
    if (auto* list = dynamic_cast<CListUI*>(Find(kEscrowList))) {
      for (int r = 0; r < list->GetCount(); ++r) {
        auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(r));
        if (row == nullptr || row->GetCount() <= 11 || RowInvestorId(row) != investor_id) continue;
        status = row->GetItemAt(10);
        button = row->GetItemAt(11);
        investor->row = row;
        investor->row_status_label = status;
        investor->row_start_button = button;
        break;
      }
    }
  }
  // A reason is news even for a row already stopped: a gateway that fails its
  // login within the launcher's watch is stopped before the centre says why.
  if (status == nullptr || (investor->status == 0 && reason.empty())) return;
  if (button != nullptr) {
    // The order is caption, name, then style, since the style is picked by the name.
    quorvel::app::SetI18nText(button, "启动");
    button->SetName("btn.tradeescrow.start");
    StyleTradeEscrowRowButton(button, false);
  }
  quorvel::app::SetI18nText(status, reason.empty() ? std::string_view("已停止") : std::string_view(reason));
  if (auto* label = dynamic_cast<CLabelUI*>(status)) label->SetTextColor(StoppedColour(CurrentPagePalette()));
  investor->status = 0;
  // An empty reason is stored as well and so wipes an older one, which keeps the record in step
  // with the text just put in the row.
  investor->status_message = reason;
}

int EscrowPageController::RunInvestorDialog(const char* title, const T_TradeInvestor* editing, HWND owner) {
  // An injected dialog function, when set, takes the place of the real dialog and its result is
  // passed on unchanged. Both callers treat 1 as saved; a dialog that could not be created returns
  // 0, which they handle like a cancel.
  if (investor_dialog_) return investor_dialog_(title, editing, owner);
  quorvel::app::CCreateTradeescrowDialog dialog;
  // The investor's values are handed over before the window is created. A null pointer means a new
  // investor and leaves the dialog without any.
  if (editing != nullptr) dialog.SetEditInvestor(*editing);
  if (!dialog.CreateDialog(title, owner)) return 0;
  return static_cast<int>(dialog.ShowModal());
}

void EscrowPageController::CreateTradeInvestor() {
  // The ids are noted before the dialog opens, because the refill below replaces the rows and the
  // comparison needs the earlier state.
  std::set<int32_t> known;
  auto* list = dynamic_cast<CListUI*>(Find(kEscrowList));
  for (int i = 0; list != nullptr && i < list->GetCount(); ++i)
    known.insert(RowInvestorId(list->GetItemAt(i)));
  const int result = RunInvestorDialog("创建交易托管", nullptr, nullptr);
  // The refill happens after a cancel too; only the selection of the new row depends on the
  // result.
  FillTradeEscrowList();
  if (result != 1 || list == nullptr) return;
  // The new investor is the row whose id was not listed before.
  int newest = -1;
  int32_t newest_id = 0;
  // With 3 and 5 known and 3, 5 and 8 listed now, 8 is selected. If several ids are new, the
  // largest wins, and rows without a readable id stay out because the search starts from 0.
  for (int i = 0; i < list->GetCount(); ++i) {
    const int32_t id = RowInvestorId(list->GetItemAt(i));
    if (id > newest_id && known.count(id) == 0) {
      newest_id = id;
      newest = i;
    }
  }
  if (newest < 0) return;
  list->SelectItem(newest, false, true);
  list->EnsureVisible(newest);
}

void EscrowPageController::EditTradeInvestor(int32_t investor_id) {
  // RowInvestorId gives 0 for a row it cannot read, and that case ends quietly. A positive id
  // without a record is worth a message.
  if (investor_id <= 0) return;
  const TradeInvestorPtr investor = LookUpInvestor(investor_id);
  if (!investor) {
    MessageBoxService().Show(Window(), "未找到该投资人", "修改交易托管", MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (RunInvestorDialog("修改交易托管", investor.get(), Window()) == 1) FillTradeEscrowList();
}

void EscrowPageController::OnEscrowRowDoubleClick(TNotifyUI& msg) {
  auto* list = dynamic_cast<CListUI*>(Find(kEscrowList));
  if (list == nullptr || msg.pSender == nullptr) return;
  int index = -1;
  // The event can come from two kinds of sender. The list passes the item number in wParam, where
  // a negative number falls back to the current selection; for any other control the list itself
  // is asked which row it belongs to.
  if (msg.pSender == list) {
    const int item = static_cast<int>(static_cast<intptr_t>(msg.wParam));
    index = item >= 0 ? item : list->GetCurSel();
  } else if (msg.pSender->GetParent() != nullptr && list->GetItemIndex(msg.pSender) >= 0) {
    index = list->GetItemIndex(msg.pSender);
  }
  if (index < 0) return;
  // A double click resting on one of the row's buttons is that button's.
  if (dynamic_cast<CButtonUI*>(frame_.paint_manager().FindControl(msg.ptMouse)) != nullptr) return;
  EditTradeInvestor(RowInvestorId(list->GetItemAt(index)));
}

void EscrowPageController::SelectEscrowRow() {
  auto* list = dynamic_cast<CListUI*>(Find(kEscrowList));
  if (list == nullptr) return;
  auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(list->GetCurSel()));
  // The highest cell read below is 9, so a row with fewer than ten cells is ignored.
  if (row == nullptr || row->GetCount() <= 9) return;
  const int32_t investor_id = RowInvestorId(row);
  OpenInvestorLogView(investor_id);
  // The mode and gateway cells were filled with the record's raw text, not through the translation
  // helper, so comparing them with fixed words works in any interface language. The status cell
  // would not allow that.
  const std::string mode = row->GetItemAt(9)->GetText();
  const std::string gateway = row->GetItemAt(8)->GetText();
  const std::string account = row->GetItemAt(3)->GetText();
  state_.trade_investor_id = investor_id;
  // The log opens for every valid row, but account snapshots are followed for remote "ctp" and
  // "sp" investors alone. For the rest, the watch left by the previous selection is ended, so its
  // data does not linger under another investor.
  if (mode == "remote" && (gateway == "ctp" || gateway == "sp")) {
    WatchSnapshotAccount(account, investor_id);
  } else {
    UnwatchSnapshotAccount();
  }
}

}  // namespace quorvel::pages
