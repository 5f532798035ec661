#include "quorvel/gateway/ctp/window/ctp_varnel_frame_base.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>

#include "quorvel/gateway/widgets/dark_log_panel.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/input_controls.h"
#include "quorvel/gateway/widgets/tab_books.h"
#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway::ctp {
namespace {

wxFont FrameFont() {
  return GatewayDarkTheme::UiFont(11);
}

wxStaticText* Caption(wxWindow* parent, const char* text) {
  auto* caption =
      new wxStaticText(parent, wxID_ANY, U(text), wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
  GatewayDarkTheme::ApplyToStaticText(caption);
  return caption;
}

wxButton* FlatButton(wxWindow* parent, int id, const char* label, const wxSize& size = wxDefaultSize) {
  return new wxButton(parent, id, U(label), wxDefaultPosition, size, wxBORDER_NONE);
}

std::vector<GatewayReportColumn> Columns(std::initializer_list<std::pair<const char*, int>> list) {
  std::vector<GatewayReportColumn> out;
  for (const auto& [title, width] : list) out.push_back({U(title), width});
  return out;
}

wxPanel* Page(wxWindow* parent) {
  auto* page =
      new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL);
  GatewayDarkTheme::ApplyToPanel(page, false);
  return page;
}

GatewayReportListCtrl* AddReportList(wxWindow* page, wxSizer* sizer,
                                     const std::vector<GatewayReportColumn>& columns, long extra_style = 0) {
  auto* list = new GatewayReportList(page, wxID_ANY, wxLC_REPORT | wxBORDER_NONE | extra_style, columns);
  sizer->Add(list, 1, wxEXPAND | wxALL, 1);
  return list->GetListCtrl();
}

}  // namespace

std::vector<GatewayReportColumn> CtpVarnelFrameBase::AllOrderColumns() {
  return Columns({{"报单编号", 75},
                  {"合约", 70},
                  {"买卖", 60},
                  {"开平", 60},
                  {"挂单状态", 120},
                  {"报单价格", 80},
                  {"报单手数", 75},
                  {"未成交手数", 90},
                  {"成交手数", 75},
                  {"报单时间", 80},
                  {"详细状态", 150}});
}
std::vector<GatewayReportColumn> CtpVarnelFrameBase::PendingOrderColumns() {
  return Columns({{"报单编号", 75},
                  {"合约", 70},
                  {"买卖", 60},
                  {"开平", 60},
                  {"报单价格", 80},
                  {"报单手数", 75},
                  {"未成交手数", 90},
                  {"报单时间", 80}});
}
std::vector<GatewayReportColumn> CtpVarnelFrameBase::PositionColumns() {
  return Columns({{"合约", 70},
                  {"多空", 50},
                  {"总持仓", 60},
                  {"昨仓", 50},
                  {"今仓", 50},
                  {"可平量", 60},
                  {"开仓均价", 80},
                  {"盈亏价差", 80},
                  {"浮动盈亏", 80},
                  {"浮盈比例", 80},
                  {"保证金", 100}});
}
std::vector<GatewayReportColumn> CtpVarnelFrameBase::TradeColumns() {
  return Columns({{"成交编号", 75},
                  {"合约", 70},
                  {"买卖", 60},
                  {"开平", 60},
                  {"成交价格", 80},
                  {"成交手数", 75},
                  {"成交时间", 80},
                  {"手续费", 60}});
}
std::vector<GatewayReportColumn> CtpVarnelFrameBase::ClosedTradeColumns() {
  return Columns({{"成交编号", 75},
                  {"合约", 70},
                  {"多空", 60},
                  {"开仓价", 70},
                  {"平仓价", 70},
                  {"盈亏价差", 75},
                  {"成交量", 60},
                  {"平仓盈亏", 80},
                  {"手续费", 90},
                  {"开仓日期", 90}});
}

