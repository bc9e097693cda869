// The time of a backup, decoded from its 16-character backup ID.
//
// Position 6 of the BID chooses the form: "A" is followed by nine base-36
// digits of milliseconds since 1970 (UTC); any other character starts the
// digit form YYMMDDhhmm (years since 1900; a letter as the second character of
// a field stands for 100 + its place after A).
#ifndef BROWSER_BIDDATE_H
#define BROWSER_BIDDATE_H

enum { BID_DATE_TEXT_SIZE = 25 }; // the date text with its NUL

// 0 with `out` set to the date text (ctime form without its newline), or 2 for
// a BID that is not 16 characters long: then `out` is left empty and the
// reason goes to the debug output only, never into the screen.
int decodeBIDDate(const char* bid, char* out);

// Nine base-36 digits (the time form).
void formatDateFromBase36(const char* digits, char* out);
// Ten characters YYMMDDhhmm (the digit form).
void formatDateFromDigits(const char* digits, char* out);
int parseTwoDigits(const char* text);
long long intPower(long long a, int b);

#endif
