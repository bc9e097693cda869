/*
 * Tests the psstr helpers for narrow and wide text. The cases cover fixed answers for null
 * arguments, copies whose source and destination overlap, case-insensitive compares and searches,
 * and byte-based results of multibyte searches. They also cover in-place case changes, the
 * conversion length limit, the tokenizers and their saved position, and who frees the operands of
 * allocating concatenations. Tests that call setlocale run in a child, so the locale change stays
 * out of the other tests.
 */
#include "unx/psstr.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unx/child_process.h"

namespace {

TEST(PsStr, NullTextsHaveFixedAnswers) {
    char dst[8] = "keep";
    EXPECT_EQ(psStrLen(nullptr), 0u);
    EXPECT_EQ(psWcsLen(nullptr), 0u);
    // A null source returns null and leaves dst as it was.
    EXPECT_EQ(psStrCpy(dst, nullptr), nullptr);
    EXPECT_STREQ(dst, "keep");
    EXPECT_EQ(psStrCpy(nullptr, "x"), nullptr);
    EXPECT_EQ(psStrDup(nullptr), nullptr);
    // Null is not single-byte text but the empty text is; a null text counts as lower case.
    EXPECT_EQ(psIsSingleByteStr(nullptr), 0);
    EXPECT_EQ(psIsSingleByteStr(""), 1);
    EXPECT_EQ(psStrIsLower(nullptr), 1);
    EXPECT_EQ(psStrStr(nullptr, "a"), nullptr);
    // An empty needle finds nothing, where strstr would return the text itself.
    EXPECT_EQ(psStrIStr("abc", ""), nullptr);
}

TEST(PsStr, OverlappingCopiesKeepTheText) {
    char forward[16] = "abcdef";
    // Copying forward over its own source must not repeat the a: the result is a followed by the
    // whole of abcdef.
    psStrCpy(forward + 1, forward);
    EXPECT_STREQ(forward, "aabcdef");
    char backward[16] = "abcdef";
    psStrCpy(backward, backward + 1);
    EXPECT_STREQ(backward, "bcdef");

    char n[8];
    memset(n, 'x', sizeof n);
    // As with strncpy, the 2 characters are padded with zeros to 5 bytes, and n[5] is left
    // untouched.
    psStrNCpy(n, "ab", 5);
    EXPECT_EQ(std::string(n, 5), std::string("ab\0\0\0", 5));
    EXPECT_EQ(n[5], 'x');

    wchar_t w[16] = L"abcdef";
    // Writing at w + 2 from w gives ab followed by the complete abcdef.
    psWcsCpy(w + 2, w);
    EXPECT_STREQ(w, L"ababcdef");
}

TEST(PsStr, CaseInsensitiveCompareTable) {
    struct {
        const char* a;
        const char* b;
        int sign;
    } rows[] = {{nullptr, nullptr, 0}, {nullptr, "", -1}, {"", nullptr, 1},  {"abc", "ABC", 0},
                {"ab", "a", 1},        {"a", "ab", -1},   {"abc", "ABD", -1}};
    // Null sorts before every text, even the empty one, and two nulls compare equal.
    for (const auto& r : rows) {
        int got = psStrICmp(r.a, r.b);
        int sign = got < 0 ? -1 : got > 0 ? 1 : 0;
        EXPECT_EQ(sign, r.sign) << (r.a ? r.a : "null") << " vs " << (r.b ? r.b : "null");
    }
    // Beyond its sign, a prefix mismatch in length gives exactly 1 or -1.
    EXPECT_EQ(psStrICmp("ab", "a"), 1);
    EXPECT_EQ(psStrICmp("a", "ab"), -1);
}

TEST(PsStr, ConversionErrorsAndTheLimit) {
    EXPECT_IN_CHILD([] {
        ASSERT_TRUE(setlocale(LC_ALL, "C.UTF-8"));
        // static keeps the PS_CONV_LIMIT + 1 wide characters off the child's stack.
        static wchar_t out[PS_CONV_LIMIT + 1];
        psMbsToWcs(out, "\xff\xfe\xfd");
        EXPECT_STREQ(out, L"Con");
        std::string longText(9000, 'x');
        // A 9000-character text is cut to PS_CONV_LIMIT characters, which leaves room for the
        // terminator.
        psMbsToWcs(out, longText.c_str());
        EXPECT_EQ(wcslen(out), PS_CONV_LIMIT);
    });
}

TEST(PsStr, MultibyteSearchesAnswerInBytesOfTheCallersText) {
    EXPECT_IN_CHILD([] {
        ASSERT_TRUE(setlocale(LC_ALL, "C.UTF-8"));
        const char* text = "\xc3\xa4"
                           "b"; // a two-byte letter, then b
        // Results point into the caller's bytes: the two-byte letter puts b at text + 2, not text
        // + 1.
        EXPECT_EQ(psStrChr(text, 'b'), text + 2);
        EXPECT_EQ(psStrRChr(text, 'b'), text + 2);
        EXPECT_EQ(psStrSpn(" \xc3\xa4x", " "), 1u);
        // Spans count bytes too, so the two-byte letter before x gives 2.
        EXPECT_EQ(psStrCSpn("\xc3\xa4x", "x"), 2u);
        const char* set = "\xc3\xa4xy";
        EXPECT_EQ(psStrPBrk(set, "y"), set + 3);
        int status = -1;
        EXPECT_EQ(psStrRChrEx("\xff", 'a', &status), nullptr);
        EXPECT_EQ(status, 207);
    });
}

TEST(PsStr, CaseInsensitiveSubstringResumesAfterAPartialMatch) {
    const char* text = "aab";
    // In aab the try at 0 fails on the second a; the search goes on at 1 and finds ab there.
    EXPECT_EQ(psStrIStr(text, "AB"), text + 1);
    EXPECT_EQ(psStrIStr("xyz", "AB"), nullptr);
    const wchar_t* w = L"aaB";
    EXPECT_EQ(psWcsIStr(w, L"ab"), w + 1);
}

TEST(PsStr, ReplaceCharacterAndItsLimit) {
    char slashes[] = "a/b/c";
    EXPECT_EQ(psStrReplaceChr(slashes, '/', '\\'), 0u);
    EXPECT_STREQ(slashes, "a\\b\\c");
    // The terminator is no character to replace.
    char shortText[] = "ab";
    EXPECT_EQ(psStrReplaceChr(shortText, 0, 'x'), 0u);
    EXPECT_STREQ(shortText, "ab");
    wchar_t wideText[] = L"ab";
    EXPECT_EQ(psWcsReplaceChr(wideText, 0, L'x'), 0u);
    EXPECT_STREQ(wideText, L"ab");
    std::string big(5000, 'x');
    std::vector<char> buffer(big.begin(), big.end());
    buffer.push_back(0);
    EXPECT_EQ(psStrReplaceChr(buffer.data(), 'x', 'y'), 5001u);
    EXPECT_EQ(strlen(buffer.data()), 4351u);
    EXPECT_EQ(buffer[0], 'x');
}

TEST(PsStr, TokensCutTheCallersText) {
    char text[] = "a,b";
    char* first = psStrTok(text, ",");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "a");
    // The delimiter is overwritten with a terminator in the caller's own array.
    EXPECT_EQ(text[1], '\0');
    char* second = psStrTok(nullptr, ",");
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second, "b");
    EXPECT_EQ(psStrTok(nullptr, ","), nullptr);

    wchar_t wide[] = L"a,b";
    EXPECT_STREQ(psWcsTok(wide, L","), L"a");
    EXPECT_STREQ(psWcsTok(nullptr, L","), L"b");
    EXPECT_EQ(psWcsTok(nullptr, L","), nullptr);
}

