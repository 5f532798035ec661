#pragma once
// What one evaluation produces: drawn lines with their styles, and drawing
// commands in the order the drawing functions emitted them.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formula/series.h"

namespace formula_engine {

// Line style, set by output modifiers; the defaults hold until one is given.
struct OutputStyle {
  uint32_t color = 0xFFFF0000;  // ARGB
  bool has_color = false;
  float line_width = 1.0f;
  bool dotted = false;
  bool stick = false;
  bool color_stick = false;
  int32_t subgraph = 0;
  bool has_subgraph = false;
  bool no_draw = false;
  bool no_frame = false;
};

enum class DrawItemKind : uint8_t { None = 0, StickLine = 1, NumberLabel = 2, Text = 3, Icon = 4 };

struct FormulaDrawItem {
  DrawItemKind kind = DrawItemKind::None;
  int32_t bar = 0;
  double value1 = 0;
  double value2 = 0;
  uint32_t color = 0xFFFF0000;  // ARGB
  float width = 1.0f;
  std::string text;
  int32_t icon = 0;
  bool fixed = false;  // position given by x/y instead of bar/value1
  double x = 0;
  double y = 0;
  int32_t align = 0;
};

struct FormulaOutput {
  FormulaOutput() = default;
  FormulaOutput(const FormulaOutput&) = default;
  FormulaOutput& operator=(const FormulaOutput&) = default;
  // Moves leave the source empty, so a caller may keep reusing it.
  FormulaOutput(FormulaOutput&& other) noexcept { *this = std::move(other); }
  FormulaOutput& operator=(FormulaOutput&& other) noexcept {
    if (this != &other) {
      name = std::move(other.name);
      lines = std::move(other.lines);
      styles = std::move(other.styles);
      draw_items = std::move(other.draw_items);
      other.name.clear();
      other.lines.clear();
      other.styles.clear();
      other.draw_items.clear();
    }
    return *this;
  }

  std::string name;
  std::map<std::string, Series> lines;
  std::map<std::string, OutputStyle> styles;
  std::vector<FormulaDrawItem> draw_items;
};

}  // namespace formula_engine
