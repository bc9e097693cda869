// Writers against a thread that ends and reopens the trace output: no write
// reaches a closed stream, no line is torn, no lock order meets its reverse.
#include "ut/trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/ut/trace_fixture.h"

using namespace testfiles;

namespace {

const int kWriters = 4;
const int kLinesPerWriter = 8000;

struct Shared {
    std::string path;
    std::atomic<int> linesWritten{0};
    std::atomic<int> writersDone{0};
};

// Lines between two reopenings: more than a 1 MB segment holds.
const int kLinesPerRound = 6000;

void* writer(void* p) {
    Shared* run = static_cast<Shared*>(p);
    const std::string body(180, 'x');
    // Only lines written count: while the output is being reopened a call
    // writes nothing, and the writer tries again.
    for (int i = 0; i < kLinesPerWriter;) {
        if (trPrintf("writer", (unsigned)i, "<%s>\n", body.c_str()) > 0) {
            ++i;
            run->linesWritten.fetch_add(1);
        }
    }
    run->writersDone.fetch_add(1);
    return nullptr;
}

// Alternates wrapping output with 1 MB segments and plain output.
void* reopener(void* p) {
    Shared* run = static_cast<Shared*>(p);
    for (int round = 0; run->writersDone.load() < kWriters; ++round) {
        trReset(1);
        trSetFlags("GENERAL", 1);
        if (round % 2 == 0) {
            trSetMaxSize(2);
            trSetSegmentSize(1);
        }
        trOpenFile(run->path.c_str(), 1);
        int next = run->linesWritten.load() + kLinesPerRound;
        while (run->linesWritten.load() < next && run->writersDone.load() < kWriters) {
            struct timespec pause = {0, 1000000};
            nanosleep(&pause, nullptr);
        }
    }
    return nullptr;
}

// Every trace line of a writer is whole: its text between '<' and '>'.
void expectWholeLines(const std::string& path) {
    std::istringstream in(readFile(path));
    std::string line;
    while (std::getline(in, line)) {
        size_t open = line.find('<');
        if (line.find("writer") == std::string::npos || open == std::string::npos)
            continue;
        ASSERT_EQ(line.size() - open, 182u) << path << ": " << line.substr(0, 80);
        ASSERT_EQ(line.back(), '>') << path;
    }
}

TEST_F(TraceTest, WritersAndAReopeningThreadShareTheOutput) {
    Shared run;
    run.path = dir / "stress.trc";
    trSetFlags("GENERAL", 1);
    trSetMaxSize(2);
    trSetSegmentSize(1);
    ASSERT_EQ(trOpenFile(run.path.c_str(), 1), 0);
    pthread_t threads[kWriters + 1];
    for (int i = 0; i < kWriters; ++i)
        ASSERT_EQ(pthread_create(&threads[i], nullptr, writer, &run), 0);
    ASSERT_EQ(pthread_create(&threads[kWriters], nullptr, reopener, &run), 0);
    for (pthread_t& t : threads)
        pthread_join(t, nullptr);
    trReset(1);
    struct stat status;
    EXPECT_EQ(stat((run.path + ".2").c_str(), &status), 0) << "no segment switch happened";
    for (const std::string& path : {run.path, run.path + ".1", run.path + ".2"}) {
        if (stat(path.c_str(), &status) == 0)
            expectWholeLines(path);
    }
}

} // namespace
