#include "quorvel/gateway/mt5/mt5_frame_base.h"

#include <wx/button.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/settings.h>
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

namespace quorvel::gateway::mt5 {
namespace {

using Theme = GatewayDarkTheme;

wxButton* FlatButton(wxWindow* parent, int id, const char* label) {
  return new wxButton(parent, id, U(label), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
}

wxStaticText* Caption(wxWindow* parent, const char* text, int width = -1, long style = 0) {
  auto* label = new wxStaticText(parent, wxID_ANY, U(text), wxDefaultPosition, wxSize(width, -1), style);
  Theme::ApplyToStaticText(label);
  return label;
}

wxPanel* Page(GatewayTabBook* book) {
  auto* page = new wxPanel(book->GetPageHost(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  Theme::ApplyToPanel(page, false);
  return page;
}

void StyleListButton(wxButton* button) {
  Theme::ApplyToInputLike(button);
  Theme::ApplyColoursWithFocusBorder(button, Theme::TextColour(), Theme::InputBackground(),
                                     Theme::PanelBackground());
}

}  // namespace

std::vector<GatewayReportColumn> Mt5VarnelFrameBase::OrderColumns() {
  return {{"Ticket", 90},  {U("品种"), 88}, {U("类型"), 64}, {U("方向"), 48}, {U("手数"), 72},
          {U("价格"), 88}, {U("止损"), 72}, {U("止盈"), 72}, {U("状态"), 90}, {U("时间"), 170}};
}

std::vector<GatewayReportColumn> Mt5VarnelFrameBase::PositionColumns() {
  return {{"Ticket", 90},  {U("品种"), 88}, {U("方向"), 48}, {U("手数"), 72}, {U("开仓价"), 88},
          {U("现价"), 88}, {U("止损"), 72}, {U("止盈"), 72}, {U("盈亏"), 88}, {U("库存费"), 80}};
}

std::vector<GatewayReportColumn> Mt5VarnelFrameBase::DealColumns() {
  return {{"Ticket", 90},    {U("品种"), 88}, {U("方向"), 48}, {U("手数"), 72},
          {U("成交价"), 88}, {U("盈亏"), 88}, {U("时间"), 170}};
}

Mt5VarnelFrameBase::Mt5VarnelFrameBase(wxWindow* parent, wxWindowID id, const wxString& title,
                                       const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style) {
  SetMinSize(wxSize(1430, 800));
  SetFont(Theme::UiFont(11));
  SetBackgroundColour(Theme::DeepBackground());
  auto* main = new wxBoxSizer(wxVERTICAL);

  // 1: the menu titles.
  m_menuBarPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 30), wxBORDER_NONE);
  Theme::ApplyToCheckControl(m_menuBarPanel);
  m_menuBarPanel->SetSizer(new wxBoxSizer(wxHORIZONTAL));
  const std::vector<GatewayMenuItem> system_items = {{kIdStart, U("启动(&R)")},
                                                     {kIdStop, U("停止(&S)")},
                                                     {-3, "", true},
                                                     {kIdSettings, U("设置MT5外汇交易网关(&G)")},
                                                     {kIdInstallPython, U("安装 Python 依赖(&I)")},
                                                     {-3, "", true},
                                                     {kIdExit, U("退出(&X)")}};
  const std::vector<GatewayMenuItem> help_items = {{kIdAbout, U("关于(&A)")}};
  CreateButtonPanel(U("系统(&S)"), [system_items] { return system_items; });
  CreateButtonPanel(U("查看(&V)"), [this] { return ViewMenuItems(); });
  CreateButtonPanel(U("帮助(&H)"), [help_items] { return help_items; });
  main->Add(m_menuBarPanel, 0, wxEXPAND, 0);

  // 2: the account row.
  m_accountPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  m_accountPanel->SetBackgroundColour(Theme::WindowBackground());
  auto* account = new wxBoxSizer(wxHORIZONTAL);
  account->SetMinSize(wxSize(-1, 50));
  m_accountGrid = new wxGrid(m_accountPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "grid");
  m_accountGrid->CreateGrid(2, 9);
  m_accountGrid->EnableEditing(false);
  m_accountGrid->EnableGridLines(false);
  m_accountGrid->EnableDragGridSize(false);
  m_accountGrid->SetMargins(0, 0);
  m_accountGrid->EnableDragColMove(false);
  m_accountGrid->EnableDragColSize(true);
  m_accountGrid->AutoSizeRows();
  m_accountGrid->EnableDragRowSize(true);
  m_accountGrid->SetColLabelAlignment(wxALIGN_CENTER, wxALIGN_CENTER);
  m_accountGrid->SetRowLabelAlignment(wxALIGN_CENTER, wxALIGN_CENTER);
  m_accountGrid->SetColLabelSize(0);
  m_accountGrid->SetRowLabelSize(0);
  Theme::ApplyToGrid(m_accountGrid);
  m_accountGrid->SetDefaultCellFont(Theme::UiFont(12, true));
  m_accountGrid->SetDefaultCellAlignment(wxALIGN_CENTER, wxALIGN_CENTER);
  account->Add(m_accountGrid, 1, wxEXPAND | wxALL, 2);
  m_queryButton =
      new wxButton(m_accountPanel, kIdQuery, U("查询"), wxDefaultPosition, wxSize(60, -1), wxBORDER_NONE);
  Theme::ApplyToInputLike(m_queryButton);
  account->Add(m_queryButton, 0, wxEXPAND | wxALL, 2);
  m_accountPanel->SetSizer(account);
  main->Add(m_accountPanel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2);

  // 3 and 4: order entry and the three books.
  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  middle->SetMinSize(wxSize(-1, 250));
  auto* order_column = new wxBoxSizer(wxVERTICAL);
  order_column->SetMinSize(wxSize(250, -1));
  BuildOrderPanel();
  order_column->Add(m_orderPanel, 1, wxEXPAND | wxALL, 5);
  middle->Add(order_column, 0, wxEXPAND, 2);
  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  bottom->SetMinSize(wxSize(-1, 200));
  BuildBooks(middle, bottom);
  main->Add(middle, 1, wxEXPAND | wxLEFT | wxRIGHT, 2);
  main->Add(bottom, 1, wxEXPAND | wxLEFT | wxRIGHT, 2);

  // 5: the log view.
  BuildLogPanel();
  m_logSizer = new wxBoxSizer(wxVERTICAL);
  m_logSizer->Add(m_logPanel, 0, wxEXPAND | wxALL, 2);
  main->Add(m_logSizer, 0, wxEXPAND | wxLEFT | wxRIGHT, 2);

  // 6: the status strip.
  BuildStatusPanel();
  auto* status_row = new wxBoxSizer(wxHORIZONTAL);
  status_row->Add(m_statusPanel, 1, wxEXPAND | wxALL, 1);
  main->Add(status_row, 0, wxEXPAND, 1);

  SetSizer(main);
  Layout();
  Theme::ApplyToTopLevelWindow(this);
  Centre(wxBOTH);
  m_logSizer->ShowItems(false);
  m_logPanel->Hide();
  main->Layout();
}

Mt5VarnelFrameBase::~Mt5VarnelFrameBase() = default;

void Mt5VarnelFrameBase::BuildOrderPanel() {
  m_orderPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  m_orderPanel->SetFont(Theme::UiFont(11));
  Theme::ApplyToPanel(m_orderPanel, true);
  auto* sizer = new wxBoxSizer(wxVERTICAL);

  auto row = [&](wxStaticText*& label, const char* caption, wxWindow* input) {
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    label = Caption(m_orderPanel, caption);
    line->Add(label, 0, wxALL, 5);
    line->Add(input, 0, wxALL, 5);
    sizer->Add(line, 0, wxEXPAND, 5);
  };
  m_codeInput = CreateGatewayInputBox(m_orderPanel, 0, wxSize(110, -1));
  row(m_codeLabel, "代码", m_codeInput);
  m_volumeInput = CreateGatewaySpinInput(m_orderPanel, 0, 999999999, 100);
  row(m_volumeLabel, "数量", m_volumeInput);
  m_priceInput = CreateGatewaySpinInputDouble(m_orderPanel, 0, 100000000, 0, 0.01);
  m_priceInput->SetDigits(2);
  row(m_priceLabel, "价格", m_priceInput);

  m_priceTypeBar = new GatewayRadioBar(m_orderPanel, wxID_ANY);
  m_priceTypeBar->AddOption(kIdPriceLast, U("最新价"), true);
  m_priceTypeBar->AddOption(kIdPriceOpposite, U("对手价"), false);
  m_priceTypeBar->AddOption(kIdPriceLimit, U("限价"), false);
  m_priceTypeBar->AddOption(kIdPriceMarket, U("市价"), false);
  sizer->Add(m_priceTypeBar, 0, wxEXPAND, 5);

  m_depthPanel = new wxPanel(m_orderPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  Theme::ApplyToPanel(m_depthPanel, false);
  auto* depth = new wxBoxSizer(wxVERTICAL);
  m_askLevelBar = new GatewayRadioBar(m_depthPanel, wxID_ANY);
  const char* asks[] = {"卖五", "卖四", "卖三", "卖二", "卖一"};
  for (int i = 0; i < 5; ++i) m_askLevelBar->AddOption(6030 + i, U(asks[i]), i == 4);
  depth->Add(m_askLevelBar, 0, wxEXPAND | wxBOTTOM, 2);
  m_bidLevelBar = new GatewayRadioBar(m_depthPanel, wxID_ANY);
  const char* bids[] = {"买一", "买二", "买三", "买四", "买五"};
  for (int i = 0; i < 5; ++i) m_bidLevelBar->AddOption(6035 + i, U(bids[i]), false);
  depth->Add(m_bidLevelBar, 0, wxEXPAND, 0);
  CompactBarButtons(m_askLevelBar);
  CompactBarButtons(m_bidLevelBar);
  m_activeLevelBar = m_askLevelBar;
  m_depthPanel->SetSizer(depth);
  sizer->Add(m_depthPanel, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  m_depthPanel->Hide();

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->SetMinSize(wxSize(-1, 50));
  m_buyButton = FlatButton(m_orderPanel, kIdBuy, "买入");
  m_sellButton = FlatButton(m_orderPanel, kIdSell, "卖出");
  m_closeButton = FlatButton(m_orderPanel, kIdClose, "平仓");
  for (wxButton* button : {m_buyButton, m_sellButton, m_closeButton}) {
    button->SetFont(wxFont(11, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    button->SetMinSize(wxSize(-1, 40));
    buttons->Add(button, 0, wxALL, 5);
  }
  Theme::ApplyCustomColours(m_buyButton, Theme::RiseColour(), Theme::RiseBackground());
  Theme::ApplyCustomColours(m_sellButton, Theme::FallColour(), Theme::FallBackground());
  Theme::ApplyColoursWithFocusBorder(m_closeButton, Theme::InfoColour(), Theme::SelectionBackground(),
                                     Theme::PanelBackground());
  sizer->Add(buttons, 0, wxEXPAND, 5);
  m_orderPanel->SetSizer(sizer);
}

void Mt5VarnelFrameBase::BuildBooks(wxBoxSizer* middle, wxBoxSizer* bottom) {
  const long list_style = wxLC_REPORT | wxBORDER_NONE;
  m_orderBook = new GatewayTabBook(this, wxID_ANY);
  m_positionBook = new GatewayTabBook(this, wxID_ANY);
  m_dealBook = new GatewayTabBook(this, wxID_ANY);
  for (auto* book : {m_orderBook, m_positionBook, m_dealBook}) book->SetFont(Theme::UiFont(11));

  m_allOrdersPage = Page(m_orderBook);
  auto* all = new wxBoxSizer(wxVERTICAL);
  m_allOrdersList = new GatewayReportList(m_allOrdersPage, wxID_ANY, list_style, OrderColumns());
  all->Add(m_allOrdersList, 1, wxEXPAND | wxALL, 1);
  auto* filter_row = new wxBoxSizer(wxHORIZONTAL);
  m_orderFilterBar = new GatewayRadioBar(m_allOrdersPage, wxID_ANY);
  m_orderFilterBar->AddOption(6012, U("全部单"), true);
  m_orderFilterBar->AddOption(6013, U("挂单"), false);
  m_orderFilterBar->AddOption(6014, U("已成交"), false);
  m_orderFilterBar->AddOption(6015, U("已撤单"), false);
  filter_row->Add(m_orderFilterBar, 0, wxALL, 5);
  m_cancelButton = FlatButton(m_allOrdersPage, kIdCancel, "撤单");
  m_cancelAllButton = FlatButton(m_allOrdersPage, kIdCancelAll, "全撤");
  filter_row->Add(m_cancelButton, 0, wxALL, 2);
  filter_row->Add(m_cancelAllButton, 0, wxALL, 2);
  all->Add(filter_row, 0, 0, 1);
  m_allOrdersPage->SetSizer(all);
  m_orderBook->AddPage(m_allOrdersPage, U("所有委托单"), true);

  m_pendingPage = Page(m_orderBook);
  m_pendingPage->SetFont(Theme::UiFont(11));
  auto* pending = new wxBoxSizer(wxHORIZONTAL);
  m_pendingList = new GatewayReportList(m_pendingPage, wxID_ANY, list_style, OrderColumns());
  pending->Add(m_pendingList, 1, wxEXPAND | wxALL, 1);
  auto* pending_buttons = new wxBoxSizer(wxVERTICAL);
  m_pendingCancelButton = FlatButton(m_pendingPage, kIdPendingCancel, "撤单");
  m_pendingCancelAllButton = FlatButton(m_pendingPage, kIdPendingCancelAll, "全撤");
  for (wxButton* button : {m_pendingCancelButton, m_pendingCancelAllButton}) {
    button->SetMinSize(wxSize(60, -1));
    pending_buttons->Add(button, 1, wxALL, 5);
  }
  pending->Add(pending_buttons, 0, wxEXPAND, 1);
  m_pendingPage->SetSizer(pending);
  m_orderBook->AddPage(m_pendingPage, U("未成交单"), false);
  for (wxButton* button :
       {m_cancelButton, m_cancelAllButton, m_pendingCancelButton, m_pendingCancelAllButton}) {
    StyleListButton(button);
  }

  m_positionPage = Page(m_positionBook);
  auto* positions = new wxBoxSizer(wxHORIZONTAL);
  m_positionList = new GatewayReportList(m_positionPage, wxID_ANY, list_style, PositionColumns());
  positions->Add(m_positionList, 1, wxEXPAND | wxALL, 1);
  auto* position_buttons = new wxBoxSizer(wxVERTICAL);
  m_closeAllButton = FlatButton(m_positionPage, kIdCloseAll, "全平");
  m_closeAllButton->SetMinSize(wxSize(60, -1));
  Theme::ApplyColoursWithFocusBorder(m_closeAllButton, Theme::FallColour(), Theme::FallBackground(),
                                     Theme::PanelBackground());
  position_buttons->Add(m_closeAllButton, 1, wxALL, 5);
  positions->Add(position_buttons, 0, wxEXPAND, 1);
  m_positionPage->SetSizer(positions);
  m_positionBook->AddPage(m_positionPage, U("持仓"), true);

  m_dealPage = Page(m_dealBook);
  auto* deals = new wxBoxSizer(wxVERTICAL);
  m_dealList = new GatewayReportList(m_dealPage, wxID_ANY, list_style, DealColumns());
  deals->Add(m_dealList, 1, wxEXPAND | wxALL, 1);
  m_dealPage->SetSizer(deals);
  m_dealBook->AddPage(m_dealPage, U("成交记录"), true);

  m_closedPage = Page(m_dealBook);
  auto* closed = new wxBoxSizer(wxVERTICAL);
  m_closedList = new GatewayReportList(m_closedPage, wxID_ANY, list_style | wxLC_SINGLE_SEL, DealColumns());
  closed->Add(m_closedList, 1, wxEXPAND | wxALL, 1);
  m_closedPage->SetSizer(closed);
  m_dealBook->AddPage(m_closedPage, U("平仓记录"), false);

  auto* book_column = new wxBoxSizer(wxVERTICAL);
  book_column->Add(m_orderBook, 1, wxEXPAND | wxALL, 2);
  middle->Add(book_column, 1, wxEXPAND, 2);
  bottom->Add(m_positionBook, 1, wxEXPAND | wxALL, 2);
  bottom->Add(m_dealBook, 1, wxEXPAND | wxALL, 2);
}

void Mt5VarnelFrameBase::BuildLogPanel() {
  m_logPanel = new DarkLogPanel(this, wxID_ANY);
  m_logText = m_logPanel->GetTextCtrl();
  m_logText->SetReadOnly(false);
  m_logText->SetMarginWidth(1, 0);
  m_logText->SetMarginType(0, wxSTC_MARGIN_NUMBER);
  m_logText->SetMarginWidth(0, m_logText->TextWidth(wxSTC_STYLE_LINENUMBER, "_99999"));
  const wxFont system = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  m_logText->StyleSetFont(wxSTC_STYLE_DEFAULT,
                          wxFont(system.GetPointSize(), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                                 wxFONTWEIGHT_NORMAL, false, U("微软雅黑")));
  m_logText->StyleSetSpec(wxSTC_STYLE_DEFAULT, U("font:微软雅黑,size:11"));
  const int line = std::max(m_logText->TextHeight(0), m_logText->GetCharHeight());
  m_logPanel->SetMinSize(wxSize(-1, line * 10 + 4));
}

void Mt5VarnelFrameBase::BuildStatusPanel() {
  m_statusPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 30), wxBORDER_NONE);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  auto add_pair = [&](wxStaticText*& label, wxStaticText*& state, const char* caption, const char* value,
                      int width) {
    label = Caption(m_statusPanel, caption);
    state = Caption(m_statusPanel, value, width, wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    sizer->Add(label, 0, wxALL, 5);
    sizer->Add(state, 0, wxALL, 5);
  };
  auto add_line = [&](wxStaticLine*& line) {
    line = new wxStaticLine(m_statusPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL);
    sizer->Add(line, 0, wxEXPAND | wxALL, 5);
  };
  add_pair(m_tradeServerLabel, m_tradeServerState, "交易服务器", "未连接", 60);
  add_line(m_statusLine1);
  add_pair(m_quoteServerLabel, m_quoteServerState, "行情服务器", "未连接", 120);
  add_line(m_statusLine2);
  add_pair(m_routerLabel, m_routerState, "策略路由", "未连接", 60);
  add_line(m_statusLine3);
  add_pair(m_messageLabel, m_messageState, "消息日志", "0个连接", 60);
  m_statusPanel->SetSizer(sizer);
  Theme::ApplyToGroupPanel(m_statusPanel);
}

wxPanel* Mt5VarnelFrameBase::CreateButtonPanel(const wxString& title,
                                               std::function<std::vector<GatewayMenuItem>()> items) {
  auto* panel = new wxPanel(m_menuBarPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  panel->SetBackgroundColour(Theme::WindowBackground());
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->AddSpacer(10);
  auto* button =
      new wxButton(panel, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxBU_LEFT);
  Theme::ApplyToButton(button);
  sizer->Add(button, 0, wxALIGN_CENTER_VERTICAL);
  panel->SetSizer(sizer);
  button->Bind(wxEVT_BUTTON, [this, panel, items](wxCommandEvent&) {
    ShowGatewayMenuPopup(this, panel, items(), [this](int id) { OnMenuCommand(id); });
  });
  m_menuBarPanel->GetSizer()->Add(panel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
  return panel;
}

void Mt5VarnelFrameBase::CompactBarButtons(GatewayRadioBar* bar) {
  for (wxWindow* child : bar->GetChildren()) {
    if (auto* button = wxDynamicCast(child, wxButton)) button->SetMinSize(wxSize(40, 24));
  }
}

std::vector<GatewayMenuItem> Mt5VarnelFrameBase::ViewMenuItems() const {
  return {{kIdToggleLog, m_logVisible ? U("隐藏日志(&D)") : U("显示日志(&D)")}};
}

void Mt5VarnelFrameBase::OnMenuCommand(int id) {
  if (id == kIdToggleLog) ToggleLogPanel();
}

void Mt5VarnelFrameBase::ToggleLogPanel() {
  m_logVisible = !m_logVisible;
  if (m_logSizer != nullptr) m_logSizer->ShowItems(m_logVisible);
  if (m_logPanel != nullptr) m_logPanel->Show(m_logVisible);
  if (GetSizer() != nullptr) GetSizer()->Layout();
  Refresh(true);
}

}  // namespace quorvel::gateway::mt5
