#include "ut/utdate.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

PackedDateTime date(unsigned year, unsigned month, unsigned day) {
    DateTimeFields f{(uint16_t)year, (uint8_t)month, (uint8_t)day, 0, 0, 0};
    PackedDateTime d;
    utDatePack(&f, &d);
    return d;
}

std::string ymd(const PackedDateTime& d) {
    char text[16];
    snprintf(text, sizeof text, "%04u-%02u-%02u", utGetU16BE(d.year), d.month, d.day);
    return text;
}

TEST(PackedDate, YearIsBigEndianSoRecordsCompareByBytes) {
    PackedDateTime d = date(2024, 3, 1);
    EXPECT_EQ(d.year[0], 0x07);
    EXPECT_EQ(d.year[1], 0xE8);
    PackedDateTime later = date(2025, 1, 1);
    EXPECT_LT(memcmp(&d, &later, sizeof d), 0);
    EXPECT_LT(utDateCompare(&d, &later), 0);
    PackedDateTime max;
    utDateSetMax(&max);
    EXPECT_GT(utDateCompare(&max, &later), 0);
}

TEST(PackedDate, DayArithmetic) {
    PackedDateTime leap = date(2024, 3, 1), common = date(2023, 3, 1), bad = date(2023, 13, 1);
    EXPECT_EQ(utDateYearDay(&leap), (2024u << 16) | 61);
    EXPECT_EQ(utDateYearDay(&common), (2023u << 16) | 60);
    EXPECT_EQ(utDateYearDay(&bad), 0u);

    // Days run from 0 to 65,000; any other count, or a date past the last
    // year, is refused and leaves out as it was (no wrap into a valid date).
    struct {
        PackedDateTime from;
        int days;
        const char* expected; // null: refused
    } adds[] = {{date(2023, 12, 31), 1, "2024-01-01"}, {date(2024, 2, 28), 1, "2024-02-29"},
                {date(2023, 2, 28), 1, "2023-03-01"},  {date(2024, 1, 1), 366, "2025-01-01"},
                {date(2024, 5, 17), 0, "2024-05-17"},  {date(2024, 1, 1), 65000, "2201-12-19"},
                {date(2024, 1, 1), 65001, nullptr},    {date(2024, 1, 1), 66000, nullptr},
                {date(2024, 1, 1), -1, nullptr},       {date(2024, 1, 1), INT_MAX, nullptr},
                {date(65535, 12, 31), 1, nullptr},     {date(2024, 13, 1), 1, nullptr}};
    for (const auto& a : adds) {
        PackedDateTime out = date(1111, 1, 1);
        int rc = utDateAddDays(&a.from, a.days, &out);
        EXPECT_EQ(rc, a.expected ? 0 : 2) << ymd(a.from) << " + " << a.days;
        EXPECT_EQ(ymd(out), a.expected ? a.expected : "1111-01-01")
            << ymd(a.from) << " + " << a.days;
    }

    struct {
        PackedDateTime later, earlier;
        unsigned expected;
    } diffs[] = {{date(2024, 1, 1), date(2023, 12, 31), 1},
                 {date(2023, 12, 31), date(2024, 1, 1), 0},
                 {date(2024, 1, 1), date(2020, 1, 1), 1461},
                 {date(2024, 3, 1), date(2024, 2, 1), 29},
                 {date(2167, 12, 19), date(1990, 1, 1), 65000},
                 {date(2167, 12, 20), date(1990, 1, 1), UT_DAYS_OUT_OF_RANGE},
                 {date(2200, 1, 1), date(1990, 1, 1), UT_DAYS_OUT_OF_RANGE}};
    for (const auto& d : diffs)
        EXPECT_EQ(utDateDiffDays(&d.later, &d.earlier), d.expected)
            << ymd(d.later) << " - " << ymd(d.earlier);
}

