// Strings and locks used from several threads at once; also run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "neb-illegalstateexception.h"
#include "neb-monitor.h"
#include "neb-mutex.h"
#include "neb-nonrecursivemutex.h"
#include "neb-string.h"
#include "strings-test-support.h"

using strtest::str;
using strtest::wstr;

namespace {

// Each test starts this many threads, and the totals checked at the end (kThreads * 100, kThreads
// * 1000) grow with it.
const int kThreads = 8;

// Runs body(t) on kThreads threads, with t from 0 to kThreads - 1, and returns only after every
// thread has been joined.
template <class Body> void onThreads(Body body) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The captures by reference stay valid because every thread is joined before onThreads
        // returns.
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // The threads wait at a spinning barrier: the last thread to start makes ready reach
            // kThreads and frees all of them, so the bodies overlap as much as possible.
            while (ready.load() < kThreads) {
                std::this_thread::yield();
            }
            body(t);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

TEST(StringsConcurrency, CopiesWrittenAndReleasedOnManyThreads) {
    const NEB_CString original("shared text");
    const NEB_WString wideOriginal(L"shared wide text");
    std::atomic<int> wrong{0};
    // The test repeats 20 rounds to give the timing-dependent races more than one chance to occur.
    for (int round = 0; round < 20; ++round) {
        // Every thread holds a copy of the same block; they write and let go
        // at the same moments, so the last release and the unsharing race.
        std::vector<NEB_CString> copies(kThreads, original);
        std::vector<NEB_WString> wideCopies(kThreads, wideOriginal);
        onThreads([&](int t) {
            // mine keeps a share of the block while copies[t] appends. The append must therefore
            // work on a private copy, or other threads would see the digit; thread 3, for example,
            // expects "shared text3".
            NEB_CString mine(copies[t]);
            copies[t].append(static_cast<char>('0' + t));
            if (str(copies[t]) != "shared text" + std::string(1, static_cast<char>('0' + t))) {
                wrong.fetch_add(1);
            }
            // Assigning mine back makes copies[t] share the block again; mine then releases its
            // share at the end of the lambda, at the same moment as the other threads.
            copies[t] = mine;
            NEB_WString wideMine(wideCopies[t]);
            // The check below expects this write through data() to leave the block that wideMine
            // still holds unchanged.
            wideCopies[t].data()[0] = L'S';
            if (wstr(wideMine) != L"shared wide text") {
                wrong.fetch_add(1);
            }
            wideCopies[t] = NEB_WString();
        });
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(str(original), "shared text");
    // A count of 0 here means every copy made during the rounds has given its share back.
    EXPECT_EQ(strtest::shares(original), 0u);
    EXPECT_EQ(strtest::shares(wideOriginal), 0u);
}

TEST(StringsConcurrency, LastHoldersReleaseTogether) {
    for (int round = 0; round < 200; ++round) {
        // first is deleted before the threads start, so the kThreads holders are the last owners
        // and all release at once. A block freed twice or too early would show up under
        // ThreadSanitizer.
        auto* first = new NEB_CString("block freed exactly once");
        std::vector<NEB_CString*> holders;
        for (int t = 0; t < kThreads; ++t) {
            holders.push_back(new NEB_CString(*first));
        }
        delete first;
        onThreads([&](int t) { delete holders[t]; });
    }
}

TEST(StringsConcurrency, LazyInitialisationRaces) {
    for (int round = 0; round < 50; ++round) {
        // The mutexes sit in zeroed storage whose constructors never run, so all threads meet the
        // all-zero objects in their first lock calls at the same time.
        alignas(NEB_Mutex) unsigned char storage[sizeof(NEB_Mutex)];
        std::memset(static_cast<void*>(storage), 0, sizeof storage);
        NEB_Mutex* mutex = std::launder(reinterpret_cast<NEB_Mutex*>(storage));
        alignas(NEB_NonRecursiveMutex) unsigned char plainStorage[sizeof(NEB_NonRecursiveMutex)];
        std::memset(static_cast<void*>(plainStorage), 0, sizeof plainStorage);
        NEB_NonRecursiveMutex* plain =
            std::launder(reinterpret_cast<NEB_NonRecursiveMutex*>(plainStorage));
        long counter = 0;
        onThreads([&](int) {
            for (int i = 0; i < 100; ++i) {
                mutex->lock();
                // Both mutexes are taken in the same order on every thread, so the threads cannot
                // deadlock on each other.
                plain->lock();
                ++counter;
                plain->unlock();
                mutex->unlock();
            }
        });
        // A lost increment would mean that two threads were inside the locked section at once.
        EXPECT_EQ(counter, kThreads * 100);
        EXPECT_EQ(mutex->getLockCount(), 0);
        // The destructors are run by hand because the objects were never constructed as variables;
        // each round starts again from zeroed bytes.
        mutex->~NEB_Mutex();
        plain->~NEB_NonRecursiveMutex();
    }
}

TEST(StringsConcurrency, MonitorSerialisesNestedHolds) {
    NEB_Monitor monitor;
    long counter = 0;
    std::atomic<int> wrongResult{0};
    onThreads([&](int) {
        for (int i = 0; i < 1000; ++i) {
            monitor.lock();
            monitor.lock();
            ++counter;
            // The monitor is held twice, so the inner unlock must return false and only the outer
            // one true.
            if (monitor.unlock()) {
                wrongResult.fetch_add(1);
            }
            if (!monitor.unlock()) {
                wrongResult.fetch_add(1);
            }
        }
    });
    EXPECT_EQ(counter, kThreads * 1000);
    EXPECT_EQ(wrongResult.load(), 0);
}

TEST(StringsConcurrency, UnlockByAStrangerLeavesTheOwnersCount) {
    NEB_Mutex mutex;
    EXPECT_TRUE(strtest::failsWith<NEB_IllegalStateException>(
        [&] { mutex.unlock(); }, "9211|neb-mutex|193|mutex to unlock is not owned by this thread"));
    EXPECT_EQ(mutex.getLockCount(), 0);

    mutex.lock();
    mutex.lock();
    std::string seen;
    // A second thread's failed unlock must leave the owner's two holds intact. The owner then
    // releases them, and only the last release returns true.
    std::thread stranger([&] {
        seen = strtest::failsWith<NEB_IllegalStateException>([&] { mutex.unlock(); },
                                                             "9211|neb-mutex|193")
                   ? "raised"
                   : "not raised";
    });
    stranger.join();
    EXPECT_EQ(seen, "raised");
    EXPECT_EQ(mutex.getLockCount(), 2);
    EXPECT_FALSE(mutex.unlock());
    EXPECT_TRUE(mutex.unlock());
}

TEST(StringsConcurrency, ErrnoTextsFromManyThreads) {
    std::atomic<int> wrong{0};
    // The expected text is taken on the main thread first, so every concurrent call must return
    // exactly the same text.
    const std::string expected = str(neb_errno_text(EACCES));
    onThreads([&](int) {
        for (int i = 0; i < 100; ++i) {
            if (str(neb_errno_text(EACCES)) != expected) {
                wrong.fetch_add(1);
            }
        }
    });
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
