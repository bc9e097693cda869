/*
 * Runs the message repository against test catalogs, each case in a child process so the
 * environment, the open catalogs and the caches start fresh. A case first fixes the locale and
 * catalog search path with environment, then opens a catalog tree with nlInitRepository, and only
 * then looks messages up. The small wrappers turn each variadic retrieval call into a std::string,
 * with "<null>" for no message, so results compare as plain strings. The parent checks the child's
 * exit code and its exact stdout, where warnings and report lines appear. Later cases look into
 * the caches, binary log records, trace files and code set conversion.
 */
#include "nls/amsgrtrv.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "nls/amsglog.h"
#include "nls/nlsformat.h"
#include "nls/nlsglob.h"
#include "tests/unx/child_process.h"
#include "tests/unx/temp_dir.h"
#include "unx/psstr.h"
#include "ut/trace.h"

namespace {

// Root of the test catalog trees; full, german_only, english_only, empty and search_path below it
// each hold the catalogs for particular cases.
const std::string kCatalogs = DORVAN_TEST_CATALOGS;

// Every case runs in a child with this environment: the test locales, no
// catalog search path unless a case sets one.
void environment(const char* lang) {
    // Locale names such as de_DE.ISO-8859-1 and de_DE.ASCII are looked up under this directory, so
    // the test locales are the ones used.
    setenv("LOCPATH", DORVAN_TEST_LOCPATH, 1);
    // Each LC_ variable overrides LANG; one left over from the parent would choose the catalog
    // language instead of the case's lang.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LC_CTYPE");
    unsetenv("NLSPATH");
    if (lang)
        setenv("LANG", lang, 1);
    else
        unsetenv("LANG");
}

// The case's environment, then the test catalog with every kind of entry;
// returns what opening the repository returned.
int openFullCatalog(const char* lang) {
    environment(lang);
    // The full tree has language subdirectories such as EN_US and DE_DE beside each other; cases
    // assert the result is 0 before any lookup.
    return nlInitRepository("qbxzev.cat", (kCatalogs + "/full").c_str());
}

// The message as the base library's wrapper gets it: a heap copy, or "<null>".
std::string message(unsigned number, ...) {
    // The extra arguments travel as a va_list into the retrieval call, which reads them as the
    // message's conversions expect, so callers must pass matching types.
    va_list args;
    va_start(args, number);
    char* text = nlGetMessageCopy(number, args);
    va_end(args);
    // The copy is heap memory owned here and freed once it is in the string; a null result becomes
    // "<null>" so a missing message compares like any text.
    std::string result = text ? text : "<null>";
    free(text);
    return result;
}

// Same as message, but through the English-only lookup, so a case in a German locale can still
// check the English text of a message.
std::string englishMessage(unsigned number, ...) {
    va_list args;
    va_start(args, number);
    char* text = nlGetEnglishMessageCopy(number, args);
    va_end(args);
    std::string result = text ? text : "<null>";
    free(text);
    return result;
}

// One QMT9999E line: "QMT9999E amsgrtrv(<line>): Message No <number> <what>.\n".
bool isReport(const std::string& out, unsigned number, const std::string& what) {
    const std::string head = "QMT9999E amsgrtrv(";
    const std::string tail = "): Message No " + std::to_string(number) + " " + what + ".\n";
    // The "+ 1" requires at least one character between head and tail, so a line with an empty
    // number is refused.
    if (out.compare(0, head.size(), head) != 0 || out.size() < head.size() + tail.size() + 1)
        return false;
    // Whatever lies between head and tail must be the line number; e.g. the 62-character example
    // above minus its 18-character head and 41-character tail leaves 3 digits.
    size_t digits = out.size() - head.size() - tail.size();
    for (size_t i = 0; i < digits; ++i)
        if (!isdigit((unsigned char)out[head.size() + i]))
            return false;
    return out.compare(head.size() + digits, tail.size(), tail) == 0;
}

// The exact warning text the child prints when the user's catalog cannot be opened; path is the
// full catalog path that was tried.
std::string warning(const std::string& path) {
    return "QMT0102W Unable to open the message repository " + path +
           ". The American English repository will be used instead.\n";
}

// Locale C opens English only, and 12913 with 3 and 5 shows the inserts filled in the callers'
// order.
TEST(MessageRepository, EnglishOnly) {
    ChildResult r = runInChild([] {
        ASSERT_EQ(openFullCatalog("C"), 0);
        EXPECT_EQ(message(12913, 3, 5), "3 of 5 selected files were restored.");
        EXPECT_EQ(message(2016), "TST2016I English text of a German message.");
    });
    // Printing the child's output on failure shows any report lines it wrote.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, ""); // no warning
}

// Opens the project's real catalog from the build tree in a German locale; message 9999 is the one
// the report lines use.
TEST(MessageRepository, TheProjectCatalogBesideTheExecutables) {
    ChildResult r = runInChild([] {
        environment("de_DE.UTF-8");
        ASSERT_EQ(nlInitRepository("qbxzev.cat", DORVAN_BINARY_DIR "/bin"), 0);
        EXPECT_EQ(message(9999, "unit", 12u, "what failed"), "QMT9999E unit(12): what failed");
        EXPECT_EQ(nlGetSeverityClass(9999), 255);
        // The repository is closed before the child ends.
        nlTermRepository();
    });
    // The exit code is the child's; failed expectations inside it show up here.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // No German catalog is installed: English serves, with the warning.
    EXPECT_EQ(r.out, warning(std::string(DORVAN_BINARY_DIR) + "/bin/DE_DE/qbxzev.cat"));
}

// The German text of 12913 names the 5 before the 3 though the caller passes 3 then 5, so the
// catalog entry reorders the inserts.
TEST(MessageRepository, GermanWithInsertsInTheGermanOrder) {
    ChildResult r = runInChild([] {
        ASSERT_EQ(openFullCatalog("de_DE.UTF-8"), 0);
        EXPECT_EQ(message(12913, 3, 5),
                  "Von 5 ausgew\xc3\xa4hlten Dateien wurden 3 wiederhergestellt.");
        EXPECT_EQ(message(2001, "x"), "TST2001I Information \xc3\xbc"
                                      "ber x.");
        EXPECT_EQ(message(2015), "TST2015I Only in English."); // English fills the gap
        // The English lookups return English text even in this German child.
        EXPECT_EQ(englishMessage(12913, 3, 5), "3 of 5 selected files were restored.");
        EXPECT_EQ(englishMessage(2016), "TST2016I English text of a German message.");
        EXPECT_EQ(message(2016), "TST2016I Nur auf Deutsch.");

        wchar_t* wide = nullptr;
        // The wide text is allocated by the call; wide is reset to null before the next call so
        // ASSERT_NE proves the second call set it.
        EXPECT_GT(nlGetMessageW(&wide, 12913, 3, 5), 0);
        ASSERT_NE(wide, nullptr);
        EXPECT_STREQ(wide, L"Von 5 ausgew\u00e4hlten Dateien wurden 3 wiederhergestellt.");
        free(wide);
        wide = nullptr;
        // 36 is the length in wide characters of "3 of 5 selected files were restored.":
        // 1+1+2+1+1+1+8+1+5+1+4+1+8+1 = 36.
        EXPECT_EQ(nlFetchEnglishMessageWLen(&wide, 12913, 3, 5), 36);
        ASSERT_NE(wide, nullptr);
        EXPECT_STREQ(wide, L"3 of 5 selected files were restored.");
        free(wide);
    });
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // 2015 is missing from the German catalog: reported, then taken from English.
    EXPECT_NE(r.out.find("Message No 2015 could not be found."), std::string::npos) << r.out;
}

TEST(MessageRepository, CatalogTextIsConvertedToTheUsersCodeSet) {
    ChildResult latin1 = runInChild([] {
        // Under a Latin-1 locale the same catalog text comes out with one byte per letter.
        ASSERT_EQ(openFullCatalog("de_DE.ISO-8859-1"), 0);
        EXPECT_EQ(message(2001, "x"), "TST2001I Information \xfc"
                                      "ber x.");
    });
    EXPECT_EQ(latin1.exitCode, 0) << latin1.out;
    // A character the code set cannot show becomes '?' and the text goes on.
    ChildResult ascii = runInChild([] {
        ASSERT_EQ(openFullCatalog("de_DE.ASCII"), 0);
        EXPECT_EQ(message(12913, 3, 5), "Von 5 ausgew?hlten Dateien wurden 3 wiederhergestellt.");
        EXPECT_EQ(message(2001, "x"), "TST2001I Information ?ber x.");
    });
    EXPECT_EQ(ascii.exitCode, 0) << ascii.out;
}

// Table-driven: each row runs in its own child with its language, directory and optional NLSPATH,
// then must return its result code and print exactly its output.
TEST(MessageRepository, OpeningFallbacksAndTheirLines) {
    const std::string longName = std::string(296, 'x') + ".cat";
    struct {
        const char* what;
        const char* lang;
        std::string directory;
        std::string nlspath;
        const char* catalog;
        int result;
        std::string out;
    } rows[] = {
        {"no English catalog", "de_DE.UTF-8", kCatalogs + "/german_only", "", "qbxzev.cat", 610,
         warning(kCatalogs + "/german_only/EN_US/qbxzev.cat")},
        {"no catalog of the user's language", "de_DE.UTF-8", kCatalogs + "/english_only", "",
         "qbxzev.cat", 0, warning(kCatalogs + "/english_only/DE_DE/qbxzev.cat")},
        {"POSIX opens English only", "POSIX", kCatalogs + "/full", "", "qbxzev.cat", 0, ""},
        {"catalog search path", "C", kCatalogs + "/empty", kCatalogs + "/search_path/%N",
         "qbxzev.cat", 0, ""},
        {"directory too long", "C", std::string(4097, 'd'), "", "qbxzev.cat", 610, ""},
        {"path too long to name", "C", "/" + std::string(4095, 'd'), "", longName.c_str(), 610,
         warning("???")},
    };
    for (const auto& row : rows) {
        ChildResult r = runInChild([&] {
            environment(row.lang);
            // An empty nlspath leaves NLSPATH unset, as environment left it.
            if (!row.nlspath.empty())
                setenv("NLSPATH", row.nlspath.c_str(), 1);
            EXPECT_EQ(nlInitRepository(row.catalog, row.directory.c_str()), row.result);
            std::string expected =
                row.result == 0 ? "3 of 5 selected files were restored." : "<null>";
            EXPECT_EQ(message(12913, 3, 5), expected);
        });
        EXPECT_EQ(r.exitCode, 0) << row.what << "\n" << r.out;
        EXPECT_EQ(r.out, row.out) << row.what;
    }
    // An empty catalog name and a 4352-character one are both refused with the same code as the
    // failed opens above.
    ChildResult names = runInChild([] {
        environment("C");
        EXPECT_EQ(nlInitRepository("", (kCatalogs + "/full").c_str()), 610);
        EXPECT_EQ(nlInitRepository(std::string(4352, 'n').c_str(), (kCatalogs + "/full").c_str()),
                  610);
    });
    EXPECT_EQ(names.exitCode, 0) << names.out;
}

// Locale names made of letters, '_', '.', '-' digits and '@' pass; names that are only dots,
// contain a slash or a space, or are empty are refused.
TEST(MessageRepository, LanguageNamesBecomeDirectoriesOnlyWhenSafe) {
    struct {
        const char* name;
        int safe;
    } rows[] = {{"DE_DE", 1}, {"de_DE.UTF-8", 1}, {"sr_RS@latin", 1}, {".", 0},
                {"..", 0},    {"../DE_DE", 0},    {"DE/DE", 0},       {"", 0},
                {"DE DE", 0}};
    for (const auto& r : rows)
        EXPECT_EQ(nlIsSafeDirName(r.name), r.safe) << r.name;

    ChildResult r = runInChild([] {
        ASSERT_EQ(openFullCatalog("C"), 0);
        // (nl_catd)-1 is the catopen failure value, so ASSERT_NE below proves openCat gave a real
        // handle.
        nl_catd cat = (nl_catd)-1;
        // "../DE_DE" would leave the catalog directory: English is opened.
        EXPECT_EQ(openCat(nlGetRepository(), (kCatalogs + "/full").c_str(), "../full/DE_DE",
                          "qbxzev.cat", &cat),
                  0);
        ASSERT_NE(cat, (nl_catd)-1);
        EXPECT_STREQ(catgets(cat, 1, 2016, "none"),
                     "TST2016I \001English text of a German message.");
        catclose(cat);
        // A two-letter code goes through the language map.
        EXPECT_EQ(
            openCat(nlGetRepository(), (kCatalogs + "/full").c_str(), "DE", "qbxzev.cat", &cat), 0);
        EXPECT_STREQ(catgets(cat, 1, 2016, "none"), "TST2016I \001Nur auf Deutsch.");
        catclose(cat);
    });
    EXPECT_EQ(r.exitCode, 0) << r.out;
}

// The letter after the message number decides the severity class; the rest checks insert kinds,
// tags, star bounds and skeletons.
TEST(MessageRepository, SeverityLettersAndRecords) {
    ChildResult r = runInChild([] {
        ASSERT_EQ(openFullCatalog("C"), 0);
        EXPECT_EQ(message(2001, "x"), "TST2001I Information about x.");
        EXPECT_EQ(message(2006, "x"), "Joined text x.");
        EXPECT_EQ(message(20007), "TST0007E Five digits.");
        // 6 is the width and 2 the precision taken from the two stars: two letters padded to six.
        EXPECT_EQ(message(2011, 6, 2, "abcdef"), "[    ab]");
        EXPECT_EQ(message(2019, 1234567890123LL, 2.5), "=1234567890123/2.5.");
        EXPECT_EQ(message(2020, L"wide"), "<wide>");
        EXPECT_EQ(message(2017), "TST2017E Tagged message text");
        char tag[16] = "?";
        EXPECT_EQ(nlGetMessageTag(2017, tag), 0);
        EXPECT_STREQ(tag, "TAGNAME");
        EXPECT_EQ(nlGetMessageTag(2018, tag), 0);
        EXPECT_STREQ(tag, ""); // shorter than 15 characters: no tag
        // The body ends at its last 0x12 whether or not a tag follows it.
        EXPECT_EQ(message(2018), "ab");
        EXPECT_EQ(message(2023), "TST2023E cut");
        EXPECT_EQ(nlGetMessageTag(2023, tag), 0);
        EXPECT_STREQ(tag, "");
        // Star values are held to the bound of a literal width or precision.
        EXPECT_EQ(message(2011, 1000000000, 2, "abcdef"), "[" + std::string(4094, ' ') + "ab]");
        // 4095 spaces and the 5 make 4096; the negative width puts the padding after the 5, with
        // the same length.
        EXPECT_EQ(message(2026, 1000000000, 5), "<" + std::string(4095, ' ') + "5>");
        EXPECT_EQ(message(2026, -1000000000, 5), "<5" + std::string(4095, ' ') + ">");
        // The precision is held to 4096 digits: "5" followed by 4095 zeros after the point.
        EXPECT_EQ(message(2027, 1000000000, 0.5), "0.5" + std::string(4095, '0'));
        char skeleton[64];
        // Each insert in the text is shown as '*'.
        nlGetMessageSkeleton(2001, skeleton, sizeof skeleton, 0);
        EXPECT_STREQ(skeleton, "TST2001I Information about *.");

        struct {
            int number;
            int expected;
        } classes[] = {{0, 0}, {-5, 0}, {2001, 1}, {2002, 2}, {2003, 255}, {9998, 255}};
        for (const auto& c : classes)
            EXPECT_EQ(nlGetSeverityClass(c.number), c.expected) << c.number;
        EXPECT_EQ(nlGetSeverity(2003), 6);

        // The printed line goes to the child's stdout, which the parent searches below.
        nlPrintMessage(2002, 7);
    });
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("TST2002W Warning number 7."), std::string::npos) << r.out;
}

