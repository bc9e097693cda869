/* Message repository: the one door into the client runtime's message texts.
 *
 * The base library's message wrapper is the only caller; it serialises the
 * calls with its own mutex. */
#ifndef NLS_AMSGRTRV_H
#define NLS_AMSGRTRV_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <nl_types.h>

#include "unx/pkshrmem.h"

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

/* ---- The repository record and its operations ---------------------------- */

enum {
    NL_RC_OK = 0,
    NL_RC_OPEN_FAILED = 2,
    NL_RC_NO_REPOSITORY = 610,
    NL_TEXT_SIZE = 17472,
    NL_NAME_MAX = 4351,
    NL_DIR_MAX = 4096,
    NL_MAX_LOADED_TEXT = 8767,
    NL_DEFAULT_CACHE_LIMIT = 10,
    NL_REPOS_TYPE_WRAPPER = 9
};

#define NL_DEFAULT_CATALOG "kvoclientV3.cat"

/* One cached, parsed catalog message. The stored text follows the record in
 * the same heap block (see nlEntryText). */
struct nlsMsgEntry {
    nlsMsgEntry* next;
    nlsMsgEntry* prev;
    unsigned msgNum; /* the whole number asked for */
    unsigned char severity;
    char tag[16];
    size_t length; /* bytes of the stored text; it may hold encoded zeros */
};

inline char* nlEntryText(nlsMsgEntry* e) {
    return reinterpret_cast<char*>(e + 1);
}

typedef void (*nlOutputWriter)(const char* text);

struct nlsRepository {
    nlOutputWriter outputSlots[9];
    char prefix[4];
    nlsMsgEntry* localRing;
    nlsMsgEntry* englishRing;
    FILE* indexFile;
    FILE* indexFile2;
    char* reposPath;
    char text[NL_TEXT_SIZE];
    unsigned cacheLimit;
    nl_catd localizedCat;
    nl_catd englishCat;
    int englishFirst;
    int initialised;
    char insertArea[NL_TEXT_SIZE];
    int lineStart;
    int reposType;
    int consoleDate;
};

struct nlLocaleInfo {
    char text[8744];
    unsigned dateFormat;
    unsigned timeFormat;
    unsigned numberFormat;
};

nlsRepository* nlGetRepository(void);
pkMutexHandle nlGetLockHandle(void);

int nlInitRepositoryEx(const char* reposName, unsigned cacheLimit, const char* dsdir, int type,
                       int dateFmt, int timeFmt, int numFmt, nlLocaleInfo* info,
                       const char* catalog);
int nlInitRepositoryW(const wchar_t* reposName, unsigned cacheLimit, const wchar_t* dsdir, int type,
                      int dateFmt, int timeFmt, int numFmt, nlLocaleInfo* info,
                      const wchar_t* catalog);
int nlOpenRepositoryEx(const char* reposName, const char* catalog, unsigned cacheLimit,
                       const char* dsdir, int type, int dateFmt, int timeFmt, int numFmt,
                       nlLocaleInfo* info);
int nlOpenRepository(nlsRepository* repository, const char* reposName, const char* catalog,
                     int type, unsigned cacheLimit, const char* dsdir, nlLocaleInfo* info);
int openCat(nlsRepository* repository, const char* dsdir, const char* language,
            const char* reposFile, nl_catd* out);
void nlCloseRepository(nlsRepository* repository);
void nlTerminate(void);
void* nlMalloc(size_t size);
void nlFree(void* p);

/* 1 when a locale or language name may serve as a directory name. */
int nlIsSafeDirName(const char* name);

/* ---- Lookup, caches and output -------------------------------------------- */

int nlGetMessageV(char** out, unsigned msgNum, va_list inserts);
int nlGetMessage(char** out, unsigned msgNum, ...);
char* nlFetchMessage(nlsRepository* repository, unsigned msgNum, char** out, va_list inserts,
                     char* severityOut);
char* nlFetchMessageVarg(char** out, unsigned msgNum, ...);
char* nlFetchEnglishMessageVarg(char** out, unsigned msgNum, ...);
int nlFetchEnglishMessageLen(char** out, unsigned msgNum, ...);
int nlFetchEnglishMessageV(char** out, unsigned msgNum, va_list inserts);

int nlGetMessageWV(wchar_t** out, unsigned msgNum, va_list inserts);
int nlGetMessageW(wchar_t** out, unsigned msgNum, ...);
wchar_t* nlFetchMessageW(nlsRepository* repository, unsigned msgNum, wchar_t** out, va_list inserts,
                         char* severityOut);
wchar_t* nlFetchMessageWVarg(wchar_t** out, unsigned msgNum, ...);
wchar_t* nlFetchEnglishMessageWVarg(wchar_t** out, unsigned msgNum, ...);
/* English first; the wide length of the text, 0 when there is none. */
int nlFetchEnglishMessageWLen(wchar_t** out, unsigned msgNum, ...);
int nlFetchEnglishMessageWV(wchar_t** out, unsigned msgNum, va_list inserts);

int nlGetSeverity(unsigned msgNum);
int nlGetMessageTag(unsigned msgNum, char* out);
void nlGetMessageSkeleton(unsigned msgNum, char* out, size_t outSize, int englishFirst);

nlsMsgEntry* nlFindMessage(nlsRepository* repository, unsigned msgNum);
nlsMsgEntry* nlLoadMessage(nlsRepository* repository, unsigned msgNum, int useEnglish);
/* A new entry, not yet in a ring, parsed from the catalog text of message
 * msgNum; null for a message that is absent (severity M) or corrupted (then
 * reported as such). */
nlsMsgEntry* nlMakeEntry(nlsRepository* repository, unsigned msgNum, const char* catalogText);
void nlRingInsertHead(nlsRepository* repository, nlsMsgEntry** ring, nlsMsgEntry* entry);
void nlRingRemove(nlsRepository* repository, nlsMsgEntry** ring, nlsMsgEntry* entry);
void nlFlushCache(nlsRepository* repository, nlsMsgEntry** ring);
uint16_t ReadIndex(nlsRepository* repository, unsigned msgNum, int useSecondFile);

int nlPrintMessageV(FILE* file, unsigned msgNum, va_list inserts);
int nlPrintMessage(unsigned msgNum, ...);
int nlFprintMessage(FILE* file, unsigned msgNum, ...);
void nlOutput(int severityCode, const char* text);
void nlTracePrintf(unsigned char classFlag, const char* file, unsigned line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

#endif
