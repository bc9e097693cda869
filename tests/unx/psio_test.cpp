#include "unx/psio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/unx/child_process.h"
#include "tests/unx/temp_dir.h"

using namespace testfiles;

namespace {

std::wstring widen(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

TEST(PsIo, WideFormatPutsAnLBeforeTheMaskedCharacterDirectives) {
    struct {
        unsigned mask;
        const wchar_t* format;
        const wchar_t* expected;
    } rows[] = {
        {3, L"%s %c %d", L"%ls %lc %d"},
        {2, L"%s %s", L"%s %ls"},
        {1, L"%-10s=%d", L"%-10ls=%d"},
        {2, L"%%%s", L"%%%ls"},  // "%%" uses a bit of its own
        {1, L"abc %", L"abc %"}, // a trailing % keeps its tail once
        {1, L"%d%", L"%d%"},
        {0, L"%s", L"%s"},
        {7, L"no directives", L"no directives"},
        {1, L"", L""},
        // Directives are read by the printf grammar: every conversion ends
        // its own directive, so the next one keeps its bit.
        {2, L"%F %s", L"%F %ls"},
        {2, L"%a %s", L"%a %ls"},
        {2, L"%A %s", L"%A %ls"},
        {2, L"%m %s", L"%m %ls"},
        {2, L"%C %s", L"%C %ls"},
        {2, L"%S %s", L"%S %ls"},
        {3, L"%C%S", L"%C%S"}, // already wide
        {1, L"%ls", L"%ls"},
        {3, L"%hhd%s", L"%hhd%ls"},
        {2, L"%-*.*f|%c", L"%-*.*f|%lc"},
        {1, L"%1$*2$.*3$s", L"%1$*2$.*3$ls"},
        {1, L"%+ #0'10.3s", L"%+ #0'10.3ls"},
        {3, L"%zu %jd %td %Lf %lld %s", L"%zu %jd %td %Lf %lld %s"},
        {0x20, L"%zu %jd %td %Lf %lld %s", L"%zu %jd %td %Lf %lld %ls"},
        {1, L"%y %s", L"%y %ls"}, // no conversion: plain text, no bit
        {1, L"%-10", L"%-10"},
    };
    for (const auto& r : rows) {
        wchar_t* got = psWideFormat(r.mask, r.format);
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, r.expected) << r.format;
        free(got);
    }
    EXPECT_EQ(psWideFormat(1, nullptr), nullptr);
}

TEST(PsIo, WideFormatHasRoomForAnLInEveryDirectiveOfAFullMask) {
    std::wstring format, expected;
    for (int i = 0; i < 32; ++i) {
        format += L"%s";
        expected += L"%ls";
    }
    wchar_t* got = psWideFormat(0xFFFFFFFFu, format.c_str());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::wstring(got), expected);
    free(got);
}

TEST(PsIo, FormattedOutputIsBoundedByItsSize) {
    char buffer[12];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(psSprintf(8, buffer, "%s-%d", "abcdef", 42), 9);
    EXPECT_STREQ(buffer, "abcdef-");
    EXPECT_EQ(buffer[8], '#');
    EXPECT_EQ(psSprintf(0, nullptr, "%d", 12345), 5);
    EXPECT_EQ(psFprintf(0, nullptr, "%d", 1), -1);

    ChildResult r = runInChild([] { psPrintfStdout(0, "%s=%d", "x", 5); });
    EXPECT_EQ(r.out, "x=5");
}

TEST(PsIo, BinaryCopies) {
    TempDir dir;
    std::string chunked(3 * 1024, 'c');
    writeFile(dir / "empty", "");
    writeFile(dir / "chunked", chunked);
    writeFile(dir / "odd", "0123456789");
    EXPECT_EQ(psCopyFileBinary((dir / "empty").c_str(), (dir / "empty.copy").c_str(), 1024), 0);
    EXPECT_EQ(readFile(dir / "empty.copy"), "");
    EXPECT_EQ(psCopyFileBinary((dir / "chunked").c_str(), (dir / "chunked.copy").c_str(), 1024), 0);
    EXPECT_EQ(readFile(dir / "chunked.copy"), chunked);
    EXPECT_EQ(psCopyFileBinary((dir / "odd").c_str(), (dir / "odd.copy").c_str(), 4), 0);
    EXPECT_EQ(readFile(dir / "odd.copy"), "0123456789");
    EXPECT_EQ(psCopyFileBinary((dir / "missing").c_str(), (dir / "x").c_str(), 4), 942);
    EXPECT_EQ(psCopyFileBinary((dir / "odd").c_str(), (dir / "no/dir").c_str(), 4), 942);
    EXPECT_EQ(psCopyFileBinaryW(widen(dir / "odd").c_str(), widen(dir / "odd.w").c_str(), 4), 0);
    EXPECT_EQ(readFile(dir / "odd.w"), "0123456789");
}

