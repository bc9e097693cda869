/*
 * Checks how NEB_Time converts between a calendar date, clock fields and seconds since the epoch,
 * how it parses and formats text and how those fail, and how summer time is settled. Every case
 * goes through inZone, which runs it in a child with its own TZ, so a zone never carries over from
 * one case to the next. The child collects failures in a Report and returns its text, and the
 * parent expects that text to be empty. fields prints the broken-down time from getTm, dst flag
 * included, so one string comparison checks a whole result.
 */
#include "neb-time.h"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "neb-date.h"
#include "neb-illegalaccessexception.h"
#include "system-test-support.h"

using namespace systest;

namespace {

// Central European rules without a zone database: summer time from the last
// Sunday of March, 02:00, to the last Sunday of October, 03:00.
const char* const kEuropeanZone = "CET-1CEST,M3.5.0,M10.5.0/3";

class TimeTest : public ::testing::Test {
protected:
    void SetUp() override { initMessages(); }
};

// Adds 1900 to the year and 1 to the month because struct tm counts years from 1900 and months
// from 0; 64 bytes hold this fixed layout.
std::string fields(const NEB_Time& t) {
    struct tm b;
    t.getTm(b);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d dst=%d", b.tm_year + 1900,
                  b.tm_mon + 1, b.tm_mday, b.tm_hour, b.tm_min, b.tm_sec, b.tm_isdst);
    return text;
}

// Times depend on the zone: each case runs in a child with its own TZ.
std::string inZone(const char* zone, const std::function<std::string()>& fn) {
    // setenv has to come before tzset, since tzset reads TZ when it runs.
    return inChild([&] {
        ::setenv("TZ", zone, 1);
        ::tzset();
        return fn();
    });
}

TEST_F(TimeTest, DateAndClockNormalise) {
    EXPECT_EQ("", inZone("UTC0", [] {
                  Report r;
                  // Hour 24 on 28 February rolls over to the next day, and 2024 is a leap year, so
                  // the result is 29 February at midnight, which is 1709164800 in UTC.
                  NEB_Time t(NEB_Date(28, 2, 2024), 24, 0, 0);
                  CHILD_EXPECT(r, fields(t) == "2024-02-29 00:00:00 dst=0") << fields(t);
                  CHILD_EXPECT(r, t.getTime() == 1709164800) << t.getTime();
                  CHILD_EXPECT(r, t.toTimeT() == t.getTime());
                  NEB_Time copy(static_cast<time_t>(0));
                  copy = t;
                  CHILD_EXPECT(r, copy.getTime() == t.getTime());
                  // Assigning a time_t replaces the value: 86400 seconds is exactly one day after
                  // the epoch.
                  copy = static_cast<time_t>(86400);
                  CHILD_EXPECT(r, fields(copy) == "1970-01-02 00:00:00 dst=0") << fields(copy);
                  // Seconds beyond the range of the clock do not wrap around.
                  CHILD_EXPECT(r, NEB_Time(t).addSeconds(LONG_MAX).getTime() == -1);
                  CHILD_EXPECT(r, NEB_Time(t).subtractSeconds(LONG_MIN).getTime() == -1);
                  return r.result();
              }));
}

TEST_F(TimeTest, ParsingWithTheDefaultAndOtherFormats) {
    EXPECT_EQ("", inZone("UTC0", [] {
                  Report r;
                  // A null format selects the default layout, as this input shows: the date, a
                  // hyphen, the clock separated by dots, and a zone name.
                  NEB_Time t("2024-02-29-13.45.10.UTC", nullptr);
                  CHILD_EXPECT(r, fields(t) == "2024-02-29 13:45:10 dst=0") << fields(t);
                  // Text after the last directive is ignored, and the clock fields that the format
                  // leaves out come out as midnight.
                  NEB_Time u("15.03.2024 trailing text", "%d.%m.%Y");
                  CHILD_EXPECT(r, fields(u) == "2024-03-15 00:00:00 dst=0") << fields(u);
                  // A date alone, empty text and text that matches nothing must each throw;
                  // reaching fail means no exception came.
                  for (const char* bad : {"2024-02-29", "", "garbage"}) {
                      try {
                          NEB_Time x(bad, nullptr);
                          r.fail("no exception", __LINE__) << bad;
                      } catch (const NEB_IllegalAccessException&) {
                      }
                  }
                  return r.result();
              }));
}

