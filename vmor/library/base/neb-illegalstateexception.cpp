/*
 * Destructor, clone (a heap copy) and raise (throws a copy of this exact type) for the
 * illegal-state exception.
 */
#include "neb-illegalstateexception.h"

#include "neb-exithook.h"

static NEB_ExitHook sExitHook;

NEB_IllegalStateException::~NEB_IllegalStateException() {}

NEB_IllegalStateException* NEB_IllegalStateException::clone() const {
    return new NEB_IllegalStateException(*this);
}

void NEB_IllegalStateException::raise() const {
    throw NEB_IllegalStateException(*this);
}
