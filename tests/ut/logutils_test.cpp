/*
 * Tests the log file services in two forms. A plain log is appended to and pruned by the date at
 * the front of each line. A wrapping log is kept within a maximum size, and its header line holds
 * the offset of the end marker, which is where the next record goes. Each case builds a log with
 * the Log helper, opens it with utLogOpen, writes with utWriteRecord and reads the file back to
 * check the header, the markers, the record order and the size. Other cases cover links, fifos,
 * other users' files, damaged headers, failed rewrites and the audit log's lock file. The
 * program's own unlinkat and a rewrite hook let tests make removals fail or swap directories at
 * chosen moments.
 */
#include "ut/logutils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/unx/child_process.h"
#include "tests/unx/temp_dir.h"
#include "ut/trace.h"

using namespace testfiles;

namespace {
// Set by a test to make the removal of a pruning file fail.
bool failPruneRemoval = false;
} // namespace

// The test program's own unlinkat stands in for the system's: it fails for
// a pruning file while a test asks for it, and passes every other call on.
extern "C" int unlinkat(int directory, const char* name, int flags) {
    // Only names containing the pruning prefix fail, with EBUSY. The pruner's cleanup fails while
    // the log and its save file are written as usual.
    if (failPruneRemoval && strstr(name, "kvoprune")) {
        errno = EBUSY;
        return -1;
    }
    // Goes straight to the system call, because calling unlinkat here would call this function
    // again.
    return (int)syscall(SYS_unlinkat, directory, name, flags);
}

namespace {

const size_t kHeaderSize = 114; // the header line and the empty line behind it

// One log record set up for a test, closed at its end.
class Log {
public:
    // maxSize 0 gives a plain log. save names the file that takes the old content, retention
    // counts days, and pruneMode is passed through.
    explicit Log(uint32_t maxSize, const char* save = nullptr, uint32_t retention = 10000,
                 uint8_t pruneMode = 0)
        : save(save ? save : "") {
        memset(&log, 0, sizeof log);
        utLogClear(&log);
        utLogSetup(&log, maxSize, save ? &this->save[0] : nullptr, retention, pruneMode, 0, 0);
    }
    ~Log() { close(); }
    FILE* open(const std::string& path) {
        // Closing first lets one Log open several paths one after another.
        close();
        return utLogOpen(&log, path.c_str());
    }
    void close() { utLogClose(&log); }
    void append(const std::string& line) {
        // An ASSERT inside a void helper ends only this helper, and the calling test goes on after
        // a failed write.
        ASSERT_TRUE(utWriteRecord(&log, line.data(), line.size()));
    }
    utLogFile log;

private:
    std::string save;
};

std::string dateText(int daysAgo) {
    // Steps back whole days of 86400 seconds from now and formats them in local time, in the same
    // form as the date at the front of the records.
    time_t then = time(nullptr) - (time_t)daysAgo * 86400;
    struct tm fields;
    localtime_r(&then, &fields);
    PackedDateTime day;
    utDateFromTm(&fields, &day);
    char date[UT_DATE_TEXT_SIZE + 1], time[UT_DATE_TEXT_SIZE + 1];
    utFormatDateTime(&day, date, time);
    return std::string(date) + " " + time;
}

std::string record(int n) {
    char text[32];
    snprintf(text, sizeof text, "record %05d", n);
    // Each record is today's date, a five-digit number and 30 dots, so all records of one run have
    // the same length. recordNumbers reads the number back.
    return dateText(0) + " " + text + " " + std::string(30, '.') + "\n";
}

long headerOffset(const std::string& content) {
    // The offset field takes bytes 13 to 24, after the 13 characters of "LOGHEADERREC ". strtol
    // stops at the space padding.
    return strtol(content.substr(13, 12).c_str(), nullptr, 10);
}

// The numbers of the records in a log, in file order.
std::vector<int> recordNumbers(const std::string& content) {
    std::vector<int> numbers;
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find("record ");
        // Lines without "record ", such as the header, the markers and other text, are skipped.
        if (at != std::string::npos)
            numbers.push_back(atoi(line.c_str() + at + 7));
    }
    return numbers;
}

