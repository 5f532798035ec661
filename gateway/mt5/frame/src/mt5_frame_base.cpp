/*
 * Builds the fixed layout of the gateway window: menu titles, account row, order entry, the three
 * books, log view and status strip, stacked in one vertical sizer. The constructor runs the build
 * helpers from top to bottom, and they store the controls in members that the main frame later
 * binds and fills. The column lists also fix the cell positions that the main frame writes by
 * index, so a change of columns here needs the same change in its row code.
 */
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

// Used on the four cancel buttons of the order book, which sit beside lists and so take the input
// background instead of a buy or sell colour.
void StyleListButton(wxButton* button) {
  Theme::ApplyToInputLike(button);
  Theme::ApplyColoursWithFocusBorder(button, Theme::TextColour(), Theme::InputBackground(),
                                     Theme::PanelBackground());
}

}  // namespace

// The main frame addresses these columns by index: 3 is the side cell that InsertOrderRow colours
// and 9 is the time column that WidenTimeColumn keeps at 170 or more. Inserting a column before
// either one shifts both.
std::vector<GatewayReportColumn> Mt5VarnelFrameBase::OrderColumns() {
  return {{"Ticket", 90},  {U("品种"), 88}, {U("类型"), 64}, {U("方向"), 48}, {U("手数"), 72},
          {U("价格"), 88}, {U("止损"), 72}, {U("止盈"), 72}, {U("状态"), 90}, {U("时间"), 170}};
}

// Indexes matter here too. A live update rewrites columns 3 to 9, and a tick rewrites 5 (current
// price), 8 (profit) and 9 (swap), while 0 must stay the ticket because rows are matched to
// positions by its text.
std::vector<GatewayReportColumn> Mt5VarnelFrameBase::PositionColumns() {
  return {{"Ticket", 90},  {U("品种"), 88}, {U("方向"), 48}, {U("手数"), 72}, {U("开仓价"), 88},
          {U("现价"), 88}, {U("止损"), 72}, {U("止盈"), 72}, {U("盈亏"), 88}, {U("库存费"), 80}};
}

// Shared by the deal list and the closed list. Column 2 is the side cell and column 6 the time,
// one place earlier than in the order lists for the side because there is no type column.
std::vector<GatewayReportColumn> Mt5VarnelFrameBase::DealColumns() {
  return {{"Ticket", 90},    {U("品种"), 88}, {U("方向"), 48}, {U("手数"), 72},
          {U("成交价"), 88}, {U("盈亏"), 88}, {U("时间"), 170}};
}

