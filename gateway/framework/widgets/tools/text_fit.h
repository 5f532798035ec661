#pragma once
// Finds the texts a gateway window cuts: static texts wider than their client
// area, list headers wider than their column, grid cells wider than their
// column. Any build of the widget set: only wx calls here.

#include <functional>
#include <string>
#include <vector>

class wxFont;
class wxWindow;

namespace quorvel::gateway {

struct CutText {
  std::string where;  // control kind, window names up to the frame, and the cell
  std::string text;
  int needed = 0;  // pixels the text takes, margins included
  int shown = 0;   // pixels the control gives it
};

// Pixel width of a text in a font (the widest line of a multi-line text);
// the default measures on the screen.
using TextWidth = std::function<int(const wxFont& font, const std::string& text)>;

// Every control under `root` shown on screen whose text does not fit.
std::vector<CutText> FindCutTexts(wxWindow* root, const TextWidth& width = {});
// The same over every page of every book under `root`, one book at a time;
// `settle` runs the GUI loop after each page change. Each cut once.
std::vector<CutText> FindCutTextsOnEveryPage(wxWindow* root, const std::function<void()>& settle,
                                             const TextWidth& width = {});

// Sets every grid cell that holds a number, "—" or nothing to `value`, as a
// live account fills its funds grid.
void FillGridValues(wxWindow* root, const std::string& value);

std::string Describe(const std::vector<CutText>& cuts);

}  // namespace quorvel::gateway
