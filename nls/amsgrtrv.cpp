/*
 * Opens the message catalogs, finds messages through a cache ordered by last use, formats them
 * with their inserts and sends them to the outputs. nlInitRepositoryEx opens through
 * nlOpenRepository, which opens the English catalog and then a localized one with openCat, falling
 * back to English. A fetch takes nlsLock and looks the number up with nlFindMessage; a miss is
 * loaded with catgets and parsed in nlMakeEntry, and nlOrderInsert then places the inserts. One
 * static repository and nlsLock are shared by every function. The lock exists only between an open
 * and nlCloseRepository, and every fetch fails outside that span.
 */
#include "nls/amsgrtrv.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "nls/amsglog.h"
#include "nls/nlscharbuffer.h"
#include "nls/nlsformat.h"
#include "nls/nlsglob.h"
#include "nls/nlswcharbuffer.h"
#include "unx/psio.h"
#include "unx/psstr.h"
#include "ut/GlobalRC.h"
#include "ut/trace.h"
#include "ut/utdate.h"

namespace {

const char kSource[] = "amsgrtrv";
// The default that catgets returns for a missing message; nlLoadMessage treats a result equal to
// it, by address or by text, as not found.
const char kMissingDefault[] = "QMT1111M Error retrieving message %d from kvoclientV3.cat.\n";
const char kOpenWarning[] = "QMT0102W Unable to open the message repository %s. The American "
                            "English repository will be used instead.\n";
const char kConverterWarning[] = "QMT0121W Unable to open the iconv converter for the message "
                                 "repository %s. The American English repository "
                                 "will be used instead.\n";
// catopen's failure result, used here as well to mark a handle that is not open.
const nl_catd kClosed = (nl_catd)-1;

// The only repository; nlGetRepository hands out its address, and the fetchers here use it
// directly.
nlsRepository repository;
pkMutexHandle nlsLock = nullptr;

// Two-letter language codes and their catalog directories, used for openCat's last try; an
// unlisted code gets EN_US.
const struct {
    const char* code;
    const char* directory;
} kLanguageMap[] = {{"CZ", "CS_CZ"}, {"DE", "DE_DE"}, {"EN", "EN_US"}, {"ES", "ES_ES"},
                    {"FR", "FR_FR"}, {"HU", "HU_HU"}, {"IT", "IT_IT"}, {"JA", "JA_JP"},
                    {"KO", "KO_KR"}, {"PL", "PL_PL"}, {"PT", "PT_BR"}, {"RU", "RU_RU"},
                    {"ZH", "ZH_CN"}};

/* One of the repository's own numbered texts to an output slot; the inserts
 * go into the work text, never into the format. */
void repositoryText(int slot, const char* format, ...) __attribute__((format(printf, 2, 3)));
void repositoryText(int slot, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The text is cut to the size of repository.text; ReadIndex reads that buffer back to copy its
    // message to the error log.
    vsnprintf(repository.text, sizeof repository.text, format, args);
    va_end(args);
    nlOutput(slot, repository.text);
}

void reportMessageProblem(unsigned msgNum, unsigned line, const char* what) {
    snprintf(repository.text, sizeof repository.text, "QMT9999E %s(%u): Message No %u %s.\n",
             kSource, line, msgNum, what);
    nlOutput(6, repository.text);
    if (TR_NLS)
        trPrintf(kSource, line, "%s", repository.text);
    nlWriteErrorLog(repository.text);
}

void setReposPath(const char* path) {
    free(repository.reposPath);
    // The previous path is freed first; a null path leaves none.
    repository.reposPath = path ? strdup(path) : nullptr;
}

bool converterFailed() {
    nlConverterSet* set = nlGetConverterSet();
    // No converter set at all counts as a working converter; only a set whose fromUtf8 is
    // (iconv_t)-1 fails.
    return set && set->fromUtf8 == (iconv_t)-1;
}

void upperAscii(char* s) {
    // Only ASCII letters change, whatever the locale, so locale names come out in the upper case
    // of kLanguageMap's codes.
    for (; *s; ++s)
        if (*s >= 'a' && *s <= 'z')
            *s = (char)(*s - 'a' + 'A');
}

} // namespace

nlsRepository* nlGetRepository(void) {
    return &repository;
}
pkMutexHandle nlGetLockHandle(void) {
    return nlsLock;
}
void* nlMalloc(size_t size) {
    return malloc(size);
}
void nlFree(void* p) {
    if (p)
        free(p);
}

// The name becomes a path component in openCat. It may not be empty, . or .., and only letters,
// digits, underscore, dot, at sign and hyphen pass, so it holds no slash: de_DE.UTF-8 passes, ../x
// does not.
int nlIsSafeDirName(const char* name) {
    if (!name || !*name || !strcmp(name, ".") || !strcmp(name, ".."))
        return 0;
    for (const char* p = name; *p; ++p) {
        char c = *p;
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '.' || c == '@' || c == '-';
        if (!ok)
            return 0;
    }
    return 1;
}

/* ---- Opening ------------------------------------------------------------- */

int nlInitRepository(const char* catalogName, const char* directory) {
    // The catalog name serves as both repository name and catalog, with the default cache limit,
    // zero formats and a zeroed locale record.
    nlInitGlobalsDefault();
    nlLocaleInfo info;
    memset(&info, 0, sizeof info);
    return nlInitRepositoryEx(catalogName, NL_DEFAULT_CACHE_LIMIT, directory, NL_REPOS_TYPE_WRAPPER,
                              0, 0, 0, &info, catalogName);
}

void nlTermRepository(void) {
    nlTerminate();
}

