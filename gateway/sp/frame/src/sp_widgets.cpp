/*
 * Supplies the wxWidgets side of the gateway's views: hover tips, table columns, cell colours and
 * small modal dialogs. For tips, BindGroup hooks two windows to one provider; entering either
 * builds a TipPopup placed by PlaceStatusTip, and leaving starts a timer that removes it. At most
 * one popup exists at a time, held in popup_, and a shared alive flag stops handlers that outlast
 * the hover object. The column lists fix the order in which row texts must be supplied. The dialog
 * helpers create a dialog, run it modally and destroy it.
 */
#include "quorvel/gateway/sp/sp_widgets.h"

#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/dialogs.h"
#include "quorvel/gateway/widgets/input_controls.h"

namespace quorvel::gateway::sp {

using quorvel::gateway::GatewayDarkTheme;
using quorvel::gateway::GatewayReportColumn;

// An invalid colour becomes wxNullColour, whose IsOk is false; TipPopup relies on that to choose
// its default status colour.
wxColour ToWxColour(const SpColour& colour) {
  return colour.valid ? wxColour(colour.r, colour.g, colour.b) : wxNullColour;
}

// FromUTF8 yields an empty string for malformed UTF-8, so a broken status or row value ends up as
// a dash in TipPopup.
GatewayStatusTipContent ToTipContent(const SpTipContent& content) {
  GatewayStatusTipContent out;
  out.title = wxString::FromUTF8(content.title);
  out.status = wxString::FromUTF8(content.status);
  out.statusColour = ToWxColour(content.statusColour);
  for (const auto& row : content.rows) {
    out.rows.push_back({wxString::FromUTF8(row.label), wxString::FromUTF8(row.value)});
  }
  return out;
}

// Built on the first call, not at program start, and alive until exit, so callers may keep the
// reference.
const wxColour& SpStrongRedColour() {
  static const wxColour colour(255, 130, 120);
  return colour;
}

const wxColour& SpStrongGreenColour() {
  static const wxColour colour(120, 235, 210);
  return colour;
}

wxString TrimOrDash(const wxString& text) {
  // Trim changes the string in place, so it works on a copy.
  wxString trimmed = text;
  trimmed.Trim(true).Trim(false);
  return trimmed.empty() ? wxString::FromUTF8(kDash) : trimmed;
}

// Prefers a spot above the anchor with a gap of 8 pixels: for an anchor at (300, 500) and a tip
// 120 high, the corner is (296, 372). All values are screen coordinates.
wxPoint PlaceStatusTip(const wxRect& anchor, const wxSize& size, const wxRect& area) {
  int left = anchor.GetLeft() - 4;
  int top = anchor.GetTop() - size.GetHeight() - 8;
  // With an area 1920 wide starting at 0 and a 300 wide tip, an anchor at 1800 gives 1796 + 300 =
  // 2096, past the edge, so left becomes 1615. The left limit is applied afterwards, so it wins if
  // the tip is wider than the area.
  if (left + size.GetWidth() > area.GetRight()) left = area.GetX() + area.GetWidth() - size.GetWidth() - 5;
  left = std::max(left, area.GetX() + 4);
  // No room above, so the tip goes below. With the anchor's top at 50, its height 20 and a 120
  // high tip, top would be -78; it becomes 69 + 1 + 8 = 78.
  if (top < area.GetY() + 4) {
    left = anchor.GetLeft();
    top = anchor.GetBottom() + 1 + 8;
  }
  return {left, top};
}

namespace {
wxFont TipFont(int points, bool bold) {
  return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
                bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL, false, wxString::FromUTF8("微软雅黑"));
}
}  // namespace

