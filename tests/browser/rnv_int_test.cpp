/*
 * Exercises the BACKINT interface unit: shell quoting, parsing of listing lines into BIDNode and
 * FileNode records, reading whole listings, the lookup of the BACKINT executable, command
 * building, and calls through a simulator. Parser tests feed strings or memory files straight to
 * the functions. The WithSimulator tests go through getBID, getFilesForBID, deleteBID and
 * CallBackint, which run the simulator and read its output back. Tests that change the current
 * directory or need an interrupt run in a child through EXPECT_EXIT, so the parent keeps its own
 * directory. The tests that change applicationType or debugEnabled put them back to APPTYPE_OTHER
 * and false before they finish.
 */
#include "browser/rnv_int.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "browser/rnv_process.h"
#include "browser/settings.h"
#include "tests/browser/backint_fixture.h"

using backinttest::endOf;
using backinttest::Scratch;

namespace {

// The BID most cases use. It is 16 characters long, the only length parseFileLine matches, as the
// SHORT case at the end of FileLine shows.
const char* const BID = "QASBKPA0MITVFG1S";

// A file in memory with a descriptor of its own, read like the real output
// file (fmemopen has no descriptor).
FILE* memoryFile(const std::string& text) {
    // memfd_create gives the memory file a real descriptor, so tests can rewind it with
    // lseek(fileno(f)) between readers. The text is written, flushed down to the descriptor, and
    // the descriptor rewound, so the reader starts at the first byte.
    int fd = memfd_create("listing", MFD_CLOEXEC);
    FILE* f = fdopen(fd, "w+");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
    lseek(fd, 0, SEEK_SET);
    return f;
}

// Each value is wrapped in single quotes, and every quote inside becomes '\'' (close, escaped
// quote, reopen). So "it's" gives 'it'\''s', and "''" gives two such groups between empty quoted
// pieces. Blanks, $(...), backquotes, ; | & and double quotes stay literal inside the quotes.
TEST(ShellQuote, EveryValueIsOneWord) {
    struct Case {
        const char* value;
        const char* quoted;
    } cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"it's", "'it'\\''s'"},
        {"$(touch x) `y` \"z\" ;a|b&c", "'$(touch x) `y` \"z\" ;a|b&c'"},
        {"''", "''\\'''\\'''"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shellQuote(c.value), c.quoted) << c.value;
}

// The table shows the parser's rules. The first word is the tag and must start with an upper-case
// "#B", else the line is ignored. The sequence is read with C prefixes (0x1F is 31, 017 is 15) and
// is 0 when missing. The level is 0 or 1 only for the exact words level0 and level1, else -1. Runs
// of blanks or tabs separate words. A BID of up to 19 characters is taken, 20 is refused, and so
// is a line with no BID.
TEST(BIDLine, TableOfLines) {
    // A 20-character BID, one more than the 19-character case the table still takes.
    std::string overlong = "#BACKUP " + std::string(20, 'B') + " 1 level0";
    struct Case {
        std::string line;
        RnvLine result;
        const char* bid;
        int sequence;
        int level;
    } cases[] = {
        {"#BACKUP QASBKPA0MITVFG1S 1 level0", RNV_LINE_TAKEN, BID, 1, 0},
        {"#BACKUP QASBKPA0MITVFG1S 2 level1", RNV_LINE_TAKEN, BID, 2, 1},
        {"#BACKUP   QASBKPA0MITVFG1S\t3   online", RNV_LINE_TAKEN, BID, 3, -1},
        {"#BACKUP QASBKPA0MITVFG1S 0x1F level0", RNV_LINE_TAKEN, BID, 31, 0},
        {"#BACKUP QASBKPA0MITVFG1S 017", RNV_LINE_TAKEN, BID, 15, -1},
        {"#BACKUP QASBKPA0MITVFG1S", RNV_LINE_TAKEN, BID, 0, -1},
        {"#BACKUP QASBKPA0MITVFG1S 4 Level0", RNV_LINE_TAKEN, BID, 4, -1},
        {"#BACKUP QASBKPA0MITVFG1S 4 level00", RNV_LINE_TAKEN, BID, 4, -1},
        {"#BACKUP SHORT 5 level1", RNV_LINE_TAKEN, "SHORT", 5, 1},
        {"#BACKUP " + std::string(19, 'B') + " 1 level0", RNV_LINE_TAKEN, "BBBBBBBBBBBBBBBBBBB", 1,
         0},
        {overlong, RNV_LINE_REFUSED, nullptr, 0, 0},
        {"#BACKUP", RNV_LINE_REFUSED, nullptr, 0, 0},
        {"#B", RNV_LINE_REFUSED, nullptr, 0, 0},
        {"#NOTFOUND QASBKPA0MITVFG1S", RNV_LINE_IGNORED, nullptr, 0, 0},
        {"#b QASBKPA0MITVFG1S 1 level0", RNV_LINE_IGNORED, nullptr, 0, 0},
        {"", RNV_LINE_IGNORED, nullptr, 0, 0},
        {"#B 0 0", RNV_LINE_TAKEN, "0", 0, -1},
    };
    for (const auto& c : cases) {
        // The line is followed by digits that are not part of it: the parser
        // reads only the bytes it was given.
        const std::string buffer = c.line + "77";
        // The node starts null so that refused and ignored lines can be checked to leave no record
        // behind.
        BIDNode* node = nullptr;
        EXPECT_EQ(parseBIDLine(buffer.data(), c.line.size(), &node), c.result) << c.line;
        if (c.result == RNV_LINE_TAKEN) {
            ASSERT_NE(node, nullptr) << c.line;
            EXPECT_STREQ(node->bid, c.bid) << c.line;
            EXPECT_EQ(node->sequence, c.sequence) << c.line;
            EXPECT_EQ(node->level, c.level) << c.line;
        } else {
            EXPECT_EQ(node, nullptr) << c.line;
        }
        // Called for every case, including those whose node stayed null.
        freeBIDList(node);
    }
}