void expectConsecutiveUpTo(const std::vector<int>& numbers, int last) {
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.back(), last);
    // ASSERT stops at the first gap, so one missing record does not flood the output.
    for (size_t i = 1; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "at " << i;
}

void expectNoRewriteFileLeft(const TempDir& dir) {
    DIR* d = opendir(dir.path().c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* entry = readdir(d))
        for (const char* prefix : {"kvoprune", "kvolog"})
            EXPECT_NE(std::string(entry->d_name).rfind(prefix, 0), 0u) << entry->d_name;
    closedir(d);
}

// A wrapping log of the given maximum after records 0 to count - 1; every
// write keeps the log within its maximum with the end marker where its
// header says.
void fillWrapping(const std::string& path, uint32_t maxSize, int count) {
    Log log(maxSize);
    ASSERT_NE(log.open(path), nullptr);
    // The end marker and its newline must sit exactly at the header's offset after every write.
    const std::string end = std::string(utLogEndMarker()) + "\n";
    bool wrapped = false;
    for (int i = 0; i < count; ++i) {
        log.append(record(i));
        std::string content = readFile(path);
        ASSERT_LE(content.size(), maxSize) << "record " << i;
        long offset = headerOffset(content);
        ASSERT_EQ(content.substr((size_t)offset, end.size()), end) << "record " << i;
        if (content.find(utLogWrapMarker()) != std::string::npos)
            wrapped = true;
        if (wrapped) {
            // Once the log has wrapped, the file stays exactly at its maximum and ends with "*\n".
            ASSERT_EQ(content.size(), maxSize);
            ASSERT_EQ(content.substr(content.size() - 2), "*\n");
        }
    }
    EXPECT_TRUE(wrapped);
}

TEST(LogFile, AWrappingLogStaysWithinItsMaximumAndReopensWhereItWas) {
    TempDir dir;
    std::string path = dir / "wrap.log";
    // Each record is at least 44 bytes, so 400 of them need at least 17600 bytes. They cannot fit
    // in 10000, so the log must wrap.
    fillWrapping(path, 10000, 400);
    std::string full = readFile(path);
    EXPECT_EQ(full.rfind("LOGHEADERREC ", 0), 0u);
    // Bytes 25 to 35 hold the maximum, left-aligned and padded with spaces.
    EXPECT_EQ(full.substr(25, 11), "10000      ");
    // The header line ends two bytes before kHeaderSize, because an empty line follows it.
    EXPECT_EQ(full.find('\n'), kHeaderSize - 2);

    Log same(10000);
    ASSERT_NE(same.open(path), nullptr);
    // Reopening with the same maximum continues at the header's offset, and after close the file
    // is unchanged byte for byte.
    EXPECT_EQ(same.log.nextWrite, (uint64_t)headerOffset(full));
    EXPECT_EQ(same.log.wrapping, 1u);
    same.close();
    EXPECT_EQ(readFile(path), full);

    // A larger maximum rewrites only the maximum in the header.
    Log larger(20000);
    ASSERT_NE(larger.open(path), nullptr);
    std::string widened = readFile(path);
    ASSERT_EQ(widened.size(), full.size());
    EXPECT_EQ(widened.substr(25, 10), "20000     ");
    // Everything outside bytes 25 to 34 must be identical, so only the maximum field changed.
    EXPECT_EQ(widened.substr(0, 25) + widened.substr(35), full.substr(0, 25) + full.substr(35));
}

TEST(LogFile, ALowerMaximumKeepsTheNewestRecordsInOrder) {
    TempDir dir;
    std::string path = dir / "trim.log";
    fillWrapping(path, 10000, 400);
    Log smaller(5000);
    ASSERT_NE(smaller.open(path), nullptr);
    std::string content = readFile(path);
    // Trimming keeps a run of the newest records, ending at 399 and more than 40 long, within 5000
    // bytes.
    EXPECT_LE(content.size(), 5000u);
    EXPECT_EQ(content.substr(25, 10), "5000      ");
    expectConsecutiveUpTo(recordNumbers(content), 399);
    EXPECT_GT(recordNumbers(content).size(), 40u);
    // The trimmed log is full: the next record starts the next cycle.
    smaller.append(record(400));
    content = readFile(path);
    EXPECT_LE(content.size(), 5000u);
    // The newest record now comes first, so the new cycle starts right after the header.
    EXPECT_EQ(recordNumbers(content).front(), 400);
    expectNoRewriteFileLeft(dir);
}

