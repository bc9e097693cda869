// Every object that the collections and maps allocate comes from here: when
// no memory is obtained, NEB_OutOfMemoryException names the allocating place.
// std::bad_alloc would pass every NEB_Exception handler of the callers.
#ifndef NEB_NEWOBJECT_H
#define NEB_NEWOBJECT_H

#include <new>
#include <utility>

#include "neb-exception.h"

template <class X, class... Args> X* NEB_newObject(const char* file, int line, Args&&... args) {
    X* made = new (std::nothrow) X(std::forward<Args>(args)...);
    if (made == nullptr)
        NEB_throwOutOfMemory(file, line);
    return made;
}

#endif
