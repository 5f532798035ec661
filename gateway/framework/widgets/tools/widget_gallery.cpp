/*
 * Builds one frame that holds the gateway widgets filled with sample data, and captures its menu
 * and dialogs into a single image. The frame owns the widgets through wx parenting, while the
 * gallery itself owns the log feed. A caller therefore builds the gallery, captures it, resets the
 * feed and only then destroys the frame. Colours are taken while building, so the palette has to
 * be chosen beforehand. The capture step needs the frame still alive, as it opens the menu and
 * dialogs as its children.
 */
#include "widget_gallery.h"

#include <spdlog/logger.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>

#include "quorvel/gateway/widgets/dark_log_panel.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/dialogs.h"
#include "quorvel/gateway/widgets/input_controls.h"
#include "quorvel/gateway/widgets/log_feed.h"
#include "quorvel/gateway/widgets/log_sink.h"
#include "quorvel/gateway/widgets/menu_popup.h"
#include "quorvel/gateway/widgets/report_list.h"
#include "quorvel/gateway/widgets/tab_books.h"
#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway {
namespace {

using Theme = GatewayDarkTheme;

wxStaticText* Label(wxWindow* parent, const char* text) {
  auto* label = new wxStaticText(parent, wxID_ANY, U(text));
  Theme::ApplyToStaticText(label);
  return label;
}

// The column numbers follow the list built in BuildWidgetGallery: 0 contract, 1 side, 2 price, 3
// profit, 4 time.
void FillReport(GatewayReportList* report) {
  GatewayReportListCtrl* list = report->GetListCtrl();
  struct SampleRow {
    const char* symbol;
    const char* side;
    const char* price;
    double profit;
  };
  // The profits include gains, losses and 0.0, so the picture shows the colour of each sign.
  const SampleRow rows[] = {{"rb2505", "买", "3521.0", 5.0},   {"ag2506", "卖", "7802.0", -0.5},
                            {"IF2503", "买", "3950.2", 0.0},   {"cu2505", "卖", "76120.0", 1250.0},
                            {"m2505", "买", "2874.0", -320.0}, {"au2506", "买", "676.52", 0.0}};
  for (const SampleRow& row : rows) {
    const long at = list->InsertItem(list->GetItemCount(), U(row.symbol));
    list->SetItem(at, 1, U(row.side));
    list->SetItem(at, 2, U(row.price));
    list->SetItem(at, 3, wxString::Format("%.2f", row.profit));
    list->SetItem(at, 4, "09:31:05");
    // Set from the number itself rather than the formatted text, and only once the cell in that
    // row exists.
    list->SetCellColourBySign(static_cast<int>(at), 3, row.profit, 1e-6);
  }
}

}  // namespace

WidgetGallery::WidgetGallery() = default;
// Defined here, where log_feed.h is included, because deleting the feed needs its complete type.
WidgetGallery::~WidgetGallery() = default;
WidgetGallery::WidgetGallery(WidgetGallery&&) noexcept = default;