TEST(LogFile, APlainLogBecomesWrappingAndBackWithItsRecords) {
    TempDir dir;
    std::string path = dir / "form.log";
    writeFile(path, "first\nsecond\n");
    {
        Log wrapping(5000, "form.sav");
        ASSERT_NE(wrapping.open(path), nullptr);
        // The plain content goes to the save file before the log becomes wrapping.
        EXPECT_EQ(readFile(dir / "form.sav"), "first\nsecond\n");
        std::string content = readFile(path);
        // A freshly converted log holds only the header and the end marker line, and its offset
        // points right after the header.
        EXPECT_EQ(content.size(), kHeaderSize + strlen(utLogEndMarker()) + 1);
        EXPECT_EQ((size_t)headerOffset(content), kHeaderSize);
    }

    fillWrapping(path, 10000, 400);
    // maxSize 0 turns the wrapping log back into a plain one.
    Log plain(0);
    ASSERT_NE(plain.open(path), nullptr);
    EXPECT_EQ(plain.log.wrapping, 0u);
    std::string content = readFile(path);
    EXPECT_EQ(content.find("LOGHEADERREC"), std::string::npos);
    EXPECT_EQ(content.find(utLogEndMarker()), std::string::npos);
    EXPECT_EQ(content.find("Log wrapped here"), std::string::npos);
    EXPECT_EQ(content.find('*'), std::string::npos);
    std::vector<int> numbers = recordNumbers(content);
    expectConsecutiveUpTo(numbers, 399);
    // One newline per record shows that no header, marker or empty line survived the conversion.
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), (long)numbers.size());
    // The file is left open at its end, so a write through it lands after the converted records.
    fputs("appended\n", plain.log.file);
    EXPECT_EQ(readFile(path), content + "appended\n");
    expectNoRewriteFileLeft(dir);
}

TEST(LogFile, ADamagedHeaderCountsAsNone) {
    // Rows: an offset past the end of the file, an offset inside the header, a maximum smaller
    // than the header, and an offset that leaves no room for the markers.
    const std::string damaged[] = {
        "LOGHEADERREC 999999       10000      x\n\nline one\n",
        "LOGHEADERREC 5            10000      x\n\nline one\n",
        "LOGHEADERREC 60           20         x\n\nline one\nline two\n",
        // inside the file, but without room for the markers before the maximum
        "LOGHEADERREC 600          620        x\n\n" + std::string(600, '.') + "\n"};
    for (const std::string& text : damaged) {
        TempDir dir;
        std::string path = dir / "damaged.log";
        writeFile(path, text);
        Log log(5000, "damaged.sav");
        ASSERT_NE(log.open(path), nullptr) << text;
        // Each damaged file is saved unchanged, and the log starts over with a fresh header.
        EXPECT_EQ(readFile(dir / "damaged.sav"), text);
        EXPECT_EQ((size_t)headerOffset(readFile(path)), kHeaderSize);
    }
}

TEST(LogFile, AMaximumTooSmallIsRefusedAndAnOversizedRecordIsCut) {
    TempDir dir;
    Log tiny(200);
    EXPECT_EQ(tiny.open(dir / "tiny.log"), nullptr);
    // The refusal is recorded in log.error as EINVAL.
    EXPECT_EQ(tiny.log.error, (uint32_t)EINVAL);
    EXPECT_EQ(tiny.log.isOpen, 0u);

    std::string path = dir / "cut.log";
    Log log(1000);
    ASSERT_NE(log.open(path), nullptr);
    log.append(record(1));
    // A record of over 5000 bytes cannot fit a 1000-byte log, so it is cut. What is kept still
    // ends in a newline before the end marker.
    log.append(dateText(0) + " " + std::string(5000, 'x') + "\n");
    std::string content = readFile(path);
    EXPECT_LE(content.size(), 1000u);
    size_t offset = (size_t)headerOffset(content);
    EXPECT_EQ(content.substr(offset, strlen(utLogEndMarker()) + 1),
              std::string(utLogEndMarker()) + "\n");
    EXPECT_EQ(content[offset - 1], '\n'); // the cut record still ends its line
    // Writing after the cut record still works and stays within 1000 bytes.
    log.append(record(2));
    EXPECT_LE(readFile(path).size(), 1000u);
    EXPECT_EQ(recordNumbers(readFile(path)).back(), 2);
}

