#include "neb-date.h"

#include <cstdlib>
#include <cstring>

#include "neb-exception.h"
#include "neb-exithook.h"
#include "neb-time.h"

static NEB_ExitHook nebExitHook;

namespace {

// This check reports a fixed place that does not move with the source.
const int kLineNoMonth = 142;

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Fields a constructor does not set are zero, and summer time is left for
// mktime to decide, so a later normalisation never guesses from garbage.
void clearTm(struct tm& t) {
    std::memset(&t, 0, sizeof t);
    t.tm_isdst = -1;
}

} // namespace

NEB_Date::NEB_Date() : yearBase(1900) {
    clearTm(date);
    time_t now = ::time(nullptr);
    localtime_r(&now, &date);
}

NEB_Date::NEB_Date(int day, int month, int year) : yearBase(1900) {
    clearTm(date);
    date.tm_mday = day;
    date.tm_mon = month - 1;
    date.tm_year = year - 1900;
}

NEB_Date::NEB_Date(const NEB_Time& time) : yearBase(1900) {
    clearTm(date);
    time.getTm(date);
}

// The compiler's build-date form: "Mmm dd yyyy" (the day may be padded with
// a blank). The first month of the calendar that occurs anywhere wins.
NEB_Date::NEB_Date(const NEB_CString& text) : yearBase(1900) {
    clearTm(date);
    const char* begin = text.data();
    const char* end = begin + std::strlen(begin);
    const char* p = nullptr;
    for (int m = 0; m < 12 && p == nullptr; ++m) {
        const char* hit = std::strstr(begin, kMonths[m]);
        if (hit != nullptr) {
            date.tm_mon = m;
            p = hit + 3;
        }
    }
    if (p == nullptr)
        throw NEB_Exception(NEB_CString("neb-date"), kLineNoMonth, 0, 3);

    // A month abbreviation was found, so the text holds at least three
    // characters and "the character before the end" always exists.
    while (p < end && *p == ' ')
        ++p;
    if (p == end)
        p = end - 1;
    date.tm_mday = static_cast<int>(std::strtol(p, nullptr, 10));

    while (p < end && *p != ' ')
        ++p;
    while (p < end && *p == ' ')
        ++p;
    if (p == end)
        p = end - 1;
    date.tm_year = static_cast<int>(std::strtol(p, nullptr, 10)) - yearBase;
    date.tm_isdst = -1;
}

NEB_Date::~NEB_Date() {}

NEB_Date& NEB_Date::operator=(const NEB_Date& other) {
    date = other.date;
    yearBase = other.yearBase;
    return *this;
}

void NEB_Date::getTm(struct tm& out) const {
    out = date;
}
