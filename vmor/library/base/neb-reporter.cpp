/*
 * Forwards operator messages to one process-wide reporter that a program may install; while none
 * is installed, every call does nothing. Each forwarding call and each swap holds the same mutex,
 * so a report never overlaps a swap or another report.
 */
#include "neb-reporter.h"

#include <atomic>

#include "neb-exithook.h"
#include "neb-illegalaccessexception.h"
#include "neb-mutex.h"

static NEB_ExitHook sExitHook;

namespace {
NEB_Mutex sMutex;
// Left in place at exit: a report may still come from a late destructor.
std::atomic<NEB_ReporterInterface*> sReporter{nullptr};
} // namespace

void NEB_Reporter::report(const NEB_MsgString& msg) {
    NEB_MutexGuard guard(sMutex);
    if (NEB_ReporterInterface* reporter = sReporter.load())
        reporter->report(msg);
}

void NEB_Reporter::reportInfo(const NEB_MsgString& msg) {
    NEB_MutexGuard guard(sMutex);
    if (NEB_ReporterInterface* reporter = sReporter.load())
        reporter->reportInfo(msg);
}

void NEB_Reporter::reportError(const NEB_MsgString& msg) {
    NEB_MutexGuard guard(sMutex);
    if (NEB_ReporterInterface* reporter = sReporter.load())
        reporter->reportError(msg);
}

void NEB_Reporter::endReport() {
    NEB_MutexGuard guard(sMutex);
    if (NEB_ReporterInterface* reporter = sReporter.load())
        reporter->endReport();
}

std::unique_ptr<NEB_ReporterInterface>
NEB_Reporter::setReporter(std::unique_ptr<NEB_ReporterInterface>& newReporter) {
    NEB_MutexGuard guard(sMutex);
    // The exchange runs under the report mutex, so the previous reporter is never handed back
    // while a report is still running in it.
    return std::unique_ptr<NEB_ReporterInterface>(sReporter.exchange(newReporter.release()));
}

bool NEB_Reporter::isUnset() {
    // Reads the atomic pointer without the mutex, so a concurrent setReporter can make the answer
    // outdated at once.
    return sReporter.load() == nullptr;
}

NEB_Reporter::~NEB_Reporter() {}

NEB_Reporter& NEB_Reporter::operator=(const NEB_Reporter& other) {
    if (this != &other)
        throw NEB_IllegalAccessException("neb-reporter", 48, 0);
    return *this;
}