struct PruneCase {
    uint32_t retention;
    std::vector<std::string> kept;
};

TEST(LogFile, PruningRemovesTheRecordsBeforeTheFirstRecentOne) {
    // The lines are dated 10, 8, 3 and 0 days ago, with undated lines between them. Pruning cuts
    // at the first line dated within the retention: undated lines before that point go, and those
    // after it stay.
    const std::vector<std::string> lines = {dateText(10) + " a\n", "undated b\n",
                                            dateText(8) + " c\n",  dateText(3) + " d\n",
                                            "undated e\n",         dateText(0) + " f\n"};
    const PruneCase cases[] = {
        {7, {lines[3], lines[4], lines[5]}},
        {9, {lines[2], lines[3], lines[4], lines[5]}},
        {0, {}},
        {10000, lines},
    };
    for (const PruneCase& c : cases) {
        SCOPED_TRACE(c.retention);
        TempDir dir;
        std::string path = dir / "plain.log";
        std::string all, kept, pruned;
        for (const std::string& line : lines)
            all += line;
        for (const std::string& line : c.kept)
            kept += line;
        // The save file gets exactly the removed prefix. With retention 10000 nothing is pruned,
        // and the save file is empty or missing, which readFile reads as an empty string.
        pruned = c.retention == 10000 ? "" : all.substr(0, all.size() - kept.size());
        writeFile(path, all);
        // The save name has a directory part, but the check finds the save file directly in the
        // log's directory.
        Log log(0, "old/plain.sav", c.retention, 'S');
        ASSERT_NE(log.open(path), nullptr);
        EXPECT_EQ(readFile(path), kept);
        EXPECT_EQ(readFile(dir / "plain.sav"), pruned);
        EXPECT_EQ(log.log.pruneFailed, 0u);
        expectNoRewriteFileLeft(dir);
    }

    TempDir dir;
    writeFile(dir / "undated.log", "x\ny\n");
    Log undated(0, nullptr, 7);
    ASSERT_NE(undated.open(dir / "undated.log"), nullptr);
    // With only undated lines no line is recent, so a retention of 7 empties the log.
    EXPECT_EQ(readFile(dir / "undated.log"), "");
}

TEST(LogFile, ALinkAtTheLogPathIsRemovedAndRefused) {
    TempDir dir;
    writeFile(dir / "target", "precious");
    std::string link = dir / "link.log";
    ASSERT_EQ(symlink((dir / "target").c_str(), link.c_str()), 0);
    Log log(0, nullptr, 0);
    errno = 0;
    EXPECT_EQ(log.open(link), nullptr);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(log.log.error, 9u);
    struct stat status;
    EXPECT_NE(lstat(link.c_str(), &status), 0);
    EXPECT_EQ(readFile(dir / "target"), "precious");

    // A name that cannot be examined is refused as it stands.
    ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
    Log looping(0, nullptr, 0);
    // The path runs through a link that points to itself, so it cannot be resolved. The open is
    // refused and the link is kept.
    EXPECT_EQ(looping.open(dir / "loop/x.log"), nullptr);
    EXPECT_EQ(looping.log.error, 9u);
    EXPECT_EQ(lstat((dir / "loop").c_str(), &status), 0);
}