// Builds the whole tip up front: a header with title and status, a separator, then one line per
// row. The final size is known when the constructor returns, which ShowTip needs to place it.
TipPopup::TipPopup(wxWindow* parent, const GatewayStatusTipContent& content)
    : wxPopupWindow(parent, wxBORDER_NONE), title_(content.title) {
  // This colour shows only in the one-pixel margin that the outer sizer leaves around the panel,
  // which forms the frame.
  SetBackgroundColour(GatewayDarkTheme::BorderColour());
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  panel->SetBackgroundColour(GatewayDarkTheme::PanelBackground());
  auto* column = new wxBoxSizer(wxVERTICAL);

  auto* header = new wxBoxSizer(wxHORIZONTAL);
  auto* dot = new wxStaticText(panel, wxID_ANY, wxString::FromUTF8("●"));
  dot->SetForegroundColour(GatewayDarkTheme::AccentColour());
  header->Add(dot, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  auto* title = new wxStaticText(panel, wxID_ANY, content.title);
  title->SetForegroundColour(GatewayDarkTheme::TextColour());
  title->SetFont(TipFont(11, true));
  header->Add(title, 1, wxALIGN_CENTER_VERTICAL);
  auto* status = new wxStaticText(panel, wxID_ANY, TrimOrDash(content.status));
  status->SetForegroundColour(content.statusColour.IsOk() ? content.statusColour
                                                          : GatewayDarkTheme::SecondaryTextColour());
  status->SetFont(TipFont(10, false));
  header->Add(status, 0, wxALIGN_CENTER_VERTICAL);
  column->Add(header, 0, wxEXPAND | wxALL, 12);

  auto* line = new wxPanel(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, 1));
  line->SetBackgroundColour(GatewayDarkTheme::BorderColour());
  column->Add(line, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);

  if (!content.rows.empty()) {
    auto* rows = new wxBoxSizer(wxVERTICAL);
    for (const auto& row : content.rows) {
      auto* line_sizer = new wxBoxSizer(wxHORIZONTAL);
      auto* label = new wxStaticText(panel, wxID_ANY, row.label);
      label->SetForegroundColour(GatewayDarkTheme::SecondaryTextColour());
      label->SetFont(TipFont(10, false));
      // A common minimum width lines up the values of all rows, as each row has its own sizer.
      label->SetMinSize(wxSize(56, -1));
      line_sizer->Add(label, 0);
      auto* value = new wxStaticText(panel, wxID_ANY, TrimOrDash(row.value));
      value->SetForegroundColour(GatewayDarkTheme::TextColour());
      value->SetFont(TipFont(10, false));
      // Wrap measures with the current font and breaks the text at once, so it has to come after
      // SetFont.
      value->Wrap(216);
      line_sizer->Add(value, 1, wxEXPAND | wxLEFT, 8);
      rows->Add(line_sizer, 0, wxEXPAND | wxBOTTOM, 4);
    }
    column->Add(rows, 0, wxEXPAND | wxALL, 12);
  }
  panel->SetSizer(column);
  panel->SetMinSize(wxSize(300, -1));
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(panel, 1, wxEXPAND | wxALL, 1);
  // Sizes the popup to its content; until then GetSize would not give the tip's real height.
  SetSizerAndFit(outer);
  Layout();
}

// The callbacks are copied into the handlers, which stay bound to the window, so whatever they
// capture must stay valid or be checked by the callbacks themselves.
void BindHoverTarget(wxWindow* window, int group, std::function<void(int, wxWindow*)> on_enter,
                     std::function<void(int)> on_leave) {
  if (window == nullptr) return;
  window->Bind(wxEVT_ENTER_WINDOW, [window, group, on_enter](wxMouseEvent& event) {
    on_enter(group, window);
    // Lets the window's own enter handling, such as hover drawing, still run.
    event.Skip();
  });
  window->Bind(wxEVT_LEAVE_WINDOW, [group, on_leave](wxMouseEvent& event) {
    on_leave(group);
    event.Skip();
  });
}

GatewayStatusTipHover::~GatewayStatusTipHover() {
  *alive_ = false;
  // The alive flag is already false here, so a mouse event from now on returns before it uses this
  // object. Dismiss then stops the timer before it is freed.
  Dismiss();
  timer_.reset();
  provider_ = nullptr;
}

// May be called again to change windows or provider. Older handlers are not unbound; they carry a
// lower group number and no longer open a tip.
void GatewayStatusTipHover::BindGroup(wxWindow* owner, wxWindow* first, wxWindow* second, Provider provider) {
  owner_ = owner;
  provider_ = std::move(provider);
  const int id = ++group_counter_;
  std::weak_ptr<bool> alive = alive_;
  auto on_enter = [this, alive](int group, wxWindow* window) {
    // The alive tests come first because group_counter_ is read through this, which may be gone by
    // then.
    if (alive.expired() || !*alive.lock() || group != group_counter_) return;
    active_group_ = group;
    ShowTip(window);
  };
  auto on_leave = [this, alive](int group) {
    if (alive.expired() || !*alive.lock()) return;
    // The active group is accepted besides the newest one, so a tip opened before a rebind still
    // closes when the mouse leaves its window.
    if (group != active_group_ && group != group_counter_) return;
    ScheduleDismiss();
  };
  BindHoverTarget(first, id, on_enter, on_leave);
  BindHoverTarget(second, id, on_enter, on_leave);
}

