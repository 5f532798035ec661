/*
 * Supplies a report list with its own header, per-cell text colours and its own painting. The list
 * control is virtual: it stores the rows itself, tells the base class their count, and draws the
 * visible ones. The panel around it lays a strip of labels above the list and keeps it in step
 * with column widths and scrolling through size and idle handlers. Wanted widths live in columns_,
 * the widths in use in the list. Free functions at the end colour list and grid cells and widen
 * grid columns.
 */
#include "quorvel/gateway/widgets/report_list.h"

#include <wx/dcclient.h>
#include <wx/grid.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>

#include "quorvel/gateway/widgets/dark_theme.h"

namespace quorvel::gateway {
namespace {

using Theme = GatewayDarkTheme;
constexpr int kHeaderHeight = 28;
const char kListName[] = "GatewayReportListCtrl";
constexpr int kCellPaddingPx = 6;

// Gives null for a plain wxListCtrl and for a null pointer, so callers need one test for both.
GatewayReportListCtrl* AsReportListCtrl(wxListCtrl* list) {
  return dynamic_cast<GatewayReportListCtrl*>(list);
}

}  // namespace

// Both vectors may be shorter than the number of columns: a missing text shows as empty, a missing
// colour as the default.
struct GatewayReportListCtrl::Row {
  std::vector<wxString> texts;    // by column
  std::vector<wxColour> colours;  // by column; invalid: the default text colour
  wxUIntPtr data = 0;
};

// --- GatewayReportListCtrl ------------------------------------------------------

GatewayReportListCtrl::GatewayReportListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                             const wxSize& size, long style)
    : wxListCtrl(
          parent, id, pos, size,
          (style & ~(wxLC_ICON | wxLC_LIST | wxLC_SMALL_ICON)) | wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER,
          wxDefaultValidator, kListName) {
  // Without a header the only child is the row area.
  for (wxWindow* child : GetChildren()) canvas_ = child;
  // PaintRows does not skip the event, so it replaces the control's own drawing of the rows.
  if (canvas_ != nullptr) canvas_->Bind(wxEVT_PAINT, &GatewayReportListCtrl::PaintRows, this);
}

// Defined here because Row is complete here: rows_ owns its rows through unique_ptr, which must
// see the full type to delete them.
GatewayReportListCtrl::~GatewayReportListCtrl() = default;

bool GatewayReportListCtrl::HasRow(long item) const {
  return item >= 0 && item < static_cast<long>(rows_.size());
}

// Has to follow each change in the number of rows, as the virtual base class knows nothing of
// rows_ but its count.
void GatewayReportListCtrl::SyncCount() {
  SetItemCount(static_cast<long>(rows_.size()));
  Refresh();
}

// The index is clamped rather than refused: with three rows, 10 appends at 3 and -1 inserts at 0.
// Use the returned index for the calls that follow.
long GatewayReportListCtrl::InsertItem(long index, const wxString& label) {
  const long at = std::clamp<long>(index, 0, static_cast<long>(rows_.size()));
  auto row = std::make_unique<Row>();
  row->texts.push_back(label);
  rows_.insert(rows_.begin() + at, std::move(row));
  SyncCount();
  return at;
}

// Fails only for a missing row or a negative column; the column is not checked against the list's
// columns. The last argument is ignored.
bool GatewayReportListCtrl::SetItem(long index, int column, const wxString& label, int) {
  if (!HasRow(index) || column < 0) return false;
  auto& texts = rows_[index]->texts;
  if (static_cast<size_t>(column) >= texts.size()) {
    if (label.empty()) return true;  // a missing cell already shows nothing
    // A row with one text that gets column 3 grows to four, leaving columns 1 and 2 empty.
    texts.resize(column + 1);
  }
  // Feeds rewrite unchanged cells several times a second: repaint only what changed.
  if (texts[column] == label) return true;
  texts[column] = label;
  RefreshItem(index);
  return true;
}

wxString GatewayReportListCtrl::GetItemText(long item, int column) const {
  return OnGetItemText(item, column);
}

