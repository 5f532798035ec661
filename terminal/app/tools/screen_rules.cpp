#include "screen_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "zov/uikit/list_header_item_ui.h"
#include "zov/uikit/text_contrast.h"

namespace quorvel::app::tools {

using zov::canvas::RectF;
using zov::canvas::TextRun;
using zov::uikit::ControlRecord;

namespace {

// Text reads against what lies behind it from this contrast on, and a
// chart's bar is seen against what it stands on from this one.
constexpr double kMinReadingContrast = zov::uikit::kMinTextContrast;
constexpr double kMinBarContrast = 3.0;
// Text closer than this to other text reads as one.
constexpr float kMinTextGap = 4.0f;
// Ink cut by more than this (pixels) is cut for a reader.
constexpr float kCutSlack = 1.5f;

RectF ToRectF(const zov::uikit::RECT& rc) {
  return {float(rc.left), float(rc.top), float(rc.right), float(rc.bottom)};
}

std::string Box(const RectF& r) {
  return fmt::format("{},{},{},{}", std::lround(r.left), std::lround(r.top), std::lround(r.right),
                     std::lround(r.bottom));
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  if (text.size() > 60) {
    size_t cut = 60;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut) + "…";
  }
  return text;
}

// A drawn run as a reader meets it: the part the clip and the window let
// through, and the control it shows in.
struct SeenRun {
  const TextRun* run;
  RectF seen;
  int control = -1;
};

// The topmost control at the point: the last in paint order whose box holds it.
int ControlAt(const std::vector<ControlRecord>& controls, float x, float y) {
  for (int i = int(controls.size()) - 1; i >= 0; --i) {
    if (ToRectF(controls[size_t(i)].rc).Contains(x, y)) return i;
  }
  return -1;
}

const std::string& PathOf(const std::vector<ControlRecord>& controls, int index) {
  static const std::string kNone = "(window)";
  return index < 0 ? kNone : controls[size_t(index)].path;
}

// List rows hold data (log lines, orders, names); their headers do not.
bool InListRow(const std::vector<ControlRecord>& controls, int index) {
  for (int i = index; i >= 0; i = controls[size_t(i)].parent) {
    const std::string& cls = controls[size_t(i)].cls;
    if (cls.find("Header") != std::string::npos) return false;
    if (cls.find("ListContainerElement") != std::string::npos ||
        cls.find("ListLabelElement") != std::string::npos ||
        cls.find("ListHBoxElement") != std::string::npos || cls.find("ListTextElement") != std::string::npos)
      return true;
  }
  return false;
}

// Whether the run is cut at the edge of a list that scrolls sideways: the
// column runs on past the list's edge, and scrolling shows the rest of it.
bool CutAtScrollingListEdge(const std::vector<ControlRecord>& controls, const std::vector<RectF>& shown,
                            const SeenRun& s) {
  for (int i = s.control; i >= 0; i = controls[size_t(i)].parent) {
    const ControlRecord& r = controls[size_t(i)];
    if (r.header_captions < 0) continue;
    if (!r.scrolls_sideways) return false;
    // A caption's clip keeps its column's text inset from the edge.
    const RectF& edge = shown[size_t(i)];
    constexpr float kNear = zov::uikit::CListHeaderItemUI::kTextInset + 1.0f;
    return edge.right - s.run->clip.right <= kNear || s.run->clip.left - edge.left <= kNear;
  }
  return false;
}

// A run of signs only (a status dot, an arrow) is an icon, not text to read.
bool HasLetterOrDigit(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (std::isalnum(c)) return true;
  }
  return HasCjk(utf8);
}

// A stock's or contract's code: letters, digits and dots, with a digit
// ("sh600519", "rb2505", "00700.HK").
bool IsSecurityCode(std::string_view text) {
  if (text.size() < 5 || text.size() > 12) return false;
  bool digit = false;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isdigit(u)) digit = true;
    if (!std::isalnum(u) && c != '.') return false;
  }
  return digit;
}

// A figure: a number with its sign, separators, and a unit or percent
// ("-1.27", "1,200", "32.77亿", "5.1%", "310M").
bool IsFigure(std::string_view text) {
  for (std::string_view unit : {"%", "万", "亿", "K", "M", "B"}) {
    if (text.size() > unit.size() && text.substr(text.size() - unit.size()) == unit) {
      text.remove_suffix(unit.size());
      break;
    }
  }
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  bool digit = false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)))
      digit = true;
    else if (c != '.' && c != ',')
      return false;
  }
  return digit;
}

// Whether CJK is left once the data names in the text are taken out.
bool CjkBesideData(std::string text, const std::vector<std::string>& data_names) {
  if (!HasCjk(text)) return false;
  for (const std::string& name : data_names) {
    if (name.empty()) continue;
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
      text.replace(at, name.size(), " ");
    if (!HasCjk(text)) return false;
  }
  return true;
}

