#include "quorvel/gateway/frame_steps/stock_frame_base.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/simplebook.h>
#include <wx/statline.h>

#include <cstdio>
#include <thread>

#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/log_feed.h"
#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway {
namespace {

using Theme = GatewayDarkTheme;

wxFont FrameFont() {
  return wxFont(11, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, U("微软雅黑"));
}

GatewayReportListCtrl* AddListPage(GatewayTabBook* book, const wxString& title, bool select,
                                   const std::vector<GatewayReportColumn>& columns, long extra_style,
                                   wxBoxSizer** page_sizer = nullptr, wxPanel** page_out = nullptr) {
  auto* page = new wxPanel(book->GetPageHost(), wxID_ANY);
  Theme::ApplyToPanel(page, false);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* list = new GatewayReportList(page, wxID_ANY, wxLC_REPORT | wxBORDER_NONE | extra_style, columns);
  sizer->Add(list, 1, wxEXPAND | wxALL, 1);
  page->SetSizer(sizer);
  book->AddPage(page, title, select);
  if (page_sizer) *page_sizer = sizer;
  if (page_out) *page_out = page;
  return list->GetListCtrl();
}

}  // namespace

GatewayStockFrameBase::GatewayStockFrameBase(wxWindow* parent, wxWindowID id, const wxString& title,
                                             const wxPoint& pos, const wxSize& size, long style,
                                             const GatewayStockFrameSpec& spec)
    : wxFrame(parent, id, title, pos, size, style, "frame") {
  SetSizeHints(wxSize(1430, 800), wxDefaultSize);
  SetFont(FrameFont());
  SetBackgroundColour(Theme::DeepBackground());
  system_items_ = spec.system_items;
  help_items_ = {{kIdAbout, U("关于(&A)")}};
  auto* main = new wxBoxSizer(wxVERTICAL);

  // Menu strip.
  m_menuStrip = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 30), wxBORDER_NONE);
  Theme::ApplyToCheckControl(m_menuStrip);
  auto* strip = new wxBoxSizer(wxHORIZONTAL);
  CreateButtonPanel(strip, U("系统(&S)"), [this] { return SystemMenuItems(); });
  CreateButtonPanel(strip, U("查看(&V)"), [this] { return ViewMenuItems(); });
  CreateButtonPanel(strip, U("帮助(&H)"), [this] { return HelpMenuItems(); });
  m_menuStrip->SetSizer(strip);
  main->Add(m_menuStrip, 0, wxEXPAND);

  // Funds strip.
  m_fundsPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  m_fundsPanel->SetBackgroundColour(Theme::WindowBackground());
  auto* funds = new wxBoxSizer(wxHORIZONTAL);
  funds->SetMinSize(wxSize(-1, 50));
  m_fundsGrid = new wxGrid(m_fundsPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "grid");
  m_fundsGrid->CreateGrid(2, 11, wxGrid::wxGridSelectCells);
  m_fundsGrid->EnableEditing(false);
  m_fundsGrid->EnableGridLines(false);
  m_fundsGrid->EnableDragGridSize(false);
  m_fundsGrid->SetMargins(0, 0);
  m_fundsGrid->SetColLabelSize(0);
  m_fundsGrid->SetRowLabelSize(0);
  Theme::ApplyToGrid(m_fundsGrid);
  m_fundsGrid->SetDefaultCellFont(
      wxFont(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, U("微软雅黑")));
  m_fundsGrid->SetDefaultCellAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
  funds->Add(m_fundsGrid, 1, wxEXPAND | wxALL, 2);
  m_queryButton =
      new wxButton(m_fundsPanel, kIdQuery, U("查询"), wxDefaultPosition, wxSize(60, -1), wxBORDER_NONE);
  Theme::ApplyToInputLike(m_queryButton);
  funds->Add(m_queryButton, 0, wxEXPAND | wxALL, 2);
  m_fundsPanel->SetSizer(funds);
  main->Add(m_fundsPanel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2);

  // Middle row: manual order entry (switched off) and the order lists.
  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  middle->SetMinSize(wxSize(-1, 250));
  auto* left = new wxBoxSizer(wxVERTICAL);
  left->SetMinSize(wxSize(250, -1));
  m_orderPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  Theme::ApplyToPanel(m_orderPanel, true);
  auto* entry = new wxBoxSizer(wxVERTICAL);
  auto add_row = [&](const char* label, wxWindow* input) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* text = new wxStaticText(m_orderPanel, wxID_ANY, U(label));
    Theme::ApplyToStaticText(text);
    row->Add(text, 0, wxALL | wxALIGN_CENTRE_VERTICAL, 5);
    row->Add(input, 1, wxALL, 5);
    entry->Add(row, 0, wxEXPAND);
  };
  m_codeInput = CreateGatewayInputBox(m_orderPanel, 0, wxSize(110, -1));
  add_row("代码", m_codeInput);
  m_quantityInput = CreateGatewaySpinInput(m_orderPanel, 0, 999999999, 100);
  add_row("数量", m_quantityInput);
  m_priceInput = CreateGatewaySpinInputDouble(m_orderPanel, 0, 100000000, 0, 0.01);
  add_row("价格", m_priceInput);
  m_priceTypeBar = new GatewayRadioBar(m_orderPanel, wxID_ANY);
  m_priceTypeBar->AddOption(6005, U("最新价"), true);
  m_priceTypeBar->AddOption(6006, U("对手价"), false);
  m_priceTypeBar->AddOption(6007, U("限价"), false);
  m_priceTypeBar->AddOption(6008, U("市价"), false);
  entry->Add(m_priceTypeBar, 0, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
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
  middle->Add(left, 0, wxEXPAND);

  m_orderBook = new GatewayTabBook(this, wxID_ANY);
  m_orderBook->SetFont(FrameFont());
  wxBoxSizer* all_sizer = nullptr;
  wxPanel* all_page = nullptr;
  m_allOrdersList =
      AddListPage(m_orderBook, U("所有委托单"), true, spec.order_columns, 0, &all_sizer, &all_page);
  auto* filter_row = new wxBoxSizer(wxHORIZONTAL);
  m_orderFilterBar = new GatewayRadioBar(all_page, wxID_ANY);
  m_orderFilterBar->AddOption(kIdFilterAll, U("全部单"), true);
  m_orderFilterBar->AddOption(kIdFilterPending, U("挂单"), false);
  m_orderFilterBar->AddOption(kIdFilterFilled, U("已成交"), false);
  m_orderFilterBar->AddOption(kIdFilterCanceled, U("已撤单"), false);
  filter_row->Add(m_orderFilterBar, 0, wxALL, 5);
  m_cancelOrderButton =
      new wxButton(all_page, kIdCancelOrder, U("撤单"), wxDefaultPosition, wxSize(60, -1), wxBORDER_NONE);
  m_cancelAllButton =
      new wxButton(all_page, kIdCancelAll, U("全撤"), wxDefaultPosition, wxSize(60, -1), wxBORDER_NONE);
  for (auto* button : {m_cancelOrderButton, m_cancelAllButton}) {
    Theme::ApplyToInputLike(button);
    filter_row->Add(button, 0, wxALL, 5);
  }
  all_sizer->Add(filter_row, 0);
  wxBoxSizer* pending_sizer = nullptr;
  wxPanel* pending_page = nullptr;
  m_pendingOrdersList =
      AddListPage(m_orderBook, U("未成交单"), false, spec.order_columns, 0, &pending_sizer, &pending_page);
  auto* pending_row = new wxBoxSizer(wxHORIZONTAL);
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
  main->Add(middle, 1, wxEXPAND | wxLEFT | wxRIGHT, 2);

  // Bottom row: positions and trades.
  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  bottom->SetMinSize(wxSize(-1, 200));
  m_positionBook = new GatewayTabBook(this, wxID_ANY);
  m_positionBook->SetFont(FrameFont());
  m_positionList = AddListPage(m_positionBook, U("持仓"), true, spec.position_columns, 0);
  bottom->Add(m_positionBook, 1, wxEXPAND | wxALL, 2);
  m_tradeBook = new GatewayTabBook(this, wxID_ANY);
  m_tradeBook->SetFont(FrameFont());
  m_tradeList = AddListPage(m_tradeBook, U("成交记录"), true, spec.trade_columns, 0);
  m_closedTradeList = AddListPage(m_tradeBook, U("平仓记录"), false, spec.trade_columns, wxLC_SINGLE_SEL);
  bottom->Add(m_tradeBook, 1, wxEXPAND | wxALL, 2);
  main->Add(bottom, 1, wxEXPAND | wxLEFT | wxRIGHT, 2);

  // Log area, hidden at first.
  m_logSizer = new wxBoxSizer(wxVERTICAL);
  m_logPanel = new DarkLogPanel(this, wxID_ANY);
  m_logText = m_logPanel->GetTextCtrl();
  m_logText->SetReadOnly(false);
  m_logText->SetMarginWidth(1, 0);
  m_logText->SetMarginType(0, wxSTC_MARGIN_NUMBER);
  m_logText->SetMarginWidth(0, m_logText->TextWidth(wxSTC_STYLE_LINENUMBER, "_99999"));
  m_logPanel->SetMinSize(wxSize(-1, 10 * std::max(m_logText->TextHeight(0), GetCharHeight()) + 4));
  m_logSizer->Add(m_logPanel, 1, wxEXPAND | wxALL, 2);
  main->Add(m_logSizer, 0, wxEXPAND);

  // Status strip.
  m_statusPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 30), wxBORDER_NONE);
  auto* status = new wxBoxSizer(wxHORIZONTAL);
  auto add_status = [&](const wxString& label, const char* value, bool line) {
    auto* text = new wxStaticText(m_statusPanel, wxID_ANY, label);
    Theme::ApplyToStaticText(text);
    status->Add(text, 0, wxALL, 5);
    auto* shown = new wxStaticText(m_statusPanel, wxID_ANY, U(value), wxDefaultPosition, wxSize(60, -1),
                                   wxALIGN_CENTRE_HORIZONTAL);
    Theme::ApplyToStaticText(shown);
    status->Add(shown, 0, wxALL, 5);
    if (line)
      status->Add(new wxStaticLine(m_statusPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL),
                  0, wxEXPAND | wxALL, 5);
    return shown;
  };
  m_tradeServerStatus = add_status(U("交易服务器"), "未连接", true);
  m_messageCentreStatus = add_status(U("消息中心"), "未连接", true);
  m_routerStatus = add_status(spec.router_status_label, "未连接", true);
  m_messageLogStatus = add_status(U("消息日志"), "0个连接", false);
  m_statusPanel->SetSizer(status);
  Theme::ApplyToGroupPanel(m_statusPanel);
  main->Add(m_statusPanel, 0, wxEXPAND);

  SetSizer(main);
  Layout();
  Theme::ApplyToTopLevelWindow(this);
  Centre(wxBOTH);
  m_logSizer->ShowItems(false);
  m_logPanel->Hide();
  main->Layout();
}

