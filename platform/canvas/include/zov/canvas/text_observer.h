#pragma once
// What a canvas drew as text, run by run, for tools that check a screen as a
// person sees it: where the glyphs' ink lies and how much of it the clip
// lets through, the colour and the colour the text lands on. Off unless a
// tool sets an observer on its own thread; drawing is unchanged by it.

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

class TextRunObserver {
 public:
  virtual ~TextRunObserver() = default;
  virtual void OnTextRun(const TextRun& run) = 0;
};

// Runs drawn on this thread go to `observer` (nullptr: none) until changed.
void SetTextRunObserver(TextRunObserver* observer);
TextRunObserver* CurrentTextRunObserver();

}  // namespace zov::canvas
