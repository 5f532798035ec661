/*
 * Checks a result that holds either a value or an error code with a message; ParsePositive
 * produces both outcomes for the first test.
 */
#include <gtest/gtest.h>
#include <zov/result.h>

#include <memory>
#include <string>

namespace {

// Zero is refused as well; on success the plain int converts to a Result whose code is 0.
zov::Result<int> ParsePositive(int raw) {
  if (raw <= 0) return zov::Result<int>::Fail(2, "value must be positive, got " + std::to_string(raw));
  return raw;
}

TEST(Result, CarriesValueOrError) {
  auto good = ParsePositive(7);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);
  EXPECT_EQ(good.code(), 0);

  auto bad = ParsePositive(-1);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.code(), 2);
  EXPECT_EQ(bad.message(), "value must be positive, got -1");
  EXPECT_EQ(bad.value_or(5), 5);
}

TEST(Result, MovesOnlyValues) {
  zov::Result<std::unique_ptr<int>> owned(std::make_unique<int>(3));
  // value() is called on an rvalue so that the pointer is moved out; a unique_ptr cannot be
  // copied.
  std::unique_ptr<int> taken = std::move(owned).value();
  EXPECT_EQ(*taken, 3);
}

TEST(Status, DefaultsToSuccess) {
  zov::Status ok;
  EXPECT_TRUE(ok.ok());
  zov::Status failed = zov::Status::Fail(-1, "连接失败");
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(), "连接失败");
}

}  // namespace
