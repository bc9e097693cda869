/*
 * Copy assignment of NEB_Monitor; the destructor only destroys the mutex member.
 */
#include "neb-monitor.h"

#include "neb-illegalaccessexception.h"

NEB_Monitor& NEB_Monitor::operator=(const NEB_Monitor& other) {
    if (this != &other) {
        throw NEB_IllegalAccessException("neb-monitor", 46, 0);
    }
    return *this;
}

NEB_Monitor::~NEB_Monitor() = default;