// Each case looks in its own child so that the exact output of one lookup can be checked alone.
TEST(MessageRepository, MissingAbsentAndCorruptedMessages) {
    ChildResult absent = runInChild([] {
        ASSERT_EQ(openFullCatalog("C"), 0);
        EXPECT_EQ(message(2004), "<null>"); // severity M: absent, and silent
    });
    EXPECT_EQ(absent.exitCode, 0) << absent.out;
    EXPECT_EQ(absent.out, "");

    ChildResult missing = runInChild([] {
        ASSERT_EQ(openFullCatalog("C"), 0);
        EXPECT_EQ(message(9998), "<null>");
    });
    EXPECT_EQ(missing.exitCode, 0) << missing.out;
    EXPECT_TRUE(isReport(missing.out, 9998, "could not be found")) << missing.out;

    // Each of these catalog entries fails a body check; 1, 2 and 3 are passed as inserts so a
    // missing argument is not what refuses them.
    for (unsigned number :
         {2005u, 2008u, 2009u, 2010u, 2012u, 2013u, 2014u, 2021u, 2022u, 2024u, 2025u}) {
        ChildResult r = runInChild([number] {
            ASSERT_EQ(openFullCatalog("C"), 0);
            EXPECT_EQ(message(number, 1, 2, 3), "<null>");
        });
        EXPECT_EQ(r.exitCode, 0) << number << "\n" << r.out;
        EXPECT_TRUE(isReport(r.out, number, "is corrupted")) << number << ": " << r.out;
    }
}

