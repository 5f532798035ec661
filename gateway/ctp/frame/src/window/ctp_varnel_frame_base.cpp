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

wxButton* FlatButton(wxWindow* parent, int id, const char* label) {
  return new wxButton(parent, id, U(label), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
}

std::vector<GatewayReportColumn> Columns(std::initializer_list<std::pair<const char*, int>> list) {
  std::vector<GatewayReportColumn> out;
  for (const auto& [title, width] : list) out.push_back({U(title), width});
  return out;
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
std::vector<GatewayMenuItem> CtpVarnelFrameBase::HelpMenuItems() const {
  return {{wxID_ABOUT, U("关于(&A)")}};
}

CtpVarnelFrameBase::CtpVarnelFrameBase(wxWindow* parent, wxWindowID id, const wxString& title,
                                       const wxPoint& pos, const wxSize& size, long style)
    : GatewayFrameBase(parent, id, title, pos, size, style, kIdToggleLog, true) {
  auto* root = new wxBoxSizer(wxVERTICAL);
  BuildMenuStrip(root);
  BuildAccountStrip(root);
  BuildMiddleRow(root);
  BuildLowerRow(root);
  BuildLogArea(root);
  BuildStatusStrip(root);
  FinishLayout(root);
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
  GatewayFundsStripLook look;
  look.panel_style = wxBORDER_NONE | wxTAB_TRAVERSAL;
  look.cell_font = GatewayDarkTheme::UiFont(12, true);
  look.layout_panel = true;
  look.tune = [](wxGrid* grid) {
    grid->EnableDragColMove(false);
    grid->EnableDragColSize(true);
    grid->SetColLabelAlignment(wxALIGN_CENTER, wxALIGN_CENTER);
    grid->AutoSizeRows();
    grid->EnableDragRowSize(true);
    grid->SetRowLabelAlignment(wxALIGN_CENTER, wxALIGN_CENTER);
  };
  m_accountPanel = BuildFundsStrip(root, look, kIdQueryBalance, &m_accountGrid, &m_btnQueryBalance);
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
  GatewayEntryRowLook line;
  line.caption_style = wxST_NO_AUTORESIZE;
  line.caption_flag = wxALL | wxALIGN_CENTER_VERTICAL;
  AddEntryRow(
      m_orderEntryPanel, entry, "代码",
      [&] { return m_textSymbol = CreateGatewayInputBox(m_orderEntryPanel, 0, wxSize(110, -1)); }, line);
  AddEntryRow(
      m_orderEntryPanel, entry, "手数",
      [&] { return m_spinVolume = CreateGatewaySpinInput(m_orderEntryPanel, 0, 999999999, 100); }, line);
  AddEntryRow(
      m_orderEntryPanel, entry, "价格",
      [&] {
        m_spinPrice = CreateGatewaySpinInputDouble(m_orderEntryPanel, 0, 100000000, 0, 0.01);
        m_spinPrice->SetDigits(2);
        return m_spinPrice;
      },
      line);
  m_priceTypeBar = AddPriceTypeBar(m_orderEntryPanel, kIdPriceLast);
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
  m_allOrdersPage = NewListPage(m_orderBook);
  auto* all = new wxBoxSizer(wxVERTICAL);
  m_listAllOrders = AddReportList(m_allOrdersPage, all, AllOrderColumns())->GetListCtrl();
  m_orderFilterBar = AddOrderFilterRow(m_allOrdersPage, all, kIdCancelOrder, kIdCancelAllOrders, {},
                                       &m_btnCancelOrder, &m_btnCancelAllOrders);
  m_allOrdersPage->SetSizer(all);
  m_orderBook->AddPage(m_allOrdersPage, U("所有委托单"), true);

  m_pendingOrdersPage = NewListPage(m_orderBook);
  m_pendingOrdersPage->SetFont(FrameFont());
  auto* pending = new wxBoxSizer(wxHORIZONTAL);
  m_listPendingOrders = AddReportList(m_pendingOrdersPage, pending, PendingOrderColumns())->GetListCtrl();
  AddCancelColumn(m_pendingOrdersPage, pending, kIdCancelPending, kIdCancelAllPending, &m_btnCancelPending,
                  &m_btnCancelAllPending);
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
  m_positionsPage = NewListPage(m_positionBook);
  auto* positions = new wxBoxSizer(wxHORIZONTAL);
  m_listPositions = AddReportList(m_positionsPage, positions, PositionColumns())->GetListCtrl();
  m_btnCloseAll = AddCloseAllColumn(m_positionsPage, positions, kIdCloseAll, [](wxButton* button) {
    GatewayDarkTheme::ApplyButtonColoursWithHover(button, GatewayDarkTheme::FallColour(),
                                                  GatewayDarkTheme::FallBackground(),
                                                  GatewayDarkTheme::PanelBackground());
  });
  m_positionsPage->SetSizer(positions);
  m_positionBook->AddPage(m_positionsPage, U("持仓"), true);
  row->Add(m_positionBook, 1, wxEXPAND | wxALL, 2);

  m_tradeBook = new GatewayTabBook(this, wxID_ANY);
  m_tradeBook->SetFont(FrameFont());
  m_tradesPage = NewListPage(m_tradeBook);
  auto* trades = new wxBoxSizer(wxVERTICAL);
  m_listTrades = AddReportList(m_tradesPage, trades, TradeColumns())->GetListCtrl();
  m_tradesPage->SetSizer(trades);
  m_tradeBook->AddPage(m_tradesPage, U("成交记录"), true);
  m_closedTradesPage = NewListPage(m_tradeBook);
  auto* closed = new wxBoxSizer(wxVERTICAL);
  m_listClosedTrades =
      AddReportList(m_closedTradesPage, closed, ClosedTradeColumns(), wxLC_SINGLE_SEL)->GetListCtrl();
  m_closedTradesPage->SetSizer(closed);
  m_tradeBook->AddPage(m_closedTradesPage, U("平仓记录"), false);
  row->Add(m_tradeBook, 1, wxEXPAND | wxALL, 2);
  root->Add(row, 1, wxEXPAND | wxLEFT | wxRIGHT, 2);
  // This window keeps every column at its given width and lets the list scroll.
  for (wxListCtrl* list :
       {m_listAllOrders, m_listPendingOrders, m_listPositions, m_listTrades, m_listClosedTrades}) {
    if (auto* owner = dynamic_cast<GatewayReportList*>(list->GetParent())) owner->SetFitColumnsToRoom(false);
  }
}

void CtpVarnelFrameBase::BuildLogArea(wxBoxSizer* root) {
  m_logBook = BuildLogBook(
      root, kIdAutoScroll, false, 2, GatewayLogLineHeight::kFrame,
      [](wxStyledTextCtrl* text) { text->StyleSetFont(wxSTC_STYLE_DEFAULT, GatewayDarkTheme::UiFont(11)); },
      &m_logPage, &m_checkAutoScroll);
}

void CtpVarnelFrameBase::BuildStatusStrip(wxBoxSizer* root) {
  GatewayFrameBase::BuildStatusStrip(root,
                                     {{U("CTP交易柜台"), "未连接", 60, &m_statusCtpFront},
                                      {U("行情服务器"), "未连接", 60, &m_statusQuoteServer},
                                      {U("策略路由"), "未连接", 60, &m_statusStrategyRouter},
                                      {U("消息中心"), "未连接", 60, &m_statusMessageCenter}},
                                     {});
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

}  // namespace quorvel::gateway::ctp
