#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "browser/app.h"
#include "browser/rnv_int.h"
#include "tests/browser/backint_fixture.h"

using backinttest::entries;
using backinttest::readWhole;
using backinttest::runsWithin;
using backinttest::Scratch;

namespace {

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
    std::string stamp = logTimestamp();
    EXPECT_EQ(stamp.size(), 14u);
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos);
}

TEST(RedirectedRestore, TargetRules) {
    struct Case {
        const char* name;
        bool createDirs;
        bool restore;
        const char* target;
        bool createDirsAfter;
    } cases[] = {
        // the OLD SID as a path component: rewritten, cut after the new SID
        // unless directories are created
        {"/oracle/QAS/sapdata1/a b.dbf", false, true, "/oracle/PRD", false},
        {"/oracle/QAS/sapdata1/a b.dbf", true, true, "/oracle/PRD/sapdata1", true},
        {"/oracle/QAS_x/f.dbf", false, true, "/oracle/PRD", false},
        {"/oracle/QAS_x/f.dbf", true, true, "/oracle/PRD_x", true},
        {"QAS/f", false, true, "PRD", false},
        // inside a word: nothing replaced, the directory above, directories on
        {"/db/dataQAS1/f.dbf", false, true, "/db/", true},
        {"/xQASy/QAS/f", false, true, "/xQASy/", true}, // the first place counts
        // skipped: no OLD SID, other case, no target, or back to its own directory
        {"/db/nosid/f.dbf", false, false, "", false},
        {"/oracle/qas/f.dbf", false, false, "", false},
        {"/oracle/Q-A-S/f.dbf", false, false, "", false},
        {"QASfile", false, false, "", false},
        {"/dataQAS1", false, false, "", false},
        {"/data/QAS.dbf", false, false, "", false},
        {"/data/QAS.dbf", true, false, "", true},
    };
    for (const Case& c : cases) {
        bool createDirs = c.createDirs;
        CloneTarget t = cloneTarget(c.name, "QAS", "PRD", createDirs);
        EXPECT_EQ(t.restore, c.restore) << c.name;
        EXPECT_EQ(t.target, c.target) << c.name;
        EXPECT_EQ(createDirs, c.createDirsAfter) << c.name;
    }
    bool createDirs = false;
    EXPECT_FALSE(cloneTarget("/oracle/QAS/f", "QA", "PRD", createDirs).restore)
        << "a partial OLD SID matches nothing";
    EXPECT_FALSE(cloneTarget("/oracle/QAS/f", "", "PRD", createDirs).restore);
}

TEST(RedirectedRestore, DirectoriesAreMadeWithoutAShell) {
    Scratch s;
    std::string target = s.dir + "/new $(touch PWNED) 'q'/PRD/sapdata1/";
    EXPECT_EQ(makeTargetDirectories(target), 0);
    EXPECT_TRUE(isRestoreTargetDirectory((s.dir + "/new $(touch PWNED) 'q'/PRD/sapdata1").c_str()));
    EXPECT_EQ(makeTargetDirectories(target), 0) << "existing directories are fine";
    EXPECT_TRUE(s.nothingRan());
    backinttest::writeWhole(s.dir + "/plain", "x");
    EXPECT_EQ(makeTargetDirectories(s.dir + "/plain/sub"), -1);
    EXPECT_FALSE(isRestoreTargetDirectory((s.dir + "/plain").c_str())) << "a file is no target";
}

const char* const OLD = "QASBKPA0MITVFG1S";
const char* const NEW = "QASBKPA0MIVIYSJK";

// Standard input replaced by a pipe holding `text` (the ENTER presses).
class StdinFeed {
public:
    explicit StdinFeed(const std::string& text, bool keepOpen = false) {
        saved_ = dup(STDIN_FILENO);
        int fds[2];
        if (pipe(fds) != 0)
            abort();
        if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            abort();
        if (keepOpen)
            writer_ = fds[1];
        else
            close(fds[1]);
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
    }
    ~StdinFeed() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
        if (writer_ >= 0)
            close(writer_);
    }

private:
    int saved_ = -1;
    int writer_ = -1;
};

class Restore : public ::testing::Test {
protected:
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

        hostile = origin + "/sapdata1/esc\x1b[2J $(touch PWNED) 'q'.dbf";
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
        return names.size() == 1 ? readWhole(logs + "/" + names[0])
                                 : "(" + std::to_string(names.size()) + " logs)";
    }

    Scratch s;
    std::string origin, logs, target, hostile;
    BIDNode* list = nullptr;
};

