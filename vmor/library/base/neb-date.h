// A calendar date as broken-down local time, also built from the compiler's
// build-date text ("Feb 27 2025").
#ifndef NEB_DATE_H
#define NEB_DATE_H

#include <ctime>

#include "neb-cstring.h"

class NEB_Time;

class NEB_Date {
public:
    NEB_Date();                             // today
    NEB_Date(int day, int month, int year); // month counts from 1
    explicit NEB_Date(const NEB_Time& time);
    explicit NEB_Date(const NEB_CString& text);
    NEB_Date(const NEB_Date& other) = default;
    virtual ~NEB_Date();

    NEB_Date& operator=(const NEB_Date& other);

    void getTm(struct tm& out) const;
    // The calendar year is the broken-down year plus the year base.
    int getYearBase() const { return yearBase; }
    int getYear() const { return date.tm_year + yearBase; }

private:
    struct tm date;
    int yearBase;
};

#endif