// Delays the removal so that moving from the first window to the second does not end the tip:
// entering the second calls ShowTip, which stops the timer. Leaving again restarts the full delay.
void GatewayStatusTipHover::ScheduleDismiss() {
  if (!timer_ && owner_) {
    // The hover object, owned by the window, owns its timer; the tick comes to the timer itself.
    timer_ = std::make_unique<wxTimer>();
    timer_->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Dismiss(); });
  }
  if (timer_) timer_->StartOnce(kDismissMs);
}

// Can be called at any time, also with no tip open. Clearing popup_ keeps a second call from
// destroying the same window twice.
void GatewayStatusTipHover::Dismiss() {
  if (timer_ && timer_->IsRunning()) timer_->Stop();
  if (popup_ != nullptr) {
    popup_->Hide();
    popup_->Destroy();
    popup_ = nullptr;
  }
  active_group_ = -1;
}

void GatewayStatusTipHover::ShowTip(wxWindow* anchor) {
  if (!owner_ || anchor == nullptr || !provider_) return;
  if (timer_ && timer_->IsRunning()) timer_->Stop();
  // Removes the old popup here and not through Dismiss, which would also reset the active_group_
  // that on_enter has just set.
  if (popup_ != nullptr) {
    popup_->Hide();
    popup_->Destroy();
    popup_ = nullptr;
  }
  // The provider is asked each time a tip opens, so the content is as current as the provider
  // makes it.
  popup_ = new TipPopup(owner_.get(), provider_());
  const wxSize size = popup_->GetSize();
  const wxPoint top_left = anchor->ClientToScreen(wxPoint(0, 0));
  const wxRect anchor_rect(top_left, anchor->GetSize());
  // Uses the display the anchor is on, so the tip stays on the same monitor. If the window is on
  // none, the first display serves.
  int index = wxDisplay::GetFromWindow(anchor);
  if (index == wxNOT_FOUND) index = 0;
  const wxRect area = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
  // A zero size makes Position use the computed point itself, without adding an offset for an
  // anchor. It runs before Show, so the tip does not flash up elsewhere first.
  popup_->Position(PlaceStatusTip(anchor_rect, size, area), wxSize(0, 0));
  popup_->Show();
}

// Row 0 is an ordinary grid row dressed as a header, so it must exist if the grid has columns.
void ApplyGridHeaderRowStyle(wxGrid* grid) {
  if (grid == nullptr) return;
  for (int c = 0; c < grid->GetNumberCols(); ++c) {
    grid->SetCellBackgroundColour(0, c, GatewayDarkTheme::InputBackground());
    grid->SetCellTextColour(0, c, GatewayDarkTheme::SecondaryTextColour());
    grid->SetCellFont(0, c, TipFont(10, false));
  }
  if (grid->GetNumberRows() > 1) grid->SetCellBackgroundColour(1, 0, GatewayDarkTheme::WindowBackground());
}

namespace {
std::vector<GatewayReportColumn> Columns(std::initializer_list<std::pair<const char*, int>> list) {
  std::vector<GatewayReportColumn> out;
  for (const auto& [title, width] : list) out.push_back({wxString::FromUTF8(title), width});
  return out;
}

// Can be called repeatedly: a list that already has columns is left alone, so neither the columns
// nor the theme are applied twice.
void EnsureColumns(wxListCtrl* list, const std::vector<GatewayReportColumn>& columns) {
  if (list == nullptr || list->GetColumnCount() > 0) return;
  for (const auto& column : columns) list->AppendColumn(column.label, wxLIST_FORMAT_LEFT, column.width);
  GatewayDarkTheme::ApplyToListCtrl(list);
}
}  // namespace

// Same order as the texts in BuildOrderRow, whose side_column 4 points at the direction column,
// counted from 0.
std::vector<GatewayReportColumn> SpStrategyOrderColumns() {
  return Columns({{"策略ID", 72},
                  {"订单ID", 95},
                  {"SP序号", 95},
                  {"合约", 95},
                  {"方向", 95},
                  {"开平", 95},
                  {"价格", 95},
                  {"数量", 95},
                  {"已成交", 95},
                  {"剩余", 95},
                  {"状态码", 95},
                  {"信息", 95},
                  {"客户单号", 95}});
}

