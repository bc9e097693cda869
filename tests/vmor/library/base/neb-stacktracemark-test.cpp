// Call-stack marks, their dumps, trace lines and the watchdog, and the
// thread-local keys under them.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "child-check.h"
#include "core-test-environment.h"
#include "neb-defaulttrace.h"
#include "neb-illegalstateexception.h"
#include "neb-instantiationexception.h"
#include "neb-nullpointerexception.h"
#include "neb-stacktracemark.h"
#include "neb-system.h"
#include "neb-threadlocalhelper.h"

using core_test::narrow;
using core_test::text;

// Every allocation of the process is counted, to see that marks at a depth
// already reached allocate nothing. The replaced pair is malloc and free
// underneath, which the compiler cannot see once it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long> sAllocations{0};
} // namespace

void* operator new(std::size_t size) {
    sAllocations.fetch_add(1, std::memory_order_relaxed);
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

std::string stack() {
    return text(NEB_StackTraceMark::getStackTrace());
}

class TraceOn {
public:
    explicit TraceOn(unsigned int flags) {
        NEB_DefaultTrace::setStream(&mOut, false);
        NEB_DefaultTrace::setFlags(flags);
        mOut.str("");
    }
    ~TraceOn() {
        NEB_DefaultTrace::stop();
        NEB_DefaultTrace::setFlags(0);
    }
    std::string text() const { return mOut.str(); }

private:
    std::ostringstream mOut;
};

// A thread counts as silent after one whole second without a mark.
struct ShortWatch {
    ShortWatch() { NEB_StackTraceMark::setWatchInterval(1); }
    ~ShortWatch() { NEB_StackTraceMark::setWatchInterval(4); }
};

// This thread's marks run the watchdog until it has reported a silent thread.
void wakeUntilReported(const TraceOn& trace) {
    while (trace.text().find("TIMEOUT FOR THREAD ") == std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        NEB_StackTraceMark root("waker", 1, 0);
        NEB_StackTraceMark second("waker", 2, 0);
    }
}

} // namespace

TEST(StackTraceMark, ChainShowsOpenMarksInnermostFirst) {
    EXPECT_EQ(stack(), "NO CALLSTACK AVAILABLE\n");
    NEB_StackTraceMark a("a", 1, 0);
    {
        NEB_StackTraceMark b("b", 2, 0);
        EXPECT_EQ(stack(), "b(2): \na(1): \n");
    }
    // Captured after b returned: b first, as a closed frame.
    EXPECT_EQ(stack(), "( b(2):  )\na(1): \n");
    {
        NEB_StackTraceMark withText(NEB_CString("the text"), "t", 3);
        EXPECT_EQ(stack(), "t(3): the text\na(1): \n");
    }
    EXPECT_EQ(stack(), "( t(3): the text )\na(1): \n");
    {
        // Reuses the frame at that depth: its text is gone.
        NEB_StackTraceMark c("c", 4, 0);
        { NEB_StackTraceMark d("d", 5, 0); }
        EXPECT_EQ(stack(), "( d(5):  )\nc(4): \na(1): \n");
    }
    // The frame pushed last was d's: the dump starts there.
    EXPECT_EQ(stack(), "( d(5):  )\n( c(4):  )\na(1): \n");
}

TEST(StackTraceMark, MarksAtADepthAlreadyReachedAllocateNothing) {
    NEB_StackTraceMark root("root", 1, 0);
    {
        NEB_StackTraceMark inner("inner", 2, 0);
        NEB_StackTraceMark deeper("deeper", 3, 0);
    }
    long before = sAllocations.load();
    for (int i = 0; i < 1000; ++i) {
        NEB_StackTraceMark inner("inner", 2, 0);
        NEB_StackTraceMark deeper("deeper", 3, 0);
    }
    EXPECT_EQ(sAllocations.load(), before);
}

TEST(StackTraceMark, ClosingTheOutermostMarkEndsTheChain) {
    {
        NEB_StackTraceMark a("a", 1, 0);
        NEB_StackTraceMark b("b", 2, 0);
    }
    EXPECT_EQ(stack(), "NO CALLSTACK AVAILABLE\n");
    NEB_StackTraceMark fresh("f", 9, 0);
    EXPECT_EQ(stack(), "f(9): \n");
}

TEST(StackTraceMark, EveryThreadHasItsOwnChain) {
    NEB_StackTraceMark mine("main", 1, 0);
    std::string other;
    std::thread([&] {
        std::string before = stack();
        NEB_StackTraceMark theirs("thread", 2, 0);
        other = before + stack();
    }).join();
    EXPECT_EQ(other, "NO CALLSTACK AVAILABLE\nthread(2): \n");
    EXPECT_EQ(stack(), "main(1): \n");
}

