/*
 * Drives the trace facility through its C interface: flag texts turned into class switches and
 * test flags, the start and reset lifecycle, each output form (plain file, wrapping file, numbered
 * segments, console callback, status log), the printers, and the refusal of unsafe trace paths.
 * Most cases use the TraceTest fixture, which starts tracing before each case and resets and
 * terminates it after. Cases whose effects show on stdout, change process limits or could hang run
 * their body in a forked child through runInChild and compare that child's output exactly.
 * Wrap-mode files are checked through their header fields, read back with traceOffset and bytesAt.
 */
#include "ut/trace.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "nls/amsgrtrv.h"
#include "tests/unx/child_process.h"
#include "tests/ut/trace_fixture.h"

using namespace testfiles;

namespace {

// Each search resumes one byte past the last hit, so overlapping matches count: "aa" in "aaa"
// gives 2.
int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// LANG=C and the catalog from the build's bin directory make the QMT messages come out in the text
// the assertions match; a failed ASSERT returns only from this helper.
void openCatalog() {
    setenv("LANG", "C", 1);
    ASSERT_EQ(nlInitRepository("qbxzev.cat", DORVAN_BINARY_DIR "/bin"), 0);
}

// ---- Tables and flag parsing ---------------------------------------------------

TEST(TraceTables, HoldTheClassesAggregatesAndTestFlagsInOrder) {
    // Every table ends with a row whose name is null; classes is counted in the loop step,
    // sensitive only for rows with a nonzero flag.
    int classes = 0, sensitive = 0, aggregates = 0, flags = 0;
    for (const trClassRow* row = trClassTable; row->name; ++row, ++classes)
        sensitive += row->sensitive != 0;
    for (const trAggregateRow* row = trAggregateTable; row->name; ++row)
        ++aggregates;
    for (const trTestFlagRow* row = trTestFlagTable; row->name; ++row)
        ++flags;
    // These counts and the indexed names below pin the tables' layout, so adding or moving a
    // class, aggregate or test flag means changing them here.
    EXPECT_EQ(classes, 248);
    EXPECT_EQ(sensitive, 5);
    EXPECT_EQ(aggregates, 27);
    EXPECT_EQ(flags, 729);
    EXPECT_STREQ(trClassTable[0].name, "ERROR");
    EXPECT_EQ(trClassTable[0].flag, &TR_ERROR);
    EXPECT_STREQ(trClassTable[247].name, "TALIX_COMM");
    EXPECT_STREQ(trTestFlagTable[728].name, "ALTSQLWZRESTORE");
    EXPECT_EQ(trTestFlagTable[30].flag, &TF_AUDITLOGRC);
}

struct FlagCase {
    const char* before; // parsed first, from a reset state
    // Parsed second; only this call's return code is compared with rc.
    const char* text;
    int rc;
    std::vector<const char*> on;
    std::vector<const char*> off;
    int classesOn; // -1: not checked
    // The expected trIsSensitive() after both texts.
    int sensitive;
};

TEST_F(TraceTest, FlagTextsSetAndClearClasses) {
    // COMMDETAIL and COMMFULL are never left on: ALL sets 246 classes.
    const FlagCase cases[] = {
        {"",
         "ALL -NLS",
         0,
         {"TIMESTAMP", "PREFIX", "ERROR", "FILEOPS"},
         {"NLS", "COMMFULL"},
         245,
         1},
        {"", "all", 0, {"NLS", "TALIX_COMM"}, {"COMMDETAIL"}, 246, 1},
        {"", "All -fileops", 0, {"DIROPS"}, {"FILEOPS"}, 245, 1},
        {"",
         "SERVICE",
         0,
         {"TIMESTAMP", "PREFIX", "INCR"},
         {"NLS", "KEY_DETAIL", "COMMFULL"},
         216,
         1},
        {"", "DEVELOP", 0, {"PREFIX", "INCR"}, {"TIMESTAMP", "NLS"}, 215, 1},
        {"", "SCHEDULER", 0, {"INCLEXCL_DETAIL"}, {"THREAD_STATUS", "PFM", "PFM_DETAIL"}, -1, 1},
        {"ALL",
         "-ALL_FILE",
         0,
         {"ENTER"},
         {"DIROPS", "FILEOPS", "FIOATTRIBS", "OFSFILENAME"},
         242,
         1},
        {"", "FILEOPS BOGUS ENTER", -1, {"FILEOPS"}, {"ENTER"}, 3, 0},
        {"", "COMMFULL", 0, {}, {"COMMFULL", "COMMDETAIL"}, 2, 0},
        {"", "COMMFULL BOGUS", -1, {}, {"COMMFULL"}, 2, 0},
        {"", "DELTA", 0, {"DELTA"}, {}, 3, 1},
        {"DELTA", "-DELTA", 0, {}, {"DELTA"}, 2, 0},
        {"", "", 0, {"TIMESTAMP", "PREFIX"}, {"ERROR"}, 2, 0},
        {"", "-timestamp -prefix", 0, {}, {"TIMESTAMP", "PREFIX"}, 0, 0},
    };
    // Each case starts from trReset(0) with TR_ERROR cleared, so no case sees another's switches.
    // Worked counts: the empty text leaves TIMESTAMP and PREFIX on (2), so "DELTA" gives 3, and
    // "FILEOPS BOGUS ENTER" gives 3 with rc -1 because ENTER, after the unknown word, is never
    // set.
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " | " + c.text);
        trReset(0);
        // trReset(0) keeps TR_ERROR, as a later case shows, and the empty-text case expects ERROR
        // off.
        TR_ERROR = 0;
        trSetFlags(c.before, 1);
        EXPECT_EQ(trSetFlags(c.text, 1), c.rc);
        for (const char* name : c.on)
            EXPECT_EQ(classSwitch(name), 1) << name;
        for (const char* name : c.off)
            EXPECT_EQ(classSwitch(name), 0) << name;
        if (c.classesOn >= 0) {
            EXPECT_EQ(classesOn(), c.classesOn);
        }
        EXPECT_EQ(trIsSensitive(), c.sensitive);
        // Tracing counts as activated after every text, refused ones included.
        EXPECT_EQ(trIsActivated(), 1);
    }
}