Mt5VarnelFrameBase::Mt5VarnelFrameBase(wxWindow* parent, wxWindowID id, const wxString& title,
                                       const wxPoint& pos, const wxSize& size, long style)
    : GatewayFrameBase(parent, id, title, pos, size, style, kIdToggleLog, false) {
  auto* main = new wxBoxSizer(wxVERTICAL);

  // 1: the menu titles.
  m_menuBarPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 30), wxBORDER_NONE);
  Theme::ApplyToCheckControl(m_menuBarPanel);
  // The panel needs its sizer before the CreateButtonPanel calls below, which add the menu titles
  // to this panel.
  m_menuBarPanel->SetSizer(new wxBoxSizer(wxHORIZONTAL));
  const std::vector<GatewayMenuItem> system_items = {{kIdStart, U("启动(&R)")},
                                                     {kIdStop, U("停止(&S)")},
                                                     {-3, "", true},
                                                     {kIdSettings, U("设置MT5外汇交易网关(&G)")},
                                                     {kIdInstallPython, U("安装 Python 依赖(&I)")},
                                                     {-3, "", true},
                                                     {kIdExit, U("退出(&X)")}};
  const std::vector<GatewayMenuItem> help_items = {{kIdAbout, U("关于(&A)")}};
  // The lambdas hold their own copies of the item lists, because the lists are locals of this
  // constructor and the menus are opened long after it returns.
  CreateButtonPanel(U("系统(&S)"), [system_items] { return system_items; });
  // This menu asks for its items through the frame instead of holding a fixed list, so the items
  // can follow the state of the window at the time of the call.
  CreateButtonPanel(U("查看(&V)"), [this] { return ViewMenuItems(); });
  CreateButtonPanel(U("帮助(&H)"), [help_items] { return help_items; });
  main->Add(m_menuBarPanel, 0, wxEXPAND, 0);

  // 2: the account row.
  GatewayFundsStripLook account;
  // Must cover the columns the main frame writes: it fills kAccountColumns cells per row and takes
  // the account for the title from column 7, which is the eighth of the nine.
  account.columns = 9;
  account.cell_font = Theme::UiFont(12, true);
  account.tune = [](wxGrid* grid) {
    grid->EnableDragColMove(false);
    grid->EnableDragColSize(true);
    grid->AutoSizeRows();
    grid->EnableDragRowSize(true);
    grid->SetColLabelAlignment(wxALIGN_CENTER, wxALIGN_CENTER);
    grid->SetRowLabelAlignment(wxALIGN_CENTER, wxALIGN_CENTER);
  };
  // Hands back the grid and the query button through the two pointers; the main frame fills the
  // first and binds the second.
  m_accountPanel = BuildFundsStrip(main, account, kIdQuery, &m_accountGrid, &m_queryButton);

  // 3 and 4: order entry and the three books.
  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  middle->SetMinSize(wxSize(-1, 250));
  auto* order_column = new wxBoxSizer(wxVERTICAL);
  order_column->SetMinSize(wxSize(250, -1));
  // Has to run before the next line, since it creates the m_orderPanel that is added there.
  BuildOrderPanel();
  order_column->Add(m_orderPanel, 1, wxEXPAND | wxALL, 5);
  middle->Add(order_column, 0, wxEXPAND, 2);
  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  bottom->SetMinSize(wxSize(-1, 200));
  BuildBooks(middle, bottom);
  // This row and the one below have the same proportion, so they split the height left over by the
  // fixed rows equally: 600 pixels give 300 to each. The minimum heights of 250 and 200 set above
  // take effect when space is short.
  main->Add(middle, 1, wxEXPAND | wxLEFT | wxRIGHT, 2);
  main->Add(bottom, 1, wxEXPAND | wxLEFT | wxRIGHT, 2);

  // 5: the log view; 6: the status strip.
  BuildLogPanel(main);
  BuildStatusPanel(main);
  // Comes last, when the main sizer already holds all six rows.
  FinishLayout(main);
}

Mt5VarnelFrameBase::~Mt5VarnelFrameBase() = default;