TEST(LogFile, ANewLogGetsItsDirectories) {
    TempDir dir;
    std::string path = dir / "a/b/c/new.log";
    Log log(0);
    ASSERT_NE(log.open(path), nullptr);
    EXPECT_EQ(log.log.isOpen, 1u);
    fputs("x\n", log.log.file);
    EXPECT_EQ(readFile(path), "x\n");
    // The descriptor is close-on-exec, so processes started later do not inherit the log.
    EXPECT_EQ(fcntl(fileno(log.log.file), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    // An empty path is refused with -1.
    EXPECT_EQ(utBuildPath(""), -1);
}

TEST(LogFile, ANewLogsDirectoriesAreMadeThroughLinksOfRootOrTheEffectiveUserOnly) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    TempDir dir;
    struct {
        const char* link;
        uid_t owner;
        bool opened;
    } cases[] = {{"foreign", 4242, false}, {"own", geteuid(), true}};
    for (const auto& c : cases) {
        std::string target = dir / (std::string("to-") + c.link);
        ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
        ASSERT_EQ(symlink(target.c_str(), (dir / c.link).c_str()), 0);
        ASSERT_EQ(lchown((dir / c.link).c_str(), c.owner, c.owner), 0);
        Log log(0);
        EXPECT_EQ(log.open(dir / c.link + "/a/b/new.log") != nullptr, c.opened) << c.link;
        struct stat status;
        EXPECT_EQ(lstat((target + "/a/b/new.log").c_str(), &status) == 0, c.opened) << c.link;
        if (!c.opened) {
            // Nothing was created under the target of the foreign link.
            EXPECT_NE(lstat((target + "/a").c_str(), &status), 0) << c.link;
        }
    }
    // The code is the one of the directory that could not be made.
    writeFile(dir / "plain", "x");
    for (const char* below : {"plain/sub", "plain/sub/deeper"}) {
        errno = 0;
        // A regular file on the path makes utBuildPath return 106 with errno ENOTDIR, however deep
        // the path goes below it.
        EXPECT_EQ(utBuildPath((dir / below).c_str()), 106) << below;
        EXPECT_EQ(errno, ENOTDIR) << below;
    }
    // A path that names an existing file counts as already there and returns 0.
    EXPECT_EQ(utBuildPath((dir / "plain").c_str()), 0); // there, as mkdir has it
}

TEST(LogFile, TheAuditLogsLockWaitsForAnotherProcess) {
    TempDir dir;
    utLockedLogFile audit{};
    utLockedLogInit(&audit);
    snprintf(audit.path, sizeof audit.path, "%s", (dir / "audit.log").c_str());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child takes the lock file next to the audit log, tells the parent through the pipe,
    // holds the lock for 1.5 seconds, and creates "released" before unlocking.
    pid_t child = fork();
    if (child == 0) {
        psFileLock lock;
        if (!lock.createLockFile((dir / "audit.log.lck").c_str(), 0) || !lock.lockExclusive(1))
            _exit(1);
        if (write(ready[1], "L", 1) != 1)
            _exit(1);
        usleep(1500000);
        writeFile(dir / "released", "");
        lock.unlock();
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    // utLockLog must block until the child unlocks, so "released" exists by the time it returns.
    EXPECT_EQ(utLockLog(&audit), 0);
    struct stat status;
    EXPECT_EQ(stat((dir / "released").c_str(), &status), 0) << "locked while the other held it";
    EXPECT_EQ(utUnlockLog(&audit), 0);
    int code = -1;
    waitpid(child, &code, 0);
    // code is the raw wait status; 0 means the child exited normally with status 0.
    EXPECT_EQ(code, 0);
    close(ready[0]);
    close(ready[1]);

    // Without a lock file there is nothing to wait for and nothing to undo.
    snprintf(audit.path, sizeof audit.path, "%s", (dir / "none/audit.log").c_str());
    // The directory does not exist, so no lock file can be made, and both calls still return 0.
    EXPECT_EQ(utLockLog(&audit), 0);
    EXPECT_EQ(utUnlockLog(&audit), 0);
    utLockedLogTerm(&audit);
}

mode_t modeOf(const std::string& path) {
    struct stat status = {};
    lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(LogFile, NewLogsAreTheirGroupsToReadAndSaveAndLockFilesTheOwnersAlone) {
    TempDir dir;
    EXPECT_IN_CHILD([&] {
        // umask 022 is set in the child, so the modes below do not depend on the test runner's
        // umask.
        umask(022);
        Log log(0);
        ASSERT_NE(log.open(dir / "new.log"), nullptr);
        // A new log gets 0640 even though the umask would allow 0644.
        EXPECT_EQ(modeOf(dir / "new.log"), 0640u);

        writeFile(dir / "plain.log", "first\n");
        Log wrapping(5000, "plain.sav");
        ASSERT_NE(wrapping.open(dir / "plain.log"), nullptr);
        EXPECT_EQ(modeOf(dir / "plain.sav"), 0600u);
        EXPECT_EQ(modeOf(dir / "plain.log"), 0644u); // rewritten, its mode kept

        writeFile(dir / "old.log", dateText(30) + " old\n" + dateText(0) + " new\n");
        Log pruned(0, "old.sav", 7, 'S');
        ASSERT_NE(pruned.open(dir / "old.log"), nullptr);
        EXPECT_EQ(modeOf(dir / "old.sav"), 0600u);

        utLockedLogFile audit{};
        utLockedLogInit(&audit);
        snprintf(audit.path, sizeof audit.path, "%s", (dir / "audit.log").c_str());
        EXPECT_EQ(utLockLog(&audit), 0);
        EXPECT_EQ(modeOf(dir / "audit.log.lck"), 0600u);
        EXPECT_EQ(utUnlockLog(&audit), 0);
        utLockedLogTerm(&audit);
    });
}

TEST(LogFile, AFifoOrAnotherUsersFileAtTheLogPathIsRefusedAndLeftAlone) {
    TempDir dir;
    std::string fifo = dir / "fifo.log";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    std::string foreign = dir / "foreign.log";
    writeFile(foreign, "x\ny\n");
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    std::string linked = dir / "linked.log";
    writeFile(dir / "other", "a\nb\n");
    ASSERT_EQ(link((dir / "other").c_str(), linked.c_str()), 0);
    EXPECT_IN_CHILD([&] {
        alarm(60); // a hang ends the child, and the test fails
        for (const std::string& path : {fifo, foreign, linked}) {
            // Both the plain and the wrapping open must refuse a fifo, a file owned by another
            // user, and a file with a second hard link.
            for (uint32_t maxSize : {0u, 5000u}) {
                Log log(maxSize, "x.sav", 0);
                EXPECT_EQ(log.open(path), nullptr) << path << " " << maxSize;
                EXPECT_EQ(log.log.isOpen, 0u);
            }
        }
    });
    // Checked after the child has ended: the refused files keep their content.
    EXPECT_EQ(readFile(foreign), "x\ny\n");
    EXPECT_EQ(readFile(linked), "a\nb\n");
}

// What a neighbour does while a log is being rewritten.
std::function<void()> duringRewrite;

// The hook target given to utLogSetRewriteHook. It runs whatever duringRewrite holds at that
// moment, or does nothing, and ignores its argument.
void runDuringRewrite(const char*) {
    if (duringRewrite)
        duringRewrite();
}

// Swaps directory for a link (owned by owner) to target, keeping the
// directory under moved.
void swapForLink(const std::string& directory, const std::string& moved, const std::string& target,
                 uid_t owner) {
    ASSERT_EQ(rename(directory.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), directory.c_str()), 0);
    ASSERT_EQ(lchown(directory.c_str(), owner, owner), 0);
}

TEST(LogFile, ALogsDirectoryReachedThroughAnotherUsersLinkIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a directory to another user";
    TempDir dir;
    // A user owns a directory on the log's path and swaps the log's
    // directory inside it for a link to a directory only root may enter.
    ASSERT_EQ(mkdir((dir / "shared").c_str(), 0755), 0);
    ASSERT_EQ(chown((dir / "shared").c_str(), 4242, 4242), 0);
    ASSERT_EQ(mkdir((dir / "shared/logs").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "secret").c_str(), 0700), 0);
    const std::string secret = dateText(30) + " old\n" + dateText(0) + " new\n";
    writeFile(dir / "secret/app.log", secret, 0600);
    swapForLink(dir / "shared/logs", dir / "shared/logs.old", dir / "secret", 4242);
    Log log(0, nullptr, 7);
    // The log behind the link lies where the link's owner may not enter. Opening fails with
    // EACCES, and that log is neither pruned nor changed.
    EXPECT_EQ(log.open(dir / "shared/logs/app.log"), nullptr);
    EXPECT_EQ(log.log.error, (uint32_t)EACCES);
    EXPECT_EQ(readFile(dir / "secret/app.log"), secret);
}

TEST(LogFile, ARewriteFinishesInTheDirectoryTheLogWasOpenedInWithTheOwnerOfTheLogItRead) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    const std::string kept = dateText(0) + " new\n";
    const std::string old = dateText(30) + " old\n" + kept;
    utLogSetRewriteHook(runDuringRewrite);

    // The log's directory is swapped for a link in the middle of a pruning.
    {
        TempDir dir;
        ASSERT_EQ(mkdir((dir / "run").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "elsewhere").c_str(), 0700), 0);
        writeFile(dir / "run/app.log", old, 0640);
        writeFile(dir / "elsewhere/app.log", "other\n", 0600);
        duringRewrite = [&] {
            // Runs once the rewrite has started: the log's directory moves to "moved" and a link
            // to "elsewhere" takes its place.
            swapForLink(dir / "run", dir / "moved", dir / "elsewhere", geteuid());
        };
        Log log(0, nullptr, 7);
        EXPECT_NE(log.open(dir / "run/app.log"), nullptr);
        duringRewrite = nullptr;
        // The pruned log ended up in the directory it was opened in, now named "moved", and the
        // file behind the new link is untouched.
        EXPECT_EQ(readFile(dir / "moved/app.log"), kept);
        EXPECT_EQ(readFile(dir / "elsewhere/app.log"), "other\n");
        expectNoRewriteFileLeft(dir);
    }
    // In a directory its group shares, a member puts a file of theirs at the
    // log's name while the log is pruned: the kept records go to a file of
    // the log's owner and mode all the same, in place of the member's.
    {
        TempDir dir;
        std::string path = dir / "app.log";
        writeFile(path, old, 0640);
        duringRewrite = [&] {
            ASSERT_EQ(rename(path.c_str(), (dir / "app.log.taken").c_str()), 0);
            // An empty 0666 file of another user takes the log's name in the middle of the prune.
            writeFile(path, "", 0666);
            ASSERT_EQ(chown(path.c_str(), 4242, 4242), 0);
        };
        Log log(0, nullptr, 7);
        EXPECT_NE(log.open(path), nullptr);
        duringRewrite = nullptr;
        struct stat status = {};
        ASSERT_EQ(lstat(path.c_str(), &status), 0);
        // The root owner, the root group and mode 0640 are those of the log that was read, not
        // those of the file put in its place.
        EXPECT_EQ(status.st_uid, 0u);
        EXPECT_EQ(status.st_gid, 0u);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        EXPECT_EQ(readFile(path), kept);
    }
    // The hook is cleared so that later tests run without it.
    utLogSetRewriteHook(nullptr);
}