zov::canvas::Color Over(zov::canvas::Color top, zov::canvas::Color below) {
  const unsigned a = top >> 24;
  auto mix = [&](int shift) {
    const unsigned t = (top >> shift) & 0xFF, b = (below >> shift) & 0xFF;
    return ((t * a + b * (255 - a)) / 255) << shift;
  };
  return 0xFF000000u | mix(16) | mix(8) | mix(0);
}

// Containers clip their children: a control shows only inside them all (and
// the window).
std::vector<RectF> ShownRects(const std::vector<ControlRecord>& controls, const RectF& screen) {
  std::vector<RectF> shown(controls.size());
  for (size_t i = 0; i < controls.size(); ++i) {
    shown[i] = ToRectF(controls[i].rc);
    shown[i] = controls[i].parent >= 0 ? shown[i].Intersect(shown[size_t(controls[i].parent)])
                                       : shown[i].Intersect(screen);
  }
  return shown;
}

// The smallest height of a list's rows (its elements), else `fallback`.
int RowHeight(const std::vector<ControlRecord>& controls, size_t list, int fallback) {
  int row = fallback;
  const std::string prefix = controls[list].path + "/";
  for (size_t j = list + 1; j < controls.size(); ++j) {
    if (controls[j].parent < 0 || controls[j].path.rfind(prefix, 0) != 0) continue;
    if (controls[j].cls.find("Element") != std::string::npos)
      row = std::min(row, int(controls[j].rc.bottom - controls[j].rc.top));
  }
  return row;
}

void AddLayoutProblems(const std::vector<ControlRecord>& controls, std::vector<ScreenFinding>& out) {
  for (const zov::uikit::LayoutProblem& p : zov::uikit::CheckLayout(controls)) {
    const char* rule = p.kind == zov::uikit::LayoutProblem::kOverlap         ? kRuleOverlap
                       : p.kind == zov::uikit::LayoutProblem::kOutsideParent ? kRuleOutsideParent
                                                                             : kRuleClippedText;
    const size_t space = p.what.find(' ');
    out.push_back({rule, p.what.substr(0, space), p.what});
  }
}

// Controls of two panels drawn over each other: neither holds the other, and
// the panels they belong to are not siblings that the layout check already
// names for overlapping.
void AddOverOtherPanel(const std::vector<ControlRecord>& controls, const std::set<int>& drew_text,
                       std::vector<ScreenFinding>& out) {
  std::vector<bool> leaf(controls.size(), true);
  for (const ControlRecord& r : controls) {
    if (r.parent >= 0) leaf[size_t(r.parent)] = false;
  }
  // Containers clip their children: a control shows only inside them all.
  std::vector<RectF> shown(controls.size());
  for (size_t i = 0; i < controls.size(); ++i) {
    shown[i] = ToRectF(controls[i].rc);
    if (controls[i].parent >= 0) shown[i] = shown[i].Intersect(shown[size_t(controls[i].parent)]);
  }
  std::vector<int> content;
  for (size_t i = 0; i < controls.size(); ++i) {
    const bool text = !controls[i].text.empty() || drew_text.count(int(i)) != 0;
    if (leaf[i] && text && !shown[i].IsEmpty()) content.push_back(int(i));
  }
  auto chain = [&](int i) {
    std::vector<int> up;
    for (; i >= 0; i = controls[size_t(i)].parent) up.push_back(i);
    std::reverse(up.begin(), up.end());
    return up;
  };
  std::set<std::pair<int, int>> said;
  for (size_t a = 0; a < content.size(); ++a) {
    const ControlRecord& ra = controls[size_t(content[a])];
    for (size_t b = a + 1; b < content.size(); ++b) {
      const ControlRecord& rb = controls[size_t(content[b])];
      if (ra.parent == rb.parent) continue;  // siblings: the layout check's
      const RectF both = shown[size_t(content[a])].Intersect(shown[size_t(content[b])]);
      if (both.width() < 2 || both.height() < 2) continue;
      const std::vector<int> ca = chain(content[a]), cb = chain(content[b]);
      size_t k = 0;
      while (k < ca.size() && k < cb.size() && ca[k] == cb[k]) ++k;
      if (k == ca.size() || k == cb.size()) continue;  // one holds the other
      // The two branches under the common panel: floating ones are placed
      // over others on purpose only when they say so by scrolling or float.
      const ControlRecord& pa = controls[size_t(ca[k])];
      const ControlRecord& pb = controls[size_t(cb[k])];
      if (!pa.floating && !pb.floating) {
        const RectF branches = shown[size_t(ca[k])].Intersect(shown[size_t(cb[k])]);
        if (!branches.IsEmpty()) continue;  // the layout check names the branches
      }
      const bool b_on_top = content[b] > content[a];
      const int top = b_on_top ? content[b] : content[a];
      const int under = b_on_top ? content[a] : content[b];
      if (!said.insert({top, under}).second) continue;
      out.push_back({kRuleOverOtherPanel, controls[size_t(top)].path,
                     fmt::format("{} \"{}\" {} drawn over {} \"{}\" {}", controls[size_t(top)].path,
                                 OneLine(controls[size_t(top)].text), Box(shown[size_t(top)]),
                                 controls[size_t(under)].path, OneLine(controls[size_t(under)].text),
                                 Box(shown[size_t(under)]))});
    }
  }
}

}  // namespace

