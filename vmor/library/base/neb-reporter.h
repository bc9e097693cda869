// Where library code hands messages meant for the operator rather than for
// the trace. A program may install a reporter; without one every report is
// dropped.
#ifndef NEB_REPORTER_H
#define NEB_REPORTER_H

#include <memory>

#include "neb-msgstring.h"

class NEB_ReporterInterface {
public:
    virtual ~NEB_ReporterInterface() {}
    virtual void report(const NEB_MsgString& msg) = 0;
    virtual void reportInfo(const NEB_MsgString& msg) = 0;
    virtual void reportError(const NEB_MsgString& msg) = 0;
    // The end of one report, after its messages.
    virtual void endReport() = 0;
};

class NEB_Reporter {
public:
    // Each is delivered under the reporter mutex, one report at a time; an
    // exception of the installed reporter passes to the caller.
    static void report(const NEB_MsgString& msg);
    static void reportInfo(const NEB_MsgString& msg);
    static void reportError(const NEB_MsgString& msg);
    static void endReport();

    // Installs newReporter (the argument is left empty) and hands the
    // previous one, possibly null, back to the caller.
    static std::unique_ptr<NEB_ReporterInterface>
    setReporter(std::unique_ptr<NEB_ReporterInterface>& newReporter);
    static bool isUnset();

    NEB_Reporter() {}
    virtual ~NEB_Reporter();
    // Refused: only an assignment to itself is allowed.
    NEB_Reporter& operator=(const NEB_Reporter& other);
};

#endif
