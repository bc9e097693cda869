/*
 * Assembles the banner, build date and build stamp from macros the build may define, with defaults
 * where it does not. The banner is blank-padded once, on the first call, into a function-local
 * static.
 */
#include "ut/utbanner.h"

#ifndef DORVAN_VERSION
#define DORVAN_VERSION "0.0.0.0"
#endif
#ifndef DORVAN_BUILD_KIND
#define DORVAN_BUILD_KIND ""
#endif
#ifndef DORVAN_BUILD_DATE
#define DORVAN_BUILD_DATE __DATE__
#endif
#ifndef DORVAN_BUILD_STAMP
#define DORVAN_BUILD_STAMP "Thu Jan 01 00:00:00 1970"
#endif

namespace {

const char kBanner[] = "dorvan client runtime V" DORVAN_VERSION " " DORVAN_BUILD_KIND;
static_assert(sizeof kBanner - 1 <= UT_BANNER_LENGTH, "the banner fits its field");
static_assert(sizeof DORVAN_BUILD_STAMP - 1 == UT_BUILD_STAMP_LENGTH, "ctime layout");

struct PaddedBanner {
    char text[UT_BANNER_LENGTH + 1];
    // Copies the banner, then pads it with blanks to UT_BANNER_LENGTH and ends it with a
    // terminator, so every call returns text of that exact width; the static_assert above
    // guarantees the banner never overruns the field.
    PaddedBanner() {
        int i = 0;
        for (; kBanner[i]; ++i)
            text[i] = kBanner[i];
        for (; i < UT_BANNER_LENGTH; ++i)
            text[i] = ' ';
        text[UT_BANNER_LENGTH] = 0;
    }
};

} // namespace

const char* utProductBanner(void) {
    static const PaddedBanner banner;
    return banner.text;
}

const char* utBuildDate(void) {
    return DORVAN_BUILD_DATE;
}

const char* utBuildStamp(void) {
    return DORVAN_BUILD_STAMP;
}
