/* Interval timers of the client runtime, a poll-until-done driver and
 * elapsed-time functions. Timers count whole seconds of the system clock; a
 * timer belongs to one thread. */
#ifndef UT_UTTIMER_H
#define UT_UTTIMER_H

#include <ctime>
#include <sys/time.h>

struct PackedDateTime;

struct utTimer {
    double interval; /* seconds */
    time_t start;    /* when the timer was last started */
    int armed;
};

/* Phases in which utPollWithTimeout calls its callback. */
enum {
    UT_POLL_START = 0,
    UT_POLL_STEP = 1,
    UT_POLL_AFTER_STEP = 2,
    UT_POLL_DONE = 3,
    UT_POLL_TIMED_OUT = 4,
    UT_POLL_WAIT = 5,
    UT_POLL_RC_DONE = 101, /* a poll step's result: the work is done */
    UT_POLL_RC_PENDING = 140
};

typedef int (*utPollCallback)(int phase, utTimer* timer, void* userData);

/* A timer started now, not armed; null when memory runs out. */
utTimer* utTimerCreate(void);
void utTimerFree(utTimer* timer);
/* Seconds since the timer was last started; 0 for a null timer. */
double utTimerElapsed(const utTimer* timer);
/* Starts the timer anew with an interval of seconds. */
void utTimerArm(utTimer* timer, int seconds);
void utTimerDisarm(utTimer* timer);
/* 1 when the timer is armed with a positive interval that has passed; the
 * timer then starts anew. Else 0. */
int utTimerExpired(utTimer* timer);
/* Seconds left, not below 0; 0 when not armed. */
double utTimerRemaining(const utTimer* timer);

/* Whole hours, minutes and seconds of a number of seconds; a negative count
 * counts as 0, one beyond the unsigned range as its largest value. */
void utSecondsToHms(double seconds, unsigned* hours, unsigned* minutes, unsigned* secondsOut);

/* Calls callback(UT_POLL_START), arms a timer of seconds, then per round:
 * a step (phase 1) unless the timer expired, phase 2, and phase 5 before the
 * next round. 0 when a step returned 101 (after phase 3); 1 when the time
 * ran out (after phase 4). */
int utPollWithTimeout(int seconds, utPollCallback callback, void* userData);

int utGetTimeOfDay(struct timeval* now);
/* Microseconds from then to now; when now's seconds are below then's, a day
 * (86400 s) is first added to now's seconds, in the caller's record. */
double utElapsedMicros(struct timeval* now, struct timeval* then);
/* Fills now with the time of day and stores the hours, minutes and seconds
 * since start in out's time bytes; the date bytes are left as they are. */
void utElapsedHms(PackedDateTime* out, struct timeval* now, struct timeval* start);

#endif
