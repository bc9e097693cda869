/*
 * Checks NEB_CString hashing, comparison, search, pattern matching, edits in place, by-value
 * results, appending numbers, failure handling, stream reading and locale-dependent case mapping.
 * Most tests are tables. Each row builds a string through bytes, so embedded NUL bytes survive,
 * runs one operation, and compares the result through str. Edits in place keep a copy of the start
 * string, to show that a write never reaches other holders of the block. Failing calls must leave
 * both the text and the shared block untouched. Case mapping runs each locale in a child process,
 * so setlocale never changes the locale of the test process.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <sstream>

#include "neb-cstring.h"
#include "neb-illegalaccessexception.h"
#include "strings-test-support.h"

using strtest::capacity;
using strtest::str;

namespace {

// Builds the string from a pointer and a size, not a C string, so NUL bytes inside the text are
// kept: bytes("a\0b") has length 3.
NEB_CString bytes(const std::string& s) {
    return NEB_CString(s.data(), s.size());
}

// Each byte goes in unsigned, shifted in four bits at a time. "abc" gives ((97 · 16) + 98) · 16 +
// 99 = 26499, and "\xff\xfe\x80" gives 0x10f60, not a negative sum. After six bytes the value is
// 0xfffffff. One more 0xff gives 0x1000000ef, so the bit above 31 is kept, and with "ab" after it
// the value moves up to 0x1000000f572.
TEST(NEB_CString, HashToTheBit) {
    const struct {
        std::string text;
        std::uint64_t hash;
    } rows[] = {
        {"", 0},
        {"abc", 26499},
        {"\xff\xfe\x80", 0x10f60},                        // bytes are unsigned
        {"\xff\x0f\x0f\x0f\x0f\x0f\xff", 0x1000000efULL}, // carry out of bit 31 stays
        {"\xff\x0f\x0f\x0f\x0f\x0f\xff"
         "ab",
         0x1000000f572ULL}, // and moves up
        {"abcdefghijklmnopqrstuvwxyz0123456789", 0x67d7f09},
        {std::string("a\0b", 3), (((97u << 4) + 0) << 4) + 98},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(bytes(row.text).hash(), row.hash) << "text '" << row.text << "'";
    }
}

// Only the sign of compare is checked. Bytes compare unsigned, so "\xe4" is above "a", and a
// prefix sorts first. Case folding covers only a-z: "a[" against "A{" folds to "a[" against "a{",
// and '[' is below '{'.
TEST(NEB_CString, Compare) {
    const struct {
        const char* a;
        const char* b;
        bool ignoreCase;
        int sign;
    } rows[] = {
        {"", "", false, 0},         {"", "a", false, -1},    {"a", "", false, 1},
        {"ab", "abc", false, -1},   {"abc", "ab", false, 1}, {"ABC", "abc", true, 0},
        {"ABC", "abc", false, -1},  {"\xe4", "a", false, 1}, // unsigned bytes
        {"\xc4", "\xe4", true, -1},                          // only a-z are folded
        {"a[", "A{", true, -1},
    };
    for (const auto& row : rows) {
        // Each row is checked twice, against a C string and against an NEB_CString.
        int rc = NEB_CString(row.a).compare(row.b, row.ignoreCase);
        int sign = rc < 0 ? -1 : (rc > 0 ? 1 : 0);
        EXPECT_EQ(sign, row.sign) << row.a << " vs " << row.b << " ignoreCase " << row.ignoreCase;
        rc = NEB_CString(row.a).compare(NEB_CString(row.b), row.ignoreCase);
        sign = rc < 0 ? -1 : (rc > 0 ? 1 : 0);
        EXPECT_EQ(sign, row.sign) << row.a << " vs string " << row.b;
    }
    EXPECT_TRUE("abc" == NEB_CString("abc"));
    EXPECT_TRUE("abd" > NEB_CString("abc"));
    EXPECT_TRUE("abb" < NEB_CString("abc"));
    // The bytes are equal but the lengths are 3 and 4. The comparison counts the stored length, so
    // a trailing NUL makes the strings differ.
    EXPECT_TRUE(NEB_CString("abc") != NEB_CString(std::string("abc\0", 4).c_str(), 4));
}

// An empty needle matches at from even past the end: "abc" from 7 gives 7. "adbc" and "ad" check
// that equal byte sums ('a' + 'd' = 'b' + 'c' = 197) are not taken as a match. The
// case-insensitive rows put candidates of either case before the match, so a failed partial match
// must not hide the next start.
TEST(NEB_CString, IndexOf) {
    const struct {
        const char* text;
        const char* needle;
        std::size_t from;
        bool ignoreCase;
        std::int64_t expected;
    } rows[] = {
        {"abc", "", 7, false, 7},
        {"abc", "c", 3, false, -1},
        {"abc", "bc", 1, false, 1},
        {"abc", "abcd", 0, false, -1},
        {"abcabc", "ca", 0, false, 2},
        {"abcabc", "bc", 2, false, 4},
        {"xxABcd", "abC", 0, true, 2},
        {"xxABcd", "abC", 0, false, -1},
        {"", "a", 0, false, -1},
        {"aaab", "aab", 0, false, 1},
        // Same byte sums, different bytes: the filter alone must not match.
        {"adbc", "bc", 0, false, 2},
        {"ad", "bc", 0, false, -1},
        {"\xff\x01", "\x01", 0, false, 1},
        // Candidates of both cases, in either order, before the match.
        {"aXaAb", "AB", 0, true, 3},
        {"AxAab", "aB", 0, true, 3},
        {"x-1-2", "-2", 0, true, 3},
        {"abab", "ab", 1, true, 2},
    };
    for (const auto& row : rows) {
        NEB_CString s(row.text);
        EXPECT_EQ(s.indexOf(row.needle, row.from, row.ignoreCase), row.expected)
            << row.needle << " in " << row.text << " from " << row.from;
        EXPECT_EQ(s.indexOf(NEB_CString(row.needle), row.from, row.ignoreCase), row.expected)
            << "string needle " << row.needle << " in " << row.text;
    }
    // A null needle behaves like an empty one and returns from.
    EXPECT_EQ(NEB_CString("abc").indexOf(static_cast<const char*>(nullptr), 2, false), 2);
    EXPECT_EQ(NEB_CString("abc").indexOf('c'), 2);
    EXPECT_EQ(NEB_CString("").indexOf('c'), -1);
    // The char searches count embedded NULs: in "a\0b\0" the first is at 1 and the last at 3.
    EXPECT_EQ(bytes(std::string("a\0b\0", 4)).indexOf('\0'), 1);
    EXPECT_EQ(bytes(std::string("a\0b\0", 4)).lastIndexOf('\0'), 3);
    EXPECT_TRUE(NEB_CString("abc").contains(""));
    EXPECT_TRUE(NEB_CString("abc").contains("BC", true));
    EXPECT_FALSE(NEB_CString("abc").contains("BC"));
}

// Unlike indexOf, an empty needle gives -1 here. Overlapping matches give the last start: "aa" in
// "aaa" gives 0.
TEST(NEB_CString, LastIndexOf) {
    const struct {
        const char* text;
        const char* needle;
        std::int64_t expected;
    } rows[] = {
        {"aaa", "aa", 0}, {"abab", "b", 3}, {"abab", "ab", 2},
        {"abc", "", -1},  {"", "a", -1},    {"abc", "x", -1},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(NEB_CString(row.text).lastIndexOf(row.needle), row.expected)
            << row.needle << " in " << row.text;
        EXPECT_EQ(NEB_CString(row.text).lastIndexOf(NEB_CString(row.needle)), row.expected);
    }
}

TEST(NEB_CString, NeedlesBeginningWithNulEnd) {
    NEB_CString s("abcabc");
    NEB_CString nulFirst(std::string("\0b", 2).data(), 2);
    // A needle is read only up to its first NUL, so "\0b" acts as an empty needle: indexOf returns
    // from, and lastIndexOf gives -1 as it does for "".
    EXPECT_EQ(s.indexOf(nulFirst, 3), 3); // an empty needle for the search
    EXPECT_EQ(s.lastIndexOf(nulFirst), -1);
    // replaceAll with that empty needle puts the replacement once at the front, the same as
    // replaceFirst.
    EXPECT_EQ(str(s.replaceAll(nulFirst, "x")), "xabcabc");
    EXPECT_EQ(str(s.replaceFirst(nulFirst, "x")), "xabcabc");
    NEB_CString nulInside(std::string("b\0z", 3).data(), 3);
    // "b\0z" acts as "b": its last place is 4, and replaceAll replaces both b's.
    EXPECT_EQ(s.lastIndexOf(nulInside), 4);
    EXPECT_EQ(str(s.replaceAll(nulInside, "-")), "a-ca-c");
}

// A wildcard must match the whole text, so "x.log.1" fails, and '.' in a wildcard pattern matches
// any character, so "alog" passes. A regular expression matches anywhere unless anchored, and the
// invalid pattern "(" gives false rather than an exception.
TEST(NEB_CString, Matches) {
    const struct {
        const char* text;
        const char* pattern;
        bool wildcard;
        bool expected;
    } rows[] = {
        {"a.log", "*.log", true, true},  {"alog", "*.log", true, true},
        {"a.txt", "*.log", true, false}, {"x.log.1", "*.log", true, false},
        {"ab", "a?", true, true},        {"abc", "a?", true, false},
        {"abc", "(", false, false},      {"xabcx", "b+c", false, true},
        {"abc", "^b", false, false},     {"a1", "a[0-9]$", false, true},
    };
    for (const auto& row : rows) {
        NEB_CString s(row.text);
        bool got = row.wildcard ? s.matchesWildcard(row.pattern) : s.matches(row.pattern);
        EXPECT_EQ(got, row.expected) << row.text << " against " << row.pattern;
    }
}

// Each row changes one holder of a shared block, and the copy must keep the start text, so every
// change takes a private block first. Counts past the end are cut there ("erase past end"). A null
// pointer appends nothing and assigns empty text.
TEST(NEB_CString, ChangesInPlace) {
    const struct {
        const char* name;
        std::function<void(NEB_CString&)> change;
        const char* start;
        const char* expected;
    } rows[] = {
        {"insert at 0", [](NEB_CString& s) { s.insert(0, "x"); }, "abc", "xabc"},
        {"insert at end", [](NEB_CString& s) { s.insert(3, "x"); }, "abc", "abcx"},
        {"insert inside", [](NEB_CString& s) { s.insert(1, NEB_CString("x")); }, "abc", "axbc"},
        {"erase past end", [](NEB_CString& s) { s.erase(1, 10); }, "abc", "a"},
        {"erase inside", [](NEB_CString& s) { s.erase(1, 1); }, "abc", "ac"},
        {"erase nothing at end", [](NEB_CString& s) { s.erase(3, 0); }, "abc", "abc"},
        {"truncate to length", [](NEB_CString& s) { s.truncate(3); }, "abc", "abc"},
        {"truncate", [](NEB_CString& s) { s.truncate(1); }, "abc", "a"},
        {"prepend text", [](NEB_CString& s) { s.prepend("xy"); }, "abc", "xyabc"},
        {"prepend string", [](NEB_CString& s) { s.prepend(NEB_CString("x")); }, "abc", "xabc"},
        {"append null", [](NEB_CString& s) { s.append(static_cast<const char*>(nullptr)); }, "abc",
         "abc"},
        {"assign null", [](NEB_CString& s) { s = static_cast<const char*>(nullptr); }, "abc", ""},
        {"element write", [](NEB_CString& s) { s[1] = 'X'; }, "abc", "aXc"},
        {"upper, ASCII", [](NEB_CString& s) { s.toUpperCase(); }, "ab1z", "AB1Z"},
        {"lower, ASCII", [](NEB_CString& s) { s.toLowerCase(); }, "AB1Z", "ab1z"},
    };
    for (const auto& row : rows) {
        NEB_CString s(row.start);
        NEB_CString copy(s);
        row.change(s);
        EXPECT_EQ(str(s), row.expected) << row.name;
        EXPECT_EQ(str(copy), row.start) << row.name << ": the copy changed";
    }
    // toUpperCase works only on the text up to its first NUL.
    NEB_CString embedded = bytes(std::string("ab\0cd", 5));
    embedded.toUpperCase();
    EXPECT_EQ(str(embedded), std::string("AB\0cd", 5)); // behind the NUL stays
}

// Each operation returns a new string and must leave its source as it was. trim mode 1 cuts
// leading whitespace, 2 trailing, 4 both and 3 neither, and tab, CR and LF all count. trim and
// strip stop at an embedded NUL. fitToWidth(n) for n > 0 gives n characters ending in at least one
// blank ("ab" at 2 is "a "). Zero or negative widths leave the text as it is.
TEST(NEB_CString, ByValue) {
    const struct {
        const char* name;
        std::function<NEB_CString(const NEB_CString&)> make;
        std::string start;
        std::string expected;
    } rows[] = {
        {"substring cut", [](const NEB_CString& s) { return s.substring(2, 100); }, "abcd", "cd"},
        {"substring at end", [](const NEB_CString& s) { return s.substring(4); }, "abcd", ""},
        {"substring none", [](const NEB_CString& s) { return s.substring(1, 0); }, "abcd", ""},
        {"trim both", [](const NEB_CString& s) { return s.trim(4); }, "  a b \n", "a b"},
        {"trim blanks only", [](const NEB_CString& s) { return s.trim(1); }, "   ", ""},
        {"trim other mode", [](const NEB_CString& s) { return s.trim(3); }, " a ", " a "},
        {"trim trailing", [](const NEB_CString& s) { return s.trim(2); }, "\ta\r\n", "\ta"},
        {"trim one byte", [](const NEB_CString& s) { return s.trim(4); }, "  x", "x"},
        {"trim stops at NUL", [](const NEB_CString& s) { return s.trim(1); },
         std::string(" \0a", 3), ""},
        {"strip trailing", [](const NEB_CString& s) { return s.strip(2, 'x'); }, "axx", "a"},
        {"strip all", [](const NEB_CString& s) { return s.strip(2, 'x'); }, "xx", ""},
        {"strip leading", [](const NEB_CString& s) { return s.strip(1, 'x'); }, "xxa", "a"},
        {"strip both", [](const NEB_CString& s) { return s.strip(4, 'x'); }, "xaxbx", "axb"},
        {"strip NUL start", [](const NEB_CString& s) { return s.strip(1, 'x'); },
         std::string("\0a", 2), ""},
        {"strip NULs", [](const NEB_CString& s) { return s.strip(4, '\0'); },
         std::string("\0\0a", 3), ""},
        {"replaceAll grows", [](const NEB_CString& s) { return s.replaceAll("a", "aa"); }, "aa",
         "aaaa"},
        {"replaceAll", [](const NEB_CString& s) { return s.replaceAll("ab", "-"); }, "abxabab",
         "-x--"},
        {"replaceFirst empty", [](const NEB_CString& s) { return s.replaceFirst("", "x"); }, "ab",
         "xab"},
        {"replaceFirst", [](const NEB_CString& s) { return s.replaceFirst("b", "XY"); }, "abab",
         "aXYab"},
        {"replace none", [](const NEB_CString& s) { return s.replaceAll("q", "x"); }, "ab", "ab"},
        {"fit cut", [](const NEB_CString& s) { return s.fitToWidth(4); }, "abcdef", "abc "},
        {"fit pad", [](const NEB_CString& s) { return s.fitToWidth(4); }, "ab", "ab  "},
        {"fit exact", [](const NEB_CString& s) { return s.fitToWidth(2); }, "ab", "a "},
        {"fit zero", [](const NEB_CString& s) { return s.fitToWidth(0); }, "abc", "abc"},
        {"fit negative", [](const NEB_CString& s) { return s.fitToWidth(-3); }, "", ""},
        {"plus number", [](const NEB_CString& s) { return s + -5LL; }, "n=", "n=-5"},
        {"plus char", [](const NEB_CString& s) { return s + '/'; }, "a", "a/"},
        {"text plus", [](const NEB_CString& s) { return "x" + s; }, "a", "xa"},
    };
    for (const auto& row : rows) {
        NEB_CString s = bytes(row.start);
        EXPECT_EQ(str(row.make(s)), row.expected) << row.name;
        EXPECT_EQ(str(s), row.start) << row.name << ": the string changed";
    }
}

// Each form must compile: every integer type appends its decimal text, a char
// the character itself.
TEST(NEB_CString, PlusAnIntegerOfAnyTypeOrAChar) {
    const NEB_CString s("n=");
    const int x = 0;
    EXPECT_EQ(str(s + 1), "n=1");
    // sizeof yields size_t, so this checks the size_t form; the expected "4" holds where int has
    // four bytes.
    EXPECT_EQ(str(s + sizeof x), "n=4");
    EXPECT_EQ(str(s + 1u), "n=1");
    EXPECT_EQ(str(s + -2L), "n=-2");
    EXPECT_EQ(str(s + 3UL), "n=3");
    EXPECT_EQ(str(s + -5LL), "n=-5");
    // The largest 64-bit unsigned value prints in full, not as a negative number.
    EXPECT_EQ(str(s + 18446744073709551615ULL), "n=18446744073709551615");
    EXPECT_EQ(str(s + static_cast<short>(-7)), "n=-7");
    EXPECT_EQ(str(s + static_cast<unsigned char>(65)), "n=65");
    EXPECT_EQ(str(s + static_cast<signed char>(-3)), "n=-3");
    // A char appends the character itself, not its code.
    EXPECT_EQ(str(s + 'c'), "n=c");
}

// Each bad call must throw NEB_IllegalAccessException with the row's expected location text. It
// must also leave "abc" as it was and still share with copy, so the checks have to run before
// anything is changed or freed.
TEST(NEB_CString, FailuresLeaveTheStringUnchanged) {
    const struct {
        const char* name;
        std::function<void(NEB_CString&)> call;
        const char* where;
    } rows[] = {
        {"writable element", [](NEB_CString& s) { s[4]; }, "9201|neb-cstring|209"},
        {"constant element", [](NEB_CString& s) { static_cast<const NEB_CString&>(s)[4]; },
         "9201|neb-cstring|216"},
        {"substring from", [](NEB_CString& s) { s.substring(5); }, "9201|neb-cstring|223"},
        {"substring range", [](NEB_CString& s) { s.substring(5, 0); }, "9201|neb-cstring|231"},
        {"append null array", [](NEB_CString& s) { s.append(nullptr, 2); }, "9201|neb-cstring|281"},
        {"truncate", [](NEB_CString& s) { s.truncate(4); }, "9201|neb-cstring|552"},
        {"erase beyond", [](NEB_CString& s) { s.erase(5, 1); }, "9201|neb-cstring|552"},
        {"insert string", [](NEB_CString& s) { s.insert(4, NEB_CString("x")); },
         "9201|neb-cstring|574"},
        {"insert text", [](NEB_CString& s) { s.insert(4, "x"); }, "9201|neb-cstring|600"},
        // A sum that would wrap the size type is refused, not allocated.
        {"wrapping append", [](NEB_CString& s) { s.append("x", static_cast<std::size_t>(-2)); },
         "9201|neb-copyonwritememory|186"},
    };
    for (const auto& row : rows) {
        NEB_CString s("abc");
        NEB_CString copy(s);
        EXPECT_TRUE(strtest::failsWith<NEB_IllegalAccessException>([&] { row.call(s); }, row.where))
            << row.name;
        EXPECT_EQ(str(s), "abc") << row.name;
        EXPECT_TRUE(strtest::sameBlock(s, copy)) << row.name << ": block replaced";
    }
    // An index equal to the length is allowed and gives the terminator, on both a constant and a
    // writable string.
    EXPECT_EQ(NEB_CString("abc")[3], '\0');
    NEB_CString s("abc");
    EXPECT_EQ(s[3], '\0');
}

// readLine appends to the text already there and drops the "\r\n". readAll takes the rest,
// including its newline, and leaves the stream at its end.
TEST(NEB_CString, ReadLineAndReadAll) {
    std::istringstream in("one\r\ntwo\nlast");
    NEB_CString line("> ");
    line.readLine(in);
    EXPECT_EQ(str(line), "> one");
    NEB_CString rest;
    rest.readAll(in);
    EXPECT_EQ(str(rest), "two\nlast");
    EXPECT_TRUE(in.eof());

    std::istringstream broken("never read");
    broken.setstate(std::ios::failbit); // failed, but not at its end
    NEB_CString nothing;
    nothing.readLine(broken);
    nothing.readAll(broken);
    // A failed stream adds nothing, whichever call reads it.
    EXPECT_TRUE(nothing.isEmpty());
}

// Case mapping depends on the process's locale: each locale in a child.
int mapsCase(const char* locale, const std::string& text, const std::string& upper,
             const std::string& lower) {
    // Returns 2 when the locale is unavailable, 1 on a wrong mapping and 0 on success. The death
    // test accepts only 0, so a missing locale also fails.
    if (std::setlocale(LC_ALL, locale) == nullptr) {
        return 2;
    }
    NEB_CString up = bytes(text);
    NEB_CString down = bytes(text);
    up.toUpperCase();
    down.toLowerCase();
    return str(up) == upper && str(down) == lower ? 0 : 1;
}

// Each locale runs in a child process through EXPECT_EXIT. Under "C" only ASCII letters change.
// Under "C.UTF-8", 0xe4 becomes 0xc4 in upper case.
TEST(NEB_CStringDeathTest, CaseMappingUnderLocales) {
    const struct {
        const char* locale;
        std::string text;
        std::string upper;
        std::string lower;
    } rows[] = {
        {"C", "a\xe4Z\xff", "A\xe4Z\xff", "a\xe4z\xff"},
        // 0xff and 0xb5 map to characters above 255 and must stay.
        {"C.UTF-8", "a\xe4Z\xff\xb5", "A\xc4Z\xff\xb5", "a\xe4z\xff\xb5"},
    };
    for (const auto& row : rows) {
        EXPECT_EXIT(std::exit(mapsCase(row.locale, row.text, row.upper, row.lower)),
                    ::testing::ExitedWithCode(0), "")
            << row.locale;
    }
}

} // namespace