TEST_F(TraceTest, AnUnknownFlagIsNamedAndAnAggregateThatNamesItselfIsRefused) {
    // The complaint goes to stdout, so it is caught in a child; fflush pushes the buffered text
    // out before the child ends.
    ChildResult r = runInChild([] {
        EXPECT_EQ(trSetFlags("fileops -bogus", 0), -1);
        fflush(stdout);
    });
    // The unknown word is reported upper-cased: "bogus" becomes BOGUS.
    EXPECT_EQ(r.out, "Invalid trace flag: BOGUS\n");

    // A private aggregate table: LOOP names itself directly, A reaches itself through B; the null
    // row ends the table.
    trAggregateRow loops[] = {
        {"LOOP", "FILEOPS LOOP"}, {"A", "B"}, {"B", "ENTER A"}, {nullptr, nullptr}};
    // The loop is refused, yet FILEOPS, named before LOOP, stays set.
    EXPECT_EQ(trApplyFlags("LOOP", 1, trClassTable, loops), -1);
    EXPECT_EQ(TR_FILEOPS, 1);
    // ENTER, reached through B before the loop back to A, is set before the refusal.
    EXPECT_EQ(trApplyFlags("A", 1, trClassTable, loops), -1);
    EXPECT_EQ(TR_ENTER, 1);
    // The negated form is refused just the same.
    EXPECT_EQ(trApplyFlags("-A", 1, trClassTable, loops), -1);
}

// No fixture here, so trInit has not run: every setter returns -1, nothing is printed and no
// switch or test flag changes.
TEST(TraceLifecycle, CallsBeforeTheStartDoNothing) {
    EXPECT_EQ(trSetFlags("ALL", 1), -1);
    EXPECT_EQ(trSetTestFlags("MEMPOOLSIZE:4"), -1);
    EXPECT_EQ(trOpenFile("STDOUT", 1), -1);
    EXPECT_EQ(trReset(1), -1);
    EXPECT_EQ(trSetMaxSize(1), -1);
    EXPECT_EQ(trFindTestFlag("CRC", trTestFlagTable), -1);
    EXPECT_EQ(trGetFileName(), nullptr);
    EXPECT_EQ(TR_FILEOPS, 0);
    EXPECT_EQ(TF_MEMPOOLSIZE.on, 0);
    EXPECT_EQ(trPrintf("x", 1, "nothing %d\n", 1), 0);
    EXPECT_EQ(trIsActive(), 0);
}

TEST_F(TraceTest, AStartKeepsItsStateAndAResetKeepsTestFlagsAndError) {
    // A 300-character label is cut to TR_LABEL_SIZE - 1 characters, leaving room for the
    // terminator.
    trSetLabel(std::string(300, 'l').c_str());
    EXPECT_EQ(strlen(trGetLabel()), (size_t)TR_LABEL_SIZE - 1);
    trSetFlags("ERROR FILEOPS", 1);
    trSetTestFlags("MEMPOOLSIZE:64");
    EXPECT_EQ(trInit(3, pthread_self(), nullptr), 0); // a second start changes nothing
    EXPECT_EQ(TR_FILEOPS, 1);
    // trReset(0) clears the classes but keeps TR_ERROR and every test flag with its number.
    trReset(0);
    EXPECT_EQ(TR_FILEOPS, 0);
    EXPECT_EQ(TR_ERROR, 1);
    EXPECT_EQ(TF_MEMPOOLSIZE.on, 1);
    EXPECT_EQ(TF_MEMPOOLSIZE.number, 64);
}

// A null flag means only rc is checked; a null value means the flag's text must stay null.
struct TestFlagCase {
    std::string text;
    int rc;
    trTestFlag* flag;
    int number;
    const char* value;
};