TEST(StackTraceMark, LongTextsAreCutToTheLineBuffer) {
    NEB_StackTraceMark mark(NEB_CString(std::string(10000, 'x').c_str()), "long", 1);
    std::string captured = stack();
    EXPECT_EQ(captured.size(), 4096u);
    EXPECT_EQ(captured.substr(0, 9), "long(1): ");
    EXPECT_EQ(captured.back(), '\n');
}

TEST(StackTraceMark, ResyncAndRestoreMoveTheCurrentFrame) {
    NEB_StackTraceMark a("a", 1, 0);
    NEB_StackTraceMark::Frame* saved = nullptr;
    { NEB_StackTraceMark b("b", 2, 0); }
    NEB_StackTraceMark::resync(saved);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(std::string(saved->file), "a");
    // Current is now b's closed frame, the one pushed last.
    EXPECT_EQ(stack(), "( b(2):  )\na(1): \n");
    NEB_StackTraceMark::restore(saved);
    EXPECT_EQ(stack(), "( b(2):  )\na(1): \n");
    NEB_StackTraceMark c("c", 3, 0);
    EXPECT_EQ(stack(), "c(3): \na(1): \n");
}

TEST(StackTraceMark, EntryAndExitLinesFollowTheLevelAtOpening) {
    TraceOn trace(NEB_DefaultTrace::APPLICATION_MIN);
    {
        NEB_StackTraceMark traced("neb-p", 10, NEB_DefaultTrace::APPLICATION_MIN);
        NEB_StackTraceMark silent("neb-q", 20, NEB_DefaultTrace::EXTENDED);
        NEB_DefaultTrace::setFlags(NEB_DefaultTrace::APPLICATION_MIN | NEB_DefaultTrace::EXTENDED);
    }
    std::string written = trace.text();
    EXPECT_NE(written.find(" neb-p:10  { ENTRY ...\n"), std::string::npos) << written;
    EXPECT_NE(written.find(" neb-p:10  ... EXIT }\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("neb-q"), std::string::npos) << written;
}

TEST(StackTraceMark, SilentWatchedThreadIsReportedOnceAndWelcomedBack) {
    TraceOn trace(NEB_DefaultTrace::DEADLOCK_MIN);
    std::mutex mutex;
    std::condition_variable changed;
    int step = 0;
    auto waitFor = [&](int wanted) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return step >= wanted; });
    };
    auto advance = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        ++step;
        changed.notify_all();
    };
    std::thread sleeper([&] {
        NEB_StackTraceMark root("sleeper", 1, 0);
        advance(); // 1: watched
        waitFor(2);
        NEB_StackTraceMark again("sleeper", 2, 0);
        advance(); // 3
    });
    // Silent for more than one whole second counts; the waker's marks run
    // the watchdog until it has reported the sleeper.
    ShortWatch shortWatch;
    waitFor(1);
    wakeUntilReported(trace);
    advance(); // 2
    waitFor(3);
    sleeper.join();
    std::string written = trace.text();
    size_t timeout = written.find("TIMEOUT FOR THREAD ");
    ASSERT_NE(timeout, std::string::npos) << written;
    EXPECT_EQ(written.find("TIMEOUT FOR THREAD ", timeout + 1), std::string::npos) << written;
    EXPECT_NE(written.find("\nsleeper(1): \n", timeout), std::string::npos) << written;
    EXPECT_NE(written.find("CONTINUING THREAD ", timeout), std::string::npos) << written;
}

