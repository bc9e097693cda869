// The exit function runs in a child process that really exits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "neb-exithook.h"

namespace {
void sayFirst() {
    std::fputs("first ran\n", stderr);
}
void saySecond() {
    std::fputs("second ran\n", stderr);
}
void throwing() {
    std::fputs("throwing ran\n", stderr);
    throw std::runtime_error("dropped");
}
} // namespace

TEST(ExitHook, InstalledFunctionRunsExactlyOnceAtExit) {
    EXPECT_EXIT(
        {
            NEB_ExitHook::setHook(sayFirst);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^first ran\n$");
}

TEST(ExitHook, OnlyTheLastInstalledFunctionRuns) {
    EXPECT_EXIT(
        {
            NEB_ExitHook::setHook(sayFirst);
            NEB_ExitHook::setHook(saySecond);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "^second ran\n$");
}

TEST(ExitHook, ThrowingFunctionIsDroppedAndNotCalledAgain) {
    EXPECT_EXIT(
        {
            NEB_ExitHook::setHook(throwing);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^throwing ran\n$");
}

TEST(ExitHook, NothingInstalledExitsQuietly) {
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "^$");
}

TEST(ExitHook, FirstHookDestroyedTakesTheCallEvenBeforeExit) {
    // A hook destroyed during the run is the first destructor: the function
    // runs then, once, and not again at exit.
    EXPECT_EXIT(
        {
            NEB_ExitHook::setHook(sayFirst);
            { NEB_ExitHook early; }
            std::fputs("after\n", stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^first ran\nafter\n$");
}
