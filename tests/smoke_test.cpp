#include <gtest/gtest.h>

// Keeps the test command meaningful before the layers have tests of their own.
TEST(Build, Toolchain) { EXPECT_EQ(sizeof(void*), 8u); }
