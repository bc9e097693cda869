/*
 * Translates the errno of a failing system call into the runtime's return code. A compile-time
 * table, built from kMappings with the unknown code 131 in every other slot, serves TransErrno.
 * TransErrno first gives read and write their own codes for a few errno values, then range-checks
 * the rest, looks them up and traces the result. TransErrnoEx wraps TransErrno and remaps the
 * unknown code, so callers choose between the plain and the remapped answer.
 */
#include "unx/linux/pserrno.h"

#include <cerrno>
#include <cstring>

#include "ut/trace.h"

namespace {

const char kSource[] = "../unx/linux/pserrno";

enum {
    RC_OK = 0,
    RC_NO_MEMORY = 102,
    RC_NOT_FOUND = 104,
    RC_ACCESS_DENIED = 106,
    RC_EXISTS = 108,
    RC_DISK_FULL = 111,
    RC_TRY_AGAIN = 112,
    RC_ALSO_UNKNOWN = 114, /* remapped with the unknown error; no errno gives it here */
    RC_BUSY_TEXT = 116,
    RC_LINK_LOOP = 118,
    RC_NAME_TOO_LONG = 119,
    RC_UNKNOWN = 131,
    RC_READ_ONLY = 158,
    RC_REMOTE = 163,
    RC_IO = 164,
    RC_TOO_BIG = 166,
    RC_STALE = 171,
    RC_QUOTA = 431,
    RC_OVERFLOW = 434,
    RC_SEEK_ON_PIPE = 815,
    RC_ABORTED = 816
};

struct Mapping {
    int errnoValue;
    int rc;
};

/* Every errno with a code of its own; the rest are the unknown error. */
constexpr Mapping kMappings[] = {
    {0, RC_OK},
    {E2BIG, RC_NO_MEMORY},
    {ENOMEM, RC_NO_MEMORY},
    {ENOENT, RC_NOT_FOUND},
    {ENODEV, RC_NOT_FOUND},
    {EPERM, RC_ACCESS_DENIED},
    {EACCES, RC_ACCESS_DENIED},
    {ENOTDIR, RC_ACCESS_DENIED},
    {EISDIR, RC_ACCESS_DENIED},
    {EL2NSYNC, RC_ACCESS_DENIED},
    {ETIMEDOUT, RC_ACCESS_DENIED},
    {EEXIST, RC_EXISTS},
    {ENOSPC, RC_DISK_FULL},
    {EAGAIN, RC_TRY_AGAIN},
    {ETXTBSY, RC_BUSY_TEXT},
    {ELOOP, RC_LINK_LOOP},
    {ENAMETOOLONG, RC_NAME_TOO_LONG},
    {EROFS, RC_READ_ONLY},
    {EREMOTE, RC_REMOTE},
    {EIO, RC_IO},
    {ENFILE, RC_IO},
    {EMFILE, RC_IO},
    {ENOTEMPTY, RC_IO},
    {EHOSTDOWN, RC_IO},
    {EHOSTUNREACH, RC_IO},
    {EFBIG, RC_TOO_BIG},
    {ESTALE, RC_STALE},
    {EDQUOT, RC_QUOTA},
};

struct Table {
    int rc[PS_ERRNO_TABLE_SIZE];
};

// Evaluated at compile time, so an errno in kMappings at or beyond PS_ERRNO_TABLE_SIZE stops the
// build instead of writing out of range. A later entry for the same errno would override an
// earlier one.
constexpr Table buildTable() {
    Table t{};
    for (int& rc : t.rc)
        rc = RC_UNKNOWN;
    for (const Mapping& m : kMappings)
        t.rc[m.errnoValue] = m.rc;
    return t;
}

constexpr Table kTable = buildTable();

bool isReadOrWrite(const char* callName) {
    return callName && (strcmp(callName, "write") == 0 || strcmp(callName, "read") == 0);
}

// Traces the translation when file-operation or error tracing is on, and passes rc through
// unchanged.
int received(const char* name, int errnoValue, int rc) {
    if (TR_FILEOPS || TR_ERROR)
        trPrintf(kSource, __LINE__, "TransErrno: Received error from %s, errno = %d, rc = %d\n",
                 name, errnoValue, rc);
    return rc;
}

} // namespace

const int (&psErrnoTable)[PS_ERRNO_TABLE_SIZE] = kTable.rc;

int TransErrno(int errnoValue, const char* callName) {
    const char* name = callName ? callName : "";
    // For read and write only: ESPIPE and ECONNABORTED get their own codes, and ENOENT and EBADF
    // give 104 without tracing.
    if (isReadOrWrite(callName)) {
        switch (errnoValue) {
        case ESPIPE:
            return received(name, errnoValue, RC_SEEK_ON_PIPE);
        case ECONNABORTED:
            return received(name, errnoValue, RC_ABORTED);
        case ENOENT:
        case EBADF:
            return RC_NOT_FOUND;
        default:
            break;
        }
    }
    // The unsigned cast sends negative values here too, e.g. -1 becomes a huge value.
    if ((unsigned)errnoValue >= PS_ERRNO_TABLE_SIZE) {
        trErrorPrintf(kSource, __LINE__, TR_FILEOPS,
                      "TransErrno: Larger than errno in %s, errno = %d\n", name, errnoValue);
        return RC_UNKNOWN;
    }
    int rc = psErrnoTable[errnoValue];
    // Logged as an error, then traced like every other result.
    if (rc == RC_UNKNOWN)
        trErrorPrintf(kSource, __LINE__, TR_FILEOPS,
                      "TransErrno: Unexpected error from %s, errno = %d\n", name, errnoValue);
    return received(name, errnoValue, rc);
}

int TransErrnoEx(int errnoValue, const char* callName) {
    int rc = TransErrno(errnoValue, callName);
    // kTable holds no 114, so from this TransErrno only 131 goes on to be remapped.
    if (rc != RC_UNKNOWN && rc != RC_ALSO_UNKNOWN)
        return rc;
    // The test flag is checked first, so with it on even EOVERFLOW gives 106.
    if (TF_CONTINUEWITHUNKNOWNRC.on) {
        if (TR_GENERAL) {
            if (TF_CONTINUEWITHUNKNOWNRC.number == errnoValue)
                trPrintf(kSource, __LINE__,
                         "TransErrno(): Remapped specific error code = %d from RC %d to RC %d\n",
                         errnoValue, rc, RC_ACCESS_DENIED);
            else
                trPrintf(kSource, __LINE__,
                         "TransErrno(): Remapped RC %d to RC %d (unknown error code = %d)\n", rc,
                         RC_ACCESS_DENIED, errnoValue);
        }
        return RC_ACCESS_DENIED;
    }
    // EOVERFLOW has no entry in kMappings, so it arrives here as 131 and leaves as 434.
    if (errnoValue == EOVERFLOW) {
        if (TR_GENERAL)
            trPrintf(kSource, __LINE__,
                     "TransErrno(): Remapped specific error code = %d from RC %d to RC %d\n",
                     errnoValue, rc, RC_OVERFLOW);
        return RC_OVERFLOW;
    }
    return rc;
}