// Builds the order entry column from top to bottom: symbol, volume, price, price type, the depth
// bars and the trade buttons. The callbacks given to AddEntryRow do two jobs, storing the new
// control in its member and returning it to be placed in the row.
void Mt5VarnelFrameBase::BuildOrderPanel() {
  m_orderPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  m_orderPanel->SetFont(Theme::UiFont(11));
  Theme::ApplyToPanel(m_orderPanel, true);
  auto* sizer = new wxBoxSizer(wxVERTICAL);

  GatewayEntryRowLook row;
  row.row_border = 5;
  m_codeLabel = AddEntryRow(
      m_orderPanel, sizer, "代码",
      [&] { return m_codeInput = CreateGatewayInputBox(m_orderPanel, 0, wxSize(110, -1)); }, row);
  // The field counts hundredths of a lot, not lots: OnPositionSelected in the main frame writes a
  // position of 0.5 lots here as 50, so 100 means one lot.
  m_volumeLabel = AddEntryRow(
      m_orderPanel, sizer, "数量",
      [&] { return m_volumeInput = CreateGatewaySpinInput(m_orderPanel, 0, 999999999, 100); }, row);
  m_priceLabel = AddEntryRow(
      m_orderPanel, sizer, "价格",
      [&] {
        m_priceInput = CreateGatewaySpinInputDouble(m_orderPanel, 0, 100000000, 0, 0.01);
        m_priceInput->SetDigits(2);
        return m_priceInput;
      },
      row);

  // The option ids must run on from kIdPriceLast, because PriceChoice in the main frame subtracts
  // that id from the selection to get a choice counted from zero.
  m_priceTypeBar = AddPriceTypeBar(m_orderPanel, kIdPriceLast);
  sizer->Add(m_priceTypeBar, 0, wxEXPAND, 5);

  m_depthPanel = new wxPanel(m_orderPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  Theme::ApplyToPanel(m_depthPanel, false);
  auto* depth = new wxBoxSizer(wxVERTICAL);
  m_askLevelBar = new GatewayRadioBar(m_depthPanel, wxID_ANY);
  const char* asks[] = {"卖五", "卖四", "卖三", "卖二", "卖一"};
  // Ask levels run from the fifth down to the first, so the best ask ends up next to the bids.
  // Index 4 gives id 6034, the first ask, which is the one selected at the start.
  for (int i = 0; i < 5; ++i) m_askLevelBar->AddOption(6030 + i, U(asks[i]), i == 4);
  depth->Add(m_askLevelBar, 0, wxEXPAND | wxBOTTOM, 2);
  m_bidLevelBar = new GatewayRadioBar(m_depthPanel, wxID_ANY);
  const char* bids[] = {"买一", "买二", "买三", "买四", "买五"};
  // Bid ids follow on from the asks without overlap: index 0 gives 6035 for the first bid and
  // index 4 gives 6039 for the fifth. None starts selected, since the ask bar holds the initial
  // choice.
  for (int i = 0; i < 5; ++i) m_bidLevelBar->AddOption(6035 + i, U(bids[i]), false);
  depth->Add(m_bidLevelBar, 0, wxEXPAND, 0);
  // Must follow the AddOption calls, as it resizes the buttons that exist at that moment and would
  // miss later ones.
  CompactBarButtons(m_askLevelBar);
  CompactBarButtons(m_bidLevelBar);
  // Matches the initial selection made above, which is in the ask bar.
  m_activeLevelBar = m_askLevelBar;
  m_depthPanel->SetSizer(depth);
  sizer->Add(m_depthPanel, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  // The depth bars are built in full but start hidden. A sizer gives a hidden window no space, so
  // showing the panel later needs a new layout pass.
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
  // Rise colours mark buying and fall colours selling, the same pairing ColourSideCell uses for
  // the side cells in the lists.
  Theme::ApplyCustomColours(m_buyButton, Theme::RiseColour(), Theme::RiseBackground());
  Theme::ApplyCustomColours(m_sellButton, Theme::FallColour(), Theme::FallBackground());
  Theme::ApplyColoursWithFocusBorder(m_closeButton, Theme::InfoColour(), Theme::SelectionBackground(),
                                     Theme::PanelBackground());
  sizer->Add(buttons, 0, wxEXPAND, 5);
  m_orderPanel->SetSizer(sizer);
}

// Creates the three books and their pages. The order book goes into the middle row beside order
// entry, while positions and deals share the bottom row. Each page gets its own sizer, with its
// list and buttons added before the page joins its book.
void Mt5VarnelFrameBase::BuildBooks(wxBoxSizer* middle, wxBoxSizer* bottom) {
  m_orderBook = new GatewayTabBook(this, wxID_ANY);
  m_positionBook = new GatewayTabBook(this, wxID_ANY);
  m_dealBook = new GatewayTabBook(this, wxID_ANY);
  for (auto* book : {m_orderBook, m_positionBook, m_dealBook}) book->SetFont(Theme::UiFont(11));

  m_allOrdersPage = NewListPage(m_orderBook, wxBORDER_NONE);
  auto* all = new wxBoxSizer(wxVERTICAL);
  m_allOrdersList = AddReportList(m_allOrdersPage, all, OrderColumns());
  GatewayFilterRowLook filter;
  filter.row_border = 1;
  m_orderFilterBar = AddOrderFilterRow(m_allOrdersPage, all, kIdCancel, kIdCancelAll, filter, &m_cancelButton,
                                       &m_cancelAllButton);
  m_allOrdersPage->SetSizer(all);
  m_orderBook->AddPage(m_allOrdersPage, U("所有委托单"), true);

  m_pendingPage = NewListPage(m_orderBook, wxBORDER_NONE);
  m_pendingPage->SetFont(Theme::UiFont(11));
  auto* pending = new wxBoxSizer(wxHORIZONTAL);
  // Uses the same columns as the full order list, which lets the main frame fill both lists
  // through one row function.
  m_pendingList = AddReportList(m_pendingPage, pending, OrderColumns());
  AddCancelColumn(m_pendingPage, pending, kIdPendingCancel, kIdPendingCancelAll, &m_pendingCancelButton,
                  &m_pendingCancelAllButton, 1);
  m_pendingPage->SetSizer(pending);
  m_orderBook->AddPage(m_pendingPage, U("未成交单"), false);
  // Both pages have their own pair of cancel buttons. The loop has to wait until both pages are
  // built, because the pointers are set by the calls above.
  for (wxButton* button :
       {m_cancelButton, m_cancelAllButton, m_pendingCancelButton, m_pendingCancelAllButton}) {
    StyleListButton(button);
  }

  m_positionPage = NewListPage(m_positionBook, wxBORDER_NONE);
  auto* positions = new wxBoxSizer(wxHORIZONTAL);
  m_positionList = AddReportList(m_positionPage, positions, PositionColumns());
  // The callback styles the button in fall colours, as on the sell button, with a focus border in
  // the panel colour.
  m_closeAllButton = AddCloseAllColumn(
      m_positionPage, positions, kIdCloseAll,
      [](wxButton* button) {
        Theme::ApplyColoursWithFocusBorder(button, Theme::FallColour(), Theme::FallBackground(),
                                           Theme::PanelBackground());
      },
      1);
  m_positionPage->SetSizer(positions);
  m_positionBook->AddPage(m_positionPage, U("持仓"), true);

  m_dealPage = NewListPage(m_dealBook, wxBORDER_NONE);
  auto* deals = new wxBoxSizer(wxVERTICAL);
  m_dealList = AddReportList(m_dealPage, deals, DealColumns());
  m_dealPage->SetSizer(deals);
  m_dealBook->AddPage(m_dealPage, U("成交记录"), true);

  m_closedPage = NewListPage(m_dealBook, wxBORDER_NONE);
  auto* closed = new wxBoxSizer(wxVERTICAL);
  // Takes one selected row at a time, through the extra list style.
  m_closedList = AddReportList(m_closedPage, closed, DealColumns(), wxLC_SINGLE_SEL);
  m_closedPage->SetSizer(closed);
  m_dealBook->AddPage(m_closedPage, U("平仓记录"), false);

  auto* book_column = new wxBoxSizer(wxVERTICAL);
  book_column->Add(m_orderBook, 1, wxEXPAND | wxALL, 2);
  middle->Add(book_column, 1, wxEXPAND, 2);
  bottom->Add(m_positionBook, 1, wxEXPAND | wxALL, 2);
  bottom->Add(m_dealBook, 1, wxEXPAND | wxALL, 2);
}

void Mt5VarnelFrameBase::BuildLogPanel(wxBoxSizer* main) {
  // The lines after this call use m_logPanel, so the panel must be attached first.
  AttachLogPanel(new DarkLogPanel(this, wxID_ANY), GatewayLogLineHeight::kText, [](wxStyledTextCtrl* text) {
    const wxFont system = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    text->StyleSetFont(wxSTC_STYLE_DEFAULT,
                       wxFont(system.GetPointSize(), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                              wxFONTWEIGHT_NORMAL, false, U("微软雅黑")));
    // Applied after the font above, so the size of 11 named here replaces the system point size.
    text->StyleSetSpec(wxSTC_STYLE_DEFAULT, U("font:微软雅黑,size:11"));
  });
  m_logSizer = new wxBoxSizer(wxVERTICAL);
  m_logSizer->Add(m_logPanel, 0, wxEXPAND | wxALL, 2);
  main->Add(m_logSizer, 0, wxEXPAND | wxLEFT | wxRIGHT, 2);
  m_logWindow = m_logPanel;
}

// The state labels are stored through the pointers in these entries, and the main frame rewrites
// them through SetStateLabel. The texts given here are just what shows until the first status
// arrives.
void Mt5VarnelFrameBase::BuildStatusPanel(wxBoxSizer* main) {
  GatewayStatusStripLook look;
  look.themed_texts = true;
  look.root_border = 1;
  BuildStatusStrip(
      main,
      {{U("交易服务器"), "未连接", 60, &m_tradeServerState, &m_tradeServerLabel, &m_statusLine1},
       {U("行情服务器"), "未连接", 120, &m_quoteServerState, &m_quoteServerLabel, &m_statusLine2},
       {U("策略路由"), "未连接", 60, &m_routerState, &m_routerLabel, &m_statusLine3},
       {U("消息日志"), "0个连接", 60, &m_messageState, &m_messageLabel}},
      look);
}

// Takes a function instead of a finished list, so a menu can be fixed, as for system and help, or
// built on request, as for view.
wxPanel* Mt5VarnelFrameBase::CreateButtonPanel(const wxString& title,
                                               std::function<std::vector<GatewayMenuItem>()> items) {
  GatewayMenuTitleLook look;
  look.holder_style = wxBORDER_NONE;
  return AddMenuTitle(m_menuBarPanel, {title, std::move(items)}, look);
}

// Children that are not buttons make the cast give null and are left alone.
void Mt5VarnelFrameBase::CompactBarButtons(GatewayRadioBar* bar) {
  for (wxWindow* child : bar->GetChildren()) {
    if (auto* button = wxDynamicCast(child, wxButton)) button->SetMinSize(wxSize(40, 24));
  }
}

}  // namespace quorvel::gateway::mt5
