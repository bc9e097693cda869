/* What the headers of trace files and wrapping logs say about the program
 * that wrote them. */
#ifndef UT_UTBANNER_H
#define UT_UTBANNER_H

enum { UT_BANNER_LENGTH = 51, UT_BUILD_STAMP_LENGTH = 24 };

/* Product name, version and build kind, blank-padded to 51 characters. */
const char* utProductBanner(void);
/* The build date, "Mmm dd yyyy". */
const char* utBuildDate(void);
/* The build time stamp in the 24-character layout of ctime. */
const char* utBuildStamp(void);

#endif