WidgetGallery BuildWidgetGallery() {
  WidgetGallery g;
  g.frame = new wxFrame(nullptr, wxID_ANY, U("gateway widgets"), wxPoint(0, 0), wxSize(1000, 660),
                        wxDEFAULT_FRAME_STYLE);
  auto* body = new wxPanel(g.frame, wxID_ANY);
  Theme::ApplyToPanel(body, false);
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* strip = new GatewayMenuStrip(body);
  const GatewayMenuStrip::ItemsProvider system_items = [] {
    return std::vector<GatewayMenuItem>{{1, U("设置(&O)"), false},
                                        {2, U("连接(&C)"), false},
                                        {0, wxString(), true},
                                        {3, U("退出(&X)"), false}};
  };
  // The title is kept because CaptureMenuAndDialogs clicks it to open this menu. The other two
  // menus are only seen closed.
  g.menu_title = strip->AddMenu(U("系统(&S)"), system_items, g.frame, nullptr);
  strip->AddMenu(
      U("查看(&V)"),
      [] {
        return std::vector<GatewayMenuItem>{{4, U("日志(&L)"), false}};
      },
      g.frame, nullptr);
  strip->AddMenu(
      U("帮助(&H)"),
      [] {
        return std::vector<GatewayMenuItem>{{5, U("关于(&A)"), false}};
      },
      g.frame, nullptr);
  g.menu_strip = strip;
  column->Add(g.menu_strip, 0, wxEXPAND);

  // Order-entry row.
  auto* form = new wxPanel(body, wxID_ANY);
  Theme::ApplyToGroupPanel(form);
  auto* form_row = new wxBoxSizer(wxHORIZONTAL);
  g.spin = CreateGatewaySpinInput(form, 0, 100, 150);
  g.price = CreateGatewaySpinInputDouble(form, 0, 1e8, 3521.0, 0.01);
  g.input = CreateGatewayInputBox(form, 0, wxSize(120, 28));
  g.input->SetValue("rb2505");
  g.password = CreateGatewayInputBox(form, wxTE_PASSWORD, wxSize(100, 28));
  g.password->SetValue("secret");
  g.combo = CreateGatewayComboBox(form, wxCB_READONLY, wxSize(120, 28));
  for (const char* item : {"投机", "套利", "套保"}) g.combo->Append(U(item));
  // A read-only combo box shows nothing until an item is selected.
  g.combo->SetSelection(0);
  g.radio = new GatewayRadioBar(form, wxID_ANY);
  int option_id = 9100;
  for (const char* option : {"最新价", "对手价", "限价", "市价"})
    g.radio->AddOption(option_id++, U(option), false);
  // Pairs each caption with a control that already exists. Only their order in the row is decided
  // here; the loop below puts 8 px before a caption and 4 px between it and its field.
  const std::pair<const char*, wxWindow*> fields[] = {{"手数", g.spin},      {"价格", g.price},
                                                      {"合约", g.input},     {"密码", g.password},
                                                      {"投机套保", g.combo}, {"价格类型", g.radio}};
  for (const auto& [caption, field] : fields) {
    form_row->Add(Label(form, caption), 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 8);
    form_row->Add(field, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 4);
  }
  form->SetSizer(form_row);
  column->Add(form, 0, wxEXPAND | wxTOP | wxBOTTOM, 6);

  // Order area.
  g.orders = new GatewayTabBook(body, wxID_ANY);
  g.report = new GatewayReportList(
      g.orders, wxID_ANY, wxLC_REPORT | wxBORDER_NONE,
      {{U("合约"), 90}, {U("方向"), 60}, {U("价格"), 90}, {U("盈亏"), 100}, {U("时间"), 90}});
  // Needs the five columns given just above, as the sample rows write to columns 0 to 4.
  FillReport(g.report);
  g.orders->AddPage(g.report, U("所有委托单"), true);
  for (const char* page : {"未成交单", "持仓", "成交记录", "平仓记录"}) {
    // Empty pages, there only to give the book more tabs to draw.
    g.orders->AddPage(new wxPanel(g.orders), U(page), false);
  }
  // Proportion 1 here and for the lower row: the two share equally the height that the menu strip
  // and the form leave free.
  column->Add(g.orders, 1, wxEXPAND);

  // Settings tabs beside the log.
  auto* lower = new wxBoxSizer(wxHORIZONTAL);
  g.settings = new GatewaySideTabBook(body);
  for (const char* page : {"交易账户", "行情服务", "策略路由", "消息中心"}) {
    // Pages of this book are children of its page host, unlike those of GatewayTabBook, whose
    // parent is the book itself.
    auto* panel = new wxPanel(g.settings->GetPageHost());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(Label(panel, page), 0, wxALL, 8);
    panel->SetSizer(sizer);
    // The count is 0 only before the first page is added, so just that page is selected.
    g.settings->AddPage(panel, U(page), g.settings->GetPageCount() == 0);
  }
  // Settings and log share the free width 2 to 3: of 1000 px, 400 go to the settings and 600 to
  // the log, before borders.
  lower->Add(g.settings, 2, wxEXPAND | wxRIGHT, 4);
  g.log_book = new GatewayTabBook(body, wxID_ANY);
  g.log = new DarkLogPanel(g.log_book, wxID_ANY);
  g.log_book->AddPage(g.log, U("日志"), true);
  // A child of the log book because it sits in that book's corner. It has to exist before the
  // feed, which is given a pointer to it.
  g.auto_scroll = new wxCheckBox(g.log_book, wxID_ANY, U("自动滚动底部"));
  g.auto_scroll->SetValue(true);
  Theme::ApplyToCheckBox(g.auto_scroll);
  g.log_book->SetCornerWindow(g.auto_scroll);
  lower->Add(g.log_book, 3, wxEXPAND);
  column->Add(lower, 1, wxEXPAND | wxTOP, 4);
  body->SetSizer(column);

  // A logger of its own: the process's default logger is left alone.
  g.feed = std::make_unique<GatewayLogFeed>(g.frame, g.log->GetTextCtrl(), g.auto_scroll);
  // The logger and its sink live only until this function returns, so the sink's pointer to the
  // log control cannot outlive the frame.
  spdlog::logger logger("gallery", std::make_shared<wxStyledTextCtrlSink_mt>(g.log->GetTextCtrl()));
  logger.info("连接成功, 策略路由：ws://127.0.0.1:8500/");
  // The messages use three levels, info, warning and error, so that the log shows how each one is
  // drawn.
  logger.warn("行情服务器响应慢: 1200 ms");
  logger.error("登录失败, code: 3, message: 密码错误");
  logger.info("[策略中心] 已连接 127.0.0.1:8400，可接收 STOPPING 推送");

  Theme::ApplyToTopLevelWindow(g.frame);
  g.frame->Show();
  g.frame->Layout();
  // Gives the shown frame time to paint and handle queued events; the feed is flushed afterwards,
  // so the log is complete when the gallery is returned.
  RunGuiFor(50);
  g.feed->Flush();
  return g;
}