// The name ends at the first tab when there is one: the date is then everything after that tab
// ("2026\twith tab") and the time is empty. Otherwise the line must end in " date time" and the
// name is what comes before. A 40-digit date is cut to 29 characters, while a name of over 3000
// characters is kept whole. A line that would leave an empty name is refused. A BID differing by
// one character, or a shorter one, makes the line ignored.
TEST(FileLine, TableOfLines) {
    std::string prefix = std::string("#BACKUP ") + BID + " ";
    std::string longName = "/" + std::string(3000, 'x') + "/tail";
    struct Case {
        std::string line;
        RnvLine result;
        std::string name;
        const char* date;
        const char* time;
    } cases[] = {
        {prefix + "/d/a b c.dbf\t2026-06-30", RNV_LINE_TAKEN, "/d/a b c.dbf", "2026-06-30", ""},
        {prefix + "/d/x\t2026\twith tab", RNV_LINE_TAKEN, "/d/x", "2026\twith tab", ""},
        {prefix + "/d/a b.dbf 2026-07-01 23:59:59", RNV_LINE_TAKEN, "/d/a b.dbf", "2026-07-01",
         "23:59:59"},
        {prefix + "n 2026-07-01 23:59:59", RNV_LINE_TAKEN, "n", "2026-07-01", "23:59:59"},
        {prefix + longName + "\t2031-01-01", RNV_LINE_TAKEN, longName, "2031-01-01", ""},
        {prefix + "/d/f\t" + std::string(40, '9'), RNV_LINE_TAKEN, "/d/f",
         "99999999999999999999999999999", ""},
        {prefix + " 2026-07-01 23:59:59", RNV_LINE_REFUSED, "", nullptr, nullptr}, // no name left
        {prefix + "2026-07-01 23:59:59", RNV_LINE_REFUSED, "", nullptr, nullptr},
        {prefix + "\t2026-06-30", RNV_LINE_REFUSED, "", nullptr, nullptr},
        {prefix, RNV_LINE_REFUSED, "", nullptr, nullptr},
        {std::string("#BACKUP ") + BID, RNV_LINE_REFUSED, "", nullptr, nullptr},
        {"#BACKUP QASBKPA0MITVFG1T /d/f\t2026", RNV_LINE_IGNORED, "", nullptr,
         nullptr}, // one character off
        {"#BACKUP QASBKPA0MITVFG1", RNV_LINE_IGNORED, "", nullptr, nullptr},
        {"#NOTFOUND " + std::string(BID), RNV_LINE_IGNORED, "", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        FileNode* node = nullptr;
        EXPECT_EQ(parseFileLine(c.line.c_str(), c.line.size(), BID, &node), c.result) << c.line;
        if (c.result == RNV_LINE_TAKEN) {
            ASSERT_NE(node, nullptr) << c.line;
            EXPECT_EQ(std::string(node->name), c.name) << c.line;
            EXPECT_STREQ(node->expiryDate, c.date) << c.line;
            EXPECT_STREQ(node->expiryTime, c.time) << c.line;
            // Every new file record starts unmarked.
            EXPECT_EQ(node->marked, 0);
        }
        freeFileList(node);
    }
    FileNode* node = nullptr;
    std::string shortBid = "#BACKUP SHORT /d/f\t2026";
    EXPECT_EQ(parseFileLine(shortBid.c_str(), shortBid.size(), "SHORT", &node), RNV_LINE_IGNORED)
        << "only a 16-character BID can match";
}

// The garbage line is ignored. The second BBBB line (sequence 9) is a duplicate and dropped, so
// the first keeps sequence 1. The 5000-character BID is refused, yet the lines after it are still
// read. The last line is read without a newline. The list keeps listing order.
TEST(Listings, BIDListingKeepsOrderAndTheFirstOfDuplicates) {
    std::string text = std::string("garbage\n") +
                       "#BACKUP BBBBBBBBBBBBBBBB 1 level0\n"
                       "#BACKUP AAAAAAAAAAAAAAAA 2 level1\n"
                       "#BACKUP BBBBBBBBBBBBBBBB 9 level1\n" // duplicate: passed over
                       "#BACKUP " +
                       std::string(5000, 'L') +
                       " 3 level0\n" // one long line, refused whole
                       "#BACKUP CCCCCCCCCCCCCCCC 3\n"
                       "#BACKUP DDDDDDDDDDDDDDDD 4 level0"; // no newline at the end
    FILE* f = memoryFile(text);
    BIDNode* list = nullptr;
    ASSERT_EQ(readBIDListing(f, &list), 0);
    std::fclose(f);
    std::vector<std::string> bids;
    for (BIDNode* b = list; b; b = b->next)
        bids.push_back(std::string(b->bid) + "/" + std::to_string(b->sequence) + "/" +
                       std::to_string(b->level));
    EXPECT_EQ(bids, (std::vector<std::string>{"BBBBBBBBBBBBBBBB/1/0", "AAAAAAAAAAAAAAAA/2/1",
                                              "CCCCCCCCCCCCCCCC/3/-1", "DDDDDDDDDDDDDDDD/4/0"}));
    freeBIDList(list);

    // A listing with no "#B" line reads without error and gives a null list.
    f = memoryFile("#NOTFOUND x\nnothing\n");
    ASSERT_EQ(readBIDListing(f, &list), 0);
    std::fclose(f);
    EXPECT_EQ(list, nullptr) << "no #B line: empty list";
}

// The duplicate check compares the 16 bytes at offset 8 of the raw line, not the parsed BID. In
// the fourth case, lines one and three both parse to AAAAAAAAAAAAAAAA, but their bytes at offset 8
// are "X AAAA..." and " AAAA...", so both stay. Line four repeats line two's "XAAAA..." and is
// dropped.
TEST(Listings, DuplicatesAreFoundInOrderedAndUnorderedListings) {
    // Each listing: BID words in line order; the expected list.
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> bids;
    } cases[] = {
        {{"#BACKUP AAAAAAAAAAAAAAAA 1", "#BACKUP BBBBBBBBBBBBBBBB 2", "#BACKUP CCCCCCCCCCCCCCCC 3"},
         {"AAAAAAAAAAAAAAAA", "BBBBBBBBBBBBBBBB", "CCCCCCCCCCCCCCCC"}},
        {{"#BACKUP AAAAAAAAAAAAAAAA 1", "#BACKUP BBBBBBBBBBBBBBBB 2", "#BACKUP CCCCCCCCCCCCCCCC 3",
          "#BACKUP BBBBBBBBBBBBBBBB 4", "#BACKUP DDDDDDDDDDDDDDDD 5", "#BACKUP AAAAAAAAAAAAAAAA 6"},
         {"AAAAAAAAAAAAAAAA", "BBBBBBBBBBBBBBBB", "CCCCCCCCCCCCCCCC", "DDDDDDDDDDDDDDDD"}},
        {{"#BACKUP CCCCCCCCCCCCCCCC 1", "#BACKUP CCCCCCCCCCCCCCCC 2"}, {"CCCCCCCCCCCCCCCC"}},
        // the test looks at the 16 characters at offset 8, whatever the tag
        {{"#BACKUPXX AAAAAAAAAAAAAAAA 1", "#BACKUP XAAAAAAAAAAAAAAA 2",
          "#BACKUP  AAAAAAAAAAAAAAAA 3", "#BACKUPXXAAAAAAAAAAAAAAAA 4"},
         {"AAAAAAAAAAAAAAAA", "XAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA"}},
        // shorter BIDs: the characters after them count too
        {{"#BACKUP AAA", "#BACKUP AAA", "#BACKUP AA", "#BACKUP AAA 4", "#BACKUP AAAB"},
         {"AAA", "AA", "AAA", "AAAB"}},
        // 17th characters are not compared
        {{"#BACKUP AAAAAAAAAAAAAAAA1 1", "#BACKUP AAAAAAAAAAAAAAAA2 2"}, {"AAAAAAAAAAAAAAAA1"}},
    };
    for (const Case& c : cases) {
        std::string text;
        // Every line gets a newline, so the last one ends like the rest.
        for (const std::string& l : c.lines)
            text += l + "\n";
        FILE* f = memoryFile(text);
        BIDNode* list = nullptr;
        ASSERT_EQ(readBIDListing(f, &list), 0);
        std::fclose(f);
        std::vector<std::string> bids;
        for (BIDNode* b = list; b; b = b->next)
            bids.push_back(b->bid);
        EXPECT_EQ(bids, c.bids) << text;
        freeBIDList(list);
    }
}

