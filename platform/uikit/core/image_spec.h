#pragma once
// Internal: the image description of layouts, file='x.png' dest='l,t,r,b'
// source='l,t,r,b' corner='l,t,r,b' fade='255', or a bare file name.

#include <string>
#include <string_view>

#include "zov/canvas/canvas.h"
#include "zov/uikit/ui_types.h"

namespace zov::uikit {

struct ImageSpec {
  std::string file;
  RECT dest{};    // relative to the target rectangle; empty = fill it
  RECT source{};  // part of the image; empty = all of it
  RECT corner{};  // nine-patch edges kept unscaled
  int fade = 255;
};

ImageSpec ParseImageSpec(std::string_view text);
bool PaintImageSpec(canvas::Canvas& canvas, const canvas::Surface& image, const ImageSpec& spec,
                    const RECT& rc);

}  // namespace zov::uikit
