/*
 * Out-of-line members of the exception for an object that cannot be created; clone and raise each
 * copy the whole object, class name included.
 */
#include "neb-instantiationexception.h"

#include "neb-exithook.h"
#include "neb-illegalaccessexception.h"

static NEB_ExitHook sExitHook;

NEB_InstantiationException::~NEB_InstantiationException() {}

NEB_InstantiationException&
NEB_InstantiationException::operator=(const NEB_InstantiationException& other) {
    if (this != &other)
        throw NEB_IllegalAccessException("neb-instantiationexception", 46, 0);
    return *this;
}

NEB_InstantiationException* NEB_InstantiationException::clone() const {
    return new NEB_InstantiationException(*this);
}

void NEB_InstantiationException::raise() const {
    // Raise is virtual, so throwing this copy keeps the derived type even when called through
    // NEB_Exception.
    throw NEB_InstantiationException(*this);
}
