// The default trace writes into a string stream that each test hands it and
// takes back, so the process-wide trace is off again between tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core-test-environment.h"
#include "neb-defaulttrace.h"
#include "neb-illegalaccessexception.h"
#include "neb-reporter.h"

using core_test::narrow;
using core_test::RecordingReporter;
using core_test::text;

namespace {

// Each test starts with the trace off, and TearDown undoes every process-wide setting a test may
// change. The fallback stream is cleared before stop, because stop otherwise switches the trace
// over to it, as DefaultStreamTakesOverWhenATraceStops shows.
class DefaultTraceTest : public ::testing::Test {
protected:
    void TearDown() override {
        NEB_DefaultTrace::setDefaultStream(nullptr, 0);
        NEB_DefaultTrace::stop();
        NEB_DefaultTrace::setFlags(0);
        // Restores the size limit after StreamPastItsMaximumSizeWrapsToItsBeginning has lowered it
        // to 10.
        NEB_DefaultTrace::setMaxSize(53687091200LL);
    }
    // Starts tracing into out with the flags, then forgets the header.
    void start(unsigned int flags) {
        // false because the fixture owns out, so the trace must not delete it; an owned stream is
        // deleted when it is replaced.
        NEB_DefaultTrace::setStream(&out, false);
        NEB_DefaultTrace::setFlags(flags);
        // Cleared after setFlags, because setting the flags itself traces two lines, which are
        // dropped along with the header.
        out.str("");
    }
    // The trace target for the current test; TearDown stops the trace before the fixture and this
    // stream are destroyed.
    std::ostringstream out;
};

// POSIX extended regular expression search (the C++ one warns under the
// sanitizers with this compiler).
bool search(const std::string& text, const char* pattern) {
    regex_t compiled;
    // A pattern that does not compile counts as no match, so the EXPECT fails instead of the test
    // aborting.
    if (regcomp(&compiled, pattern, REG_EXTENDED | REG_NOSUB) != 0)
        return false;
    // REG_NOSUB with no match array asks only whether the text matches anywhere.
    bool found = regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0;
    regfree(&compiled);
    return found;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    // getline drops each '\n', and a last line with no newline is still kept.
    while (std::getline(in, line))
        result.push_back(line);
    return result;
}

// A stream that tells when it is deleted.
class WatchedStream : public std::ostringstream {
public:
    explicit WatchedStream(bool& deleted) : mDeleted(deleted) {}
    ~WatchedStream() override { mDeleted = true; }

private:
    // Refers to a bool owned by the test, which must outlive this stream.
    bool& mDeleted;
};

} // namespace

TEST_F(DefaultTraceTest, WithoutATraceEverythingGoesToTheNullStream) {
    EXPECT_FALSE(NEB_DefaultTrace::isOn(NEB_DefaultTrace::ALL));
    NEB_DefaultTrace::Lock lock;
    // With no trace running, both getStream overloads return the one null stream, so anything
    // written there is dropped.
    EXPECT_EQ(&NEB_DefaultTrace::getStream(0x400, "neb-x", 1), &NEB_DefaultTrace::getNullStream());
    EXPECT_EQ(&NEB_DefaultTrace::getStream(0x400), &NEB_DefaultTrace::getNullStream());
}

TEST_F(DefaultTraceTest, LinePrefixCarriesTimeLevelThreadAndPlace) {
    start(NEB_DefaultTrace::APPLICATION_MIN);
    NEB_DefaultTrace::writeLine(0x400, "neb-x", 12, NEB_CString("hello"));
    // Line layout: hh:mm:ss.mmm, then the level in hex padded to nine characters, then the thread
    // id in hex inside parentheses, then place:line and the text.
    EXPECT_TRUE(search(out.str(), "^[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}"
                                  "      400 \\([0-9a-f]+\\) neb-x:12 hello\n$"))
        << out.str();
    out.str("");
    {
        NEB_DefaultTrace::Lock lock;
        // The overload without a place leaves place:line out of the prefix, and the Lock is held
        // for as long as the returned stream is used.
        NEB_DefaultTrace::getStream(0x1000000) << 255 << std::endl;
    }
    EXPECT_TRUE(search(out.str(), "^[0-9:.]{12}  1000000 \\([0-9a-f]+\\) 255\n$")) << out.str();
    out.str("");
    // A null place drops the whole line instead of writing it without a place.
    NEB_DefaultTrace::writeLine(0x400, nullptr, 1, NEB_CString("lost"));
    EXPECT_EQ(out.str().find("lost"), std::string::npos);
    // clear() resets out's error state flags, not its text.
    out.clear();
}