TEST(LogFile, TheAuditLogsLockFileLiesInTheDirectoryTheLogWasOpenedIn) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "run").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "elsewhere").c_str(), 0755), 0);
    utLockedLogFile audit{};
    utLockedLogInit(&audit);
    ASSERT_NE(utLogOpen(&audit, (dir / "run/audit.log").c_str()), nullptr);
    // The swap happens after the open, and the lock file must still be made where the log was
    // opened.
    swapForLink(dir / "run", dir / "moved", dir / "elsewhere", geteuid());
    EXPECT_EQ(utLockLog(&audit), 0);
    struct stat status;
    EXPECT_EQ(lstat((dir / "moved/audit.log.lck").c_str(), &status), 0);
    EXPECT_NE(lstat((dir / "elsewhere/audit.log.lck").c_str(), &status), 0);
    EXPECT_EQ(utUnlockLog(&audit), 0);
    utLogClose(&audit);
    utLockedLogTerm(&audit);
}

// A wrapping log written by another version: its header line differs, so
// opening it rewrites it.
std::string olderWrappingLog(int count) {
    std::string records;
    for (int i = 0; i < count; ++i)
        records += record(i);
    std::string banner = "20000      an older banner\n\n";
    char field[32];
    // The offset counts the 25-byte field, the banner and the records, so it points at the end
    // marker appended below.
    snprintf(field, sizeof field, "LOGHEADERREC %-12lu",
             (unsigned long)(25 + banner.size() + records.size()));
    return field + banner + records + utLogEndMarker() + "\n";
}