// Texts, colours and data go with the row, and the rows below move up by one, so indexes held by a
// caller go stale.
bool GatewayReportListCtrl::DeleteItem(long item) {
  if (!HasRow(item)) return false;
  rows_.erase(rows_.begin() + item);
  SyncCount();
  return true;
}

bool GatewayReportListCtrl::DeleteAllItems() {
  rows_.clear();
  SyncCount();
  return true;
}

bool GatewayReportListCtrl::SetItemPtrData(long item, wxUIntPtr data) {
  if (!HasRow(item)) return false;
  rows_[item]->data = data;
  return true;
}

// Returns 0 for a missing row as well as for a row whose data was never set.
wxUIntPtr GatewayReportListCtrl::GetItemData(long item) const {
  return HasRow(item) ? rows_[item]->data : 0;
}

void GatewayReportListCtrl::SetCellColour(int row, int column, const wxColour& colour) {
  if (!HasRow(row) || column < 0) return;
  auto& colours = rows_[row]->colours;
  if (static_cast<size_t>(column) >= colours.size()) {
    // An invalid colour means "back to the default", which a cell beyond the stored colours
    // already has.
    if (!colour.IsOk()) return;
    colours.resize(column + 1);
  }
  if (colours[column] == colour) return;
  colours[column] = colour;
  RefreshItem(row);
}

wxColour GatewayReportListCtrl::GetCellColour(int row, int column) const {
  if (!HasRow(row) || column < 0) return wxNullColour;
  const auto& colours = rows_[row]->colours;
  return static_cast<size_t>(column) < colours.size() ? colours[column] : wxNullColour;
}

// Does not repaint. ClearReportRows deletes the rows right after, which does; a caller that keeps
// them has to refresh.
void GatewayReportListCtrl::ClearCellColours() {
  for (auto& row : rows_) row->colours.clear();
}

void GatewayReportListCtrl::SetCellColourBySign(int row, int column, double value, double epsilon) {
  SetReportCellColour(this, row, column, ColourBySign(value, epsilon));
}

wxString GatewayReportListCtrl::OnGetItemText(long item, long column) const {
  if (!HasRow(item) || column < 0) return wxString();
  const auto& texts = rows_[item]->texts;
  return static_cast<size_t>(column) < texts.size() ? texts[column] : wxString();
}

void GatewayReportListCtrl::PaintRows(wxPaintEvent&) {
  // Must be created even when nothing will be drawn, or the area stays invalid and paint events
  // keep coming.
  wxPaintDC dc(canvas_);
  dc.SetBackground(wxBrush(Theme::PanelBackground()));
  dc.Clear();
  dc.SetFont(GetFont());
  const long count = GetItemCount();
  const int columns = GetColumnCount();
  if (count == 0 || columns == 0) return;
  const long top = std::max(0L, GetTopItem());
  // Two rows extra cover those cut off at the top and bottom edges: from row 10 with 20 to a page,
  // rows 10 to 31 are drawn.
  const long end = std::min(count, top + GetCountPerPage() + 2);
  const wxColour selection = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  for (long row = top; row < end; ++row) {
    wxRect row_rect;
    if (!GetItemRect(row, row_rect)) continue;  // relative to the row area: there is no header
    if (GetItemState(row, wxLIST_STATE_SELECTED) != 0) {
      dc.SetBrush(wxBrush(selection));
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.DrawRectangle(row_rect);
    }
    int x = row_rect.x;
    for (int col = 0; col < columns; ++col) {
      const int width = GetColumnWidth(col);
      const wxRect cell(x, row_rect.y, width, row_rect.height);
      // Moves on before the empty-text test below, so an empty cell still takes up its width.
      x += width;
      const wxString text = OnGetItemText(row, col);
      if (text.empty()) continue;
      const wxColour own = GetCellColour(static_cast<int>(row), col);
      dc.SetTextForeground(own.IsOk() ? own : Theme::TextColour());
      // Cuts the text at the column's edge; the clip ends with this pass of the loop.
      wxDCClipper clip(dc, cell);
      const wxSize extent = dc.GetTextExtent(text);
      // Centres vertically: text 16 high in a row of 24 starts 4 below the top.
      dc.DrawText(text, cell.x + kCellPaddingPx, cell.y + (cell.height - extent.y) / 2);
    }
  }
}

