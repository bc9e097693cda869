/*
 * Checks that NEB_Date reads compiler-style "Mmm dd yyyy" texts, day/month/year numbers and the
 * current time, reading each date back through getTm into a struct tm. Months come out zero-based,
 * and years are counted from getYearBase. When several month names appear, January is matched
 * before later months. A text with no month name it knows raises an NEB_Exception.
 */
#include "neb-date.h"

#include <gtest/gtest.h>

#include "neb-exception.h"
#include "neb-time.h"
#include "system-test-support.h"

using namespace systest;

namespace {

class DateTest : public ::testing::Test {
protected:
    // Loads the message texts, which the month-less test needs to read its exception's catalog
    // text.
    void SetUp() override { initMessages(); }
};

TEST_F(DateTest, BuildDateTexts) {
    struct {
        const char* text;
        int mday, mon, year;
    } cases[] = {
        {"Feb 27 2025", 27, 1, 125},          {"Feb  7 2025", 7, 1, 125}, // day padded with a blank
        {"Mar 3 1999 Jan 5 2020", 5, 0, 120},                             // January is tried first
        {"Dec 31 1999", 31, 11, 99},          {"Jun xx 2024", 0, 5, 124}, // no digits: 0, no error
    };
    for (const auto& c : cases) {
        NEB_Date d{NEB_CString(c.text)};
        struct tm t;
        d.getTm(t);
        EXPECT_EQ(c.mday, t.tm_mday) << c.text;
        EXPECT_EQ(c.mon, t.tm_mon) << c.text;
        EXPECT_EQ(c.year, t.tm_year) << c.text;
        EXPECT_EQ(-1, t.tm_isdst) << c.text;
        // Ties the stored year to getYearBase: for "Feb 27 2025", tm_year 125 plus the base must
        // give 2025, so the base here is 1900.
        EXPECT_EQ(c.year + 1900, t.tm_year + d.getYearBase()) << c.text;
    }
    EXPECT_EQ(2025, NEB_Date(NEB_CString("Feb 27 2025")).getYear());
}

TEST_F(DateTest, BuildDateOfThisBuildHasAPlausibleYear) {
    // __DATE__ has the same "Mmm dd yyyy" layout, so this runs the parser on the compiler's own
    // text.
    EXPECT_GE(NEB_Date(NEB_CString(__DATE__)).getYear(), 2024);
}

TEST_F(DateTest, TextWithoutAMonthIsAnInternalError) {
    try {
        NEB_Date d{NEB_CString("27 2025")};
        ADD_FAILURE() << "no exception";
    } catch (const NEB_Exception& e) {
        // The message names the source place in the date code where the text was refused, and the
        // code stays 0.
        EXPECT_EQ(9200, e.getMsgNumber());
        EXPECT_NE(std::string::npos, messageOf(e).find("neb-date, line 142")) << messageOf(e);
        EXPECT_EQ(0, e.getCode());
    }
    EXPECT_THROW(NEB_Date{NEB_CString("feb 27 2025")}, NEB_Exception); // case-sensitive
}

TEST_F(DateTest, DayMonthYearAndCopies) {
    NEB_Date d(31, 12, 1999);
    struct tm t;
    d.getTm(t);
    EXPECT_EQ(31, t.tm_mday);
    EXPECT_EQ(11, t.tm_mon);
    EXPECT_EQ(99, t.tm_year);
    EXPECT_EQ(0, t.tm_hour);

    NEB_Date other(1, 1, 2000);
    // Assignment copies the stored date, so other ends up with 1999's year, not 2000's.
    other = d;
    other.getTm(t);
    EXPECT_EQ(99, t.tm_year);

    // A default-built date takes the current local time, so its year matches localtime_r of now.
    NEB_Date today;
    time_t now = ::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    today.getTm(t);
    EXPECT_EQ(local.tm_year, t.tm_year);
}

} // namespace
