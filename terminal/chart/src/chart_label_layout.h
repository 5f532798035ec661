#pragma once
// Where the chart's small texts go so that none is drawn over another: the
// price-axis labels beside the last-price tag, the high and low marks beside
// the time axis, the time-axis labels beside each other and a sub-pane's
// axis labels inside a short pane. More important texts stay; less
// important ones move or are dropped.

#include <vector>

#include "zov/canvas/geometry.h"

namespace quorvel::chart {

// A vertical extent on an axis, with its rank (0 the most important).
struct AxisLabelSpan {
  float top = 0;
  float bottom = 0;
  int rank = 0;
};

// Which labels to draw: taken in rank order (equal ranks in their order),
// each kept when it stays at least `gap` pixels clear of every label kept.
std::vector<bool> KeepClearLabels(const std::vector<AxisLabelSpan>& labels, float gap = 1);

// The same along a horizontal axis: labels in left-to-right order, each kept
// when it starts at least `gap` pixels after the last one kept ends.
std::vector<bool> KeepClearRuns(const std::vector<zov::canvas::RectF>& runs, float gap = 4);

// The box of a mark's text beside its bar: to the right of `anchor_x` unless
// that leaves `bounds`, then to the left; below (or above) the anchor as
// asked, flipped to the other side when it would leave `bounds`.
zov::canvas::RectF PlaceMarkText(float anchor_x, float anchor_y, float width, float height, bool below,
                                 const zov::canvas::RectF& bounds, float offset_x = 25, float offset_y = 4);

inline bool Overlap(const zov::canvas::RectF& a, const zov::canvas::RectF& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace quorvel::chart
