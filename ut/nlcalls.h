/* The message services of the repository (nls) that the utilities call: the
 * return code, the trace and the logs report through them. nls defines them
 * and includes this file beside its own declarations, so the two stay the
 * same; ut includes no nls header. */
#ifndef UT_NLCALLS_H
#define UT_NLCALLS_H

#include <cstdarg>

int nlPrintMessage(unsigned msgNum, ...);
int nlGetMessage(char** out, unsigned msgNum, ...);
int nlGetMessageV(char** out, unsigned msgNum, va_list inserts);
int nlGetSeverity(unsigned msgNum);
int nlMsgLogV(char** out, unsigned msgNum, va_list inserts);
char* nlMsgLogP(char** out, unsigned msgNum, ...);
int nlWriteErrorLog(const char* text);
int nlErrorLogIsOpen(void);
int nlMessageToSyslog(unsigned msgNum, int kind, int enabled, ...);

#endif