TextRunRecorder::TextRunRecorder() : previous_(zov::canvas::CurrentTextRunObserver()) {
  zov::canvas::SetTextRunObserver(this);
}

TextRunRecorder::~TextRunRecorder() {
  zov::canvas::SetTextRunObserver(previous_);
}

bool HasCjk(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    uint32_t cp = n == 4 ? (c & 0x07u) : n == 3 ? (c & 0x0Fu) : (c & 0x1Fu);
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3Fu);
    i += n;
    if ((cp >= 0x3000 && cp <= 0x303F) || (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
        (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF01 && cp <= 0xFF60) ||
        (cp >= 0x20000 && cp <= 0x2FFFF))
      return true;
  }
  return false;
}

namespace {

// The editors: room for their lines where the window has it.
void AddShortEditors(const std::vector<ControlRecord>& controls, const SeenOptions& options,
                     std::vector<ScreenFinding>& out) {
  for (const ControlRecord& r : controls) {
    if (options.editor_prefix.empty() || r.name.rfind(options.editor_prefix, 0) != 0) continue;
    const int lines = (r.rc.bottom - r.rc.top) / std::max(1, options.editor_line_height);
    if (lines < options.editor_min_lines) {
      out.push_back({kRuleCannotShow, r.path,
                     fmt::format("{} {} shows {} lines of code, fewer than {}", r.path, Box(ToRectF(r.rc)),
                                 lines, options.editor_min_lines)});
    }
  }
}

// Lists: room for one row at least (the row's own height, else a default).
void AddShortLists(const std::vector<ControlRecord>& controls, const SeenOptions& options,
                   std::vector<ScreenFinding>& out) {
  for (size_t i = 0; i < controls.size(); ++i) {
    const ControlRecord& r = controls[i];
    if (r.cls != "ListUI") continue;
    const int row = RowHeight(controls, i, options.list_row_height);
    const int height = r.rc.bottom - r.rc.top;
    if (height < row) {
      out.push_back({kRuleCannotShow, r.path,
                     fmt::format("{} {} is {} px high, less than one row ({} px)", r.path, Box(ToRectF(r.rc)),
                                 height, row)});
    }
  }
}

// The runs' indexes from left to right, so a pass stops at the first run past its reach.
std::vector<size_t> OrderByLeft(const std::vector<SeenRun>& seen) {
  std::vector<size_t> order(seen.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return seen[a].seen.left < seen[b].seen.left; });
  return order;
}

// Text against text: runs on one line closer than the gap, or overlapping.
void AddTouchingText(const std::vector<ControlRecord>& controls, const std::vector<SeenRun>& seen,
                     std::vector<ScreenFinding>& out) {
  const std::vector<size_t> order = OrderByLeft(seen);
  std::set<std::pair<int, int>> pairs;
  for (size_t x = 0; x < order.size(); ++x) {
    const SeenRun& a = seen[order[x]];
    for (size_t y = x + 1; y < order.size(); ++y) {
      const SeenRun& b = seen[order[y]];
      if (b.seen.left >= a.seen.right + kMinTextGap) break;
      const float shared = std::min(a.seen.bottom, b.seen.bottom) - std::max(a.seen.top, b.seen.top);
      if (shared < 0.5f * std::min(a.seen.height(), b.seen.height())) continue;
      // The same text drawn twice in one place (a halo, a repaint) is one run.
      if (a.run->text == b.run->text && std::fabs(a.seen.left - b.seen.left) < 1) continue;
      if (!HasLetterOrDigit(a.run->text) || !HasLetterOrDigit(b.run->text)) continue;
      // Pieces of one text laid end to end by one control read as one text.
      if (a.control == b.control) {
        const RectF& la = a.run->logical;
        const RectF& lb = b.run->logical;
        if (std::fabs(la.right - lb.left) < 0.75f || std::fabs(lb.right - la.left) < 0.75f) continue;
      }
      const float gap = std::max(b.seen.left - a.seen.right, a.seen.left - b.seen.right);
      const int first = std::min(a.control, b.control), second = std::max(a.control, b.control);
      if (!pairs.insert({first, second}).second) continue;
      const char* how = gap < 0 ? "overlaps" : "is closer than 4 px to";
      out.push_back({kRuleTextTouching, PathOf(controls, a.control),
                     fmt::format("{} \"{}\" {} {} {} \"{}\" {} (gap {:.1f} px)", PathOf(controls, a.control),
                                 OneLine(a.run->text), Box(a.seen), how, PathOf(controls, b.control),
                                 OneLine(b.run->text), Box(b.seen), gap)});
    }
  }
}

