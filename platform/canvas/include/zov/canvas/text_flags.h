#pragma once
// Alignment and layout bits for text drawn in a rectangle. The values are the
// classic text-drawing bits, so layouts and controls can pass them through.

#include <cstdint>

namespace zov::canvas {

enum TextFlags : uint32_t {
  kTextLeft = 0x0000,
  kTextTop = 0x0000,
  kTextCenter = 0x0001,  // horizontal centre
  kTextRight = 0x0002,
  kTextVCenter = 0x0004,  // vertical centre
  kTextBottom = 0x0008,
  kTextWordBreak = 0x0010,     // wrap at word boundaries (CJK at any character)
  kTextSingleLine = 0x0020,    // line feeds do not break
  kTextNoClip = 0x0100,        // draw outside the rectangle too
  kTextCalcRect = 0x0400,      // measure only, draw nothing
  kTextNoPrefix = 0x0800,      // accepted; '&' is never special here
  kTextPathEllipsis = 0x4000,  // treated as end ellipsis
  kTextEndEllipsis = 0x8000,   // cut with "…" when too wide
};

}  // namespace zov::canvas
