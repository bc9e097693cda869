// Trace statements of the system-services units. The text is built only when
// the default trace would write it, so a disabled trace costs one test.
#ifndef NEB_SYSTEMTRACE_H
#define NEB_SYSTEMTRACE_H

#include <sstream>

#include "neb-cstring.h"
#include "neb-defaulttrace.h"
#include "neb-exception.h"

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

// Runs the work of a destructor, which nothing may leave: an NEB_Exception
// is traced as its message followed by note, anything else as
// "caught exception (...); ignored.".
template <class Step>
void NEB_sysTraceAndDrop(const char* unit, int line, const char* note, Step step) noexcept {
    try {
        step();
    } catch (const NEB_Exception& e) {
        if (NEB_DefaultTrace::isOn(NEB_DefaultTrace::ALL)) {
            // Building the text may fetch a message and fail in turn.
            try {
                NEB_CString text = e.getMessage().toCString();
                text += note;
                NEB_DefaultTrace::writeLine(NEB_DefaultTrace::ALL, unit, line, text);
            } catch (...) {
            }
        }
    } catch (...) {
        if (NEB_DefaultTrace::isOn(NEB_DefaultTrace::ALL))
            NEB_DefaultTrace::writeLine(NEB_DefaultTrace::ALL, unit, line,
                                        NEB_CString("caught exception (...); ignored."));
    }
}

#endif