// Items of a binary message record for the inserts, or "<0>" when refused.
std::string record(nlLogHeader* header, size_t room, ...) {
    char buffer[256] = {0};
    char* cursor = buffer;
    va_list args;
    va_start(args, room);
    int ok = nlBuildLogRecord(nlGetRepository(), header, &cursor, buffer + room, args);
    va_end(args);
    if (!ok)
        return "<0>" + std::string(buffer);
    return std::string(buffer, (size_t)(cursor - buffer));
}

TEST(MessageRepository, BinaryMessageRecords) {
    EXPECT_IN_CHILD([] {
        environment("C");
        ASSERT_EQ(nlInitRepository("qbxzev.cat", (kCatalogs + "/full").c_str()), 0);
        // After each build the header holds the message's item count and severity class: 2 items
        // and class 0 for 12913.
        nlLogHeader h{12913, 0, 9, 9, 0};
        EXPECT_EQ(record(&h, 256, 3, 0x12345),
                  std::string("\0\x08\0\x03\0\0\0\x03\0\x08\0\x03\0\0\x23\x45", 16));
        EXPECT_EQ(h.itemCount, 2);
        EXPECT_EQ(h.severityClass, 0);
        nlLogHeader w{2002, 0, 9, 9, 0};
        record(&w, 256, 7);
        EXPECT_EQ(w.severityClass, 3);
        nlLogHeader t{2011, 0, 9, 9, 0};
        // 6, 2 and "abcdef" make a single item: star values are not counted as items of their own.
        EXPECT_EQ(record(&t, 256, 6, 2, "abcdef"), std::string("\0\x0a\0\x05"
                                                               "abcdef",
                                                               10));
        EXPECT_EQ(t.itemCount, 1);
        nlLogHeader missing{9998, 0, 0, 0, 0};
        EXPECT_EQ(record(&missing, 256), "<0>?????");
        // With room for only 12 bytes the second item does not fit, so the whole record is refused
        // and nothing is written.
        EXPECT_EQ(record(&h, 12, 3, 5), std::string("<0>", 3)); // the second item does not fit
    });
}

