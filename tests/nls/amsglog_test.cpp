/*
 * Tests the message logs, each test in a child process that opens the catalog under LANG=C and
 * points the error, secondary or audit log at a file in a temporary directory. The log contents
 * are compared after texts has cut the date and time off each line. The tests check how lines are
 * ended and dated, which messages are copied into the error log, how the audit log behaves once a
 * write fails, the room the log printer keeps to, and how diagnostics reach the error log.
 */
#include "nls/amsglog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nls/amsgrtrv.h"
#include "tests/unx/child_process.h"
#include "tests/unx/temp_dir.h"
#include "tests/unx/test_flags.h"
#include "ut/logutils.h"

using namespace testfiles;

namespace {

void openCatalog() {
    setenv("LANG", "C", 1);
    ASSERT_EQ(nlInitRepository("qbxzev.cat", DORVAN_BINARY_DIR "/bin"), 0);
}

// Opens one of the process-wide logs as a plain log that is never pruned.
void openLog(utLogFile* log, const std::string& path) {
    utLogSetup(log, 0, nullptr, UT_LOG_RETAIN_FOREVER, 0, 0, 0);
    ASSERT_NE(utLogOpen(log, path.c_str()), nullptr) << path;
}

// The part of each log line behind its date and time ("hh:mm:ss ").
std::vector<std::string> texts(const std::string& content) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        std::string line = content.substr(start, end - start);
        size_t colon = line.find(':');
        // The hours start two characters before the first colon, so the text begins seven
        // characters after it, past "mm:ss ". Lines with no colon, or with a colon before position
        // 2, are kept whole, and a trailing newline adds no empty entry.
        out.push_back(colon == std::string::npos || colon < 2 ? line : line.substr(colon + 7));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

std::string date() {
    PackedDateTime now;
    utDateNow(&now);
    char text[UT_DATE_TEXT_SIZE + 1], time[UT_DATE_TEXT_SIZE + 1];
    utFormatDateTime(&now, text, time);
    // Only the date is returned; the time buffer is filled and thrown away.
    return text;
}

int msgLogV(char** out, unsigned msgNum, ...) {
    va_list args;
    va_start(args, msgNum);
    int n = nlMsgLogV(out, msgNum, args);
    va_end(args);
    return n;
}

TEST(MessageLogs, TheErrorLogWriterEndsEveryLineOnce) {
    TempDir dir;
    EXPECT_IN_CHILD([&] {
        openCatalog();
        // The writer returns 0 while no error log is open.
        EXPECT_EQ(nlWriteErrorLog("closed"), 0);
        openLog(&utErrorLog, dir / "error.log");
        int n = nlWriteErrorLog("no newline");
        std::string content = readFile(dir / "error.log");
        // The count returned is one less than the file's size after this first line.
        EXPECT_EQ(n, (int)content.size() - 1);
        EXPECT_EQ(content.rfind(date() + " ", 0), 0u) << content;
        nlWriteErrorLog("with one\n");
        // An empty text still gets a line of its own, and a text that already ends in a newline
        // gets no second one.
        nlWriteErrorLog("");
        nlWriteErrorLogW(L"wide text");
        // A null text returns 109 and adds no line.
        EXPECT_EQ(nlWriteErrorLog(nullptr), 109);
        EXPECT_EQ(texts(readFile(dir / "error.log")),
                  (std::vector<std::string>{"no newline", "with one", "", "wide text"}));
        nlSetLogEnabled(0);
        // While logging is disabled, the writer returns 0 and the file stays unchanged.
        EXPECT_EQ(nlWriteErrorLog("not written"), 0);
        EXPECT_EQ(readFile(dir / "error.log").find("not written"), std::string::npos);
    });
}

TEST(MessageLogs, WarningsAndErrorsAreCopiedToTheErrorLog) {
    TempDir dir;
    EXPECT_IN_CHILD([&] {
        openCatalog();
        openLog(&utErrorLog, dir / "error.log");
        char* text = nullptr;
        // 1190 is a warning and 1528 an informational message, so only 1190 is copied into the
        // error log.
        EXPECT_GT(nlMsgLog(&text, 1190, "a", "b"), 0); // W
        free(text);
        EXPECT_NE(nlMsgLogP(&text, 1528, "x.log"), nullptr); // I
        free(text);
        std::string content = readFile(dir / "error.log");
        EXPECT_NE(content.find("QMT1190W The symbolic link a, which pointed to b"),
                  std::string::npos);
        EXPECT_EQ(content.find("QMT1528I"), std::string::npos);

        // With dates on the console, the V form puts the error log's time in front.
        nlGetRepository()->consoleDate = 1;
        int n = msgLogV(&text, 1824);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text).rfind(date() + " ", 0), 0u) << text;
        // The count returned covers the whole text, the date in front included.
        EXPECT_EQ(n, (int)strlen(text));
        free(text);
    });
}

TEST(MessageLogs, TheSecondaryLogDatesTheStartOfEachLine) {
    TempDir dir;
    EXPECT_IN_CHILD([&] {
        openCatalog();
        openLog(&utSecondaryLog, dir / "second.log");
        // The two parts join into one line, since a date is written only where a line starts.
        nlWriteSecondaryLog("part one, ");
        nlWriteSecondaryLogW(L"part two\n");
        nlWriteSecondaryLog("next line\n");
        EXPECT_EQ(texts(readFile(dir / "second.log")),
                  (std::vector<std::string>{"part one, part two", "next line"}));
        // Its own failure message is not written into it.
        char* text = nullptr;
        nlGetMessage(&text, 11025);
        free(text);
        nlWriteSecondaryLog("after 11025\n");
        // After message 11025 has been fetched, the secondary log takes no more lines.
        EXPECT_EQ(readFile(dir / "second.log").find("after 11025"), std::string::npos);
    });
}