TEST_F(TraceTest, TestFlagTexts) {
    // The name, colon and two quotes take 17 characters, so the whole flag text is 4350 characters
    // long.
    const std::string longValue(4350 - 17, 'v');
    const TestFlagCase cases[] = {
        {"MEMPOOLSIZE:64", 0, &TF_MEMPOOLSIZE, 64, nullptr},
        {"INSTRUMENT:api/dbops", 0, &TF_INSTRUMENT, 6, nullptr},
        {"INSTRUMENT:Detail", 0, &TF_INSTRUMENT, 1, nullptr},
        {"INSTRUMENT:api/bogus", -1, nullptr, 0, nullptr},
        {"RETURNRC:12x", -1, nullptr, 0, nullptr},
        {"RETURNRC:99999999999", -1, nullptr, 0, nullptr},
        {"returnrc:-3", 0, &TF_RETURNRC, -3, nullptr},
        {"TALIX_PASSWORD:\"s3cret\"", 0, &TF_TALIX_PASSWORD, 0, "s3cret"},
        {"TALIX_PASSWORD:\"open", -1, nullptr, 0, nullptr},
        {"TALIX_PASSWORD:\"" + longValue + "\"", 0, &TF_TALIX_PASSWORD, 0, longValue.c_str()},
        {"sortwhileloop", 0, &TF_SORTWHILELOOP, 0, nullptr},
        {"NOSUCHFLAG", -1, nullptr, 0, nullptr},
    };
    // Test flags are never reset between cases, so each case's flag stays on for the later ones.
    for (const TestFlagCase& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        // The cases show names matched without regard to case ("returnrc"), numbers refused on
        // trailing text or overflow, and quoted text kept without its quotes, an unclosed quote
        // being refused.
        EXPECT_EQ(trSetTestFlags(c.text.c_str()), c.rc);
        if (!c.flag)
            continue;
        EXPECT_EQ(c.flag->on, 1);
        EXPECT_EQ(c.flag->number, c.number);
        if (c.value)
            EXPECT_STREQ(c.flag->text, c.value);
        else
            EXPECT_EQ(c.flag->text, nullptr);
    }
    // DISABLECONSISTENTRC turns both schedule-command flags on, and SHOWALLCONSISTENTRC stays off
    // though it is named in the same text.
    EXPECT_EQ(trSetTestFlags("DISABLECONSISTENTRC SHOWALLCONSISTENTRC"), 0);
    EXPECT_EQ(TF_IGNOREPRESCHEDULECMD.on, 1);
    EXPECT_EQ(TF_IGNOREPOSTSCHEDULECMD.on, 1);
    EXPECT_EQ(TF_SHOWALLCONSISTENTRC.on, 0);
    // ALL sets every flag: the DISABLECONSISTENTRC rule follows named flags only.
    EXPECT_EQ(trSetTestFlags("ALL:7"), 0);
    // ASSERT stops at the first row that differs, so a failure names one flag instead of every
    // row.
    for (const trTestFlagRow* row = trTestFlagTable; row->name; ++row) {
        ASSERT_EQ(row->flag->on, 1) << row->name;
        ASSERT_EQ(row->flag->number, 7) << row->name;
    }
    // trFindTestFlag returns the row index and, unlike trSetTestFlags, matches case exactly: "crc"
    // is not found.
    EXPECT_EQ(trFindTestFlag("CRC", trTestFlagTable), 67);
    EXPECT_EQ(trFindTestFlag("crc", trTestFlagTable), -1);
}

// ---- Outputs ------------------------------------------------------------------

TEST_F(TraceTest, APlainTraceFileHasItsHeaderAndPrefixedLines) {
    std::string path = dir / "plain.trc";
    trSetFlags("GENERAL", 1);
    // With timestamps off the line prefix is fixed, so it can be matched literally below.
    TR_TIMESTAMP = 0;
    ASSERT_EQ(trOpenFile(path.c_str(), 1), 0);
    EXPECT_STREQ(trGetFileName(), path.c_str());
    EXPECT_EQ(trPrintf("../ut/unit", 42, "line %d\n", 7), 7);
    std::string text = readFile(path);
    EXPECT_EQ(text.rfind("QBX Trace   dorvan client runtime V", 0), 0u) << text;
    EXPECT_NE(text.find("\nBuild Date: "), std::string::npos);
    EXPECT_NE(text.find("\nBEGINNING NEW TRACE\n\n"), std::string::npos);
    EXPECT_NE(text.find("Tracing to file: " + path + "\n"), std::string::npos);
    EXPECT_NE(text.find("- Trace begun.\n"), std::string::npos);
    // The source name is padded to 20 columns and the number right-aligned in 4 inside the
    // parentheses.
    EXPECT_NE(text.find("../ut/unit          (  42): line 7\n"), std::string::npos) << text;
    // The owner's alone, less the umask; not inherited by child programs.
    mode_t mask = umask(0);
    umask(mask);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600 & ~mask);
    bool closedOnExec = false;
    // Scans descriptors 3 to 255 through /proc/self/fd for one whose link target is the trace
    // path; the last match decides.
    for (int fd = 3; fd < 256; ++fd) {
        char target[4096];
        std::string link = "/proc/self/fd/" + std::to_string(fd);
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, (size_t)n) == path)
            closedOnExec = (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
    }
    EXPECT_TRUE(closedOnExec);

    // Each opening appends its own header.
    trReset(1);
    trSetFlags("GENERAL", 1);
    // Opening the same name again adds a second header after the first run's text rather than
    // emptying the file.
    ASSERT_EQ(trOpenFile(path.c_str(), 0), 0);
    trReset(1);
    EXPECT_EQ(count(readFile(path), "BEGINNING NEW TRACE"), 2);
}

