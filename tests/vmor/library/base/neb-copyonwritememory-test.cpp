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

NEB_CString filled(std::size_t cap) {
    NEB_CString s(cap);
    s.append(std::string(cap, 'a').c_str());
    return s;
}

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

TEST(NEB_CopyOnWriteMemory, CopiesShareUntilOneWrites) {
    NEB_CString a("hello");
    {
        NEB_CString b(a);
        NEB_CString c;
        c = b;
        EXPECT_TRUE(sameBlock(a, b));
        EXPECT_TRUE(sameBlock(a, c));
        EXPECT_EQ(shares(a), 2u);
        c = c; // self-assignment
        EXPECT_EQ(shares(a), 2u);
        b.append('!');
        EXPECT_FALSE(sameBlock(a, b));
        EXPECT_EQ(shares(a), 1u);
        EXPECT_EQ(str(a), "hello");
        EXPECT_EQ(str(b), "hello!");
        a.data()[0] = 'j'; // a is still shared with c: it takes its own block
        EXPECT_EQ(str(c), "hello");
        EXPECT_EQ(str(a), "jello");
        EXPECT_EQ(shares(c), 0u);
    }
    EXPECT_EQ(shares(a), 0u);
    const NEB_CString constant(a);
    constant.data(); // changes the block, never the text
    EXPECT_FALSE(sameBlock(a, constant));
    EXPECT_EQ(str(constant), "jello");
}

TEST(NEB_CopyOnWriteMemory, TruncatedHolderKeepsSharingUntilItWrites) {
    NEB_CString longText(std::string(100, 'a').c_str());
    NEB_CString piece(longText);
    piece.truncate(45); // 2 x (45 + 10) is not below 100: still shared
    EXPECT_TRUE(sameBlock(piece, longText));
    EXPECT_EQ(piece.length(), 45u);
    piece.append('b');
    EXPECT_FALSE(sameBlock(piece, longText));
    EXPECT_EQ(str(piece), std::string(45, 'a') + "b");
    EXPECT_EQ(str(longText), std::string(100, 'a'));

    NEB_CString small(longText);
    small.truncate(10); // far shorter: takes a private block of 10 + 20
    EXPECT_FALSE(sameBlock(small, longText));
    EXPECT_EQ(capacity(small), 30u);
    EXPECT_EQ(shares(longText), 0u);

    NEB_WString wide(std::wstring(100, L'w').c_str());
    NEB_WString widePiece(wide);
    widePiece.truncate(50);
    EXPECT_TRUE(sameBlock(wide, widePiece));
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
    NEB_CString s("abc");
    s.append(s.data());
    EXPECT_EQ(str(s), "abcabc");
    s.append(s);
    EXPECT_EQ(str(s), "abcabcabcabc");
    s = s.data() + 9;
    EXPECT_EQ(str(s), "abc");
    s.insert(1, s);
    EXPECT_EQ(str(s), "aabcbc");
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

TEST(NEB_CopyOnWriteMemory, ImpossibleSizesAreRefused) {
    strtest::initMessages();
    EXPECT_THROW(NEB_CString(static_cast<std::size_t>(-1)), NEB_Exception);
    EXPECT_THROW(NEB_WString(static_cast<std::size_t>(-1) / 2), NEB_Exception);
    NEB_WString w(L"ab");
    EXPECT_THROW(w.append(L"x", static_cast<std::size_t>(-1) / 4), NEB_Exception);
    EXPECT_EQ(wstr(w), L"ab");
}

} // namespace