int nlInitRepositoryEx(const char* reposName, unsigned cacheLimit, const char* dsdir, int type,
                       int dateFmt, int timeFmt, int numFmt, nlLocaleInfo* info,
                       const char* catalog) {
    // Checked before any state changes, so a call without a name leaves the repository as it was.
    if (!reposName || !*reposName)
        return NL_RC_NO_REPOSITORY;
    nlSetInsertMode(TF_ANSINLSREPOS.on ? 0 : 2);
    nlLocaleInfo local;
    if (!info) {
        memset(&local, 0, sizeof local);
        info = &local;
    }
    // info->text starts as the repository name; nlOpenRepository may replace it with the locale it
    // found or with EN_US.
    snprintf(info->text, sizeof info->text, "%s", reposName);
    repository.reposType = type;
    nlSetDateFormat((unsigned)dateFmt);
    nlSetTimeFormat((unsigned)timeFmt);
    nlSetNumberFormat((unsigned)numFmt);
    int rc = nlOpenRepositoryEx(reposName, catalog, cacheLimit, dsdir, type, dateFmt, timeFmt,
                                numFmt, info);
    nlSelectDateFormat();
    nlSelectTimeFormat();
    nlSelectNumberFormat();
    // initialised is set whatever rc is, and from then on nlOpenRepositoryEx returns 0 without
    // opening until nlTerminate clears it. Every initialisation resets consoleDate to 0.
    repository.initialised = 1;
    repository.consoleDate = 0;
    return rc;
}

int nlInitRepositoryW(const wchar_t* reposName, unsigned cacheLimit, const wchar_t* dsdir, int type,
                      int dateFmt, int timeFmt, int numFmt, nlLocaleInfo* info,
                      const wchar_t* catalog) {
    // The buffers are zero-filled and wcstombs may write at most one byte less than each, so the
    // last byte always stays a terminator. A text that cannot be converted becomes empty, and an
    // empty name then fails in nlInitRepositoryEx.
    char name[NL_NAME_MAX + 1] = "", dir[NL_DIR_MAX + 1] = "", cat[NL_DIR_MAX + 1] = "";
    if (reposName && wcstombs(name, reposName, sizeof name - 1) == (size_t)-1)
        name[0] = 0;
    if (dsdir && wcstombs(dir, dsdir, sizeof dir - 1) == (size_t)-1)
        dir[0] = 0;
    if (catalog && wcstombs(cat, catalog, sizeof cat - 1) == (size_t)-1)
        cat[0] = 0;
    return nlInitRepositoryEx(name, cacheLimit, dir, type, dateFmt, timeFmt, numFmt, info, cat);
}

int nlOpenRepositoryEx(const char* reposName, const char* catalog, unsigned cacheLimit,
                       const char* dsdir, int type, int dateFmt, int timeFmt, int numFmt,
                       nlLocaleInfo* info) {
    // The formats are recorded and selected even for an initialised repository, whose catalogs are
    // then kept as they are.
    if (info) {
        info->dateFormat = (unsigned)dateFmt;
        info->timeFormat = (unsigned)timeFmt;
        info->numberFormat = (unsigned)numFmt;
    }
    nlSelectDateFormat();
    nlSelectTimeFormat();
    nlSelectNumberFormat();
    if (repository.initialised == 1)
        return 0;
    // A null or empty catalog means the default catalog.
    if (!catalog || !*catalog)
        catalog = NL_DEFAULT_CATALOG;
    return nlOpenRepository(&repository, reposName, catalog, type, cacheLimit, dsdir, info);
}

int nlOpenRepository(nlsRepository* r, const char* reposName, const char* catalog, int type,
                     unsigned cacheLimit, const char* dsdir, nlLocaleInfo* info) {
    if (!dsdir)
        dsdir = "";
    // The length limits are checked before any state is touched; reposName may be null.
    if ((reposName && strlen(reposName) > NL_NAME_MAX) || strlen(dsdir) > NL_DIR_MAX)
        return NL_RC_NO_REPOSITORY;
    // localizedCat starts closed, so a failure below never leaves a handle from an earlier open in
    // it.
    r->localizedCat = kClosed;
    r->cacheLimit = cacheLimit;
    // The lock is made once and kept across reopenings until nlCloseRepository.
    if (!nlsLock)
        nlsLock = pkMutexCreate();

    bool named = reposName && *reposName;
    // Entries cached from an earlier catalog would otherwise keep answering; only a named open
    // flushes them.
    if (named)
        nlFlushCaches();
    const char* localizedFile = NL_DEFAULT_CATALOG;
    const char* englishFile = NL_DEFAULT_CATALOG;
    // Types 9 to 11 with a name open that name as the localized catalog and the given catalog as
    // the English one; every other case opens the default catalog in both roles.
    if (type >= 9 && type <= 11 && named) {
        localizedFile = reposName;
        englishFile = catalog ? catalog : NL_DEFAULT_CATALOG;
    }

    // The English catalog comes first, from the EN_US directory. The warning names reposPath,
    // where openCat leaves the last path it tried when its final attempt fails.
    if (openCat(r, dsdir, "EN_US", englishFile, &r->englishCat) == NL_RC_OPEN_FAILED) {
        repositoryText(5, kOpenWarning, r->reposPath ? r->reposPath : "???");
        return NL_RC_NO_REPOSITORY;
    }
    // Without a name or a catalog, the English handle serves both roles.
    if (!named || !catalog) {
        r->localizedCat = r->englishCat;
        return 0;
    }
    setReposPath(reposName);

    char language[NL_NAME_SIZE];
    snprintf(language, sizeof language, "%s", nlGetLanguage());
    int rc = NL_RC_OPEN_FAILED;
    bool fallback = false;
    char dirBuffer[NL_NAME_MAX + 1];
    const char* languageDir = language;
    const char* file = localizedFile;
    // A language already set is used as it is. When the localized file has a directory part, the
    // directory just above the file takes the language's place: for msgs/DE_DE/app.cat, openCat
    // gets DE_DE and app.cat.
    if (*language) {
        // With a failed converter the localized file is looked for under EN_US, after a warning.
        if (converterFailed()) {
            repositoryText(5, kConverterWarning, reposName);
            languageDir = "EN_US";
        } else if (const char* slash = strrchr(localizedFile, '/')) {
            file = slash + 1;
            const char* start = slash;
            while (start > localizedFile && start[-1] != '/')
                --start;
            snprintf(dirBuffer, sizeof dirBuffer, "%.*s", (int)(slash - start), start);
            languageDir = dirBuffer;
        }
        rc = openCat(r, dsdir, languageDir, file, &r->localizedCat);
    } else {
        // Types 4 and 9 only read the current locale, since a null name makes setlocale a query;
        // the other types first set every category from the environment.
        const char* q = (type == 4 || type == 9) ? nullptr : "";
        setlocale(LC_ALL, q);
        const char* name = setlocale(LC_MESSAGES, q);
        bool none = name == nullptr;
        char found[NL_NAME_SIZE];
        snprintf(found, sizeof found, "%s", none ? "C" : name);
        // The C locale means English. With no locale at all, none stays true and English is used
        // through the fallback below.
        if (!strcmp(found, "C") && !none)
            snprintf(found, sizeof found, "EN_US");
        /* A locale name becomes a directory name: anything unusual means English. */
        if (!none && !nlIsSafeDirName(found))
            snprintf(found, sizeof found, "EN_US");
        // info gets the name as found and the language its upper-case form. For example,
        // de_DE.UTF-8 becomes DE_DE.UTF-8, which openCat shortens to DE_DE if the full name has no
        // catalog.
        if (info)
            snprintf(info->text, sizeof info->text, "%s", found);
        snprintf(language, sizeof language, "%s", found);
        upperAscii(language);
        nlSetLanguage(language);
        if (none) {
            fallback = true;
        } else {
            languageDir = converterFailed() ? "EN_US" : language;
            rc = openCat(r, dsdir, languageDir, localizedFile, &r->localizedCat);
        }
    }
    // Sharing one handle also lets nlCloseRepository close it just once.
    if (!fallback && rc == 0) {
        /* The user's language is English: one catalog serves both roles, so that a
         * message missing there is looked for, and reported, once. */
        if (!strcmp(languageDir, "EN_US") && !strcmp(file, englishFile) &&
            r->localizedCat != r->englishCat) {
            catclose(r->localizedCat);
            r->localizedCat = r->englishCat;
        }
        return 0;
    }

    // Every failure to open the localized catalog ends here, with English in both roles and 0
    // returned after a warning.
    nlSetLanguage("EN_US");
    if (info)
        snprintf(info->text, sizeof info->text, "EN_US");
    r->localizedCat = r->englishCat;
    bool tooLong = strlen(dsdir) + strlen(languageDir) + strlen(file) + 2 > NL_NAME_MAX;
    repositoryText(5, kOpenWarning, (tooLong || !r->reposPath) ? "???" : r->reposPath);
    return 0;
}

