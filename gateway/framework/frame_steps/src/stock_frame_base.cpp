/*
 * Builds a stock trading window from top to bottom: menu strip, funds strip, order entry beside
 * the order lists, positions beside trades, log and status strip. The constructor runs the
 * building steps in that order, each adding its part to one vertical sizer and storing its
 * controls in members, and FinishLayout closes the sequence. GatewayStockFrameSpec supplies what
 * varies, such as the list columns, the system menu items and one status label. The filter and
 * order-entry methods work on the stored controls, so they need a constructed frame.
 */
#include "quorvel/gateway/frame_steps/stock_frame_base.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/simplebook.h>

#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway {
namespace {

using Theme = GatewayDarkTheme;

// Makes one tab with a report list and returns the inner list control. A caller that wants more on
// the page, as BuildOrderBook does for its button rows, gets the sizer and the page through the
// two optional out pointers.
GatewayReportListCtrl* AddListPage(GatewayTabBook* book, const wxString& title, bool select,
                                   const std::vector<GatewayReportColumn>& columns, long extra_style,
                                   wxBoxSizer** page_sizer = nullptr, wxPanel** page_out = nullptr) {
  wxPanel* page = GatewayStockFrameBase::NewListPage(book);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  GatewayReportList* list = GatewayStockFrameBase::AddReportList(page, sizer, columns, extra_style);
  page->SetSizer(sizer);
  book->AddPage(page, title, select);
  if (page_sizer) *page_sizer = sizer;
  if (page_out) *page_out = page;
  return list->GetListCtrl();
}

}  // namespace

void GatewayStockFrameBase::BindOrderFilterButtons(const std::function<void()>& refresh) {
  for (int id : {kIdFilterAll, kIdFilterPending, kIdFilterFilled, kIdFilterCanceled}) {
    // The handler holds its own copy of refresh, because it outlives this call. Skip passes the
    // click on to other handlers, and CallAfter runs refresh once the event is over, so a refresh
    // that reads SelectedOrderFilter sees the state they left.
    m_orderFilterBar->GetOptionButton(id)->Bind(wxEVT_BUTTON, [this, refresh](wxCommandEvent& event) {
      event.Skip();
      CallAfter(refresh);
    });
  }
}

void GatewayStockFrameBase::DisableManualOrderEntry(const wxString& tip) {
  // This takes in the cancel buttons of the entry panel and of both order pages, so no order can
  // be cancelled by these buttons either.
  for (wxButton* button : {m_buyButton, m_sellButton, m_cancelButton, m_cancelOrderButton, m_cancelAllButton,
                           m_pendingCancelButton, m_pendingCancelAllButton}) {
    button->Disable();
  }
  m_buyButton->SetToolTip(tip);
  m_sellButton->SetToolTip(tip);
}

// Gives 1 for pending, 2 for filled, 3 for cancelled, and 0 for all orders or when none of the
// three is selected. These numbers are not order states: in JournalStatus, filled is 3 and
// cancelled is 5.
int GatewayStockFrameBase::SelectedOrderFilter() const {
  if (m_orderFilterBar->IsSelected(kIdFilterPending)) return 1;
  if (m_orderFilterBar->IsSelected(kIdFilterFilled)) return 2;
  if (m_orderFilterBar->IsSelected(kIdFilterCanceled)) return 3;
  return 0;
}