// A printf-form message of the test's own, put in the cache as a lookup does.
void cacheMessage(unsigned number, const char* body) {
    size_t length = strlen(body);
    nlsMsgEntry* e = static_cast<nlsMsgEntry*>(calloc(1, sizeof(nlsMsgEntry) + length + 1));
    ASSERT_NE(e, nullptr);
    e->msgNum = number;
    e->length = length;
    memcpy(nlEntryText(e), body, length + 1);
    nlRingInsertHead(nlGetRepository(), &nlGetRepository()->localRing, e);
}

// The trace text written while body runs with the classes of flags on.
std::string traced(const char* flags, const std::function<void()>& body) {
    testfiles::TempDir dir;
    std::string path = dir / "nls.trc";
    trInit(0, pthread_self(), nullptr);
    trSetFlags(flags, 1);
    TR_TIMESTAMP = 0;
    TR_PREFIX = 0;
    if (trOpenFile(path.c_str(), 0) != 0)
        ADD_FAILURE() << "no trace file " << path;
    body();
    trReset(1);
    trTerminate();
    return testfiles::readFile(path);
}

// Catalog text (UTF-8) into the user's code set, with the expected result.
void convert(const char* text, size_t room, int expected) {
    char out[16];
    size_t written = 0;
    EXPECT_EQ(psIconvConvert(text, strlen(text), out, room, &written), expected) << text;
}