std::vector<GatewayMenuItem> CtpVarnelFrameBase::SystemMenuItems() const {
  const GatewayMenuItem separator{wxID_SEPARATOR, wxString(), true};
  return {{kIdStart, U("启动(&R)")},
          {kIdStop, U("停止(&S)")},
          separator,
          {kIdTransfer, U("银期转账(&T)")},
          separator,
          {kIdSettings, U("设置期货交易网关(&G)")},
          separator,
          {wxID_EXIT, U("退出(&X)")}};
}
std::vector<GatewayMenuItem> CtpVarnelFrameBase::ViewMenuItems() const {
  return {{kIdToggleLog, U(m_logVisible ? "隐藏日志(&D)" : "显示日志(&D)")}};
}
std::vector<GatewayMenuItem> CtpVarnelFrameBase::HelpMenuItems() const {
  return {{wxID_ABOUT, U("关于(&A)")}};
}

CtpVarnelFrameBase::CtpVarnelFrameBase(wxWindow* parent, wxWindowID id, const wxString& title,
                                       const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style, "frame") {
  SetSizeHints(wxSize(1430, 800), wxDefaultSize);
  SetFont(FrameFont());
  SetBackgroundColour(GatewayDarkTheme::DeepBackground());
  auto* root = new wxBoxSizer(wxVERTICAL);
  BuildMenuStrip(root);
  BuildAccountStrip(root);
  BuildMiddleRow(root);
  BuildLowerRow(root);
  BuildLogArea(root);
  BuildStatusStrip(root);
  SetSizer(root);
  Layout();
  GatewayDarkTheme::ApplyToTopLevelWindow(this);
  Centre(wxBOTH);
}

void CtpVarnelFrameBase::BuildMenuStrip(wxBoxSizer* root) {
  m_menuStrip = new GatewayMenuStrip(this, wxID_ANY);
  auto command = [this](int id) { OnMenuCommand(id); };
  m_menuStrip->AddMenu(
      U("系统(&S)"), [this] { return SystemMenuItems(); }, this, command);
  m_menuStrip->AddMenu(
      U("查看(&V)"), [this] { return ViewMenuItems(); }, this, command);
  m_menuStrip->AddMenu(
      U("帮助(&H)"), [this] { return HelpMenuItems(); }, this, command);
  root->Add(m_menuStrip, 0, wxEXPAND);
}

void CtpVarnelFrameBase::BuildAccountStrip(wxBoxSizer* root) {
  m_accountPanel =
      new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL);
  m_accountPanel->SetBackgroundColour(GatewayDarkTheme::WindowBackground());
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->SetMinSize(-1, 50);
  m_accountGrid = new wxGrid(m_accountPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
  m_accountGrid->CreateGrid(2, 11);
  m_accountGrid->EnableEditing(false);
  m_accountGrid->EnableGridLines(false);
  m_accountGrid->EnableDragGridSize(false);
  m_accountGrid->SetMargins(0, 0);
  m_accountGrid->EnableDragColMove(false);
  m_accountGrid->EnableDragColSize(true);
  m_accountGrid->SetColLabelAlignment(wxALIGN_CENTER, wxALIGN_CENTER);
  m_accountGrid->AutoSizeRows();
  m_accountGrid->EnableDragRowSize(true);
  m_accountGrid->SetRowLabelAlignment(wxALIGN_CENTER, wxALIGN_CENTER);
  m_accountGrid->SetColLabelSize(0);
  m_accountGrid->SetRowLabelSize(0);
  GatewayDarkTheme::ApplyToGrid(m_accountGrid);
  m_accountGrid->SetDefaultCellFont(GatewayDarkTheme::UiFont(12, true));
  m_accountGrid->SetDefaultCellAlignment(wxALIGN_CENTER, wxALIGN_CENTER);
  sizer->Add(m_accountGrid, 1, wxEXPAND | wxALL, 2);
  m_btnQueryBalance = FlatButton(m_accountPanel, kIdQueryBalance, "查询", wxSize(60, -1));
  GatewayDarkTheme::ApplyToInputLike(m_btnQueryBalance);
  sizer->Add(m_btnQueryBalance, 0, wxEXPAND | wxALL, 2);
  m_accountPanel->SetSizer(sizer);
  m_accountPanel->Layout();
  root->Add(m_accountPanel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2);
}

