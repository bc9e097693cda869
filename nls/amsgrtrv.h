/* Message repository: the one door into the client runtime's message texts.
 *
 * The base library's message wrapper is the only caller; it serialises the
 * calls with its own mutex. */
#ifndef NLS_AMSGRTRV_H
#define NLS_AMSGRTRV_H

#include <cstdarg>

/* Opens the English catalog <directory>/EN_US/<catalogName> and the catalog of
 * the user's language. 0 when the repository is usable, 610 when no English
 * catalog could be opened, another code when the catalog open reported one. */
int nlInitRepository(const char* catalogName, const char* directory);

/* Closes the catalogs; a later nlInitRepository opens them again. */
void nlTermRepository(void);

/* The message in the user's language (English when missing there) with its
 * inserts formatted, in a block from malloc the caller frees; null when the
 * message is missing or no repository is open. */
char* nlGetMessageCopy(unsigned msgNumber, va_list inserts);

/* As nlGetMessageCopy, with the English catalog asked first. */
char* nlGetEnglishMessageCopy(unsigned msgNumber, va_list inserts);

/* 0 for a number of 0 or below; 1 for severity I, 2 for W, 255 otherwise. */
int nlGetSeverityClass(int msgNumber);

#endif