TEST(PsIo, CopiesReportAFullDiskAndLeaveAFileCopiedOntoItselfAlone) {
    TempDir dir;
    std::string text = "line one\nline two\n";
    writeFile(dir / "text", text);
    ASSERT_EQ(symlink("text", (dir / "alias").c_str()), 0);
    EXPECT_EQ(psCopyFileBinary((dir / "text").c_str(), "/dev/full", 4), 165);
    EXPECT_EQ(psCopyFileText((dir / "text").c_str(), "/dev/full"), 0);
    for (const char* to : {"text", "alias"}) {
        EXPECT_EQ(psCopyFileBinary((dir / "text").c_str(), (dir / to).c_str(), 4), 0) << to;
        EXPECT_EQ(psCopyFileText((dir / "text").c_str(), (dir / to).c_str()), 1) << to;
        EXPECT_EQ(readFile(dir / "text"), text) << to;
    }
    EXPECT_EQ(psCopyFileText((dir / "text").c_str(), (dir / "copy").c_str()), 1);
    EXPECT_EQ(readFile(dir / "copy"), text);
    EXPECT_EQ(psCopyFileTextW(widen(dir / "text").c_str(), widen(dir / "copy.w").c_str()), 1);
    EXPECT_EQ(readFile(dir / "copy.w"), text);
    EXPECT_EQ(psCopyFileText((dir / "missing").c_str(), (dir / "x").c_str()), 0);
}

TEST(PsIo, CopiesReadASourceTheyMayNotWrite) {
    TempDir dir;
    writeFile(dir / "source", "read only");
    ASSERT_EQ(chmod((dir / "source").c_str(), 0444), 0);
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir / "out").c_str(), 0777), 0);
    EXPECT_IN_CHILD([&] {
        dropPrivileges();
        EXPECT_EQ(psCopyFileBinary((dir / "source").c_str(), (dir / "out/binary").c_str(), 64), 0);
        EXPECT_EQ(psCopyFileText((dir / "source").c_str(), (dir / "out/text").c_str()), 1);
    });
    EXPECT_EQ(readFile(dir / "out/binary"), "read only");
    EXPECT_EQ(readFile(dir / "out/text"), "read only");
}

TEST(PsIo, OpenRemoveAndRenameWithWidePaths) {
    TempDir dir;
    writeFile(dir / "f", "x");
    FILE* f = psFopenW(widen(dir / "f").c_str(), "r");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(psFopenW(widen(dir / "missing").c_str(), "r"), nullptr);

    // Each path of a wide rename fits 255 bytes; one byte more is refused.
    std::string to255 = dir.path() + "/" + std::string(254 - dir.path().size(), 'r');
    ASSERT_EQ(to255.size(), 255u);
    EXPECT_EQ(psRenameW(widen(dir / "f").c_str(), widen(to255).c_str()), 0);
    EXPECT_EQ(readFile(to255), "x");
    EXPECT_EQ(psRenameW(widen(to255).c_str(), widen(to255 + "s").c_str()), -1);
    EXPECT_EQ(psRename(to255.c_str(), (dir / "g").c_str()), 0);
    EXPECT_EQ(psRename((dir / "missing").c_str(), (dir / "h").c_str()), -1);

    EXPECT_EQ(psRemoveW(widen(dir / "g").c_str()), 0);
    EXPECT_EQ(psRemoveW(widen(dir / "g").c_str()), -1);
    EXPECT_EQ(psRemove((dir / "g").c_str()), -1);
}

} // namespace