GatewayStockFrameBase::GatewayStockFrameBase(wxWindow* parent, wxWindowID id, const wxString& title,
                                             const wxPoint& pos, const wxSize& size, long style,
                                             const GatewayStockFrameSpec& spec)
    : GatewayFrameBase(parent, id, title, pos, size, style, kIdToggleLog, false) {
  system_items_ = spec.system_items;
  help_items_ = {{kIdAbout, U("关于(&A)")}};
  auto* main = new wxBoxSizer(wxVERTICAL);

  m_menuStrip = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 30), wxBORDER_NONE);
  Theme::ApplyToCheckControl(m_menuStrip);
  m_menuStrip->SetSizer(new wxBoxSizer(wxHORIZONTAL));
  // Each title gets a function instead of a finished list, so the items can be worked out when
  // they are asked for and follow the frame's state at that time.
  AddMenuTitle(m_menuStrip, {U("系统(&S)"), [this] { return SystemMenuItems(); }}, {});
  AddMenuTitle(m_menuStrip, {U("查看(&V)"), [this] { return ViewMenuItems(); }}, {});
  AddMenuTitle(m_menuStrip, {U("帮助(&H)"), [this] { return HelpMenuItems(); }}, {});
  main->Add(m_menuStrip, 0, wxEXPAND);

  GatewayFundsStripLook funds;
  funds.cell_font = Theme::UiFont(12, true);
  m_fundsPanel = BuildFundsStrip(main, funds, kIdQuery, &m_fundsGrid, &m_queryButton);

  // Middle row: manual order entry (switched off) and the order lists.
  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  // This row and the bottom one both have proportion 1 and share the height the other parts leave;
  // the minimums of 250 and 200 keep either from collapsing in a small window.
  middle->SetMinSize(wxSize(-1, 250));
  BuildOrderEntry(middle);
  BuildOrderBook(middle, spec);
  main->Add(middle, 1, wxEXPAND | wxLEFT | wxRIGHT, 2);

  // Bottom row: positions and trades.
  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  bottom->SetMinSize(wxSize(-1, 200));
  m_positionBook = new GatewayTabBook(this, wxID_ANY);
  m_positionBook->SetFont(Theme::UiFont(11));
  m_positionList = AddListPage(m_positionBook, U("持仓"), true, spec.position_columns, 0);
  bottom->Add(m_positionBook, 1, wxEXPAND | wxALL, 2);
  m_tradeBook = new GatewayTabBook(this, wxID_ANY);
  m_tradeBook->SetFont(Theme::UiFont(11));
  m_tradeList = AddListPage(m_tradeBook, U("成交记录"), true, spec.trade_columns, 0);
  // Closed trades reuse the trade columns; this is the one list here that is passed
  // wxLC_SINGLE_SEL.
  m_closedTradeList = AddListPage(m_tradeBook, U("平仓记录"), false, spec.trade_columns, wxLC_SINGLE_SEL);
  bottom->Add(m_tradeBook, 1, wxEXPAND | wxALL, 2);
  main->Add(bottom, 1, wxEXPAND | wxLEFT | wxRIGHT, 2);

  BuildLogArea(main);
  GatewayStatusStripLook status;
  status.themed_texts = true;
  status.fixed_values = false;
  status.framed = false;
  // The texts are what shows before any connection reports, and each entry names the member that
  // is to refer to its status control.
  BuildStatusStrip(main,
                   {{U("交易服务器"), "未连接", 60, &m_tradeServerStatus},
                    {U("消息中心"), "未连接", 60, &m_messageCentreStatus},
                    {spec.router_status_label, "未连接", 60, &m_routerStatus},
                    {U("消息日志"), "0个连接", 60, &m_messageLogStatus}},
                   status);
  FinishLayout(main);
}

