/*
 * Keeps dates as packed records (big-endian two-byte year, then one byte each for month, day,
 * hour, minute and second) and converts them to and from struct tm, digit strings, day counts and
 * text. Parsing and formatting follow a process-wide date format, time format, separators and
 * AM/PM texts. The nlSet and nlSelect functions choose these from the C locale or from fixed
 * tables according to a selector, and every parser and formatter reads them afterwards. Day
 * arithmetic packs the year and the day of the year into one 32-bit value.
 */
#include "ut/utdate.h"

#include <langinfo.h>
#include <strings.h>
#include <sys/time.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "unx/psstr.h"

namespace {

// Days before each month, for common years (row 0) and leap years (row 1). Entry 12 is the year
// length, so row[m] - row[m-1] is the length of month m; in a leap year February gives 60 - 31 =
// 29.
const uint16_t kCumulative[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                     {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

char dateFormat[UT_FORMAT_MAX + 1] = "%m/%d/%Y";
char timeFormat[UT_FORMAT_MAX + 1] = "%H:%M:%S";
// AM and PM texts, empty for 24-hour formats. An empty text never matches in isAmPm or
// scanLeadingAmPm.
char amString[6];
char pmString[6];
// Separators the parsers require between numbers. nlSelectDateFormat and nlSelectTimeFormat set
// them together with their formats.
char dateSeparator = '/';
char timeSeparator = ':';
wchar_t thousandsSeparator = L',';
char decimalPoint = '.';
// utSetNumberSeparators always gives decimalPoint2 the same value as decimalPoint.
char decimalPoint2 = '.';
// For date and time, 0 means the locale's format and 1..N index the fixed tables; larger values
// leave the current format unchanged.
unsigned dateSelector = 0;
unsigned timeSelector = 0;
unsigned numberSelector = 0;

// Gregorian rule: a year divisible by 100 is leap only if it is also divisible by 400, so 2000 is
// leap and 1900 is not.
bool isLeap(unsigned year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
unsigned yearLength(unsigned year) {
    return isLeap(year) ? 366 : 365;
}

// Truncates src to size - 1 characters and treats a null src as empty.
void setText(char* dst, size_t size, const char* src) {
    snprintf(dst, size, "%s", src ? src : "");
}

/* Strftime that leaves an empty text when the result does not fit. */
void formatTm(char* out, size_t size, const char* format, const struct tm* t) {
    // strftime returns 0 when the result does not fit and leaves the buffer's contents
    // unspecified, so the buffer is blanked.
    if (strftime(out, size, format, t) == 0)
        out[0] = 0;
}

/* After a conversion: at most one one-byte character before the next '%'. */
bool takeSeparator(const char*& p, char* separator) {
    if (*p == '%' || *p == 0)
        return true;
    // A multibyte separator is refused. Only the first separator seen is stored, so a later one
    // may differ: '%d/%m-%Y' records '/'.
    if (mblen(p, MB_CUR_MAX) != 1)
        return false;
    if (separator && !*separator)
        *separator = *p;
    ++p;
    // Two characters before the next '%' fail, as in '%d, %m'.
    return *p == '%' || *p == 0;
}

} // namespace

// Stores the low 16 bits, high byte first: 0x1234 becomes the bytes 0x12, 0x34.
void utPutU16BE(unsigned char* p, unsigned v) {
    p[0] = (unsigned char)(v >> 8);
    p[1] = (unsigned char)v;
}
unsigned utGetU16BE(const unsigned char* p) {
    return (unsigned)p[0] << 8 | p[1];
}
// Shifts of 24, 16, 8 and 0 put the most significant byte first.
void utPutU32BE(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char)(v >> (24 - 8 * i));
}
uint32_t utGetU32BE(const unsigned char* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
// The high 32 bits go first, so the eight bytes are in big-endian order.
void utPutU64BE(unsigned char* p, uint64_t v) {
    utPutU32BE(p, (uint32_t)(v >> 32));
    utPutU32BE(p + 4, (uint32_t)v);
}
uint64_t utGetU64BE(const unsigned char* p) {
    return (uint64_t)utGetU32BE(p) << 32 | utGetU32BE(p + 4);
}

void utDateClear(PackedDateTime* d) {
    memset(d, 0, sizeof *d);
}
// Year 0xFFFF with all other fields zero. utDateCompare ranks it after every date with a smaller
// year.
void utDateSetMax(PackedDateTime* d) {
    memset(d, 0, sizeof *d);
    utPutU16BE(d->year, 0xFFFF);
}

// Copies each field as it is. The year keeps only its low 16 bits, and no range is checked.
void utDatePack(const DateTimeFields* f, PackedDateTime* out) {
    utPutU16BE(out->year, f->year);
    out->month = f->month;
    out->day = f->day;
    out->hour = f->hour;
    out->minute = f->minute;
    out->second = f->second;
}

void utDateUnpack(const PackedDateTime* d, DateTimeFields* out) {
    out->year = (uint16_t)utGetU16BE(d->year);
    out->month = d->month;
    out->day = d->day;
    out->hour = d->hour;
    out->minute = d->minute;
    out->second = d->second;
}

// tm counts years from 1900 and months from 0, so both are shifted. If either pointer is null,
// nothing is written.
void utDateFromTm(const struct tm* t, PackedDateTime* out) {
    if (!t || !out)
        return;
    utPutU16BE(out->year, (unsigned)(t->tm_year + 1900));
    out->month = (unsigned char)(t->tm_mon + 1);
    out->day = (unsigned char)t->tm_mday;
    out->hour = (unsigned char)t->tm_hour;
    out->minute = (unsigned char)t->tm_min;
    out->second = (unsigned char)t->tm_sec;
}

// Fields the packed record lacks, such as the weekday and the day of the year, stay zero.
void utDateToTm(struct tm* out, const PackedDateTime* d) {
    memset(out, 0, sizeof *out);
    out->tm_sec = d->second;
    out->tm_min = d->minute;
    out->tm_hour = d->hour;
    out->tm_mday = d->day;
    out->tm_mon = d->month - 1;
    out->tm_year = (int)utGetU16BE(d->year) - 1900;
    out->tm_isdst = 1;
}

// Either output may be null. The result is gettimeofday's return value.
int psGetTimeOfDay(time_t* seconds, long* microseconds) {
    struct timeval tv;
    int rc = gettimeofday(&tv, nullptr);
    if (seconds)
        *seconds = tv.tv_sec;
    if (microseconds)
        *microseconds = tv.tv_usec;
    return rc;
}

// If localtime_r fails, a fixed time is converted instead, so out is always filled.
void psLocalTime(const time_t* t, struct tm* out) {
    if (!localtime_r(t, out)) {
        time_t fallback = 172800;
        localtime_r(&fallback, out);
    }
}

void utDateNow(PackedDateTime* out) {
    time_t now = time(nullptr);
    struct tm t;
    psLocalTime(&now, &t);
    utDateFromTm(&t, out);
}

// Seconds and microseconds come from one gettimeofday call, so they describe the same instant.
void utDateNowMicro(PackedDateTime* out, long* microseconds) {
    time_t now;
    psGetTimeOfDay(&now, microseconds);
    struct tm t;
    psLocalTime(&now, &t);
    utDateFromTm(&t, out);
}

void utDateNowUtc(PackedDateTime* out) {
    time_t now = time(nullptr);
    struct tm t;
    // Uses the same fixed fallback as psLocalTime when gmtime_r fails.
    if (!gmtime_r(&now, &t)) {
        time_t fallback = 172800;
        gmtime_r(&fallback, &t);
    }
    utDateFromTm(&t, out);
}

void utDateFieldsNowUtc(DateTimeFields* out) {
    PackedDateTime d;
    utDateNowUtc(&d);
    utDateUnpack(&d, out);
}

// Reads four year digits, then five two-digit fields in the order month, day, hour, minute,
// second. The text needs at least 14 characters, and a pair with no digits gives 0.
void utDateFromDigits(const char* text, PackedDateTime* out) {
    char part[5];
    memcpy(part, text, 4);
    part[4] = 0;
    utPutU16BE(out->year, (unsigned)strtol(part, nullptr, 10));
    unsigned char* fields[] = {&out->month, &out->day, &out->hour, &out->minute, &out->second};
    for (int i = 0; i < 5; ++i) {
        part[0] = text[4 + 2 * i];
        part[1] = text[5 + 2 * i];
        part[2] = 0;
        *fields[i] = (unsigned char)strtol(part, nullptr, 10);
    }
}

// Compares the years as numbers, then the five one-byte fields with memcmp, because they are
// stored from most to least significant. The result is memcmp's sign, not only -1 or 1.
int utDateCompare(const PackedDateTime* a, const PackedDateTime* b) {
    unsigned ya = utGetU16BE(a->year), yb = utGetU16BE(b->year);
    if (ya != yb)
        return ya < yb ? -1 : 1;
    return memcmp(&a->month, &b->month, 5);
}

// Puts the year in the high 16 bits and the day of the year in the low 16 bits. March 1 of a leap
// year gives 60 + 1 = 61. An invalid month returns 0, which the callers treat as failure.
uint32_t utDateYearDay(const PackedDateTime* d) {
    if (d->month < 1 || d->month > 12)
        return 0;
    unsigned year = utGetU16BE(d->year);
    return (uint32_t)year << 16 | (uint32_t)(kCumulative[isLeap(year)][d->month - 1] + d->day);
}

// Returns 0 on success and 2 for a negative or oversized count, an invalid month in from, or a
// year past 0xFFFF.
int utDateAddDays(const PackedDateTime* from, int days, PackedDateTime* out) {
    uint32_t start = utDateYearDay(from);
    /* The day count and the day of year share the low 16 bits: a count past
     * the range would carry into the year and give a wrong but valid date. */
    if (days < 0 || (unsigned)days > UT_DAYS_MAX || start == 0)
        return 2;
    // Adds to the day of the year, and the loop below moves whole years out of it. Day 360 of a
    // common year plus 10 gives 370, then 370 - 365 = 5 in the next year.
    uint32_t v = start + (uint32_t)days;
    unsigned year = v >> 16;
    unsigned n = v & 0xFFFF;
    while (n > yearLength(year)) {
        n -= yearLength(year);
        ++year;
    }
    if (year > 0xFFFF)
        return 2;
    // Looks for the first month whose cumulative count reaches n. With n = 61 in a leap year, 31
    // and 60 fall short and 91 does not, so m = 3 and the day is 61 - 60 = 1.
    int m = 1;
    while (m < 12 && kCumulative[isLeap(year)][m] < n)
        ++m;
    *out = *from;
    utPutU16BE(out->year, year);
    out->month = (unsigned char)m;
    out->day = (unsigned char)(n - kCumulative[isLeap(year)][m - 1]);
    return 0;
}

unsigned utDateDiffDays(const PackedDateTime* later, const PackedDateTime* earlier) {
    uint32_t a = utDateYearDay(later), b = utDateYearDay(earlier);
    // Returns 0 when the packed year-day of later is smaller than that of earlier.
    if (a < b)
        return 0;
    unsigned ya = a >> 16, yb = b >> 16;
    if (ya == yb)
        return (a & 0xFFFF) - (b & 0xFFFF);
    /* Counted in full, so that dates far apart are refused rather than cut
     * to 16 bits, which would make them look near. */
    uint32_t total = a & 0xFFFF;
    // Stops adding years once the total is already beyond range. Day 10 of the next year minus day
    // 360 of a common year gives 10 + 365 - 360 = 15.
    for (unsigned y = yb; y < ya && total <= UT_DAYS_MAX + (b & 0xFFFF); ++y)
        total += yearLength(y);
    total -= b & 0xFFFF;
    return total > UT_DAYS_MAX ? UT_DAYS_OUT_OF_RANGE : total;
}

namespace {

/* The pieces of a scanf pattern "%d", separator, "%d"..., read without its
 * undefined behaviour: a number past the int range fails the text instead of
 * wrapping into a value inside it ("4294967308" is not 12). */
enum class IntScan { NONE, OUT_OF_RANGE, OK };

// NONE leaves s unchanged when no number starts there, and OUT_OF_RANGE is returned for a value
// outside int. OK moves s past the number. strtol skips leading blanks and accepts a sign.
IntScan scanIntPiece(const char*& s, int* value) {
    char* end;
    // Clears errno so that an earlier ERANGE is not read as this call's overflow.
    errno = 0;
    long v = strtol(s, &end, 10);
    if (end == s)
        return IntScan::NONE;
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return IntScan::OUT_OF_RANGE;
    *value = (int)v;
    s = end;
    return IntScan::OK;
}

bool scanInt(const char*& s, int* value) {
    return scanIntPiece(s, value) == IntScan::OK;
}

/* A blank in a scanf pattern matches any run of blanks; any other character
 * matches itself. */
bool scanSeparator(const char*& s, char separator) {
    if (isspace((unsigned char)separator)) {
        while (isspace((unsigned char)*s))
            ++s;
        return true;
    }
    if (*s != separator)
        return false;
    ++s;
    return true;
}

} // namespace

// Reads three integers split by dateSeparator and assigns them to year, month and day by the order
// of %Y or %y, %m and %d in format. Only the date fields of out are written. Returns 0 or 2.
int utParseDate(const char* text, const char* format, PackedDateTime* out) {
    if (!text || !format)
        return 2;
    int posYear = 0, posMonth = 0, posDay = 0, k = 0;
    // k counts conversions. An E or O modifier is skipped so that the letter after it decides.
    for (const char* p = format; *p && k < 3; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == 'E' || *p == 'O')
            ++p;
        if (*p == 'Y' || *p == 'y')
            posYear = k;
        if (*p == 'm')
            posMonth = k;
        if (*p == 'd')
            posDay = k;
        if (!*p)
            break;
        ++k;
    }
    int v[3];
    const char* s = text;
    // The separator is the global dateSeparator; format itself is not checked for it.
    if (!scanInt(s, &v[0]) || !scanSeparator(s, dateSeparator) || !scanInt(s, &v[1]) ||
        !scanSeparator(s, dateSeparator) || !scanInt(s, &v[2]))
        return 2;
    int year = v[posYear], month = v[posMonth], day = v[posDay];
    // Years 0..99 count as two-digit and 1990..65535 as four-digit; anything from 100 to 1989 is
    // refused.
    if (year < 0 || (year >= 100 && year <= 1989) || year > 0xFFFF)
        return 2;
    if (month < 1 || month > 12)
        return 2;
    // Two-digit years map 0..89 to 2000..2089 and 90..99 to 1990..1999, so 5 becomes 2005.
    if (year <= 89)
        year += 2000;
    else if (year <= 99)
        year += 1900;
    // Takes the month length as the difference of cumulative days, so day 29 of February passes
    // only in a leap year.
    int length =
        kCumulative[isLeap((unsigned)year)][month] - kCumulative[isLeap((unsigned)year)][month - 1];
    if (day < 1 || day > length)
        return 2;
    utPutU16BE(out->year, (unsigned)year);
    out->month = (unsigned char)month;
    out->day = (unsigned char)day;
    return 0;
}

int utParseDateOrOffset(const char* text, PackedDateTime* out) {
    // A '+' prefix counts days from today, and today's time of day is carried over. Digits that
    // cannot be read give 0, which is today.
    if (text && text[0] == '+') {
        errno = 0;
        long days = strtol(text + 1, nullptr, 10);
        // The range check comes before the cast to int, so a long beyond int never wraps.
        if (errno == ERANGE || days < 0 || days > (long)UT_DAYS_MAX)
            return 2;
        PackedDateTime today;
        utDateNow(&today);
        return utDateAddDays(&today, (int)days, out) == 0 ? 0 : 2;
    }
    return utParseDate(text, dateFormat, out);
}

namespace {

// Compares the whole word, after one optional leading quote, case-insensitively with the AM text
// and then the PM text.
bool isAmPm(const char* word, bool* pm) {
    if (*word == '"' || *word == '\'')
        ++word;
    if (*amString && !strcasecmp(word, amString)) {
        *pm = false;
        return true;
    }
    if (*pmString && !strcasecmp(word, pmString)) {
        *pm = true;
        return true;
    }
    return false;
}

/* The AM or PM text at the start of a time: the word ends where that text
 * ends, since the format's own output has no blank after it ("PM01:30:45").
 * Blanks around the word and one leading quotation mark are allowed. */
bool scanLeadingAmPm(const char*& s, bool* pm) {
    while (isspace((unsigned char)*s))
        ++s;
    if (*s == '"' || *s == '\'')
        ++s;
    size_t amLength = strlen(amString), pmLength = strlen(pmString);
    bool am = amLength && !strncasecmp(s, amString, amLength);
    bool isPm = pmLength && !strncasecmp(s, pmString, pmLength);
    /* When one text begins the other, the longer one that matches is meant. */
    if (am && isPm) {
        am = amLength > pmLength;
        isPm = !am;
    }
    if (!am && !isPm)
        return false;
    // Moves s past the matched text so the hour can be scanned next.
    s += am ? amLength : pmLength;
    *pm = isPm;
    while (isspace((unsigned char)*s))
        ++s;
    return true;
}

} // namespace

int utParseTime(const char* text, PackedDateTime* out) {
    if (!text)
        return 2;
    int posH = -1, posM = -1, posS = -1, k = 0;
    bool twelve = false, hasP = false;
    for (const char* p = timeFormat; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == 'O')
            ++p;
        switch (*p) {
        case 'H':
            // k counts only hour, minute and second, so %p does not shift the positions.
            posH = k++;
            break;
        case 'I':
            posH = k++;
            twelve = true;
            break;
        case 'M':
            posM = k++;
            break;
        case 'S':
            posS = k++;
            break;
        case 'p':
            hasP = true;
            break;
        default:
            break;
        }
        if (!*p)
            break;
    }
    if (twelve != hasP)
        return 1;

    int nums[3] = {0, 0, 0};
    int count = 0;
    bool pm = false;
    char word[6] = "";
    // The AM-first format from the fixed table gets its own path, because its word comes before
    // the numbers.
    if (strcasecmp(timeFormat, "%p%I:%M:%S") != 0) {
        const char* s = text;
        while (count < 3) {
            IntScan got = scanIntPiece(s, &nums[count]);
            if (got == IntScan::NONE)
                break;
            if (got == IntScan::OUT_OF_RANGE)
                return 2;
            ++count;
            // Stops after the third number or at the first character that is not the separator;
            // what remains of s is judged below.
            if (count == 3 || *s != timeSeparator)
                break;
            ++s;
        }
        if (count == 3) {
            /* The word after the third number is the fourth item: the AM or PM
             * word of a 12-hour format, one item too many for a 24-hour one. */
            int items = 3 + (sscanf(s, "%5s", word) == 1 ? 1 : 0);
            if (items != (twelve ? 4 : 3))
                return 2;
            if (twelve && !isAmPm(word, &pm))
                return 2;
        } else if (count == 1 || count == 2) {
            // A short time must give the hour, or the hour and minute, in leading positions, as
            // '9' or '9:30' does for '%H:%M:%S'.
            if (posH != 0 || (count == 2 && posM != 1))
                return 2;
            if (twelve) {
                // What follows the numbers is taken as the AM/PM word. More than five characters
                // are refused.
                snprintf(word, sizeof word, "%s", s);
                if (strlen(s) > 5 || !isAmPm(word, &pm))
                    return 2;
            } else if (*s) {
                return 2;
            }
        } else {
            return 2;
        }
    } else {
        const char* s = text;
        if (!scanLeadingAmPm(s, &pm) || !scanInt(s, &nums[0]) || !scanSeparator(s, timeSeparator) ||
            !scanInt(s, &nums[1]) || !scanSeparator(s, timeSeparator) || !scanInt(s, &nums[2]))
            return 2;
        count = 3;
    }
    // Fields not given become zero, so '9' becomes 09:00:00.
    int hour = posH >= 0 && posH < count ? nums[posH] : 0;
    int minute = posM >= 0 && posM < count ? nums[posM] : 0;
    int second = posS >= 0 && posS < count ? nums[posS] : 0;
    if (twelve ? (hour < 1 || hour > 12) : (hour < 0 || hour > 23))
        return 2;
    if (minute < 0 || minute > 59 || second < 0 || second > 59)
        return 2;
    // Converts 12-hour to 24-hour time: 12 AM becomes 0, 1 PM becomes 13, and 12 PM stays 12.
    if (twelve) {
        if (pm && hour < 12)
            hour += 12;
        if (!pm && hour == 12)
            hour = 0;
    }
    out->hour = (unsigned char)hour;
    out->minute = (unsigned char)minute;
    out->second = (unsigned char)second;
    return 0;
}

// Checks the date by formatting it in the current date format and parsing it back, so
// utParseDate's year and month-length rules apply. The parse goes into a copy. Returns 1 if the
// date and time are valid, else 0.
int utFieldsAreValid(const DateTimeFields* f) {
    PackedDateTime d;
    utDatePack(f, &d);
    char date[UT_DATE_TEXT_SIZE], timeText[UT_DATE_TEXT_SIZE];
    psFormatDateTime(&d, date, timeText);
    PackedDateTime parsed = d;
    if (utParseDate(date, dateFormat, &parsed) != 0)
        return 0;
    return f->hour <= 23 && f->minute <= 59 && f->second <= 59;
}

// A null output skips that part, and a null format means the current global one. Output buffers
// hold UT_DATE_TEXT_SIZE characters.
void psFormatDateTimeFmt(const PackedDateTime* d, char* dateOut, char* timeOut, const char* dFmt,
                         const char* tFmt) {
    struct tm t;
    utDateToTm(&t, d);
    if (dateOut) {
        formatTm(dateOut, UT_DATE_TEXT_SIZE, dFmt ? dFmt : dateFormat, &t);
        size_t n = strlen(dateOut);
        // Dates of 8 characters or fewer get two trailing blanks, which widens an 8-character
        // '%m/%d/%y' result to 10 characters.
        if (n > 0 && n <= 8)
            strcat(dateOut, "  ");
    }
    if (timeOut)
        formatTm(timeOut, UT_DATE_TEXT_SIZE, tFmt ? tFmt : timeFormat, &t);
}

void psFormatDateTime(const PackedDateTime* d, char* dateOut, char* timeOut) {
    psFormatDateTimeFmt(d, dateOut, timeOut, nullptr, nullptr);
}

void psFormatDateTimeFmtW(const PackedDateTime* d, wchar_t* dateOut, wchar_t* timeOut,
                          const wchar_t* dFmt, const wchar_t* tFmt) {
    // Converts the wide formats to multibyte, formats them, and converts the results back. Each
    // output takes at most 16 wide characters.
    char df[4 * UT_FORMAT_MAX + 1] = "", tf[4 * UT_FORMAT_MAX + 1] = "";
    if (dFmt)
        wcstombs(df, dFmt, sizeof df - 1);
    if (tFmt)
        wcstombs(tf, tFmt, sizeof tf - 1);
    char date[16] = "", timeText[16] = "";
    psFormatDateTimeFmt(d, date, timeText, dFmt ? df : nullptr, tFmt ? tf : nullptr);
    if (dateOut)
        mbstowcs(dateOut, date, 16);
    if (timeOut)
        mbstowcs(timeOut, timeText, 16);
}

void psFormatDateTimeW(const PackedDateTime* d, wchar_t* dateOut, wchar_t* timeOut) {
    psFormatDateTimeFmtW(d, dateOut, timeOut, nullptr, nullptr);
}

// The ut names forward unchanged to the ps functions.
void utFormatDateTime(const PackedDateTime* d, char* a, char* b) {
    psFormatDateTime(d, a, b);
}
void utFormatDateTimeW(const PackedDateTime* d, wchar_t* a, wchar_t* b) {
    psFormatDateTimeW(d, a, b);
}
void utFormatDateTimeFmt(const PackedDateTime* d, char* a, char* b, const char* f, const char* g) {
    psFormatDateTimeFmt(d, a, b, f, g);
}
void utFormatDateTimeFmtW(const PackedDateTime* d, wchar_t* a, wchar_t* b, const wchar_t* f,
                          const wchar_t* g) {
    psFormatDateTimeFmtW(d, a, b, f, g);
}

void utDateToString(const PackedDateTime* d, char* out) {
    char date[UT_DATE_TEXT_SIZE], timeText[UT_DATE_TEXT_SIZE];
    psFormatDateTime(d, date, timeText);
    // Joins date and time with one blank, cut to UT_DATE_STRING_SIZE.
    snprintf(out, UT_DATE_STRING_SIZE, "%s %s", date, timeText);
}

void utFieldsToString(const DateTimeFields* f, char* out) {
    PackedDateTime d;
    utDatePack(f, &d);
    utDateToString(&d, out);
}

// Formats a time_t as local time in the current formats.
void psTimeToString(const time_t* t, char* out) {
    struct tm tmv;
    psLocalTime(t, &tmv);
    PackedDateTime d;
    utDateFromTm(&tmv, &d);
    utDateToString(&d, out);
}

void psFormatFileTimes(const time_t times[3], char* out1, char* out2, char* out3) {
    char* outs[3] = {out1, out2, out3};
    // times[i] goes to the i-th output, and null outputs are skipped.
    for (int i = 0; i < 3; ++i)
        if (outs[i])
            psTimeToString(&times[i], outs[i]);
}

void utFieldsToIso(const DateTimeFields* f, char* out) {
    if (!f || !out)
        return;
    // Writes ISO 8601 with no time zone and the year unpadded.
    snprintf(out, UT_DATE_STRING_SIZE, "%d-%02d-%02dT%02d:%02d:%02d", f->year, f->month, f->day,
             f->hour, f->minute, f->second);
}

void utFormatClock(const PackedDateTime* d, char* out) {
    // Ignores the time format: always two digits per field joined by the current separator, so 9,
    // 5, 3 becomes '09:05:03' with ':'.
    snprintf(out, UT_CLOCK_SIZE, "%2.2d%c%2.2d%c%2.2d", d->hour, timeSeparator, d->minute,
             timeSeparator, d->second);
}

// Accepts exactly three conversions, month, day and year each once, with at most one one-byte
// character between them. '%d.%m.%Y' qualifies with '.', and '%A %d' does not. Text after the
// third conversion is not examined.
int nlDateFormatQualifies(const char* format, char* separator) {
    if (!format || strlen(format) > UT_FORMAT_MAX || format[0] != '%')
        return 0;
    char sep = 0;
    bool m = false, d = false, y = false;
    const char* p = format;
    for (int k = 0; k < 3; ++k) {
        if (*p != '%')
            return 0;
        ++p;
        if (*p == 'E' || *p == 'O')
            ++p;
        bool* seen = *p == 'm' ? &m : *p == 'd' ? &d : (*p == 'y' || *p == 'Y') ? &y : nullptr;
        if (!seen || *seen)
            return 0;
        *seen = true;
        ++p;
        if (k < 2 && !takeSeparator(p, &sep))
            return 0;
    }
    if (separator)
        *separator = sep;
    return 1;
}

// Takes three conversions from H or I, M and S, each used once, joined by one-character
// separators. An optional fourth may be %p, only after %I; anything else ends the check. '%I:%M:%S
// %p' qualifies, and '%p%I:%M:%S' does not.
int nlTimeFormatQualifies(const char* format, char* separator) {
    if (!format || strlen(format) > UT_FORMAT_MAX || format[0] != '%')
        return 0;
    char sep = 0;
    char hour = 0;
    bool m = false, s = false;
    const char* p = format;
    for (int k = 0; k < 4; ++k) {
        if (*p != '%') {
            if (k < 3)
                return 0;
            break;
        }
        ++p;
        if (*p == 'O')
            ++p;
        char c = *p;
        if (c == 'H' || c == 'I') {
            if (hour)
                return 0;
            hour = c;
        } else if (c == 'M' || c == 'S') {
            bool& seen = c == 'M' ? m : s;
            if (seen)
                return 0;
            seen = true;
        } else if (c == 'p') {
            if (k < 3 || hour != 'I')
                return 0;
        } else {
            if (k < 3)
                return 0;
            break;
        }
        ++p;
        if (k < 3 && !takeSeparator(p, &sep))
            return 0;
    }
    if (separator)
        *separator = sep;
    return 1;
}

// Selector 0 takes the locale's D_FMT when it qualifies, keeping the separator found in it;
// otherwise it uses '%m/%d/%Y'. 1..7 pick from the table. For the table and that default, the
// separator is the third character, like '-' in '%d-%m-%Y'.
void nlSelectDateFormat(void) {
    static const char* const fixed[] = {"%m/%d/%Y", "%d-%m-%Y", "%Y-%m-%d", "%d.%m.%Y",
                                        "%Y.%m.%d", "%Y/%m/%d", "%d/%m/%Y"};
    if (dateSelector == 0) {
        const char* locale = nl_langinfo(D_FMT);
        char sep = 0;
        if (nlDateFormatQualifies(locale, &sep)) {
            setText(dateFormat, sizeof dateFormat, locale);
            dateSeparator = sep;
            return;
        }
        setText(dateFormat, sizeof dateFormat, "%m/%d/%Y");
    } else if (dateSelector <= 7) {
        setText(dateFormat, sizeof dateFormat, fixed[dateSelector - 1]);
    } else {
        return;
    }
    dateSeparator = dateFormat[2];
}

// The locale's AM/PM texts, cut to five characters, come only with the locale's format. Fixed
// selectors 4 and 5 use 'AM' and 'PM', and other selectors use empty texts.
void nlSelectTimeFormat(void) {
    static const char* const fixed[] = {"%H:%M:%S", "%H,%M,%S", "%H.%M.%S", "%I:%M:%S%p",
                                        "%p%I:%M:%S"};
    if (timeSelector == 0) {
        const char* locale = nl_langinfo(T_FMT);
        char sep = 0;
        if (nlTimeFormatQualifies(locale, &sep)) {
            setText(timeFormat, sizeof timeFormat, locale);
            setText(amString, sizeof amString, nl_langinfo(AM_STR));
            setText(pmString, sizeof pmString, nl_langinfo(PM_STR));
            timeSeparator = sep;
            return;
        }
        setText(timeFormat, sizeof timeFormat, "%H:%M:%S");
        amString[0] = pmString[0] = 0;
    } else if (timeSelector <= 5) {
        setText(timeFormat, sizeof timeFormat, fixed[timeSelector - 1]);
        bool ampm = timeSelector >= 4;
        setText(amString, sizeof amString, ampm ? "AM" : "");
        setText(pmString, sizeof pmString, ampm ? "PM" : "");
    } else {
        return;
    }
    // In '%p%I:%M:%S' the first separator is at index 4; in every other fixed format it is at
    // index 2.
    timeSeparator = timeFormat[timeSelector == 5 ? 4 : 2];
}

// Selectors 1..6 choose fixed thousands/decimal pairs. 0 and any other value read the locale,
// using ',' or '.' where it yields nothing. The thousands separator may be multibyte, so it is
// stored wide; the radix keeps only its first byte.
void nlSelectNumberFormat(void) {
    switch (numberSelector) {
    case 1:
        utSetNumberSeparators(L',', '.');
        break;
    case 2:
        utSetNumberSeparators(L',', ',');
        break;
    case 3:
        utSetNumberSeparators(L' ', ',');
        break;
    case 4:
        utSetNumberSeparators(L' ', '.');
        break;
    case 5:
        utSetNumberSeparators(L'.', ',');
        break;
    case 6:
        utSetNumberSeparators(L'\'', ',');
        break;
    default: {
        wchar_t wc = 0;
        const char* thousep = nl_langinfo(THOUSEP);
        if (thousep && *thousep)
            psMbToWc(&wc, thousep);
        const char* radix = nl_langinfo(RADIXCHAR);
        utSetNumberSeparators(wc ? wc : L',', (radix && *radix) ? radix[0] : '.');
    }
    }
}

// Each setter stores its selector and applies it at once. For selector 0, calling it again
// re-reads the current locale.
void nlSetDateFormat(unsigned selector) {
    dateSelector = selector;
    nlSelectDateFormat();
}
void nlSetTimeFormat(unsigned selector) {
    timeSelector = selector;
    nlSelectTimeFormat();
}
void nlSetNumberFormat(unsigned selector) {
    numberSelector = selector;
    nlSelectNumberFormat();
}

// Return the live globals, which change on the next select.
const char* nlGetDateFormat(void) {
    return dateFormat;
}
const char* nlGetTimeFormat(void) {
    return timeFormat;
}
char nlGetDateSeparator(void) {
    return dateSeparator;
}
char nlGetTimeSeparator(void) {
    return timeSeparator;
}
const char* nlGetAmString(void) {
    return amString;
}
const char* nlGetPmString(void) {
    return pmString;
}

void utSetNumberSeparators(wchar_t thousands, char point) {
    thousandsSeparator = thousands;
    decimalPoint = decimalPoint2 = point;
}
wchar_t utGetThousandsSeparator(void) {
    return thousandsSeparator;
}
char utGetDecimalPoint(void) {
    return decimalPoint;
}
