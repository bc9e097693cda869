// The registry of thread-local keys: when it exists, what a snapshot holds
// without it, and that a key whose registration fails is given back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "collections-test-support.h"
#include "failing-allocation.h"
#include "neb-threadlocalhelper.h"

using coll_test::failure;

namespace {

// A plain key that a child process leaves to the very end of its exit: the
// functions of the destructor section run after every static object is gone,
// the registry mutex included.
NEB_ThreadLocalHelper* spLateKey = nullptr;

__attribute__((destructor)) void deleteLateKey() {
    if (spLateKey == nullptr)
        return;
    try {
        delete spLateKey;
    } catch (...) {
        std::fputs("the late key's destructor raised\n", stderr);
        _exit(1);
    }
    std::fputs("late key deleted\n", stderr);
}

} // namespace

TEST(ThreadLocalRegistry, ExistsFromTheFirstRegisteredKeyToTheLast) {
    EXPECT_FALSE(NEB_ThreadLocalHelper::hasRegistry());
    NEB_OnlyPointer<NEB_ThreadLocalHelper::ValueMap> none = NEB_ThreadLocalHelper::saveValues();
    EXPECT_TRUE(none->isEmpty());
    NEB_ThreadLocalHelper::restoreValues(std::move(none));
    {
        NEB_ThreadLocalHelper plain(NEB_ThreadLocalHelper::PLAIN);
        EXPECT_FALSE(NEB_ThreadLocalHelper::hasRegistry());
    }
    NEB_ThreadLocalHelper* first = new NEB_ThreadLocalHelper(NEB_ThreadLocalHelper::REGISTERED);
    NEB_ThreadLocalHelper* second = new NEB_ThreadLocalHelper(NEB_ThreadLocalHelper::REGISTERED);
    EXPECT_EQ(NEB_ThreadLocalHelper::saveValues()->size(), 2);
    delete first;
    EXPECT_TRUE(NEB_ThreadLocalHelper::hasRegistry());
    EXPECT_EQ(NEB_ThreadLocalHelper::saveValues()->size(), 1);
    delete second;
    EXPECT_FALSE(NEB_ThreadLocalHelper::hasRegistry());
}

// Only registered keys touch the registry, so a plain key may be deleted
// after the registry mutex was destroyed at exit.
TEST(ThreadLocalRegistry, APlainKeyMayOutliveTheRegistryMutex) {
    EXPECT_EXIT(
        {
            // A registered key sets the registry mutex up.
            delete new NEB_ThreadLocalHelper(NEB_ThreadLocalHelper::REGISTERED);
            spLateKey = new NEB_ThreadLocalHelper(NEB_ThreadLocalHelper::PLAIN);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "late key deleted\n$");
}

TEST(ThreadLocalRegistry, AKeyWhoseRegistrationFailsIsGivenBack) {
    // A leaked key each time would exhaust the keys long before this ends.
    for (long i = 0; i < 2 * sysconf(_SC_THREAD_KEYS_MAX); ++i) {
        failing_allocation::Scope noRegistry(1);
        ASSERT_EQ(failure([] { NEB_ThreadLocalHelper key(NEB_ThreadLocalHelper::REGISTERED); }),
                  "OutOfMemory neb-threadlocal:58");
    }
    EXPECT_FALSE(NEB_ThreadLocalHelper::hasRegistry());
    NEB_ThreadLocalHelper key(NEB_ThreadLocalHelper::REGISTERED);
    EXPECT_TRUE(NEB_ThreadLocalHelper::hasRegistry());
}
