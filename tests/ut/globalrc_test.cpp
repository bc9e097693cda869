#include "ut/GlobalRC.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "nls/amsgrtrv.h"
#include "tests/unx/child_process.h"

namespace {

TEST(GlobalRC, RaisesFromMessageNumbersAndSeverities) {
  EXPECT_EQ(installedGlobalRC, nullptr);  // nothing installs one in this program
  EXPECT_IN_CHILD([] {
    setenv("LANG", "C", 1);
    ASSERT_EQ(nlInitRepository("qbxzev.cat", DORVAN_BINARY_DIR "/bin"), 0);
    GlobalRC rc;
    EXPECT_TRUE(rc.set(1086));  // a warning by its number
    EXPECT_EQ(rc.get(), 4);
    EXPECT_EQ(rc.getMax(), 4);
    EXPECT_FALSE(rc.set(11143));  // severity Z
    EXPECT_TRUE(rc.set(9999));
    EXPECT_EQ(rc.get(), 12);
    EXPECT_EQ(rc.getMacroMax(), 12);
    EXPECT_FALSE(rc.set(4242));  // not in the catalog
    EXPECT_EQ(rc.get(), 12);
  });
}

}  // namespace
