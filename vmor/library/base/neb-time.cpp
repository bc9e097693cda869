#include "neb-time.h"

#include <cstring>

#include "neb-date.h"
#include "neb-exithook.h"
#include "neb-illegalaccessexception.h"

static NEB_ExitHook nebExitHook;

namespace {

void clearTm(struct tm& t) {
    std::memset(&t, 0, sizeof t);
    t.tm_isdst = -1;
}

} // namespace

NEB_Time::NEB_Time() : when(0) {
    clearTm(time);
    setTime(::time(nullptr));
}

NEB_Time::NEB_Time(const NEB_Date& date, int hour, int minute, int second) : when(0) {
    clearTm(time);
    date.getTm(time);
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    // The new hour may lie on the other side of a summer-time change than
    // the date's own flag says: let mktime decide.
    time.tm_isdst = -1;
    normalize();
}

NEB_Time::NEB_Time(time_t t) : when(0) {
    clearTm(time);
    setTime(t);
}

NEB_Time::NEB_Time(const char* text, const char* format) : when(0) {
    clearTm(time);
    if (format == nullptr)
        format = "%Y-%m-%d-%H.%M.%S.%Z";
    if (text == nullptr || strptime(text, format, &time) == nullptr)
        throw NEB_IllegalAccessException(NEB_CString("neb-time"), __LINE__, 0);
    normalize();
}

NEB_Time::~NEB_Time() {}

time_t NEB_Time::normalize() {
    when = mktime(&time);
    return when;
}

void NEB_Time::getTm(struct tm& out) const {
    out = time;
}

void NEB_Time::setTime(time_t t) {
    when = t;
    clearTm(time);
    localtime_r(&when, &time);
}

// A sum beyond the range of time_t cannot be represented: like mktime, the
// time then holds -1 instead of a wrapped-around instant.
NEB_Time& NEB_Time::addSeconds(long n) {
    time_t t;
    setTime(__builtin_add_overflow(when, n, &t) ? static_cast<time_t>(-1) : t);
    return *this;
}

NEB_Time& NEB_Time::subtractSeconds(long n) {
    time_t t;
    setTime(__builtin_sub_overflow(when, n, &t) ? static_cast<time_t>(-1) : t);
    return *this;
}

NEB_Time& NEB_Time::operator=(const NEB_Time& other) {
    time = other.time;
    normalize();
    return *this;
}

NEB_Time& NEB_Time::operator=(time_t t) {
    setTime(t);
    return *this;
}

NEB_CString NEB_Time::format(const char* format) const {
    if (format == nullptr)
        format = "%D %T";
    char buffer[80];
    size_t n = strftime(buffer, 79, format, &time);
    if (n == 0)
        throw NEB_IllegalAccessException(NEB_CString("neb-time"), __LINE__, 0);
    return NEB_CString(buffer, n);
}
