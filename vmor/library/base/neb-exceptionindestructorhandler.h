// The policy that a destructor consults after it caught an exception while
// releasing what it owns: rethrow it (true) or end it there (false). The
// default policy reports RNV9214E and answers true.
//
// A destructor that consults it must be declared noexcept(false). Even then a
// rethrow while the stack is already unwinding would end the process, so in
// that case the exception is reported (RNV9216E) and dropped instead.
#ifndef NEB_EXCEPTIONINDESTRUCTORHANDLER_H
#define NEB_EXCEPTIONINDESTRUCTORHANDLER_H

#include <exception>

#include "neb-exception.h"

class NEB_ExceptionInDestructorHandler {
public:
    NEB_ExceptionInDestructorHandler() {}
    // Refused.
    NEB_ExceptionInDestructorHandler(const NEB_ExceptionInDestructorHandler& other);
    virtual ~NEB_ExceptionInDestructorHandler();
    // Refused: only an assignment to itself is allowed.
    NEB_ExceptionInDestructorHandler& operator=(const NEB_ExceptionInDestructorHandler& other);

    virtual bool handle();

    // Deletes the installed handler and installs this one, which the policy
    // now owns; null goes back to the default policy. Takes no lock.
    static void setHandler(NEB_ExceptionInDestructorHandler* handler);
    // The policy's answer; never throws.
    static bool handleException() noexcept;

    // The answer for a destructor that caught an exception: the policy's,
    // except that nothing is rethrown while another exception unwinds the
    // stack (that is reported instead).
    static bool mayRethrow() noexcept;

    // The whole protocol of a consulting destructor around the release of an
    // owned object. A caught NEB_Exception is traced when APPLICATION_MIN
    // tracing is on: its message at messageLine, then its stack at stackLine,
    // each line under the trace mutex on its own. Then the exception is
    // rethrown unchanged or ended, as the policy answers.
    template <typename Release>
    static void release(const char* file, int messageLine, int stackLine,
                        Release&& releaseOwned) noexcept(false) {
        try {
            releaseOwned();
        } catch (const NEB_Exception& e) {
            traceCaught(e, file, messageLine, stackLine);
            if (mayRethrow())
                throw;
        } catch (...) {
            if (mayRethrow())
                throw;
        }
    }

private:
    static void traceCaught(const NEB_Exception& e, const char* file, int messageLine,
                            int stackLine) noexcept;
};

#endif
