#pragma once
// The gateways' tables: a dark panel with a 28-pixel header of its own over a
// report list whose every cell can carry its own text colour (red for
// positive, green for negative numbers).
//
// The list holds its rows itself and shows them virtually: the owner fills it
// through the usual calls (InsertItem, SetItem, DeleteItem, DeleteAllItems,
// SetItemData) on a GatewayReportListCtrl pointer. Rows are drawn by the
// control itself, so each cell gets its own text colour. Cell colours belong to
// their row, so they move with inserted or deleted rows.

#include <wx/listctrl.h>
#include <wx/panel.h>

#include <memory>
#include <vector>

class wxBoxSizer;
class wxGrid;
class wxStaticText;

namespace quorvel::gateway {

struct GatewayReportColumn {
  wxString label;
  int width = 0;  // pixels
};

class GatewayReportListCtrl : public wxListCtrl {
 public:
  GatewayReportListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
  ~GatewayReportListCtrl() override;

  // Row operations of a report list, over the rows this control holds. Setting
  // a cell to the text or colour it has already repaints nothing.
  long InsertItem(long index, const wxString& label);
  bool SetItem(long index, int column, const wxString& label, int image_id = -1);
  wxString GetItemText(long item, int column = 0) const;
  bool DeleteItem(long item);
  bool DeleteAllItems();
  bool SetItemPtrData(long item, wxUIntPtr data);
  bool SetItemData(long item, long data) { return SetItemPtrData(item, data); }
  wxUIntPtr GetItemData(long item) const;

  // An invalid colour removes the cell's own colour. Refreshes the row when it exists
  // and the colour changed.
  void SetCellColour(int row, int column, const wxColour& colour);
  // The cell's own colour; invalid when it has none.
  wxColour GetCellColour(int row, int column) const;
  // Forgets every cell colour; rows and their data stay (no refresh).
  void ClearCellColours();
  // value > epsilon: StrongRedColour; < -epsilon: StrongGreenColour; else no colour of its own.
  void SetCellColourBySign(int row, int column, double value, double epsilon);

 protected:
  wxString OnGetItemText(long item, long column) const override;

 private:
  struct Row;
  bool HasRow(long item) const;
  void SyncCount();
  // The rows are painted here, cell by cell, in place of the toolkit's
  // row painting (which knows one text colour per row only).
  void PaintRows(wxPaintEvent& event);

  std::vector<std::unique_ptr<Row>> rows_;
  wxWindow* canvas_ = nullptr;  // the list's row area
};

class GatewayReportList : public wxPanel {
 public:
  GatewayReportList(wxWindow* parent, wxWindowID id, long list_style,
                    const std::vector<GatewayReportColumn>& columns);

  GatewayReportListCtrl* GetListCtrl() const { return list_; }
  // Nothing for an empty set.
  void SetColumns(const std::vector<GatewayReportColumn>& columns);
  // When set, columns wider in sum than the list shrink, none below its
  // header text, instead of pushing the last headers out of sight.
  // Turning it off gives the columns their own widths back.
  void SetFitColumnsToRoom(bool fit);
  // Header cells follow the list's column widths; the last one stretches.
  void SyncHeaderWidths();

  const std::vector<wxStaticText*>& header_cells() const { return header_cells_; }
  wxPanel* header_panel() const { return header_panel_; }

 private:
  void RebuildHeader();
  void ApplyColumnsToList();
  void FitColumnsToRoom();
  void PlaceHeaderStrip();
  void OnSize(wxSizeEvent& event);
  void OnShow(wxShowEvent& event);

  wxPanel* header_panel_ = nullptr;
  wxPanel* header_strip_ = nullptr;  // the cells, moved with the list's scrolling
  wxBoxSizer* header_sizer_ = nullptr;
  int header_offset_ = 0;
  GatewayReportListCtrl* list_ = nullptr;
  std::vector<wxStaticText*> header_cells_;
  long list_style_;
  std::vector<GatewayReportColumn> columns_;
  bool header_built_ = false;
  bool fit_to_room_ = false;
};

// Free helpers that take any list: they act only on a GatewayReportListCtrl
// (recognised by type or by its window name "GatewayReportListCtrl").
void SetReportCellColour(wxListCtrl* list, int row, int column, const wxColour& colour);
// Buy cells in the rise colour, sell cells in the fall colour.
void SetDirectionCellColour(wxListCtrl* list, int row, int column, bool buy);
// Empties the colours, then deletes every row of any list; item data are not released.
void ClearReportRows(wxListCtrl* list);
wxColour ColourBySign(double value, double epsilon);
// A grid cell's text: ColourBySign, or the grid's default cell text colour.
void SetGridCellColourBySign(wxGrid* grid, int row, int column, double value, double epsilon);
// Widens every column too narrow for one of its cells' texts (never narrows),
// so a large figure is shown whole; the grid's sizer is laid out again.
void WidenGridColumnsToText(wxGrid* grid);

// Names the gateway windows also use.
inline void ResetReportCellColours(wxListCtrl* list) {
  ClearReportRows(list);
}
inline void SetReportCellColourOrDefault(wxGrid* grid, int row, int column, double value, double epsilon) {
  SetGridCellColourBySign(grid, row, column, value, epsilon);
}

}  // namespace quorvel::gateway
