/*
 * Checks the byte and wide tokenizers and several string helpers. Each byte row runs through
 * tokens, which calls nextToken with "<end>" as the end value and stops there or after ten calls.
 * A tokenizer that never reaches its end therefore shows "<loop>" instead of hanging the run. The
 * wide tokenizer is stepped call by call. The last test covers errno text, stream conversion and
 * auto_char_array.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "neb-cstringtokenizer.h"
#include "neb-string.h"
#include "neb-wstringtokenizer.h"
#include "strings-test-support.h"

using strtest::str;
using strtest::wstr;

namespace {

// Tokens until the end marker "<end>" or, after at most 10 calls, "<loop>".
std::vector<std::string> tokens(const std::string& text, const char* delimiter, bool returnEmpty) {
    NEB_CStringTokenizer tokenizer(NEB_CString(text.data(), text.size()));
    std::vector<std::string> out;
    for (int i = 0; i < 10; ++i) {
        std::string token = str(tokenizer.nextToken(delimiter, returnEmpty, "<end>"));
        out.push_back(token);
        if (token == "<end>") {
            return out;
        }
    }
    out.push_back("<loop>");
    return out;
}

// With returnEmpty false, empty tokens are skipped. Delimiters that run to the end still leave one
// empty token before the end: "a,," gives "a" and "", and ",,," gives "". An empty delimiter
// returns the whole text once.
TEST(NEB_CStringTokenizer, Tokens) {
    using V = std::vector<std::string>;
    const struct {
        const char* text;
        const char* delimiter;
        bool returnEmpty;
        V expected;
    } rows[] = {
        {"a,,b", ",", false, V{"a", "b", "<end>"}},
        {"a,,b", ",", true, V{"a", "", "b", "<end>"}},
        {"a,", ",", false, V{"a", "<end>"}},
        {"a,,", ",", false, V{"a", "", "<end>"}},
        {"a::b", "::", false, V{"a", "b", "<end>"}},
        {"", ",", false, V{"<end>"}},
        {",,,", ",", false, V{"", "<end>"}},
        {"ab", "", false, V{"ab", "<end>"}}, // an empty delimiter ends too
        {"ab", "", true, V{"ab", "<end>"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(tokens(row.text, row.delimiter, row.returnEmpty), row.expected)
            << "'" << row.text << "' at '" << row.delimiter << "' returnEmpty " << row.returnEmpty;
    }
    NEB_CStringTokenizer byString(NEB_CString("x;y"));
    EXPECT_EQ(str(byString.nextToken(NEB_CString(";"), false, "")), "x");
    EXPECT_EQ(str(byString.nextToken(NEB_CString(";"), false, "")), "y");
    EXPECT_EQ(str(byString.nextToken(NEB_CString(";"), false, "")), "");
}

// 200000 empty tokens come before "z", so skipping them must loop rather than recurse once per
// token.
TEST(NEB_CStringTokenizer, ManyEmptyTokensDoNotRecurse) {
    std::string text(200000, ',');
    text += "z";
    NEB_CStringTokenizer tokenizer(NEB_CString(text.c_str()));
    EXPECT_EQ(str(tokenizer.nextToken(",", false, "<end>")), "z");
}

TEST(NEB_WStringTokenizer, Tokens) {
    NEB_WStringTokenizer path(NEB_WString(L"/usr//lib/"));
    EXPECT_EQ(wstr(path.nextToken(L"/")), L"usr");
    EXPECT_EQ(wstr(path.nextToken(NEB_WString(L"/"))), L"lib");
    // After the last token the wide tokenizer keeps returning empty text.
    EXPECT_EQ(wstr(path.nextToken(L"/")), L"");
    EXPECT_EQ(wstr(path.nextToken(L"/")), L"");

    NEB_WStringTokenizer empty(NEB_WString(L"abc"));
    // An empty or null delimiter gives empty text at once.
    EXPECT_EQ(wstr(empty.nextToken(L"")), L"");
    EXPECT_EQ(wstr(empty.nextToken(static_cast<const wchar_t*>(nullptr))), L"");

    NEB_WStringTokenizer longer(NEB_WString(L"a::b::::c"));
    EXPECT_EQ(wstr(longer.nextToken(L"::")), L"a");
    EXPECT_EQ(wstr(longer.nextToken(L"::")), L"b");
    EXPECT_EQ(wstr(longer.nextToken(L"::")), L"c");
    EXPECT_EQ(wstr(longer.nextToken(L"::")), L"");
}

TEST(NEB_String, Utilities) {
    EXPECT_EQ(str(neb_errno_text(ENOENT)), std::strerror(ENOENT));

    std::ostringstream stream;
    // The stream holds a NUL and the byte 0xe4. The C conversion keeps all four bytes, and the
    // wide one widens 0xe4 to the value 0xe4.
    stream << "ab" << '\0' << "\xe4";
    EXPECT_EQ(str(NEB_cstringize(stream)), std::string("ab\0\xe4", 4));
    NEB_WString wide = NEB_wstringize(stream);
    EXPECT_EQ(wide.length(), 4u);
    EXPECT_EQ(static_cast<const NEB_WString&>(wide)[3], 0xe4);

    auto_char_array none(static_cast<const char*>(nullptr));
    EXPECT_EQ(none.get(), nullptr);
    auto_char_array text("abc");
    EXPECT_STREQ(text.get(), "abc");
    // auto_char_array copies only up to the first NUL.
    auto_char_array fromString(NEB_CString(std::string("ab\0c", 4).data(), 4));
    EXPECT_STREQ(fromString.get(), "ab");
    auto_char_array fromWide(NEB_WString(std::wstring(1, 0x141).c_str()));
    // The expected "A" is 0x41, the low byte of 0x141.
    EXPECT_STREQ(fromWide.get(), "A");
}

} // namespace
