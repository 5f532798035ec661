#pragma once
// Plain value types of the window kit: geometry, handles and the message
// parameter types our windows were written against. Geometry is in pixels;
// client coordinates unless a name says screen.

#include <cstdint>
#include <string>

namespace zov::uikit {

using UINT = uint32_t;
using DWORD = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ARGB = uint32_t;  // 0xAARRGGBB, straight alpha

// Opaque window handle; ids are never reused, so a stale handle stays invalid.
using HWND = struct HWND__*;
// Popup-menu handle (see popup_menu.h).
using HMENU = struct HMENU__*;

struct POINT {
  int x = 0;
  int y = 0;
  bool operator==(const POINT&) const = default;
};

struct SIZE {
  int cx = 0;
  int cy = 0;
  bool operator==(const SIZE&) const = default;
};

struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const RECT&) const = default;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(POINT pt) const { return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom; }
  void Offset(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  void Deflate(const RECT& by) {
    left += by.left;
    top += by.top;
    right -= by.right;
    bottom -= by.bottom;
  }
};

// Intersection; false (and an empty out) when they do not overlap.
inline bool IntersectRect(RECT* out, const RECT& a, const RECT& b) {
  RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
         a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  if (r.IsEmpty()) {
    *out = RECT{};
    return false;
  }
  *out = r;
  return true;
}

inline RECT UnionRect(const RECT& a, const RECT& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return RECT{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
              a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

inline int GET_X_LPARAM(LPARAM lp) {
  return static_cast<int16_t>(static_cast<uint32_t>(lp) & 0xFFFF);
}
inline int GET_Y_LPARAM(LPARAM lp) {
  return static_cast<int16_t>((static_cast<uint32_t>(lp) >> 16) & 0xFFFF);
}
inline LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(lo))) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
}
inline WPARAM MAKEWPARAM(int lo, int hi) {
  return static_cast<WPARAM>(static_cast<uint32_t>(MAKELPARAM(lo, hi)));
}
inline int LOWORD(uintptr_t v) {
  return static_cast<int>(v & 0xFFFF);
}
inline int HIWORD(uintptr_t v) {
  return static_cast<int>((v >> 16) & 0xFFFF);
}
inline int16_t GET_WHEEL_DELTA_WPARAM(WPARAM w) {
  return static_cast<int16_t>(HIWORD(w));
}

}  // namespace zov::uikit
