/*
 * Timers that keep a start time and an armed interval, with a polling loop built on them and
 * helpers for elapsed time. utTimerExpired restarts the interval each time it reports expiry.
 * utPollWithTimeout creates and frees its own timer and drives the caller's callback through
 * start, step, after-step and wait calls until the step reports done or the interval runs out.
 */
#include "ut/uttimer.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "ut/utdate.h"

utTimer* utTimerCreate(void) {
    utTimer* timer = static_cast<utTimer*>(malloc(sizeof(utTimer)));
    if (!timer)
        return nullptr;
    timer->start = time(nullptr);
    timer->interval = 0;
    timer->armed = 0;
    return timer;
}

void utTimerFree(utTimer* timer) {
    free(timer);
}

double utTimerElapsed(const utTimer* timer) {
    return timer ? difftime(time(nullptr), timer->start) : 0;
}

void utTimerArm(utTimer* timer, int seconds) {
    if (!timer)
        return;
    timer->start = time(nullptr);
    timer->interval = seconds;
    timer->armed = 1;
}

void utTimerDisarm(utTimer* timer) {
    if (timer)
        timer->armed = 0;
}

int utTimerExpired(utTimer* timer) {
    // Returns 0 for a null, disarmed or non-positive interval; once the interval has passed, start
    // moves to now, so with interval 5 armed at t=100 it reports 1 at t=105 and next at t=110.
    if (!timer || !timer->armed || timer->interval <= 0 || utTimerElapsed(timer) < timer->interval)
        return 0;
    timer->start = time(nullptr);
    return 1;
}

double utTimerRemaining(const utTimer* timer) {
    if (!timer || !timer->armed)
        return 0;
    double left = timer->interval - utTimerElapsed(timer);
    return left > 0 ? left : 0;
}

void utSecondsToHms(double seconds, unsigned* hours, unsigned* minutes, unsigned* secondsOut) {
    /* Converting a value outside the unsigned range is undefined. */
    unsigned s;
    // The negated test also sends NaN to 0; fractions are cut off, so 3725.9 gives 1 hour, 2
    // minutes, 5 seconds.
    if (!(seconds > 0))
        s = 0;
    else if (seconds >= (double)UINT_MAX)
        s = UINT_MAX;
    else
        s = (unsigned)seconds;
    if (hours)
        *hours = s / 3600;
    if (minutes)
        *minutes = s % 3600 / 60;
    if (secondsOut)
        *secondsOut = s % 60;
}

int utPollWithTimeout(int seconds, utPollCallback callback, void* userData) {
    utTimer* timer = utTimerCreate();
    callback(UT_POLL_START, timer, userData);
    utTimerArm(timer, seconds);
    int rc = UT_POLL_RC_PENDING;
    for (;;) {
        /* Asked once a round: asking starts an expired timer anew. */
        bool expired = utTimerExpired(timer) != 0;
        if (!expired) {
            rc = callback(UT_POLL_STEP, timer, userData);
            if (rc == UT_POLL_RC_DONE) {
                callback(UT_POLL_DONE, timer, userData);
                utTimerFree(timer);
                return 0;
            }
        }
        callback(UT_POLL_AFTER_STEP, timer, userData);
        // On an expired round the step callback is skipped but the after-step callback still runs
        // before the time-out callback; the result is 1 for time-out, 0 for done.
        if (expired) {
            callback(UT_POLL_TIMED_OUT, timer, userData);
            utTimerFree(timer);
            return 1;
        }
        callback(UT_POLL_WAIT, timer, userData);
    }
}

int utGetTimeOfDay(struct timeval* now) {
    return gettimeofday(now, nullptr);
}

double utElapsedMicros(struct timeval* now, struct timeval* then) {
    // A now whose seconds fall before then is taken as the next day, so 86400 is added to now
    // itself.
    if (now->tv_sec < then->tv_sec)
        now->tv_sec += 86400;
    return (double)(now->tv_sec - then->tv_sec) * 1000000.0 +
           (double)(now->tv_usec - then->tv_usec);
}

void utElapsedHms(PackedDateTime* out, struct timeval* now, struct timeval* start) {
    utGetTimeOfDay(now);
    unsigned hours, minutes, seconds;
    // Only the hour, minute and second bytes of out are written.
    utSecondsToHms(std::floor(utElapsedMicros(now, start) / 1000000.0), &hours, &minutes, &seconds);
    out->hour = (unsigned char)hours;
    out->minute = (unsigned char)minutes;
    out->second = (unsigned char)seconds;
}