// Every call that is given a text ends the text before, also when it gives no
// token: a later call without a text must not go on in a text the caller may
// have freed since.
TEST(PsStr, ANewTextEndsTheOldOneInBothTokenizers) {
    struct {
        const char* what;
        const char* text;
        const char* delimiters;
    } rows[] = {{"empty text", "", ","},
                {"no delimiters", "x,y", nullptr},
                {"empty delimiters", "x,y", ""}};
    // Each row leaves the tokenizer inside old, then gives it a text that yields no token; the
    // next call with null must return null.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        char old[] = "c,d";
        ASSERT_NE(psStrTok(old, ","), nullptr);
        std::string given = r.text;
        psStrTok(given.data(), r.delimiters);
        EXPECT_EQ(psStrTok(nullptr, ","), nullptr);
        // old past c still reads d, so the abandoned text was not cut any further.
        EXPECT_STREQ(old + 2, "d");

        wchar_t wideOld[] = L"c,d";
        ASSERT_NE(psWcsTok(wideOld, L","), nullptr);
        std::wstring wideGiven(given.begin(), given.end());
        std::wstring wideDelimiters =
            r.delimiters ? std::wstring(r.delimiters, r.delimiters + strlen(r.delimiters)) : L"";
        EXPECT_EQ(psWcsTok(wideGiven.data(), r.delimiters ? wideDelimiters.c_str() : nullptr),
                  nullptr);
        EXPECT_EQ(psWcsTok(nullptr, L","), nullptr);
    }
}

