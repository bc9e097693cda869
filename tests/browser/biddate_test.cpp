/*
 * Tests how a BID is decoded into a date text: both encoded forms of a 16-character BID, the
 * refusal of every other length, the two-digit field parser and the integer power helper. The
 * decoded text comes from local-time conversion, so the fixture pins TZ to UTC for each test.
 * Afterwards it restores whatever TZ the caller had, or removes TZ if there was none. A test may
 * switch TZ itself, and TearDown still restores it.
 */
#include "browser/biddate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "browser/settings.h"

namespace {

class BidDate : public ::testing::Test {
protected:
    // It records whether TZ existed, not just its value, so that TearDown can unset TZ instead of
    // leaving it set to an empty string.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        mSavedTZ = tz ? tz : "";
        mHadTZ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        // tzset must follow setenv, or the time functions keep the old zone.
        tzset();
    }
    void TearDown() override {
        if (mHadTZ)
            setenv("TZ", mSavedTZ.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string mSavedTZ;
    bool mHadTZ = false;
};

TEST_F(BidDate, DecodesBothForms) {
    struct Case {
        const char* bid;
        const char* date;
    } cases[] = {
        {"QASBKP9912311530", "Fri Dec 31 15:30:00 1999"}, // digit form
        {"QASBKP0C03151200", "Fri Mar 15 12:00:00 2002"}, // letter year: 102
        {"xxxxxx0A0101hhmm", "Sat Jan  1 hh:mm:00 2000"}, // hour and minute copied unchecked
        {"QASBKPA000000000", "Thu Jan  1 00:00:00 1970"}, // time form, zero
        {"QASBKPA0MITVFG1S", "Sat Dec  6 05:46:40 2025"}, // 1765000000000 ms
        {"QASBKPA00000000a", "Thu Jan  1 00:00:00 1970"}, // 'a' counts 97-55 = 42 ms
    };
    for (const Case& c : cases) {
        // The buffer starts non-empty so the test can see that the decoder overwrote it.
        char out[BID_DATE_TEXT_SIZE] = "untouched";
        EXPECT_EQ(decodeBIDDate(c.bid, out), 0) << c.bid;
        EXPECT_STREQ(out, c.date) << c.bid;
    }
}

TEST_F(BidDate, RefusesBIDsNotOf16CharactersWithoutPrintingToTheScreen) {
    for (const char* bid : {"QASBKP991231153", "QASBKP99123115300", ""}) {
        char out[BID_DATE_TEXT_SIZE] = "untouched";
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Debug output is turned on only around this call. That way the refusal's debug line
        // reaches stderr, where it is captured and compared. stdout must stay empty.
        debugEnabled = true;
        EXPECT_EQ(decodeBIDDate(bid, out), 2) << bid;
        debugEnabled = false;
        std::string shown = testing::internal::GetCapturedStdout();
        std::string debug = testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown, "") << "nothing may reach the curses screen";
        EXPECT_EQ(debug,
                  std::string(bid) + " is not a valid BID, since it's not 16 char's long.\n");
        // A refused BID also leaves an empty string in the output.
        EXPECT_STREQ(out, "") << bid;
    }
}

TEST_F(BidDate, TwoDigitFieldsAndPowers) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"00", 0},   {"99", 99},  {"07", 7},  {"0A", 100},
                 {"9J", 109}, {"0K", 100}, {"0z", 100}};
    for (const Case& c : cases)
        EXPECT_EQ(parseTwoDigits(c.text), c.value) << c.text;
    EXPECT_EQ(intPower(36, 0), 1);
    // 36 to the 8th power is 2821109907456, which is past 32 bits, so the helper must return a
    // 64-bit value.
    EXPECT_EQ(intPower(36, 8), 2821109907456LL);
    EXPECT_EQ(intPower(2, 10), 1024);
}

TEST_F(BidDate, DigitFormTakesDaylightSavingFromTheCalendar) {
    // Switching zones here is safe for later tests because TearDown puts back the saved TZ.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    char out[BID_DATE_TEXT_SIZE];
    formatDateFromDigits("0C07040830", out); // summer: no shift of the copied time
    EXPECT_STREQ(out, "Thu Jul  4 08:30:00 2002");
}

} // namespace
