// The build-time catalog check refuses bad catalog sources.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The checker's exit status, or -1 when it did not exit normally, and everything it wrote to
// stderr.
struct CheckRun {
    int status;
    std::string err;
};

// Writes the catalog source and insert table into a fresh directory, runs the checker on them with
// stderr sent to a file, and removes every file before the now empty directory.
CheckRun check(const std::string& source, const std::string& table) {
    char dir[] = "/tmp/dorvan-catcheck-XXXXXX";
    // mkdtemp fills in the XXXXXX of dir in place, which the paths below rely on.
    EXPECT_NE(mkdtemp(dir), nullptr);
    std::string msg = std::string(dir) + "/test.msg", tsv = std::string(dir) + "/inserts.tsv",
                err = std::string(dir) + "/err";
    std::ofstream(msg) << source;
    // The first table line starts with '#'; each row after it is a number, a tab and the insert
    // types in the callers' order.
    std::ofstream(tsv) << "# number\tinserts\n" << table;
    std::string command =
        std::string(DORVAN_CATCHECK) + " --table " + tsv + " " + msg + " 2>" + err;
    int raw = system(command.c_str());
    CheckRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ""};
    std::ifstream in(err);
    run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    unlink(msg.c_str());
    unlink(tsv.c_str());
    unlink(err.c_str());
    rmdir(dir);
    return run;
}

// Covers printf-form bodies and pre-parsed ones; 12914 has no conversions and so needs no table
// row.
TEST(CatalogCheck, AcceptsGoodSources) {
    std::string good =
        "$ comment\n$set 1\n"
        "9201 RNV9201E \\001Illegal access in %s, line %d.\n"
        "12913 ZEL12913R \\001%d of %d selected files were restored.\n"
        "12914 ZEL12914L \\001Restore\n"
        "12915 ZEL12915R \\001%-*s|%5.1f%%\n"
        "12916 ZEL12916R "
        "\\020\\016\\020\\020\\020\\002\\001\\020\\020\\001%d\\020\\020\\020%s\\020a\\020b\\020c\n";
    // Row 12915 lists d s f for "%-*s|%5.1f": the star value, the text and the double.
    std::string table = "9201\ts d\n12913\td d\n12915\td s f\n12916\ts d\n";
    CheckRun run = check(good, table);
    EXPECT_EQ(run.status, 0) << run.err;
}

// Each row gets its own "$set 1" line and must make the checker exit with 1 and name the given
// reason on stderr.
TEST(CatalogCheck, RefusesBadSources) {
    struct {
        const char* what;
        std::string line;
        std::string table;
        const char* expected;
    } rows[] = {
        {"no body marker", "9201 RNV9201E Illegal access in %s.\n", "9201\ts\n",
         "does not begin with"},
        {"three digits", "920 RNV920E \\001Text.\n", "", "identifier"},
        {"six digits", "920100 RNV920100E \\001Text.\n", "", "identifier"},
        {"no severity letter", "9201 RNV9201 \\001Text.\n", "", "identifier"},
        {"letter outside the table", "9201 RNV9201X \\001Text.\n", "", "identifier"},
        {"conversion without a row", "9201 RNV9201E \\001In %s.\n", "", "callers pass (none)"},
        {"insert type differs", "9201 RNV9201E \\001In %s, line %d.\n", "9201\ts s\n",
         "callers pass s s"},
        {"one insert too few", "9201 RNV9201E \\001In %s, line %d.\n", "9201\ts\n",
         "callers pass s"},
        {"long for int", "9201 RNV9201E \\001Line %ld.\n", "9201\td\n", "callers pass d"},
        {"%n", "9201 RNV9201E \\001Count%n.\n", "", "%n is refused"},
        {"positional", "9201 RNV9201E \\001%2$s %1$s\n", "9201\ts s\n", "positional"},
        {"pre-parsed order not a permutation",
         "9201 RNV9201E "
         "\\020\\016\\020\\020\\020\\002\\020\\020\\020\\001%d\\020\\020\\001%"
         "d\\020a\\020b\\020c\n",
         "9201\td d\n", "malformed"},
        {"pre-parsed types differ from the table",
         "9201 RNV9201E \\020\\016\\020\\020\\020\\001\\020\\020\\001%d\\020a\\020b\n", "9201\ts\n",
         "callers pass s"},
        {"not 7-bit",
         "9201 RNV9201E \\001Stra\xc3\x9f"
         "e.\n",
         "", "7-bit"},
        {"message number twice", "9201 RNV9201E \\001A.\n9201 RNV9201E \\001B.\n", "",
         "also defined"},
    };
    for (const auto& r : rows) {
        CheckRun run = check("$set 1\n" + r.line, r.table);
        EXPECT_EQ(run.status, 1) << r.what;
        EXPECT_NE(run.err.find(r.expected), std::string::npos) << r.what << ": " << run.err;
    }
    // A message before any $set line is refused.
    CheckRun noSet = check("9201 RNV9201E \\001A.\n", "");
    EXPECT_EQ(noSet.status, 1);
    // A type letter the table does not know is refused even with no messages.
    CheckRun badRow = check("$set 1\n", "9201\tq\n");
    EXPECT_EQ(badRow.status, 1);
}

// The four project sources are checked together against one table; the exit status must be 0.
TEST(CatalogCheck, TheProjectCatalogPasses) {
    std::string dir = DORVAN_CATALOG_SOURCE_DIR;
    std::string command = std::string(DORVAN_CATCHECK) + " --table " + dir + "/inserts.tsv " + dir +
                          "/runtime.msg " + dir + "/base.msg " + dir + "/system.msg " + dir +
                          "/browser.msg";
    EXPECT_EQ(system(command.c_str()), 0);
}

} // namespace