// A Latin-1 locale, so the euro sign in the conversion rows cannot be shown.
TEST(MessageRepository, TraceTexts) {
    EXPECT_IN_CHILD([] {
        ASSERT_EQ(openFullCatalog("de_DE.ISO-8859-1"), 0);
        cacheMessage(2999, "\001%d, %u and %p.");
        // Static so the capture-free items lambda can use it and its address stays fixed; snprintf
        // prints that address as the trace does.
        static char text[] = "pointed";
        auto items = [] {
            nlLogHeader h{2999, 0, 0, 0, 0};
            record(&h, 256, -3, 40000u, text);
        };
        char pointer[32];
        snprintf(pointer, sizeof pointer, "%p", (void*)text);
        struct {
            const char* flags;
            std::function<void()> body;
            std::string text; // traced as one piece
            bool present;
        } rows[] = {
            {"NLS", items, "   found int '-3'\n   found unsigned '40000'\n", true},
            {"NLS", items, std::string("   found pointer '") + pointer + "'\n", true},
            {"NLS", items, "fastpath\n", false},
            {"NLS DEBUG", items, "fastpath\n   found int '-3'\n", true},
            {"GENERAL", items, "found", false},
            {"NLS",
             [] {
                 nl_catd cat = (nl_catd)-1;
                 EXPECT_EQ(openCat(nlGetRepository(), (kCatalogs + "/empty").c_str(), "XX",
                                   "qbxzev.cat", &cat),
                           NL_RC_OPEN_FAILED);
             },
             "Language specification \"XX\" not found, substituting US English\n", true},
            // Catalog text that is not consumed: the output is full, or a
            // character that cannot be shown finds no room for its '?'.
            {"NLS", [] { convert("abcdef", 4, -1); }, " inBuf is not completely consumed\n", true},
            {"NLS", [] { convert("ab\xe2\x82\xac", 3, -1); }, " inBuf is not completely consumed\n",
             true},
            {"NLS", [] { convert("ab\xe2\x82\xac", 8, 0); }, "consumed", false},
        };
        // Each row traces into a new file, so one row's lines never reach another's search.
        for (const auto& row : rows) {
            std::string trace = traced(row.flags, row.body);
            EXPECT_EQ(trace.find(row.text) != std::string::npos, row.present)
                << row.flags << ": " << row.text << "\n"
                << trace;
        }
    });
}

