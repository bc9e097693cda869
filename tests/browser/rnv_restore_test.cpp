/*
 * Tests how a restore names and creates its log, maps a file to a redirected target, makes target
 * directories, and carries out the three restore flows (restoreFilesForBID, runclone,
 * restoreWholeBackup) against the fixture's Scratch BACKINT. The checks read what Scratch records:
 * its calls, the files in its temporary directory, and what its profile directives produce. The
 * flows share the globals logDirectory, logDirectoryGiven and debugEnabled and the variable
 * SAPDATA_HOME, which tests set before a run. The Restore fixture builds a BID list with every
 * file marked; a restore unmarks what it confirmed, so a test that runs twice marks again first.
 * Runs that must be interrupted or limited happen inside EXPECT_EXIT, so the test process keeps
 * its own standard input and limits.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "browser/rnv_int.h"
#include "browser/rnv_process.h"
#include "browser/settings.h"
#include "tests/browser/backint_fixture.h"

using backinttest::endOf;
using backinttest::endsWithin;
using backinttest::entries;
using backinttest::readWhole;
using backinttest::Scratch;

namespace {

// The log directory wins over the sapdata value, and a trailing slash is not doubled. Without a
// log directory the name goes under sapdata plus "/sapbackup"; with neither, the path is empty.
// The name is always "dorvan_" + stamp + ".log".
TEST(RestoreLog, NameAndDirectory) {
    struct Case {
        const char* logDirectory;
        const char* sapdata;
        const char* path;
    } cases[] = {
        {"/logs", nullptr, "/logs/dorvan_20250303090507.log"},
        {"/logs/", "/sapdata", "/logs/dorvan_20250303090507.log"},
        {"NONE", nullptr, "NONE/dorvan_20250303090507.log"}, // a directory called NONE
        {nullptr, "/oracle/QAS", "/oracle/QAS/sapbackup/dorvan_20250303090507.log"},
        {nullptr, "/oracle/QAS/", "/oracle/QAS/sapbackup/dorvan_20250303090507.log"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(restoreLogPath(c.logDirectory, c.sapdata, "20250303090507"), c.path)
            << (c.logDirectory ? c.logDirectory : "(none)") << " "
            << (c.sapdata ? c.sapdata : "(none)");
    // logTimestamp gives 14 digits, the same form as the stamp passed above.
    std::string stamp = logTimestamp();
    EXPECT_EQ(stamp.size(), 14u);
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos);
}

// What stands at the log's name decides which name is created; nothing that
// was there is opened or changed.
TEST(RestoreLog, CreatedAsANewFileOrWithASuffix) {
    Scratch s;
    const std::string base = s.dir + "/dorvan_20261215054100";
    // What can stand at a candidate log name before the run.
    enum Occupant { NOTHING, PLAIN, LINK, DANGLING_LINK, FIFO, DIRECTORY };
    struct Case {
        const char* name;
        std::vector<Occupant> taken; // what stands at base.log, base_1.log, ...
        const char* written;         // suffix of the name created; nullptr: none
    } cases[] = {
        {"free name", {}, ".log"},
        {"an earlier run's log", {PLAIN}, "_1.log"},
        {"two earlier runs", {PLAIN, PLAIN}, "_2.log"},
        {"a link to another file", {LINK}, "_1.log"},
        {"a link to a file not yet there", {DANGLING_LINK}, "_1.log"},
        {"a FIFO (would block the run)", {FIFO}, "_1.log"},
        {"a directory", {DIRECTORY}, "_1.log"},
        {"a gap", {PLAIN, NOTHING, PLAIN}, "_1.log"},
    };
    // The victim keeps "keep" only if no link at a log name was opened for writing.
    const std::string victim = s.dir + "/victim";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backinttest::removeTree(s.dir + "/logs");
        unlink(victim.c_str());
        backinttest::writeWhole(victim, "keep");
        std::string stem = s.dir + "/logs/dorvan_20261215054100";
        mkdir((s.dir + "/logs").c_str(), 0700);
        for (std::size_t i = 0; i < c.taken.size(); ++i) {
            // Index 0 is stem.log and index i is stem_i.log. In the "a gap" case, .log and _2.log
            // are taken but _1.log is free, so _1.log is made.
            std::string name = i == 0 ? stem + ".log" : stem + "_" + std::to_string(i) + ".log";
            switch (c.taken[i]) {
            case NOTHING:
                break;
            case PLAIN:
                backinttest::writeWhole(name, "earlier");
                break;
            case LINK:
                ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
                break;
            case DANGLING_LINK:
                ASSERT_EQ(symlink((s.dir + "/made").c_str(), name.c_str()), 0);
                break;
            case FIFO:
                ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
                break;
            case DIRECTORY:
                ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
                break;
            }
        }
        std::string written;
        // written receives the name actually created, which may differ from the one asked for.
        WrittenFile log = createRestoreLog(stem + ".log", written);
        ASSERT_TRUE(log.isOpen());
        log.write("new\n");
        EXPECT_TRUE(log.close());
        EXPECT_EQ(written, stem + c.written);
        EXPECT_EQ(readWhole(written), "new\n");
        struct stat st;
        ASSERT_EQ(stat(written.c_str(), &st), 0);
        // Only the owner may read or write the log.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(readWhole(victim), "keep");
        // The dangling link points at "made"; creating the log through it would bring that file
        // into being.
        EXPECT_NE(stat((s.dir + "/made").c_str(), &st), 0) << "no file made through a link";
        for (std::size_t i = 0; i < c.taken.size(); ++i) {
            if (c.taken[i] == PLAIN) {
                EXPECT_EQ(
                    readWhole(i == 0 ? stem + ".log" : stem + "_" + std::to_string(i) + ".log"),
                    "earlier");
            }
        }
    }
    backinttest::removeTree(s.dir + "/logs");

    // No log where the directory fails: the name that could not be made, and why.
    backinttest::writeWhole(s.dir + "/plain", "");
    // On failure, written still names the path tried and error gets the errno; an empty path gives
    // error 0.
    struct Failure {
        std::string path;
        int error;
    } failures[] = {
        {s.dir + "/missing/dorvan_1.log", ENOENT},
        {s.dir + "/plain/dorvan_1.log", ENOTDIR},
        {"", 0}, // no log directory
    };
    for (const Failure& f : failures) {
        std::string written;
        int error = -1;
        EXPECT_FALSE(createRestoreLog(f.path, written, &error).isOpen()) << f.path;
        EXPECT_EQ(written, f.path);
        EXPECT_EQ(error, f.error) << f.path;
    }

    // Every numbered name taken (another user can plant them for the coming
    // seconds): a name nobody could foresee beside them, still the owner's
    // alone whatever the umask, and closed on exec like every descriptor.
    mkdir((s.dir + "/full").c_str(), 0700);
    // stem.log and _1 through _999 make 1000 taken names, so every numbered suffix is used up.
    backinttest::writeWhole(s.dir + "/full/dorvan_1.log", "");
    for (int i = 1; i < 1000; ++i)
        backinttest::writeWhole(s.dir + "/full/dorvan_1_" + std::to_string(i) + ".log", "");
    std::string written;
    int error = -1;
    // umask 0 shows that the 0600 mode is set by the creation itself and not by the process mask.
    mode_t mask = umask(0);
    WrittenFile log = createRestoreLog(s.dir + "/full/dorvan_1.log", written, &error);
    umask(mask);
    ASSERT_TRUE(log.isOpen());
    EXPECT_EQ(error, 0);
    // Past the numbered names, a random six-character suffix is used.
    EXPECT_TRUE(
        std::regex_match(written, std::regex(s.dir + "/full/dorvan_1_[A-Za-z0-9]{6}\\.log")))
        << written;
    // The log's descriptor must carry FD_CLOEXEC so a BACKINT child never inherits it.
    EXPECT_NE(fcntl(fileno(log.get()), F_GETFD) & FD_CLOEXEC, 0);
    log.write("new\n");
    EXPECT_TRUE(log.close());
    EXPECT_EQ(readWhole(written), "new\n");
    struct stat st;
    ASSERT_EQ(stat(written.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // 1000 planted names plus the new log; none was replaced.
    EXPECT_EQ(entries(s.dir + "/full").size(), 1001u);
}

// Without createDirs, the target is cut just after the new SID: "/oracle/QAS/sapdata1/a b.dbf"
// goes to "/oracle/PRD". With createDirs it is the file's directory with the SID replaced:
// "/oracle/PRD/sapdata1". A SID followed by "_x" still counts, giving "/oracle/PRD_x".
// "/xQASy/QAS/f" is skipped even though a later component is QAS, because its first occurrence is
// inside a word.
TEST(RedirectedRestore, TargetRules) {
    struct Case {
        const char* name;
        bool createDirs;
        bool restore;
        const char* target;
    } cases[] = {
        // the OLD SID as a path component: rewritten, cut after the new SID
        // unless directories are created
        {"/oracle/QAS/sapdata1/a b.dbf", false, true, "/oracle/PRD"},
        {"/oracle/QAS/sapdata1/a b.dbf", true, true, "/oracle/PRD/sapdata1"},
        {"/oracle/QAS_x/f.dbf", false, true, "/oracle/PRD"},
        {"/oracle/QAS_x/f.dbf", true, true, "/oracle/PRD_x"},
        {"QAS/f", false, true, "PRD"},
        // skipped: inside a longer word (it would go one level up into the
        // source tree, "/db/" here), and the first place decides
        {"/db/dataQAS1/f.dbf", false, false, ""},
        {"/db/dataQAS1/f.dbf", true, false, ""},
        {"/xQASy/QAS/f", false, false, ""},
        // skipped: no OLD SID, other case, no target, or back to its own directory
        {"/db/nosid/f.dbf", false, false, ""},
        {"/oracle/qas/f.dbf", false, false, ""},
        {"/oracle/Q-A-S/f.dbf", false, false, ""},
        {"QASfile", false, false, ""},
        {"/dataQAS1", false, false, ""},
        {"/data/QAS.dbf", false, false, ""},
        {"/data/QAS.dbf", true, false, ""},
    };
    for (const Case& c : cases) {
        CloneTarget t = cloneTarget(c.name, "QAS", "PRD", c.createDirs);
        EXPECT_EQ(t.restore, c.restore) << c.name;
        EXPECT_EQ(t.target, c.target) << c.name;
    }
    // "QA" does not match the component "QAS", and an empty OLD SID matches nothing.
    EXPECT_FALSE(cloneTarget("/oracle/QAS/f", "QA", "PRD", false).restore)
        << "a partial OLD SID matches nothing";
    EXPECT_FALSE(cloneTarget("/oracle/QAS/f", "", "PRD", false).restore);
}

TEST(RedirectedRestore, DirectoriesAreMadeWithoutAShell) {
    Scratch s;
    // The path holds a command substitution and quotes; nothingRan checks afterwards that none of
    // it was executed.
    std::string target = s.dir + "/new $(touch PWNED) 'q'/PRD/sapdata1/";
    EXPECT_EQ(makeTargetDirectories(target), 0);
    EXPECT_TRUE(isRestoreTargetDirectory((s.dir + "/new $(touch PWNED) 'q'/PRD/sapdata1").c_str()));
    // Making the same tree again returns 0, not an error.
    EXPECT_EQ(makeTargetDirectories(target), 0) << "existing directories are fine";
    EXPECT_TRUE(s.nothingRan());
    backinttest::writeWhole(s.dir + "/plain", "x");
    // A plain file on the path makes the call fail with -1.
    EXPECT_EQ(makeTargetDirectories(s.dir + "/plain/sub"), -1);
    EXPECT_FALSE(isRestoreTargetDirectory((s.dir + "/plain").c_str())) << "a file is no target";
}

// A shared directory on the way to a target: a link that another user put
// there is not followed, one of this user's (or root's) is.
TEST(RedirectedRestore, DirectoriesAreMadeThroughNoLinkOfAnotherUser) {
    // Only root can give the planted link to another owner (uid 4242) with lchown.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    Scratch s;
    const std::string shared = s.dir + "/shared", elsewhere = s.dir + "/elsewhere";
    // Mode 01777 makes a world-writable sticky directory, where another user can place a link.
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), (shared + "/planted").c_str()), 0);
    ASSERT_EQ(lchown((shared + "/planted").c_str(), 4242, 4242), 0);
    // The other user's link is refused with -1, and nothing appears under elsewhere.
    EXPECT_EQ(makeTargetDirectories(shared + "/planted/PRD/sapdata1"), -1);
    struct stat st;
    EXPECT_NE(lstat((elsewhere + "/PRD").c_str(), &st), 0) << "created through the link";

    // A link owned by the running user (root here) is followed, and the tree is made in elsewhere.
    ASSERT_EQ(symlink(elsewhere.c_str(), (shared + "/mine").c_str()), 0);
    EXPECT_EQ(makeTargetDirectories(shared + "/mine/PRD/sapdata1"), 0);
    EXPECT_TRUE(isRestoreTargetDirectory((elsewhere + "/PRD/sapdata1").c_str()));
}

const char* const OLD = "QASBKPA0MITVFG1S";
const char* const NEW = "QASBKPA0MIVIYSJK";

// Standard input replaced by a pipe holding `text` (the ENTER presses).
class StdinFeed {
public:
    // The text is written into the pipe before anything reads it, so it must fit in the pipe
    // buffer; the texts used here are a few line feeds. With keepOpen the write end stays open, so
    // a read after the text blocks instead of seeing end of file.
    explicit StdinFeed(const std::string& text, bool keepOpen = false) {
        mSaved = dup(STDIN_FILENO);
        int fds[2];
        if (pipe(fds) != 0)
            std::abort();
        if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::abort();
        if (keepOpen)
            mWriter = fds[1];
        else
            close(fds[1]);
        // The read end replaces descriptor 0; the saved copy is put back by the destructor.
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
    }
    ~StdinFeed() {
        dup2(mSaved, STDIN_FILENO);
        close(mSaved);
        if (mWriter >= 0)
            close(mWriter);
    }

private:
    int mSaved = -1;
    int mWriter = -1;
};

// The plain terminal of a run as a record: what was printed, the notices and
// the ENTER waits, which return at once.
class RecordingConsole : public RestoreConsole {
public:
    void print(const std::string& text) override { shown += text; }
    // The marker records in the output where each wait fell, so the order of text and waits can be
    // checked.
    void waitForEnter() override {
        ++waits;
        shown += "<ENTER>";
    }
    void notice(const std::string& text) override { notices.push_back(text); }

    std::string shown;
    std::vector<std::string> notices;
    int waits = 0;
};

// The same, noting at each notice whether a child process (the BACKINT
// executable) had been started: the notice must come before the run.
class NoticeWatch : public RecordingConsole {
public:
    void notice(const std::string& text) override {
        RecordingConsole::notice(text);
        siginfo_t info{};
        // WNOWAIT: the run's own wait still finds its child.
        bool child = waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
        childAtNotice.push_back(child);
    }

    std::vector<bool> childAtNotice;
};

// The clock of the log names fixed for one test, so it knows the names a run
// will try.
class FixedLogClock {
public:
    FixedLogClock() {
        // A fixed time makes logTimestamp return the same stamp in the test as in the run.
        setLogClock(+[]() -> std::time_t { return 1741000000; });
    }
    // nullptr gives the log names back the real clock.
    ~FixedLogClock() { setLogClock(nullptr); }
};

// The program's plain terminal for the waits, with nothing printed.
class QuietConsole : public RestoreConsole {
public:
    // Only printing is silenced; waits and notices keep RestoreConsole's behaviour, so ENTER waits
    // read standard input.
    void print(const std::string&) override {}
};

class Restore : public ::testing::Test {
protected:
    // The target name holds a space, quotes and a command substitution, so any shell use of it
    // would show.
    void SetUp() override {
        origin = s.dir + "/oracle/QAS";
        mkdir((s.dir + "/oracle").c_str(), 0700);
        mkdir(origin.c_str(), 0700);
        mkdir((origin + "/sapdata1").c_str(), 0700);
        logs = s.dir + "/logs";
        mkdir(logs.c_str(), 0700);
        target = s.dir + "/target dir 'x' $(touch PWNED)";
        mkdir(target.c_str(), 0700);
        logDirectory = logs;
        logDirectoryGiven = true;

        // A file name with an escape sequence, a command substitution and quotes, to check that
        // raw bytes reach BACKINT and sanitised text reaches the terminal.
        hostile = origin + "/sapdata1/esc\x1b[2J $(touch PWNED) 'q'.dbf";
        // OLD holds three files and NEW two; shared.dbf is in both. NEW's /elsewhere file has no
        // OLD SID in its path. Every file of both BIDs is marked, five in all.
        s.addBackup(OLD, "1 level0");
        s.addFile(OLD, 1, origin + "/sapdata1/a b.dbf", "\t2026-06-30", "old a b");
        s.addFile(OLD, 2, origin + "/sapdata1/shared.dbf", "\t2026-06-30", "old shared");
        s.addFile(OLD, 3, hostile, "\t2026-06-30", "hostile");
        s.addBackup(NEW, "2 level1");
        s.addFile(NEW, 1, origin + "/sapdata1/shared.dbf", " 2026-07-01 23:59:59", "new shared");
        s.addFile(NEW, 2, "/elsewhere/notQ-A-S/x.dbf", " 2026-07-01 23:59:59", "x");
        getBID(&list);
        for (BIDNode* b = list; b; b = b->next) {
            getFilesForBID(b);
            markAllFiles(b);
        }
    }
    void TearDown() override { freeBIDList(list); }

    std::string logText() const {
        auto names = entries(logs);
        // Exactly one log is expected; otherwise the count is returned, so a failed comparison
        // shows how many there were.
        return names.size() == 1 ? readWhole(logs + "/" + names[0])
                                 : "(" + std::to_string(names.size()) + " logs)";
    }
    // A restore of every marked file to the target, each of the four
    // confirmed; its debug lines.
    std::string restoreCapturingDebug(RecordingConsole& console) {
        // With debug on, the run writes lines such as "Logfilename: '...'" to stderr, which is
        // captured and returned.
        debugEnabled = true;
        testing::internal::CaptureStderr();
        EXPECT_EQ(restoreFilesForBID(list, target.c_str(), console), 4);
        std::string debug = testing::internal::GetCapturedStderr();
        debugEnabled = false;
        return debug;
    }
    // Every marked file's name and BID, in list order.
    void collect(std::vector<const char*>& names, std::vector<BIDNode*>& bids) {
        // Keeps names and BIDs in step, in the index order runclone takes them.
        for (BIDNode* b = list; b; b = b->next)
            for (FileNode* f = b->files; f; f = f->next) {
                names.push_back(f->name);
                bids.push_back(b);
            }
    }

    Scratch s;
    std::string origin, logs, target, hostile;
    BIDNode* list = nullptr;
};

TEST_F(Restore, MarkedFilesArriveDuplicatesAreSkippedAndConfirmedOnesUnmarked) {
    // The store has no file under /elsewhere: unmark it so every request is met.
    setFileMark(list->next, list->next->lastFile, false);
    ASSERT_EQ(countMarkedInList(list), 4);
    RecordingConsole console;
    int restored = restoreFilesForBID(list, target.c_str(), console);
    // shared.dbf is marked in both BIDs: OLD's copy, met first in the list, is restored and NEW's
    // is skipped, so 3 of 4 are restored.
    EXPECT_EQ(restored, 3);
    EXPECT_EQ(readWhole(target + "/a b.dbf"), "old a b");
    EXPECT_EQ(readWhole(target + "/shared.dbf"), "old shared")
        << "the name met first (earlier BID) wins";
    EXPECT_EQ(readWhole(target + "/esc\x1b[2J $(touch PWNED) 'q'.dbf"), "hostile")
        << "raw bytes in the request";

    EXPECT_EQ(countMarkedFiles(list), 0) << "confirmed files unmarked";
    EXPECT_EQ(countMarkedFiles(list->next), 1) << "the skipped duplicate stays marked";
    EXPECT_EQ(countMarkedFileList(list->next->files), 1);

    const std::string& shown = console.shown;
    // The skip report must start at offset 1 of the output, before any #RESTORED line. It names
    // the NEW copy and is followed by the skip count, the prompt and the first wait.
    EXPECT_EQ(shown.find("\nSkipping file (there is a NEWER ONE marked):\n" + std::string(NEW) +
                         " " + origin + "/sapdata1/shared.dbf\n" +
                         ZELO_MSG(ZELO_SKIPPING_FILES, 1) + ZELO_MSG(ZELO_PRESS_ENTER) + "<ENTER>"),
              1u)
        << shown;
    // The escape byte is shown as "^[" and never sent raw.
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << "no escape sequence reaches the terminal";
    EXPECT_NE(shown.find("esc^[[2J"), std::string::npos);
    EXPECT_EQ(console.waits, 2) << "before the run (skipped files) and after it";
    // The output ends with the prompt and the final wait; 7 is the length of "<ENTER>".
    EXPECT_EQ(shown.substr(shown.size() - ZELO_MSG(ZELO_PRESS_ENTER).size() - 7),
              ZELO_MSG(ZELO_PRESS_ENTER) + "<ENTER>");

    std::string log = logText();
    // The log keeps raw names, the escape byte included, one #RESTORED line per restored file in
    // request order.
    EXPECT_EQ(log, "#RESTORED " + std::string(OLD) + " " + origin + "/sapdata1/a b.dbf\n" +
                       "#RESTORED " + OLD + " " + origin + "/sapdata1/shared.dbf\n" + "#RESTORED " +
                       OLD + " " + hostile + "\n");
    EXPECT_NE(shown.find("#RESTORED " + std::string(OLD) + " " + origin + "/sapdata1/a b.dbf\n"),
              std::string::npos);

    auto calls = s.calls();
    ASSERT_FALSE(calls.empty());
    // The call has six arguments with the profile second and "restore" fourth, in the same layout
    // as the whole-backup call checked further down.
    const auto& args = calls.back().args;
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[1], s.profile);
    EXPECT_EQ(args[3], "restore");
    EXPECT_TRUE(entries(s.tmp).empty()) << "request file and its directory removed";
    EXPECT_TRUE(s.nothingRan());
}

TEST_F(Restore, DefaultPlaceAndRefusedTargets) {
    for (BIDNode* b = list; b; b = b->next)
        unmarkAllFiles(b);
    setFileMark(list, list->files, true); // "a b.dbf" to its own place
    RecordingConsole console;
    // A missing target, a plain file and a null list each return -1 before any output.
    EXPECT_EQ(restoreFilesForBID(list, (s.dir + "/missing").c_str(), console), -1);
    backinttest::writeWhole(s.dir + "/plain", "");
    EXPECT_EQ(restoreFilesForBID(list, (s.dir + "/plain").c_str(), console), -1)
        << "a target must be a directory";
    EXPECT_EQ(restoreFilesForBID(nullptr, " ", console), -1);
    EXPECT_EQ(console.shown, "") << "refused before anything ran";
    // A single-space target restores the file to its original place.
    EXPECT_EQ(restoreFilesForBID(list, " ", console), 1);
    EXPECT_EQ(readWhole(origin + "/sapdata1/a b.dbf"), "old a b");
    EXPECT_TRUE(entries(s.tmp).empty());
}

TEST_F(Restore, WithoutLogDirectoryOrSAPDATA_HOMETheUserIsToldAndNoLogIsWritten) {
    // Neither logDirectory nor SAPDATA_HOME leaves the run without a log path; it still restores,
    // and says so in exactly one notice.
    logDirectoryGiven = false;
    logDirectory.clear();
    unsetenv("SAPDATA_HOME");
    RecordingConsole console;
    int restored = restoreFilesForBID(list, target.c_str(), console);
    EXPECT_EQ(restored, 4) << "with a target directory every file has a place";
    EXPECT_EQ(console.notices,
              std::vector<std::string>{"SAPDATA_HOME has not been set, please set this variable. "
                                       "No log file shall be created"});
    EXPECT_TRUE(entries(logs).empty());
}

// The log's name is predictable: a file that stands there already (an
// earlier run in the same second, or one planted in a shared directory) is
// never opened; the run writes a new file beside it and says which.
TEST_F(Restore, ALogNeverReplacesOrFollowsWhatIsAtItsName) {
    std::string victim = s.dir + "/victim";
    backinttest::writeWhole(victim, "keep");
    // The run may start in this second or the next, so both stems get a link to the victim at .log
    // and an earlier file at _1.log.
    std::string stamp = logTimestamp();
    // The current second and the next one: a link and a file at each.
    std::vector<std::string> planted;
    for (int i = 0; i < 2; ++i) {
        std::string stem = logs + "/dorvan_" + std::to_string(std::stoll(stamp) + i);
        ASSERT_EQ(symlink(victim.c_str(), (stem + ".log").c_str()), 0);
        backinttest::writeWhole(stem + "_1.log", "earlier run");
        planted.push_back(stem);
    }
    RecordingConsole console;
    std::string debug = restoreCapturingDebug(console);
    EXPECT_EQ(readWhole(victim), "keep");
    std::string written;
    for (const std::string& stem : planted) {
        EXPECT_EQ(readWhole(stem + "_1.log"), "earlier run");
        // The run's log can only be _2.log of one of the two stems.
        if (access((stem + "_2.log").c_str(), F_OK) == 0)
            written = stem + "_2.log";
    }
    ASSERT_FALSE(written.empty()) << "the log beside the taken names";
    // Four planted names plus the one new log.
    EXPECT_EQ(entries(logs).size(), 5u);
    EXPECT_NE(readWhole(written).find("#RESTORED " + std::string(OLD) + " "), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(written.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "other users do not read what was restored";
    // The debug output names the log actually written, not the one first tried.
    EXPECT_NE(debug.find("Logfilename: '" + written + "'\n"), std::string::npos) << debug;
}

// On SAP HANA without SAP_RETRIEVAL_PATH the logs go to /tmp, where another
// user can plant every numbered name of the coming seconds: the run still
// gets its log, under a name nobody could foresee, and says which.
TEST_F(Restore, EveryNumberedLogNameTakenStillGivesTheRunItsLog) {
    FixedLogClock clock;
    // With the clock fixed, this stem is exactly the one the run will try.
    const std::string stem = logs + "/dorvan_" + logTimestamp();
    backinttest::writeWhole(stem + ".log", "planted");
    for (int i = 1; i < 1000; ++i)
        backinttest::writeWhole(stem + "_" + std::to_string(i) + ".log", "planted");
    RecordingConsole console;
    std::string debug = restoreCapturingDebug(console);
    // A log was still made, so the user gets no notice.
    EXPECT_TRUE(console.notices.empty());
    std::vector<std::string> made;
    for (const std::string& name : entries(logs))
        if (readWhole(logs + "/" + name) != "planted")
            made.push_back(logs + "/" + name);
    ASSERT_EQ(made.size(), 1u) << "one log beside the planted names";
    EXPECT_TRUE(std::regex_match(made[0], std::regex(stem + "_[A-Za-z0-9]{6}\\.log"))) << made[0];
    EXPECT_NE(readWhole(made[0]).find("#RESTORED " + std::string(OLD) + " "), std::string::npos);
    EXPECT_NE(debug.find("Logfilename: '" + made[0] + "'\n"), std::string::npos) << debug;
}

// A run without a log is announced before the executable starts, whatever
// the reason and whichever restore it is; the run itself goes on.
TEST_F(Restore, ARunWithoutALogIsAnnouncedBeforeTheExecutableStarts) {
    FixedLogClock clock;
    const std::string stamp = logTimestamp();
    backinttest::writeWhole(s.dir + "/plain", "");
    unsetenv("SAPDATA_HOME");
    // The expected notice quotes the log name that could not be made and strerror of the reason.
    auto cannot = [&](const char* dir, int error) {
        return "Restore log " + s.dir + dir + "/dorvan_" + stamp +
               ".log could not be created: " + std::strerror(error) +
               ". No log file shall be created";
    };
    enum Flow { PLAIN, REDIRECTED, WHOLE_BACKUP };
    struct Row {
        const char* name;
        Flow flow;
        const char* logDirectory; // below the scratch directory; nullptr: none given
        std::string notice;
    } rows[] = {
        {"plain, a file on the log directory's path", PLAIN, "/plain/logs",
         cannot("/plain/logs", ENOTDIR)},
        {"plain, a missing log directory", PLAIN, "/missing", cannot("/missing", ENOENT)},
        {"redirected, a file on the log directory's path", REDIRECTED, "/plain/logs",
         cannot("/plain/logs", ENOTDIR)},
        {"whole backup, a missing log directory", WHOLE_BACKUP, "/missing",
         cannot("/missing", ENOENT)},
        {"whole backup, neither a log directory nor SAPDATA_HOME", WHOLE_BACKUP, nullptr,
         "SAPDATA_HOME has not been set, please set this variable. No log file shall be "
         "created"},
    };
    std::vector<const char*> names;
    std::vector<BIDNode*> bids;
    collect(names, bids);
    // runclone takes the owners as const BIDNode*, so the array is copied to that type.
    std::vector<const BIDNode*> owners(bids.begin(), bids.end());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row marks every file again, because the previous row's run unmarked what it
        // confirmed.
        for (BIDNode* b = list; b; b = b->next)
            markAllFiles(b);
        logDirectoryGiven = r.logDirectory != nullptr;
        logDirectory = r.logDirectory ? s.dir + r.logDirectory : std::string();
        std::size_t before = s.recordedCalls();
        NoticeWatch console;
        int restored = 0;
        switch (r.flow) {
        case PLAIN:
            restored = restoreFilesForBID(list, target.c_str(), console);
            break;
        case REDIRECTED:
            restored =
                runclone("QAS", "PRD", true, names.data(), owners.data(), names.size(), console);
            break;
        case WHOLE_BACKUP:
            restored = restoreWholeBackup(OLD, console);
            break;
        }
        EXPECT_EQ(console.notices, std::vector<std::string>{r.notice});
        // Exactly one notice, given while the process had no child, so the user is told before
        // BACKINT starts.
        EXPECT_EQ(console.childAtNotice, std::vector<bool>{false}) << "told after the run began";
        // The run still made its one BACKINT call although it had no log.
        EXPECT_EQ(s.recordedCalls(), before + 1) << "the run went on";
        EXPECT_GT(restored, 0);
    }
    // Every row pointed the log elsewhere or nowhere, so the fixture's log directory stays empty.
    EXPECT_TRUE(entries(logs).empty());
}

TEST_F(Restore, RedirectedRestoreCreatesDirectoriesAndSkipsNamesWithoutTheOldSID) {
    // A name with the OLD SID only inside a longer word would have gone one
    // level up into the source tree.
    std::string inWord = s.dir + "/db/dataQAS1/f.dbf";
    // This file is added to NEW and reloaded. /db/f.dbf holds "keep" so a write one level up into
    // /db would show.
    s.addFile(NEW, 3, inWord, " 2026-07-01 23:59:59", "in a word");
    mkdir((s.dir + "/db").c_str(), 0700);
    backinttest::writeWhole(s.dir + "/db/f.dbf", "keep");
    getFilesForBID(list->next);
    markAllFiles(list->next);
    std::vector<const char*> names;
    std::vector<BIDNode*> bids;
    collect(names, bids);
    RecordingConsole console;
    // runclone gets every marked name, including both shared.dbf copies and the two names that
    // will be skipped.
    int restored = runclone("QAS", "PRD", true, names.data(), bids.data(), names.size(), console);
    // shared.dbf goes twice (names are not checked here): the later one wins.
    EXPECT_EQ(restored, 4);
    std::string prd = s.dir + "/oracle/PRD/sapdata1";
    EXPECT_EQ(readWhole(prd + "/a b.dbf"), "old a b");
    EXPECT_EQ(readWhole(prd + "/shared.dbf"), "new shared");
    EXPECT_EQ(readWhole(origin + "/sapdata1/a b.dbf"), "") << "the source system is untouched";
    EXPECT_EQ(readWhole(s.dir + "/db/f.dbf"), "keep");

    std::string log = logText();
    for (const std::string& name : {std::string("/elsewhere/notQ-A-S/x.dbf"), inWord}) {
        std::string skipped = "#SKIPPED " + std::string(NEW) + " " + name;
        EXPECT_NE(console.shown.find(skipped), std::string::npos) << name;
        EXPECT_NE(log.find(skipped), std::string::npos) << name;
    }
    // The #SKIPPED lines come first in the log.
    EXPECT_EQ(log.rfind("#SKIPPED ", 0), 0u) << log;
    auto calls = s.calls();
    ASSERT_FALSE(calls.empty());
    // The redirected run is the one that sets this variable for the BACKINT call.
    EXPECT_EQ(calls.back().env, (std::vector<std::string>{"VMOR_DONT_RESTORE_FILE_ATTRIBS=1"}));
    EXPECT_TRUE(entries(s.tmp).empty());
    EXPECT_TRUE(s.nothingRan());
}

TEST_F(Restore, ARedirectedRequestCutByAFullDiskRunsNothing) {
    // Each name is long, so the request is larger than the file-size limit.
    std::vector<std::string> longNames;
    // Eight names of about 900 bytes each make a request file of over 7 KiB, past the 4096-byte
    // file size limit set below.
    for (int i = 0; i < 8; ++i)
        longNames.push_back(origin + "/sapdata1/" + std::string(900, 'a' + i) + ".dbf");
    std::vector<const char*> names;
    std::vector<BIDNode*> bids;
    for (const std::string& name : longNames) {
        names.push_back(name.c_str());
        bids.push_back(list);
    }
    std::size_t callsBefore = s.recordedCalls();
    // Inside the EXPECT_EXIT child, ignoring SIGXFSZ makes the oversized write fail with "File too
    // large" instead of killing the process. The limit stays out of the test process.
    EXPECT_EXIT(
        {
            // A disk that holds only 4 KiB more of any file written now.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = 4096;
            setrlimit(RLIMIT_FSIZE, &limit);
            RecordingConsole console;
            int restored =
                runclone("QAS", "PRD", false, names.data(), bids.data(), names.size(), console);
            bool told = console.shown.find("The restore request could not be written (File too "
                                           "large); nothing was restored.\n") == 0;
            std::exit(restored == 0 && told && console.waits == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // The cut request never reached BACKINT, and its temporary files were removed.
    EXPECT_EQ(s.recordedCalls(), callsBefore) << "the cut request was not run";
    EXPECT_TRUE(entries(s.tmp).empty());
}

TEST_F(Restore, OverlongOutputLinesAreShownCutWithAMark) {
    // The profile makes the run print an #INFO line of 5000 'y's.
    s.writeProfile("SIM_LONG_LINE 5000\n");
    RecordingConsole console;
    int restored = restoreFilesForBID(list, target.c_str(), console);
    EXPECT_EQ(restored, 4) << "with a target directory every file has a place";
    EXPECT_NE(logText().find("\n#INFO " + std::string(5000, 'y') + "\n"), std::string::npos)
        << "lines up to 16 MiB are shown and logged whole";

    // One byte past the limit: the first 16 MiB and the mark.
    for (BIDNode* b = list; b; b = b->next)
        markAllFiles(b);
    // "#INFO " plus MAX_LINE - 5 bytes makes a line of MAX_LINE + 1. It is cut to MAX_LINE bytes,
    // "#INFO " and MAX_LINE - 6 'y's, and then "[...]" is added.
    s.writeProfile("SIM_LONG_LINE " + std::to_string(LineReader::MAX_LINE - 5) + "\n");
    RecordingConsole cut;
    EXPECT_EQ(restoreFilesForBID(list, target.c_str(), cut), 4);
    std::string expected = "#INFO " + std::string(LineReader::MAX_LINE - 6, 'y') + "[...]\n";
    EXPECT_NE(cut.shown.find(expected), std::string::npos);
}

TEST_F(Restore, BackintErrorOutputIsShownVisibleAfterTheRun) {
    // BACKINT writes an escape sequence to its standard error.
    s.writeProfile("SIM_STDERR tape \x1b[5m busy\n");
    RecordingConsole console;
    restoreFilesForBID(list, target.c_str(), console);
    std::size_t errors = console.shown.find("tape ^[[5m busy\n");
    ASSERT_NE(errors, std::string::npos) << console.shown;
    // The error text appears after the last #RESTORED line, with its escape shown as "^[".
    EXPECT_GT(errors, console.shown.rfind("#RESTORED")) << "after the output lines";
    EXPECT_EQ(logText().find("tape"), std::string::npos) << "the log keeps the output only";
}

TEST_F(Restore, WholeBackupRestoreRestoresEveryFileByItsBID) {
    RecordingConsole console;
    // A whole-backup restore asks by BID alone, so all three OLD files come back and NEW's marks
    // play no part.
    EXPECT_EQ(restoreWholeBackup(OLD, console), 3);
    EXPECT_EQ(readWhole(origin + "/sapdata1/a b.dbf"), "old a b");
    EXPECT_EQ(readWhole(origin + "/sapdata1/shared.dbf"), "old shared");
    EXPECT_EQ(console.waits, 1);
    EXPECT_NE(
        logText().find("#RESTORED " + std::string(OLD) + " " + origin + "/sapdata1/a b.dbf\n"),
        std::string::npos);
    auto calls = s.calls();
    ASSERT_FALSE(calls.empty());
    // The arguments name the BID with -b and no request file.
    EXPECT_EQ(calls.back().args,
              (std::vector<std::string>{"-p", s.profile, "-f", "restore", "-b", OLD}));
    EXPECT_TRUE(entries(s.tmp).empty());
}

TEST_F(Restore, CtrlCDuringThePipeReadStopsTheRunAndLeavesNothingBehind) {
    // The slow profile keeps BACKINT running while the program reads its output.
    s.writeProfile("SIM_SLOW_MS 3000\n");
    std::size_t calls = s.recordedCalls();
    // Inside the EXPECT_EXIT child, standard input holds ENTER presses, and an interrupt is raised
    // once a call is recorded and the program waits in read on a descriptor other than standard
    // input. The run must end with code 2.
    EXPECT_EXIT(
        {
            StdinFeed enter("\n\n\n");
            // The run is on (recorded) and the program reads its output.
            backinttest::interruptWhenWaiting([&] { return s.recordedCalls() > calls; }, SYS_read,
                                              backinttest::NOT_STANDARD_INPUT);
            QuietConsole console;
            auto end = endOf([&] { restoreFilesForBID(list, target.c_str(), console); });
            std::exit(end ? end->code() : 1);
        },
        testing::ExitedWithCode(2), "");
    // After the interrupt, the temporary directory is empty and the one recorded BACKINT process
    // ends within 2000.
    EXPECT_TRUE(entries(s.tmp).empty());
    auto all = s.calls();
    ASSERT_EQ(all.size(), calls + 1);
    EXPECT_TRUE(endsWithin(all.back().pid, 2000)) << "the BACKINT run was stopped";
}

TEST_F(Restore, CtrlCDuringTheEnterWaitLeavesNothingBehind) {
    std::size_t calls = s.recordedCalls();
    // The single ENTER is used by the wait before the run, held for the skipped duplicate. The
    // write end stays open, so the wait after the run blocks in read on standard input, where the
    // interrupt lands.
    EXPECT_EXIT(
        {
            // One ENTER for the wait before the run (a name is skipped); the
            // wait after the run gets none.
            StdinFeed enter("\n", true);
            backinttest::interruptWhenWaiting([&] { return s.recordedCalls() > calls; }, SYS_read,
                                              STDIN_FILENO);
            QuietConsole console;
            auto end = endOf([&] { restoreFilesForBID(list, target.c_str(), console); });
            std::exit(end ? end->code() : 1);
        },
        testing::ExitedWithCode(2), "");
    EXPECT_EQ(s.recordedCalls(), calls + 1);
    // The file is in the target, so the run was over when the interrupt came during the final
    // wait.
    EXPECT_EQ(readWhole(target + "/a b.dbf"), "old a b") << "the run had ended";
    EXPECT_TRUE(entries(s.tmp).empty());
}

} // namespace