int openCat(nlsRepository* r, const char* dsdir, const char* language, const char* reposFile,
            nl_catd* out) {
    if (!dsdir)
        dsdir = "";
    if (!reposFile)
        reposFile = "";
    // An unusual language name is replaced by EN_US before it becomes part of a path.
    if (!nlIsSafeDirName(language))
        language = "EN_US";
    if (TR_NLS)
        trPrintf(kSource, __LINE__,
                 "openCat(): lang: '%s', reposFile: '%s', dsdir: '%s', eitherCatP: %p\n", language,
                 reposFile, dsdir, (void*)out);
    // The limit is checked with the longer of the given file name and the default one, since the
    // path may use either.
    size_t fileLen = strlen(reposFile) > strlen(NL_DEFAULT_CATALOG) ? strlen(reposFile)
                                                                    : strlen(NL_DEFAULT_CATALOG);
    if (strlen(dsdir) + strlen(language) + 2 + fileLen > NL_NAME_MAX) {
        if (TR_NLS)
            trPrintf(kSource, __LINE__, "openCat(): The passed arguments are too long\n");
        return NL_RC_OPEN_FAILED;
    }
    char path[NL_NAME_MAX + 1];
    snprintf(path, sizeof path, "%s/%s/%s", dsdir, language,
             *reposFile ? reposFile : NL_DEFAULT_CATALOG);
    // errno is cleared so that the trace shows catopen's own error.
    errno = 0;
    *out = catopen(path, NL_CAT_LOCALE);
    // A failed path is tried again with the file name alone; catopen resolves a name without a
    // slash through NLSPATH.
    if (*out == kClosed && *reposFile) {
        errno = 0;
        *out = catopen(reposFile, NL_CAT_LOCALE);
    }
    if (TR_NLS)
        trPrintf(kSource, __LINE__, "catopen() returned %p (%d) errno = %d '%s'\n", (void*)*out,
                 (int)(intptr_t)*out, errno, strerror(errno));
    if (*out != kClosed)
        return 0;

    // At least 33 bytes, so any replacement name fits even when the language name is shorter.
    size_t size = strlen(language) + 1 > 33 ? strlen(language) + 1 : 33;
    char* copy = static_cast<char*>(malloc(size));
    if (!copy)
        return NL_RC_OPEN_FAILED;
    snprintf(copy, size, "%s", language);
    // The language is shortened in one of three ways: zh_TW.BIG5 becomes Zh_TW; any other name is
    // cut at its first dot (DE_DE.UTF-8 to DE_DE); a two-letter code goes through kLanguageMap (DE
    // to DE_DE). Any other name is tried again unchanged.
    if (!strcmp(copy, "zh_TW.BIG5")) {
        snprintf(copy, size, "Zh_TW");
    } else if (char* dot = strchr(copy, '.')) {
        *dot = 0;
    } else if (strlen(copy) == 2) {
        const char* directory = nullptr;
        for (const auto& row : kLanguageMap)
            if (!strcmp(row.code, copy))
                directory = row.directory;
        if (!directory) {
            if (TR_NLS)
                trPrintf(kSource, __LINE__,
                         "Language specification \"%s\" not found, substituting US English\n",
                         copy);
            directory = "EN_US";
        }
        snprintf(copy, size, "%s", directory);
    }
    int rc = NL_RC_OPEN_FAILED;
    if (strlen(dsdir) + strlen(copy) + strlen(reposFile) + 2 > NL_NAME_MAX) {
        if (TR_NLS)
            trPrintf(kSource, __LINE__, "openCat(): The passed arguments are too long\n");
    } else {
        snprintf(path, sizeof path, "%s/%s/%s", dsdir, copy, reposFile);
        *out = catopen(path, NL_CAT_LOCALE);
        if (*out != kClosed)
            rc = 0;
        else
            setReposPath(path);
    }
    free(copy);
    (void)r;
    return rc;
}