// Both "/a" lines are kept (dates 2026 and 2027). The long name followed by " date time" stays one
// record. The OTHERBID line is for another BID and is ignored, and "x" has no date and is refused.
// That leaves three records, with lastFile pointing at the third.
TEST(Listings, FileListingReadsLongLinesWholeAndKeepsDuplicates) {
    std::string prefix = std::string("#BACKUP ") + BID + " ";
    std::string longName = "/very/long/" + std::string(4000, 'p') + "/file.dbf";
    std::string text = prefix + "/a\t2026\n" + prefix + longName + " 2026-07-01 23:59:59\n" +
                       prefix + "/a\t2027\n" + "#BACKUP OTHERBIDOTHERBID /b\t2026\n" + prefix +
                       "x\n";
    FILE* f = memoryFile(text);
    // readFileListing appends to this BID's own file list, so the node is made first and freed
    // with its files by freeBIDList.
    BIDNode* bid = newBIDNode(BID);
    ASSERT_EQ(readFileListing(f, bid), 0);
    std::fclose(f);
    ASSERT_EQ(countFiles(bid), 3);
    EXPECT_EQ(countFileList(bid->files), 3);
    EXPECT_STREQ(bid->files->name, "/a");
    EXPECT_EQ(std::string(bid->files->next->name), longName) << "never split into two records";
    EXPECT_STREQ(bid->files->next->next->expiryDate, "2027");
    EXPECT_EQ(bid->lastFile, bid->files->next->next);
    freeBIDList(bid);
}

TEST(Listings, DeleteConfirmationsCountOnlyTheBID) {
    // Lines "#DELETED" followed by exactly this BID count, with or without more words after it. A
    // BID that differs in its last character and a #NOTFOUND line do not count, so the total is 2.
    std::string text = std::string("#DELETED ") + BID + "\n#DELETED " + BID + " extra\n" +
                       "#DELETED QASBKPA0MITVFG1T\n#NOTFOUND " + BID + "\n";
    FILE* f = memoryFile(text);
    EXPECT_EQ(countDeleteConfirmations(f, BID), 2);
    std::fclose(f);
}

// PATH becomes "::<bin1>:<bin2>/", with two empty entries first. bin1 holds a directory named
// backint, which is passed over. bin2's entry already ends in a slash, and the result is joined
// without another. qvdora exists in no entry.
TEST(Lookup, FindsCandidatesThatAreNotDirectories) {
    Scratch s;
    std::string bin1 = s.dir + "/bin1", bin2 = s.dir + "/bin2/";
    mkdir(bin1.c_str(), 0700);
    mkdir(bin2.c_str(), 0700);
    mkdir((bin1 + "/backint").c_str(), 0700); // a directory is never taken
    backinttest::writeWhole(bin2 + "backint", "");
    // PATH is saved so that it can be set back at the end of the test.
    const char* oldPath = std::getenv("PATH");
    std::string saved = oldPath ? oldPath : "";
    setenv("PATH", ("::" + bin1 + ":" + bin2).c_str(), 1);
    std::string found;
    EXPECT_TRUE(findInPath("backint", found));
    EXPECT_EQ(found, bin2 + "backint") << "no second slash after an entry ending in one";
    EXPECT_FALSE(findInPath("qvdora", found));

    // DORVAN_BACKINT with a slash is also tried as given.
    setenv("DORVAN_BACKINT", BACKINT_SIM, 1);
    // initBackintCommands returns 1 when it settles on an executable and 0 otherwise. backintPath
    // gives the path it chose.
    EXPECT_EQ(initBackintCommands(), 1);
    EXPECT_EQ(backintPath(), BACKINT_SIM);
    setenv("DORVAN_BACKINT", s.dir.c_str(), 1);
    EXPECT_EQ(initBackintCommands(), 0) << "a directory is not an executable";
    unsetenv("DORVAN_BACKINT");
    // With DORVAN_BACKINT unset, applicationType picks the name searched on PATH: backint for
    // APPTYPE_OTHER, found in bin2, and qvdora for APPTYPE_ORACLE.
    EXPECT_EQ(initBackintCommands(), 1) << "by type: backint";
    EXPECT_EQ(backintPath(), bin2 + "backint");
    applicationType = APPTYPE_ORACLE;
    EXPECT_EQ(initBackintCommands(), 0) << "by type: qvdora, not on the PATH";
    unsetenv("PATH");
    applicationType = APPTYPE_OTHER;
    EXPECT_FALSE(findInPath("backint", found)) << "an unset PATH has no entries";
    setenv("PATH", saved.c_str(), 1);
}