TEST(LogFile, ARewriteThatCannotBeFinishedLeavesTheOldLogWhole) {
    TempDir dir;
    std::string path = dir / "keep.log";
    const std::string old = olderWrappingLog(100);
    writeFile(path, old);
    // The size of the records alone, since all records have the same length.
    size_t records = recordNumbers(old).size() * record(0).size();
    ChildResult r = runInChild([&] {
        // Every write past the records' own size fails: the records fit a
        // rewrite file, a whole new log does not.
        signal(SIGXFSZ, SIG_IGN);
        // The limit is 10 bytes past the size of the records.
        struct rlimit limit = {records + 10, records + 10};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        Log log(20000);
        EXPECT_EQ(log.open(path), nullptr);
        EXPECT_EQ(log.log.error, (uint32_t)EFBIG);
    });
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The failed rewrite left the original bytes untouched.
    EXPECT_EQ(readFile(path), old);
    expectNoRewriteFileLeft(dir);

    Log again(20000);
    ASSERT_NE(again.open(path), nullptr);
    std::vector<int> numbers = recordNumbers(readFile(path));
    EXPECT_EQ(numbers.front(), 0);
    expectConsecutiveUpTo(numbers, 99);
    // After a successful reopen, appending goes on with record 100 right after 99.
    again.append(record(100));
    expectConsecutiveUpTo(recordNumbers(readFile(path)), 100);
    expectNoRewriteFileLeft(dir);
}