void nlCloseRepository(nlsRepository* r) {
    // ReadIndex can leave both index pointers on one file, and the localized handle can be the
    // English one, so each is closed only once.
    if (r->indexFile && r->indexFile != r->indexFile2)
        fclose(r->indexFile);
    if (r->indexFile2)
        fclose(r->indexFile2);
    r->indexFile = r->indexFile2 = nullptr;
    if (r->localizedCat != kClosed)
        catclose(r->localizedCat);
    if (r->englishCat != kClosed && r->englishCat != r->localizedCat)
        catclose(r->englishCat);
    r->localizedCat = r->englishCat = kClosed;
    // Destroying the lock makes every fetch and error-log write fail until the next open. The
    // cache rings are not freed here; a later named open flushes them.
    pkMutexDestroy(nlsLock);
    nlsLock = nullptr;
}

void nlTerminate(void) {
    nlCloseRepository(&repository);
    // Clearing initialised lets the next nlOpenRepositoryEx open again.
    repository.initialised = 0;
}

/* ---- Copies for the message wrapper ---------------------------------------- */

namespace {

// The text is moved into nlMalloc memory for the caller to release with nlFree. The fetched text
// is freed even when the copy fails, which yields null.
char* copyOf(char* fetched) {
    if (!fetched)
        return nullptr;
    size_t n = strlen(fetched);
    char* copy = static_cast<char*>(nlMalloc(n + 1));
    if (copy)
        memcpy(copy, fetched, n + 1);
    free(fetched);
    return copy;
}

} // namespace

char* nlGetMessageCopy(unsigned msgNumber, va_list inserts) {
    char* text = nullptr;
    va_list args;
    va_copy(args, inserts);
    nlGetMessageV(&text, msgNumber, args);
    va_end(args);
    return copyOf(text);
}

char* nlGetEnglishMessageCopy(unsigned msgNumber, va_list inserts) {
    char* text = nullptr;
    va_list args;
    va_copy(args, inserts);
    nlFetchEnglishMessageV(&text, msgNumber, args);
    va_end(args);
    return copyOf(text);
}

int nlGetSeverityClass(int msgNumber) {
    if (msgNumber <= 0)
        return 0;
    // nlGetSeverity gives 6 without the lock and 255 for an unknown message; both map to 255 here.
    int code = nlGetSeverity((unsigned)msgNumber);
    if (code == 4)
        return 1;
    if (code == 5)
        return 2;
    return 255;
}

/* ---- Lookup ---------------------------------------------------------------- */

void nlRingInsertHead(nlsRepository*, nlsMsgEntry** ring, nlsMsgEntry* entry) {
    // The ring is circular and doubly linked. A new entry goes just before the old head and
    // becomes the head, so head->prev is always the entry used longest ago. Inserting B into a
    // ring holding only A links A and B to each other both ways, with B as the head.
    if (!*ring) {
        entry->next = entry->prev = entry;
    } else {
        nlsMsgEntry* head = *ring;
        entry->next = head;
        entry->prev = head->prev;
        head->prev->next = entry;
        head->prev = entry;
    }
    *ring = entry;
}

void nlRingRemove(nlsRepository*, nlsMsgEntry** ring, nlsMsgEntry* entry) {
    // A sole entry empties the ring; removing the head makes its successor the head.
    if (entry->next == entry) {
        *ring = nullptr;
    } else {
        entry->prev->next = entry->next;
        entry->next->prev = entry->prev;
        if (*ring == entry)
            *ring = entry->next;
    }
    entry->next = entry->prev = nullptr;
}

void nlFlushCache(nlsRepository* r, nlsMsgEntry** ring) {
    while (*ring) {
        nlsMsgEntry* e = *ring;
        if (TR_NLS)
            trPrintf(kSource, __LINE__, "Flushing cache entry for message: %d\n", (int)e->msgNum);
        nlRingRemove(r, ring, e);
        // Each entry is one allocation that holds its text, so one free releases both.
        free(e);
    }
}

nlsMsgEntry* nlFindMessage(nlsRepository* r, unsigned msgNum) {
    // englishFirst picks the English ring and catalog for this one lookup, and it is cleared on
    // every path that finds or loads.
    int englishFirst = r->englishFirst;
    nlsMsgEntry** ring = englishFirst ? &r->englishRing : &r->localRing;
    if (TR_NLS)
        trPrintf(kSource, __LINE__, "Searching for message number: %d\n", (int)msgNum);
    unsigned count = 0;
    if (nlsMsgEntry* head = *ring) {
        nlsMsgEntry* e = head;
        do {
            // On a miss, count ends as the number of entries in the ring.
            ++count;
            if (e->msgNum == msgNum) {
                if (TR_NLS)
                    trPrintf(kSource, __LINE__, "Found message: %d in cache.\n", (int)msgNum);
                // A hit moves to the head, keeping the ring in order of use.
                nlRingRemove(r, ring, e);
                nlRingInsertHead(r, ring, e);
                r->englishFirst = 0;
                return e;
            }
            e = e->next;
        } while (e != head);
    }
    // A message missing from the localized catalog is loaded from the English one and is then
    // cached in the localized ring.
    nlsMsgEntry* entry = nlLoadMessage(r, msgNum, englishFirst);
    /* When both roles share the English catalog, asking it again only repeats
     * the same report. */
    if (!entry && !englishFirst && r->localizedCat != r->englishCat)
        entry = nlLoadMessage(r, msgNum, 1);
    r->englishFirst = 0;
    if (!entry)
        return nullptr;
    // The entry used longest ago is dropped once the ring has reached cacheLimit. With a limit of
    // 3 and 3 entries, a miss drops one and inserts one; with a limit of 0, the ring holds only
    // the latest entry.
    if (*ring && count >= r->cacheLimit) {
        nlsMsgEntry* oldest = (*ring)->prev;
        if (TR_NLS)
            trPrintf(kSource, __LINE__, "Deleting message: %d from the cache.\n",
                     (int)oldest->msgNum);
        nlRingRemove(r, ring, oldest);
        free(oldest);
    }
    if (TR_NLS)
        trPrintf(kSource, __LINE__, "Adding message: %d to the cache.\n", (int)msgNum);
    nlRingInsertHead(r, ring, entry);
    return entry;
}