// Whether record `inner` lies in `outer`'s subtree (parents come before
// their children, and a subtree's records follow its root).
bool Holds(const std::vector<ControlRecord>& controls, size_t outer, size_t inner) {
  int up = controls[inner].parent;
  while (up >= 0 && size_t(up) > outer) up = controls[size_t(up)].parent;
  return up == int(outer);
}

// Controls that hold lines and have room in view for one, yet drew none there.
void AddHeldNotDrawn(const std::vector<ControlRecord>& controls, const std::vector<SeenRun>& seen,
                     const RectF& screen, const SeenOptions& options, std::vector<ScreenFinding>& out) {
  const std::vector<RectF> shown = ShownRects(controls, screen);
  for (size_t i = 0; i < controls.size(); ++i) {
    const ControlRecord& r = controls[i];
    if (r.held_lines <= 0) continue;
    RectF area = r.lines_rc.IsEmpty() ? shown[i] : shown[i].Intersect(ToRectF(r.lines_rc));
    const bool list = r.header_captions >= 0;
    if (list) {
      // Where its rows lie: the rest of the body is empty by right.
      RectF rows{0, 0, 0, 0};
      for (size_t j = i + 1; j < controls.size() && Holds(controls, i, j); ++j) {
        if (controls[j].parent != int(i)) continue;
        const RectF row = ToRectF(controls[j].rc);
        rows = rows.IsEmpty() ? row
                              : RectF{std::min(rows.left, row.left), std::min(rows.top, row.top),
                                      std::max(rows.right, row.right), std::max(rows.bottom, row.bottom)};
      }
      area = area.Intersect(rows);
    }
    const int line = list ? RowHeight(controls, i, options.list_row_height) : options.text_line_height;
    if (area.IsEmpty() || area.height() < float(line) || area.width() < float(line)) continue;
    const bool drew = std::any_of(seen.begin(), seen.end(), [&](const SeenRun& s) {
      const zov::canvas::PointF c = s.seen.Center();
      return area.Contains(c.x, c.y);
    });
    if (drew) continue;
    out.push_back({kRuleHeldNotDrawn, r.path,
                   fmt::format("{} holds {} {} of text but draws none in its {}", r.path, r.held_lines,
                               list ? "rows" : "lines", Box(area))});
  }
}

// The columns of a row: its cells with text, side by side (a name above its
// code is one column).
int RowColumns(const std::vector<ControlRecord>& controls, size_t row) {
  std::vector<std::pair<int, int>> spans;
  for (size_t j = row + 1; j < controls.size() && Holds(controls, row, j); ++j) {
    if (!controls[j].text.empty()) spans.push_back({controls[j].rc.left, controls[j].rc.right});
  }
  std::sort(spans.begin(), spans.end());
  int columns = 0;
  int right = 0;
  for (const auto& [left, span_right] : spans) {
    if (columns == 0 || left >= right) {
      ++columns;
      right = span_right;
    } else {
      right = std::max(right, span_right);
    }
  }
  return columns;
}

// Lists whose rows have two columns or more under a header that the layout
// gave them but that shows no caption: captions given and not drawn (hidden,
// out of view), or a header row of empty columns. A list laid out with no
// header at all is a choice (the market-watch pools, the tick and strategy
// lists), and so is a hidden header without captions: each row then says
// what it is (a caption beside its value).
void AddListsWithoutHeaders(const std::vector<ControlRecord>& controls, std::vector<ScreenFinding>& out) {
  for (size_t i = 0; i < controls.size(); ++i) {
    const ControlRecord& r = controls[i];
    if (r.header_captions < 0 || r.header_shown > 0 || r.held_lines <= 0) continue;
    if (r.header_captions == 0 && (r.header_hidden || r.header_columns == 0)) continue;
    for (size_t j = i + 1; j < controls.size() && Holds(controls, i, j); ++j) {
      if (controls[j].parent != int(i)) continue;
      const int columns = RowColumns(controls, j);
      if (columns < 2) continue;
      out.push_back({kRuleNoHeaders, r.path,
                     fmt::format("{} shows rows of {} columns ({}) under no header with captions", r.path,
                                 columns, controls[j].path)});
      break;
    }
  }
}

// Whether the touching-text rule names the pair already: on one line and not
// the same text in the same column.
bool TouchingNamesIt(const SeenRun& a, const SeenRun& b) {
  const float shared = std::min(a.seen.bottom, b.seen.bottom) - std::max(a.seen.top, b.seen.top);
  if (shared < 0.5f * std::min(a.seen.height(), b.seen.height())) return false;
  return !(a.run->text == b.run->text && std::fabs(a.seen.left - b.seen.left) < 1);
}