TEST(PackedDate, ParseDateInTheUsersFormat) {
    nlSetDateFormat(4); // "%d.%m.%Y"
    ASSERT_EQ(nlGetDateSeparator(), '.');
    struct {
        const char* text;
        int result;
        const char* expected;
    } rows[] = {{"31.12.99", 0, "1999-12-31"},
                {"29.02.2023", 2, nullptr},
                {"29.02.2024", 0, "2024-02-29"},
                {"01.01.1989", 2, nullptr},
                {"01.01.45", 0, "2045-01-01"},
                {"1.13.2020", 2, nullptr},
                {"31.04.2020", 2, nullptr},
                {"12/01/2020", 2, nullptr},
                // A field past the int range fails; it is not wrapped to 2000 or 1.
                {"01.01.4294969296", 2, nullptr},
                {"4294967297.01.2020", 2, nullptr},
                {" 1. 2. 2020", 0, "2020-02-01"}};
    for (const auto& r : rows) {
        PackedDateTime out = date(1, 1, 1);
        EXPECT_EQ(utParseDate(r.text, nlGetDateFormat(), &out), r.result) << r.text;
        if (r.expected) {
            EXPECT_EQ(ymd(out), r.expected) << r.text;
        }
    }

    PackedDateTime today, parsed, week;
    utDateNow(&today);
    ASSERT_EQ(utParseDateOrOffset("+0", &parsed), 0);
    EXPECT_EQ(ymd(parsed), ymd(today));
    ASSERT_EQ(utParseDateOrOffset("+7", &parsed), 0);
    utDateAddDays(&today, 7, &week);
    EXPECT_EQ(ymd(parsed), ymd(week));
    // An offset outside 0 to 65,000 days is no date, not a wrapped one.
    for (const char* offset : {"+4294967296", "+65001", "+-1", "+99999999999999999999"}) {
        parsed = date(1111, 1, 1);
        EXPECT_EQ(utParseDateOrOffset(offset, &parsed), 2) << offset;
        EXPECT_EQ(ymd(parsed), "1111-01-01") << offset;
    }
}

TEST(PackedDate, ParseTimeInTheUsersFormat) {
    struct {
        unsigned selector;
        const char* text;
        int result;
        int hour, minute, second;
    } rows[] = {{1, "10:30:15", 0, 10, 30, 15},
                {1, "10:30", 0, 10, 30, 0},
                {1, "7", 0, 7, 0, 0},
                {1, "25:00:00", 2, 0, 0, 0},
                {1, "10:30x", 2, 0, 0, 0},
                {4, "10:30:15PM", 0, 22, 30, 15},
                {4, "12:00:00AM", 0, 0, 0, 0},
                {4, "10:30:15", 2, 0, 0, 0},
                {5, "PM 01:02:03", 0, 13, 2, 3},
                {3, "10.30.15", 0, 10, 30, 15},
                {1, "12:30:45 ", 0, 12, 30, 45},
                // Three numbers are all a 24-hour time may have; the rest after
                // fewer must be empty, or the AM or PM word right after them.
                {1, "12:30:45xyz", 2, 0, 0, 0},
                {1, "12:30:45 PM", 2, 0, 0, 0},
                {1, "12 ", 2, 0, 0, 0},
                {4, "10 PM", 2, 0, 0, 0},
                {4, "10PM", 0, 22, 0, 0},
                {4, "10:30:15 PM", 0, 22, 30, 15},
                {4, "10:30:PM", 0, 22, 30, 0},
                // A number past the int range is out of range, not cut to one inside.
                {1, "4294967308:00:00", 2, 0, 0, 0},
                {5, "PM 4294967308:00:00", 2, 0, 0, 0},
                {5, "AM 01:02:4294967299", 2, 0, 0, 0},
                {5, "  am   12:00:00", 0, 0, 0, 0},
                {5, "PM 01-02-03", 2, 0, 0, 0},
                // The word ends where the AM or PM text ends: no blank needed.
                {5, "PM01:30:45", 0, 13, 30, 45},
                {5, "am12:00:00", 0, 0, 0, 0},
                {5, "'PM01:02:03", 0, 13, 2, 3},
                {5, "PMX01:02:03", 2, 0, 0, 0},
                {5, "P01:02:03", 2, 0, 0, 0},
                {5, "01:02:03", 2, 0, 0, 0}};
    for (const auto& r : rows) {
        nlSetTimeFormat(r.selector);
        PackedDateTime out = date(2000, 1, 1);
        EXPECT_EQ(utParseTime(r.text, &out), r.result) << r.selector << " " << r.text;
        if (r.result == 0) {
            EXPECT_EQ(out.hour, r.hour) << r.text;
            EXPECT_EQ(out.minute, r.minute) << r.text;
            EXPECT_EQ(out.second, r.second) << r.text;
        }
    }
}

