// Trace statements of the system-services units. The text is built only when
// the default trace would write it, so a disabled trace costs one test.
#ifndef NEB_SYSTEMTRACE_H
#define NEB_SYSTEMTRACE_H

#include <sstream>

#include "neb-cstring.h"
#include "neb-defaulttrace.h"

// NEB_SYS_TRACE(level, "argc" << "=" << argc);
#define NEB_SYS_TRACE(level, pieces)                                                               \
    do {                                                                                           \
        if (NEB_DefaultTrace::isOn(level)) {                                                       \
            std::ostringstream nebSysTraceText;                                                    \
            nebSysTraceText << pieces;                                                             \
            const std::string nebSysTraceLine = nebSysTraceText.str();                             \
            NEB_DefaultTrace::writeLine(                                                           \
                (level), NEB_SYS_TRACE_UNIT, __LINE__,                                             \
                NEB_CString(nebSysTraceLine.data(), nebSysTraceLine.size()));                      \
        }                                                                                          \
    } while (0)

#endif