// Text drawn over other text where one line does not meet the other: axis
// labels stacked into each other, a price drawn twice a few pixels apart.
void AddTextOverText(const std::vector<ControlRecord>& controls, const std::vector<SeenRun>& seen,
                     std::vector<ScreenFinding>& out) {
  const std::vector<size_t> order = OrderByLeft(seen);
  std::set<std::pair<int, int>> pairs;
  for (size_t x = 0; x < order.size(); ++x) {
    const SeenRun& a = seen[order[x]];
    for (size_t y = x + 1; y < order.size(); ++y) {
      const SeenRun& b = seen[order[y]];
      if (b.seen.left >= a.seen.right - 1) break;
      // Ink that meets (or comes within half a pixel) reads as one blot.
      const RectF both = a.seen.Inset(0, -0.5f).Intersect(b.seen.Inset(0, -0.5f));
      if (both.width() < 1 || both.height() <= 0) continue;
      // The same run twice in one place (a repaint) shows as one.
      const bool same = a.run->text == b.run->text;
      if (same && std::fabs(a.seen.left - b.seen.left) < 1 && std::fabs(a.seen.top - b.seen.top) < 1)
        continue;
      if (TouchingNamesIt(a, b)) continue;
      if (!HasLetterOrDigit(a.run->text) || !HasLetterOrDigit(b.run->text)) continue;
      const int first = std::min(a.control, b.control), second = std::max(a.control, b.control);
      if (!pairs.insert({first, second}).second) continue;
      out.push_back({kRuleTextOverText, PathOf(controls, a.control),
                     fmt::format("{} \"{}\" {} drawn over {} \"{}\" {}{}", PathOf(controls, a.control),
                                 OneLine(a.run->text), Box(a.seen), PathOf(controls, b.control),
                                 OneLine(b.run->text), Box(b.seen), same ? " (the same text twice)" : "")});
    }
  }
}

// A chart that shows one figure twice side by side (the high mark beside the
// last-price tag of the same price): the same reading said twice.
void AddDrawnTwice(const std::vector<ControlRecord>& controls, const std::vector<SeenRun>& seen,
                   std::vector<ScreenFinding>& out) {
  std::set<int> said;
  for (size_t x = 0; x < seen.size(); ++x) {
    const SeenRun& a = seen[x];
    if (a.control < 0 || said.count(a.control) != 0 || !IsFigure(a.run->text)) continue;
    if (controls[size_t(a.control)].cls.find("Chart") == std::string::npos) continue;
    for (size_t y = x + 1; y < seen.size(); ++y) {
      const SeenRun& b = seen[y];
      if (b.control != a.control || b.run->text != a.run->text) continue;
      // The same run again in its place is a repaint, one text to see.
      if (std::fabs(a.seen.left - b.seen.left) < 1 && std::fabs(a.seen.top - b.seen.top) < 1 &&
          a.run->color == b.run->color && std::fabs(a.run->ink.width() - b.run->ink.width()) < 1)
        continue;
      // Near each other: less than a line apart up or down, a few text
      // heights across.
      const float line = std::max(a.seen.height(), b.seen.height());
      const float across = std::max(a.seen.left, b.seen.left) - std::min(a.seen.right, b.seen.right);
      const float down = std::max(a.seen.top, b.seen.top) - std::min(a.seen.bottom, b.seen.bottom);
      if (a.seen.Intersect(b.seen).width() > 0 && a.seen.Intersect(b.seen).height() > 0)
        continue;  // text-over-text
      if (down >= line || across >= 4 * line) continue;
      said.insert(a.control);
      out.push_back(
          {kRuleDrawnTwice, PathOf(controls, a.control),
           fmt::format("{} \"{}\" drawn twice close together: {} and {}", PathOf(controls, a.control),
                       OneLine(a.run->text), Box(a.seen), Box(b.seen))});
      break;
    }
  }
}

// A bar of a chart: a solid box or upright line, narrower than a text's
// height is wide (frames, grid lines and panels are longer than a text).
bool IsBar(const zov::canvas::MarkRun& mark) {
  if (mark.dashed || (mark.color >> 24) < 128) return false;
  const RectF& b = mark.box;
  return b.width() >= 0.9f && b.width() <= 16 && b.height() >= 3 && b.height() >= b.width();
}

// A control's own background or border: a box on the control's edges.
bool IsControlBox(const std::vector<ControlRecord>& controls, const zov::canvas::MarkRun& mark) {
  const RectF& b = mark.box;
  return std::any_of(controls.begin(), controls.end(), [&](const ControlRecord& r) {
    return std::fabs(b.left - float(r.rc.left)) <= 1.5f && std::fabs(b.right - float(r.rc.right)) <= 1.5f &&
           std::fabs(b.top - float(r.rc.top)) <= 1.5f && std::fabs(b.bottom - float(r.rc.bottom)) <= 1.5f;
  });
}

