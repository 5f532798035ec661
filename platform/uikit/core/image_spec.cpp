/*
 * Reads an image description, either a bare file name or key='value' pairs, into an ImageSpec, and
 * draws an image by it, whole or cut into nine patches.
 */
#include "core/image_spec.h"

#include "core/paint_util.h"
#include "zov/uikit/control_ui.h"

namespace zov::uikit {

ImageSpec ParseImageSpec(std::string_view text) {
  ImageSpec spec;
  // Without an equals sign the whole text is the file name.
  if (text.find('=') == std::string_view::npos) {
    spec.file = text;
    return spec;
  }
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t eq = text.find('=', i);
    if (eq == std::string_view::npos) break;
    std::string_view key = text.substr(i, eq - i);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    size_t q = eq + 1;
    // Values need quotes, single or double, closed by the same kind. Malformed text ends the loop,
    // and the pairs read before it are kept.
    if (q >= text.size() || (text[q] != '\'' && text[q] != '"')) break;
    size_t end = text.find(text[q], q + 1);
    if (end == std::string_view::npos) break;
    std::string_view value = text.substr(q + 1, end - q - 1);
    if (key == "file" || key == "res") {
      spec.file = value;
    } else if (key == "dest") {
      spec.dest = ParseRect(value);
    } else if (key == "source") {
      spec.source = ParseRect(value);
    } else if (key == "corner") {
      spec.corner = ParseRect(value);
    } else if (key == "fade") {
      spec.fade = ParseInt(value, 255);
    }
    i = end + 1;
  }
  return spec;
}

bool PaintImageSpec(canvas::Canvas& canvas, const canvas::Surface& image, const ImageSpec& spec,
                    const RECT& rc) {
  RECT dest = rc;
  if (!spec.dest.IsEmpty()) {
    // The dest rectangle is relative to the top left of rc: rc.left 100 and dest.left 5 give 105.
    dest = RECT{rc.left + spec.dest.left, rc.top + spec.dest.top, rc.left + spec.dest.right,
                rc.top + spec.dest.bottom};
  }
  RECT src = spec.source.IsEmpty() ? RECT{0, 0, image.width(), image.height()} : spec.source;
  if (dest.IsEmpty() || src.IsEmpty()) return false;
  // Clamped before narrowing, since 256 would otherwise turn into 0 and hide the image.
  uint8_t alpha = static_cast<uint8_t>(spec.fade < 0 ? 0 : spec.fade > 255 ? 255 : spec.fade);
  const RECT& c = spec.corner;
  if (c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0) {
    canvas.DrawImage(image, ToRectF(src), ToRectF(dest), alpha);
    return true;
  }
  // Nine patches: corners unscaled, edges stretched one way, centre both.
  int sx[4] = {src.left, src.left + c.left, src.right - c.right, src.right};
  int sy[4] = {src.top, src.top + c.top, src.bottom - c.bottom, src.bottom};
  // The same corner sizes cut source and target, which keeps corners unscaled: corners of 4 cut a
  // width of 20 at 0, 4, 16, 20 and a width of 100 at 0, 4, 96, 100.
  int dx[4] = {dest.left, dest.left + c.left, dest.right - c.right, dest.right};
  int dy[4] = {dest.top, dest.top + c.top, dest.bottom - c.bottom, dest.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      RECT s{sx[col], sy[row], sx[col + 1], sy[row + 1]};
      RECT d{dx[col], dy[row], dx[col + 1], dy[row + 1]};
      // A corner side of 0 leaves its row or column without area, so there is nothing to draw.
      if (s.IsEmpty() || d.IsEmpty()) continue;
      canvas.DrawImage(image, ToRectF(s), ToRectF(d), alpha);
    }
  }
  return true;
}

}  // namespace zov::uikit
