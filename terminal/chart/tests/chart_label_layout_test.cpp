// The chart's small texts never drawn over one another: the scale label
// under the last-price tag is dropped, the low mark at the pane's bottom
// moves above its bar instead of onto the time axis, and a sub-pane too
// short for two axis labels keeps only its maximum.

#include "../src/chart_label_layout.h"

#include <gtest/gtest.h>

namespace quorvel::chart {
namespace {

using zov::canvas::RectF;

// A 14-pixel label: ascent 13, descent 3, as the chart's font measures.
AxisLabelSpan Label(float baseline, int rank) {
  return {baseline - 13, baseline + 3, rank};
}

TEST(ChartLabelLayout, AxisLabelsKeepTheMoreImportantWhenTheyMeet) {
  struct Row {
    const char* name;
    std::vector<AxisLabelSpan> labels;
    std::vector<bool> kept;
  };
  // A 33-pixel sub-pane from y 400: the painter's three label baselines.
  const float top = 400, first = top + 13 + 1;
  const std::vector<Row> rows = {
      {"last-price tag over a scale label: the label goes",
       {{95, 115, 0}, Label(110, 1), Label(40, 1), Label(180, 2)},
       {true, false, true, true}},
      {"33-pixel sub-pane: only the maximum stays",
       {Label(first, 0), Label(top + 33 / 2.0f + 0.35f * 13, 2), Label(std::max(top + 33 - 3 - 1, first), 1)},
       {true, false, false}},
      {"tall sub-pane: all three stay",
       {Label(first, 0), Label(top + 60 + 4.5f, 2), Label(top + 120 - 4, 1)},
       {true, true, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(KeepClearLabels(row.labels), row.kept);
  }
}

TEST(ChartLabelLayout, MarksStayInsideThePaneOnTheSideWithRoom) {
  const RectF pane{0, 0, 600, 300};
  const RectF time_label{180, 302, 230, 316};  // "2024-05" under the pane
  struct Row {
    const char* name;
    float x, y;
    bool below;
    bool left_of_bar;
    bool above_bar;
  };
  const Row rows[] = {
      {"low mark at the pane's bottom moves above its bar", 170, 299, true, false, true},
      {"low mark with room stays below", 170, 100, true, false, false},
      {"high mark at the right edge moves left of its bar", 590, 50, false, true, true},
      {"high mark at the pane's top moves below its bar", 100, 2, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const RectF box = PlaceMarkText(row.x, row.y, 48, 16, row.below, pane);
    EXPECT_GE(box.left, pane.left);
    EXPECT_LE(box.right, pane.right);
    EXPECT_GE(box.top, pane.top);
    EXPECT_LE(box.bottom, pane.bottom);
    EXPECT_FALSE(Overlap(box, time_label));
    EXPECT_EQ(box.right <= row.x, row.left_of_bar);
    EXPECT_EQ(box.bottom <= row.y, row.above_bar);
  }
}

TEST(ChartLabelLayout, TimeLabelsCloserThanTheirWidthDropTheLaterOnes) {
  const std::vector<RectF> runs = {{0, 0, 40, 1}, {30, 0, 70, 1}, {50, 0, 90, 1}, {100, 0, 140, 1}};
  EXPECT_EQ(KeepClearRuns(runs), (std::vector<bool>{true, false, true, true}));
}

}  // namespace
}  // namespace quorvel::chart