// One row of a lookup of "backint", its debug lines (standard error) caught
// in debugFile and standard error going back to report afterwards: 1 when
// the lookup did not find candidate (taken) or elsewhere (candidate passed
// over, with its debug line), named on standard error; else 0.
int lookupRowGoneWrong(const char* row, const std::string& candidate, const std::string& elsewhere,
                       bool taken, const std::string& debugFile, int report) {
    // Descriptor 2 is pointed at a truncated debug file, and the extra descriptor is closed. After
    // the lookup, stderr is flushed before descriptor 2 is put back to report, so buffered debug
    // lines land in the file and not in the report.
    int debugFd = open(debugFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(debugFd, STDERR_FILENO);
    close(debugFd);
    std::string found;
    bool ok = findInPath("backint", found);
    std::fflush(stderr);
    dup2(report, STDERR_FILENO);
    std::string debug = backinttest::readWhole(debugFile);
    // The candidate's "skipping" debug line must appear exactly when the candidate is not taken.
    // The row passes only if the lookup also succeeded and returned the expected path.
    bool skippedLine = debug.find("skipping '" + candidate + "'") != std::string::npos;
    if (ok && found == (taken ? candidate : elsewhere) && skippedLine != taken)
        return 0;
    std::fprintf(stderr, "%s: found '%s', debug '%s'\n", row, found.c_str(), debug.c_str());
    return 1;
}

// The lookup's rows, run in a child (the current directory is the process's):
// the number of rows that went wrong, each named on standard error.
int currentDirectoryRowsGoneWrong() {
    Scratch s;
    // A uid that is not the real user's, given to the file or the directory in the rows that need
    // another owner.
    const uid_t other = 4242;
    const bool root = geteuid() == 0;
    const std::string cwd = s.dir + "/cwd", bin = s.dir + "/bin";
    mkdir(bin.c_str(), 0755);
    backinttest::writeWhole(bin + "/backint", "");
    // PATH holds only bin, so any "./backint" that is passed over gives bin/backint.
    setenv("PATH", bin.c_str(), 1);
    // In the rows below, "./backint" is taken only when the directory and the file belong to the
    // real user, or both to root, and neither is writable by group or others. The sticky 01777
    // mode still counts as writable.
    struct Row {
        const char* name;
        mode_t dirMode, fileMode;
        uid_t dirOwner, fileOwner; // -1: the real user
        bool taken;                // "./backint" is used, else PATH's
    } rows[] = {
        {"both the user's, writable by nobody else", 0755, 0755, uid_t(-1), uid_t(-1), true},
        {"directory writable by everyone", 0777, 0755, uid_t(-1), uid_t(-1), false},
        {"shared like /tmp (sticky)", 01777, 0755, uid_t(-1), uid_t(-1), false},
        {"directory writable by its group", 0775, 0755, uid_t(-1), uid_t(-1), false},
        {"file writable by others", 0755, 0757, uid_t(-1), uid_t(-1), false},
        {"file writable by its group", 0755, 0775, uid_t(-1), uid_t(-1), false},
        {"file of another user", 0755, 0755, uid_t(-1), other, false},
        {"directory of another user", 0755, 0755, other, uid_t(-1), false},
        {"both root's", 0755, 0755, 0, 0, true},
    };
    int wrong = 0;
    // Debug lines (standard error) into a file; failures to the death test's
    // standard error.
    const int report = dup(STDERR_FILENO);
    const std::string debugFile = s.dir + "/debug";
    debugEnabled = true;
    for (const Row& r : rows) {
        // A row needs chown when it names an owner other than the real user. Without root it is
        // skipped and not counted.
        bool needsChown = (r.dirOwner != uid_t(-1) && r.dirOwner != getuid()) ||
                          (r.fileOwner != uid_t(-1) && r.fileOwner != getuid());
        if (needsChown && !root)
            continue; // only root can give a file away
        // Each row starts from a fresh cwd, made 0700 until the row's own modes are applied.
        backinttest::removeTree(cwd);
        mkdir(cwd.c_str(), 0700);
        backinttest::writeWhole(cwd + "/backint", "");
        chmod((cwd + "/backint").c_str(), r.fileMode);
        chmod(cwd.c_str(), r.dirMode);
        // lchown with uid_t(-1) leaves the owner as created, so rows marked -1 keep the process's
        // own user. Any failure here, or in entering cwd, counts the row as wrong.
        if (lchown((cwd + "/backint").c_str(), r.fileOwner, uid_t(-1)) != 0 ||
            lchown(cwd.c_str(), r.dirOwner, uid_t(-1)) != 0 || chdir(cwd.c_str()) != 0) {
            std::fprintf(stderr, "%s: cannot set up\n", r.name);
            ++wrong;
            continue;
        }
        wrong +=
            lookupRowGoneWrong(r.name, "./backint", bin + "/backint", r.taken, debugFile, report);
        // The process goes back to s.dir so that the next row can remove and remake cwd.
        if (chdir(s.dir.c_str()) != 0)
            ++wrong;
    }
    debugEnabled = false;

    // A DORVAN_BACKINT path is that file, never one of the same name below the
    // current directory ("./" + "/abs/path") or below a PATH entry.
    std::string real = s.dir + "/real";
    mkdir(real.c_str(), 0755);
    backinttest::writeWhole(real + "/backint", "");
    backinttest::removeTree(cwd);
    // planted is cwd with the absolute real path appended, e.g. cwd /S/cwd and real /S/real give
    // /S/cwd/S/real. That is where "./" + real would lead from cwd. The loop makes each ancestor
    // after the leading slash.
    std::string planted = cwd + real;
    for (std::size_t slash = 0; (slash = planted.find('/', slash + 1)) != std::string::npos;)
        mkdir(planted.substr(0, slash).c_str(), 0755);
    mkdir(planted.c_str(), 0755);
    backinttest::writeWhole(planted + "/backint", "");
    if (chdir(cwd.c_str()) != 0)
        ++wrong;
    setenv("DORVAN_BACKINT", (real + "/backint").c_str(), 1);
    if (initBackintCommands() != 1 || backintPath() != real + "/backint") {
        std::fprintf(stderr, "absolute DORVAN_BACKINT: '%s'\n", backintPath().c_str());
        ++wrong;
    }
    // With the real file gone, only the copy below cwd is left. A lookup that finds it would
    // return 1, so 0 is required.
    unlink((real + "/backint").c_str());
    if (initBackintCommands() != 0) {
        std::fprintf(stderr, "missing DORVAN_BACKINT path found as '%s'\n", backintPath().c_str());
        ++wrong;
    }
    setenv("DORVAN_BACKINT", "real/backint", 1); // relative: as given, from here
    mkdir((cwd + "/real").c_str(), 0755);
    backinttest::writeWhole(cwd + "/real/backint", "");
    if (initBackintCommands() != 1 || backintPath() != "real/backint") {
        std::fprintf(stderr, "relative DORVAN_BACKINT: '%s'\n", backintPath().c_str());
        ++wrong;
    }
    unsetenv("DORVAN_BACKINT");
    // The process leaves the scratch tree before Scratch removes it on return.
    if (chdir("/") != 0)
        ++wrong;
    return wrong;
}

TEST(Lookup, TheCurrentDirectoryIsTrustedOnlyWhenNoOtherUserCanPlaceAFileThere) {
    // The child exits with the count of rows gone wrong, so only 0 passes. Failing rows name
    // themselves on the child's standard error, which the death test shows.
    EXPECT_EXIT(std::exit(currentDirectoryRowsGoneWrong()), ::testing::ExitedWithCode(0), "");
}

// A relative PATH entry names the current directory or one below it. Its
// candidate must pass the current directory's check, for every directory
// from the current one down to the entry's, and the file; else the search
// goes on to the absolute entry behind it. Run in a child like the rows above.
int relativeEntryRowsGoneWrong() {
    Scratch s;
    const bool root = geteuid() == 0;
    const std::string cwd = s.dir + "/cwd", fallback = s.dir + "/fallback";
    // The absolute entry placed after the relative one in PATH. Its backint is expected whenever
    // the relative candidate is passed over.
    mkdir(fallback.c_str(), 0755);
    backinttest::writeWhole(fallback + "/backint", "");
    enum Weakness { SOUND, GROUP_WRITABLE, OTHERS_WRITABLE, SHARED_LIKE_TMP, OTHER_USER };
    struct Row {
        const char* name;
        const char* entry; // made below the current directory, the file in it
        const char* weak;  // ".", a directory of the entry, or the file; nullptr: none
        Weakness how;
        bool taken; // the entry's candidate, else the fallback's
    } rows[] = {
        {"'.' all the user's", ".", nullptr, SOUND, true},
        {"'.' in a directory shared like /tmp", ".", ".", SHARED_LIKE_TMP, false},
        {"a directory below, all the user's", "bin", nullptr, SOUND, true},
        {"an entry with a trailing slash", "bin/", nullptr, SOUND, true},
        {"below a directory shared like /tmp", "bin", ".", SHARED_LIKE_TMP, false},
        {"below a directory writable by everyone", "bin", ".", OTHERS_WRITABLE, false},
        {"entry directory writable by its group", "bin", "bin", GROUP_WRITABLE, false},
        {"entry directory writable by everyone", "bin", "bin", OTHERS_WRITABLE, false},
        {"file writable by others", "bin", "bin/backint", OTHERS_WRITABLE, false},
        {"file writable by its group", "bin", "bin/backint", GROUP_WRITABLE, false},
        {"entry directory of another user", "bin", "bin", OTHER_USER, false},
        {"file of another user", "bin", "bin/backint", OTHER_USER, false},
        {"two levels down, all the user's", "bin/tools", nullptr, SOUND, true},
        {"a writable directory on the way down", "bin/tools", "bin", OTHERS_WRITABLE, false},
        {"a directory of another user on the way", "bin/tools", "bin", OTHER_USER, false},
        {"the last directory writable", "bin/tools", "bin/tools", OTHERS_WRITABLE, false},
    };
    int wrong = 0;
    const int report = dup(STDERR_FILENO);
    const std::string debugFile = s.dir + "/debug";
    debugEnabled = true;
    for (const Row& r : rows) {
        if (r.how == OTHER_USER && !root)
            continue; // only root can give a file away
        backinttest::removeTree(cwd);
        mkdir(cwd.c_str(), 0755);
        std::string entry = r.entry;
        std::string dir = cwd + "/" + entry;
        for (std::size_t slash = cwd.size();
             (slash = dir.find('/', slash + 1)) != std::string::npos;)
            mkdir(dir.substr(0, slash).c_str(), 0755);
        mkdir(dir.c_str(), 0755);
        // The candidate is joined without a doubled slash: "bin/" gives "bin/backint" and "."
        // gives "./backint". It stays relative, as the lookup is expected to return it.
        std::string candidate = entry + (entry.back() == '/' ? "" : "/") + "backint";
        backinttest::writeWhole(cwd + "/" + candidate, "");
        chmod((cwd + "/" + candidate).c_str(), 0755);
        if (r.weak) {
            // For weak ".", this path is cwd itself.
            std::string weak = cwd + "/" + r.weak;
            struct stat st;
            // The current mode is read so that the write bits are added to it rather than
            // replacing it.
            stat(weak.c_str(), &st);
            bool ok = true;
            // GROUP_WRITABLE adds group write (0020). OTHERS_WRITABLE adds group and others write
            // (0022). SHARED_LIKE_TMP sets 01777. OTHER_USER gives the path to uid 4242.
            switch (r.how) {
            case SOUND:
                break;
            case GROUP_WRITABLE:
                ok = chmod(weak.c_str(), (st.st_mode & 0777) | 0020) == 0;
                break;
            case OTHERS_WRITABLE:
                ok = chmod(weak.c_str(), (st.st_mode & 0777) | 0022) == 0;
                break;
            case SHARED_LIKE_TMP:
                ok = chmod(weak.c_str(), 01777) == 0;
                break;
            case OTHER_USER:
                ok = lchown(weak.c_str(), 4242, uid_t(-1)) == 0;
                break;
            }
            if (!ok) {
                std::fprintf(stderr, "%s: cannot set up\n", r.name);
                ++wrong;
                continue;
            }
        }
        if (chdir(cwd.c_str()) != 0) {
            ++wrong;
            continue;
        }
        // The relative entry comes first, so its candidate is tried before the absolute fallback.
        setenv("PATH", (entry + ":" + fallback).c_str(), 1);
        // The entry "." gives "./backint", which is also the first candidate.
        wrong += lookupRowGoneWrong(r.name, candidate, fallback + "/backint", r.taken, debugFile,
                                    report);
        if (chdir(s.dir.c_str()) != 0)
            ++wrong;
    }
    debugEnabled = false;
    if (chdir("/") != 0)
        ++wrong;
    return wrong;
}

TEST(Lookup, ARelativePathEntryIsTrustedOnlyWhenNoOtherUserCanPlaceAFileThere) {
    EXPECT_EXIT(std::exit(relativeEntryRowsGoneWrong()), ::testing::ExitedWithCode(0), "");
}

TEST(Commands, HanaAddsTheQuotedSIDToListingsOnly) {
    Scratch s;
    applicationType = APPTYPE_HANA;
    // A SID containing a single quote shows that it reaches the command quoted.
    setenv("SAPSYSTEMNAME", "H'1", 1);
    unsetenv("DORVAN_BACKINT");
    ASSERT_EQ(initBackintCommands(), 1);
    // With APPTYPE_HANA and no DORVAN_BACKINT, the path is hanaBackintPath, not a PATH search.
    EXPECT_EQ(backintPath(), hanaBackintPath);
    std::string profile = shellQuote(s.profile);
    // Only the listing command adds -u with the quoted SID, followed by two blanks before -p. It
    // also sends standard output to /dev/null, since the results come through the -o file. The two
    // restore commands carry no -u, and restoreQVDCommand passes the BID with -b instead of an
    // input file.
    EXPECT_EQ(listCommand("delete", "/t/in", "/t/out"),
              std::string("'/opt/quenby/qbx/vkt_hana/hdbbackint' -u 'H'\\''1'  -p ") + profile +
                  " -f 'delete' -i '/t/in' -o '/t/out' > /dev/null");
    EXPECT_EQ(restoreCommand("restore", "/t/in"),
              "'/opt/quenby/qbx/vkt_hana/hdbbackint' -p " + profile + " -f 'restore' -i '/t/in'");
    EXPECT_EQ(restoreQVDCommand("restore", BID), "'/opt/quenby/qbx/vkt_hana/hdbbackint' -p " +
                                                     profile + " -f 'restore' -b '" + BID + "'");
    unsetenv("SAPSYSTEMNAME");
    applicationType = APPTYPE_OTHER;
    // The test switches back to the simulator under APPTYPE_OTHER, whose listing command must have
    // no -u.
    setenv("DORVAN_BACKINT", BACKINT_SIM, 1);
    ASSERT_EQ(initBackintCommands(), 1);
    unsetenv("DORVAN_BACKINT");
    EXPECT_EQ(listCommand("delete", "i", "o").find(" -u "), std::string::npos);
}

// Each test gets a fresh Scratch holding two backups. The first has two files: one whose date
// follows a tab, and one with a blank-separated date and time. The second has sequence 0x10 and
// the level word online.
class WithSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        s.addBackup(BID, "1 level0");
        s.addFile(BID, 1, "/oracle/QAS/sapdata1/a b.dbf", "\t2026-06-30", "one");
        s.addFile(BID, 2, "/oracle/QAS/sapdata1/c.dbf", " 2026-07-01 23:59:59", "two");
        s.addBackup("QASBKP9912311530", "0x10 online");
    }
    Scratch s;
};

