#pragma once
// How a shape is drawn: colour, fill or stroke, stroke geometry, dashes and
// anti-aliasing. A value type; build one per use or keep a few around.

#include <vector>

#include "zov/canvas/color.h"

namespace zov::canvas {

enum class PaintStyle { kFill, kStroke, kFillAndStroke };
enum class StrokeCap { kButt, kRound, kSquare };
enum class StrokeJoin { kMiter, kRound, kBevel };

struct Paint {
  Color color = kBlack;  // ARGB, straight alpha
  PaintStyle style = PaintStyle::kFill;
  float stroke_width = 1.0f;  // pixels; used by stroke styles
  bool anti_alias = true;     // false snaps edges to whole pixels
  StrokeCap cap = StrokeCap::kButt;
  StrokeJoin join = StrokeJoin::kMiter;
  std::vector<float> dash;  // on/off lengths in pixels; fewer than 2 = solid
  float dash_phase = 0;     // pixels into the dash pattern at the start

  static Paint Fill(Color color, bool anti_alias = true) {
    Paint p;
    p.color = color;
    p.anti_alias = anti_alias;
    return p;
  }
  static Paint Stroke(Color color, float width = 1.0f, bool anti_alias = true) {
    Paint p;
    p.color = color;
    p.style = PaintStyle::kStroke;
    p.stroke_width = width;
    p.anti_alias = anti_alias;
    return p;
  }
  Paint& SetDash(std::vector<float> intervals, float phase = 0) {
    dash = std::move(intervals);
    dash_phase = phase;
    return *this;
  }
  Paint& SetCap(StrokeCap c) {
    cap = c;
    return *this;
  }
  Paint& SetJoin(StrokeJoin j) {
    join = j;
    return *this;
  }
};

}  // namespace zov::canvas