TEST_F(TraceTest, AWrappingFileNamesItsEndMarkerAfterEveryWriteAndStaysInItsMaximum) {
    std::string path = dir / "wrap.trc";
    trSetFlags("GENERAL", 1);
    // A 1 MB maximum turns on wrap mode; the size check below allows 64 bytes over 1,048,576.
    trSetMaxSize(1);
    ASSERT_EQ(trOpenFile(path.c_str(), 0), 0);
    // The header's first 12 bytes are fixed text; the offset field follows at bytes 12 to 23.
    EXPECT_EQ(bytesAt(path, 0, 12), "QBX Trace   ");
    const std::string line(100, 'w');
    bool wrapped = false;
    long last = 0;
    // 12000 lines of more than 106 bytes each come to over 1,272,000 bytes, past the maximum, so
    // the output must wrap.
    for (int i = 0; i < 12000; ++i) {
        trPrintf("u", 1, "%05d %s\n", i, line.c_str());
        long offset = traceOffset(path);
        // After every write the header's offset names the byte where the end marker now lies.
        ASSERT_EQ(bytesAt(path, offset, 14), "\nEND OF DATA\n\n") << "write " << i;
        struct stat status;
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        ASSERT_LE(status.st_size, 1048576 + 64) << "write " << i;
        // An offset smaller than the one before shows that writing went back to the start of the
        // file.
        if (offset < last)
            wrapped = true;
        last = offset;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_NE(readFile(path).find("\nContinued at beginning of file\n\n"), std::string::npos);
    // Closing rewrites the marker in its closing form.
    trReset(1);
    std::string text = readFile(path);
    EXPECT_NE(text.find("\nEND OF DATA - close\n\n"), std::string::npos);
}

TEST_F(TraceTest, SegmentsCycleThroughTheirFilesAndARecreatedFileSaysWhereItCameFrom) {
    std::string path = dir / "seg.trc";
    trSetFlags("GENERAL", 1);
    TR_TIMESTAMP = 0;
    // A 3 MB maximum in 1 MB segments gives three files, .1 to .3.
    trSetMaxSize(3);
    trSetSegmentSize(1);
    ASSERT_EQ(trOpenFile(path.c_str(), 0), 0);
    // The reported name is the current segment's file, not the name passed in.
    EXPECT_EQ(std::string(trGetFileName()), path + ".1");
    const std::string line(200, 's');
    // 235 bytes a line, about 4460 lines a segment: the fourth segment is .1 again.
    for (int i = 0; i < 14000; ++i)
        trPrintf("u", 1, "%05d %s\n", i, line.c_str());
    // Each segment keeps to the same 1 MB bound as a wrap file.
    for (const char* suffix : {".1", ".2", ".3"}) {
        struct stat status;
        ASSERT_EQ(stat((path + suffix).c_str(), &status), 0) << suffix;
        EXPECT_LE(status.st_size, 1048576 + 64) << suffix;
    }
    // The third segment ends with a note pointing to segment 1.
    EXPECT_NE(readFile(path + ".3").find("\nContinued at beginning of segment 1\n\n"),
              std::string::npos);
    // The first segment was made anew after the third.
    std::string first = readFile(path + ".1");
    // The recreated first segment starts with a continuation note in place of a new trace header.
    EXPECT_NE(first.find("Continued from end of segment 3\n\n"), std::string::npos);
    EXPECT_EQ(first.find("BEGINNING NEW TRACE"), std::string::npos);
    EXPECT_EQ(std::string(trGetFileName()), path + ".1");

    // After a reset the segment numbers are gone from the name.
    trReset(1);
    trSetFlags("GENERAL", 1);
    ASSERT_EQ(trOpenFile(path.c_str(), 0), 0);
    // Without a segment size the plain name is used again.
    EXPECT_EQ(std::string(trGetFileName()), path);
}

TEST_F(TraceTest, AWrapFileIsReusedUnlessItRecordsALargerMaximum) {
    std::string path = dir / "reuse.trc";
    // Each opening starts from a full reset and opens in wrap mode with the given maximum.
    auto openWith = [&](unsigned mb) {
        trReset(1);
        trSetFlags("GENERAL", 1);
        trSetMaxSize(mb);
        ASSERT_EQ(trOpenFile(path.c_str(), 0), 0);
    };
    openWith(2);
    trPrintf("u", 1, "from the first run\n");
    // Same maximum: the file is kept, its old text stays and a second header is added.
    openWith(2);
    std::string reused = readFile(path);
    EXPECT_NE(reused.find("from the first run"), std::string::npos);
    EXPECT_EQ(count(reused, "BEGINNING NEW TRACE"), 2);
    // A smaller maximum makes a new file, so the first run's text is gone.
    openWith(1);
    std::string recreated = readFile(path);
    EXPECT_EQ(recreated.find("from the first run"), std::string::npos);
    // Bytes 24 to 33 hold the recorded maximum, left-aligned in a 10-character field.
    EXPECT_EQ(recreated.substr(24, 10), "1         ");
}

TEST_F(TraceTest, ALinkAtTheTraceNameIsRemovedAndNeverWrittenThrough) {
    // Known content in the link's target shows later that nothing was written through the link.
    writeFile(dir / "target", "precious");
    std::string link = dir / "link.trc";
    ASSERT_EQ(symlink((dir / "target").c_str(), link.c_str()), 0);
    // Runs in a child because the messages come from the catalog and go to stdout.
    ChildResult r = runInChild([&] {
        openCatalog();
        trSetFlags("GENERAL", 1);
        // The check refuses the link, names link and target in its messages and removes the link.
        EXPECT_EQ(trCheckFileName(link.c_str()), TR_RC_LINK_REFUSED);
        EXPECT_EQ(trCheckFileName(""), -1);
    });
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("QMT1193E The trace file " + link + " is a symbolic link"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("QMT1190W The symbolic link " + link + ", which pointed to " +
                         (dir / "target") + ", was removed."),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("QMT1824E"), std::string::npos);
    struct stat status;
    // lstat fails: the link itself no longer exists.
    EXPECT_NE(lstat(link.c_str(), &status), 0);

    // Opened straight away, a link is refused by the open itself.
    ASSERT_EQ(symlink((dir / "target").c_str(), link.c_str()), 0);
    r = runInChild([&] {
        trSetFlags("GENERAL", 1);
        // The open refuses the link both as a plain file and, after trSetMaxSize(1), as a wrap
        // file; each failure prints one message.
        EXPECT_EQ(trOpenFile(link.c_str(), 1), TR_RC_OPEN_FAILED);
        trSetMaxSize(1);
        EXPECT_EQ(trOpenFile(link.c_str(), 1), TR_RC_OPEN_FAILED);
    });
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(count(r.out, "Unable to open trace output file " + link), 2) << r.out;
    // The target's content is unchanged after both refusals.
    EXPECT_EQ(readFile(dir / "target"), "precious");
}

TEST_F(TraceTest, ASegmentThatCannotBeOpenedEndsTracingWithItsMessage) {
    std::string path = dir / "blocked.trc";
    // A directory at the second segment's name means that segment cannot be opened as a file.
    ASSERT_EQ(mkdir((path + ".2").c_str(), 0755), 0);
    ChildResult r = runInChild([&] {
        alarm(60); // a hang ends the child, and the test fails
        trSetFlags("GENERAL", 1);
        trSetMaxSize(2);
        trSetSegmentSize(1);
        ASSERT_EQ(trOpenFile(path.c_str(), 0), 0);
        const std::string line(200, 'b');
        // 6000 lines of over 200 bytes pass the 1 MB first segment, forcing the switch to .2.
        for (int i = 0; i < 6000; ++i)
            trPrintf("u", 1, "%05d %s\n", i, line.c_str());
        // The failed switch turns tracing off and clears GENERAL instead of retrying.
        EXPECT_EQ(trIsActive(), 0);
        EXPECT_EQ(TR_GENERAL, 0);
        fflush(stdout);
    });
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Only the one message is printed, however many writes follow.
    EXPECT_EQ(r.out, "Unable to open trace output file " + path + ".2\n");
}

TEST_F(TraceTest, AFullDeviceEndsTracingWithOneMessage) {
    std::string path = dir / "full.trc";
    ChildResult r = runInChild([&] {
        trSetFlags("GENERAL", 1);
        ASSERT_EQ(trOpenFile(path.c_str(), 0), 0);
        // No byte more fits: every write past the header fails.
        struct stat status;
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        // SIGXFSZ is ignored so that going past the file-size limit makes write fail instead of
        // ending the child.
        signal(SIGXFSZ, SIG_IGN);
        // Limiting files to their current size means the first byte past the header cannot be
        // written.
        struct rlimit limit = {(rlim_t)status.st_size, (rlim_t)status.st_size};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        // The return value is still the text's length, 5 for "lost\n", though the write failed.
        EXPECT_EQ(trPrintf("u", 1, "lost\n"), 5);
        EXPECT_EQ(trIsActive(), 0);
        // With tracing off these calls try nothing, so no second message appears.
        trPrintf("u", 1, "not tried\n");
        trWriteRaw("not tried either\n");
        fflush(stdout);
    });
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "Unable to write to trace file " + path + ". Tracing disabled.\n");
}