TEST_F(WithSimulator, ListingsArriveAndEveryValueIsOneArgument) {
    BIDNode* list = nullptr;
    // Each listing is one simulator call: this getBID and the two getFilesForBID reads make the
    // three calls checked below.
    getBID(&list);
    ASSERT_EQ(countBIDs(list), 2);
    EXPECT_STREQ(list->bid, "QASBKP9912311530") << "the simulator lists in byte order";
    EXPECT_EQ(list->sequence, 16);
    EXPECT_EQ(list->level, -1);
    BIDNode* second = list->next;
    EXPECT_STREQ(second->bid, BID);
    EXPECT_EQ(second->level, 0);

    getFilesForBID(second);
    ASSERT_EQ(countFiles(second), 2);
    EXPECT_STREQ(second->files->name, "/oracle/QAS/sapdata1/a b.dbf");
    EXPECT_STREQ(second->files->next->expiryTime, "23:59:59");
    getFilesForBID(second);
    EXPECT_EQ(countFiles(second), 2) << "a second read replaces the list";
    freeBIDList(list);

    auto calls = s.calls();
    ASSERT_EQ(calls.size(), 3u);
    // The first call's eight arguments come in pairs: -p profile, -f function, -i input file, -o
    // output file.
    const auto& args = calls[0].args;
    ASSERT_EQ(args.size(), 8u);
    EXPECT_EQ(args[0], "-p");
    EXPECT_EQ(args[1], s.profile) << "blanks, quotes and $(...) arrive as one argument";
    EXPECT_EQ(args[2], "-f");
    EXPECT_EQ(args[3], "inquire_detail");
    EXPECT_EQ(args[4], "-i");
    EXPECT_EQ(args[6], "-o");
    // rfind at position 0 is a prefix test: the input path must start with TMPDIR's "dorvan."
    // directory.
    EXPECT_EQ(args[5].rfind(s.tmp + "/dorvan.", 0), 0u)
        << "input file in a private directory under TMPDIR";
    EXPECT_EQ(calls[1].args[3], "inquire_detail");
    EXPECT_TRUE(s.nothingRan());
    EXPECT_TRUE(backinttest::entries(s.tmp).empty()) << "temporary files gone";
}