// --- GatewayReportList ------------------------------------------------------------

GatewayReportList::GatewayReportList(wxWindow* parent, wxWindowID id, long list_style,
                                     const std::vector<GatewayReportColumn>& columns)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      list_style_(list_style),
      columns_(columns) {
  SetBackgroundColour(Theme::PanelBackground());
  auto* column_sizer = new wxBoxSizer(wxVERTICAL);
  header_panel_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, kHeaderHeight), wxBORDER_NONE);
  header_panel_->SetBackgroundColour(Theme::InputBackground());
  header_panel_->SetMinSize(wxSize(-1, kHeaderHeight));
  // The cells sit on a strip as wide as the columns, moved with the list's
  // horizontal scrolling, so columns past the right edge keep their headers.
  header_strip_ =
      new wxPanel(header_panel_, wxID_ANY, wxDefaultPosition, wxSize(-1, kHeaderHeight), wxBORDER_NONE);
  header_strip_->SetName("GatewayReportHeaderStrip");  // the cut-text check knows it scrolls
  header_strip_->SetBackgroundColour(Theme::InputBackground());
  header_sizer_ = new wxBoxSizer(wxHORIZONTAL);
  header_strip_->SetSizer(header_sizer_);
  column_sizer->Add(header_panel_, 0, wxEXPAND);
  auto* divider = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 1), wxBORDER_NONE);
  divider->SetBackgroundColour(Theme::BorderColour());
  column_sizer->Add(divider, 0, wxEXPAND);
  list_ = new GatewayReportListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, list_style_);
  list_->SetFont(Theme::UiFont(11));
  // The list's size is watched as well as the panel's, since both affect the room for columns and
  // header.
  list_->Bind(wxEVT_SIZE, &GatewayReportList::OnSize, this);
  Theme::ApplyToListCtrl(list_);
  column_sizer->Add(list_, 1, wxEXPAND);
  SetSizer(column_sizer);
  Bind(wxEVT_SHOW, &GatewayReportList::OnShow, this);
  Bind(wxEVT_SIZE, &GatewayReportList::OnSize, this);
  // Scrolling reaches the list's row area, not this panel: follow it when idle.
  Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
    // Idle events are frequent, so the strip is moved only when the offset differs from the one
    // last applied.
    if (list_ != nullptr && list_->CalcUnscrolledPosition(wxPoint(0, 0)).x != header_offset_)
      PlaceHeaderStrip();
    event.Skip();
  });
  if (!columns_.empty()) SetColumns(columns_);
}

// An empty list of columns is ignored and the present ones stay.
void GatewayReportList::SetColumns(const std::vector<GatewayReportColumn>& columns) {
  if (list_ == nullptr || columns.empty()) return;
  // The constructor and OnShow pass columns_ itself, which needs no copy.
  if (&columns != &columns_) columns_ = columns;
  RebuildHeader();
  ApplyColumnsToList();
  Theme::ApplyToListCtrl(list_);
  Layout();
  // Must come after the list has its columns, because the header cells take their widths from
  // there.
  SyncHeaderWidths();
  Refresh();
}

void GatewayReportList::ApplyColumnsToList() {
  const int existing = list_->GetColumnCount();
  // A list that already has columns only gets new widths; no column is added, removed or
  // relabelled.
  if (existing > 0) {
    for (int col = 0; col < std::min<int>(existing, static_cast<int>(columns_.size())); ++col) {
      list_->SetColumnWidth(col, columns_[col].width);
    }
    return;
  }
  for (size_t col = 0; col < columns_.size(); ++col) {
    list_->InsertColumn(static_cast<long>(col), columns_[col].label, wxLIST_FORMAT_LEFT, columns_[col].width);
  }
}

