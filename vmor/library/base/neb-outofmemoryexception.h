// A failed allocation.
//
// Building one fetches a message and captures a stack, both of which allocate.
// A second allocation failure while one is being built must not recurse: it
// raises a copy of a prepared exception instead, which travels in place of the
// one being built.
#ifndef NEB_OUTOFMEMORYEXCEPTION_H
#define NEB_OUTOFMEMORYEXCEPTION_H

#include "neb-exception.h"

class NEB_OutOfMemoryException : public NEB_Exception {
public:
    // Message RNV9213E (file, line).
    NEB_OutOfMemoryException(const NEB_CString& file, int line, int code);
    // The same for a place given as a literal: no string is built for it
    // before the guard against a second failure is in place, since building
    // one is itself an allocation that can fail.
    NEB_OutOfMemoryException(const char* file, int line, int code);
    // No message: the message is a line feed and the call stack.
    NEB_OutOfMemoryException();
    NEB_OutOfMemoryException(const NEB_OutOfMemoryException& other) = default;
    NEB_OutOfMemoryException& operator=(const NEB_OutOfMemoryException& other) = default;
    ~NEB_OutOfMemoryException() override;

    NEB_OutOfMemoryException* clone() const override;
    [[noreturn]] void raise() const override;

    // Whether the calling thread is building one right now.
    static bool isBeingBuilt();

private:
    // Marks the calling thread as building one for the whole construction;
    // when it already is, raises the prepared one instead.
    class Building {
    public:
        Building();
        ~Building();
        Building(const Building&) = delete;
        Building& operator=(const Building&) = delete;
    };
    struct Prepared {};

    NEB_OutOfMemoryException(const Building&, const NEB_CString& file, int line, int code);
    NEB_OutOfMemoryException(const Building&, const char* file, int line, int code);
    explicit NEB_OutOfMemoryException(Prepared);
    [[noreturn]] static void raisePrepared();
};

#endif
