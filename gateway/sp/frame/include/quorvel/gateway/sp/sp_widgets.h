#pragma once
// What the SP build adds to the gateway widget set: the status-strip hover
// tips (GatewayStatusTipHover, TipPopup), the SP column sets of the report
// lists, the funds grid's header row, cell colours by sign and direction,
// and the two strong sign colours of the SP build.

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/popupwin.h>
#include <wx/string.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <vector>

#include "quorvel/gateway/sp/sp_status.h"
#include "quorvel/gateway/widgets/report_list.h"

class wxDialog;
class wxGrid;
class wxListCtrl;

namespace quorvel::gateway {
class GatewayInputBox;
}

namespace quorvel::gateway::sp {

struct GatewayStatusTipRow {
  wxString label;
  wxString value;
};
struct GatewayStatusTipContent {
  wxString title;
  wxString status;
  wxColour statusColour;  // invalid: the secondary text colour
  std::vector<GatewayStatusTipRow> rows;
};
GatewayStatusTipContent ToTipContent(const SpTipContent& content);
wxColour ToWxColour(const SpColour& colour);

// Strong sign colours of the SP build (funds grid).
const wxColour& SpStrongRedColour();    // #FF8278
const wxColour& SpStrongGreenColour();  // #78EBD2

// The text without surrounding white space, or "—" when nothing is left.
wxString TrimOrDash(const wxString& text);

// Where a tip of `size` goes: above the anchor with an 8-pixel gap, pushed
// left off the right edge, never left of the area's left edge + 4; below the
// anchor when there is no room above.
wxPoint PlaceStatusTip(const wxRect& anchor, const wxSize& size, const wxRect& area);

class TipPopup : public wxPopupWindow {
 public:
  TipPopup(wxWindow* parent, const GatewayStatusTipContent& content);
  // Texts as laid out (tests).
  wxString TitleText() const { return title_; }

 private:
  wxString title_;
};

// Binds pointer enter and leave of a window; both handlers pass the event on.
void BindHoverTarget(wxWindow* window, int group, std::function<void(int, wxWindow*)> on_enter,
                     std::function<void(int)> on_leave);

class GatewayStatusTipHover {
 public:
  static constexpr int kDismissMs = 180;
  using Provider = std::function<GatewayStatusTipContent()>;

  GatewayStatusTipHover() = default;
  ~GatewayStatusTipHover();
  GatewayStatusTipHover(const GatewayStatusTipHover&) = delete;
  GatewayStatusTipHover& operator=(const GatewayStatusTipHover&) = delete;

  void BindGroup(wxWindow* owner, wxWindow* first, wxWindow* second, Provider provider);
  void ScheduleDismiss();
  void ShowTip(wxWindow* anchor);
  void Dismiss();

  TipPopup* popup() const { return popup_; }
  int active_group() const { return active_group_; }

 private:
  wxWeakRef<wxWindow> owner_;
  Provider provider_;
  TipPopup* popup_ = nullptr;
  std::unique_ptr<wxTimer> timer_;
  int active_group_ = -1;
  int group_counter_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Row 0 as a header row, then the background of cell (1, 0).
void ApplyGridHeaderRowStyle(wxGrid* grid);

std::vector<quorvel::gateway::GatewayReportColumn> SpStrategyOrderColumns();
std::vector<quorvel::gateway::GatewayReportColumn> SpPositionColumns();
std::vector<quorvel::gateway::GatewayReportColumn> SpTradeColumns();
// Only on a list without columns.
void EnsureSpStrategyOrderColumns(wxListCtrl* list);
void EnsureSpPositionColumns(wxListCtrl* list);
void EnsureSpTradeColumns(wxListCtrl* list);

// Rise/fall by the sign of `value` beyond `tolerance`; otherwise the cell keeps its colour.
void SetSignCellColour(wxListCtrl* list, int row, int column, bool positive_is_rise, double value,
                       double tolerance);
void SetDirectionCellColour(wxListCtrl* list, int row, int column, bool buy);
// The SP build's notice keeps its creation size (480 × 200) whatever the
// length of its text; a confirmation grows to its text (440 × 168 at least).
wxDialog* CreateSpConfirmDialog(wxWindow* parent, const wxString& title, const wxString& text);
wxDialog* CreateSpMessageDialog(wxWindow* parent, const wxString& title, const wxString& text);
// Modal: true when the answer was yes.
bool AskSpConfirm(wxWindow* parent, const wxString& title, const wxString& text);
void ShowSpMessage(wxWindow* parent, const wxString& title, const wxString& text);

// Empties the box's inner text control.
void ClearInputBox(quorvel::gateway::GatewayInputBox* box);

}  // namespace quorvel::gateway::sp