wxImage CaptureMenuAndDialogs(wxWindow* owner, wxWindow* anchor) {
  std::vector<wxImage> shots;
  // The menu that a click on the title opens.
  wxWindowList before = owner->GetChildren();
  // The click is handled before ProcessEvent returns, so the popup is already a child of the owner
  // when the loop below looks for it. An anchor that is not a button opens nothing, and only the
  // dialogs are captured.
  if (auto* title = wxDynamicCast(anchor, wxButton)) {
    wxCommandEvent click(wxEVT_BUTTON, title->GetId());
    click.SetEventObject(title);
    title->GetEventHandler()->ProcessEvent(click);
  }
  for (wxWindow* child : owner->GetChildren()) {
    auto* menu = dynamic_cast<GatewayMenuPopup*>(child);
    // Skips other children and popups that were there before the click, so only the newly opened
    // menu is taken.
    if (menu == nullptr || before.Find(child) != nullptr) continue;
    RunGuiFor(120);
    shots.push_back(CaptureWindow(menu));
    menu->Dismiss();
  }
  auto* confirm = new GatewayConfirmDialog(owner, U("关闭确认"), U("确定要关闭期货交易网关吗?"));
  confirm->Move(0, 0);
  // Shown without a modal loop; ShowModal() would not return until someone closed the dialog.
  confirm->Show();
  RunGuiFor(120);
  shots.push_back(CaptureWindow(confirm));
  // Captures read the screen and both dialogs use the same corner, so the first has to go before
  // the second is shown.
  confirm->Destroy();
  wxDialog* message = CreateMessageDialogPreview(owner, U("关于"), U("ctp-varnel 期货交易网关"));
  message->Move(0, 0);
  message->Show();
  RunGuiFor(120);
  shots.push_back(CaptureWindow(message));
  message->Destroy();
  RunGuiFor(30);

  int width = 0;
  int height = 0;
  for (const wxImage& shot : shots) {
    // Each shot brings its own gap, the last included: widths of 200 and 300 give 516, with 8 px
    // of background at the right edge.
    width += shot.GetWidth() + 8;
    height = std::max(height, shot.GetHeight());
  }
  wxImage sheet(std::max(width, 1), std::max(height, 1));
  const wxColour& back = Theme::DeepBackground();
  // Shots differ in height and are pasted along the top, so this colour fills the gaps and the
  // space below the shorter ones.
  sheet.SetRGB(wxRect(0, 0, sheet.GetWidth(), sheet.GetHeight()), back.Red(), back.Green(), back.Blue());
  int x = 0;
  for (const wxImage& shot : shots) {
    sheet.Paste(shot, x, 0);
    x += shot.GetWidth() + 8;
  }
  return sheet;
}

}  // namespace quorvel::gateway