TEST_F(Restore, MarkedFilesArriveDuplicatesAreSkippedAndConfirmedOnesUnmarked) {
    // The store has no file under /elsewhere: unmark it so every request is met.
    setFileMark(list->next, list->next->lastFile, false);
    ASSERT_EQ(countMarkedInList(list), 4);
    int restored;
    std::string shown;
    {
        StdinFeed enter("\n\n");
        testing::internal::CaptureStdout();
        restored = restoreFilesForBID(list, target.c_str());
        shown = testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(restored, 3);
    EXPECT_EQ(readWhole(target + "/a b.dbf"), "old a b");
    EXPECT_EQ(readWhole(target + "/shared.dbf"), "old shared")
        << "the name met first (earlier BID) wins";
    EXPECT_EQ(readWhole(target + "/esc\x1b[2J $(touch PWNED) 'q'.dbf"), "hostile")
        << "raw bytes in the request";

    EXPECT_EQ(countMarkedFiles(list), 0) << "confirmed files unmarked";
    EXPECT_EQ(countMarkedFiles(list->next), 1) << "the skipped duplicate stays marked";
    EXPECT_EQ(countMarkedFileList(list->next->files), 1);

    EXPECT_NE(shown.find("\nSkipping file (there is a NEWER ONE marked):\n" + std::string(NEW) +
                         " " + origin + "/sapdata1/shared.dbf\n"),
              std::string::npos);
    EXPECT_NE(shown.find("[12909 1][12910]"), std::string::npos);
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << "no escape sequence reaches the terminal";
    EXPECT_NE(shown.find("esc^[[2J"), std::string::npos);

    std::string log = logText();
    EXPECT_EQ(log, "#RESTORED " + std::string(OLD) + " " + origin + "/sapdata1/a b.dbf\n" +
                       "#RESTORED " + OLD + " " + origin + "/sapdata1/shared.dbf\n" + "#RESTORED " +
                       OLD + " " + hostile + "\n");
    EXPECT_NE(shown.find("#RESTORED " + std::string(OLD) + " " + origin + "/sapdata1/a b.dbf\n"),
              std::string::npos);

    auto calls = s.calls();
    ASSERT_FALSE(calls.empty());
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
    EXPECT_EQ(restoreFilesForBID(list, (s.dir + "/missing").c_str()), -1);
    backinttest::writeWhole(s.dir + "/plain", "");
    EXPECT_EQ(restoreFilesForBID(list, (s.dir + "/plain").c_str()), -1)
        << "a target must be a directory";
    EXPECT_EQ(restoreFilesForBID(nullptr, " "), -1);
    {
        StdinFeed enter("\n");
        testing::internal::CaptureStdout();
        EXPECT_EQ(restoreFilesForBID(list, " "), 1);
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(readWhole(origin + "/sapdata1/a b.dbf"), "old a b");
    EXPECT_TRUE(entries(s.tmp).empty());
}

TEST_F(Restore, WithoutLogDirectoryOrSAPDATA_HOMETheUserIsToldAndNoLogIsWritten) {
    logDirectoryGiven = false;
    logDirectory.clear();
    unsetenv("SAPDATA_HOME");
    StdinFeed enter("\n");
    testing::internal::CaptureStdout();
    int restored = restoreFilesForBID(list, target.c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(restored, 4) << "with a target directory every file has a place";
    ASSERT_EQ(standins::boxes.size(), 1u);
    EXPECT_EQ(
        standins::boxes[0],
        "SAPDATA_HOME has not been set, please set this variable. No log file shall be created");
    EXPECT_TRUE(entries(logs).empty());
}

TEST_F(Restore, ALogIsNeverWrittenThroughASymbolicLink) {
    std::string victim = s.dir + "/victim";
    backinttest::writeWhole(victim, "keep");
    std::string stamp = logTimestamp();
    // Both the current second and the next one are taken by links.
    for (int i = 0; i < 2; ++i) {
        std::string name = logs + "/dorvan_" + std::to_string(std::stoll(stamp) + i) + ".log";
        ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
    }
    StdinFeed enter("\n\n");
    testing::internal::CaptureStdout();
    restoreFilesForBID(list, target.c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readWhole(victim), "keep");
}

TEST_F(Restore, RedirectedRestoreCreatesDirectoriesAndSkipsNamesWithoutTheOldSID) {
    std::vector<const char*> names;
    std::vector<BIDNode*> bids;
    for (BIDNode* b = list; b; b = b->next)
        for (FileNode* f = b->files; f; f = f->next) {
            names.push_back(f->name);
            bids.push_back(b);
        }
    std::string shown;
    int restored;
    {
        StdinFeed enter("\n");
        testing::internal::CaptureStdout();
        restored = runclone("QAS", "PRD", true, names.data(), bids.data(), names.size());
        shown = testing::internal::GetCapturedStdout();
    }
    // shared.dbf goes twice (names are not checked here): the later one wins.
    EXPECT_EQ(restored, 4);
    std::string prd = s.dir + "/oracle/PRD/sapdata1";
    EXPECT_EQ(readWhole(prd + "/a b.dbf"), "old a b");
    EXPECT_EQ(readWhole(prd + "/shared.dbf"), "new shared");
    EXPECT_EQ(readWhole(origin + "/sapdata1/a b.dbf"), "") << "the source system is untouched";

    std::string skipped = "#SKIPPED " + std::string(NEW) + " /elsewhere/notQ-A-S/x.dbf";
    EXPECT_NE(shown.find(skipped), std::string::npos);
    std::string log = logText();
    EXPECT_EQ(log.rfind(skipped, 0), 0u) << log;
    auto calls = s.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().env, (std::vector<std::string>{"VMOR_DONT_RESTORE_FILE_ATTRIBS=1"}));
    EXPECT_TRUE(entries(s.tmp).empty());
    EXPECT_TRUE(s.nothingRan());
}

TEST_F(Restore, LongOutputLinesAreShownAndLoggedWhole) {
    s.writeProfile("SIM_LONG_LINE 5000\n");
    StdinFeed enter("\n");
    testing::internal::CaptureStdout();
    int restored = restoreFilesForBID(list, target.c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(restored, 4) << "with a target directory every file has a place";
    std::string log = logText();
    EXPECT_NE(log.find("\n#INFO " + std::string(5000, 'y') + "\n"), std::string::npos);
}

TEST_F(Restore, WholeBackupRestoreAsksThenRestoresEveryFileByItsBID) {
    standins::yesNoAnswer = 0;
    restoreQVD(NEW);
    ASSERT_EQ(standins::boxes.size(), 1u);
    EXPECT_EQ(standins::boxes[0], std::string("[12911 ") + NEW + "]");
    EXPECT_TRUE(entries(logs).empty()) << "No: nothing ran";

    standins::yesNoAnswer = 1;
    std::string shown;
    {
        StdinFeed enter("\n");
        testing::internal::CaptureStdout();
        restoreQVD(OLD);
        shown = testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(readWhole(origin + "/sapdata1/a b.dbf"), "old a b");
    EXPECT_EQ(readWhole(origin + "/sapdata1/shared.dbf"), "old shared");
    EXPECT_NE(shown.find("[12910]"), std::string::npos);
    EXPECT_NE(
        logText().find("#RESTORED " + std::string(OLD) + " " + origin + "/sapdata1/a b.dbf\n"),
        std::string::npos);
    auto calls = s.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().args,
              (std::vector<std::string>{"-p", s.profile, "-f", "restore", "-b", OLD}));
}

TEST_F(Restore, CtrlCDuringThePipeReadStopsTheRunAndLeavesNothingBehind) {
    s.writeProfile("SIM_SLOW_MS 3000\n");
    EXPECT_EXIT(
        {
            StdinFeed enter("\n\n\n");
            backinttest::interruptAtCall(s.argLog, s.calls().size() + 1);
            restoreFilesForBID(list, target.c_str());
        },
        testing::ExitedWithCode(2), "");
    EXPECT_TRUE(entries(s.tmp).empty());
    auto calls = s.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(calls.back().pid, 0);
    EXPECT_FALSE(runsWithin(calls.back().pid, 2000)) << "the BACKINT run was stopped";
}

TEST_F(Restore, CtrlCDuringTheEnterWaitLeavesNothingBehind) {
    EXPECT_EXIT(
        {
            StdinFeed enter("", true); // no ENTER ever comes
            // the run is short: the cancel finds the program waiting for ENTER
            backinttest::interruptAtCall(s.argLog, s.calls().size() + 1, 1000);
            restoreFilesForBID(list, target.c_str());
        },
        testing::ExitedWithCode(2), "");
    EXPECT_TRUE(entries(s.tmp).empty());
}

} // namespace
