/*
 * Refuses assignment between distinct objects by throwing NEB_IllegalAccessException, while
 * self-assignment returns unchanged. clone makes a heap copy, and raise throws a copy of this
 * exact type that keeps both parameter strings.
 */
#include "neb-illegalparameterexception.h"

#include "neb-exithook.h"
#include "neb-illegalaccessexception.h"

static NEB_ExitHook sExitHook;

NEB_IllegalParameterException::~NEB_IllegalParameterException() {}

NEB_IllegalParameterException&
NEB_IllegalParameterException::operator=(const NEB_IllegalParameterException& other) {
    if (this != &other)
        throw NEB_IllegalAccessException("neb-illegalparameterexception", 46, 0);
    return *this;
}

NEB_IllegalParameterException* NEB_IllegalParameterException::clone() const {
    return new NEB_IllegalParameterException(*this);
}

void NEB_IllegalParameterException::raise() const {
    throw NEB_IllegalParameterException(*this);
}
