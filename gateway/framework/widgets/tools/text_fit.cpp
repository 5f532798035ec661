/*
 * Walks a window tree and compares the pixels each text needs with the pixels its control really
 * shows, after clipping by the parents. Walk hands each visible control to the check for its kind,
 * and the checks append to one shared list. Text that the user can scroll into view does not count
 * as cut. The variant for books turns the pages one at a time, lets the GUI settle and merges the
 * results; it leaves the earlier selections in place. FillGridValues can first put a chosen value
 * into grids to test the fit of longer numbers.
 */
#include "text_fit.h"

#include <wx/bookctrl.h>
#include <wx/dcscreen.h>
#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace quorvel::gateway {
namespace {

// Room the toolkit keeps around a header label and a grid cell text.
constexpr int kListHeaderMargin = 8;
// Added to the measured text, so a text of 87 px in a column of 90 px needs 91 and is reported.
constexpr int kGridCellMargin = 4;

int WidestLine(const wxFont& font, const std::string& text) {
  wxScreenDC dc;
  dc.SetFont(font);
  int widest = 0;
  wxStringTokenizer lines(wxString::FromUTF8(text), "\n", wxTOKEN_RET_EMPTY_ALL);
  while (lines.HasMoreTokens()) widest = std::max(widest, dc.GetTextExtent(lines.GetNextToken()).x);
  return widest;
}

// Built from the control upwards by putting each parent in front. The top-level window is left
// out, so a label in a panel reads "/wxPanel:panel/wxStaticText:staticText".
std::string Path(wxWindow* window) {
  std::string path;
  for (wxWindow* w = window; w && !w->IsTopLevel(); w = w->GetParent())
    path = "/" + wxString(w->GetClassInfo()->GetClassName()).utf8_string() + ":" +
           w->GetName().utf8_string() + path;
  return path;
}

// The strip of a report list's header cells: it moves with the list's
// scrolling, so what its panel hides scrolls into view.
constexpr const char* kScrollingHeaderStrip = "GatewayReportHeaderStrip";

// The span of the window's client area (x, in its client pixels) that its
// parents let show: each clips its children to its own client area. A
// scrolled parent is the last to count, as scrolling shows the rest.
struct Span {
  // Half-open: left is the first pixel that shows, right the one after the last.
  int left = 0;
  int right = 0;
  int width() const { return std::max(0, right - left); }
};

Span ShownSpan(wxWindow* window) {
  // Screen coordinates are the common ground for windows with different parents; the origin is
  // subtracted again at the end.
  const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
  wxRect shown(origin, window->GetClientSize());
  for (wxWindow* parent = window->GetParent(); parent != nullptr; parent = parent->GetParent()) {
    // Stops before this parent's own clipping is applied, and so leaves out everything above it as
    // well.
    if (dynamic_cast<wxScrollHelperBase*>(parent) != nullptr || parent->GetName() == kScrollingHeaderStrip)
      break;
    shown.Intersect(wxRect(parent->ClientToScreen(wxPoint(0, 0)), parent->GetClientSize()));
    if (parent->IsTopLevel()) break;
  }
  if (shown.IsEmpty()) return {0, 0};
  // A window at screen x 100, 200 wide, in a parent showing 50 to 249 keeps 100 to 249, which
  // gives {0, 150}.
  return {shown.GetLeft() - origin.x, shown.GetRight() + 1 - origin.x};
}

// Pixels of the span [left, right) (client x) that show. What lies outside
// the control's own box is the control's to scroll into view.
int ShownOf(int left, int right, int own_width, const Span& span) {
  // A column or cell wholly outside the control's box counts as fully shown, since scrolling the
  // control reveals it.
  if (left >= own_width || right <= 0) return right - left;
  const int from = std::max(left, 0) < span.left ? span.left : left;
  // Only clipping by a parent shortens the text. With an own width of 300 and a span of {0, 200},
  // [150, 250) shows 50 px; with a span of {0, 300}, [250, 350) keeps its full 100.
  const int to = std::min(right, own_width) > span.right ? span.right : right;
  return std::max(0, to - from);
}

void CheckStatic(wxStaticText* label, const TextWidth& width, std::vector<CutText>& cuts) {
  const std::string text = label->GetLabelText().utf8_string();
  if (text.empty()) return;
  const int needed = width(label->GetFont(), text);
  // Both limits matter: the label may be too narrow itself, or a parent may cut off part of it. An
  // exact fit is not a cut.
  const int shown = std::min(label->GetClientSize().x, ShownSpan(label).width());
  if (needed > shown) cuts.push_back({Path(label), text, needed, shown});
}

void CheckList(wxListCtrl* list, const TextWidth& width, std::vector<CutText>& cuts) {
  if (!list->InReportView() || list->HasFlag(wxLC_NO_HEADER)) return;
  const Span span = ShownSpan(list);
  const int own = list->GetClientSize().x;
  // The x of the first column in client pixels, negative once scrolled: 40 px of scrolling puts a
  // 90 px column at [-40, 50).
  int left = -list->CalcUnscrolledPosition(wxPoint(0, 0)).x;
  for (int c = 0; c < list->GetColumnCount(); ++c) {
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(c, item);
    const std::string text = item.GetText().utf8_string();
    const int column = list->GetColumnWidth(c);
    // Advanced before the empty-header test, so that a column without a caption still moves the
    // ones after it. From here on, left is the column's right edge.
    left += column;
    if (text.empty()) continue;
    const int needed = width(list->GetFont(), text) + kListHeaderMargin;
    const int shown = std::min(column, ShownOf(left - column, left, own, span));
    if (needed > shown) cuts.push_back({Path(list) + " column " + std::to_string(c), text, needed, shown});
  }
}

void CheckGrid(wxGrid* grid, const TextWidth& width, std::vector<CutText>& cuts) {
  const Span span = ShownSpan(grid);
  const int own = grid->GetClientSize().x;
  // Cells start after the row labels and move with scrolling: labels of 40 px and a scroll of 30
  // put a cell at grid x 100 at client x 110.
  const int cells_left = grid->GetRowLabelSize() - grid->CalcUnscrolledPosition(wxPoint(0, 0)).x;
  for (int r = 0; r < grid->GetNumberRows(); ++r) {
    for (int c = 0; c < grid->GetNumberCols(); ++c) {
      const std::string text = grid->GetCellValue(r, c).utf8_string();
      if (text.empty()) continue;
      // Measured in the cell's own font, as single cells can differ from the grid's default.
      const int needed = width(grid->GetCellFont(r, c), text) + kGridCellMargin;
      const int left = cells_left + grid->CellToRect(r, c).x;
      const int shown = std::min(grid->GetColSize(c), ShownOf(left, left + grid->GetColSize(c), own, span));
      if (needed > shown) {
        cuts.push_back(
            {Path(grid) + " cell " + std::to_string(r) + "," + std::to_string(c), text, needed, shown});
      }
    }
  }
}

void Walk(wxWindow* window, const TextWidth& width, std::vector<CutText>& cuts) {
  if (window->IsShownOnScreen()) {
    if (auto* label = dynamic_cast<wxStaticText*>(window)) CheckStatic(label, width, cuts);
    if (auto* list = dynamic_cast<wxListCtrl*>(window)) CheckList(list, width, cuts);
    if (auto* grid = dynamic_cast<wxGrid*>(window)) CheckGrid(grid, width, cuts);
  }
  for (wxWindow* child : window->GetChildren()) {
    // Dialogs and popups are children of their owner too, but they are windows of their own and
    // not part of this layout.
    if (!child->IsTopLevel()) Walk(child, width, cuts);
  }
}

bool IsValueText(const wxString& text) {
  if (text.empty() || text == wxString::FromUTF8("—") || text == "--") return true;
  const std::string s = text.utf8_string();
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  // The number must be followed by the end or a percent sign. "12.5%" passes, "1,200" stops at the
  // comma and is kept, and "rb2505" has no leading number at all.
  return end && end != s.c_str() && (*end == '\0' || *end == '%');
}

// Unlike Walk, this does not ask whether a window is shown, so grids on hidden book pages are
// filled as well.
void FillWalk(wxWindow* window, const wxString& value) {
  if (auto* grid = dynamic_cast<wxGrid*>(window)) {
    for (int r = 0; r < grid->GetNumberRows(); ++r) {
      for (int c = 0; c < grid->GetNumberCols(); ++c) {
        if (IsValueText(grid->GetCellValue(r, c))) grid->SetCellValue(r, c, value);
      }
    }
  }
  for (wxWindow* child : window->GetChildren()) {
    if (!child->IsTopLevel()) FillWalk(child, value);
  }
}

void CollectBooks(wxWindow* window, std::vector<wxBookCtrlBase*>& books) {
  // The search goes on into the book's pages, so nested books are found, after the one that holds
  // them.
  if (auto* book = dynamic_cast<wxBookCtrlBase*>(window)) books.push_back(book);
  for (wxWindow* child : window->GetChildren()) {
    if (!child->IsTopLevel()) CollectBooks(child, books);
  }
}

}  // namespace