// Text and a chart's bars drawn over each other (either on top): a pane's
// title or values that the pane's own bars run through.
void AddTextOverBars(const std::vector<ControlRecord>& controls, const std::vector<SeenRun>& seen,
                     const std::vector<DrawnMark>& marks, std::vector<ScreenFinding>& out) {
  std::vector<const DrawnMark*> bars;
  for (const DrawnMark& m : marks) {
    if (IsBar(m.mark) && !IsControlBox(controls, m.mark)) bars.push_back(&m);
  }
  std::set<int> said;
  for (const SeenRun& s : seen) {
    if (!HasLetterOrDigit(s.run->text) || said.count(s.control) != 0) continue;
    for (const DrawnMark* m : bars) {
      const RectF bar = m->mark.box.Intersect(m->mark.clip);
      const RectF both = bar.Intersect(s.seen);
      if (both.width() < 0.9f || both.height() < 2) continue;
      said.insert(s.control);
      out.push_back({kRuleTextOverBars, PathOf(controls, s.control),
                     fmt::format("{} \"{}\" {} and a bar {} drawn over each other",
                                 PathOf(controls, s.control), OneLine(s.run->text), Box(s.seen), Box(bar))});
      break;
    }
  }
}
// Logs whose lines wrap in a column much narrower than the log: rows of a
// word or two under one another while most of the width stays empty.
void AddNarrowWraps(const std::vector<ControlRecord>& controls, const std::vector<SeenRun>& seen,
                    const RectF& screen, std::vector<ScreenFinding>& out) {
  const std::vector<RectF> shown = ShownRects(controls, screen);
  for (size_t i = 0; i < controls.size(); ++i) {
    const ControlRecord& r = controls[i];
    if (r.held_lines <= 0 || r.header_captions >= 0) continue;
    const RectF& box = shown[i];
    // The runs in view by where they start; wrapped rows start where the message column does.
    std::map<long, std::vector<const SeenRun*>> by_left;
    for (const SeenRun& s : seen) {
      const zov::canvas::PointF c = s.seen.Center();
      if (box.Contains(c.x, c.y)) by_left[std::lround(s.run->logical.left)].push_back(&s);
    }
    for (const auto& [left, column] : by_left) {
      if (column.size() < 4 || float(left) < box.left + 8) continue;
      float widest = 0;
      for (const SeenRun* s : column) widest = std::max(widest, s->run->logical.width());
      if (widest * 3 > box.width()) continue;
      out.push_back({kRuleNarrowWrap, r.path,
                     fmt::format("{} {} wraps its lines {} px wide at x {} (\"{}\" a row)", r.path, Box(box),
                                 std::lround(widest), left, OneLine(column.back()->run->text))});
      break;
    }
  }
}

// Charts that show a symbol but draw hardly a bar of it.
void AddFewBars(const std::vector<ControlRecord>& controls, const std::vector<DrawnMark>& marks,
                const RectF& screen, const SeenOptions& options, std::vector<ScreenFinding>& out) {
  if (options.charts_with_symbol.empty()) return;
  const std::vector<RectF> shown = ShownRects(controls, screen);
  for (size_t i = 0; i < controls.size(); ++i) {
    auto symbol = options.charts_with_symbol.find(controls[i].name);
    if (symbol == options.charts_with_symbol.end())
      symbol = options.charts_with_symbol.find(controls[i].path);
    if (symbol == options.charts_with_symbol.end() || shown[i].width() < 40 || shown[i].height() < 40)
      continue;
    int bars = 0;
    for (const DrawnMark& m : marks) {
      if (!IsBar(m.mark) || IsControlBox(controls, m.mark)) continue;
      const RectF bar = m.mark.box.Intersect(m.mark.clip);
      const zov::canvas::PointF c = bar.Center();
      if (bar.width() >= 0.9f && shown[i].Contains(c.x, c.y)) ++bars;
    }
    if (bars >= options.min_chart_bars) continue;
    out.push_back({kRuleFewBars, controls[i].path,
                   fmt::format("{} shows {} with {} bars drawn in {} (at least {})", controls[i].path,
                               symbol->second, bars, Box(shown[i]), options.min_chart_bars)});
  }
}

// A zero as a figure: "0", "0.00", "-0.00%", "0.00万".
bool IsZeroFigure(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  if (i >= text.size() || text[i] != '0') return false;
  ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (i >= text.size() || text[i] != '0') return false;
    while (i < text.size() && text[i] == '0') ++i;
  }
  const std::string_view rest = text.substr(i);
  return rest.empty() || rest == "%" || rest == "万" || rest == "亿";
}

