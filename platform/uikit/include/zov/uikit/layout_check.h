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
  bool floating = false;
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