TEST(PackedDate, EveryFixedTimeFormatReadsBackItsOwnText) {
    PackedDateTime d = date(2024, 6, 1);
    d.hour = 13;
    d.minute = 30;
    d.second = 45;
    for (unsigned selector = 1; selector <= 5; ++selector) {
        nlSetTimeFormat(selector);
        char timeText[UT_DATE_TEXT_SIZE];
        psFormatDateTime(&d, nullptr, timeText);
        PackedDateTime back = date(2000, 1, 1);
        ASSERT_EQ(utParseTime(timeText, &back), 0) << selector << " " << timeText;
        EXPECT_EQ(back.hour, 13) << timeText;
        EXPECT_EQ(back.minute, 30) << timeText;
        EXPECT_EQ(back.second, 45) << timeText;
    }
    nlSetTimeFormat(1);
}

TEST(LocaleFormats, QualificationTable) {
    struct {
        const char* format;
        int qualifies;
        char separator;
    } dates[] = {{"%d.%m.%Y", 1, '.'},       {"%m/%d/%y", 1, '/'},   {"%Y-%m-%d", 1, '-'},
                 {"%Ey/%m/%d", 1, '/'},      {"%a %d %b %Y", 0, 0},  {"%d %B %Y", 0, 0},
                 {"%d..%m.%Y", 0, 0},        {"%d.%m.%d", 0, 0},     {"d.%m.%Y", 0, 0},
                 {"%d.%m.%Y %H:%M", 1, '.'}, {"%d.%m.%Y %H", 1, '.'}};
    for (const auto& d : dates) {
        char sep = 0;
        EXPECT_EQ(nlDateFormatQualifies(d.format, &sep), d.qualifies) << d.format;
        if (d.qualifies) {
            EXPECT_EQ(sep, d.separator) << d.format;
        }
    }
    struct {
        const char* format;
        int qualifies;
        char separator;
    } times[] = {{"%H:%M:%S", 1, ':'},    {"%I:%M:%S %p", 1, ':'}, {"%H:%M:%S %p", 0, 0},
                 {"%p%I:%M:%S", 0, 0},    {"%H:%M", 0, 0},         {"%T", 0, 0},
                 {"%H.%M.%S %Z", 1, '.'}, {"%OH:%OM:%OS", 1, ':'}};
    for (const auto& t : times) {
        char sep = 0;
        EXPECT_EQ(nlTimeFormatQualifies(t.format, &sep), t.qualifies) << t.format;
        if (t.qualifies) {
            EXPECT_EQ(sep, t.separator) << t.format;
        }
    }
}

TEST(LocaleFormats, SelectorsAndTheirSeparators) {
    nlSetDateFormat(2);
    EXPECT_STREQ(nlGetDateFormat(), "%d-%m-%Y");
    EXPECT_EQ(nlGetDateSeparator(), '-');
    nlSetDateFormat(99); // unchanged
    EXPECT_STREQ(nlGetDateFormat(), "%d-%m-%Y");
    nlSetTimeFormat(5);
    EXPECT_STREQ(nlGetTimeFormat(), "%p%I:%M:%S");
    EXPECT_EQ(nlGetTimeSeparator(), ':');
    EXPECT_STREQ(nlGetAmString(), "AM");
    nlSetTimeFormat(2);
    EXPECT_EQ(nlGetTimeSeparator(), ',');
    EXPECT_STREQ(nlGetAmString(), "");
    nlSetNumberFormat(5);
    EXPECT_EQ(utGetThousandsSeparator(), L'.');
    EXPECT_EQ(utGetDecimalPoint(), ',');
    nlSetNumberFormat(0);
}

TEST(LocaleFormats, FormattedTexts) {
    PackedDateTime d = date(1999, 12, 31);
    d.hour = 23;
    d.minute = 5;
    d.second = 9;
    char dateText[UT_DATE_TEXT_SIZE], timeText[UT_DATE_TEXT_SIZE];
    psFormatDateTimeFmt(&d, dateText, timeText, "%m/%d/%y", "%H:%M:%S");
    EXPECT_STREQ(dateText, "12/31/99  "); // eight characters get two blanks
    EXPECT_STREQ(timeText, "23:05:09");
    // A result that does not fit gives an empty text.
    psFormatDateTimeFmt(&d, dateText, timeText, "%Y%Y%Y%Y", "%H%M%S%H%M%S%H%M");
    EXPECT_STREQ(dateText, "");
    EXPECT_STREQ(timeText, "");

    DateTimeFields f{2024, 2, 29, 7, 8, 9};
    char iso[32];
    utFieldsToIso(&f, iso);
    EXPECT_STREQ(iso, "2024-02-29T07:08:09");
    nlSetTimeFormat(3);
    char clock[16];
    utFormatClock(&d, clock);
    EXPECT_STREQ(clock, "23.05.09");
}

} // namespace
