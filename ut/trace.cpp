#include "ut/trace.h"

#include <cerrno>

#include "ut/GlobalRC.h"

unsigned char TR_ERROR = 0;
unsigned char TR_ENTER = 0;
unsigned char TR_EXIT = 0;
unsigned char TR_GENERAL = 0;
unsigned char TR_NLS = 0;
unsigned char TR_THREAD = 0;
unsigned char TR_THREAD_STATUS = 0;
unsigned char TR_EXTRC = 0;
unsigned char TR_EXTRC_DETAIL = 0;
unsigned char TR_FILEOPS = 0;
unsigned char TR_DIRDETAIL = 0;
unsigned char TR_VMGEN = 0;
unsigned char TR_MEMORY = 0;
unsigned char TR_COMM = 0;

trTestFlag TF_ANSIDISPLAY = {0, 0, nullptr};
trTestFlag TF_ANSIINPUT = {0, 0, nullptr};
trTestFlag TF_ANSINLSREPOS = {0, 0, nullptr};
trTestFlag TF_OEMDISPLAY = {0, 0, nullptr};
trTestFlag TF_OEMLOGMSGS = {0, 0, nullptr};
trTestFlag TF_AUDITLOGRC = {0, 0, nullptr};
trTestFlag TF_UNIX_OLD_PSFILEENUMENTRIES = {0, 0, nullptr};
trTestFlag TF_SORTWHILELOOP = {0, 0, nullptr};
trTestFlag TF_MEMPOOLSIZE = {0, 0, nullptr};
trTestFlag TF_MEMPOOLSIMPLESEARCH = {0, 0, nullptr};
trTestFlag TF_CONTINUEWITHUNKNOWNRC = {0, 0, nullptr};

/* No trace output is opened by this program. */
int trIsActive(void) {
    return 0;
}

int trVPrintf(const char*, unsigned, const char*, va_list) {
    if (!trIsActive())
        return 0;
    return 0;
}

int trPrintf(const char* file, unsigned line, const char* format, ...) {
    int saved = errno;
    va_list args;
    va_start(args, format);
    int n = trVPrintf(file, line, format, args);
    va_end(args);
    errno = saved;
    return n;
}

/* The error log stays closed in this program, so the text goes nowhere. */
int trErrorPrintf(const char*, unsigned, unsigned char, const char*, ...) {
    return 0;
}

/* The error log stays closed in this program; the number still raises the
 * global return code of a host that installed one. */
int trMsgPrintf(const char*, unsigned, unsigned, unsigned msgNum, ...) {
    int saved = errno;
    if (installedGlobalRC)
        installedGlobalRC->set((int)msgNum);
    errno = saved;
    return 0;
}

/* Nothing is traced while no trace output is open. */
int trCatalogMsg(const char*, unsigned, unsigned, ...) {
    return 0;
}
