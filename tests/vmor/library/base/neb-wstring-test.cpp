/*
 * Exercises NEB_WString: hashing, widening from and narrowing to byte strings, search and replace,
 * comparison that ignores case, appending integers and characters, and which edits change the
 * string and which return new text. It also checks failures and the place they report, reading
 * from streams, and case folding under locales. Table tests run each row on a fresh string and
 * check both the returned value and the string afterwards. Checks that depend on the locale run in
 * child processes, so setlocale never changes the parent process.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <sstream>

#include "neb-illegalaccessexception.h"
#include "neb-wstring.h"
#include "strings-test-support.h"

using strtest::str;
using strtest::wstr;

namespace {

TEST(NEB_WString, HashWidensWithTheSign) {
    const struct {
        std::wstring text;
        std::uint64_t hash;
    } rows[] = {
        {L"", 0},
        {L"abc", 26499},
        {std::wstring(1, static_cast<wchar_t>(-1)), 0xffffffff0fffff0fULL},
        {std::wstring{static_cast<wchar_t>(-2), L'A', static_cast<wchar_t>(-100000)},
         0xffffff000ffd9680ULL},
        {std::wstring{L'A', 0xe4, 0x20ac}, 0x6fec},
    };
    for (const auto& row : rows) {
        // The length is passed explicitly, so each character, including a negative wide character,
        // enters the hash.
        EXPECT_EQ(NEB_WString(row.text.data(), row.text.size()).hash(), row.hash);
    }
    // Widened bytes hash as the byte string does.
    const std::string raw("\xff\x0f\x0f\x0f\x0f\x0f\xff");
    EXPECT_EQ(NEB_WString(raw.data(), raw.size()).hash(), 0x1000000efULL);
}

TEST(NEB_WString, Conversions) {
    // 0x141 does not fit in a byte; narrowing keeps its low byte 0x41, which is 'A'.
    EXPECT_EQ(str(NEB_WString(std::wstring(1, 0x141).c_str()).toCString()), "A");
    // Widening treats each byte as unsigned, so 0xe4 stays 0xe4 and does not turn negative.
    EXPECT_EQ(wstr(NEB_WString("\xe4")), std::wstring(1, 0xe4));
    const std::string withNul("a\0b", 3);
    // A byte string with an embedded NUL keeps all three characters when widened.
    EXPECT_EQ(NEB_WString(NEB_CString(withNul.data(), 3)).length(), 3u);
    EXPECT_EQ(wstr(NEB_WString(L'x', 3)), L"xxx");
    EXPECT_TRUE(NEB_WString(L'x', 0).isEmpty());
    // Indexing at the length gives the terminator instead of failing; index 5 on a four-character
    // string does fail, as shown further down.
    EXPECT_EQ(NEB_WString()[0], L'\0');
    EXPECT_EQ(wstr(NEB_WString(L"n=") + -5LL), L"n=-5");
    EXPECT_TRUE(NEB_WString(L"ab") == L"ab");
    EXPECT_TRUE(L"ab" == NEB_WString(L"ab"));
    // Comparison works with a plain wide literal on either side.
    EXPECT_TRUE(L"aa" < NEB_WString(L"ab"));
}

TEST(NEB_WString, Search) {
    const struct {
        const wchar_t* text;
        const wchar_t* needle;
        std::size_t from;
        bool ignoreCase;
        std::int64_t expected;
    } rows[] = {
        {L"abc", L"b", 10, false, -1},  {L"abc", L"", 10, false, 10},
        {L"abc", L"bc", 0, false, 1},   {L"aBC", L"bc", 0, true, 1},
        {L"abab", L"ab", 1, false, 2},  {L"adbc", L"bc", 0, false, 2},
        {L"abc", nullptr, 1, false, 1},
    };
    // Each row is run with a raw pointer and with an NEB_WString needle, and both must agree. An
    // empty or null needle is found at from, even past the end (10 on abc), while a real needle
    // past the end gives -1.
    for (const auto& row : rows) {
        NEB_WString s(row.text);
        EXPECT_EQ(s.indexOf(row.needle, row.from, row.ignoreCase), row.expected)
            << "from " << row.from;
        EXPECT_EQ(s.indexOf(NEB_WString(row.needle), row.from, row.ignoreCase), row.expected);
    }
    EXPECT_EQ(NEB_WString(L"abca").lastIndexOf(L'a'), 3);
    EXPECT_EQ(NEB_WString(L"abca").indexOf(L'c'), 2);
    EXPECT_TRUE(NEB_WString(L"abc").contains(L""));
    const std::wstring nulFirst(L"\0b", 2);
    NEB_WString s(L"abab");
    EXPECT_EQ(wstr(s.replaceAll(NEB_WString(nulFirst.data(), 2), L"x")), L"xabab");
    // s still reads abab, so replaceAll and replaceFirst return new strings and leave s as it was.
    EXPECT_EQ(wstr(s.replaceAll(L"ab", L"c")), L"cc");
    EXPECT_EQ(wstr(s.replaceFirst(L"b", L"XY")), L"aXYab");
}

TEST(NEB_WString, CompareIgnoringCaseGivesTheDifference) {
    // The result is the difference of the first differing characters after folding: a minus c is
    // -2, and z minus a is 25.
    EXPECT_EQ(NEB_WString(L"a").compare(L"C", true), -2);
    EXPECT_EQ(NEB_WString(L"xZ").compare(NEB_WString(L"xa"), true), 25);
    EXPECT_EQ(NEB_WString(L"ABC").compare(L"abc", true), 0);
    // A string that is a prefix of the other compares as -1, not as a character difference.
    EXPECT_EQ(NEB_WString(L"ab").compare(L"abc", true), -1);
}

// Each form must compile: every integer type appends its decimal text, a char
// or a wide character the character itself.
TEST(NEB_WString, PlusAnIntegerOfAnyTypeOrACharacter) {
    const NEB_WString s(L"n=");
    const int x = 0;
    EXPECT_EQ(wstr(s + 1), L"n=1");
    // sizeof yields a size_t, and its decimal text is appended just as for any other integer.
    EXPECT_EQ(wstr(s + sizeof x), L"n=4");
    EXPECT_EQ(wstr(s + 1u), L"n=1");
    EXPECT_EQ(wstr(s + -2L), L"n=-2");
    EXPECT_EQ(wstr(s + 3UL), L"n=3");
    EXPECT_EQ(wstr(s + -5LL), L"n=-5");
    // The largest unsigned long long value is printed in full, with no sign.
    EXPECT_EQ(wstr(s + 18446744073709551615ULL), L"n=18446744073709551615");
    // An unsigned char counts as an integer and is appended as 65, while a plain char is appended
    // as the character itself.
    EXPECT_EQ(wstr(s + static_cast<unsigned char>(65)), L"n=65");
    EXPECT_EQ(wstr(s + 'c'), L"n=c");
    // A char above 0x7f widens to the same code point and does not become negative.
    EXPECT_EQ(wstr(s + '\xe4'), L"n=\u00e4");
    EXPECT_EQ(wstr(s + L'w'), L"n=w");
}

TEST(NEB_WString, ChangesAndValues) {
    const struct {
        const char* name;
        std::function<NEB_WString(NEB_WString&)> run;
        const wchar_t* start;
        const wchar_t* result;
        const wchar_t* after;
    } rows[] = {
        {"substring", [](NEB_WString& s) { return s.substring(2, 2); }, L"abcd", L"cd", L"abcd"},
        {"substring empty", [](NEB_WString& s) { return s.substring(4, 0); }, L"abcd", L"",
         L"abcd"},
        {"truncate", [](NEB_WString& s) { return s.truncate(2); }, L"abc", L"ab", L"ab"},
        {"erase past end", [](NEB_WString& s) { return s.erase(1, 5); }, L"abc", L"a", L"a"},
        {"erase inside", [](NEB_WString& s) { return s.erase(0, 2); }, L"abc", L"c", L"c"},
        {"insert", [](NEB_WString& s) { return s.insert(1, L"xy"); }, L"abc", L"axybc", L"axybc"},
        {"insert null",
         [](NEB_WString& s) { return s.insert(1, static_cast<const wchar_t*>(nullptr)); }, L"abc",
         L"abc", L"abc"},
        {"prepend", [](NEB_WString& s) { return s.prepend(L"x"); }, L"abc", L"xabc", L"xabc"},
        {"strip all", [](NEB_WString& s) { return s.strip(2, L'x'); }, L"xx", L"", L"xx"},
        {"strip trailing", [](NEB_WString& s) { return s.strip(2, L'x'); }, L"axx", L"a", L"axx"},
        {"strip leading", [](NEB_WString& s) { return s.strip(1, L'x'); }, L"xxa", L"a", L"xxa"},
        {"trim", [](NEB_WString& s) { return s.trim(4); }, L" \ta b\r\n", L"a b", L" \ta b\r\n"},
        {"trim blanks", [](NEB_WString& s) { return s.trim(2); }, L"  ", L"", L"  "},
        {"upper", [](NEB_WString& s) { return s.toUpperCase(); }, L"ab1", L"AB1", L"AB1"},
    };
    // A copy is taken before each call. result is what the call returns and after is s afterwards,
    // so the table shows which calls change s (truncate, erase, insert, prepend, toUpperCase) and
    // which return new text (substring, strip, trim). The copy must keep the starting text, so a
    // change to s never reaches a string that shares it.
    for (const auto& row : rows) {
        NEB_WString s(row.start);
        NEB_WString copy(s);
        NEB_WString result = row.run(s);
        EXPECT_EQ(wstr(result), row.result) << row.name;
        EXPECT_EQ(wstr(s), row.after) << row.name;
        EXPECT_EQ(wstr(copy), row.start) << row.name << ": the copy changed";
    }
}

TEST(NEB_WString, FailuresLeaveTheStringUnchanged) {
    const struct {
        const char* name;
        std::function<void(NEB_WString&)> call;
        const char* where;
    } rows[] = {
        {"widening null array",
         [](NEB_WString&) { NEB_WString(static_cast<const char*>(nullptr), 2); },
         "9201|neb-wstring|185"},
        {"writable element", [](NEB_WString& s) { s[5]; }, "9201|neb-wstring|284"},
        {"constant element", [](NEB_WString& s) { static_cast<const NEB_WString&>(s)[5]; },
         "9201|neb-wstring|291"},
        {"substring too long", [](NEB_WString& s) { s.substring(2, 3); }, "9201|neb-wstring|307"},
        {"substring beyond", [](NEB_WString& s) { s.substring(5, 0); }, "9201|neb-wstring|307"},
        {"substring from", [](NEB_WString& s) { s.substring(5); }, "9201|neb-wstring|307"},
        {"append null array", [](NEB_WString& s) { s.append(nullptr, 1); }, "9201|neb-wstring|354"},
        {"truncate to length", [](NEB_WString& s) { s.truncate(4); }, "9201|neb-wstring|635"},
        {"erase at end", [](NEB_WString& s) { s.erase(4, 1); }, "9201|neb-wstring|635"},
        {"insert string", [](NEB_WString& s) { s.insert(5, NEB_WString(L"x")); },
         "9201|neb-wstring|658"},
        {"insert text", [](NEB_WString& s) { s.insert(5, L"x"); }, "9201|neb-wstring|684"},
    };
    // Each row must throw NEB_IllegalAccessException with the expected place, and afterwards s
    // still reads abcd and still passes sameBlock against its copy.
    for (const auto& row : rows) {
        NEB_WString s(L"abcd");
        NEB_WString copy(s);
        EXPECT_TRUE(strtest::failsWith<NEB_IllegalAccessException>([&] { row.call(s); }, row.where))
            << row.name;
        EXPECT_EQ(wstr(s), L"abcd") << row.name;
        EXPECT_TRUE(strtest::sameBlock(s, copy)) << row.name;
    }
}

TEST(NEB_WString, ReadLineWidensBytes) {
    std::istringstream in("\xe4x\r\nrest");
    NEB_WString line;
    // readLine stops at CR LF and drops both, widening the byte 0xe4 as unsigned; readAll then
    // takes what is left.
    line.readLine(in);
    EXPECT_EQ(wstr(line), (std::wstring{0xe4, L'x'}));
    NEB_WString rest;
    rest.readAll(in);
    EXPECT_EQ(wstr(rest), L"rest");
}

// Locale-dependent folding, in a child.
int foldsUnderUtf8() {
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
        // A missing locale returns 2, so the child exits nonzero and the test fails rather than
        // passing without checking anything.
        return 2;
    }
    const wchar_t upperText[] = {0xc4, L'B', 0};
    const wchar_t lowerText[] = {0xe4, L'b', 0};
    NEB_WString s(upperText);
    // Under UTF-8, wide comparison and search that ignore case treat the upper and lower texts as
    // equal.
    bool ok = s.compare(lowerText, true) == 0 && s.indexOf(lowerText, 0, true) == 0;
    // The byte string folds only a-z: the Latin-1 bytes differ.
    ok = ok && NEB_CString("\xc4"
                           "B")
                       .compare("\xe4"
                                "b",
                                true) != 0;
    NEB_WString lower(upperText);
    lower.toLowerCase();
    // Returns 0 only when every check holds and toLowerCase turned the upper text into the lower
    // one.
    return ok && lower == lowerText ? 0 : 1;
}

int keepsCaseUnderC() {
    // In the C locale, wide folding keeps these characters apart, so compare must not return 0.
    std::setlocale(LC_ALL, "C");
    const wchar_t upperText[] = {0xc4, 0};
    const wchar_t lowerText[] = {0xe4, 0};
    return NEB_WString(upperText).compare(lowerText, true) != 0 ? 0 : 1;
}

// Locale-dependent folding, in a child.
TEST(NEB_WStringDeathTest, CaseFoldingUnderLocales) {
    // EXPECT_EXIT runs each function in a child, so setlocale does not change the locale for other
    // tests; exit code 0 means the checks passed.
    EXPECT_EXIT(std::exit(foldsUnderUtf8()), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(keepsCaseUnderC()), ::testing::ExitedWithCode(0), "");
}

} // namespace
