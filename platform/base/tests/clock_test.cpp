/*
 * Checks how the clocks move: Advance(250) takes steady time from 50 to 300 and wall time from
 * 1000 to 1250.
 */
#include <gtest/gtest.h>
#include <zov/clock.h>

TEST(ManualClock, MovesOnlyWhenTold) {
  zov::ManualClock clock(1000, 50);
  EXPECT_EQ(clock.SteadyMs(), 50);
  clock.Advance(250);
  EXPECT_EQ(clock.SteadyMs(), 300);
  EXPECT_EQ(clock.WallMs(), 1250);
  // Setting the wall time back leaves steady time alone.
  clock.SetWallMs(0);
  EXPECT_EQ(clock.SteadyMs(), 300);
}

TEST(SystemClock, SteadyNeverGoesBack) {
  auto& clock = zov::SystemClock::Instance();
  const auto first = clock.SteadyMs();
  EXPECT_GE(clock.SteadyMs(), first);
}