void GatewayReportList::RebuildHeader() {
  // Clear(true) destroys the label windows, so the pointers in header_cells_ have to go with them.
  header_sizer_->Clear(true);
  header_cells_.clear();
  const wxFont font = Theme::UiFont(10);
  for (size_t col = 0; col < columns_.size(); ++col) {
    const bool last = col + 1 == columns_.size();
    const int width = columns_[col].width;
    auto* cell = new wxStaticText(header_strip_, wxID_ANY, columns_[col].label, wxDefaultPosition,
                                  wxSize(width, kHeaderHeight), wxST_NO_AUTORESIZE | wxALIGN_CENTRE_VERTICAL);
    cell->SetFont(font);
    cell->SetForegroundColour(Theme::TextColour());
    cell->SetBackgroundColour(Theme::InputBackground());
    cell->SetMinSize(wxSize(width, kHeaderHeight));
    // The last cell has no maximum width and takes the stretch, so the header fills the strip
    // beyond the last column.
    cell->SetMaxSize(last ? wxSize(-1, kHeaderHeight) : wxSize(width, kHeaderHeight));
    header_sizer_->Add(cell, last ? 1 : 0, wxEXPAND);
    header_cells_.push_back(cell);
  }
  header_panel_->SetMinSize(wxSize(-1, kHeaderHeight));
  // On the first build the list has no columns yet, so the strip is just as wide as the panel
  // until SyncHeaderWidths runs.
  PlaceHeaderStrip();
  header_built_ = true;
}

void GatewayReportList::SyncHeaderWidths() {
  if (list_ == nullptr || !header_built_ || header_cells_.empty() || list_->GetColumnCount() == 0) return;
  // Header cells and list columns can differ in number, so only the pairs that exist on both sides
  // are matched.
  const size_t n = std::min<size_t>(header_cells_.size(), list_->GetColumnCount());
  for (size_t col = 0; col < n; ++col) {
    const int width = list_->GetColumnWidth(static_cast<int>(col));
    header_cells_[col]->SetMinSize(wxSize(width, kHeaderHeight));
    header_cells_[col]->SetMaxSize(col + 1 == n ? wxSize(-1, kHeaderHeight) : wxSize(width, kHeaderHeight));
  }
  PlaceHeaderStrip();
  header_panel_->Refresh();
}

void GatewayReportList::PlaceHeaderStrip() {
  header_offset_ = list_->CalcUnscrolledPosition(wxPoint(0, 0)).x;
  int total = 0;
  for (int col = 0; col < list_->GetColumnCount(); ++col) total += list_->GetColumnWidth(col);
  // With 900 pixels of columns, a 600 pixel panel and an offset of 200, the strip is 900 wide and
  // starts at -200. With 500 pixels of columns and no offset it is 600, so the panel is still
  // filled.
  const int width = std::max(total, header_panel_->GetClientSize().x + header_offset_);
  header_strip_->SetSize(-header_offset_, 0, width, kHeaderHeight);
  header_strip_->Layout();
}

void GatewayReportList::SetFitColumnsToRoom(bool fit) {
  fit_to_room_ = fit;
  if (list_ == nullptr || columns_.empty() || list_->GetColumnCount() == 0) return;
  if (fit) {
    FitColumnsToRoom();
  } else {
    // Switching the fit off brings back the wanted widths kept in columns_.
    ApplyColumnsToList();
  }
  SyncHeaderWidths();
}

// Each column gives up width in proportion to its room above its header text.
void GatewayReportList::FitColumnsToRoom() {
  // Each run starts from the wanted widths, not the current ones, so repeated resizing does not
  // add up and columns grow back when room returns.
  if (!fit_to_room_) return;
  const size_t n = columns_.size();
  const int room = GetClientSize().x;
  if (list_ == nullptr || n == 0 || list_->GetColumnCount() != static_cast<int>(n) || room <= 0) return;
  constexpr int kHeaderTextMargin = 12;
  const wxFont font = header_cells_.empty() ? list_->GetFont() : header_cells_[0]->GetFont();
  int total = 0;
  int slack = 0;
  std::vector<int> floor(n);
  for (size_t c = 0; c < n; ++c) {
    int text_width = 0;
    GetTextExtent(columns_[c].label, &text_width, nullptr, nullptr, nullptr, &font);
    // The narrowest width allowed: the header text plus margin, or the wanted width if that is
    // already smaller.
    floor[c] = std::min(columns_[c].width, text_width + kHeaderTextMargin);
    total += columns_[c].width;
    slack += columns_[c].width - floor[c];
  }
  // Wanted widths of 200 and 100 with floors of 80 and 60 have a slack of 160. In a room of 220
  // they are 80 too wide, so the share is 0.5 and they become 140 and 80. The slack test avoids
  // dividing by zero, and the cap of 1 stops columns at their floors, after which the list has to
  // scroll.
  const double share = total <= room || slack == 0 ? 0.0 : std::min(1.0, double(total - room) / slack);
  for (size_t c = 0; c < n; ++c) {
    // The cut is rounded up so that rounding cannot push the sum past the room.
    const int width = columns_[c].width - static_cast<int>(std::ceil((columns_[c].width - floor[c]) * share));
    if (list_->GetColumnWidth(static_cast<int>(c)) != width)
      list_->SetColumnWidth(static_cast<int>(c), width);
  }
}