TEST(PsStr, CaseOfOneCharacterKeepsEndOfFile) {
    EXPECT_EQ(psToLower(EOF), EOF);
    EXPECT_EQ(psToUpper(EOF), EOF);
    EXPECT_EQ(psToLower('A'), 'a');
    EXPECT_EQ(psToUpper('a'), 'A');
    // 1000 lies outside the unsigned char range and comes back unchanged.
    EXPECT_EQ(psToUpper(1000), 1000);
}

TEST(PsStr, HexAndAllocatingConcatenations) {
    const unsigned char bytes[] = {0x00, 0xAB};
    char hex[5];
    // Upper-case hex digits, two per byte, so 2 bytes need 5 chars including the terminator.
    EXPECT_STREQ(psBytesToHex(hex, bytes, 2), "00AB");

    // The mixed form owns its first operand: freed also when the second is null.
    wchar_t* first = psWcsDup(L"x");
    EXPECT_EQ(psWcsCatMbsAlloc(first, nullptr), nullptr);
    // The plain form leaves it to the caller then.
    wchar_t* kept = psWcsDup(L"y");
    EXPECT_EQ(psWcsCatAlloc(kept, nullptr), nullptr);
    EXPECT_STREQ(kept, L"y");
    free(kept);
    // The concatenation takes the duplicated first operand, so only joined is freed here.
    char* joined = psStrCatAlloc(psStrDup("ab"), "cd");
    EXPECT_STREQ(joined, "abcd");
    free(joined);
}

TEST(PsStr, CaseChangeInPlaceNeverGrowsTheText) {
    EXPECT_IN_CHILD([] {
        ASSERT_TRUE(setlocale(LC_ALL, "C.UTF-8"));
        // U+0250 (two bytes) upper-cases to U+2C6F (three bytes): it keeps its form.
        char text[] = "a\xc9\x90z";
        psStrUpr(text);
        EXPECT_STREQ(text, "A\xc9\x90Z");
        char umlaut[] = "\xc3\xa4x";
        psStrUpr(umlaut);
        // A two-byte letter whose upper case also takes two bytes is changed in place.
        EXPECT_STREQ(umlaut, "\xc3\x84X");
        char lower[] = "ABC";
        psStrLwr(lower);
        EXPECT_STREQ(lower, "abc");
        char firstTwo[] = "abc";
        // Only the first 2 bytes are changed.
        psStrNUpr(firstTwo, 2);
        EXPECT_STREQ(firstTwo, "ABc");
        char invalid[] = "\xff\xfe\xfd";
        // Bytes that form no character are left as they are.
        psStrNUpr(invalid, 3);
        EXPECT_STREQ(invalid, "\xff\xfe\xfd");
    });
}

} // namespace
