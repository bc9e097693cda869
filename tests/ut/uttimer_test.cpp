/*
 * Tests the utTimer functions: when an armed timer counts as expired, how seconds split into
 * hours, minutes and seconds, elapsed time across midnight, and the callback-driven poll loop. The
 * timer tests shift the timer's start field back by hand so that expiry can be seen without
 * waiting. The poll tests feed a Poll record to pollCallback, which logs each phase it is called
 * with and decides when a step is done.
 */
#include "ut/uttimer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

#include "ut/utdate.h"

namespace {

// Zero and null timers must be tolerated: an unarmed timer, one armed with 0 and a disarmed one
// never expire, and null arguments give 0.
TEST(UtTimer, ExpiryNeedsAnArmedTimerWithAPositiveInterval) {
    utTimer* timer = utTimerCreate();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(utTimerExpired(timer), 0); // not armed
    EXPECT_EQ(utTimerRemaining(timer), 0);
    utTimerArm(timer, 0);
    EXPECT_EQ(utTimerExpired(timer), 0);
    utTimerArm(timer, 100);
    EXPECT_EQ(utTimerExpired(timer), 0);
    EXPECT_GT(utTimerRemaining(timer), 98);
    EXPECT_LE(utTimerRemaining(timer), 100);
    // A timer started long ago has expired once, and starts anew.
    timer->start -= 200;
    EXPECT_GE(utTimerElapsed(timer), 200);
    EXPECT_EQ(utTimerRemaining(timer), 0);
    // Expiry reports 1 only once and then restarts the timer, so the second query sees a fresh
    // interval and gives 0.
    EXPECT_EQ(utTimerExpired(timer), 1);
    EXPECT_EQ(utTimerExpired(timer), 0);
    utTimerDisarm(timer);
    timer->start -= 200;
    EXPECT_EQ(utTimerExpired(timer), 0);
    utTimerFree(timer);

    EXPECT_EQ(utTimerExpired(nullptr), 0);
    EXPECT_EQ(utTimerElapsed(nullptr), 0);
    EXPECT_EQ(utTimerRemaining(nullptr), 0);
    utTimerFree(nullptr);
}

TEST(UtTimer, SecondsToHoursMinutesAndSeconds) {
    struct {
        double seconds;
        unsigned h, m, s;
    } rows[] = {{3661.9, 1, 1, 1},
                {59.99, 0, 0, 59},
                {-1.5, 0, 0, 0},
                {NAN, 0, 0, 0},
                {1e20, UINT_MAX / 3600, UINT_MAX % 3600 / 60, UINT_MAX % 60},
                {4294967295.0, UINT_MAX / 3600, UINT_MAX % 3600 / 60, UINT_MAX % 60}};
    for (const auto& r : rows) {
        // The outputs start at 9 so that a field left unwritten fails the check.
        unsigned h = 9, m = 9, s = 9;
        utSecondsToHms(r.seconds, &h, &m, &s);
        EXPECT_EQ(h, r.h) << r.seconds;
        EXPECT_EQ(m, r.m) << r.seconds;
        EXPECT_EQ(s, r.s) << r.seconds;
    }
}

TEST(UtTimer, ElapsedTimesAcrossMidnight) {
    struct timeval now = {1, 500}, then = {86399, 200};
    // now lies before then, so now is moved forward one day to 86401 s: 86401 - 86399 = 2 s, plus
    // 500 - 200 = 300 µs, gives 2000300 µs.
    EXPECT_EQ(utElapsedMicros(&now, &then), 2000300.0);
    EXPECT_EQ(now.tv_sec, 86401);

    struct timeval start;
    ASSERT_EQ(utGetTimeOfDay(&start), 0);
    start.tv_sec -= 3725;
    PackedDateTime out = {{0x07, 0xE8}, 5, 11, 99, 99, 99};
    struct timeval filled = {};
    // A start 3725 s back gives 3600 + 120 + 5, so 1:02:05. The date fields must stay as they
    // were, and filled receives the current time.
    utElapsedHms(&out, &filled, &start);
    EXPECT_NE(filled.tv_sec, 0);
    EXPECT_EQ(out.hour, 1);
    EXPECT_EQ(out.minute, 2);
    EXPECT_EQ(out.second, 5);
    EXPECT_EQ(out.year[0], 0x07);
    EXPECT_EQ(out.year[1], 0xE8);
    EXPECT_EQ(out.month, 5);
    EXPECT_EQ(out.day, 11);
}

struct Poll {
    std::vector<int> phases;
    int steps = 0;
    // Counts STEP calls; the step whose number equals doneAtStep reports done.
    int doneAtStep = -1; // never done
    int rounds = 0;
};

int pollCallback(int phase, utTimer*, void* data) {
    Poll* poll = static_cast<Poll*>(data);
    poll->phases.push_back(phase);
    if (phase == UT_POLL_STEP)
        return ++poll->steps == poll->doneAtStep ? UT_POLL_RC_DONE : UT_POLL_RC_PENDING;
    if (phase == UT_POLL_WAIT) {
        // A loop that never times out is a failure, not a hang.
        if (++poll->rounds > 1000) {
            ADD_FAILURE() << "the poll did not time out after 1000 rounds of 10 ms";
            // Forces the next step to report done so that the loop ends.
            poll->doneAtStep = poll->steps + 1;
        }
        usleep(10000);
    }
    return 0;
}

TEST(UtTimer, PollEndsWhenTheTimeRunsOut) {
    Poll poll;
    EXPECT_EQ(utPollWithTimeout(1, pollCallback, &poll), 1);
    ASSERT_GE(poll.phases.size(), 4u);
    EXPECT_EQ(poll.phases.front(), UT_POLL_START);
    EXPECT_EQ(poll.phases[1], UT_POLL_STEP);
    EXPECT_EQ(poll.phases[poll.phases.size() - 2], UT_POLL_AFTER_STEP);
    EXPECT_EQ(poll.phases.back(), UT_POLL_TIMED_OUT);
    EXPECT_GE(poll.steps, 1);
}

TEST(UtTimer, PollEndsWhenAStepIsDone) {
    Poll poll;
    poll.doneAtStep = 3;
    EXPECT_EQ(utPollWithTimeout(60, pollCallback, &poll), 0);
    // The third step reports done and the loop returns 0, with no timeout phase after it.
    EXPECT_EQ(poll.phases, (std::vector<int>{0, 1, 2, 5, 1, 2, 5, 1, 3}));
}

} // namespace