TEST_F(DefaultTraceTest, MaxFlagsImplyTheirMinFlagsAndAreNamedInTableOrder) {
    start(0);
    // 0xA00 sets the two MAX flags, and each one brings its MIN flag with it, which gives 0xF00;
    // the names follow the trace's table order.
    NEB_DefaultTrace::setFlags(0xA00);
    EXPECT_EQ(NEB_DefaultTrace::getFlags(), 0xF00u);
    EXPECT_EQ(text(NEB_DefaultTrace::getFlagNames()),
              "ASYNC_MAX ASYNC_MIN APPLICATION_MAX APPLICATION_MIN ");
    // The setFlags call above traced the new flags twice, once by name and once in hex.
    std::vector<std::string> written = lines(out.str());
    ASSERT_EQ(written.size(), 2u) << out.str();
    EXPECT_NE(written[0].find(" neb-defaulttrace:341 flags: ASYNC_MAX ASYNC_MIN APPLICATION_MAX "
                              "APPLICATION_MIN "),
              std::string::npos)
        << written[0];
    EXPECT_NE(written[1].find(" neb-defaulttrace:342 numerical flags: f00"), std::string::npos)
        << written[1];

    // names is the expected word count from getFlagNames, and a null text checks only that count;
    // all bits set collapse to the single name ALL.
    const struct {
        unsigned int flags;
        size_t names;
        const char* text;
    } cases[] = {
        {0, 0, ""},
        {0xFFFFFFFFu, 1, "ALL"},
        {0x33FFFFFu, 24, nullptr},
        {0x1004000u, 2, "COMM_MIN EXTENDED "},
    };
    for (const auto& row : cases) {
        NEB_DefaultTrace::setFlags(row.flags);
        std::string names = text(NEB_DefaultTrace::getFlagNames());
        if (row.text != nullptr) {
            EXPECT_EQ(names, row.text) << std::hex << row.flags;
        }
        std::istringstream words(names);
        size_t count = 0;
        // Counts the space-separated names; the trailing blank adds no word.
        for (std::string word; words >> word;)
            ++count;
        EXPECT_EQ(count, row.names) << std::hex << row.flags;
    }
}

TEST_F(DefaultTraceTest, StreamPastItsMaximumSizeWrapsToItsBeginning) {
    start(NEB_DefaultTrace::APPLICATION_MIN);
    NEB_DefaultTrace::writeLine(0x400, "neb-x", 1, NEB_CString("first line, rather long"));
    // The first line already passes the new limit of 10, so the next write starts the stream over
    // and the second line comes first.
    NEB_DefaultTrace::setMaxSize(10);
    NEB_DefaultTrace::writeLine(0x400, "neb-x", 2, NEB_CString("second"));
    std::vector<std::string> written = lines(out.str());
    ASSERT_FALSE(written.empty());
    EXPECT_NE(written[0].find("neb-x:2 second"), std::string::npos) << out.str();
}

TEST_F(DefaultTraceTest, HeaderRecordsCommandLineEnvironmentAndIdentitiesWithoutSecrets) {
    // The header lists the environment, so one variable named like a token and one plain variable
    // are set before setStream writes the header.
    setenv("DORVAN_TEST_API_TOKEN", "s3cr3t-value", 1);
    setenv("DORVAN_TEST_PLAIN", "visible-value", 1);
    // After -f password, the next argument is a colon list, and everything after its second colon
    // is masked: "a:b:c" is recorded as "a:b:***".
    const char* argv[] = {"prog", "-f", "password", "a:b:c", "x", "-y", "z"};
    NEB_DefaultTrace::setCommandLine(7, const_cast<char**>(argv));
    NEB_DefaultTrace::setStream(&out, false);
    std::string header = out.str();
    // Unset once the header has been taken, so no later test sees them.
    unsetenv("DORVAN_TEST_API_TOKEN");
    unsetenv("DORVAN_TEST_PLAIN");

    EXPECT_NE(header.find("unknown:0 trace started at "), std::string::npos) << header;
    EXPECT_NE(header.find("unknown:0 command= \"prog\" \"-f\" \"password\" \"a:b:***\" \"x\" "
                          "\"-y\" \"z\"\n"),
              std::string::npos)
        << header;
    EXPECT_NE(header.find("\n----- ENVIRONMENT -----\n"), std::string::npos);
    EXPECT_NE(header.find("\nDORVAN_TEST_API_TOKEN=***\n"), std::string::npos) << header;
    EXPECT_EQ(header.find("s3cr3t-value"), std::string::npos);
    EXPECT_NE(header.find("\nDORVAN_TEST_PLAIN=visible-value\n"), std::string::npos);
    // The environment block ends right before the user and group lines, which carry this process's
    // own ids.
    EXPECT_NE(header.find("\n----- END ENVIRONMENT -----\nuser id    = " +
                          std::to_string(getuid()) + "\nuser name  = "),
              std::string::npos)
        << header;
    EXPECT_NE(header.find("\ngroup id   = " + std::to_string(getgid()) + "\ngroup name = "),
              std::string::npos);
}

