#include <gtest/gtest.h>
TEST(WxHost, Placeholder) {}
