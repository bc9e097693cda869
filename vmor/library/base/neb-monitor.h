// Base of every collection and map: a recursive lock that the object owns and
// that its users take around a series of operations.
#ifndef NEB_MONITOR_H
#define NEB_MONITOR_H

#include "neb-mutex.h"

class NEB_Monitor {
public:
    NEB_Monitor() : mpMutex(&mMutex) {}
    // A copy gets a lock of its own: locks are never shared by copying.
    NEB_Monitor(const NEB_Monitor&) : mpMutex(&mMutex) {}
    // Assigning a monitor to itself does nothing; any other assignment raises
    // NEB_IllegalAccessException.
    NEB_Monitor& operator=(const NEB_Monitor& other);
    virtual ~NEB_Monitor();

    void lock() { mpMutex->lock(); }
    // What NEB_Mutex::unlock answers: true when the last hold was released.
    bool unlock() { return mpMutex->unlock(); }

protected:
    NEB_Mutex* mpMutex;
    NEB_Mutex mMutex;
};

#endif
