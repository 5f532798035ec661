/*
 * Decides which label boxes are drawn and where a mark's text goes, from nothing but the numbers
 * passed in. Both filters return one flag per input, in input order, so a caller indexes the
 * result with its own label number. The placement shifts the box, flips it, and clamps it last.
 */
#include "chart_label_layout.h"

#include <algorithm>
#include <numeric>

namespace quorvel::chart {

std::vector<bool> KeepClearLabels(const std::vector<AxisLabelSpan>& labels, float gap) {
  std::vector<size_t> order(labels.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return labels[a].rank < labels[b].rank; });
  std::vector<bool> keep(labels.size(), false);
  for (size_t index : order) {
    const AxisLabelSpan& label = labels[index];
    bool clear = true;
    for (size_t other = 0; other < labels.size() && clear; ++other) {
      if (!keep[other]) continue;
      // Touching is not enough: with a gap of 1 and a kept label at 10..28, one starting at 28 is
      // dropped and one starting at 29 stays.
      clear = label.bottom + gap <= labels[other].top || labels[other].bottom + gap <= label.top;
    }
    keep[index] = clear;
  }
  return keep;
}

std::vector<bool> KeepClearRuns(const std::vector<zov::canvas::RectF>& runs, float gap) {
  std::vector<bool> keep(runs.size(), false);
  bool any = false;
  float end = 0;
  for (size_t index = 0; index < runs.size(); ++index) {
    if (any && runs[index].left < end + gap) continue;
    keep[index] = true;
    any = true;
    end = runs[index].right;
  }
  return keep;
}

zov::canvas::RectF PlaceMarkText(float anchor_x, float anchor_y, float width, float height, bool below,
                                 const zov::canvas::RectF& bounds, float offset_x, float offset_y) {
  float left = anchor_x + offset_x;
  if (left + width > bounds.right) left = std::max(bounds.left, anchor_x - offset_x - width);
  float top = below ? anchor_y + offset_y : anchor_y - offset_y - height;
  if (below && top + height > bounds.bottom) top = anchor_y - offset_y - height;
  if (!below && top < bounds.top) top = anchor_y + offset_y;
  // The inner max keeps the upper limit from falling under the lower one when the text is taller
  // than the bounds.
  top = std::clamp(top, bounds.top, std::max(bounds.top, bounds.bottom - height));
  return zov::canvas::RectF{left, top, left + width, top + height};
}

}  // namespace quorvel::chart
