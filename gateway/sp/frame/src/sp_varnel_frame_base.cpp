#include "quorvel/gateway/sp/sp_varnel_frame_base.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>

#include "quorvel/gateway/sp/sp_widgets.h"
#include "quorvel/gateway/widgets/dark_log_panel.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/input_controls.h"
#include "quorvel/gateway/widgets/report_list.h"
#include "quorvel/gateway/widgets/tab_books.h"
#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway::sp {

using namespace quorvel::gateway;
using Theme = GatewayDarkTheme;

namespace {
wxFont YaHei(int points, wxFontFamily family = wxFONTFAMILY_SWISS, bool bold = false) {
  return wxFont(points, family, wxFONTSTYLE_NORMAL, bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL, false,
                U("微软雅黑"));
}

wxButton* ColouredButton(wxWindow* parent, int id, const char* label, const wxColour& fg,
                         const wxColour& bg) {
  auto* button = new wxButton(parent, id, U(label), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  button->SetFont(YaHei(11, wxFONTFAMILY_DEFAULT));
  button->SetMinSize(wxSize(-1, 40));
  Theme::ResetNativeTheme(button);
  button->SetForegroundColour(fg);
  button->SetBackgroundColour(bg);
  return button;
}
}  // namespace

SpVarnelFrameBase::SpVarnelFrameBase(wxWindow* parent, wxWindowID id, const wxString& title,
                                     const wxPoint& pos, const wxSize& size, long style)
    : GatewayFrameBase(parent, id, title, pos, size, style, kIdToggleLog, true) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  BuildMenuBar(top);
  GatewayFundsStripLook funds;
  funds.grid_style = wxWANTS_CHARS;
  funds.set_margins = false;
  funds.row_labels_first = true;
  funds.cell_font = YaHei(12, wxFONTFAMILY_DEFAULT, true);
  BuildFundsStrip(top, funds, kIdQuery, &funds_grid_, &query_button_);
  BuildTradingRow(top);
  BuildPositionsRow(top);
  log_book_ =
      BuildLogBook(top, kIdAutoScroll, true, 0, GatewayLogLineHeight::kText, {}, nullptr, &auto_scroll_box_);
  BuildStatusRow(top);
  FinishLayout(top);
}

// Menu bar: titles opening pop-up menus built at each opening.
void SpVarnelFrameBase::BuildMenuBar(wxBoxSizer* top) {
  auto* menu_bar = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 30), wxBORDER_NONE);
  Theme::ApplyToCheckControl(menu_bar);
  menu_bar->SetSizer(new wxBoxSizer(wxHORIZONTAL));
  GatewayMenuTitleLook look;
  look.holder_style = wxBORDER_NONE;
  look.spacer = false;
  look.button_flag = wxEXPAND;
  const char* titles[] = {"系统(&S)", "查看(&V)", "帮助(&H)"};
  for (int m = 0; m < 3; ++m) {
    wxButton* button = nullptr;
    AddMenuTitle(menu_bar, {U(titles[m]), [this, m] { return MenuItems(m); }}, look, &button);
    menu_titles_.push_back(button);
  }
  top->Add(menu_bar, 0, wxEXPAND);
}

// Trading row: order entry and the order lists.
void SpVarnelFrameBase::BuildTradingRow(wxBoxSizer* top) {
  auto* trading_row = new wxBoxSizer(wxHORIZONTAL);
  trading_row->SetMinSize(wxSize(-1, 250));
  auto* entry_column = new wxBoxSizer(wxVERTICAL);
  entry_column->SetMinSize(wxSize(250, -1));
  auto* entry = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  entry->SetFont(YaHei(11));
  Theme::ApplyToPanel(entry, true);
  auto* entry_sizer = new wxBoxSizer(wxVERTICAL);
  GatewayEntryRowLook row;
  row.caption_first = true;
  AddEntryRow(
      entry, entry_sizer, "代码",
      [&] { return symbol_input_ = CreateGatewayInputBox(entry, 0, wxSize(110, -1)); }, row);
  AddEntryRow(
      entry, entry_sizer, "数量",
      [&] { return quantity_input_ = CreateGatewaySpinInput(entry, 0, 999999999, 100); }, row);
  AddEntryRow(
      entry, entry_sizer, "价格",
      [&] {
        price_input_ = CreateGatewaySpinInputDouble(entry, 0, 100000000, 0, 0.01);
        price_input_->SetDigits(2);
        return price_input_;
      },
      row);
  auto* type_row = new wxBoxSizer(wxHORIZONTAL);
  price_type_bar_ = AddPriceTypeBar(entry, kIdPriceLast);
  type_row->Add(price_type_bar_, 1, wxEXPAND | wxALL, 5);
  entry_sizer->Add(type_row, 0, wxEXPAND);
  auto* action_row = new wxBoxSizer(wxHORIZONTAL);
  action_row->SetMinSize(wxSize(-1, 50));
  buy_open_button_ = ColouredButton(entry, kIdBuyOpen, "买开", Theme::RiseColour(), Theme::RiseBackground());
  sell_open_button_ =
      ColouredButton(entry, kIdSellOpen, "卖开", wxColour(0x36, 0xBA, 0x5A), wxColour(0x28, 0x3A, 0x2E));
  cancel_entry_button_ =
      ColouredButton(entry, kIdCancelEntry, "撤单", wxColour(0x18, 0x92, 0xD5), wxColour(0x26, 0x32, 0x3E));
  for (auto* b : {buy_open_button_, sell_open_button_, cancel_entry_button_}) action_row->Add(b, 0, wxALL, 5);
  entry_sizer->Add(action_row, 0, wxEXPAND);
  entry->SetSizer(entry_sizer);
  entry_column->Add(entry, 1, wxEXPAND | wxALL, 5);
  trading_row->Add(entry_column, 0, wxEXPAND);

  auto* orders_column = new wxBoxSizer(wxVERTICAL);
  BuildOrderBook(orders_column);
  trading_row->Add(orders_column, 1, wxEXPAND);
  top->Add(trading_row, 1, wxEXPAND | wxLEFT | wxRIGHT);
}