// A watched thread reads its own stack, without the trace mutex, while another
// thread's watchdog dumps the same frames under it: reading a mark's text must
// write nothing. The two threads share no lock and no ordered atomic, so the
// ThreadSanitizer run sees any write there as the race it is.
TEST(StackTraceMark, TextMarksOfAWatchedThreadAreOnlyReadByItsWatchdog) {
    TraceOn trace(NEB_DefaultTrace::DEADLOCK_MIN);
    std::atomic<int> phase{0};
    std::thread owner([&] {
        NEB_StackTraceMark root("owner", 1, 0);
        NEB_StackTraceMark marked(NEB_CString("text of the mark"), "owner", 2);
        phase.store(1, std::memory_order_relaxed);
        while (phase.load(std::memory_order_relaxed) < 2) {
            EXPECT_EQ(stack(), "owner(2): text of the mark\nowner(1): \n");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    ShortWatch shortWatch;
    while (phase.load(std::memory_order_relaxed) < 1)
        std::this_thread::yield();
    wakeUntilReported(trace);
    phase.store(2, std::memory_order_relaxed);
    owner.join();
    std::string written = trace.text();
    size_t timeout = written.find("TIMEOUT FOR THREAD ");
    ASSERT_NE(timeout, std::string::npos) << written;
    EXPECT_NE(written.find("\nowner(2): text of the mark\nowner(1): \n", timeout),
              std::string::npos)
        << written;
}

// The system services trace after releasing their mutex, and the memory
// report reads the environment before it takes the trace mutex: the two
// mutexes are never taken in opposite orders.
TEST(StackTraceMark, SystemServicesAndTheMemoryReportTakeTheLocksInOneOrder) {
    TraceOn trace(NEB_DefaultTrace::APPLICATION_MIN);
    static char program[] = "/bin/sh";
    static char* argv[] = {program, nullptr};
    std::thread system([] {
        for (int i = 0; i < 200; ++i) {
            NEB_System::setArgs(1, argv);
            EXPECT_EQ(text(NEB_System::getExecutablePath()), "/bin/sh");
        }
    });
    std::thread memory([] {
        for (int i = 0; i < 200; ++i)
            NEB_DefaultTrace::writeMemoryUsage();
    });
    system.join();
    memory.join();
    std::string written = trace.text();
    EXPECT_NE(written.find(" argc=1\n"), std::string::npos) << written.substr(0, 2000);
    EXPECT_NE(written.find("(total memory used)"), std::string::npos);
}

TEST(StackTraceMark, MarksBeforeInitDoNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The global set-up ran in this fresh child too: undo it.
            NEB_StackTraceMark::cleanup();
            {
                NEB_StackTraceMark mark("early", 1, NEB_DefaultTrace::ALL);
                CHILD_CHECK(stack() == "NO CALLSTACK AVAILABLE\n");
            }
            NEB_StackTraceMark::init();
            NEB_StackTraceMark mark("late", 2, 0);
            CHILD_CHECK(stack() == "late(2): \n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ThreadLocalHelper, ValuesBelongToTheirThread) {
    NEB_ThreadLocalHelper key(NEB_ThreadLocalHelper::PLAIN);
    int mine = 1;
    key.set(&mine);
    void* seenThere = &mine;
    std::thread([&] { seenThere = key.get(); }).join();
    EXPECT_EQ(seenThere, nullptr);
    EXPECT_EQ(key.getStrict(), &mine);
}

TEST(ThreadLocalHelper, StrictReadOfAMissingValueRaises) {
    NEB_ThreadLocalHelper key(NEB_ThreadLocalHelper::PLAIN);
    try {
        key.getStrict();
        ADD_FAILURE() << "no exception";
    } catch (const NEB_NullPointerException& e) {
        EXPECT_EQ(narrow(e.getMessage()),
                  "RNV9203E: Null pointer or empty slot used in neb-threadlocal, line 188.");
    }
}

TEST(ThreadLocalHelper, WrongModeRaisesAndKeepsNoKey) {
    try {
        NEB_ThreadLocalHelper key(2);
        ADD_FAILURE() << "no exception";
    } catch (const NEB_IllegalStateException& e) {
        EXPECT_EQ(narrow(e.getMessage()),
                  "RNV9211E: Illegal state in neb-threadlocal, line 125: 2.");
    }
    // A leaked key each time would exhaust the keys long before this ends.
    for (int i = 0; i < 2 * sysconf(_SC_THREAD_KEYS_MAX); ++i)
        EXPECT_THROW(NEB_ThreadLocalHelper key(-1), NEB_IllegalStateException);
    EXPECT_NO_THROW(NEB_ThreadLocalHelper key(NEB_ThreadLocalHelper::PLAIN));
}

TEST(DefaultTraceFlags, ReadWithoutTheLockWhileThreadsChangeThem) {
    std::atomic<bool> done{false};
    std::thread reader([&] {
        unsigned int seen = 0;
        while (!done.load())
            seen |= NEB_DefaultTrace::isOn(NEB_DefaultTrace::EXTENDED) ? 1u : 0u;
        (void)seen;
    });
    for (int i = 0; i < 2000; ++i)
        NEB_DefaultTrace::setFlags(i % 2 ? 0x1000000u : 0u);
    NEB_DefaultTrace::setFlags(0);
    done = true;
    reader.join();
}
