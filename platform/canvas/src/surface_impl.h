#pragma once
// Internal: the Cairo image surface behind a Surface.

#include <cairo.h>

#include "zov/canvas/surface.h"

namespace zov::canvas {

struct Surface::Impl {
  cairo_surface_t* surface = nullptr;  // owned; ARGB32 image surface
  ~Impl() {
    if (surface) cairo_surface_destroy(surface);
  }
};

// Cairo surface of a Surface, or null for an empty one.
inline cairo_surface_t* CairoSurfaceOf(const Surface& s) {
  return s.impl() ? s.impl()->surface : nullptr;
}

}  // namespace zov::canvas