TEST_F(TraceTest, StatusLogGivesTheOpensResult) {
    char path[TR_NAME_SIZE] = "";
    ChildResult r = runInChild([&] {
        // The joined path is filled in even when opening fails because the directory does not
        // exist.
        EXPECT_EQ(trStatusLog((dir / "none").c_str(), "status.log", path), TR_RC_OPEN_FAILED);
        EXPECT_EQ(std::string(path), dir / "none/status.log");
    });
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // A successful status log turns TR_STATUSLOG on and TR_PREFIX off.
    EXPECT_EQ(trStatusLog(dir.path().c_str(), "status.log", path), 0);
    EXPECT_EQ(TR_STATUSLOG, 1);
    EXPECT_EQ(TR_PREFIX, 0);
    EXPECT_EQ(std::string(path), dir / "status.log");
    // A null directory gives 109, checked as a literal.
    EXPECT_EQ(trStatusLog(nullptr, "status.log", path), 109);
}

// ---- Printers -------------------------------------------------------------------

TEST_F(TraceTest, MemoryDumpsPadTheirLastLine) {
    std::string path = dir / "dump.trc";
    trSetFlags("GENERAL", 1);
    ASSERT_EQ(trOpenFile(path.c_str(), 0), 0);
    unsigned char bytes[20];
    for (int i = 0; i < 20; ++i)
        bytes[i] = (unsigned char)('A' + i);
    // A space in the data is shown as '.' in the text column.
    bytes[3] = ' ';
    // 20 bytes at 16 a line give one full line and one of 4 bytes, padded by 12 empty 3-character
    // slots so the text column stays aligned.
    trDumpMemory(bytes, 20, 16);
    // A width of 1000 is cut to 255, so 2 bytes are followed by 253 empty slots.
    trDumpMemory(bytes, 2, 1000); // clamped to 255 a line
    std::string text = readFile(path);
    EXPECT_NE(text.find("(20 Bytes)\n\n"), std::string::npos);
    EXPECT_NE(text.find("41 42 43 20 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50     ABC.EFGHIJKLMNOP\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("51 52 53 54 " + std::string(12 * 3, ' ') + "    QRST\n\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("41 42 " + std::string(253 * 3, ' ') + "    AB\n\n"), std::string::npos);
}

TEST_F(TraceTest, TestFlagsAreListedWithSecretsMasked) {
    std::string path = dir / "flags.trc";
    trSetFlags("GENERAL", 1);
    ASSERT_EQ(trOpenFile(path.c_str(), 0), 0);
    // Quoted values are secret for some flags only: TALIX_PASSWORD and CAPTURETSAPW are masked in
    // the listing, ADLDAPSERVER is not.
    trSetTestFlags("TALIX_PASSWORD:\"s3cret\" MEMPOOLSIZE:64 INSTRUMENT:dbops/api CRC "
                   "ADLDAPSERVER:\"ldap.example\" CAPTURETSAPW:\"hunter2\"");
    trPrintTestFlags();
    std::string text = readFile(path);
    EXPECT_NE(text.find("Current testflags enabled: \n"), std::string::npos);
    EXPECT_NE(text.find("TALIX_PASSWORD:***\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_NE(text.find("CAPTURETSAPW:***\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_NE(text.find("ADLDAPSERVER:ldap.example\n"), std::string::npos);
    EXPECT_NE(text.find("MEMPOOLSIZE:64\n"), std::string::npos);
    // INSTRUMENT names are listed upper-cased in a fixed order, API before DBOPS, whatever order
    // they were given in.
    EXPECT_NE(text.find("INSTRUMENT:API DBOPS \n"), std::string::npos);
    EXPECT_NE(text.find("\nCRC\n"), std::string::npos);
}

// Writes two lines from a thread other than the one trInit was given.
void* writeFromAnotherThread(void*) {
    trPrintf("u", 2, "from the other thread\n");
    trPrintf("u", 3, "again from it\n");
    return nullptr;
}

TEST_F(TraceTest, AThreadChangeWritesItsHeaderOnce) {
    // Restarts with trThreadHeader so that a change of writing thread gets a header.
    trTerminate();
    ASSERT_EQ(trInit(7, pthread_self(), trThreadHeader), 0);
    std::string path = dir / "threads.trc";
    trSetFlags("GENERAL TID", 1);
    TR_TIMESTAMP = 0;
    ASSERT_EQ(trOpenFile(path.c_str(), 0), 0);
    trPrintf("u", 1, "main\n");
    pthread_t other;
    ASSERT_EQ(pthread_create(&other, nullptr, writeFromAnotherThread, nullptr), 0);
    pthread_join(other, nullptr);
    std::string text = readFile(path);
    // The other thread writes two lines, yet its header is written only once.
    EXPECT_EQ(count(text, "thread Agent   0================>\n"), 1) << text;
    EXPECT_NE(text.find("                             New thread Agent   0"), std::string::npos);
    EXPECT_NE(text.find("from the other thread"), std::string::npos);
    // With TID on, the prefix after the thread part is the usual padded source and number.
    EXPECT_NE(text.find("] : u                   (   3): again from it\n"), std::string::npos);
}

// Counts callback calls per phase, 0 to 2, and keeps the text of each phase-1 call.
struct Captured {
    std::vector<std::string> texts;
    int phases[3] = {0, 0, 0};
};

// Phase 1 carries a line and returns its length; phases 0 and 2 carry no text used here and return
// 0.
int capture(int phase, const char* text, void* data) {
    Captured* c = static_cast<Captured*>(data);
    ++c->phases[phase];
    if (phase == 1)
        c->texts.push_back(text);
    return phase == 1 ? (int)strlen(text) : 0;
}

TEST_F(TraceTest, TheConsoleGoesToTheOutputCallback) {
    Captured captured;
    // Set in the parent, the callback and its data are inherited by the forked child.
    trSetOutputCallback(capture, &captured);
    trSetFlags("GENERAL", 1);
    ChildResult r = runInChild([&] {
        ASSERT_EQ(trOpenFile("console", 1), 0);
        EXPECT_EQ(trIsActive(), 1);
        // 16 is the length of "to the callback\n".
        EXPECT_EQ(trPrintf("u", 5, "to the callback\n"), 16);
        trReset(1);
        // The open made one phase-0 call and the reset one phase-2 call.
        EXPECT_EQ(captured.phases[0], 1);
        EXPECT_EQ(captured.phases[2], 1);
        ASSERT_EQ(captured.texts.size(), 1u);
        EXPECT_EQ(captured.texts[0], "u                   (   5): to the callback\n");
        fflush(stdout);
    });
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The console output announces itself on stdout; its lines go only to the callback.
    EXPECT_EQ(r.out, "Tracing to stderr\n");
}

// Raises SIGUSR2 while a line is being written, so the handler traces from inside a write.
int raiseFromCallback(int phase, const char*, void*) {
    if (phase == 1)
        raise(SIGUSR2);
    return 0;
}

// Calls trPrintf from the signal handler, nesting in the interrupted write.
void traceFromHandler(int) {
    trPrintf("handler", 1, "traced from a signal handler\n");
}

TEST_F(TraceTest, ATraceFromASignalHandlerInTheMiddleOfAWriteReturnsAtOnce) {
    ChildResult r = runInChild([] {
        // alarm ends a child that hangs, so a nested trace that waits on the interrupted write
        // shows as a failed exit code.
        alarm(30); // a hang ends the child, and the test fails
        signal(SIGUSR2, traceFromHandler);
        trSetOutputCallback(raiseFromCallback, nullptr);
        trSetFlags("GENERAL", 1);
        ASSERT_EQ(trOpenFile("CONSOLE", 0), 0);
        trPrintf("u", 1, "a write that is interrupted\n");
        trPrintf("u", 1, "and another\n");
    });
    EXPECT_EQ(r.exitCode, 0) << r.out;
}

TEST_F(TraceTest, SettingsAreBoundedByTheCallersBuffer) {
    trSetFlags("FILEOPS", 1);
    char small[48];
    memset(small, 0, sizeof small);
    // A 48-byte buffer gets 47 characters and a terminator, and the call still returns 0.
    EXPECT_EQ(trPrintSettings(TR_SETTINGS_ALL, small, sizeof small), 0);
    EXPECT_EQ(strlen(small), sizeof small - 1);
    // No file is open, so the file name is empty and the maximum 0.
    EXPECT_EQ(std::string(small).rfind("  TRACEFILE:    \n  TRACEMAX :    0\n", 0), 0u);

    std::vector<char> large(32768, 0);
    // TR_SETTINGS_ON lists only classes that are on: FILEOPS but not ENTER.
    trPrintSettings(TR_SETTINGS_ON, large.data(), large.size());
    std::string text(large.data());
    EXPECT_NE(text.find("  TRACE STATUS: Disabled\n\n"), std::string::npos);
    EXPECT_NE(text.find("  FILEOPS\n"), std::string::npos);
    EXPECT_EQ(text.find("  ENTER\n"), std::string::npos);
}

// ---- Trace files in shared directories -------------------------------------------

TEST_F(TraceTest, AFifoOrAnotherUsersFileAtTheTraceNameIsRefusedWithoutWaiting) {
    std::string fifo = dir / "fifo.trc";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    std::string foreign = dir / "foreign.trc";
    writeFile(foreign, "theirs\n");
    // Changing a file's owner needs privilege, so this part expects to run with it.
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    std::string linked = dir / "linked.trc";
    writeFile(dir / "other", "other\n");
    // A hard link gives the trace name a second name for another file.
    ASSERT_EQ(link((dir / "other").c_str(), linked.c_str()), 0);
    // A directory reached through another user's link.
    ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
    ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "theirs").c_str()), 0);
    ASSERT_EQ(lchown((dir / "theirs").c_str(), 65534, 65534), 0);
    std::string throughLink = dir / "theirs/t.trc";
    // Each path is tried plain and wrapping; alarm guards the FIFO, whose open for writing would
    // block with no reader.
    for (const std::string& path : {fifo, foreign, linked, throughLink}) {
        for (unsigned mb : {0u, 1u}) {
            ChildResult r = runInChild([&] {
                alarm(60); // a hang ends the child, and the test fails
                trSetFlags("GENERAL", 1);
                trSetMaxSize(mb);
                EXPECT_EQ(trOpenFile(path.c_str(), 0), TR_RC_OPEN_FAILED);
                EXPECT_EQ(trIsActive(), 0);
            });
            EXPECT_EQ(r.exitCode, 0) << path << " " << mb << "\n" << r.out;
            EXPECT_EQ(r.out, "Unable to open trace output file " + path + "\n");
        }
    }
    // Refused files keep their content, and no file appears through the other user's directory
    // link.
    EXPECT_EQ(readFile(foreign), "theirs\n");
    EXPECT_EQ(readFile(linked), "other\n");
    struct stat status;
    EXPECT_NE(lstat((dir / "real/t.trc").c_str(), &status), 0);
}

