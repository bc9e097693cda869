// A point in time kept both as broken-down local time and as seconds since
// the epoch; every change keeps the two describing the same instant.
#ifndef NEB_TIME_H
#define NEB_TIME_H

#include <ctime>

#include "neb-cstring.h"

class NEB_Date;

class NEB_Time {
public:
    NEB_Time(); // now
    NEB_Time(const NEB_Date& date, int hour, int minute, int second);
    explicit NEB_Time(time_t when);
    // A null format stands for "%Y-%m-%d-%H.%M.%S.%Z".
    NEB_Time(const char* text, const char* format);
    NEB_Time(const NEB_Time& other) = default;
    virtual ~NEB_Time();

    // Recomputes the seconds from the broken-down time (-1 when it cannot be
    // represented) and fills the derived fields.
    time_t normalize();
    void getTm(struct tm& out) const;
    time_t getTime() const { return when; }
    time_t toTimeT() const { return when; }
    void setTime(time_t t);
    NEB_Time& addSeconds(long n);
    NEB_Time& subtractSeconds(long n);

    NEB_Time& operator=(const NEB_Time& other);
    NEB_Time& operator=(time_t t);

    // strftime form; a null format stands for "%D %T". At most 78 characters.
    NEB_CString format(const char* format) const;

private:
    struct tm time;
    time_t when;
};

#endif
