/*
 * Checks errno translation at three levels: the raw psErrnoTable indexed by errno, TransErrno,
 * which also weighs the name of the failing call, and TransErrnoEx, which remaps only the
 * unknown-error result when a test flag is set. Every check also proves errno is left as it was.
 */
#include "unx/linux/pserrno.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <map>

#include "tests/unx/test_flags.h"

namespace {

TEST(PsErrno, TableGivesEachListedErrnoItsCodeAndEveryOtherTheUnknownError) {
    // Linux numbering, as the table is written.
    const std::map<int, int> listed = {
        {0, 0},    {7, 102},  {12, 102},  {2, 104},   {19, 104}, {1, 106},   {13, 106},
        {20, 106}, {21, 106}, {45, 106},  {110, 106}, {17, 108}, {28, 111},  {11, 112},
        {26, 116}, {40, 118}, {36, 119},  {30, 158},  {66, 163}, {5, 164},   {23, 164},
        {24, 164}, {39, 164}, {112, 164}, {113, 164}, {27, 166}, {116, 171}, {122, 431}};
    // Every slot below PS_ERRNO_TABLE_SIZE that is missing from the map must hold 131, the one
    // value shared by all unlisted errnos.
    for (int e = 0; e < PS_ERRNO_TABLE_SIZE; ++e) {
        auto it = listed.find(e);
        EXPECT_EQ(psErrnoTable[e], it == listed.end() ? 131 : it->second) << "errno " << e;
    }
}

struct Case {
    int errnoValue;
    const char* call;
    int rc;
};

// The same errno can give different codes per call: 9 gives 104 from read but 131 from open, 29
// gives 815 only from read and write, and 103 gives 816 only from read. Call names match by case,
// so Read falls back to 131, and a null name still uses the table (13 gives 106).
const Case kTransErrno[] = {
    {28, "open", 111},  {9, "read", 104},   {2, "write", 104},  {9, "open", 131},
    {171, "stat", 131}, {-1, "stat", 131},  {29, "write", 815}, {29, "read", 815},
    {103, "read", 816}, {103, "open", 131}, {29, "open", 131},  {0, "stat", 0},
    {75, "stat", 131},  {13, nullptr, 106}, {2, "readx", 104},  {9, "Read", 131},
};

void expectTable(int (*translate)(int, const char*), const Case* rows, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const Case& c = rows[i];
        // errno is set to a marker before each call, so any write to it by the translation shows
        // up in the second check.
        errno = 4242;
        EXPECT_EQ(translate(c.errnoValue, c.call), c.rc)
            << "errno " << c.errnoValue << " from " << (c.call ? c.call : "(null)");
        EXPECT_EQ(errno, 4242) << "errno " << c.errnoValue;
    }
}

TEST(PsErrno, TransErrnoTable) {
    expectTable(TransErrno, kTransErrno, std::size(kTransErrno));
}

TEST(PsErrno, TracingLeavesResultsAndErrnoAlone) {
    // Switching these traces on must change neither a result nor errno.
    TraceSwitch fileops(TR_FILEOPS), error(TR_ERROR), general(TR_GENERAL);
    expectTable(TransErrno, kTransErrno, std::size(kTransErrno));
}

TEST(PsErrno, TransErrnoExRemapsOnlyTheUnknownError) {
    const Case off[] = {{75, "stat", 434}, {9, "open", 131}, {28, "open", 111}, {171, "x", 131}};
    expectTable(TransErrnoEx, off, std::size(off));

    // With the flag set, every result of 131 becomes 106, while mapped codes such as 111, 815 and
    // 104 pass through. Without the flag, 75 from stat gives 434.
    TestFlag continueWithUnknown(TF_CONTINUEWITHUNKNOWNRC);
    const Case on[] = {{75, "stat", 106}, {9, "open", 106},   {171, "x", 106},
                       {28, "open", 111}, {29, "write", 815}, {2, "read", 104}};
    expectTable(TransErrnoEx, on, std::size(on));

    // The flag's number names one errno for the trace only; every unknown one
    // is remapped.
    TestFlag specific(TF_CONTINUEWITHUNKNOWNRC, 75);
    TraceSwitch general(TR_GENERAL);
    expectTable(TransErrnoEx, on, std::size(on));
}

} // namespace