TEST_F(WithSimulator, DeleteCountsConfirmationsAndFailuresGiveMinusOne) {
    // One #DELETED line for the BID gives 1. The second delete gets no confirmation and returns 0.
    // A simulator exit of 3, or no output at all, gives -1. All four calls are recorded.
    EXPECT_EQ(deleteBID(BID), 1);
    EXPECT_EQ(deleteBID(BID), 0) << "no confirmation line is still no failure";
    s.writeProfile("SIM_EXIT 3\n");
    EXPECT_EQ(deleteBID("QASBKP9912311530"), -1);
    s.writeProfile("SIM_NO_OUTPUT 1\n");
    EXPECT_EQ(deleteBID("QASBKP9912311530"), -1);
    EXPECT_TRUE(backinttest::entries(s.tmp).empty()) << "temporary files gone after failures too";
    auto calls = s.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].args[3], "delete");
}

TEST_F(WithSimulator, CallBackintRecordsDebugLinesAndRemovesTheInput) {
    // The caller owns the temporary directory. CallBackint returns the call's status, 0 here, and
    // leaves the output file in it for the caller to read.
    RnvTempDir temp;
    debugEnabled = true;
    testing::internal::CaptureStderr();
    int status = CallBackint("inquire_detail", "#NULL", temp);
    std::string debug = testing::internal::GetCapturedStderr();
    debugEnabled = false;
    EXPECT_EQ(status, 0);
    EXPECT_NE(debug.find("rnv_int  CallBackint()  Commandline: "), std::string::npos);
    EXPECT_NE(debug.find("Inputfile:\n#NULL\n"), std::string::npos);
    EXPECT_NE(debug.find(
                  std::string("Outputfile:\n#BACKUP QASBKP9912311530 0x10 online\n#BACKUP ") + BID),
              std::string::npos);
    struct stat st;
    EXPECT_NE(stat(temp.inputPath().c_str(), &st), 0) << "input removed";
    EXPECT_EQ(stat(temp.outputPath().c_str(), &st), 0) << "output left for the caller";
    struct stat dirStat;
    ASSERT_EQ(stat(temp.dir().c_str(), &dirStat), 0);
    // The directory holding the input and output files must be readable by its owner only.
    EXPECT_EQ(dirStat.st_mode & 0777, 0700u);
}

