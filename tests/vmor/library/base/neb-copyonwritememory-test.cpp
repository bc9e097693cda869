// Growth rules and sharing of the blocks under both string classes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "strings-test-support.h"

using strtest::capacity;
using strtest::sameBlock;
using strtest::shares;
using strtest::str;
using strtest::wstr;

namespace {

// Gives a string whose length equals its requested capacity, so the next write cannot fit and must
// grow; filled(10) holds ten 'a' in a block of 10.
NEB_CString filled(std::size_t cap) {
    NEB_CString s(cap);
    s.append(std::string(cap, 'a').c_str());
    return s;
}

// Each row builds a string and checks the capacity of its block. A default or single-character
// string gets 20, and text gets exactly its length. A full block grows by its own size up to a
// limit: 100 plus one character gives 200, while 3000 gives 4024, that is 1024 more. When the
// added text needs more than that, the capacity is exactly the needed length: 10 full plus 30
// gives 40. Assigning, substrings and erasing never leave more room than the rows show.
TEST(NEB_CopyOnWriteMemory, ByteGrowthRules) {
    const struct {
        const char* name;
        std::function<NEB_CString()> make;
        std::size_t capacity;
    } rows[] = {
        {"default", [] { return NEB_CString(); }, 20},
        {"text", [] { return NEB_CString("abc"); }, 3},
        {"empty text", [] { return NEB_CString(""); }, 0},
        {"char", [] { return NEB_CString('x'); }, 20},
        {"array", [] { return NEB_CString("abcdef", 4); }, 4},
        {"one char into capacity 0",
         [] {
             // A zero-capacity block takes one character and ends with capacity 1, not the default
             // 20.
             NEB_CString s("");
             s.append('x');
             return s;
         },
         1},
        {"one char into full 100", [] { return filled(100).append('x'); }, 200},
        {"one char into full 3000", [] { return filled(3000).append('x'); }, 4024},
        {"small text into full 10", [] { return filled(10).append("xyz"); }, 20},
        {"large text into full 10", [] { return filled(10).append(std::string(30, 'x').c_str()); },
         40},
        {"append that fits", [] { return NEB_CString(static_cast<std::size_t>(50)).append("xyz"); },
         50},
        {"insert into full 10", [] { return filled(10).insert(5, "xy"); }, 20},
        {"assign longer", [] { return NEB_CString("ab") = "abcde"; }, 5},
        {"assign shorter", [] { return NEB_CString("abcde") = "ab"; }, 5},
        {"data of full text",
         [] {
             NEB_CString s("abc");
             // data() must put a terminator after the text, and a block of 3 holding "abc" has no
             // room for it, so the block grows by one to 4.
             s.data();
             return s;
         },
         4},
        {"substring is exact",
         [] { return NEB_CString(static_cast<std::size_t>(100)).append("abcdef").substring(1, 3); },
         3},
        {"erase keeps", [] { return filled(10).erase(2, 5); }, 10},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(capacity(row.make()), row.capacity) << row.name;
    }
}

// Wide capacities are counted in bytes, four per character in these rows: "abc" gives 12, and the
// default 80 is 20 characters. A full block of 3 characters plus one grows to 24 bytes, six
// characters. Plus ten it grows to 52, exactly 13. A repeat of 3 reserves room for a terminator,
// 16 bytes. A counted array append is sized from the current length: 10 + max(1, 10) = 20
// characters, 80 bytes.
TEST(NEB_CopyOnWriteMemory, WideGrowthRules) {
    const struct {
        const char* name;
        std::function<NEB_WString()> make;
        std::size_t capacity;
    } rows[] = {
        {"default", [] { return NEB_WString(); }, 80},
        {"text", [] { return NEB_WString(L"abc"); }, 12},
        {"null text", [] { return NEB_WString(static_cast<const wchar_t*>(nullptr)); }, 0},
        {"widened", [] { return NEB_WString("abc"); }, 12},
        {"capacity", [] { return NEB_WString(static_cast<std::size_t>(5)); }, 20},
        {"repeat", [] { return NEB_WString(L'x', 3); }, 16},
        {"one char into capacity 0", [] { return NEB_WString(L"").append(L'x'); }, 4},
        {"one char into full 3", [] { return NEB_WString(L"abc").append(L'x'); }, 24},
        {"text into full 3", [] { return NEB_WString(L"abc").append(L"de"); }, 24},
        {"long text into full 3",
         [] { return NEB_WString(L"abc").append(std::wstring(10, L'x').c_str()); }, 52},
        {"array, sized from the length", [] { return NEB_WString(L"abcdefghij").append(L"x", 1); },
         80},
        {"array that fits",
         [] { return NEB_WString(static_cast<std::size_t>(100)).append(L"ab").append(L"x", 1); },
         400},
        {"array when L + n would fit",
         [] {
             NEB_WString s(static_cast<std::size_t>(12));
             s.append(L"abcdefghij");
             return s.append(L"x", 1); // 10 + max(1, 10) characters do not fit 12
         },
         80},
        {"assign longer", [] { return NEB_WString(L"a") = L"abc"; }, 12},
        {"data",
         [] {
             // L"ab" starts with 8 bytes, and data() needs one more character for the terminator,
             // so the block grows to 12.
             NEB_WString s(L"ab");
             s.data();
             return s;
         },
         12},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(capacity(row.make()), row.capacity) << row.name;
    }
}

// Three holders of one block report shares 2, so shares counts the holders besides the one asked.
// A write by any holder moves only that holder to a new block and lowers the count for the rest.
TEST(NEB_CopyOnWriteMemory, CopiesShareUntilOneWrites) {
    NEB_CString a("hello");
    {
        NEB_CString b(a);
        NEB_CString c;
        c = b;
        EXPECT_TRUE(sameBlock(a, b));
        EXPECT_TRUE(sameBlock(a, c));
        EXPECT_EQ(shares(a), 2u);
        // Assigning a string to itself through a reference must leave the count at 2, as the next
        // check shows.
        const NEB_CString& itself = c;
        c = itself;
        EXPECT_EQ(shares(a), 2u);
        // b writes, so b leaves the block. a and c keep "hello", and the count drops to 1.
        b.append('!');
        EXPECT_FALSE(sameBlock(a, b));
        EXPECT_EQ(shares(a), 1u);
        EXPECT_EQ(str(a), "hello");
        EXPECT_EQ(str(b), "hello!");
        a.data()[0] = 'j'; // a is still shared with c: it takes its own block
        EXPECT_EQ(str(c), "hello");
        EXPECT_EQ(str(a), "jello");
        // After a leaves as well, c holds the old block alone.
        EXPECT_EQ(shares(c), 0u);
    }
    // b and c are destroyed at the end of the scope, and a already held its own block, so nothing
    // shares with a.
    EXPECT_EQ(shares(a), 0u);
    // Reading through a constant string never writes: the block stays shared.
    const NEB_CString constant(a);
    // data() on a constant string returns the stored text without unsharing. That needs the
    // terminator to be in the block already.
    EXPECT_STREQ(constant.data(), "jello");
    EXPECT_TRUE(sameBlock(a, constant));
    const NEB_WString wideConstant(L"wide");
    const NEB_WString wideCopy(wideConstant);
    EXPECT_STREQ(wideCopy.data(), L"wide");
    EXPECT_TRUE(sameBlock(wideCopy, wideConstant));
}

// Every write leaves the text terminated in its block, so that reading it
// through a constant string needs no write; the rows end in a string that
// shares its block with a copy.
TEST(NEB_CopyOnWriteMemory, EveryWriteLeavesTheTextTerminated) {
    const struct {
        const char* name;
        std::function<NEB_CString()> make;
        std::string expected;
    } rows[] = {
        {"default", [] { return NEB_CString(); }, ""},
        {"capacity", [] { return NEB_CString(static_cast<std::size_t>(8)); }, ""},
        {"char", [] { return NEB_CString('x'); }, "x"},
        {"array", [] { return NEB_CString("abcdef", 4); }, "abcd"},
        {"text", [] { return NEB_CString("abc"); }, "abc"},
        {"assign", [] { return NEB_CString("abcdef") = "xy"; }, "xy"},
        {"append char", [] { return NEB_CString("ab").append('c'); }, "abc"},
        {"append text", [] { return NEB_CString("ab").append("cd"); }, "abcd"},
        {"insert", [] { return NEB_CString("abcd").insert(2, "xy"); }, "abxycd"},
        {"erase", [] { return NEB_CString("abcdef").erase(1, 2); }, "adef"},
        {"truncate", [] { return NEB_CString("abcdef").truncate(2); }, "ab"},
        {"truncate shared",
         [] {
             // A shared 100-character block truncated to 45 must still give terminated text; the
             // truncation test shows the private block it gets.
             NEB_CString longText(std::string(100, 'a').c_str());
             NEB_CString piece(longText);
             return piece.truncate(45);
         },
         std::string(45, 'a')},
        {"prepend text", [] { return NEB_CString("cd").prepend("ab"); }, "abcd"},
        {"prepend string", [] { return NEB_CString("cd").prepend(NEB_CString("ab")); }, "abcd"},
        {"substring", [] { return NEB_CString("abcdef").substring(1, 2); }, "bc"},
        {"trim", [] { return NEB_CString(" ab ").trim(NEB_CString::BOTH); }, "ab"},
        {"replaceFirst", [] { return NEB_CString("abab").replaceFirst("b", "x"); }, "axab"},
        {"replaceAll", [] { return NEB_CString("abab").replaceAll("b", "xy"); }, "axyaxy"},
        {"fitToWidth", [] { return NEB_CString("ab").fitToWidth(4); }, "ab  "},
        {"upper case", [] { return NEB_CString("ab").toUpperCase(); }, "AB"},
        {"plus number", [] { return NEB_CString("n=") + 42LL; }, "n=42"},
        {"narrowed", [] { return NEB_WString(L"wide").toCString(); }, "wide"},
    };
    // Each result is copied into a constant string. Reading length + 1 characters through that
    // copy shows the terminator is in place, and sameBlock then shows the read did not force a
    // private block.
    for (const auto& row : rows) {
        NEB_CString s = row.make();
        const NEB_CString copy(s);
        const char* text = copy.data();
        EXPECT_EQ(std::string(text, copy.length() + 1), row.expected + std::string(1, '\0'))
            << row.name;
        EXPECT_TRUE(sameBlock(s, copy)) << row.name;
    }

    const struct {
        const char* name;
        std::function<NEB_WString()> make;
        std::wstring expected;
    } wideRows[] = {
        {"default", [] { return NEB_WString(); }, L""},
        {"capacity", [] { return NEB_WString(static_cast<std::size_t>(3)); }, L""},
        {"char", [] { return NEB_WString(L'x'); }, L"x"},
        {"repeat", [] { return NEB_WString(L'x', 3); }, L"xxx"},
        {"array", [] { return NEB_WString(L"abcdef", 4); }, L"abcd"},
        {"text", [] { return NEB_WString(L"abc"); }, L"abc"},
        {"widened", [] { return NEB_WString("abc"); }, L"abc"},
        {"widened string", [] { return NEB_WString(NEB_CString("abc")); }, L"abc"},
        {"assign", [] { return NEB_WString(L"abcdef") = L"xy"; }, L"xy"},
        {"append char", [] { return NEB_WString(L"ab").append(L'c'); }, L"abc"},
        {"append array", [] { return NEB_WString(L"ab").append(L"cd", 2); }, L"abcd"},
        {"insert", [] { return NEB_WString(L"abcd").insert(2, L"xy"); }, L"abxycd"},
        {"erase", [] { return NEB_WString(L"abcdef").erase(1, 2); }, L"adef"},
        {"truncate shared",
         [] {
             NEB_WString longText(std::wstring(100, L'w').c_str());
             NEB_WString piece(longText);
             return piece.truncate(50);
         },
         std::wstring(50, L'w')},
        {"prepend", [] { return NEB_WString(L"cd").prepend(L"ab"); }, L"abcd"},
        {"substring", [] { return NEB_WString(L"abcdef").substring(1, 2); }, L"bc"},
        {"strip", [] { return NEB_WString(L"xabx").strip(NEB_WString::BOTH, L'x'); }, L"ab"},
        {"replaceAll", [] { return NEB_WString(L"abab").replaceAll(L"b", L"xy"); }, L"axyaxy"},
        {"lower case", [] { return NEB_WString(L"AB").toLowerCase(); }, L"ab"},
        {"plus number", [] { return NEB_WString(L"n=") + 42LL; }, L"n=42"},
    };
    // The same check for wide strings, one terminator character past the length.
    for (const auto& row : wideRows) {
        NEB_WString s = row.make();
        const NEB_WString copy(s);
        const wchar_t* text = copy.data();
        EXPECT_EQ(std::wstring(text, copy.length() + 1), row.expected + std::wstring(1, L'\0'))
            << row.name;
        EXPECT_TRUE(sameBlock(s, copy)) << row.name;
    }
}

// Truncating a shared string takes a new block rather than writing a terminator into the block
// other holders still read. At 45 of 100 the new block keeps the old capacity of 100. At 10 of 100
// it gets 10 + 20 = 30. Wide strings follow the same rule in bytes: 50 of 100 characters keeps 400
// bytes, and 3 gives 23 characters, 92 bytes.
TEST(NEB_CopyOnWriteMemory, TruncatedHolderTakesItsOwnBlock) {
    // The shorter holder cannot end its text in the block it shares.
    NEB_CString longText(std::string(100, 'a').c_str());
    NEB_CString piece(longText);
    piece.truncate(45);
    EXPECT_FALSE(sameBlock(piece, longText));
    EXPECT_EQ(capacity(piece), 100u);
    EXPECT_EQ(str(piece), std::string(45, 'a'));
    EXPECT_EQ(str(longText), std::string(100, 'a'));
    // The private block still takes writes after the truncation.
    piece.append('b');
    EXPECT_EQ(str(piece), std::string(45, 'a') + "b");
    NEB_CString own(std::string(100, 'a').c_str());
    own.truncate(45); // a private block stays
    EXPECT_EQ(capacity(own), 100u);

    NEB_CString small(longText);
    small.truncate(10); // far shorter: takes a private block of 10 + 20
    EXPECT_FALSE(sameBlock(small, longText));
    EXPECT_EQ(capacity(small), 30u);
    // piece and small have both left, so longText holds its block alone.
    EXPECT_EQ(shares(longText), 0u);

    NEB_WString wide(std::wstring(100, L'w').c_str());
    NEB_WString widePiece(wide);
    widePiece.truncate(50);
    EXPECT_FALSE(sameBlock(wide, widePiece));
    EXPECT_EQ(capacity(widePiece), 400u);
    // Writing one element of the private copy must not reach the original.
    widePiece[0] = L'x';
    EXPECT_EQ(wstr(wide), std::wstring(100, L'w'));
    EXPECT_EQ(wstr(widePiece), L"x" + std::wstring(49, L'w'));
    NEB_WString wideSmall(wide);
    wideSmall.truncate(3);
    EXPECT_EQ(capacity(wideSmall), 92u);
}

// Arguments that point into the string's own block are read before the old
// block goes; the sanitizer runs catch any read after it.
TEST(NEB_CopyOnWriteMemory, ArgumentsFromTheOwnBlock) {
    // Appending its own text makes "abc" read three bytes from the block it writes into, and
    // "abcabc" shows they were read before the write.
    NEB_CString s("abc");
    s.append(s.data());
    EXPECT_EQ(str(s), "abcabc");
    s.append(s);
    EXPECT_EQ(str(s), "abcabcabcabc");
    // s.data() + 9 in "abcabcabcabc" points at the last "abc", inside the block that the
    // assignment replaces.
    s = s.data() + 9;
    EXPECT_EQ(str(s), "abc");
    // Inserting s into itself at 1 gives "a" + "abc" + "bc" = "aabcbc".
    s.insert(1, s);
    EXPECT_EQ(str(s), "aabcbc");
    // s.data() + 4 of "aabcbc" is "bc", so inserting it at 2 gives "aa" + "bc" + "bcbc".
    s.insert(2, s.data() + 4);
    EXPECT_EQ(str(s), "aabcbcbc");
    s.prepend(s);
    EXPECT_EQ(str(s), "aabcbcbcaabcbcbc");
    s = "xy";
    s.prepend(s.data());
    EXPECT_EQ(str(s), "xyxy");
    NEB_CString grow("0123456789");
    grow.append(grow.data() + 1); // grows: the text lives in the old block
    EXPECT_EQ(str(grow), "0123456789123456789");

    // The wide case repeats the byte case and adds a counted append. The first 2 characters "aa"
    // of "aabcbcbc" are appended, then data() + 8, which is "aa", is prepended.
    NEB_WString w(L"abc");
    w.append(w.data());
    EXPECT_EQ(wstr(w), L"abcabc");
    w.append(w);
    EXPECT_EQ(wstr(w), L"abcabcabcabc");
    w = w.data() + 9;
    EXPECT_EQ(wstr(w), L"abc");
    w.insert(1, w);
    EXPECT_EQ(wstr(w), L"aabcbc");
    w.insert(2, w.data() + 4);
    EXPECT_EQ(wstr(w), L"aabcbcbc");
    w.append(w.data(), 2);
    EXPECT_EQ(wstr(w), L"aabcbcbcaa");
    w.prepend(w.data() + 8);
    EXPECT_EQ(wstr(w), L"aaaabcbcbcaa");
}

// Each request is too large to allocate and throws NEB_Exception. The three requests are
// size_t(-1) bytes, size_t(-1) / 2 wide characters, whose byte count overflows at four per
// character, and an append of size_t(-1) / 4 characters.
TEST(NEB_CopyOnWriteMemory, ImpossibleSizesAreRefused) {
    strtest::initMessages();
    EXPECT_THROW(NEB_CString(static_cast<std::size_t>(-1)), NEB_Exception);
    EXPECT_THROW(NEB_WString(static_cast<std::size_t>(-1) / 2), NEB_Exception);
    NEB_WString w(L"ab");
    EXPECT_THROW(w.append(L"x", static_cast<std::size_t>(-1) / 4), NEB_Exception);
    // The refused append leaves the text as it was.
    EXPECT_EQ(wstr(w), L"ab");
}

} // namespace