void GatewayReportList::OnSize(wxSizeEvent& event) {
  // Fitting comes first, because the header then copies the widths the list ended up with.
  // Skipping the event afterwards lets wx do its own layout.
  FitColumnsToRoom();
  SyncHeaderWidths();
  event.Skip();
}

void GatewayReportList::OnShow(wxShowEvent& event) {
  // Builds the header on first showing if that has not happened yet.
  if (event.IsShown() && !header_built_ && !columns_.empty()) SetColumns(columns_);
  event.Skip();
}

// --- free helpers -----------------------------------------------------------------

void SetReportCellColour(wxListCtrl* list, int row, int column, const wxColour& colour) {
  if (auto* report = AsReportListCtrl(list)) report->SetCellColour(row, column, colour);
}

void ClearReportRows(wxListCtrl* list) {
  if (list == nullptr) return;
  if (auto* report = AsReportListCtrl(list)) {
    report->ClearCellColours();
    report->DeleteAllItems();
    return;
  }
  list->DeleteAllItems();
}

wxColour ColourBySign(double value, double epsilon) {
  if (value > epsilon) return Theme::StrongRedColour();
  if (value < -epsilon) return Theme::StrongGreenColour();
  return wxNullColour;
}

// Columns are widened but never narrowed, and column labels are not measured. The grid must not be
// null.
void WidenGridColumnsToText(wxGrid* grid) {
  constexpr int kCellMargin = 8;  // the renderer's inset on both sides
  bool widened = false;
  wxClientDC dc(grid->GetGridWindow());
  for (int c = 0; c < grid->GetNumberCols(); ++c) {
    int widest = grid->GetColSize(c);
    for (int r = 0; r < grid->GetNumberRows(); ++r) {
      // Set for each cell, since cells can have fonts of their own and the width depends on the
      // font.
      dc.SetFont(grid->GetCellFont(r, c));
      // A text 95 pixels wide needs 103, so a column of 80 grows to 103.
      widest = std::max(widest, dc.GetTextExtent(grid->GetCellValue(r, c)).x + kCellMargin);
    }
    if (widest == grid->GetColSize(c)) continue;
    grid->SetColSize(c, widest);
    widened = true;
  }
  if (!widened) return;
  // Drops the cached best size; otherwise the parent's layout would go on using the old width.
  grid->InvalidateBestSize();
  if (grid->GetParent()) grid->GetParent()->Layout();
}

void SetGridCellColourBySign(wxGrid* grid, int row, int column, double value, double epsilon) {
  if (grid == nullptr) return;
  const wxColour colour = ColourBySign(value, epsilon);
  // The default is set explicitly so that a cell whose value returns to about zero loses its
  // earlier red or green.
  grid->SetCellTextColour(row, column, colour.IsOk() ? colour : grid->GetDefaultCellTextColour());
}

// Goes through SetReportCellColour, so it has no effect on a plain wxListCtrl.
void SetDirectionCellColour(wxListCtrl* list, int row, int column, bool buy) {
  SetReportCellColour(list, row, column,
                      buy ? GatewayDarkTheme::RiseColour() : GatewayDarkTheme::FallColour());
}

}  // namespace quorvel::gateway