TEST_F(TraceTest, EverySegmentLiesInTheDirectoryTheTraceWasOpenedIn) {
    ASSERT_EQ(mkdir((dir / "run").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "elsewhere").c_str(), 0755), 0);
    std::string path = dir / "run/seg.trc";
    trSetFlags("GENERAL", 1);
    trSetMaxSize(2);
    trSetSegmentSize(1);
    ASSERT_EQ(trOpenFile(path.c_str(), 0), 0);
    // The directory is swapped for a link while the first segment is written.
    ASSERT_EQ(rename((dir / "run").c_str(), (dir / "moved").c_str()), 0);
    ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "run").c_str()), 0);
    const std::string line(200, 's');
    for (int i = 0; i < 6000; ++i)
        trPrintf("u", 1, "%05d %s\n", i, line.c_str());
    struct stat status;
    // The second segment is made in the directory that was opened, not where the path now leads.
    EXPECT_EQ(stat((dir / "moved/seg.trc.2").c_str(), &status), 0);
    EXPECT_NE(stat((dir / "elsewhere/seg.trc.2").c_str(), &status), 0);
}

TEST_F(TraceTest, NewTraceFilesAreTheOwnersAlone) {
    for (unsigned mb : {0u, 1u}) {
        std::string path = dir / ("private" + std::to_string(mb) + ".trc");
        EXPECT_IN_CHILD([&] {
            // Under umask 022 a default 0666 would give 0644; the file must come out 0600, and the
            // child keeps the umask change from the parent.
            umask(022);
            trSetFlags("GENERAL", 1);
            trSetMaxSize(mb);
            ASSERT_EQ(trOpenFile(path.c_str(), 0), 0);
            struct stat status;
            ASSERT_EQ(stat(path.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0600u) << mb;
            trReset(1);
        });
    }
}

TEST_F(TraceTest, AReusedWrapFileGoesOnWhereItsLastRunEnded) {
    std::string path = dir / "resume.trc";
    trSetFlags("GENERAL", 1);
    TR_TIMESTAMP = 0;
    trSetMaxSize(1);
    ASSERT_EQ(trOpenFile(path.c_str(), 0), 0);
    const std::string line(100, 'r');
    // About 9000 lines fill a megabyte: the last ones lie behind the wrap.
    for (int i = 0; i < 10000; ++i)
        trPrintf("u", 1, "%05d %s\n", i, line.c_str());
    long end = traceOffset(path);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // Data after the end marker shows the first run wrapped.
    ASSERT_LT(end + 100000, (long)status.st_size) << "the first run did not wrap";
    trReset(1);
    // The close leaves its marker at the final offset.
    EXPECT_EQ(bytesAt(path, end, 22), "\nEND OF DATA - close\n\n");

    trSetFlags("GENERAL", 1);
    trSetMaxSize(1);
    ASSERT_EQ(trOpenFile(path.c_str(), 0), 0);
    trPrintf("u", 1, "second run\n");
    // The new run begins where the last one ended and overwrites its oldest
    // lines; the newest ones stay.
    EXPECT_EQ(bytesAt(path, end, 21), "BEGINNING NEW TRACE\n\n");
    std::string text = readFile(path);
    // The last line of the first run is still there.
    EXPECT_NE(text.find("09999 "), std::string::npos);
    EXPECT_GT(traceOffset(path), end);
    // The offset moved on by less than 200 bytes: just the new header and one line.
    EXPECT_LT(traceOffset(path), end + 200);
}

} // namespace
