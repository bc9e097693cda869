#include "ut/utparse.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <fnmatch.h>
#include <random>
#include <string>

#include "tests/unx/child_process.h"

namespace {

int wild(const std::string& name, const std::string& pattern, int fold = 1) {
    return utWildcardMatch(name.data(), name.size(), pattern.data(), pattern.size(), '*', '?',
                           fold);
}

TEST(UtParse, WildcardTable) {
    struct {
        const char* name;
        const char* pattern;
        int fold;
        int match;
    } rows[] = {
        {"", "*", 1, 1},
        {"a", "a*", 1, 1},
        {"a", "a?", 1, 0},
        {"xxbyyc", "*b*c", 1, 1},
        {"xxcyyb", "*b*c", 1, 0},
        {"abc", "ABC", 1, 1},
        {"abc", "ABC", 0, 0},
        {"", "", 1, 1},
        {"a", "", 1, 0},
        {"", "a", 1, 0},
        {"a.log", "*.LOG", 1, 1},
        {"abc", "a?c", 1, 1},
        {"ac", "a?c", 1, 0},
        {"anything", "*", 1, 1},
        {"a", "a*b", 1, 0},
        {"ab", "**b", 1, 1},
        {"aXb", "a*?b", 1, 1},
        {"ab", "a*?b", 1, 0},
        {"mississippi", "m*iss*ppi", 1, 1},
        {"x.log.txt", "*.log", 1, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(wild(r.name, r.pattern, r.fold), r.match)
            << "'" << r.name << "' against '" << r.pattern << "' fold " << r.fold;
}

TEST(UtParse, WildcardAgreesWithFnmatchOnRandomNamesAndPatterns) {
    std::mt19937 random(20240511);
    const std::string nameLetters = "abAB.x";
    const std::string patternLetters = "abAB.x*?";
    auto make = [&random](const std::string& letters, int maxLength) {
        std::string s(random() % (maxLength + 1), ' ');
        for (char& c : s)
            c = letters[random() % letters.size()];
        return s;
    };
    for (int i = 0; i < 50000; ++i) {
        std::string name = make(nameLetters, 10), pattern = make(patternLetters, 7);
        int expected = fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0;
        ASSERT_EQ(wild(name, pattern), expected) << "'" << name << "' against '" << pattern << "'";
    }
}

TEST(UtParse, WildcardBacktracksOnlyToTheLastStar) {
    std::string pattern;
    for (int i = 0; i < 20; ++i)
        pattern += "*a";
    pattern += "b";
    EXPECT_EQ(wild(std::string(60, 'a'), pattern), 0);
    EXPECT_EQ(wild(std::string(60, 'a') + "b", pattern), 1);
}

TEST(UtParse, WildcardComparesWholeCharactersOfTheLocale) {
    EXPECT_IN_CHILD([] {
        ASSERT_TRUE(setlocale(LC_ALL, "C.UTF-8"));
        EXPECT_EQ(wild("\xc3\xa4.log", "?.log"), 1);  // one two-byte letter
        EXPECT_EQ(wild("\xc3\xa4x", "\xc3\x84*"), 1); // folded: A-umlaut
        EXPECT_EQ(wild("\xc3\xa4x", "\xc3\x84*", 0), 0);
        // U+012A and U+013F end in the bytes of '*' and '?': no wildcards.
        EXPECT_EQ(wild("abc", "\xc4\xaa"), 0);
        EXPECT_EQ(wild("\xc4\xaa", "\xc4\xaa"), 1);
        EXPECT_EQ(wild("aX", "\xc4\xbfX"), 0);
        // Malformed and cut sequences: one byte, one character.
        EXPECT_EQ(wild("\xff\xfe", "??"), 1);
        EXPECT_EQ(wild("\xff\xfe", "?"), 0);
        EXPECT_EQ(wild("\xff"
                       "abc",
                       "\xff*"),
                  1);
        EXPECT_EQ(wild("a\xc3", "a?"), 1);
        EXPECT_EQ(wild("\xc3\xa4", "\xc3?"), 0);
    });
}

TEST(UtParse, AbbreviationTable) {
    struct {
        const char* input;
        const char* keyword;
        size_t minLength;
        int match;
    } rows[] = {
        {"DEL", "DELETE", 3, 1},    {"DE", "DELETE", 3, 0},      {"del", "DELETE", 3, 0},
        {"DELETE", "DELETE", 9, 1}, {"DELETEX", "DELETE", 3, 0}, {"", "DELETE", 0, 0},
        {"DELX", "DELETE", 3, 0},   {"D", "DELETE", 0, 1},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(utAbbrevMatch(r.input, r.keyword, r.minLength), r.match) << r.input;
        std::wstring input(r.input, r.input + strlen(r.input));
        std::wstring keyword(r.keyword, r.keyword + strlen(r.keyword));
        EXPECT_EQ(utAbbrevMatchW(input.c_str(), keyword.c_str(), r.minLength), r.match) << r.input;
    }
}

TEST(UtParse, BlankSeparatedTokens) {
    char text[] = "  first   second";
    char* cursor = text;
    char out[16];
    utNextToken(&cursor, out, sizeof out);
    EXPECT_STREQ(out, "first");
    utNextToken(&cursor, out, sizeof out);
    EXPECT_STREQ(out, "second");
    utNextToken(&cursor, out, sizeof out);
    EXPECT_STREQ(out, "");

    char word[] = "abcdef";
    cursor = word;
    utNextToken(&cursor, out, 4);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(*cursor, 'd');

    wchar_t wide[] = L" one\ttwo";
    wchar_t* wcursor = wide;
    wchar_t wout[16];
    EXPECT_NE(utNextTokenW(&wcursor, wout, 16), 0);
    EXPECT_STREQ(wout, L"one");
    EXPECT_EQ(utNextTokenW(&wcursor, wout, 16), 0);
    EXPECT_STREQ(wout, L"two");
}

template <class Char> struct QuotedCase {
    const Char* text;
    int rc;
    const Char* first;
    const Char* second; // the token after the first, when rc is 0
};

/* Each row's first token, and the second one after a first that was taken. */
template <class Char, size_t N>
void expectQuoted(const QuotedCase<Char> (&rows)[N], int (*next)(Char**, Char*)) {
    for (const auto& r : rows) {
        std::basic_string<Char> text = r.text;
        Char* cursor = text.data();
        Char out[UT_TOKEN_SIZE];
        EXPECT_EQ(next(&cursor, out), r.rc) << r.text;
        EXPECT_STREQ(out, r.first) << r.text;
        if (r.rc != 0)
            continue;
        EXPECT_EQ(next(&cursor, out), 0) << r.text;
        EXPECT_STREQ(out, r.second) << r.text;
    }
}

TEST(UtParse, QuotedTokensTable) {
    const QuotedCase<char> rows[] = {
        {"name=\"a b\" rest", 0, "name=\"a b\"", "rest"},
        {"'a b' x", 0, "a b", "x"},
        {"\"abc", 177, "", nullptr},
        {"\"a\"\"b\"", 0, "a\"\"b", ""},
        {"k='v w' z", 0, "k='v w'", "z"},
        {"plain  next", 0, "plain", "next"},
        {"abc\"", 177, "", nullptr},
        {"k=\"a\"b\"", 177, "", nullptr},
        {"k=\"", 177, "", nullptr},
        {"a\"b c", 0, "a\"b", "c"},
        {"'it\"s' x", 177, "", nullptr}, // an odd double quote keeps the apostrophes open
        {"", 0, "", ""},
    };
    expectQuoted(rows, utNextQuotedToken);
}

TEST(UtParse, QuotedTokensTooLong) {
    char out[UT_TOKEN_SIZE];
    std::string token(5000, 't');
    char* cursor = token.data();
    EXPECT_EQ(utNextQuotedToken(&cursor, out), 937);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(cursor, token.data());
    std::string fits(UT_TOKEN_SIZE - 1, 't');
    cursor = fits.data();
    EXPECT_EQ(utNextQuotedToken(&cursor, out), 0);
    EXPECT_EQ(strlen(out), fits.size());
    std::string open = "\"" + std::string(5000, 'o');
    cursor = open.data();
    EXPECT_EQ(utNextQuotedToken(&cursor, out), 937);

    wchar_t wout[UT_TOKEN_SIZE];
    std::wstring wide(5000, L't');
    wchar_t* wcursor = wide.data();
    EXPECT_EQ(utNextQuotedTokenW(&wcursor, wout), 937);
    std::wstring wideOpen = L"'" + std::wstring(5000, L'o');
    wcursor = wideOpen.data();
    EXPECT_EQ(utNextQuotedTokenW(&wcursor, wout), 937);
}

TEST(UtParse, WideQuotedTokensTable) {
    const QuotedCase<wchar_t> rows[] = {
        {L"name=\"a b\" rest", 0, L"name=\"a b\"", L"rest"},
        {L"'a b' x", 0, L"a b", L"x"},
        {L"\"\" x", 0, L"", L"x"},
        {L"'ab'c", 177, L"", nullptr},
        {L"\"abc", 177, L"", nullptr},
        {L"k=\"v\"w", 177, L"", nullptr},
        {L"k='v' z", 0, L"k='v'", L"z"},
    };
    expectQuoted(rows, utNextQuotedTokenW);
}

TEST(UtParse, ScannersMoveOnOverMalformedBytes) {
    EXPECT_IN_CHILD([] {
        ASSERT_TRUE(setlocale(LC_ALL, "C.UTF-8"));
        char out[UT_TOKEN_SIZE];
        std::string text = "'a\xff b\xc3' \xfe\xc3";
        char* cursor = text.data();
        EXPECT_EQ(utNextQuotedToken(&cursor, out), 0);
        EXPECT_STREQ(out, "a\xff b\xc3");
        EXPECT_EQ(utNextQuotedToken(&cursor, out), 0);
        EXPECT_STREQ(out, "\xfe\xc3");
        std::string unclosed = "k=\"\xff";
        cursor = unclosed.data();
        EXPECT_EQ(utNextQuotedToken(&cursor, out), 177);
        std::string blanks = " \xc3";
        cursor = blanks.data();
        utNextToken(&cursor, out, sizeof out);
        EXPECT_STREQ(out, "\xc3");
    });
}

std::string dumpOf(const std::string& bytes, int mode) {
    std::string out(3 * bytes.size() + 8, '#');
    utDumpToBuffer(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                   (int)bytes.size(), mode);
    std::string fromBuffer = out.c_str();

    FILE* stream = tmpfile();
    utDumpToFile(stream, reinterpret_cast<const unsigned char*>(bytes.data()), (int)bytes.size(),
                 mode);
    rewind(stream);
    std::string fromFile;
    for (int c; (c = fgetc(stream)) != EOF;)
        fromFile += (char)c;
    fclose(stream);
    EXPECT_EQ(fromFile, fromBuffer) << "mode " << mode;
    return fromBuffer;
}

TEST(UtParse, DumpsInEveryMode) {
    std::string a0("A\0", 2);
    EXPECT_EQ(dumpOf(a0, 1), "A.");
    EXPECT_EQ(dumpOf(a0, 2), "4100");
    EXPECT_EQ(dumpOf(a0, 4), "A.");
    EXPECT_EQ(dumpOf(a0, 9), "A.");
    EXPECT_EQ(dumpOf("\xc1\xc2\x15", 0), "AB.");
    EXPECT_EQ(dumpOf("", 2), "");

    std::string forty;
    for (int i = 0; i < 40; ++i)
        forty += (char)i;
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        if (i > 0 && i % 4 == 0)
            expected += i == 32 ? " \n" : " ";
        char hex[3];
        snprintf(hex, sizeof hex, "%.2X", i);
        expected += hex;
    }
    std::string grouped = dumpOf(forty, 3);
    EXPECT_EQ(grouped, expected);
    EXPECT_EQ(grouped.find('\n'), 72u); // 32 bytes in 8 groups and a blank, then the line end
}

TEST(UtParse, DumpOfMultibyteTextInModeFourIsHexadecimal) {
    EXPECT_IN_CHILD([] {
        ASSERT_TRUE(setlocale(LC_ALL, "C.UTF-8"));
        EXPECT_EQ(dumpOf("a\xc3\xa4", 4), "61C3A4");
        EXPECT_EQ(dumpOf("ab", 4), "ab");
    });
}

TEST(UtParse, YesNoWords) {
    struct {
        const char* word;
        long result;
    } rows[] = {{"yes", 1},
                {"Nein", 0},
                {"maybe", -9999},
                {"", -9999},
                {"10-4", 1},
                {"OF", 0},
                {"y", 1},
                {"ye s", -9999},
                {"0", 0},
                {"bodacious", 1},
                {"abcdefghijklmnopqrstuvwxyzabcd", -9999},
                {nullptr, -9999}};
    for (const auto& r : rows)
        EXPECT_EQ(utYesNo(r.word, 1, 0), r.result) << (r.word ? r.word : "(null)");
}

TEST(UtParse, SignificantLinesSkipBlanksAndCommentsAndCountEveryLine) {
    FILE* stream = tmpfile();
    fputs("\n   \n* note\n  * indented note\n  value one\r\nlast", stream);
    rewind(stream);
    char buffer[64];
    int lines = 0;
    EXPECT_STREQ(utReadSignificantLine(buffer, sizeof buffer, stream, &lines), "  value one\r");
    EXPECT_EQ(lines, 5);
    EXPECT_STREQ(utReadSignificantLine(buffer, sizeof buffer, stream, &lines), "last");
    EXPECT_EQ(lines, 6);
    EXPECT_EQ(utReadSignificantLine(buffer, sizeof buffer, stream, &lines), nullptr);
    rewind(stream);
    EXPECT_EQ(utReadSignificantLine(buffer, 1, stream, &lines), nullptr);
    EXPECT_EQ(utReadSignificantLine(buffer, 0, stream, &lines), nullptr);
    fclose(stream);

    int rc = 55;
    EXPECT_EQ(utFopenRc("/nonexistent/file", "r", &rc), nullptr);
    EXPECT_EQ(rc, 55);
    FILE* opened = utFopenRc("/dev/null", "r", &rc);
    EXPECT_NE(opened, nullptr);
    EXPECT_EQ(rc, 0);
    fclose(opened);
}

} // namespace