std::vector<CutText> FindCutTexts(wxWindow* root, const TextWidth& width) {
  std::vector<CutText> cuts;
  // An empty function selects the on-screen measurement; a caller can pass its own to avoid
  // depending on installed fonts.
  Walk(root, width ? width : TextWidth(WidestLine), cuts);
  return cuts;
}

std::vector<CutText> FindCutTextsOnEveryPage(wxWindow* root, const std::function<void()>& settle,
                                             const TextWidth& width) {
  std::vector<CutText> all = FindCutTexts(root, width);
  auto add = [&all](const std::vector<CutText>& cuts) {
    for (const CutText& cut : cuts) {
      const bool known = std::any_of(all.begin(), all.end(), [&cut](const CutText& seen) {
        // Controls outside the turned book show up in every pass. Place and text identify a cut,
        // and the widths first measured are kept.
        return seen.where == cut.where && seen.text == cut.text;
      });
      if (!known) all.push_back(cut);
    }
  };
  std::vector<wxBookCtrlBase*> books;
  CollectBooks(root, books);
  // The other books stay on their selected page, so books of 3 and 4 pages take 7 passes after the
  // first, not 12 combinations.
  for (wxBookCtrlBase* book : books) {
    const int selected = book->GetSelection();
    for (size_t page = 0; page < book->GetPageCount(); ++page) {
      book->SetSelection(page);
      settle();
      add(FindCutTexts(root, width));
    }
    // A book without a selection reports wxNOT_FOUND, which is no page index to go back to.
    if (selected != wxNOT_FOUND) book->SetSelection(selected);
  }
  // Lets the restored pages lay themselves out before the caller looks at the window again.
  settle();
  return all;
}

void FillGridValues(wxWindow* root, const std::string& value) {
  FillWalk(root, wxString::FromUTF8(value));
}

std::string Describe(const std::vector<CutText>& cuts) {
  std::ostringstream out;
  for (const CutText& cut : cuts)
    out << cut.where << " \"" << cut.text << "\" needs " << cut.needed << " px, shows " << cut.shown << "\n";
  return out.str();
}

}  // namespace quorvel::gateway
