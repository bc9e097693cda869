/*
 * Gives NEB_NullPointerException its heap copy for clone and its throw-by-copy for raise.
 */
#include "neb-nullpointerexception.h"

#include "neb-exithook.h"

static NEB_ExitHook sExitHook;

NEB_NullPointerException::~NEB_NullPointerException() {}

NEB_NullPointerException* NEB_NullPointerException::clone() const {
    return new NEB_NullPointerException(*this);
}

void NEB_NullPointerException::raise() const {
    throw NEB_NullPointerException(*this);
}