nlsMsgEntry* nlLoadMessage(nlsRepository* r, unsigned msgNum, int useEnglish) {
    nl_catd handle = useEnglish ? r->englishCat : r->localizedCat;
    // A closed handle, English or localized, is noted in the error log and yields null.
    if (handle == kClosed) {
        const char* text = "Cannot get an NLS message due to catalog file is closed\n";
        if (TR_NLS)
            trPrintf(kSource, __LINE__, "%s", text);
        nlWriteErrorLog(text);
        return nullptr;
    }
    if (TR_NLS)
        trPrintf(kSource, __LINE__, "Going to catgets() for localCatP = %p (%d)\n", (void*)handle,
                 (int)msgNum);
    errno = 0;
    // Messages are read from set 1, with the number passed as an int.
    const char* got = catgets(handle, 1, (int)msgNum, kMissingDefault);
    if (TR_NLS && (!got || errno)) {
        int e = errno;
        trPrintf(kSource, __LINE__, "Returned from catgets() errno = %d/%s\n", e, strerror(e));
    }
    // catgets may hand back the default itself or a copy of it, so both the address and the text
    // are compared.
    if (!got || got == kMissingDefault || !strcmp(got, kMissingDefault)) {
        reportMessageProblem(msgNum, __LINE__, "could not be found");
        return nullptr;
    }
    if (TR_NLS)
        trPrintf(kSource, __LINE__, "Returned from catgets() msgP = %s\n", got);
    // got belongs to catgets and is copied into the entry.
    return nlMakeEntry(r, msgNum, got);
}

nlsMsgEntry* nlMakeEntry(nlsRepository*, unsigned msgNum, const char* got) {
    // strnlen caps the text at NL_MAX_LOADED_TEXT bytes.
    size_t length = strnlen(got, NL_MAX_LOADED_TEXT);
    /* The identifier: prefix, digits, severity letter (the first non-digit from
     * index 4 on), at most 15 characters, and one separator after it. */
    size_t letterAt = 4;
    // The digits start at index 4. For QMT0102W followed by a blank and the text, the scan stops
    // at W, index 7, with the separator at 8 and the body at 9.
    while (letterAt < length && letterAt < 15 && got[letterAt] >= '0' && got[letterAt] <= '9')
        ++letterAt;
    // The text is corrupt when no letter is found before index 15 or when nothing follows the
    // letter.
    if (letterAt >= length || letterAt >= 15 || letterAt + 1 >= length) {
        reportMessageProblem(msgNum, __LINE__, "is corrupted");
        return nullptr;
    }
    int severity = nlSeverityCode(got[letterAt]);
    // -1 drops the message without a report; -2 is reported as corrupt.
    if (severity == -1)
        return nullptr;
    if (severity == -2) {
        reportMessageProblem(msgNum, __LINE__, "is corrupted");
        return nullptr;
    }

    /* The tag: the text after the last 0x12 among the last 15 characters of a
     * text of 15 or more. Its marker must stand in the body; one at or before
     * the separator leaves no body to cut it from. */
    char tag[16] = "";
    if (length >= 15) {
        // i runs from the last character down to the fifteenth from the end, so the last marker
        // wins. The tag keeps at most 14 characters and stays empty when there is no marker.
        for (size_t i = length; i-- > length - 15;) {
            if (got[i] == 0x12) {
                if (i <= letterAt + 1) {
                    reportMessageProblem(msgNum, __LINE__, "is corrupted");
                    return nullptr;
                }
                snprintf(tag, sizeof tag, "%.14s", got + i + 1);
                break;
            }
        }
    }

    /* The text as kept: identifier and body, or the body alone. */
    char* kept = static_cast<char*>(malloc(length + 1));
    if (!kept) {
        repositoryText(6, "QMT0109E Insufficient memory for allocation of message structure.\n");
        if (installedGlobalRC)
            installedGlobalRC->set(9999);
        return nullptr;
    }
    size_t keptLen = 0;
    size_t bodyAt = 0;
    if (nlSeverityKeepsId(severity)) {
        // digits counts from index 3, so QMT0102W gives 4. A five-digit identifier such as
        // QMT01234E loses the byte at index 3 and becomes QMT1234E, so in both forms the letter is
        // at 7 and the body at 9.
        size_t digits = letterAt - 3;
        if (digits < 4 || digits > 5) {
            free(kept);
            reportMessageProblem(msgNum, __LINE__, "is corrupted");
            return nullptr;
        }
        size_t skip = digits == 5 ? 3 : (size_t)-1;
        for (size_t i = 0; i < length; ++i)
            if (i != skip)
                kept[keptLen++] = got[i];
        bodyAt = 9;
    } else {
        // Without the identifier, the body starts after the letter and separator. For the
        // 13-character text QMT0102W text, 13 - 7 - 2 = 4 bytes are kept.
        keptLen = length - letterAt - 2;
        memcpy(kept, got + letterAt + 2, keptLen);
    }
    kept[keptLen] = 0;

    /* Catalog text is UTF-8; the user's code set may be another. The entry is
     * sized by the converted length. */
    char* text = kept;
    size_t textLen = keptLen;
    iconv_t cd = nlFromUtf8Converter();
    if (cd != (iconv_t)0 && cd != (iconv_t)-1 && keptLen > 0) {
        // The leading bytes stay unconverted: only the first byte when it is 0x01, otherwise up to
        // 4 bytes.
        size_t plain = kept[0] == 0x01 ? 1 : (keptLen < 4 ? keptLen : 4);
        // Each input byte may become up to 4 output bytes, plus 16 spare: 9 bytes after 4 plain
        // ones get 52. If the buffer cannot be had, the unconverted text is used.
        size_t room = (keptLen - plain) * 4 + 16;
        char* converted = static_cast<char*>(malloc(plain + room));
        if (converted) {
            memcpy(converted, kept, plain);
            size_t written = 0;
            int rc =
                psIconvConvert(kept + plain, keptLen - plain, converted + plain, room, &written);
            if (TR_NLS)
                trPrintf(kSource, __LINE__, "rc %d, Input length %d, written %d\n", rc,
                         (int)(keptLen - plain), (int)written);
            text = converted;
            textLen = plain + written;
            text[textLen] = 0;
            free(kept);
        }
    }

    /* The body ends at its last 0x12, whether or not the tag rule found a tag
     * behind it. */
    char* body = text + (bodyAt < textLen ? bodyAt : textLen);
    // bodyAt is 9 with the identifier and 0 without; a text too short for it gives an empty body.
    size_t bodyLen = textLen > bodyAt ? textLen - bodyAt : 0;
    if (const void* marker = memrchr(body, 0x12, bodyLen)) {
        bodyLen = (size_t)(static_cast<const char*>(marker) - body);
        textLen = (size_t)(body - text) + bodyLen;
        text[textLen] = 0;
    }

    /* Encoded zero bytes of the body become real ones. */
    if (bodyLen > 0) {
        // A body led by 0x01 has every 0x10 turned to zero. A body led by 0x10 has its first byte
        // zeroed and takes byte 1 as flags for bytes 2 to 4 (bits 8, 4 and 2); every 0x10 from
        // byte 5 on becomes zero. Flags of 10 (8 and 2) decode bytes 2 and 4 but leave byte 3.
        if (body[0] == 0x01) {
            for (size_t i = 0; i < bodyLen; ++i)
                if (body[i] == 0x10)
                    body[i] = 0;
        } else if (body[0] == 0x10) {
            body[0] = 0;
            unsigned char flags = bodyLen > 1 ? (unsigned char)body[1] : 0;
            const unsigned char bits[3] = {8, 4, 2};
            for (size_t i = 2; i <= 4 && i < bodyLen; ++i)
                if (body[i] == 0x10 && (flags & bits[i - 2]))
                    body[i] = 0;
            for (size_t i = 5; i < bodyLen; ++i)
                if (body[i] == 0x10)
                    body[i] = 0;
        }
    }
    // The check runs on the decoded body.
    if (nlCheckBody(body, bodyLen, nullptr) == -2) {
        free(text);
        reportMessageProblem(msgNum, __LINE__, "is corrupted");
        return nullptr;
    }

    // Entry and text share one zero-filled block, which lets nlFlushCache release both with one
    // free.
    nlsMsgEntry* entry = static_cast<nlsMsgEntry*>(calloc(1, sizeof(nlsMsgEntry) + textLen + 45));
    if (!entry) {
        free(text);
        repositoryText(6, "QMT0109E Insufficient memory for allocation of message structure.\n");
        if (installedGlobalRC)
            installedGlobalRC->set(9999);
        if (TR_NLS)
            trPrintf(kSource, __LINE__, "Insufficient memory for message %d\n", (int)msgNum);
        return nullptr;
    }
    entry->msgNum = msgNum;
    entry->severity = (unsigned char)severity;
    memcpy(entry->tag, tag, sizeof tag);
    memcpy(nlEntryText(entry), text, textLen);
    // The body may now hold zero bytes, so length, not a terminator, marks the text's end; calloc
    // leaves a zero after it.
    entry->length = textLen;
    free(text);
    return entry;
}