// Rows: -f password masks only the argument after it, past its second colon, and a later a:b:c
// stays as is. --password masks the next value. -token followed by an option masks nothing. key-
// and password-like names masked in name=value form, while a plain name=value is kept.
TEST_F(DefaultTraceTest, CommandLineMasksPasswordValuesOnly) {
    const struct {
        std::vector<const char*> argv;
        const char* recorded;
    } cases[] = {
        {{"-f", "password", "-y"}, " \"-f\" \"password\" \"-y\""},
        {{"p", "-f", "password", "n:u:pw:more", "-v", "a:b:c"},
         " \"p\" \"-f\" \"password\" \"n:u:***\" \"-v\" \"a:b:c\""},
        {{"p", "--password", "hunter2", "-v"}, " \"p\" \"--password\" \"***\" \"-v\""},
        {{"p", "-token", "-v"}, " \"p\" \"-token\" \"-v\""},
        {{"p", "--api-key=abc", "DB_PASSWORD=xyz", "name=value"},
         " \"p\" \"--api-key=***\" \"DB_PASSWORD=***\" \"name=value\""},
    };
    for (const auto& row : cases) {
        NEB_DefaultTrace::setCommandLine(static_cast<int>(row.argv.size()),
                                         const_cast<char**>(row.argv.data()));
        std::ostringstream header;
        NEB_DefaultTrace::setStream(&header, false);
        // Stopped each row so the next row starts a fresh trace and writes a fresh header.
        NEB_DefaultTrace::stop();
        std::string all = header.str();
        size_t begin = all.find("command=");
        ASSERT_NE(begin, std::string::npos);
        // 8 is the length of "command=", so begin points at the first argument's leading space.
        begin += 8;
        EXPECT_EQ(all.substr(begin, all.find('\n', begin) - begin), row.recorded);
    }
}

TEST_F(DefaultTraceTest, NewStreamClosesTheOldOneAndDeletesItOnlyWhenOwned) {
    bool ownedDeleted = false;
    WatchedStream* owned = new WatchedStream(ownedDeleted);
    NEB_DefaultTrace::setStream(owned, true);
    // Replacing an owned stream deletes it.
    NEB_DefaultTrace::setStream(&out, false);
    EXPECT_TRUE(ownedDeleted);

    std::ostringstream next;
    NEB_DefaultTrace::setStream(&next, false);
    // The old stream is told to close before it is left; an unowned one stays alive and writable.
    EXPECT_NE(out.str().find("unknown:0 got new stream - close this one\n"), std::string::npos);
    // Unowned: still usable.
    out << "still here";
    EXPECT_NE(out.str().find("still here"), std::string::npos);
    NEB_DefaultTrace::stop();

    // The owned stream handed over again stays alive until the trace stops.
    bool againDeleted = false;
    WatchedStream* again = new WatchedStream(againDeleted);
    NEB_DefaultTrace::setStream(again, true);
    // Handing over the same owned stream again must not delete it, because it stays the current
    // stream; it still gets the close notice.
    NEB_DefaultTrace::setStream(again, true);
    EXPECT_FALSE(againDeleted);
    EXPECT_NE(again->str().find("got new stream - close this one\n"), std::string::npos);
    NEB_DefaultTrace::stop();
    // stop deletes the owned current stream.
    EXPECT_TRUE(againDeleted);
}

