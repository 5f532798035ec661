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

wxPanel* DeepPage(wxWindow* parent) {
  auto* page =
      new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL);
  Theme::ApplyToPanel(page, false);
  return page;
}

wxButton* InputLikeButton(wxWindow* parent, int id, const char* label) {
  auto* button = new wxButton(parent, id, U(label), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  Theme::ApplyToInputLike(button);
  return button;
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
    : wxFrame(parent, id, title, pos, size, style, "frame") {
  SetMinSize(wxSize(1430, 800));
  SetFont(YaHei(11));
  SetBackgroundColour(Theme::DeepBackground());
  auto* top = new wxBoxSizer(wxVERTICAL);

  // Menu bar: titles opening pop-up menus built at each opening.
  auto* menu_bar = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 30), wxBORDER_NONE);
  Theme::ApplyToCheckControl(menu_bar);
  auto* menu_sizer = new wxBoxSizer(wxHORIZONTAL);
  const char* titles[] = {"系统(&S)", "查看(&V)", "帮助(&H)"};
  for (int m = 0; m < 3; ++m) {
    auto* holder = new wxPanel(menu_bar, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    holder->SetBackgroundColour(Theme::WindowBackground());
    auto* holder_sizer = new wxBoxSizer(wxHORIZONTAL);
    auto* button = new wxButton(holder, wxID_ANY, U(titles[m]), wxDefaultPosition, wxDefaultSize,
                                wxBORDER_NONE | wxBU_LEFT);
    Theme::ApplyToButton(button);
    holder_sizer->Add(button, 0, wxEXPAND);
    holder->SetSizer(holder_sizer);
    menu_sizer->Add(holder, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
    button->Bind(wxEVT_BUTTON, [this, holder, m](wxCommandEvent&) {
      ShowGatewayMenuPopup(this, holder, MenuItems(m), [this](int chosen) { OnMenuCommand(chosen); });
    });
    menu_titles_.push_back(button);
  }
  menu_bar->SetSizer(menu_sizer);
  top->Add(menu_bar, 0, wxEXPAND);

  // Funds strip.
  auto* funds_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  funds_panel->SetBackgroundColour(Theme::WindowBackground());
  auto* funds_sizer = new wxBoxSizer(wxHORIZONTAL);
  funds_sizer->SetMinSize(wxSize(-1, 50));
  funds_grid_ = new wxGrid(funds_panel, wxID_ANY);
  funds_grid_->CreateGrid(2, 11);
  funds_grid_->EnableEditing(false);
  funds_grid_->EnableGridLines(false);
  funds_grid_->SetRowLabelSize(0);
  funds_grid_->SetColLabelSize(0);
  funds_grid_->SetDefaultCellFont(YaHei(12, wxFONTFAMILY_DEFAULT, true));
  funds_grid_->SetDefaultCellAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
  Theme::ApplyToGrid(funds_grid_);
  funds_sizer->Add(funds_grid_, 1, wxEXPAND | wxALL, 2);
  query_button_ = InputLikeButton(funds_panel, kIdQuery, "查询");
  query_button_->SetMinSize(wxSize(60, -1));
  funds_sizer->Add(query_button_, 0, wxEXPAND | wxALL, 2);
  funds_panel->SetSizer(funds_sizer);
  top->Add(funds_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2);

  // Trading row: order entry and the order lists.
  auto* trading_row = new wxBoxSizer(wxHORIZONTAL);
  trading_row->SetMinSize(wxSize(-1, 250));
  auto* entry_column = new wxBoxSizer(wxVERTICAL);
  entry_column->SetMinSize(wxSize(250, -1));
  auto* entry = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  entry->SetFont(YaHei(11));
  Theme::ApplyToPanel(entry, true);
  auto* entry_sizer = new wxBoxSizer(wxVERTICAL);
  auto label = [entry](const char* text) {
    auto* l = new wxStaticText(entry, wxID_ANY, U(text));
    Theme::ApplyToStaticText(l);
    return l;
  };
  auto* symbol_row = new wxBoxSizer(wxHORIZONTAL);
  symbol_row->Add(label("代码"), 0, wxALL, 5);
  symbol_input_ = CreateGatewayInputBox(entry, 0, wxSize(110, -1));
  symbol_row->Add(symbol_input_, 0, wxALL, 5);
  entry_sizer->Add(symbol_row, 0, wxEXPAND);
  auto* qty_row = new wxBoxSizer(wxHORIZONTAL);
  qty_row->Add(label("数量"), 0, wxALL, 5);
  quantity_input_ = CreateGatewaySpinInput(entry, 0, 999999999, 100);
  qty_row->Add(quantity_input_, 0, wxALL, 5);
  entry_sizer->Add(qty_row, 0, wxEXPAND);
  auto* price_row = new wxBoxSizer(wxHORIZONTAL);
  price_row->Add(label("价格"), 0, wxALL, 5);
  price_input_ = CreateGatewaySpinInputDouble(entry, 0, 100000000, 0, 0.01);
  price_input_->SetDigits(2);
  price_row->Add(price_input_, 0, wxALL, 5);
  entry_sizer->Add(price_row, 0, wxEXPAND);
  auto* type_row = new wxBoxSizer(wxHORIZONTAL);
  price_type_bar_ = new GatewayRadioBar(entry, wxID_ANY);
  price_type_bar_->AddOption(kIdPriceLast, U("最新价"), true);
  price_type_bar_->AddOption(kIdPriceCounter, U("对手价"), false);
  price_type_bar_->AddOption(kIdPriceLimit, U("限价"), false);
  price_type_bar_->AddOption(kIdPriceMarket, U("市价"), false);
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
  orders_book_ = new GatewayTabBook(this, wxID_ANY);
  orders_book_->SetFont(YaHei(11));
  {
    auto* page = DeepPage(orders_book_->GetPageHost());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    all_orders_list_ =
        new GatewayReportList(page, wxID_ANY, wxLC_REPORT | wxBORDER_NONE, SpStrategyOrderColumns());
    sizer->Add(all_orders_list_, 1, wxEXPAND | wxALL, 1);
    auto* bar_row = new wxBoxSizer(wxHORIZONTAL);
    order_filter_bar_ = new GatewayRadioBar(page, wxID_ANY);
    order_filter_bar_->AddOption(6012, U("全部单"), true);
    order_filter_bar_->AddOption(6013, U("挂单"), false);
    order_filter_bar_->AddOption(6014, U("已成交"), false);
    order_filter_bar_->AddOption(6015, U("已撤单"), false);
    bar_row->Add(order_filter_bar_, 0, wxALL, 5);
    cancel_all_page_button_ = InputLikeButton(page, kIdCancelAll1, "撤单");
    cancel_all_all_page_button_ = InputLikeButton(page, kIdCancelAllAll1, "全撤");
    bar_row->Add(cancel_all_page_button_, 0, wxALL, 2);
    bar_row->Add(cancel_all_all_page_button_, 0, wxALL, 2);
    sizer->Add(bar_row, 0, wxEXPAND);
    page->SetSizer(sizer);
    orders_book_->AddPage(page, U("所有委托单"), true);
  }
  {
    auto* page = DeepPage(orders_book_->GetPageHost());
    page->SetFont(YaHei(11));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    working_orders_list_ =
        new GatewayReportList(page, wxID_ANY, wxLC_REPORT | wxBORDER_NONE, SpStrategyOrderColumns());
    sizer->Add(working_orders_list_, 1, wxEXPAND | wxALL, 1);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    cancel_working_button_ = InputLikeButton(page, kIdCancelWorking, "撤单");
    cancel_all_working_button_ = InputLikeButton(page, kIdCancelAllWorking, "全撤");
    for (auto* b : {cancel_working_button_, cancel_all_working_button_}) {
      b->SetMinSize(wxSize(60, -1));
      buttons->Add(b, 1, wxALL, 5);
    }
    sizer->Add(buttons, 0, wxEXPAND);
    page->SetSizer(sizer);
    orders_book_->AddPage(page, U("未成交单"), false);
  }
  orders_column->Add(orders_book_, 1, wxEXPAND | wxALL, 2);
  trading_row->Add(orders_column, 1, wxEXPAND);
  top->Add(trading_row, 1, wxEXPAND | wxLEFT | wxRIGHT);

  // Positions row: positions and the trade lists.
  auto* positions_row = new wxBoxSizer(wxHORIZONTAL);
  positions_row->SetMinSize(wxSize(-1, 200));
  positions_book_ = new GatewayTabBook(this, wxID_ANY);
  positions_book_->SetFont(YaHei(11));
  {
    auto* page = DeepPage(positions_book_->GetPageHost());
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    positions_list_ = new GatewayReportList(page, wxID_ANY, wxLC_REPORT | wxBORDER_NONE, SpPositionColumns());
    sizer->Add(positions_list_, 1, wxEXPAND | wxALL, 1);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    close_all_button_ =
        new wxButton(page, kIdCloseAll, U("全平"), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    Theme::ApplyColoursWithFocusBorder(close_all_button_, wxColour(0x36, 0xBA, 0x5A),
                                       wxColour(0x28, 0x3A, 0x2E), Theme::PanelBackground());
    close_all_button_->SetMinSize(wxSize(60, -1));
    buttons->Add(close_all_button_, 1, wxALL, 5);
    sizer->Add(buttons, 0, wxEXPAND);
    page->SetSizer(sizer);
    positions_book_->AddPage(page, U("持仓"), true);
  }
  positions_row->Add(positions_book_, 1, wxEXPAND | wxALL, 2);
  trades_book_ = new GatewayTabBook(this, wxID_ANY);
  trades_book_->SetFont(YaHei(11));
  for (int p = 0; p < 2; ++p) {
    auto* page = DeepPage(trades_book_->GetPageHost());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const long style = wxLC_REPORT | wxBORDER_NONE | (p == 1 ? wxLC_SINGLE_SEL : 0);
    auto* list = new GatewayReportList(page, wxID_ANY, style, SpTradeColumns());
    sizer->Add(list, 1, wxEXPAND | wxALL, 1);
    page->SetSizer(sizer);
    trades_book_->AddPage(page, U(p == 0 ? "成交记录" : "平仓记录"), p == 0);
    (p == 0 ? trades_list_ : closed_trades_list_) = list;
  }
  positions_row->Add(trades_book_, 1, wxEXPAND | wxALL, 2);
  top->Add(positions_row, 1, wxEXPAND | wxLEFT | wxRIGHT);

  // Log area.
  log_sizer_ = new wxBoxSizer(wxVERTICAL);
  log_book_ = new GatewayTabBook(this, wxID_ANY);
  log_book_->SetFont(YaHei(11));
  {
    auto* page = DeepPage(log_book_->GetPageHost());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    log_panel_ = new DarkLogPanel(page, wxID_ANY);
    wxStyledTextCtrl* text = log_panel_->GetTextCtrl();
    text->SetReadOnly(false);
    text->SetMarginType(0, wxSTC_MARGIN_NUMBER);
    text->SetMarginWidth(0, text->TextWidth(wxSTC_STYLE_LINENUMBER, "_99999"));
    text->SetMarginWidth(1, 0);
    const int line_height = std::max(text->TextHeight(0), text->GetCharHeight());
    log_panel_->SetMinSize(wxSize(-1, 10 * line_height + 4));
    sizer->Add(log_panel_, 1, wxEXPAND | wxALL, 1);
    page->SetSizer(sizer);
    log_book_->AddPage(page, U("日志"), true);
  }
  auto_scroll_box_ = new wxCheckBox(log_book_->GetStrip(), kIdAutoScroll, U("自动滚动底部"),
                                    wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
  auto_scroll_box_->SetValue(true);
  Theme::ApplyToScrollingControl(auto_scroll_box_);
  log_book_->SetCornerWindow(auto_scroll_box_);
  auto_scroll_box_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
    scroll_to_bottom_ = event.IsChecked();
    if (scroll_to_bottom_) LogText()->ScrollToEnd();
  });
  log_sizer_->Add(log_book_, 0, wxEXPAND | wxALL, 2);
  top->Add(log_sizer_, 0, wxEXPAND | wxLEFT | wxRIGHT);

  // Status strip.
  auto* status_row = new wxBoxSizer(wxHORIZONTAL);
  status_panel_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 30), wxBORDER_NONE);
  auto* status_sizer = new wxBoxSizer(wxHORIZONTAL);
  auto add_pair = [&](const char* name, const char* value, wxStaticText*& label_out, wxStaticText*& value_out,
                      bool line_after) {
    label_out = new wxStaticText(status_panel_, wxID_ANY, U(name));
    value_out = new wxStaticText(status_panel_, wxID_ANY, U(value), wxDefaultPosition, wxSize(60, -1),
                                 wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    status_sizer->Add(label_out, 0, wxALL, 5);
    status_sizer->Add(value_out, 0, wxALL, 5);
    if (line_after) {
      status_sizer->Add(
          new wxStaticLine(status_panel_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0,
          wxEXPAND | wxALL, 5);
    }
  };
  add_pair("交易服务器", "未连接", trading_label_, trading_value_, true);
  add_pair("消息中心", "未连接", message_label_, message_value_, true);
  add_pair("策略交易中心", "未连接", strategy_label_, strategy_value_, true);
  add_pair("消息日志", "0个连接", gateway_label_, gateway_value_, false);
  status_panel_->SetSizer(status_sizer);
  Theme::ApplyToGroupPanel(status_panel_);
  status_row->Add(status_panel_, 1, wxEXPAND | wxALL, 1);
  top->Add(status_row, 0, wxEXPAND);

  SetSizer(top);
  Layout();
  Theme::ApplyToTopLevelWindow(this);
  // The status texts keep the group panel's look after the window-wide pass.
  Theme::ApplyToGroupPanel(status_panel_);
  Centre(wxBOTH);
}

wxStyledTextCtrl* SpVarnelFrameBase::LogText() const {
  return log_panel_->GetTextCtrl();
}

std::vector<GatewayMenuItem> SpVarnelFrameBase::MenuItems(int menu) const {
  switch (menu) {
    case 0:
      return {{kIdStart, U("启动(&R)"), false}, {kIdStop, U("停止(&S)"), false},
              {-3, wxString(), true},           {kIdSettings, U("设置香港期货网关(&G)"), false},
              {-3, wxString(), true},           {kIdExit, U("退出(&X)"), false}};
    case 1:
      return {{kIdToggleLog, U(log_visible_ ? "隐藏日志(&D)" : "显示日志(&D)"), false}};
    default:
      return {{kIdAbout, U("关于(&A)"), false}};
  }
}

void SpVarnelFrameBase::OnMenuCommand(int id) {
  if (id == kIdToggleLog) ToggleLogPanel();
}

void SpVarnelFrameBase::ToggleLogPanel() {
  log_visible_ = !log_visible_;
  GetSizer()->Show(log_sizer_, log_visible_, true);
  log_book_->Show(log_visible_);
  Layout();
}

}  // namespace quorvel::gateway::sp
