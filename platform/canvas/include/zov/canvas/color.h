#pragma once
// Colours are 32-bit ARGB values, straight (not premultiplied) alpha, written
// 0xAARRGGBB as the skins and palettes write them.

#include <cstdint>

namespace zov::canvas {

using Color = uint32_t;

constexpr Color Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (Color(a) << 24) | (Color(r) << 16) | (Color(g) << 8) | Color(b);
}
constexpr uint8_t AlphaOf(Color c) {
  return uint8_t(c >> 24);
}
constexpr uint8_t RedOf(Color c) {
  return uint8_t(c >> 16);
}
constexpr uint8_t GreenOf(Color c) {
  return uint8_t(c >> 8);
}
constexpr uint8_t BlueOf(Color c) {
  return uint8_t(c);
}
constexpr Color WithAlpha(Color c, uint8_t a) {
  return (c & 0x00FFFFFFu) | (Color(a) << 24);
}

inline constexpr Color kTransparent = 0x00000000;
inline constexpr Color kBlack = 0xFF000000;
inline constexpr Color kWhite = 0xFFFFFFFF;

}  // namespace zov::canvas