void GatewayStockFrameBase::BuildOrderEntry(wxBoxSizer* middle) {
  auto* left = new wxBoxSizer(wxVERTICAL);
  left->SetMinSize(wxSize(250, -1));
  m_orderPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  Theme::ApplyToPanel(m_orderPanel, true);
  auto* entry = new wxBoxSizer(wxVERTICAL);
  GatewayEntryRowLook row;
  row.caption_flag = wxALL | wxALIGN_CENTRE_VERTICAL;
  row.input_proportion = 1;
  // The assignment inside the callback sets the member and returns the control in one expression.
  // AddEntryRow thereby chooses when the input is created, which matters because wxWidgets takes
  // the default tab order from the order of creation.
  AddEntryRow(
      m_orderPanel, entry, "代码",
      [&] { return m_codeInput = CreateGatewayInputBox(m_orderPanel, 0, wxSize(110, -1)); }, row);
  AddEntryRow(
      m_orderPanel, entry, "数量",
      [&] { return m_quantityInput = CreateGatewaySpinInput(m_orderPanel, 0, 999999999, 100); }, row);
  AddEntryRow(
      m_orderPanel, entry, "价格",
      [&] { return m_priceInput = CreateGatewaySpinInputDouble(m_orderPanel, 0, 100000000, 0, 0.01); }, row);
  m_priceTypeBar = AddPriceTypeBar(m_orderPanel, 6005);
  entry->Add(m_priceTypeBar, 0, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  // The row's 50 fits a button's minimum height of 40 plus its border of 5 above and below.
  buttons->SetMinSize(wxSize(-1, 50));
  auto add_button = [&](int id, const char* label, const wxColour& fg, const wxColour& bg) {
    auto* button = new wxButton(m_orderPanel, id, U(label), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    button->SetMinSize(wxSize(-1, 40));
    Theme::ApplyCustomColours(button, fg, bg);
    buttons->Add(button, 1, wxALL, 5);
    return button;
  };
  m_buyButton = add_button(kIdBuy, "买入", Theme::RiseColour(), Theme::RiseBackground());
  m_sellButton = add_button(kIdSell, "卖出", Theme::FallColour(), Theme::FallBackground());
  m_cancelButton = add_button(kIdCancel, "撤单", Theme::InfoColour(), Theme::InputBackground());
  entry->Add(buttons, 0, wxEXPAND);
  m_orderPanel->SetSizer(entry);
  left->Add(m_orderPanel, 1, wxEXPAND | wxALL, 5);
  // Proportion 0 keeps the entry column at its own width, at least 250, while the order book,
  // added with 1, takes the rest of the row.
  middle->Add(left, 0, wxEXPAND);
}

void GatewayStockFrameBase::BuildOrderBook(wxBoxSizer* middle, const GatewayStockFrameSpec& spec) {
  m_orderBook = new GatewayTabBook(this, wxID_ANY);
  m_orderBook->SetFont(Theme::UiFont(11));
  wxBoxSizer* all_sizer = nullptr;
  wxPanel* all_page = nullptr;
  m_allOrdersList =
      AddListPage(m_orderBook, U("所有委托单"), true, spec.order_columns, 0, &all_sizer, &all_page);
  GatewayFilterRowLook filter;
  filter.button_size = wxSize(60, -1);
  filter.button_border = 5;
  // AddListPage has already put the page into the book, so the filter and cancel buttons are
  // appended to the sizer it handed back.
  m_orderFilterBar = AddOrderFilterRow(all_page, all_sizer, kIdCancelOrder, kIdCancelAll, filter,
                                       &m_cancelOrderButton, &m_cancelAllButton);
  wxBoxSizer* pending_sizer = nullptr;
  wxPanel* pending_page = nullptr;
  m_pendingOrdersList =
      AddListPage(m_orderBook, U("未成交单"), false, spec.order_columns, 0, &pending_sizer, &pending_page);
  auto* pending_row = new wxBoxSizer(wxHORIZONTAL);
  // The ids differ from those on the all-orders page, so a handler can tell which of the two lists
  // a cancel refers to.
  m_pendingCancelButton = new wxButton(pending_page, kIdPendingCancel, U("撤单"), wxDefaultPosition,
                                       wxSize(60, -1), wxBORDER_NONE);
  m_pendingCancelAllButton = new wxButton(pending_page, kIdPendingCancelAll, U("全撤"), wxDefaultPosition,
                                          wxSize(60, -1), wxBORDER_NONE);
  for (auto* button : {m_pendingCancelButton, m_pendingCancelAllButton}) {
    Theme::ApplyToInputLike(button);
    pending_row->Add(button, 1, wxALL, 5);
  }
  pending_sizer->Add(pending_row, 0, wxEXPAND);
  middle->Add(m_orderBook, 1, wxEXPAND | wxALL, 2);
}

void GatewayStockFrameBase::BuildLogArea(wxBoxSizer* root) {
  m_logSizer = new wxBoxSizer(wxVERTICAL);
  // This has to come before the lines below, which use m_logPanel.
  AttachLogPanel(new DarkLogPanel(this, wxID_ANY), GatewayLogLineHeight::kFrame);
  m_logSizer->Add(m_logPanel, 1, wxEXPAND | wxALL, 2);
  // With proportion 0 the log does not grow with the window; the extra height goes to the two rows
  // above it.
  root->Add(m_logSizer, 0, wxEXPAND);
  m_logWindow = m_logPanel;
}

}  // namespace quorvel::gateway