// A screen whose loads failed: the failure said where one looks (not in a
// folded or hidden control), and no zero shown as if it were the data.
void AddFailedLoad(const std::vector<ControlRecord>& controls, const std::vector<SeenRun>& seen,
                   const SeenOptions& options, std::vector<ScreenFinding>& out) {
  if (!options.load_failed) {
    std::set<int> stale;
    for (const SeenRun& s : seen) {
      const bool unreachable =
          std::any_of(options.unreachable_sentences.begin(), options.unreachable_sentences.end(),
                      [&](const std::string& start) { return s.run->text.rfind(start, 0) == 0; });
      if (!unreachable || !stale.insert(s.control).second) continue;
      out.push_back({kRuleFailedLoad, PathOf(controls, s.control),
                     fmt::format("{} still says \"{}\" with the loads through", PathOf(controls, s.control),
                                 s.run->text)});
    }
    return;
  }
  const bool said = std::any_of(seen.begin(), seen.end(), [&](const SeenRun& s) {
    return std::any_of(options.failure_sentences.begin(), options.failure_sentences.end(),
                       [&](const std::string& start) { return s.run->text.rfind(start, 0) == 0; });
  });
  if (!said) {
    const auto held = std::find_if(controls.begin(), controls.end(), [&](const ControlRecord& r) {
      return std::any_of(options.failure_sentences.begin(), options.failure_sentences.end(),
                         [&](const std::string& start) { return r.text.rfind(start, 0) == 0; });
    });
    out.push_back({kRuleFailedLoad, held == controls.end() ? std::string("(window)") : held->path,
                   held == controls.end()
                       ? std::string("the loads failed and no sentence in view says so")
                       : fmt::format("the loads failed and only {} says so, out of view", held->path)});
  }
  std::set<int> zero;
  for (const SeenRun& s : seen) {
    if (!IsZeroFigure(s.run->text) || zero.count(s.control) != 0) continue;
    const std::string& path = PathOf(controls, s.control);
    if (std::any_of(options.load_exempt.begin(), options.load_exempt.end(),
                    [&](const std::string& part) { return path.find(part) != std::string::npos; }))
      continue;
    zero.insert(s.control);
    out.push_back({kRuleFailedLoad, PathOf(controls, s.control),
                   fmt::format("{} shows \"{}\" as a figure while the loads failed",
                               PathOf(controls, s.control), s.run->text)});
  }
}

// Chart bars drawn so close to the colour below them that they hardly show.
void AddFaintBars(const std::vector<ControlRecord>& controls, const std::vector<DrawnMark>& marks,
                  std::vector<ScreenFinding>& out) {
  std::set<int> said;
  for (const DrawnMark& m : marks) {
    if (!IsBar(m.mark) || (m.mark.behind >> 24) < 250 || IsControlBox(controls, m.mark)) continue;
    const RectF bar = m.mark.box.Intersect(m.mark.clip);
    if (bar.width() < 0.9f || bar.height() < 3) continue;
    const zov::canvas::Color shown = Over(m.mark.color, m.mark.behind);
    // A body filled over its own outline (or wick) changes no pixel: what
    // it stands on was judged when that ink was drawn.
    if (shown == (m.mark.behind | 0xFF000000u)) continue;
    // A mark no wider than the line it lies along (a wick on a dashed day
    // line, a bar on a pane's frame) hides that line: it is seen against the
    // ground beside it.
    zov::canvas::Color ground = m.mark.behind;
    double ratio = zov::uikit::ContrastRatio(shown, ground);
    if ((m.mark.around >> 24) >= 250 && zov::uikit::ContrastRatio(shown, m.mark.around) > ratio) {
      ground = m.mark.around;
      ratio = zov::uikit::ContrastRatio(shown, ground);
    }
    if (ratio >= kMinBarContrast) continue;
    const zov::canvas::PointF c = bar.Center();
    const int control = ControlAt(controls, c.x, c.y);
    // A list's column rules and a scroll bar's track are faint on purpose.
    if (control < 0 || controls[size_t(control)].cls.find("Chart") == std::string::npos) continue;
    if (!said.insert(control).second) continue;
    out.push_back({kRuleLowContrast, PathOf(controls, control),
                   fmt::format("{} a bar {} #{:06X} on #{:06X}: {:.1f}:1", PathOf(controls, control),
                               Box(bar), shown & 0xFFFFFF, ground & 0xFFFFFF, ratio)});
  }
}

}  // namespace

