/* Return codes of the client runtime for a failing system call's errno. */
#ifndef UNX_LINUX_PSERRNO_H
#define UNX_LINUX_PSERRNO_H

enum { PS_ERRNO_TABLE_SIZE = 171 };

/* The return code for each errno value 0 to 170 (Linux numbering); 131, the
 * unknown error, for every value without a code of its own. */
extern const int (&psErrnoTable)[PS_ERRNO_TABLE_SIZE];

/* The return code for errnoValue as reported by the call callName ("read",
 * "write", "unlink", ...). Never fails: unknown and out-of-range values give
 * 131. */
int TransErrno(int errnoValue, const char* callName);

/* TransErrno, with the unknown error remapped: to 106 when the test flag
 * CONTINUEWITHUNKNOWNRC is on, to 434 for EOVERFLOW otherwise. */
int TransErrnoEx(int errnoValue, const char* callName);

#endif
