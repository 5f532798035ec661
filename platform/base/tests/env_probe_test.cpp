/*
 * Checks that two directory variables are set and TZ is pinned.
 */
#include <gtest/gtest.h>

#include <cstdlib>
TEST(Env, Vars) {
  ASSERT_NE(getenv("QUORVEL_SOURCE_DIR"), nullptr);
  ASSERT_NE(getenv("QUORVEL_BINARY_DIR"), nullptr);
  EXPECT_STREQ(getenv("TZ"), "Asia/Shanghai");
}