TEST_F(DefaultTraceTest, StopReportsMemoryAndEndsTheTrace) {
    std::vector<std::string> log;
    std::unique_ptr<NEB_ReporterInterface> reporter(new RecordingReporter(log));
    // Swaps in a reporter that records into log and keeps the previous one so it can be put back.
    std::unique_ptr<NEB_ReporterInterface> previous = NEB_Reporter::setReporter(reporter);
    // With this variable set, stop writes the memory figures into the trace and sends one info
    // record to the reporter.
    setenv("PWG_PRINT_MEMORY_USAGE", "1", 1);
    start(NEB_DefaultTrace::APPLICATION_MIN);
    NEB_DefaultTrace::stop();
    unsetenv("PWG_PRINT_MEMORY_USAGE");
    NEB_Reporter::setReporter(previous);

    EXPECT_FALSE(NEB_DefaultTrace::isEnabled());
    std::string report = out.str();
    EXPECT_TRUE(search(report, "\narena= {24}[0-9]+\\(memory allocated from OS\\)\n")) << report;
    EXPECT_TRUE(search(report, "\n={21}> {8}[0-9]+\\(total memory used\\)\n")) << report;
    EXPECT_NE(report.find("unknown:0 Trace ended at "), std::string::npos);
    ASSERT_EQ(log.size(), 1u);
    // The record gives heap use and its change, and the change may be negative.
    EXPECT_TRUE(search(log[0], "^info \nUSED_HEAP_MEMORY [0-9]+ DELTA -?[0-9]+\n$")) << log[0];
    // Stopped: nothing more is written.
    size_t length = out.str().size();
    NEB_DefaultTrace::writeLine(0x400, "neb-x", 1, NEB_CString("late"));
    EXPECT_EQ(out.str().size(), length);
}

TEST_F(DefaultTraceTest, DefaultStreamTakesOverWhenATraceStops) {
    std::ostringstream fallback;
    start(NEB_DefaultTrace::APPLICATION_MIN);
    NEB_DefaultTrace::setDefaultStream(&fallback, NEB_DefaultTrace::EXTENDED);
    EXPECT_TRUE(NEB_DefaultTrace::hasDefaultStream());
    NEB_DefaultTrace::stop();
    // After stop, the trace is on again on the fallback stream with the fallback's flags, and the
    // fallback got its own header.
    EXPECT_TRUE(NEB_DefaultTrace::isEnabled());
    EXPECT_EQ(NEB_DefaultTrace::getFlags(), static_cast<unsigned int>(NEB_DefaultTrace::EXTENDED));
    EXPECT_NE(fallback.str().find("trace started at "), std::string::npos);
    // Cleared and stopped here because the trace now writes into fallback, a local that is gone
    // before TearDown runs.
    NEB_DefaultTrace::setDefaultStream(nullptr, 0);
    NEB_DefaultTrace::stop();
}

TEST_F(DefaultTraceTest, DumpFileCopiesTheFileOrNamesTheError) {
    std::string path = ::testing::TempDir() + "dorvan-dumpfile.txt";
    {
        std::ofstream file(path);
        file << "line one\nline two\n";
    }
    start(NEB_DefaultTrace::APPLICATION_MIN);
    NEB_DefaultTrace::dumpFile(NEB_WString(NEB_CString(path.c_str())));
    // The file's contents are framed by begin and end lines naming the path, with blank lines
    // around them.
    EXPECT_EQ(out.str(), "\n\n----- file \"" + path + "\" -----\nline one\nline two\n----- EOF \"" +
                             path + "\" -----\n\n");
    std::remove(path.c_str());
    out.str("");
    // The file has been removed, so the open fails and the trace names the errno value and the
    // path.
    NEB_DefaultTrace::dumpFile(NEB_WString(NEB_CString(path.c_str())));
    EXPECT_NE(out.str().find("\nError (2) opening File: '" + path + "'\n\n"), std::string::npos)
        << out.str();
}

TEST_F(DefaultTraceTest, BuildingAnExceptionWritesFourLinesOnlyWhenTracing) {
    // Built before tracing starts, so it writes nothing; the same constructor traces four lines in
    // order once the trace is on.
    NEB_IllegalAccessException quiet("neb-x", 1, 0);
    start(NEB_DefaultTrace::APPLICATION_MIN);
    NEB_IllegalAccessException traced("neb-x", 2, 0);
    std::string written = out.str();
    size_t entering = written.find(" neb-exception:53 entering NEB_Exception\n");
    size_t stack = written.find(" neb-exception:55 stackTrace.data()=");
    size_t text = written.find(" neb-exception:57 NEB_CSTR(text_)=RNV9201E: Illegal access in "
                               "neb-x, line 2.\n");
    size_t leaving = written.find(" neb-exception:63 leaving NEB_Exception\n");
    EXPECT_NE(entering, std::string::npos) << written;
    EXPECT_LT(entering, stack);
    EXPECT_LT(stack, text);
    EXPECT_LT(text, leaving);
    EXPECT_NE(leaving, std::string::npos);
}