void SpVarnelFrameBase::BuildOrderBook(wxBoxSizer* orders_column) {
  orders_book_ = new GatewayTabBook(this, wxID_ANY);
  orders_book_->SetFont(YaHei(11));
  {
    wxPanel* page = NewListPage(orders_book_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    all_orders_list_ = AddReportList(page, sizer, SpStrategyOrderColumns());
    GatewayFilterRowLook filter;
    filter.row_flag = wxEXPAND;
    order_filter_bar_ = AddOrderFilterRow(page, sizer, kIdCancelAll1, kIdCancelAllAll1, filter,
                                          &cancel_all_page_button_, &cancel_all_all_page_button_);
    page->SetSizer(sizer);
    orders_book_->AddPage(page, U("所有委托单"), true);
  }
  {
    wxPanel* page = NewListPage(orders_book_);
    page->SetFont(YaHei(11));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    working_orders_list_ = AddReportList(page, sizer, SpStrategyOrderColumns());
    AddCancelColumn(page, sizer, kIdCancelWorking, kIdCancelAllWorking, &cancel_working_button_,
                    &cancel_all_working_button_);
    page->SetSizer(sizer);
    orders_book_->AddPage(page, U("未成交单"), false);
  }
  orders_column->Add(orders_book_, 1, wxEXPAND | wxALL, 2);
}

// Positions row: positions and the trade lists.
void SpVarnelFrameBase::BuildPositionsRow(wxBoxSizer* top) {
  auto* positions_row = new wxBoxSizer(wxHORIZONTAL);
  positions_row->SetMinSize(wxSize(-1, 200));
  positions_book_ = new GatewayTabBook(this, wxID_ANY);
  positions_book_->SetFont(YaHei(11));
  {
    wxPanel* page = NewListPage(positions_book_);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    positions_list_ = AddReportList(page, sizer, SpPositionColumns());
    close_all_button_ = AddCloseAllColumn(page, sizer, kIdCloseAll, [](wxButton* button) {
      Theme::ApplyColoursWithFocusBorder(button, wxColour(0x36, 0xBA, 0x5A), wxColour(0x28, 0x3A, 0x2E),
                                         Theme::PanelBackground());
    });
    page->SetSizer(sizer);
    positions_book_->AddPage(page, U("持仓"), true);
  }
  positions_row->Add(positions_book_, 1, wxEXPAND | wxALL, 2);
  trades_book_ = new GatewayTabBook(this, wxID_ANY);
  trades_book_->SetFont(YaHei(11));
  for (int p = 0; p < 2; ++p) {
    wxPanel* page = NewListPage(trades_book_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    GatewayReportList* list = AddReportList(page, sizer, SpTradeColumns(), p == 1 ? wxLC_SINGLE_SEL : 0);
    page->SetSizer(sizer);
    trades_book_->AddPage(page, U(p == 0 ? "成交记录" : "平仓记录"), p == 0);
    (p == 0 ? trades_list_ : closed_trades_list_) = list;
  }
  positions_row->Add(trades_book_, 1, wxEXPAND | wxALL, 2);
  top->Add(positions_row, 1, wxEXPAND | wxLEFT | wxRIGHT);
}

void SpVarnelFrameBase::BuildStatusRow(wxBoxSizer* top) {
  GatewayStatusStripLook look;
  look.restyle_after_theme = true;
  BuildStatusStrip(top,
                   {{U("交易服务器"), "未连接", 60, &trading_value_, &trading_label_},
                    {U("消息中心"), "未连接", 60, &message_value_, &message_label_},
                    {U("策略交易中心"), "未连接", 60, &strategy_value_, &strategy_label_},
                    {U("消息日志"), "0个连接", 60, &gateway_value_, &gateway_label_}},
                   look);
}

std::vector<GatewayMenuItem> SpVarnelFrameBase::MenuItems(int menu) const {
  switch (menu) {
    case 0:
      return {{kIdStart, U("启动(&R)"), false}, {kIdStop, U("停止(&S)"), false},
              {-3, wxString(), true},           {kIdSettings, U("设置香港期货网关(&G)"), false},
              {-3, wxString(), true},           {kIdExit, U("退出(&X)"), false}};
    case 1:
      return ViewMenuItems();
    default:
      return {{kIdAbout, U("关于(&A)"), false}};
  }
}

}  // namespace quorvel::gateway::sp