// The ring is circular: a null head is an empty ring, and the walk stops on coming back to the
// head.
size_t ringSize(nlsMsgEntry* head) {
    if (!head)
        return 0;
    size_t n = 0;
    nlsMsgEntry* e = head;
    do {
        ++n;
        e = e->next;
    } while (e != head);
    return n;
}

// Walks the same circle as ringSize, stopping at the first entry with the number.
bool inRing(nlsMsgEntry* head, unsigned number) {
    if (!head)
        return false;
    nlsMsgEntry* e = head;
    do {
        if (e->msgNum == number)
            return true;
        e = e->next;
    } while (e != head);
    return false;
}

// How many times a file is mapped into this process (an open catalog is).
int mappings(const std::string& path) {
    // Each line of /proc/self/maps describes one mapping; lines naming the path are counted, and
    // -1 means the file could not be read.
    FILE* maps = fopen("/proc/self/maps", "r");
    if (!maps)
        return -1;
    int n = 0;
    char line[4096];
    while (fgets(line, sizeof line, maps))
        if (strstr(line, path.c_str()))
            ++n;
    fclose(maps);
    return n;
}

// The local ring holds ten entries, most recent at the head; eleven lookups from 3001 to 3011 push
// 3001 out.
TEST(MessageRepository, CacheOfTenEvictsTheLeastRecentlyUsed) {
    EXPECT_IN_CHILD([] {
        ASSERT_EQ(openFullCatalog("C"), 0);
        nlsRepository* r = nlGetRepository();
        for (unsigned n = 3001; n <= 3011; ++n)
            EXPECT_EQ(message(n), "Cache " + std::to_string(n - 3000));
        EXPECT_EQ(ringSize(r->localRing), 10u);
        EXPECT_FALSE(inRing(r->localRing, 3001));
        EXPECT_EQ(r->localRing->msgNum, 3011u);
        EXPECT_EQ(message(3005), "Cache 5"); // a hit moves to the head
        EXPECT_EQ(r->localRing->msgNum, 3005u);
        // After 3005 moved to the head the least recent is 3002, so reading 3001 again pushes 3002
        // out.
        EXPECT_EQ(message(3001), "Cache 1"); // read from the catalog again
        EXPECT_TRUE(inRing(r->localRing, 3001));
        EXPECT_FALSE(inRing(r->localRing, 3002));
        EXPECT_EQ(ringSize(r->localRing), 10u);
        // English lookups have their own ring, empty until englishMessage is used.
        EXPECT_EQ(r->englishRing, nullptr);
        EXPECT_EQ(englishMessage(3001), "Cache 1");
        EXPECT_EQ(ringSize(r->englishRing), 1u);

        // The cache keys on the whole number: 65537 is not message 1.
        EXPECT_EQ(message(1), "Number one.");
        EXPECT_EQ(message(65537), "Number 65537.");
        EXPECT_EQ(message(1), "Number one.");

        // A second initialisation starts with empty caches and the catalogs of
        // the first one closed.
        const std::string english = kCatalogs + "/full/EN_US/qbxzev.cat";
        int mapped = mappings(english);
        ASSERT_EQ(nlInitRepository("qbxzev.cat", (kCatalogs + "/full").c_str()), 0);
        // An unchanged mapping count shows that reopening closed the English catalog of the first
        // initialisation instead of mapping it twice.
        EXPECT_EQ(mappings(english), mapped);
        EXPECT_EQ(r->localRing, nullptr);
        EXPECT_EQ(r->englishRing, nullptr);
        EXPECT_EQ(message(3001), "Cache 1");

        // After termination lookups give "<null>" and the severity falls back to 6.
        nlTermRepository();
        EXPECT_EQ(message(3001), "<null>");
        EXPECT_EQ(nlGetSeverity(3001), 6);
    });
}

} // namespace
