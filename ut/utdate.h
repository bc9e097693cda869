/* Packed dates of the client runtime and the national-language date, time
 * and number formats. */
#ifndef UT_UTDATE_H
#define UT_UTDATE_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <cwchar>

/* Seven bytes, big-endian year: records compare byte by byte. */
struct PackedDateTime {
    unsigned char year[2];
    unsigned char month;
    unsigned char day;
    unsigned char hour;
    unsigned char minute;
    unsigned char second;
};
static_assert(sizeof(PackedDateTime) == 7, "packed date-time is seven bytes");

struct DateTimeFields {
    uint16_t year;
    uint8_t month, day, hour, minute, second;
};

/* Room of the texts: a date or a time, "date time", an ISO stamp, a clock. */
enum { UT_DATE_TEXT_SIZE = 15, UT_FORMAT_MAX = 14, UT_DATE_STRING_SIZE = 32, UT_CLOCK_SIZE = 12 };

void utPutU16BE(unsigned char* p, unsigned value);
unsigned utGetU16BE(const unsigned char* p);
void utPutU32BE(unsigned char* p, uint32_t value);
uint32_t utGetU32BE(const unsigned char* p);
void utPutU64BE(unsigned char* p, uint64_t value);
uint64_t utGetU64BE(const unsigned char* p);

void utDateClear(PackedDateTime* d);
void utDateSetMax(PackedDateTime* d);
void utDatePack(const DateTimeFields* f, PackedDateTime* out);
void utDateUnpack(const PackedDateTime* d, DateTimeFields* out);
void utDateFromTm(const struct tm* t, PackedDateTime* out);
void utDateToTm(struct tm* out, const PackedDateTime* d);
void utDateNow(PackedDateTime* out);
void utDateNowMicro(PackedDateTime* out, long* microseconds);
void utDateNowUtc(PackedDateTime* out);
void utDateFieldsNowUtc(DateTimeFields* out);
void utDateFromDigits(const char* text, PackedDateTime* out);
int utDateCompare(const PackedDateTime* a, const PackedDateTime* b);
uint32_t utDateYearDay(const PackedDateTime* d);
/* Day arithmetic covers 0 to UT_DAYS_MAX days. */
enum : unsigned { UT_DAYS_MAX = 65000, UT_DAYS_OUT_OF_RANGE = 0xFFFFFFFFu };
/* out = from plus days (time of day kept): 0; 2, with out untouched, for a
 * count outside 0 to UT_DAYS_MAX, a from without a valid month or a result
 * past the last year. */
int utDateAddDays(const PackedDateTime* from, int days, PackedDateTime* out);
/* Days from earlier to later (times of day ignored); 0 when later comes
 * first; UT_DAYS_OUT_OF_RANGE when they lie more than UT_DAYS_MAX days
 * apart. */
unsigned utDateDiffDays(const PackedDateTime* later, const PackedDateTime* earlier);
int utParseDate(const char* text, const char* dateFormat, PackedDateTime* out);
int utParseDateOrOffset(const char* text, PackedDateTime* out);
int utParseTime(const char* text, PackedDateTime* out);
int utFieldsAreValid(const DateTimeFields* f);

void psFormatDateTime(const PackedDateTime* d, char* dateOut, char* timeOut);
void psFormatDateTimeFmt(const PackedDateTime* d, char* dateOut, char* timeOut,
                         const char* dateFormat, const char* timeFormat);
void psFormatDateTimeW(const PackedDateTime* d, wchar_t* dateOut, wchar_t* timeOut);
void psFormatDateTimeFmtW(const PackedDateTime* d, wchar_t* dateOut, wchar_t* timeOut,
                          const wchar_t* dateFormat, const wchar_t* timeFormat);
void utFormatDateTime(const PackedDateTime* d, char* dateOut, char* timeOut);
void utFormatDateTimeW(const PackedDateTime* d, wchar_t* dateOut, wchar_t* timeOut);
void utFormatDateTimeFmt(const PackedDateTime* d, char* dateOut, char* timeOut,
                         const char* dateFormat, const char* timeFormat);
void utFormatDateTimeFmtW(const PackedDateTime* d, wchar_t* dateOut, wchar_t* timeOut,
                          const wchar_t* dateFormat, const wchar_t* timeFormat);
void utDateToString(const PackedDateTime* d, char* out);
void utFieldsToString(const DateTimeFields* f, char* out);
void psTimeToString(const time_t* t, char* out);
/* Three time stamps (for example modification, access, change) as texts; each
 * output that is not null holds UT_DATE_STRING_SIZE bytes. */
void psFormatFileTimes(const time_t times[3], char* out1, char* out2, char* out3);
void utFieldsToIso(const DateTimeFields* f, char* out);
void utFormatClock(const PackedDateTime* d, char* out);
int psGetTimeOfDay(time_t* seconds, long* microseconds);
void psLocalTime(const time_t* t, struct tm* out);

/* Format selection: 0 takes the locale's format when it qualifies. */
void nlSelectDateFormat(void);
void nlSelectTimeFormat(void);
void nlSelectNumberFormat(void);
void nlSetDateFormat(unsigned selector);
void nlSetTimeFormat(unsigned selector);
void nlSetNumberFormat(unsigned selector);

const char* nlGetDateFormat(void);
const char* nlGetTimeFormat(void);
char nlGetDateSeparator(void);
char nlGetTimeSeparator(void);
const char* nlGetAmString(void);
const char* nlGetPmString(void);

/* 1 when a locale format may stand for the date or time format; the first
 * separator goes to *separator. */
int nlDateFormatQualifies(const char* format, char* separator);
int nlTimeFormatQualifies(const char* format, char* separator);

void utSetNumberSeparators(wchar_t thousands, char decimalPoint);
wchar_t utGetThousandsSeparator(void);
char utGetDecimalPoint(void);

#endif