// *out and the severity are cleared first, so every failure leaves null and 0. That includes a
// missing lock, before the repository is opened or after it is closed.
char* nlFetchMessage(nlsRepository* r, unsigned msgNum, char** out, va_list inserts,
                     char* severityOut) {
    *out = nullptr;
    if (severityOut)
        *severityOut = 0;
    if (!nlsLock)
        return nullptr;
    if (pkMutexAcquire(nlsLock) != 0)
        return nullptr;
    nlsMsgEntry* entry = nlFindMessage(r, msgNum);
    if (entry) {
        if (severityOut)
            *severityOut = (char)entry->severity;
        nlsCharBuffer* buffer = new (std::nothrow) nlsCharBuffer(8);
        if (buffer) {
            const char* text = nlEntryText(entry);
            va_list args;
            va_copy(args, inserts);
            // When the identifier is kept, its first 9 bytes (identifier and separator) are copied
            // as they are and only the body gets inserts; otherwise the whole text is the body.
            if (nlSeverityKeepsId(entry->severity)) {
                buffer->append(text, entry->length < 9 ? entry->length : 9);
                if (entry->length > 9)
                    nlOrderInsert(r, buffer, text + 9, entry->length - 9, args);
            } else {
                nlOrderInsert(r, buffer, text, entry->length, args);
            }
            va_end(args);
            if (buffer->text() && buffer->length() > 0) {
                size_t n = (size_t)buffer->length();
                *out = static_cast<char*>(calloc(n + 10, 1));
                if (*out)
                    memcpy(*out, buffer->text(), n);
            }
            delete buffer;
        }
    }
    pkMutexRelease(nlsLock);
    return *out;
}

int nlGetMessageV(char** out, unsigned msgNum, va_list inserts) {
    va_list args;
    va_copy(args, inserts);
    nlFetchMessage(&repository, msgNum, out, args, nullptr);
    va_end(args);
    return *out ? (int)strlen(*out) : 0;
}

int nlGetMessage(char** out, unsigned msgNum, ...) {
    va_list args;
    va_start(args, msgNum);
    int n = nlGetMessageV(out, msgNum, args);
    va_end(args);
    return n;
}

char* nlFetchMessageVarg(char** out, unsigned msgNum, ...) {
    va_list args;
    va_start(args, msgNum);
    nlFetchMessage(&repository, msgNum, out, args, nullptr);
    va_end(args);
    return *out;
}

char* nlFetchEnglishMessageVarg(char** out, unsigned msgNum, ...) {
    va_list args;
    va_start(args, msgNum);
    // Set just before the fetch, because nlFindMessage clears it after one lookup.
    repository.englishFirst = 1;
    nlFetchMessage(&repository, msgNum, out, args, nullptr);
    va_end(args);
    return *out;
}

int nlFetchEnglishMessageV(char** out, unsigned msgNum, va_list inserts) {
    va_list args;
    va_copy(args, inserts);
    repository.englishFirst = 1;
    nlFetchMessage(&repository, msgNum, out, args, nullptr);
    va_end(args);
    return *out ? (int)strlen(*out) : 0;
}

int nlFetchEnglishMessageLen(char** out, unsigned msgNum, ...) {
    va_list args;
    va_start(args, msgNum);
    int n = nlFetchEnglishMessageV(out, msgNum, args);
    va_end(args);
    return n;
}