TEST_F(TimeTest, FormatLimits) {
    EXPECT_EQ("", inZone("UTC0", [] {
                  Report r;
                  NEB_Time t("2024-03-15 13:45:10", "%Y-%m-%d %H:%M:%S");
                  // A null output format gives month/day/two-digit year followed by the clock.
                  CHILD_EXPECT(r, str(t.format(nullptr)) == "03/15/24 13:45:10")
                      << str(t.format(nullptr));
                  // Text of 78 characters with no directives comes back unchanged, while 79
                  // characters and an empty format both throw, so the limit is checked from both
                  // sides.
                  std::string fits(78, 'x');
                  CHILD_EXPECT(r, str(t.format(fits.c_str())) == fits);
                  for (const std::string& bad : {std::string(79, 'x'), std::string()}) {
                      try {
                          t.format(bad.c_str());
                          r.fail("no exception", __LINE__) << bad.size();
                      } catch (const NEB_IllegalAccessException&) {
                      }
                  }
                  return r.result();
              }));
}

TEST_F(TimeTest, SummerTimeIsDecidedByTheZoneNotByLeftoverFields) {
    EXPECT_EQ("", inZone(kEuropeanZone, [] {
                  Report r;
                  // Parsed summer and winter times keep the clock time they name.
                  NEB_Time summer("2024-07-01 12:00:00", "%Y-%m-%d %H:%M:%S");
                  CHILD_EXPECT(r, fields(summer) == "2024-07-01 12:00:00 dst=1") << fields(summer);
                  // 1719828000 is 10:00 UTC, and CEST is two hours ahead of UTC, so the instant
                  // matches 12:00 local summer time.
                  CHILD_EXPECT(r, summer.getTime() == 1719828000) << summer.getTime();
                  NEB_Time winter("2024-01-15 12:00:00", "%Y-%m-%d %H:%M:%S");
                  CHILD_EXPECT(r, fields(winter) == "2024-01-15 12:00:00 dst=0") << fields(winter);

                  // A date taken from a winter time, moved into summer by the clock.
                  NEB_Time saturday("2024-03-30 12:00:00", "%Y-%m-%d %H:%M:%S");
                  NEB_Date fromWinter(saturday);
                  // Hour 36 counted from 30 March lands on 31 March at 12:00; the date came from a
                  // winter time, yet dst follows the zone's rule for the new day.
                  NEB_Time sunday(fromWinter, 36, 0, 0);
                  CHILD_EXPECT(r, fields(sunday) == "2024-03-31 12:00:00 dst=1") << fields(sunday);

                  // A day's seconds across the change: the instant is exact, the clock
                  // moves by 25 hours.
                  NEB_Time t = saturday;
                  time_t before = t.getTime();
                  // 24 hours of seconds go past the 02:00 jump to summer time, so 12:00 CET on
                  // Saturday becomes 13:00 CEST on Sunday while the instant moves by exactly
                  // 86400.
                  t.addSeconds(86400);
                  CHILD_EXPECT(r, t.getTime() == before + 86400);
                  CHILD_EXPECT(r, fields(t) == "2024-03-31 13:00:00 dst=1") << fields(t);
                  // Going back the same number of seconds gives the original clock time and dst=0
                  // again.
                  t.subtractSeconds(86400);
                  CHILD_EXPECT(r, fields(t) == "2024-03-30 12:00:00 dst=0") << fields(t);
                  return r.result();
              }));
}

} // namespace
