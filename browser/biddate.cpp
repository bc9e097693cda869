/*
 * Turns the date part of a backup ID into text in ctime form. decodeBIDDate checks the length and
 * picks the base-36 form or the digit form by position 6. Both forms build a struct tm and print
 * it through formatCtime, which uses fixed English names and keeps at most BID_DATE_TEXT_SIZE - 1
 * characters.
 */
#include "browser/biddate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "browser/settings.h"

namespace {

// The platform's ctime form, always with English names whatever the locale,
// without the newline, never longer than the 24 characters of the field.
void formatCtime(const struct tm& t, char* out) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* day = (t.tm_wday >= 0 && t.tm_wday < 7) ? days[t.tm_wday] : "???";
    const char* month = (t.tm_mon >= 0 && t.tm_mon < 12) ? months[t.tm_mon] : "???";
    char text[64];
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", day, month, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
    // With a four-digit year the text is exactly 24 characters. A longer text is cut so that it
    // fits the 25-byte field.
    std::size_t length = strnlen(text, BID_DATE_TEXT_SIZE - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

} // namespace

long long intPower(long long a, int b) {
    long long result = 1;
    for (int i = 0; i < b; ++i)
        result *= a;
    return result;
}

// Only the second character is tested for a letter. For example, "0C" gives 102, "1K" gives 100,
// and "07" goes through strtol and gives 7.
int parseTwoDigits(const char* text) {
    unsigned char second = static_cast<unsigned char>(text[1]);
    if (second > 64) {
        if (second >= 'A' && second <= 'J')
            return 100 + (second - 'A');
        return 100;
    }
    char two[3] = {text[0], text[1], '\0'};
    return static_cast<int>(std::strtol(two, nullptr, 10));
}

void formatDateFromBase36(const char* digits, char* out) {
    long long value = 0;
    for (int i = 0; i < 9; ++i) {
        int code = static_cast<unsigned char>(digits[i]);
        // '0'..'9' map to 0..9, and 'A'..'Z' (code minus 55) map to 10..35.
        int digit = code <= 64 ? code - '0' : code - 55;
        // The first digit is the most significant; position i weighs 36^(8-i).
        value += digit * intPower(36, 8 - i);
    }
    // Milliseconds are truncated to whole seconds before the conversion to local time.
    time_t seconds = static_cast<time_t>(value / 1000);
    struct tm t;
    if (!localtime_r(&seconds, &t)) {
        out[0] = '\0';
        return;
    }
    formatCtime(t, out);
}

void formatDateFromDigits(const char* digits, char* out) {
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_year = parseTwoDigits(digits);
    t.tm_mon = parseTwoDigits(digits + 2) - 1;
    t.tm_mday = parseTwoDigits(digits + 4);
    t.tm_hour = 12;
    t.tm_isdst = -1;
    std::mktime(&t); // fills in the weekday and normalises the calendar fields
    char text[BID_DATE_TEXT_SIZE];
    formatCtime(t, text);
    // In "Thu May 11 03:00:00 2024" the hour sits at 11-12, the minute at 14-15 and the second at
    // 17-18. The hhmm digits overwrite the hour and minute, and the seconds become 00.
    if (std::strlen(text) >= 19) {
        // hour and minute stand in the BID as they are, unchecked
        text[11] = digits[6];
        text[12] = digits[7];
        text[14] = digits[8];
        text[15] = digits[9];
        text[17] = '0';
        text[18] = '0';
    }
    std::memcpy(out, text, sizeof text);
}

int decodeBIDDate(const char* bid, char* out) {
    if (!bid || std::strlen(bid) != 16) {
        debugLine("%s is not a valid BID, since it's not 16 char's long.\n", bid ? bid : "");
        out[0] = '\0';
        return 2;
    }
    // Position 6 is the first character of the date part in both forms.
    if (bid[6] == 'A')
        formatDateFromBase36(bid + 7, out);
    else
        formatDateFromDigits(bid + 6, out);
    return 0;
}