// The wide counterpart of nlFetchMessage, with the same clearing, lock and identifier handling.
wchar_t* nlFetchMessageW(nlsRepository* r, unsigned msgNum, wchar_t** out, va_list inserts,
                         char* severityOut) {
    *out = nullptr;
    if (severityOut)
        *severityOut = 0;
    if (!nlsLock || pkMutexAcquire(nlsLock) != 0)
        return nullptr;
    nlsMsgEntry* entry = nlFindMessage(r, msgNum);
    if (entry) {
        if (severityOut)
            *severityOut = (char)entry->severity;
        nlsWcharBuffer* buffer = new (std::nothrow) nlsWcharBuffer(8);
        if (buffer) {
            const char* text = nlEntryText(entry);
            va_list args;
            va_copy(args, inserts);
            if (nlSeverityKeepsId(entry->severity)) {
                buffer->append(text, entry->length < 9 ? entry->length : 9);
                if (entry->length > 9)
                    nlOrderInsert(r, buffer, text + 9, entry->length - 9, args);
            } else {
                nlOrderInsert(r, buffer, text, entry->length, args);
            }
            va_end(args);
            if (buffer->text() && buffer->length() > 0) {
                size_t bytes = (size_t)buffer->length();
                *out = static_cast<wchar_t*>(calloc(bytes + 40, 1));
                if (*out)
                    memcpy(*out, buffer->text(), bytes + 4);
            }
            delete buffer;
        }
    }
    pkMutexRelease(nlsLock);
    return *out;
}

int nlGetMessageWV(wchar_t** out, unsigned msgNum, va_list inserts) {
    va_list args;
    va_copy(args, inserts);
    nlFetchMessageW(&repository, msgNum, out, args, nullptr);
    va_end(args);
    // The wide length times 4, unlike nlFetchEnglishMessageWV, which returns the length itself: a
    // three-character message gives 12 here and 3 there.
    return *out ? (int)(wcslen(*out) * 4) : 0;
}

wchar_t* nlFetchMessageWVarg(wchar_t** out, unsigned msgNum, ...) {
    va_list args;
    va_start(args, msgNum);
    nlFetchMessageW(&repository, msgNum, out, args, nullptr);
    va_end(args);
    return *out;
}

wchar_t* nlFetchEnglishMessageWVarg(wchar_t** out, unsigned msgNum, ...) {
    va_list args;
    va_start(args, msgNum);
    repository.englishFirst = 1;
    nlFetchMessageW(&repository, msgNum, out, args, nullptr);
    va_end(args);
    return *out;
}

int nlFetchEnglishMessageWV(wchar_t** out, unsigned msgNum, va_list inserts) {
    va_list args;
    va_copy(args, inserts);
    repository.englishFirst = 1;
    nlFetchMessageW(&repository, msgNum, out, args, nullptr);
    va_end(args);
    return *out ? (int)wcslen(*out) : 0;
}

int nlFetchEnglishMessageWLen(wchar_t** out, unsigned msgNum, ...) {
    va_list args;
    va_start(args, msgNum);
    int n = nlFetchEnglishMessageWV(out, msgNum, args);
    va_end(args);
    return n;
}

int nlGetMessageW(wchar_t** out, unsigned msgNum, ...) {
    va_list args;
    va_start(args, msgNum);
    int n = nlGetMessageWV(out, msgNum, args);
    va_end(args);
    return n;
}

int nlGetSeverity(unsigned msgNum) {
    // Returns 6 without the lock, 255 for an unknown message or a failed release, and otherwise
    // the entry's severity.
    if (!nlsLock || pkMutexAcquire(nlsLock) != 0) {
        if (TR_NLS)
            trPrintf(kSource, __LINE__, "Unable to acquire NLS mutex\n");
        return 6;
    }
    if (TR_NLS)
        trPrintf(kSource, __LINE__, "Getting severity for message %d\n", (int)msgNum);
    nlsMsgEntry* entry = nlFindMessage(&repository, msgNum);
    int code = entry ? entry->severity : 255;
    if (pkMutexRelease(nlsLock) != 0) {
        if (TR_NLS)
            trPrintf(kSource, __LINE__, "Unable to release NLS mutex\n");
        nlPrintMessage(9999, kSource, (unsigned)__LINE__, "Unable to release NLS mutex");
        return 255;
    }
    if (TR_NLS)
        trPrintf(kSource, __LINE__, "Severity is %d\n", code);
    return code;
}

// out needs 15 bytes, since the tag has at most 14 characters; it is left untouched when -1 is
// returned.
int nlGetMessageTag(unsigned msgNum, char* out) {
    if (!nlsLock || pkMutexAcquire(nlsLock) != 0)
        return -1;
    nlsMsgEntry* entry = nlFindMessage(&repository, msgNum);
    if (entry)
        strcpy(out, entry->tag);
    pkMutexRelease(nlsLock);
    return entry ? 0 : -1;
}

void nlGetMessageSkeleton(unsigned msgNum, char* out, size_t outSize, int englishFirst) {
    if (!out || outSize == 0)
        return;
    out[0] = 0;
    if (!nlsLock || pkMutexAcquire(nlsLock) != 0)
        return;
    // Only a flag of exactly 1 asks for English first.
    if (englishFirst == 1)
        repository.englishFirst = 1;
    nlsMsgEntry* entry = nlFindMessage(&repository, msgNum);
    if (!entry) {
        pkMutexRelease(nlsLock);
        return;
    }
    std::string skeleton;
    const char* text = nlEntryText(entry);
    size_t len = entry->length;
    // The first 9 characters are copied as they are, whether or not the entry kept an identifier.
    size_t bodyAt = len < 9 ? len : 9;
    skeleton.assign(text, bodyAt);
    const char* body = text + bodyAt;
    size_t bodyLen = len - bodyAt;
    nlPreparsedBody p;
    int kind = nlCheckBody(body, bodyLen, &p);
    // A preparsed body gives its segments joined by *, one for each insert: with 2 inserts,
    // segment 0 * segment 1 * segment 2.
    if (kind == NL_BODY_PREPARSED) {
        skeleton += p.segment[0];
        for (unsigned i = 0; i < p.count; ++i) {
            skeleton += "*";
            skeleton += p.segment[i + 1];
        }
    } else if (kind == NL_BODY_PRINTF) {
        // A printf body is read from its second byte. Plain text is kept, %% stays %%, and each
        // conversion up to its letter becomes *, so Copied %5d files becomes Copied * files. A
        // conversion without a letter ends the skeleton.
        for (const char* s = body + 1; *s; ++s) {
            if (*s != '%') {
                skeleton += *s;
            } else if (s[1] == '%') {
                skeleton += "%%";
                ++s;
            } else {
                const char* stop = strpbrk(s + 1, "cdeEfgGiopsuxX");
                skeleton += "*";
                if (!stop)
                    break;
                s = stop;
            }
        }
    }
    // The skeleton passes through repository.text and is cut to the smaller of that buffer and
    // outSize.
    snprintf(repository.text, sizeof repository.text, "%s", skeleton.c_str());
    snprintf(out, outSize, "%s", repository.text);
    pkMutexRelease(nlsLock);
}