void GatewayStockFrameBase::CreateButtonPanel(wxSizer* strip, const wxString& title,
                                              std::function<std::vector<GatewayMenuItem>()> items) {
  auto* panel = new wxPanel(m_menuStrip, wxID_ANY);
  panel->SetBackgroundColour(Theme::WindowBackground());
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->AddSpacer(10);
  auto* button =
      new wxButton(panel, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxBU_LEFT);
  Theme::ApplyToButton(button);
  sizer->Add(button, 0, wxALIGN_CENTRE_VERTICAL);
  panel->SetSizer(sizer);
  button->Bind(wxEVT_BUTTON, [this, panel, items](wxCommandEvent&) {
    ShowGatewayMenuPopup(this, panel, items(), [this](int id) { OnMenuCommand(id); });
  });
  strip->Add(panel, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT | wxRIGHT, 6);
}

std::vector<GatewayMenuItem> GatewayStockFrameBase::ViewMenuItems() const {
  return {{kIdToggleLog, m_logVisible ? U("隐藏日志(&D)") : U("显示日志(&D)")}};
}

void GatewayStockFrameBase::OnMenuCommand(int id) {
  if (id == kIdToggleLog) ToggleLogPanel();
}

void GatewayStockFrameBase::ToggleLogPanel() {
  m_logVisible = !m_logVisible;
  m_logSizer->ShowItems(m_logVisible);
  m_logPanel->Show(m_logVisible);
  GetSizer()->Layout();
  Refresh();
}

void GatewayStockFrameBase::AppendLogLine(const wxString& text) {
  std::fprintf(stderr, "%s\n", text.utf8_str().data());
  // Every append keeps the last 2500 lines.
  AppendGatewayLogLine(m_logText, text);
}

void GatewayStockFrameBase::OnClose(wxCloseEvent& event) {
  if (event.CanVeto()) event.Veto();
  if (!shutting_down_) BeginAsyncShutdown();
}

bool GatewayStockFrameBase::StartShutdown(const wxString& log_line, std::function<void()> work) {
  if (shutting_down_) return false;
  shutting_down_ = true;
  Disable();
  AppendLogLine(log_line);
  std::thread(std::move(work)).detach();
  return true;
}

}  // namespace quorvel::gateway
