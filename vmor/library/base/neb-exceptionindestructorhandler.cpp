/*
 * Keeps the installed destructor-exception policy in an atomic pointer, with a default built on
 * demand that reports RNV9214E. mayRethrow adds the check for a stack that is already unwinding,
 * and traceCaught writes a caught exception's message and stack as two trace lines. Each entry
 * point a destructor reaches catches its own failures, so consulting the policy never throws.
 */
#include "neb-exceptionindestructorhandler.h"

#include <atomic>
#include <ostream>

#include "neb-defaulttrace.h"
#include "neb-exithook.h"
#include "neb-illegalaccessexception.h"
#include "neb-nlswrapper.h"
#include "neb-reporter.h"

static NEB_ExitHook sExitHook;

namespace {
// Owns the installed handler; null selects the default policy.
std::atomic<NEB_ExceptionInDestructorHandler*> sHandler{nullptr};

void reportAndEnd(unsigned number, const char* key) {
    NEB_Reporter::reportError(NEB_NlsWrapper_getMessage(number, key));
    NEB_Reporter::endReport();
}

// "label=text" at that place, when APPLICATION_MIN tracing is (still) on.
bool traceLabelled(const char* file, int line, const char* label, const NEB_CString& text) {
    if (!NEB_DefaultTrace::isOn(NEB_DefaultTrace::APPLICATION_MIN))
        return false;
    NEB_DefaultTrace::Lock lock;
    std::ostream& out = NEB_DefaultTrace::getStream(NEB_DefaultTrace::APPLICATION_MIN, file, line);
    out << label << "=";
    // Written with its length, so a zero byte inside the text does not cut it short.
    out.write(text.data(), static_cast<std::streamsize>(text.length()));
    out << "" << std::endl;
    return true;
}
} // namespace

NEB_ExceptionInDestructorHandler::NEB_ExceptionInDestructorHandler(
    const NEB_ExceptionInDestructorHandler&) {
    throw NEB_IllegalAccessException("neb-exceptionindestructorhandler", 45, 0);
}

NEB_ExceptionInDestructorHandler::~NEB_ExceptionInDestructorHandler() {}

NEB_ExceptionInDestructorHandler&
NEB_ExceptionInDestructorHandler::operator=(const NEB_ExceptionInDestructorHandler& other) {
    if (this != &other)
        throw NEB_IllegalAccessException("neb-exceptionindestructorhandler", 56, 0);
    return *this;
}

bool NEB_ExceptionInDestructorHandler::handle() {
    try {
        reportAndEnd(9214, "RNV9214E");
    } catch (...) {
        // The policy never fails towards the destructor that asks it.
    }
    // The default always answers rethrow, even when its report failed.
    return true;
}

void NEB_ExceptionInDestructorHandler::setHandler(NEB_ExceptionInDestructorHandler* handler) {
    delete sHandler.exchange(handler);
}

bool NEB_ExceptionInDestructorHandler::handleException() noexcept {
    try {
        if (NEB_ExceptionInDestructorHandler* handler = sHandler.load())
            return handler->handle();
        NEB_ExceptionInDestructorHandler defaultHandler;
        return defaultHandler.handle();
    } catch (...) {
        // A handler that throws counts as the answer rethrow.
        return true;
    }
}

bool NEB_ExceptionInDestructorHandler::mayRethrow() noexcept {
    if (!handleException())
        return false;
    // Zero means no other exception is propagating. A destructor run by a normal scope exit sees 0
    // and may rethrow; one run while another exception unwinds sees 1 or more.
    if (std::uncaught_exceptions() == 0)
        return true;
    // A second exception leaving a destructor during unwinding would end the
    // process: report that this one is dropped instead.
    try {
        reportAndEnd(9216, "RNV9216E");
    } catch (...) {
    }
    // The answer false makes release end the exception it caught instead of rethrowing it.
    return false;
}

void NEB_ExceptionInDestructorHandler::traceCaught(const NEB_Exception& e, const char* file,
                                                   int messageLine, int stackLine) noexcept {
    try {
        // The stack line follows only a written message line.
        if (traceLabelled(file, messageLine, "NEB_CSTR(e.getMessage())",
                          e.getMessage().toCString()))
            traceLabelled(file, stackLine, "NEB_CSTR(e.getStackTrace())",
                          e.getStackTrace().toCString());
    } catch (...) {
    }
}
