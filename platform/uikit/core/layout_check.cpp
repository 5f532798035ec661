/*
 * Turns a window's visible controls into flat records and looks for layout problems in them.
 * DumpControls brings the layout up to date and walks the tree, so a parent's record stands before
 * those of its children and its index links them. CheckLayout and FormatControlDump then work on
 * the records alone, without touching the controls, and FormatLayoutProblems prints what
 * CheckLayout found.
 */
#include "zov/uikit/layout_check.h"

#include <fmt/format.h>

#include "zov/uikit/container_ui.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/edit_ui.h"
#include "zov/uikit/list_header_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/scroll_bar_ui.h"

namespace zov::uikit {
namespace {

// Searches depth first and stops at the first visible text. A hidden control ends its branch, so
// text below it does not count.
bool HoldsText(CControlUI* control) {
  if (control == nullptr || !control->IsVisible()) return false;
  if (!control->GetText().empty()) return true;
  auto* items = static_cast<IContainerUI*>(control->GetInterface("IContainer"));
  if (items == nullptr) return false;
  for (int i = 0; i < items->GetCount(); ++i) {
    if (HoldsText(items->GetItemAt(i))) return true;
  }
  return false;
}

// A line counts once it holds something other than spaces, tabs or carriage returns. "a\n \nb"
// gives 2: the first newline adds one, the second adds none, and the return adds the unterminated
// last line.
int NonBlankLines(std::string_view text) {
  int lines = 0;
  bool blank = true;
  for (char c : text) {
    if (c == '\n') {
      lines += blank ? 0 : 1;
      blank = true;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      blank = false;
    }
  }
  return lines + (blank ? 0 : 1);
}

// What a list, a text box or a log holds, and a list's header captions.
void RecordHeldLines(CControlUI* control, ControlRecord& record) {
  if (auto* list = static_cast<CListUI*>(control->GetInterface("List"))) {
    // Each row adds at most one, however many texts its cells hold.
    for (int i = 0; i < list->GetCount(); ++i) record.held_lines += HoldsText(list->GetItemAt(i)) ? 1 : 0;
    if (list->GetList() != nullptr) record.lines_rc = list->GetList()->GetPos();
    record.header_captions = 0;
    CListHeaderUI* header = list->GetHeader();
    if (header == nullptr) return;
    record.header_hidden = !header->IsVisible();
    // A hidden or empty header can show no caption, yet its columns and captions are still counted
    // below.
    const bool header_in_view = header->IsVisible() && !header->GetPos().IsEmpty();
    for (int i = 0; i < header->GetCount(); ++i) {
      CControlUI* item = header->GetItemAt(i);
      if (item == nullptr) continue;
      ++record.header_columns;
      if (item->GetText().empty()) continue;
      ++record.header_captions;
      RECT shown{};
      // A caption counts as shown when its column overlaps the header's rectangle at least in
      // part. With three captioned columns and the third wholly past the right edge,
      // header_captions is 3 and header_shown is 2.
      if (header_in_view && item->IsVisible() && IntersectRect(&shown, item->GetPos(), header->GetPos()))
        ++record.header_shown;
    }
  } else if (control->GetInterface("RichEdit") != nullptr || control->GetInterface("Edit") != nullptr) {
    record.held_lines = NonBlankLines(control->GetText());
  } else if (auto* held = static_cast<IHeldLinesUI*>(control->GetInterface(kHeldLinesInterface))) {
    record.held_lines = held->HeldLineCount();
  }
}

// Appends the control, then its subtree. A hidden control or one without area is left out together
// with everything below it, so its children are never recorded against a missing parent.
void Walk(CControlUI* control, int parent, const std::string& parent_path, std::vector<ControlRecord>& out) {
  if (control == nullptr || !control->IsVisible()) return;
  const RECT& rc = control->GetPos();
  if (rc.Width() <= 0 || rc.Height() <= 0) return;
  ControlRecord record;
  record.name = control->GetName();
  record.cls = std::string(control->GetClass());
  // Unnamed controls go by their class in the path, so paths need not be unique; the parent index
  // is what identifies a parent.
  const std::string step = record.name.empty() ? record.cls : record.name;
  record.path = parent_path.empty() ? step : parent_path + "/" + step;
  record.rc = rc;
  record.text = control->GetText();
  record.clipped = control->TextOverflows();
  record.elided = record.clipped && control->ElidesText();
  record.parent = parent;
  record.floating = control->IsFloat();
  RecordHeldLines(control, record);
  auto* container = dynamic_cast<CContainerUI*>(control);
  if (container != nullptr) {
    const CScrollBarUI* v = container->GetVerticalScrollBar();
    const CScrollBarUI* h = container->GetHorizontalScrollBar();
    record.scrolls = v != nullptr || h != nullptr;
    // A list scrolls its rows in its body.
    auto* list = static_cast<CListUI*>(control->GetInterface("List"));
    // This comes after record.scrolls is set, so that flag still describes the container's own
    // bars while scrolls_sideways describes the bar of the list's body.
    if (list != nullptr && list->GetList() != nullptr) h = list->GetList()->GetHorizontalScrollBar();
    record.scrolls_sideways = h != nullptr && h->IsVisible() && h->GetScrollRange() > 0;
  }
  const int index = static_cast<int>(out.size());
  out.push_back(record);
  auto* items = static_cast<IContainerUI*>(control->GetInterface("IContainer"));
  if (items == nullptr) return;
  // The recursion can reallocate out, so the path is fetched again through the index for each
  // child. The callee reads parent_path only before its own push_back, while the reference is
  // still valid.
  for (int i = 0; i < items->GetCount(); ++i) Walk(items->GetItemAt(i), index, out[index].path, out);
}

// The strict comparisons let neighbours share an edge: spans 0 to 10 and 10 to 20 do not
// intersect.
bool Intersect(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const RECT& child, const RECT& parent) {
  return child.left >= parent.left && child.top >= parent.top && child.right <= parent.right &&
         child.bottom <= parent.bottom;
}

std::string Rect(const RECT& rc) {
  return fmt::format("{},{},{},{}", rc.left, rc.top, rc.right, rc.bottom);
}

}  // namespace

std::vector<ControlRecord> DumpControls(CPaintManagerUI& manager) {
  std::vector<ControlRecord> out;
  // Positions must be current before they are read. On a first layout this also sends the
  // window-init notification, so listeners may run here.
  manager.UpdateLayout();
  Walk(manager.GetRoot(), -1, "", out);
  return out;
}

std::string FormatControlDump(const std::vector<ControlRecord>& records) {
  std::string out;
  for (const ControlRecord& r : records) {
    std::string text = r.text;
    for (char& c : text) {
      // Tabs separate the fields and a newline ends the record, so those characters in the text
      // become spaces. This edits a copy; the record keeps its text.
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    out += fmt::format("{}\t{}\t{}\t{}{}\t{}\n", r.path, r.cls, Rect(r.rc), r.clipped ? "clipped" : "fits",
                       r.elided ? ",elided" : "", text);
  }
  return out;
}

std::vector<LayoutProblem> CheckLayout(const std::vector<ControlRecord>& records) {
  std::vector<LayoutProblem> problems;
  for (size_t i = 0; i < records.size(); ++i) {
    const ControlRecord& r = records[i];
    // Text that overflows but is drawn elided is accepted; only text cut without that is reported.
    if (r.clipped && !r.elided) {
      problems.push_back(
          {LayoutProblem::kClippedText, fmt::format("{} \"{}\" in {}", r.path, r.text, Rect(r.rc))});
    }
    // The root has parent -1, and so neither a parent to leave nor siblings to overlap.
    if (r.parent < 0) continue;
    const ControlRecord& parent = records[static_cast<size_t>(r.parent)];
    // A list whose body scrolls sideways shows its wider rows that way: only
    // a row past its top or bottom is cut.
    const bool outside = parent.scrolls_sideways ? r.rc.top < parent.rc.top || r.rc.bottom > parent.rc.bottom
                                                 : !Inside(r.rc, parent.rc);
    if (!parent.scrolls && !r.floating && outside) {
      problems.push_back(
          {LayoutProblem::kOutsideParent,
           fmt::format("{} {} outside {} {}", r.path, Rect(r.rc), parent.path, Rect(parent.rc))});
    }
    // Floating controls are placed freely, so they take no part in the overlap test on either side
    // of a pair.
    if (r.floating) continue;
    // Starting at i + 1 reports each overlapping pair once and never compares a control with
    // itself.
    for (size_t j = i + 1; j < records.size(); ++j) {
      const ControlRecord& other = records[j];
      if (other.parent != r.parent || other.floating) continue;
      if (Intersect(r.rc, other.rc)) {
        problems.push_back({LayoutProblem::kOverlap, fmt::format("{} {} overlaps {} {}", r.path, Rect(r.rc),
                                                                 other.path, Rect(other.rc))});
      }
    }
  }
  return problems;
}

std::string FormatLayoutProblems(const std::vector<LayoutProblem>& problems) {
  // Indexed by p.kind, so the order must match the values of LayoutProblem's kinds.
  static constexpr const char* kKinds[] = {"overlap", "outside parent", "clipped text"};
  std::string out;
  for (const LayoutProblem& p : problems) out += fmt::format("{}: {}\n", kKinds[p.kind], p.what);
  return out;
}

}  // namespace zov::uikit
