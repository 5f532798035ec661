/*
 * Checks that oversized corner radii leave a round rectangle within its bounds and that a path
 * opening with LineTo records a move.
 */
#include "zov/canvas/path.h"

#include <gtest/gtest.h>

namespace zov::canvas {
namespace {

TEST(PathTest, RoundRectRadiiShrinkToFitTheSides) {
  Path p;
  // A radius of 20 exceeds the 10-wide side.
  p.AddRoundRect({0, 0, 10, 40}, CornerRadii{20, 20, 0, 0});
  RectF b = p.Bounds();
  EXPECT_EQ(b, (RectF{0, 0, 10, 40}));
  EXPECT_EQ(p.verbs().back(), Path::Verb::kClose);
}

TEST(PathTest, LineWithoutMoveStartsASubpath) {
  Path p;
  p.LineTo(3, 4);
  ASSERT_EQ(p.verbs().size(), 1u);
  EXPECT_EQ(p.verbs()[0], Path::Verb::kMove);
}

}  // namespace
}  // namespace zov::canvas
