#pragma once
// What a screen shows, control by control, and the layout faults a user
// would see in it: siblings drawn over each other, controls reaching outside
// their parent, and text cut off without "…". Tools dump a window's tree at
// a given size; tests check the dump.

#include <string>
#include <vector>

#include "zov/uikit/ui_types.h"

namespace zov::uikit {

class CControlUI;
class CPaintManagerUI;

// A control outside the kit that holds lines of text in a model of its own
// (a log console, say) answers GetInterface(kHeldLinesInterface) with this,
// so the dump can tell lines held from lines drawn.
inline constexpr const char* kHeldLinesInterface = "HeldLines";
class IHeldLinesUI {
 public:
  virtual ~IHeldLinesUI() = default;
  // The lines the control would show now (its filter applied).
  virtual int HeldLineCount() const = 0;
};

struct ControlRecord {
  std::string path;  // names (or classes) from the root, joined with "/"
  std::string name;
  std::string cls;
  RECT rc{};
  std::string text;
  bool clipped = false;  // the text does not fit its box
  bool elided = false;   // and is then cut with "…"
  int parent = -1;       // index of the parent's record, -1 for the root
  bool scrolls = false;  // a container that scrolls its children (they may lie outside it)
  // Its content (a list's columns) is wider than it and a sideways bar
  // scrolls to the rest.
  bool scrolls_sideways = false;
  bool floating = false;
  // Lines of text the control holds in its model, drawn or not: a list's rows
  // with text, a text box's lines, a log's lines; and where they show (a
  // list's body below its header; empty: the whole control).
  int held_lines = 0;
  RECT lines_rc{};
  // A list's header items with a caption, shown or not (-1 for other
  // controls); those of them in view; the header's columns, captioned or
  // not (0: the list was laid out with no header); whether the program hid
  // the header.
  int header_captions = -1;
  int header_shown = 0;
  int header_columns = 0;
  bool header_hidden = false;
};

// Every visible control of the laid-out tree, parents before children.
std::vector<ControlRecord> DumpControls(CPaintManagerUI& manager);
// One line per record: path, class, rectangle, flags, text.
std::string FormatControlDump(const std::vector<ControlRecord>& records);

struct LayoutProblem {
  enum Kind { kOverlap, kOutsideParent, kClippedText };
  Kind kind;
  std::string what;  // the controls concerned, for people
};
// Overlapping siblings (floating ones excepted), controls outside their
// parent (unless it scrolls) and clipped text that is not elided.
std::vector<LayoutProblem> CheckLayout(const std::vector<ControlRecord>& records);
std::string FormatLayoutProblems(const std::vector<LayoutProblem>& problems);

}  // namespace zov::uikit