uint16_t ReadIndex(nlsRepository* r, unsigned msgNum, int useSecondFile) {
    if (!nlsLock || pkMutexAcquire(nlsLock) != 0)
        return 0;
    FILE* file;
    // The chosen file is remembered as indexFile. Asking for the second file makes it the first
    // one when none is set, which is why both pointers may refer to one file.
    if (useSecondFile) {
        file = r->indexFile2;
        if (!r->indexFile)
            r->indexFile = file;
    } else {
        file = r->indexFile ? r->indexFile : r->indexFile2;
        r->indexFile = file;
    }
    uint16_t index = 0;
    unsigned char bytes[2];
    // Two-byte entries in groups of 32, each group 64 bytes, after a 64-byte lead: message 1 is
    // read at 64, 33 at 128 and 34 at 130. Message 0 gives -1 and fails.
    long offset = msgNum == 0 ? -1 : (long)(64 * ((msgNum - 1) / 32 + 1) + 2 * ((msgNum - 1) % 32));
    if (!file || offset < 0 || fseek(file, offset, SEEK_SET) != 0 ||
        fread(bytes, 1, 2, file) != 2) {
        repositoryText(6,
                       "QMT0105E Error trying to read index for message %u from repository '%s'.\n",
                       msgNum, r->reposPath ? r->reposPath : "");
        if (installedGlobalRC)
            installedGlobalRC->set(9999);
    } else {
        // Read big-endian. An index of 0 means the message has none; it is reported and also
        // returned.
        index = (uint16_t)(bytes[0] << 8 | bytes[1]);
        if (index == 0) {
            repositoryText(6, "QMT0106E Message index not found for message %u.\n", msgNum);
            nlWriteErrorLog(r->text);
            if (installedGlobalRC)
                installedGlobalRC->set(9999);
        }
    }
    pkMutexRelease(nlsLock);
    return index;
}

/* ---- Output ---------------------------------------------------------------- */

int nlPrintMessageV(FILE* file, unsigned msgNum, va_list inserts) {
    char* text = nullptr;
    char severity = 0;
    va_list args;
    va_copy(args, inserts);
    nlFetchMessage(&repository, msgNum, &text, args, &severity);
    va_end(args);
    if (!text)
        return 0;
    // Reported only after a text was fetched, unlike nlFprintMessage.
    if (installedGlobalRC)
        installedGlobalRC->set((int)msgNum);
    if (nlSecondaryLogActive == 1 && nlSecondaryLogIsOpen())
        nlWriteSecondaryLog(text);
    // Warnings and errors go to the error log. When consoleDate is 1 and file is a console stream,
    // a date is put in front, and only that date goes to file.
    if (severity > 4) {
        if (nlErrorLogIsOpen())
            nlWriteErrorLog(text);
        if (repository.consoleDate == 1 && (file == stdout || file == stderr)) {
            PackedDateTime now;
            utDateNow(&now);
            char date[UT_DATE_TEXT_SIZE], timeText[UT_DATE_TEXT_SIZE];
            psFormatDateTime(&now, date, timeText);
            fprintf(file, "%s %s ", date, timeText);
        }
    }
    // The text itself goes to the output slot of its severity, not to file; type 4 repositories
    // print nothing here.
    if (repository.reposType != 4)
        nlOutput(severity, text);
    free(text);
    return 0;
}

int nlPrintMessage(unsigned msgNum, ...) {
    va_list args;
    va_start(args, msgNum);
    nlPrintMessageV(stdout, msgNum, args);
    va_end(args);
    return 0;
}

int nlFprintMessage(FILE* file, unsigned msgNum, ...) {
    // The number is reported before the fetch, so a message that cannot be fetched still sets it.
    if (installedGlobalRC)
        installedGlobalRC->set((int)msgNum);
    char* text = nullptr;
    char severity = 0;
    va_list args;
    va_start(args, msgNum);
    nlFetchMessage(&repository, msgNum, &text, args, &severity);
    va_end(args);
    if (!text)
        return 0;
    if (nlSecondaryLogActive == 1 && nlSecondaryLogIsOpen())
        nlWriteSecondaryLog(text);
    if (severity > 4 && nlErrorLogIsOpen())
        nlWriteErrorLog(text);
    // Type 4 suppresses only the console streams, and other files are still written; no date is
    // added.
    if (!(repository.reposType == 4 && (file == stdout || file == stderr)))
        psFputs(text, file);
    free(text);
    return 0;
}

void nlOutput(int severityCode, const char* text) {
    // Severities 0 to 8 index the slots, and an empty slot falls back to nlStdoutWriter.
    if (severityCode < 0 || severityCode > 8 || !text)
        return;
    char* copy = static_cast<char*>(malloc(NL_PRINTF_ROOM));
    if (!copy)
        return;
    // The writer gets a copy cut to NL_PRINTF_ROOM - 1 characters and freed after the call, so it
    // may change the copy but must not keep it.
    snprintf(copy, NL_PRINTF_ROOM, "%s", text);
    nlOutputWriter writer = repository.outputSlots[severityCode]
                                ? repository.outputSlots[severityCode]
                                : nlStdoutWriter;
    writer(copy);
    free(copy);
}

void nlTracePrintf(unsigned char classFlag, const char* file, unsigned line, const char* fmt, ...) {
    if (!classFlag)
        return;
    // errno is kept, so tracing between a failing call and its errno check changes nothing.
    int saved = errno;
    va_list args;
    va_start(args, fmt);
    trVPrintf(file, line, fmt, args);
    va_end(args);
    errno = saved;
}