std::vector<ScreenFinding> CheckWhatIsSeen(const std::vector<ControlRecord>& controls,
                                           const std::vector<TextRun>& runs, const zov::uikit::RECT& window,
                                           const SeenOptions& options, const std::vector<DrawnMark>& marks) {
  std::vector<ScreenFinding> out;
  AddLayoutProblems(controls, out);
  const RectF screen = ToRectF(window);

  AddShortEditors(controls, options, out);
  AddShortLists(controls, options, out);

  // Longer names first: "医药创新" is a name before "医药" is.
  std::vector<std::string> longest_first(options.data_names.begin(), options.data_names.end());
  std::stable_sort(longest_first.begin(), longest_first.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::vector<SeenRun> seen;
  for (const TextRun& run : runs) {
    if (run.ink.IsEmpty() || (run.color >> 24) == 0) continue;
    const RectF part = run.ink.Intersect(run.clip).Intersect(screen);
    if (part.width() < 1 || part.height() < 1) continue;  // scrolled away or hidden
    const zov::canvas::PointF c = part.Center();
    seen.push_back({&run, part, ControlAt(controls, c.x, c.y)});
  }
  std::set<int> drew_text;
  for (const SeenRun& r : seen) drew_text.insert(r.control);
  const std::vector<RectF> shown = ShownRects(controls, screen);
  AddOverOtherPanel(controls, drew_text, out);
  // One finding per rule and control: a list's hundred cut cells are one fault.
  std::set<std::pair<std::string, int>> said;
  auto add = [&](const char* rule, int control, std::string what) {
    if (!said.insert({rule, control}).second) return;
    out.push_back({rule, PathOf(controls, control), std::move(what)});
  };
  for (const SeenRun& s : seen) {
    const TextRun& run = *s.run;
    const std::string& path = PathOf(controls, s.control);
    // Cut: rows too low for a line, text wider than its box.
    if (s.seen.height() < run.ink.height() * 0.6f && run.ink.height() >= 4) {
      add(kRuleCannotShow, s.control,
          fmt::format("{} \"{}\": {} of {} px of the text's height show", path, OneLine(run.text),
                      std::lround(s.seen.height()), std::lround(run.ink.height())));
    } else if (!run.elided && s.seen.width() < run.ink.width() - kCutSlack &&
               !CutAtScrollingListEdge(controls, shown, s)) {
      add(kRuleCutText, s.control,
          fmt::format("{} \"{}\" cut without \"…\": {} of {} px show", path, OneLine(run.text),
                      std::lround(s.seen.width()), std::lround(run.ink.width())));
    }
    if (options.english) {
      const bool data = InListRow(controls, s.control) || !CjkBesideData(run.text, longest_first);
      if (!data)
        add(kRuleUntranslated, s.control, fmt::format("{} \"{}\" in English", path, OneLine(run.text)));
      if (run.elided && !InListRow(controls, s.control) && !CutAtScrollingListEdge(controls, shown, s))
        add(kRuleElided, s.control,
            fmt::format("{} \"{}\" cut to \"…\" in English", path, OneLine(run.text)));
    }
    if ((run.behind >> 24) >= 250) {
      const zov::canvas::Color shown = Over(run.color, run.behind);
      const double ratio = zov::uikit::ContrastRatio(shown, run.behind);
      if (ratio < kMinReadingContrast) {
        add(kRuleLowContrast, s.control,
            fmt::format("{} \"{}\" #{:06X} on #{:06X}: {:.1f}:1", path, OneLine(run.text), shown & 0xFFFFFF,
                        run.behind & 0xFFFFFF, ratio));
      }
    }
  }
  for (size_t i = 0; i < controls.size(); ++i) {
    const ControlRecord& r = controls[i];
    if (!r.elided) continue;
    // A code cut is no code, in any language and any list.
    if (IsSecurityCode(r.text))
      add(kRuleElided, int(i), fmt::format("{} code \"{}\" cut to \"…\"", r.path, OneLine(r.text)));
    else if (IsFigure(r.text))
      add(kRuleElided, int(i), fmt::format("{} figure \"{}\" cut to \"…\"", r.path, OneLine(r.text)));
    else if (options.english && !InListRow(controls, int(i)))
      add(kRuleElided, int(i), fmt::format("{} \"{}\" cut to \"…\" in English", r.path, OneLine(r.text)));
  }

  AddTouchingText(controls, seen, out);
  AddTextOverText(controls, seen, out);
  AddTextOverBars(controls, seen, marks, out);
  AddDrawnTwice(controls, seen, out);
  AddFaintBars(controls, marks, out);
  AddFewBars(controls, marks, screen, options, out);
  AddFailedLoad(controls, seen, options, out);
  AddNarrowWraps(controls, seen, screen, out);
  AddHeldNotDrawn(controls, seen, screen, options, out);
  AddListsWithoutHeaders(controls, out);
  return OnePerControl(std::move(out));
}

std::vector<ScreenFinding> OnePerControl(std::vector<ScreenFinding> findings) {
  std::set<std::pair<std::string, std::string>> seen;
  std::vector<ScreenFinding> out;
  for (ScreenFinding& f : findings) {
    if (seen.insert({f.rule, f.control}).second) out.push_back(std::move(f));
  }
  return out;
}

std::string FormatFindings(const std::vector<ScreenFinding>& findings) {
  std::string out;
  for (const ScreenFinding& f : findings) out += f.rule + "\t" + f.control + "\t" + f.what + "\n";
  return out;
}

}  // namespace quorvel::app::tools
