#include "ut/utparse.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <fcntl.h>
#include <fnmatch.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/unx/child_process.h"
#include "tests/unx/temp_dir.h"

namespace {

using testfiles::TempDir;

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
    // The characters beside the letters differ from them in the case bit
    // alone: only a fold of letters leaves them apart.
    const std::string nameLetters = "abAB.x@`[{";
    const std::string patternLetters = nameLetters + "*?";
    auto make = [&random](const std::string& letters, int maxLength) {
        std::string s(random() % (maxLength + 1), ' ');
        for (char& c : s)
            c = letters[random() % letters.size()];
        return s;
    };
    for (int i = 0; i < 50000; ++i) {
        std::string name = make(nameLetters, 10), pattern = make(patternLetters, 7);
        int fold = (int)(random() % 2);
        // Every other character stands for itself: escaped for fnmatch, where
        // '[' would open a set.
        std::string escaped;
        for (char c : pattern) {
            if (c != '*' && c != '?')
                escaped += '\\';
            escaped += c;
        }
        int expected = fnmatch(escaped.c_str(), name.c_str(), fold ? FNM_CASEFOLD : 0) == 0;
        ASSERT_EQ(wild(name, pattern, fold), expected)
            << "'" << name << "' against '" << pattern << "' fold " << fold;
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

std::string shown(const std::string& text) {
    return text.size() <= 40 ? "'" + text + "'"
                             : "'" + text.substr(0, 20) + "...' of " + std::to_string(text.size());
}

/* The first token of an ASCII text, and the one after it when the first was
 * taken: the narrow and the wide scanner give the same results, tokens and
 * cursors. */
void expectQuoted(const std::string& text, int rc, const std::string& first,
                  const std::string& second = "") {
    std::string narrow = text;
    std::wstring wide(text.begin(), text.end());
    char* cursor = narrow.data();
    wchar_t* wideCursor = wide.data();
    for (int call = 0; call < 2; ++call) {
        char out[UT_TOKEN_SIZE];
        wchar_t wideOut[UT_TOKEN_SIZE];
        int expectedRc = call == 0 ? rc : 0;
        const std::string& expected = call == 0 ? first : second;
        EXPECT_EQ(utNextQuotedToken(&cursor, out), expectedRc) << shown(text) << " call " << call;
        EXPECT_EQ(out, expected) << shown(text) << " call " << call;
        EXPECT_EQ(utNextQuotedTokenW(&wideCursor, wideOut), expectedRc)
            << "wide " << shown(text) << " call " << call;
        EXPECT_EQ(wideOut, std::wstring(expected.begin(), expected.end()))
            << "wide " << shown(text) << " call " << call;
        EXPECT_EQ(wideCursor - wide.data(), cursor - narrow.data()) << shown(text);
        if (rc != 0)
            break;
    }
}

TEST(UtParse, QuotedTokensTable) {
    struct {
        const char* text;
        int rc;
        const char* first;
        const char* second; // the token after the first, when rc is 0
    } rows[] = {
        {"name=\"a b\" rest", 0, "name=\"a b\"", "rest"},
        {"'a b' x", 0, "a b", "x"},
        {"\"abc", 177, "", ""},
        {"\"a\"\"b\"", 0, "a\"\"b", ""}, // doubled double quotes stay in the token
        {"k='v w' z", 0, "k='v w'", "z"},
        {"k='v' z", 0, "k='v'", "z"},
        {"plain  next", 0, "plain", "next"},
        {"abc\"", 177, "", ""},
        {"k=\"a\"b\"", 177, "", ""},
        {"k=\"v\"w", 177, "", ""},
        {"k=\"", 177, "", ""},
        {"a\"b c", 0, "a\"b", "c"},
        {"'it\"s' x", 177, "", ""}, // an odd double quote keeps the apostrophes open
        {"'ab'c", 177, "", ""},
        {"'ab'c d' e", 0, "ab'c d", "e"},
        {"\"\" x", 177, "", ""},
        {"\"\"", 177, "", ""},
        {"''", 0, "", ""},
        {"'a'\tb", 0, "a", "b"},
        {"k=\"v\"\tw", 177, "", ""}, // a value quote closes only before a blank
        {"", 0, "", ""},
    };
    for (const auto& r : rows)
        expectQuoted(r.text, r.rc, r.first, r.second);
}

TEST(UtParse, QuotedTokensTooLong) {
    // A token of UT_TOKEN_SIZE - 1 characters fits; a quote left open after
    // that many characters counts as too long.
    const size_t fits = UT_TOKEN_SIZE - 1;
    std::string t(fits, 't'), o(fits, 'o');
    expectQuoted(t, 0, t);
    expectQuoted(t + "t", 937, "");
    expectQuoted(std::string(5000, 't'), 937, "");
    expectQuoted("'" + o + "' x", 0, o, "x");
    expectQuoted("'" + o + "o' x", 937, "");
    expectQuoted("\"" + o, 177, "");
    expectQuoted("\"" + o + "o", 937, "");
    expectQuoted(t + "\"", 177, "");
    expectQuoted(t + "t\"", 937, "");
    expectQuoted("k=\"" + std::string(fits - 3, 'v'), 177, "");
    expectQuoted("k=\"" + std::string(fits - 2, 'v'), 937, "");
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

TEST(UtParse, YesNoWordsFoldOnlyAsciiLetters) {
    // In a Turkish locale the upper case of 'i' is a dotted capital I, which
    // is in no keyword. The locale is built for this test: none is installed.
    TempDir locales;
    std::string name = "tr_TR.ISO-8859-9";
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("localedef", "localedef", "-c", "-i", "tr_TR", "-f", "ISO-8859-9",
               (locales / name).c_str(), (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    ASSERT_GT(pid, 0);
    waitpid(pid, &status, 0);
    if (access((locales / name + "/LC_CTYPE").c_str(), F_OK) != 0)
        GTEST_SKIP() << "localedef could not build " << name << " (status " << status << ")";
    EXPECT_IN_CHILD([&] {
        setenv("LOCPATH", locales.path().c_str(), 1);
        ASSERT_TRUE(setlocale(LC_ALL, name.c_str()));
        ASSERT_EQ(towupper(L'i'), 0x130u); // the locale folds as Turkish does
        struct {
            const char* word;
            long result;
        } rows[] = {{"si", 1},          {"oui", 1}, {"nein", 0},
                    {"affirmative", 1}, {"SI", 1},  {"i", -9999}};
        for (const auto& r : rows)
            EXPECT_EQ(utYesNo(r.word, 1, 0), r.result) << r.word;
    });
}

TEST(UtParse, SignificantLinesSkipBlanksAndCommentsAndCountEveryLine) {
    FILE* stream = tmpfile();
    // A CR LF line end goes whole; a single '\r' or '\n' is a line end too.
    fputs("\n   \n* note\n  * indented note\n  value one\r\n\r\n two\r\r\nlast\r", stream);
    rewind(stream);
    char buffer[64];
    int lines = 0;
    EXPECT_STREQ(utReadSignificantLine(buffer, sizeof buffer, stream, &lines), "  value one");
    EXPECT_EQ(lines, 5);
    EXPECT_STREQ(utReadSignificantLine(buffer, sizeof buffer, stream, &lines), " two\r");
    EXPECT_EQ(lines, 7);
    EXPECT_STREQ(utReadSignificantLine(buffer, sizeof buffer, stream, &lines), "last");
    EXPECT_EQ(lines, 8);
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
