#pragma once
// What a canvas drew as text, run by run (and the lines and boxes beside it), for tools that check a screen
// as a person sees it: where the glyphs' ink lies and how much of it the clip lets through, the colour and
// the colour the text lands on. Off unless a tool sets an observer on its own thread; drawing is unchanged by
// it.

#include <string>

#include "zov/canvas/color.h"
#include "zov/canvas/geometry.h"

namespace zov::canvas {

struct TextRun {
  std::string text;     // as the caller passed it (before any "…")
  RectF ink;            // device pixels the glyphs would cover unclipped
  RectF clip;           // device pixels the clip leaves for them
  RectF logical;        // device box of the laid-out line(s), advance wide
  Color color = 0;      // straight ARGB as asked for
  Color behind = 0;     // the most common pixel under the ink before drawing
  bool elided = false;  // cut with "…" to fit
  int lines = 1;
};

// A straight line or box filled or stroked (bars, grid lines, frames): what
// text drawn later may land on.
struct MarkRun {
  RectF box;   // device pixels the mark covers unclipped
  RectF clip;  // device pixels the clip leaves for it
  Color color = 0;
  Color behind = 0;  // the most common pixel under it before drawing
  Color around = 0;  // the most common pixel on the ring just outside it, before drawing
  bool dashed = false;
};

class TextRunObserver {
 public:
  virtual ~TextRunObserver() = default;
  virtual void OnTextRun(const TextRun& run) = 0;
  virtual void OnMark(const MarkRun& /*mark*/) {}
};

// Runs drawn on this thread go to `observer` (nullptr: none) until changed.
void SetTextRunObserver(TextRunObserver* observer);
TextRunObserver* CurrentTextRunObserver();

}  // namespace zov::canvas