TEST(LogFile, AHeaderOffsetNoWriterCouldHaveLeftIsNotFollowed) {
    // Past the file's end, and inside it but without room for a record
    // before the maximum.
    for (unsigned long damaged : {9000ul, 9990ul}) {
        SCOPED_TRACE(damaged);
        TempDir dir;
        std::string path = dir / "damaged.log";
        Log log(10000);
        ASSERT_NE(log.open(path), nullptr);
        for (int i = 0; i < 5; ++i)
            log.append(record(i));
        // For 9990 the file is first grown to exactly 10000 bytes. The offset then lies inside the
        // file but leaves less than a record before the maximum.
        if (damaged > 9500) {
            // a file already at its maximum
            ASSERT_EQ(truncate(path.c_str(), 10000), 0);
        }
        char field[32];
        snprintf(field, sizeof field, "LOGHEADERREC %-12lu", damaged);
        int fd = open(path.c_str(), O_WRONLY);
        // Overwrites only the header's 25-byte offset field, in place.
        ASSERT_EQ(pwrite(fd, field, 25, 0), 25);
        close(fd);
        log.append(record(5));
        std::string content = readFile(path);
        EXPECT_LE(content.size(), 10000u);
        // Record 5 ends right at the header's new offset and follows record 4, so the writer did
        // not follow the damaged offset.
        EXPECT_EQ(content.find("record 00005"), (size_t)headerOffset(content) - record(5).size() +
                                                    record(5).find("record 00005"));
        expectConsecutiveUpTo(recordNumbers(content), 5);
        EXPECT_EQ(recordNumbers(content).front(), 0);
    }
}

TEST(LogFile, APruningFileThatCannotBeRemovedIsTraced) {
    TempDir dir;
    std::string path = dir / "old.log";
    const std::string kept = dateText(0) + " new\n";
    writeFile(path, dateText(30) + " old\n" + kept);
    std::string trace = dir / "prune.trc";
    EXPECT_IN_CHILD([&] {
        // The trace goes to a file in the temporary directory, so its text can be read after the
        // child ends.
        ASSERT_EQ(trInit(0, pthread_self(), nullptr), 0);
        trSetFlags("GENERAL", 1);
        ASSERT_EQ(trOpenFile(trace.c_str(), 0), 0);
        failPruneRemoval = true;
        Log log(0, nullptr, 7);
        EXPECT_NE(log.open(path), nullptr);
        failPruneRemoval = false;
        trReset(1);
    });
    EXPECT_EQ(readFile(path), kept);
    std::string text = readFile(trace);
    // The pruning file lies in the log's directory, and the failure to remove it is traced with rc
    // = -1.
    EXPECT_NE(text.find("Couldn't remove temporary pruning file " + dir.path() + "/kvoprune."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(". rc = -1\n"), std::string::npos) << text;
    // The pruner's finishing line must not appear when its cleanup failed.
    EXPECT_EQ(text.find("Log Pruner finished."), std::string::npos) << text;
}

} // namespace
