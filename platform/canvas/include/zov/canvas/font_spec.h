#pragma once
// What a text run asks of a font. Families are the names callers know
// ("微软雅黑", "Consolas", ...); the font resolver maps them to installed ones.

#include <string>

namespace zov::canvas {

struct FontSpec {
  std::string family = "微软雅黑";  // empty = the platform's default sans
  float size_px = 12;               // em size in pixels, not points
  bool bold = false;
  bool italic = false;
  bool underline = false;

  FontSpec() = default;
  FontSpec(std::string family_name, float size, bool is_bold = false, bool is_italic = false)
      : family(std::move(family_name)), size_px(size), bold(is_bold), italic(is_italic) {}
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// Vertical metrics of a font, all in pixels and all positive: ascent above the
// baseline, descent below it, line height from one baseline to the next.
struct FontMetrics {
  float ascent = 0;
  float descent = 0;
  float line_height = 0;
};

}  // namespace zov::canvas