TEST_F(WithSimulator, FailingListingsAreFatalAndLeaveNoTemporaryFile) {
    struct Case {
        const char* profile;
        std::string text;
    } cases[] = {
        {"SIM_EXIT 1\n", ZELO_MSG(ZELO_BACKINT_FAILED)},
        {"SIM_NO_OUTPUT 1\n", ZELO_MSG(ZELO_TMP_FILE_ERROR)},
    };
    for (const Case& c : cases) {
        s.writeProfile(c.profile);
        ASSERT_FALSE(c.text.empty()) << "the catalog is open";
        BIDNode* list = nullptr;
        // endOf runs the code and returns what ended the program. Here that is code 2, with the
        // message written on the way out followed by a newline. An exit of 1 gives
        // ZELO_BACKINT_FAILED, and no output gives ZELO_TMP_FILE_ERROR. The list stays null and no
        // temporary file is left.
        auto end = endOf([&] { getBID(&list); });
        ASSERT_TRUE(end) << c.profile;
        EXPECT_EQ(end->code(), 2) << c.profile;
        EXPECT_EQ(end->message(), c.text + "\n") << "no hook: the text is written on the way out";
        EXPECT_EQ(list, nullptr);
        EXPECT_TRUE(backinttest::entries(s.tmp).empty()) << c.profile;
    }
    // With the hook start-up installs, the text goes there (the box) instead.
    static std::vector<std::string> shown;
    // shown is static, so the captureless lambda can reach it without capturing. It is cleared
    // because it outlives the test.
    shown.clear();
    setBackintFatalHook([](const std::string& text) { shown.push_back(text); });
    BIDNode* list = nullptr;
    // The profile still holds the last case, SIM_NO_OUTPUT, so the hook receives
    // ZELO_TMP_FILE_ERROR without a newline and the program's own message is empty.
    auto end = endOf([&] { getBID(&list); });
    ASSERT_TRUE(end);
    EXPECT_EQ(end->message(), "");
    EXPECT_EQ(shown, std::vector<std::string>{ZELO_MSG(ZELO_TMP_FILE_ERROR)});
}

TEST_F(WithSimulator, CtrlCDuringAListingStopsTheCallAndLeavesNothingBehind) {
    // The slow simulator is still running when the interrupt comes. In the child, the interrupt is
    // sent once the call is recorded and the program waits in wait4. The child exits with the
    // end's code only if it ended as ZELO_CANCELED, so 2 proves a cancel.
    s.writeProfile("SIM_SLOW_MS 3000\n");
    EXPECT_EXIT(
        {
            // The call runs (the simulator recorded it) and the program waits
            // for it.
            backinttest::interruptWhenWaiting([this] { return s.recordedCalls() == 1; }, SYS_wait4);
            BIDNode* list = nullptr;
            auto end = endOf([&] { getBID(&list); });
            std::exit(end && end->message() == ZELO_MSG(ZELO_CANCELED) ? end->code() : 1);
        },
        testing::ExitedWithCode(2), "");
    // Back in the parent: no temporary file is left, exactly one call was made, and that call's
    // process ended soon after.
    EXPECT_TRUE(backinttest::entries(s.tmp).empty());
    auto calls = s.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(backinttest::endsWithin(calls.back().pid, 2000)) << "the BACKINT call was stopped";
}

TEST_F(WithSimulator, MalformedAndLongListingLinesAreRefusedWhole) {
    s.writeProfile("SIM_MALFORMED 1\nSIM_LONG_LINE 6000\n");
    BIDNode* list = nullptr;
    getBID(&list);
    // "#B", "#BACKUP" and the overlong BID are refused; "#BACKUP <16 zeros> short"
    // is a well-formed BID line (sequence 0, level -1), taken once.
    EXPECT_EQ(countBIDs(list), 3);
    EXPECT_TRUE(hasBID(list, "0000000000000000"));
    BIDNode* withFiles = list->next;
    ASSERT_STREQ(withFiles->bid, BID);
    getFilesForBID(withFiles);
    ASSERT_EQ(countFiles(withFiles), 3) << "short file lines skipped";
    EXPECT_EQ(std::strlen(withFiles->lastFile->name), 6006u)
        << "a 6000-character name stays one record";
    freeBIDList(list);
}

} // namespace

