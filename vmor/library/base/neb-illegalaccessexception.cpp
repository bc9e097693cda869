/*
 * Destructor, clone (a heap copy) and raise (throws a copy with this exact dynamic type) for the
 * illegal-access exception.
 */
#include "neb-illegalaccessexception.h"

#include "neb-exithook.h"

static NEB_ExitHook sExitHook;

NEB_IllegalAccessException::~NEB_IllegalAccessException() {}

NEB_IllegalAccessException* NEB_IllegalAccessException::clone() const {
    return new NEB_IllegalAccessException(*this);
}

void NEB_IllegalAccessException::raise() const {
    throw NEB_IllegalAccessException(*this);
}