TEST(MessageLogs, TheAuditLogTakesOneLinePerTextAndStopsAfterAFailure) {
    TempDir dir;
    EXPECT_IN_CHILD([&] {
        openCatalog();
        openLog(&utErrorLog, dir / "error.log");
        openLog(&utAuditLog, dir / "audit.log");
        char text[] = "audit entry\n";
        EXPECT_EQ(nlWriteLockedLog(text), 0);
        // The trailing newline is removed from the caller's buffer in place, and one line is
        // written.
        EXPECT_STREQ(text, "audit entry");
        {
            TestFlag sync(TF_SYNCAUDITLOG);
            char second[] = "locked entry";
            nlWriteLockedLog(second);
        }
        wchar_t wide[] = L"wide entry\n";
        nlWriteLockedLogW(wide);
        EXPECT_EQ(texts(readFile(dir / "audit.log")),
                  (std::vector<std::string>{"audit entry", "locked entry", "wide entry"}));

        // Closed and cleared so that openLog can open the audit log again.
        fclose(utAuditLog.file);
        utAuditLog.file = nullptr;
        // A full disk under the audit log: the log opens as a regular file
        // (the only kind a log takes), then its descriptor meets /dev/full.
        const std::string full = dir / "full.log";
        openLog(&utAuditLog, full);
        const int device = open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(device, 0);
        // dup2 puts /dev/full under the log's descriptor, so the next write fails with ENOSPC.
        ASSERT_GE(dup2(device, fileno(utAuditLog.file)), 0);
        close(device);
        char lost[] = "lost";
        // The failed write still returns 0, but the log is marked closed with the error number,
        // and QMT2046E names the log in the error log.
        EXPECT_EQ(nlWriteLockedLog(lost), 0);
        EXPECT_EQ(utAuditLog.isOpen, 0u);
        EXPECT_EQ(utAuditLog.error, (uint32_t)ENOSPC);
        EXPECT_NE(readFile(dir / "error.log")
                      .find("QMT2046E No space left on device (errno 28): the audit log " + full +
                            " takes no more records."),
                  std::string::npos)
            << readFile(dir / "error.log");
    });
}

// nlLogPrintf with the inserts of message 1529 (one text).
unsigned callLogPrintf(nlLogHeader* header, char* buffer, size_t available, ...) {
    va_list args;
    va_start(args, available);
    unsigned n = nlLogPrintf(header, buffer, available, args);
    va_end(args);
    return n;
}

TEST(MessageLogs, TheLogPrinterNeverWritesPastItsRoom) {
    TempDir dir;
    ChildResult r = runInChild([&] {
        openCatalog();
        openLog(&utErrorLog, dir / "error.log");
        const std::string expected = "QMT1529I The wrapping log x.log becomes a plain log.\n";
        std::vector<char> exact(expected.size());
        nlLogHeader header = {1529, 0, 0, 0, NL_LOG_STDOUT | NL_LOG_ERROR_LOG};
        // A buffer of exactly the text's size is enough: both the return value and header.length
        // equal that size, and one byte less returns 0.
        EXPECT_EQ(callLogPrintf(&header, exact.data(), exact.size(), "x.log"), expected.size());
        EXPECT_EQ(std::string(exact.data(), exact.size()), expected);
        EXPECT_EQ(header.length, expected.size());
        std::vector<char> shorter(expected.size() - 1);
        EXPECT_EQ(callLogPrintf(&header, shorter.data(), shorter.size(), "x.log"), 0u);

        // The binary record first: its items count against the room too.
        nlLogHeader record = {1529, 0, 0, 0, NL_LOG_RECORD};
        std::vector<char> tiny(4);
        // Four bytes cannot hold the record's items, so the call returns 0.
        EXPECT_EQ(callLogPrintf(&record, tiny.data(), tiny.size(), "x.log"), 0u);
        std::vector<char> roomy(256);
        EXPECT_GE(callLogPrintf(&record, roomy.data(), roomy.size(), "x.log"), expected.size());
        fflush(stdout);
    });
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Only the exact-size call reaches stdout and the error log: the refused calls write nothing,
    // and the record header does not carry the stdout or error-log flags.
    EXPECT_EQ(r.out, "QMT1529I The wrapping log x.log becomes a plain log.\n");
    std::vector<std::string> logged = texts(readFile(dir / "error.log"));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "QMT1529I The wrapping log x.log becomes a plain log.");
}

TEST(MessageLogs, DiagnosticsReachTheErrorLogWithoutATrace) {
    TempDir dir;
    EXPECT_IN_CHILD([&] {
        openCatalog();
        openLog(&utErrorLog, dir / "error.log");
        // The diagnostic is logged as QMT0361I with a DIAG prefix, and the call returns 0 even
        // though no trace is open.
        EXPECT_EQ(trErrorPrintf("unit", 1, 0, "disk %d failed\n", 3), 0);
        {
            TestFlag quiet(TF_DISABLEDIAGLOGMSGS);
            // With TF_DISABLEDIAGLOGMSGS set, this diagnostic is kept out of the error log.
            trErrorPrintf("unit", 2, 0, "not logged\n");
        }
        EXPECT_EQ(texts(readFile(dir / "error.log")),
                  (std::vector<std::string>{"QMT0361I DIAG: disk 3 failed"}));
    });
}

} // namespace