namespace {

// What the calling code wrote to standard error (the descriptor itself, so a
// child's writes count too).
std::string standardErrorOf(const std::function<void()>& code) {
    // CaptureStderr redirects descriptor 2 itself, so writes by child processes are captured as
    // well.
    testing::internal::CaptureStderr();
    code();
    return testing::internal::GetCapturedStderr();
}

TEST_F(WithSimulator, BackintErrorOutputNeverReachesTheTerminalRaw) {
    // The simulator writes an escape sequence to its standard error during the listing.
    s.writeProfile("SIM_STDERR warning \x1b[2J from the server\n");
    BIDNode* list = nullptr;
    std::string written = standardErrorOf([&] { getBID(&list); });
    EXPECT_EQ(written, "") << "the full screen gets nothing";
    EXPECT_EQ(countBIDs(list), 2);
    freeBIDList(list);

    // In debug mode it is copied, visible, to the debug output.
    debugEnabled = true;
    written = standardErrorOf([&] { getBID(&list); });
    debugEnabled = false;
    freeBIDList(list);
    // In the debug copy, ESC is shown as ^[ and no raw escape byte reaches standard error.
    EXPECT_NE(written.find("warning ^[[2J from the server\n"), std::string::npos) << written;
    EXPECT_EQ(written.find('\x1b'), std::string::npos);

    // A failed listing hands it over, visible, for the plain terminal.
    s.writeProfile("SIM_STDERR cannot reach \x1b]2;server\x07\nSIM_EXIT 5\n");
    auto end = endOf([&] { getBID(&list); });
    ASSERT_TRUE(end);
    // On failure, the simulator's error output travels with the end as diagnostics, with ESC shown
    // as ^[ and BEL (0x07) as ^G.
    EXPECT_EQ(end->diagnostics(), "cannot reach ^[]2;server^G\n");
    EXPECT_TRUE(backinttest::entries(s.tmp).empty());
}

TEST_F(WithSimulator, DebugLinesShowControlCharactersVisible) {
    // A BID containing ESC shows that the "read buf" debug line escapes listing text too.
    s.addBackup("QASBKP\x1b[31mXXXXXX", "7 online");
    debugEnabled = true;
    BIDNode* list = nullptr;
    std::string written = standardErrorOf([&] {
        getBID(&list);
        // debugLine escapes its formatted arguments as well: ESC becomes ^[ and tab becomes ^I.
        debugLine("name '%s'\n", "a\x1b[2Jb\tc");
    });
    debugEnabled = false;
    freeBIDList(list);
    EXPECT_EQ(written.find('\x1b'), std::string::npos) << written;
    EXPECT_NE(written.find("read buf: '#BACKUP QASBKP^[[31mXXXXXX 7 online'\n"), std::string::npos)
        << written;
    EXPECT_NE(written.find("name 'a^[[2Jb^Ic'\n"), std::string::npos) << written;
}

TEST(Listings, ALineLongerThanTheLimitMakesEveryListingMalformed) {
    // With a limit of 40 bytes: a file line of exactly 40 is taken, one of 41
    // makes every reader refuse the output. (The program's limit is 16 MiB:
    // the listing through the simulator below.)
    std::string prefix = std::string("#BACKUP ") + BID + " ";
    // The prefix is 8 + 16 + 1 = 25 bytes. The name is "/" plus 40 - 25 - 6 = 9 n's, 10 bytes, and
    // "\t2026" adds 5, for exactly 40.
    std::string fits = prefix + "/" + std::string(40 - prefix.size() - 6, 'n') + "\t2026";
    ASSERT_EQ(fits.size(), 40u);
    FILE* f = memoryFile(fits + "\n" + prefix + "/b\t2026\n");
    BIDNode* bid = newBIDNode(BID);
    EXPECT_EQ(readFileListing(f, bid, 40), LISTING_READ);
    EXPECT_EQ(countFiles(bid), 2);
    freeBIDList(bid);
    std::fclose(f);

    // "/x" plus the 15 bytes after the prefix make a 42-byte line, past the 40-byte limit.
    f = memoryFile(prefix + "/x" + fits.substr(prefix.size()) + "\n" + prefix + "/b\t2026\n");
    bid = newBIDNode(BID);
    // The file reader refuses the whole listing, even though its second line fits.
    EXPECT_EQ(readFileListing(f, bid, 40), LISTING_MALFORMED);
    freeBIDList(bid);
    // The descriptor is rewound so that each reader starts again from the first byte.
    lseek(fileno(f), 0, SEEK_SET);
    BIDNode* list = nullptr;
    EXPECT_EQ(readBIDListing(f, &list, 40), LISTING_MALFORMED);
    freeBIDList(list);
    lseek(fileno(f), 0, SEEK_SET);
    EXPECT_EQ(countDeleteConfirmations(f, BID, 40), -1) << "a delete whose output is broken failed";
    std::fclose(f);
}

TEST_F(WithSimulator, AListingWithAnOverlongLineIsRefusedAsUnreadable) {
    // 17000000 bytes is past the 16 MiB limit, 16777216 bytes. The overlong line is only in the
    // file listing, so getBID still reads the BIDs.
    s.writeProfile("SIM_LONG_LINE 17000000\n");
    BIDNode* list = nullptr;
    getBID(&list);
    ASSERT_STREQ(list->next->bid, BID);
    // The file listing ends the program with ZELO_TMP_FILE_ERROR, and the files read before the
    // long line are dropped.
    auto end = endOf([&] { getFilesForBID(list->next); });
    ASSERT_TRUE(end);
    EXPECT_EQ(end->message(), ZELO_MSG(ZELO_TMP_FILE_ERROR) + "\n");
    EXPECT_EQ(list->next->files, nullptr) << "what was read is dropped";
    freeBIDList(list);
    EXPECT_TRUE(backinttest::entries(s.tmp).empty());
}

} // namespace
