/*
 * Checks how LANG and LC_ALL pick the language directory, catalog language, code set and code
 * page, and whether a converter from UTF-8 gets opened. It also checks how code-set names compare
 * and round trips through the code-page and EBCDIC tables. Each language case runs in its own
 * forked child, because locale and environment are process-wide.
 */
#include "nls/nlsglob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/unx/child_process.h"

namespace {

// How a user's LANG / LC_ALL become the language directory, the catalog
// language, the code set and the catalog-text converter.
enum Converter { NONE, OPENED };

// One row of the language table: the two inputs, then every value that nlDetermineLanguage(1), the
// getters and the converter calls must give for them.
struct LanguageCase {
    const char* lang;  // null: unset
    const char* lcAll; // null: unset
    const char* languageDir;
    const char* language;
    const char* codeSet;
    int result;
    int codePage;
    Converter converter;
};

// Rows with a UTF-8 code set expect no converter, and every other code set expects one to be
// opened, including the ASCII name the library reports. The sv_SE row expects result 1 and an
// empty language, while its directory and code set are still filled.
const LanguageCase kCases[] = {
    {nullptr, nullptr, "EN_US", "EN_US", "UTF-8", 4, 367, NONE},
    {"C", nullptr, "EN_US", "EN_US", "UTF-8", 4, 367, NONE},
    {"POSIX", nullptr, "EN_US", "EN_US", "UTF-8", 4, 367, NONE},
    {"de_DE.UTF-8", nullptr, "de_DE", "DE_DE", "UTF-8", 4, 367, NONE},
    {nullptr, "de_DE.UTF-8", "de_DE", "DE_DE", "UTF-8", 4, 367, NONE},
    {"de_DE.ISO-8859-1", nullptr, "de_DE", "DE_DE", "ISO-8859-1", 4, 819, OPENED},
    {"fr_FR.ISO8859-1", nullptr, "fr_FR", "FR_FR", "ISO-8859-1", 4, 819, OPENED},
    {"de_DE.IBM850", nullptr, "de_DE", "DE_DE", "IBM850", 4, 850, OPENED},
    {"de_DE.ASCII", nullptr, "de_DE", "DE_DE", "ANSI_X3.4-1968", 4, 367, OPENED},
    {"ja", nullptr, "JA_JP", "JA_JP", "UTF-8", 4, 367, NONE},
    {"zh_TW.BIG5", nullptr, "zh_TW", "ZH_TW", "ANSI_X3.4-1968", 4, 367, OPENED},
    {"sv_SE.UTF-8", nullptr, "sv_SE", "", "UTF-8", 1, 367, NONE},
};

TEST(NlsGlobals, LanguageTable) {
    for (const auto& c : kCases) {
        ChildResult r = runInChild([&c] {
            // All four locale variables are cleared first, so only the row's LANG or LC_ALL
            // decides; LOCPATH points the C library at the locale data named by
            // DORVAN_TEST_LOCPATH.
            setenv("LOCPATH", DORVAN_TEST_LOCPATH, 1);
            unsetenv("LANG");
            unsetenv("LC_ALL");
            unsetenv("LC_MESSAGES");
            unsetenv("LC_CTYPE");
            if (c.lang)
                setenv("LANG", c.lang, 1);
            if (c.lcAll)
                setenv("LC_ALL", c.lcAll, 1);
            EXPECT_EQ(nlDetermineLanguage(1), c.result);
            EXPECT_STREQ(nlGetLanguageDir(), c.languageDir);
            EXPECT_STREQ(nlGetLanguage(), c.language);
            EXPECT_STREQ(nlGetCodeSet(), c.codeSet);
            // The code page and converter set are read only after nlOpenConverters returns 0, and
            // the converters are closed again before the child exits.
            ASSERT_EQ(nlOpenConverters(), 0);
            EXPECT_EQ(nlGetCodePage(), c.codePage);
            // A null descriptor means no conversion; an opened one must be neither null nor the
            // (iconv_t)-1 that iconv_open returns on failure.
            iconv_t cd = nlGetConverterSet()->fromUtf8;
            if (c.converter == NONE)
                EXPECT_EQ(cd, (iconv_t)0);
            else
                EXPECT_TRUE(cd != (iconv_t)0 && cd != (iconv_t)-1);
            nlCloseConverters();
        });
        EXPECT_EQ(r.exitCode, 0) << "LANG=" << (c.lang ? c.lang : "(unset)")
                                 << " LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)") << "\n"
                                 << r.out;
    }
}

TEST(NlsGlobals, CodeSetNamesCompareNormalised) {
    EXPECT_TRUE(nlCodeSetEquals("ISO-8859-1", "ISO8859-1"));
    EXPECT_TRUE(nlCodeSetEquals("utf8", "UTF-8"));
    EXPECT_TRUE(nlCodeSetEquals("iso_8859_1", "ISO8859-1"));
    EXPECT_FALSE(nlCodeSetEquals("ISO-8859-15", "ISO8859-1"));
}

TEST(NlsGlobals, CodePages) {
    const unsigned char in[] = {0xE6, 'A'};
    uint16_t ucs[2];
    size_t bytes = 0;
    // Byte 0xE6 of code page 437 becomes 0x03BC, and bytes reports the output size of two UCS-2
    // units at two bytes each, hence 4; the reverse call takes that byte length of 4 and counts 2
    // characters back.
    EXPECT_EQ(nlCodePageToUcs2(437, in, 2, ucs, 0, &bytes), 0);
    EXPECT_EQ(ucs[0], 0x03BC);
    EXPECT_EQ(bytes, 4u);
    char back[4];
    size_t count = 0;
    EXPECT_EQ(nlUcs2ToCodePage(437, ucs, 4, back, 0, &count), 0);
    EXPECT_EQ((unsigned char)back[0], 0xE6);
    EXPECT_EQ(count, 2u);

    const unsigned char control[] = {0x01};
    // The return code depends on the table: the same control byte gives -2 from code page 819 and
    // -1 from 1252, and a UCS-2 value with no place in 819 also gives -2.
    EXPECT_EQ(nlCodePageToUcs2(819, control, 1, ucs, 0, &bytes), -2);
    EXPECT_EQ(nlCodePageToUcs2(1252, control, 1, ucs, 0, &bytes), -1);
    const uint16_t euro[] = {0x20AC};
    EXPECT_EQ(nlUcs2ToCodePage(819, euro, 2, back, 0, &count), -2);
}

TEST(NlsGlobals, EbcdicTranslation) {
    unsigned char text[] = {0xC1, 0xC2, 0x15, 0x18};
    // A code set of 0 leaves the text untouched. NL_EBCDIC_CODESET translates in place: 0xC1 and
    // 0xC2 become 0x41 and 0x42, 0x15 becomes 0x0A, and 0x18 is kept. Translating back only the
    // first three bytes restores 0xC1 and 0x15.
    utEbcdicToAscii(0, text, 4);
    EXPECT_EQ(text[0], 0xC1);
    utEbcdicToAscii(NL_EBCDIC_CODESET, text, 4);
    EXPECT_EQ(text[0], 0x41);
    EXPECT_EQ(text[1], 0x42);
    EXPECT_EQ(text[2], 0x0A);
    EXPECT_EQ(text[3], 0x18);
    utAsciiToEbcdic(NL_EBCDIC_CODESET, text, 3);
    EXPECT_EQ(text[0], 0xC1);
    EXPECT_EQ(text[2], 0x15);
}

} // namespace
