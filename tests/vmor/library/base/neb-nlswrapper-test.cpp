// The message wrapper over a fake repository. Cases that need the wrapper
// unopened or opened differently run in a freshly started child process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "child-check.h"
#include "fake-repository.h"
#include "neb-exceptionindestructorhandler.h"
#include "neb-illegalaccessexception.h"
#include "neb-msgcatexception.h"
#include "neb-msgstring.h"
#include "neb-nlswrapper.h"

namespace {

// Only narrow texts and integers can be inserts; anything else does not compile.
using neb_nls_detail::AllInserts;
static_assert(AllInserts<>::value, "no inserts");
static_assert(AllInserts<const char*, char*, int, unsigned, long, long long, bool>::value,
              "texts and integers");
static_assert(!AllInserts<NEB_CString>::value, "a string object");
static_assert(!AllInserts<const wchar_t*>::value, "a wide text");
static_assert(!AllInserts<wchar_t>::value, "a wide character");
static_assert(!AllInserts<double>::value, "a floating-point number");
// A single rejected type fails the whole pack, even after an accepted int.
static_assert(!AllInserts<int, const void*>::value, "an untyped pointer");

// Its address is the context given to init; messages fetched through getMessage are expected to
// carry it.
const int sContext = 0;

std::string narrow(const NEB_WString& text) {
    NEB_CString bytes = text.toCString();
    // Built from data and length, so embedded zero bytes and high bytes survive.
    return std::string(bytes.data(), bytes.length());
}

class NlsWrapperTest : public ::testing::Test {
protected:
    // Every test starts from a reset fake repository with its catalog sources loaded. The init is
    // not forced, so if the wrapper is already open in this process, the call changes nothing, as
    // SecondOpeningKeepsTheContextUnlessForced shows.
    void SetUp() override {
        fake_repository::reset();
        fake_repository::loadCatalogSources();
        NEB_NlsWrapper_init("qbxzev.cat", "/nowhere", false, &sContext);
    }
};

// Runs body in a child started afresh, so the wrapper is unopened there.
void inFreshChild(void (*body)()) {
    // The threadsafe style runs the test binary afresh for the child, so the child starts with the
    // wrapper unopened instead of inheriting this process's state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child passes only if body returns and the child exits with code 0.
    EXPECT_EXIT(
        {
            body();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

TEST_F(NlsWrapperTest, ColonFollowsTheTagOnlyOfTaggedTexts) {
    const struct {
        const char* catalogText;
        const char* expected;
    } cases[] = {
        {"RNV9213E body", "RNV9213E: body"},
        {"RNV9213I body", "RNV9213I: body"},
        {"RNV9213W body", "RNV9213W: body"},
        {"RNV9213E ", "RNV9213E: "},
        {"RNV9213E", "RNV9213E"},
        {"RNV9213X body", "RNV9213X body"},
        {"RNV9213Ebody", "RNV9213Ebody"},
        {"a body of text", "a body of text"},
    };
    for (const auto& row : cases) {
        fake_repository::setText(1, row.catalogText);
        // The tag argument differs from the catalog text, yet the result follows the catalog text;
        // the number and context come from the call and the opened wrapper.
        NEB_MsgString message = NEB_NlsWrapper_getMessage(1, "RNV0001E");
        EXPECT_EQ(narrow(message), row.expected) << "catalog text '" << row.catalogText << "'";
        EXPECT_EQ(message.getNumber(), 1);
        EXPECT_EQ(message.getContext(), &sContext);
    }
}

TEST_F(NlsWrapperTest, InsertsAreFormattedInCatalogOrder) {
    // The three inserts fill the catalog's placeholders in order: name, line, then reason.
    NEB_MsgString message = NEB_NlsWrapper_getMessage(9211, "RNV9211E", "neb-x", 17, "why");
    EXPECT_EQ(narrow(message), "RNV9211E: Illegal state in neb-x, line 17: why.");
    EXPECT_EQ(message.getNumber(), 9211);
}

TEST_F(NlsWrapperTest, MissingNumberGivesEmptyTextAndNumberMinusOne) {
    // A small unknown number and one far out of range both give empty text, number -1 and no
    // context, not an exception.
    for (unsigned number : {5u, 77777u}) {
        NEB_MsgString message = NEB_NlsWrapper_getMessage(number, "RNV0005E", "ignored", 3);
        EXPECT_TRUE(message.isEmpty()) << number;
        EXPECT_EQ(message.getNumber(), -1) << number;
        EXPECT_EQ(message.getContext(), nullptr) << number;
    }
}

// The same number gives the English text through the English lookup and the localised text through
// the plain lookup.
TEST_F(NlsWrapperTest, EnglishLookupAsksTheEnglishCatalogFirst) {
    fake_repository::setText(2, "RNV0002I english");
    fake_repository::setLocalised(2, "RNV0002I lokal");
    EXPECT_EQ(narrow(NEB_NlsWrapper_getEnglishMessage(2, "RNV0002I")), "RNV0002I: english");
    EXPECT_EQ(narrow(NEB_NlsWrapper_getMessage(2, "RNV0002I")), "RNV0002I: lokal");
}

namespace {
// Packs the variadic arguments into a va_list and ends it before returning the message.
NEB_MsgString viaVaList(unsigned number, ...) {
    va_list inserts;
    va_start(inserts, number);
    NEB_MsgString message = NEB_NlsWrapper_getMessageV(number, inserts);
    va_end(inserts);
    return message;
}
} // namespace

// Through the va_list form the number is kept but the context stays null.
TEST_F(NlsWrapperTest, VaListLookupHasNoContext) {
    NEB_MsgString message = viaVaList(9201, "neb-y", 5);
    EXPECT_EQ(narrow(message), "RNV9201E: Illegal access in neb-y, line 5.");
    EXPECT_EQ(message.getNumber(), 9201);
    EXPECT_EQ(message.getContext(), nullptr);
}

// Each byte becomes the wide character of the same value, without UTF-8 decoding: c, a, f, E9,
// space, C3, A4 makes 7 characters, with E9 at index 3 and C3 at index 5, and narrowing gives back
// the same bytes.
TEST_F(NlsWrapperTest, HighBytesPassThroughAsCharactersOfTheSameValue) {
    fake_repository::setText(3, "caf\xe9 \xc3\xa4");
    NEB_MsgString message = NEB_NlsWrapper_getMessage(3, "RNV0003T");
    ASSERT_EQ(message.length(), 7u);
    EXPECT_EQ(message[3], static_cast<wchar_t>(0xE9));
    EXPECT_EQ(message[5], static_cast<wchar_t>(0xC3));
    EXPECT_EQ(narrow(message), "caf\xe9 \xc3\xa4");
}

// Whatever class the fake repository stores comes back: 'I' set for 4 reads as 1 and 'W' for 6 as
// 2, while 9201 and the unknown 77777 both give 255 and 0 gives 0.
TEST_F(NlsWrapperTest, SeverityClassComesFromTheRepositoryUnchanged) {
    fake_repository::setText(4, "RNV0004I x", 'I');
    fake_repository::setText(6, "RNV0006W x", 'W');
    EXPECT_EQ(NEB_NlsWrapper_getSeverity(0), 0);
    EXPECT_EQ(NEB_NlsWrapper_getSeverity(4), 1);
    EXPECT_EQ(NEB_NlsWrapper_getSeverity(6), 2);
    EXPECT_EQ(NEB_NlsWrapper_getSeverity(9201), 255);
    EXPECT_EQ(NEB_NlsWrapper_getSeverity(77777), 255);
}

// The notice joins texts 107, 108 and 109 and fills in the year. Its first 10 characters are
// "open\n" plus "year ", and no second "year" appears after offset 6, so identical English and
// localised year texts are written once. The number is 107 and there is no context.
TEST_F(NlsWrapperTest, LegalNoticeHoldsTheYearStatementOnceWhenBothLanguagesAgree) {
    fake_repository::setText(107, "open\n", 'T');
    fake_repository::setText(108, "year %d\n", 'T');
    fake_repository::setText(109, "close\n", 'T');
    NEB_MsgString notice = NEB_NlsWrapper_getLegalNotice();
    std::string text = narrow(notice);
    EXPECT_EQ(text.substr(0, 10), "open\nyear ");
    EXPECT_EQ(text.substr(text.size() - 7), "\nclose\n");
    EXPECT_EQ(text.find("year", 6), std::string::npos) << text;
    EXPECT_EQ(notice.getNumber(), 107);
    EXPECT_EQ(notice.getContext(), nullptr);
}

TEST_F(NlsWrapperTest, LegalNoticeHoldsBothYearStatementsWhenTheyDiffer) {
    fake_repository::setText(107, "open\n", 'T');
    fake_repository::setText(108, "year %d\n", 'T');
    fake_repository::setLocalised(108, "jahr %d\n");
    fake_repository::setText(109, "close\n", 'T');
    // When the localised year text differs, both appear, English first.
    std::string text = narrow(NEB_NlsWrapper_getLegalNotice());
    size_t english = text.find("year ");
    size_t localised = text.find("jahr ");
    ASSERT_NE(english, std::string::npos) << text;
    ASSERT_NE(localised, std::string::npos) << text;
    EXPECT_LT(english, localised);
    // Both carry the same four-digit build year.
    EXPECT_EQ(text.substr(english + 5, 5), text.substr(localised + 5, 5));
    EXPECT_EQ(text.substr(0, 5), "open\n");
    EXPECT_EQ(text.substr(text.size() - 6), "close\n");
}

TEST_F(NlsWrapperTest, LegalNoticeOfTheProjectCatalogCarriesTheBuildYear) {
    std::string text = narrow(NEB_NlsWrapper_getLegalNotice());
    // The year is the last four characters of the build date macro.
    std::string date = DORVAN_BUILD_DATE;
    std::string year = date.substr(date.size() - 4);
    EXPECT_NE(text.find(", " + year + "."), std::string::npos) << text;
    // The notice must contain ", year." and no tag at all.
    EXPECT_EQ(text.find("RNV0"), std::string::npos) << "joined texts keep no tag: " << text;
}

// Needs no catalog entry: the result is "RNV____", the class character, a space and the formatted
// text; a 5000-character insert comes out whole, so no fixed-size buffer shortens it.
TEST_F(NlsWrapperTest, UntaggedTextNeedsNoCatalogAndIsNeverCut) {
    EXPECT_EQ(narrow(NEB_NlsWrapper_formatUntagged('W', "%d files in %s", 3, "/tmp")),
              "RNV____W 3 files in /tmp");
    std::string longText(5000, 'x');
    std::string formatted = narrow(NEB_NlsWrapper_formatUntagged('E', "%s!", longText.c_str()));
    EXPECT_EQ(formatted, "RNV____E " + longText + "!");
}

TEST_F(NlsWrapperTest, TerminateClosesTheRepositoryButKeepsTheWrapperOpen) {
    int before = fake_repository::termCalls();
    // terminate ends the repository exactly once. Lookups after it give number -1 instead of
    // throwing, because the wrapper still counts as opened.
    NEB_NlsWrapper_terminate();
    EXPECT_EQ(fake_repository::termCalls(), before + 1);
    NEB_MsgString message = NEB_NlsWrapper_getMessage(9201, "RNV9201E", "x", 1);
    EXPECT_EQ(message.getNumber(), -1);
    // The forced reopening restores the repository and context for the tests that follow in this
    // process.
    NEB_NlsWrapper_init("qbxzev.cat", "/nowhere", true, &sContext);
}

// Catalog sources are loaded, but init is never called, so lookup throws a catalog exception with
// number 0 and code 0. An exception type that fetches its message on construction throws that
// catalog exception in its own place. Untagged formatting, severity 0 and the destructor handler
// still work.
TEST(NlsWrapperUnopened, LookupThrowsEvenForAKnownNumber) {
    inFreshChild([] {
        fake_repository::loadCatalogSources();
        try {
            NEB_NlsWrapper_getMessage(9201, "RNV9201E", "x", 1);
            CHILD_CHECK(!"no exception");
        } catch (const NEB_MsgCatException& e) {
            CHILD_CHECK(narrow(e.getMessage()) == "missed to call NEB_NlsWrapper_init");
            CHILD_CHECK(e.getMsgNumber() == 0);
            CHILD_CHECK(e.getCode() == 0);
        }
        // An exception that fetches its message is never built: the catalog
        // exception travels in its place.
        try {
            throw NEB_IllegalAccessException("neb-x", 1, 0);
        } catch (const NEB_IllegalAccessException&) {
            CHILD_CHECK(!"built without a catalog");
        } catch (const NEB_MsgCatException&) {
        }
        // These need no opened wrapper.
        CHILD_CHECK(narrow(NEB_NlsWrapper_formatUntagged('I', "x")) == "RNV____I x");
        CHILD_CHECK(NEB_NlsWrapper_getSeverity(0) == 0);
        // The destructor policy swallows its failed report and still answers.
        CHILD_CHECK(NEB_ExceptionInDestructorHandler::handleException());
    });
}

// The repository's init answers rc 610, so init throws once, naming the path
// directory/EN_US/catalog and the rc. The wrapper still counts as opened: lookups give empty text
// with number -1, and a second init without force calls the repository's init no more, leaving
// initCalls at 1.
TEST(NlsWrapperUnopened, FailedOpeningThrowsOnceAndLeavesTheWrapperOpened) {
    inFreshChild([] {
        fake_repository::setInitRc(610);
        int context = 0;
        try {
            NEB_NlsWrapper_init("qbxzev.cat", "/opt/dorvan", false, &context);
            CHILD_CHECK(!"no exception");
        } catch (const NEB_MsgCatException& e) {
            CHILD_CHECK(narrow(e.getMessage()) ==
                        "Unable to open the message repository '/opt/dorvan/EN_US/qbxzev.cat'.  "
                        "rc = 610\n");
            CHILD_CHECK(e.getMsgNumber() == 0);
        }
        // Lookups now reach the unusable repository instead of throwing.
        NEB_MsgString message = NEB_NlsWrapper_getMessage(9201, "RNV9201E", "x", 1);
        CHILD_CHECK(message.isEmpty());
        CHILD_CHECK(message.getNumber() == -1);
        // Without force nothing is opened again.
        NEB_NlsWrapper_init("qbxzev.cat", "/opt/dorvan", false, nullptr);
        CHILD_CHECK(fake_repository::initCalls() == 1);
    });
}

// A 400-character directory must appear whole in the message, followed by the rest of the path and
// the rc.
TEST(NlsWrapperUnopened, OpeningTextLongerThanItsBufferIsNotCut) {
    inFreshChild([] {
        fake_repository::setInitRc(7);
        std::string directory(400, 'd');
        try {
            NEB_NlsWrapper_init("c.cat", directory.c_str(), false, nullptr);
            CHILD_CHECK(!"no exception");
        } catch (const NEB_MsgCatException& e) {
            std::string text = narrow(e.getMessage());
            CHILD_CHECK(text.find(directory + "/EN_US/c.cat'.  rc = 7\n") != std::string::npos);
        }
    });
}

// A second init without force is ignored: the repository is opened once and the first context
// stays. A forced init opens it again and takes the new context.
TEST(NlsWrapperUnopened, SecondOpeningKeepsTheContextUnlessForced) {
    inFreshChild([] {
        fake_repository::loadCatalogSources();
        int first = 0;
        int second = 0;
        NEB_NlsWrapper_init("c.cat", "/d", false, &first);
        NEB_NlsWrapper_init("c.cat", "/d", false, &second);
        CHILD_CHECK(fake_repository::initCalls() == 1);
        CHILD_CHECK(NEB_NlsWrapper_getMessage(9201, "RNV9201E", "x", 1).getContext() == &first);
        NEB_NlsWrapper_init("c.cat", "/d", true, &second);
        CHILD_CHECK(fake_repository::initCalls() == 2);
        CHILD_CHECK(NEB_NlsWrapper_getMessage(9201, "RNV9201E", "x", 1).getContext() == &second);
    });
}