// Same order as the texts in BuildPositionRow, which fills column 3 with a dash.
std::vector<GatewayReportColumn> SpPositionColumns() {
  return Columns({{"代码", 100},
                  {"方向", 48},
                  {"总持仓", 72},
                  {"可用", 72},
                  {"成本价", 88},
                  {"最新价", 88},
                  {"市值", 96},
                  {"持仓盈亏", 100}});
}

// Same order as the texts in BuildTradeRow, with the side at index 2.
std::vector<GatewayReportColumn> SpTradeColumns() {
  return Columns({{"订单", 88},
                  {"合约", 100},
                  {"买卖", 48},
                  {"开平", 48},
                  {"成交价", 88},
                  {"成交量", 80},
                  {"成交时间", 88},
                  {"备注", 80}});
}

void EnsureSpStrategyOrderColumns(wxListCtrl* list) {
  EnsureColumns(list, SpStrategyOrderColumns());
}
void EnsureSpPositionColumns(wxListCtrl* list) {
  EnsureColumns(list, SpPositionColumns());
}
void EnsureSpTradeColumns(wxListCtrl* list) {
  EnsureColumns(list, SpTradeColumns());
}

// Within the tolerance the cell keeps the colour it has: with 0.01, a value of 0.005 changes
// nothing. With positive_is_rise false the colours swap, so -3 gets the rise colour.
void SetSignCellColour(wxListCtrl* list, int row, int column, bool positive_is_rise, double value,
                       double tolerance) {
  if (value > tolerance) {
    quorvel::gateway::SetReportCellColour(
        list, row, column,
        positive_is_rise ? GatewayDarkTheme::RiseColour() : GatewayDarkTheme::FallColour());
  } else if (value < -tolerance) {
    quorvel::gateway::SetReportCellColour(
        list, row, column,
        positive_is_rise ? GatewayDarkTheme::FallColour() : GatewayDarkTheme::RiseColour());
  }
}

void SetDirectionCellColour(wxListCtrl* list, int row, int column, bool buy) {
  quorvel::gateway::SetReportCellColour(
      list, row, column, buy ? GatewayDarkTheme::RiseColour() : GatewayDarkTheme::FallColour());
}

namespace {
wxDialog* KeepCreationSize(wxDialog* dialog, const wxSize& size) {
  // Drops the minimum size first, since it could keep the dialog from shrinking to the wanted
  // size. Centring comes last because it depends on the final size.
  dialog->SetMinSize(wxDefaultSize);
  dialog->SetSize(size);
  dialog->CentreOnParent();
  return dialog;
}
}  // namespace

// A question the operator answers must be read whole: this one grows to its
// text (440 × 168 at least).
wxDialog* CreateSpConfirmDialog(wxWindow* parent, const wxString& title, const wxString& text) {
  auto* dialog = new quorvel::gateway::GatewayConfirmDialog(parent, title, text);
  dialog->CentreOnParent();
  return dialog;
}

// Fixed at 480 × 200 whatever the length of the text, unlike the confirm dialog. The caller has to
// destroy the result.
wxDialog* CreateSpMessageDialog(wxWindow* parent, const wxString& title, const wxString& text) {
  return KeepCreationSize(quorvel::gateway::CreateMessageDialogPreview(parent, title, text),
                          wxSize(480, 200));
}

bool AskSpConfirm(wxWindow* parent, const wxString& title, const wxString& text) {
  wxDialog* dialog = CreateSpConfirmDialog(parent, title, text);
  // Only wxID_YES counts as agreement, so closing the dialog in another way means no. The answer
  // is taken before Destroy.
  const bool yes = dialog->ShowModal() == wxID_YES;
  dialog->Destroy();
  return yes;
}

void ShowSpMessage(wxWindow* parent, const wxString& title, const wxString& text) {
  wxDialog* dialog = CreateSpMessageDialog(parent, title, text);
  dialog->ShowModal();
  dialog->Destroy();
}

// Tolerates a null box or one without a text control. Clear sends wxEVT_TEXT, so handlers on the
// box run as they would after typing.
void ClearInputBox(quorvel::gateway::GatewayInputBox* box) {
  if (box != nullptr && box->GetTextCtrl() != nullptr) box->GetTextCtrl()->Clear();
}

}  // namespace quorvel::gateway::sp