void CtpVarnelFrameBase::BuildMiddleRow(wxBoxSizer* root) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->SetMinSize(-1, 250);
  auto* left = new wxBoxSizer(wxVERTICAL);
  left->SetMinSize(250, -1);
  m_orderEntryPanel =
      new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL);
  m_orderEntryPanel->SetFont(FrameFont());
  GatewayDarkTheme::ApplyToPanel(m_orderEntryPanel, true);
  auto* entry = new wxBoxSizer(wxVERTICAL);
  auto line = [&](const char* caption, wxWindow* control) {
    auto* r = new wxBoxSizer(wxHORIZONTAL);
    r->Add(Caption(m_orderEntryPanel, caption), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    r->Add(control, 0, wxALL, 5);
    entry->Add(r, 0, wxEXPAND);
  };
  m_textSymbol = CreateGatewayInputBox(m_orderEntryPanel, 0, wxSize(110, -1));
  line("代码", m_textSymbol);
  m_spinVolume = CreateGatewaySpinInput(m_orderEntryPanel, 0, 999999999, 100);
  line("手数", m_spinVolume);
  m_spinPrice = CreateGatewaySpinInputDouble(m_orderEntryPanel, 0, 100000000, 0, 0.01);
  m_spinPrice->SetDigits(2);
  line("价格", m_spinPrice);
  m_priceTypeBar = new GatewayRadioBar(m_orderEntryPanel, wxID_ANY);
  m_priceTypeBar->AddOption(kIdPriceLast, U("最新价"), true);
  m_priceTypeBar->AddOption(kIdPriceCounter, U("对手价"), false);
  m_priceTypeBar->AddOption(kIdPriceLimit, U("限价"), false);
  m_priceTypeBar->AddOption(kIdPriceMarket, U("市价"), false);
  entry->Add(m_priceTypeBar, 0, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->SetMinSize(-1, 50);
  auto trade_button = [&](int id, const char* label, const wxColour& fg, const wxColour& bg) {
    auto* b = FlatButton(m_orderEntryPanel, id, label);
    b->SetMinSize(wxSize(-1, 40));
    b->SetFont(wxFont(11, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    GatewayDarkTheme::ApplyCustomColours(b, fg, bg);
    buttons->Add(b, 0, wxALL, 5);
    return b;
  };
  m_btnBuyOpen =
      trade_button(kIdBuyOpen, "买开", GatewayDarkTheme::RiseColour(), GatewayDarkTheme::RiseBackground());
  m_btnSellOpen =
      trade_button(kIdSellOpen, "卖开", GatewayDarkTheme::FallColour(), GatewayDarkTheme::FallBackground());
  m_btnClosePosition = trade_button(kIdClosePosition, "平仓", GatewayDarkTheme::InfoColour(),
                                    GatewayDarkTheme::SelectionBackground());
  entry->Add(buttons, 0, wxEXPAND);
  m_orderEntryPanel->SetSizer(entry);
  m_orderEntryPanel->Layout();
  left->Add(m_orderEntryPanel, 1, wxEXPAND | wxALL, 5);
  row->Add(left, 0, wxEXPAND);

  auto* right = new wxBoxSizer(wxVERTICAL);
  m_orderBook = new GatewayTabBook(this, wxID_ANY);
  m_orderBook->SetFont(FrameFont());
  m_allOrdersPage = Page(m_orderBook->GetPageHost());
  auto* all = new wxBoxSizer(wxVERTICAL);
  m_listAllOrders = AddReportList(m_allOrdersPage, all, AllOrderColumns());
  auto* filter_row = new wxBoxSizer(wxHORIZONTAL);
  m_orderFilterBar = new GatewayRadioBar(m_allOrdersPage, wxID_ANY);
  m_orderFilterBar->AddOption(kIdFilterAll, U("全部单"), true);
  m_orderFilterBar->AddOption(kIdFilterWorking, U("挂单"), false);
  m_orderFilterBar->AddOption(kIdFilterFilled, U("已成交"), false);
  m_orderFilterBar->AddOption(kIdFilterCancelled, U("已撤单"), false);
  filter_row->Add(m_orderFilterBar, 0, wxALL, 5);
  m_btnCancelOrder = FlatButton(m_allOrdersPage, kIdCancelOrder, "撤单");
  m_btnCancelAllOrders = FlatButton(m_allOrdersPage, kIdCancelAllOrders, "全撤");
  for (auto* b : {m_btnCancelOrder, m_btnCancelAllOrders}) {
    GatewayDarkTheme::ApplyToInputLike(b);
    filter_row->Add(b, 0, wxALL, 2);
  }
  all->Add(filter_row);
  m_allOrdersPage->SetSizer(all);
  m_orderBook->AddPage(m_allOrdersPage, U("所有委托单"), true);

  m_pendingOrdersPage = Page(m_orderBook->GetPageHost());
  m_pendingOrdersPage->SetFont(FrameFont());
  auto* pending = new wxBoxSizer(wxHORIZONTAL);
  m_listPendingOrders = AddReportList(m_pendingOrdersPage, pending, PendingOrderColumns());
  auto* pending_buttons = new wxBoxSizer(wxVERTICAL);
  m_btnCancelPending = FlatButton(m_pendingOrdersPage, kIdCancelPending, "撤单");
  m_btnCancelAllPending = FlatButton(m_pendingOrdersPage, kIdCancelAllPending, "全撤");
  for (auto* b : {m_btnCancelPending, m_btnCancelAllPending}) {
    GatewayDarkTheme::ApplyToInputLike(b);
    b->SetMinSize(wxSize(60, -1));
    pending_buttons->Add(b, 1, wxALL, 5);
  }
  pending->Add(pending_buttons, 0, wxEXPAND);
  m_pendingOrdersPage->SetSizer(pending);
  m_orderBook->AddPage(m_pendingOrdersPage, U("未成交单"), false);
  right->Add(m_orderBook, 1, wxEXPAND | wxALL, 2);
  row->Add(right, 1, wxEXPAND);
  root->Add(row, 1, wxEXPAND | wxLEFT | wxRIGHT, 2);
}

void CtpVarnelFrameBase::BuildLowerRow(wxBoxSizer* root) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->SetMinSize(-1, 200);
  m_positionBook = new GatewayTabBook(this, wxID_ANY);
  m_positionBook->SetFont(FrameFont());
  m_positionsPage = Page(m_positionBook->GetPageHost());
  auto* positions = new wxBoxSizer(wxHORIZONTAL);
  m_listPositions = AddReportList(m_positionsPage, positions, PositionColumns());
  auto* column = new wxBoxSizer(wxVERTICAL);
  m_btnCloseAll = FlatButton(m_positionsPage, kIdCloseAll, "全平");
  GatewayDarkTheme::ApplyButtonColoursWithHover(m_btnCloseAll, GatewayDarkTheme::FallColour(),
                                                GatewayDarkTheme::FallBackground(),
                                                GatewayDarkTheme::PanelBackground());
  m_btnCloseAll->SetMinSize(wxSize(60, -1));
  column->Add(m_btnCloseAll, 1, wxALL, 5);
  positions->Add(column, 0, wxEXPAND);
  m_positionsPage->SetSizer(positions);
  m_positionBook->AddPage(m_positionsPage, U("持仓"), true);
  row->Add(m_positionBook, 1, wxEXPAND | wxALL, 2);

  m_tradeBook = new GatewayTabBook(this, wxID_ANY);
  m_tradeBook->SetFont(FrameFont());
  m_tradesPage = Page(m_tradeBook->GetPageHost());
  auto* trades = new wxBoxSizer(wxVERTICAL);
  m_listTrades = AddReportList(m_tradesPage, trades, TradeColumns());
  m_tradesPage->SetSizer(trades);
  m_tradeBook->AddPage(m_tradesPage, U("成交记录"), true);
  m_closedTradesPage = Page(m_tradeBook->GetPageHost());
  auto* closed = new wxBoxSizer(wxVERTICAL);
  m_listClosedTrades = AddReportList(m_closedTradesPage, closed, ClosedTradeColumns(), wxLC_SINGLE_SEL);
  m_closedTradesPage->SetSizer(closed);
  m_tradeBook->AddPage(m_closedTradesPage, U("平仓记录"), false);
  row->Add(m_tradeBook, 1, wxEXPAND | wxALL, 2);
  root->Add(row, 1, wxEXPAND | wxLEFT | wxRIGHT, 2);
}

void CtpVarnelFrameBase::BuildLogArea(wxBoxSizer* root) {
  m_logSizer = new wxBoxSizer(wxVERTICAL);
  m_logBook = new GatewayTabBook(this, wxID_ANY);
  m_logBook->SetFont(FrameFont());
  m_logPage = Page(m_logBook->GetPageHost());
  auto* page = new wxBoxSizer(wxVERTICAL);
  m_logPanel = new DarkLogPanel(m_logPage, wxID_ANY);
  m_logText = m_logPanel->GetTextCtrl();
  m_logText->SetReadOnly(false);
  m_logText->SetMarginWidth(1, 0);
  m_logText->SetMarginType(0, wxSTC_MARGIN_NUMBER);
  m_logText->SetMarginWidth(0, m_logText->TextWidth(wxSTC_STYLE_LINENUMBER, "_99999"));
  m_logText->StyleSetFont(wxSTC_STYLE_DEFAULT, GatewayDarkTheme::UiFont(11));
  const int line = std::max(m_logText->TextHeight(0), GetCharHeight());
  m_logPanel->SetMinSize(wxSize(-1, line * 10 + 4));
  page->Add(m_logPanel, 1, wxEXPAND | wxALL, 1);
  m_logPage->SetSizer(page);
  m_logBook->AddPage(m_logPage, U("日志"), true);
  m_checkAutoScroll = new wxCheckBox(m_logBook, kIdAutoScroll, U("自动滚动底部"), wxDefaultPosition,
                                     wxDefaultSize, 0, wxDefaultValidator, "check");
  m_checkAutoScroll->SetValue(true);
  GatewayDarkTheme::ApplyToScrollingControl(m_checkAutoScroll);
  m_logBook->SetCornerWindow(m_checkAutoScroll);
  Bind(wxEVT_CHECKBOX, &CtpVarnelFrameBase::OnAutoScrollToggled, this, kIdAutoScroll);
  m_logSizer->Add(m_logBook, 0, wxEXPAND | wxALL, 2);
  root->Add(m_logSizer, 0, wxEXPAND | wxLEFT | wxRIGHT, 2);
}

void CtpVarnelFrameBase::BuildStatusStrip(wxBoxSizer* root) {
  m_statusPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 30), wxBORDER_NONE);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  auto value = [&] {
    auto* label = new wxStaticText(m_statusPanel, wxID_ANY, U("未连接"), wxDefaultPosition, wxSize(60, -1),
                                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    return label;
  };
  auto add = [&](const char* caption, wxStaticText*& target, bool line_after) {
    sizer->Add(new wxStaticText(m_statusPanel, wxID_ANY, U(caption)), 0, wxALL, 5);
    target = value();
    sizer->Add(target, 0, wxALL, 5);
    if (line_after) {
      sizer->Add(new wxStaticLine(m_statusPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL),
                 0, wxEXPAND | wxALL, 5);
    }
  };
  add("CTP交易柜台", m_statusCtpFront, true);
  add("行情服务器", m_statusQuoteServer, true);
  add("策略路由", m_statusStrategyRouter, true);
  add("消息中心", m_statusMessageCenter, false);
  m_statusPanel->SetSizer(sizer);
  GatewayDarkTheme::ApplyToGroupPanel(m_statusPanel);
  auto* holder = new wxBoxSizer(wxHORIZONTAL);
  holder->Add(m_statusPanel, 1, wxEXPAND | wxALL, 1);
  root->Add(holder, 0, wxEXPAND);
}

wxStaticText* CtpVarnelFrameBase::status_label(int index) const {
  switch (index) {
    case 0:
      return m_statusCtpFront;
    case 1:
      return m_statusQuoteServer;
    case 2:
      return m_statusStrategyRouter;
    case 3:
      return m_statusMessageCenter;
    default:
      return nullptr;
  }
}

void CtpVarnelFrameBase::OnMenuCommand(int id) {
  if (id == kIdToggleLog) ToggleLogPanel();
}

void CtpVarnelFrameBase::ToggleLogPanel() {
  m_logVisible = !m_logVisible;
  m_logSizer->ShowItems(m_logVisible);
  m_logBook->Show(m_logVisible);
  GetSizer()->Layout();
  Refresh();
}

void CtpVarnelFrameBase::OnAutoScrollToggled(wxCommandEvent& event) {
  m_autoScroll = event.IsChecked();
  if (m_autoScroll && m_logText) m_logText->ScrollToEnd();
}

}  // namespace quorvel::gateway::ctp
