// One block of a node pool: an array of nodes allocated at once, chained to
// the next block of the pool. Nodes are handed out in array order (mUsed only
// grows); the block lives until its pool dies.
#ifndef NEB_ELEMENTARRAY_H
#define NEB_ELEMENTARRAY_H

#include <cstddef>
#include <new>

#include "neb-exception.h"

template <class N> class NEB_ElementArray {
public:
    // A block of n nodes without values. n below 1: NEB_IllegalAccessException;
    // no memory for the nodes (or a count too large to size):
    // NEB_OutOfMemoryException.
    explicit NEB_ElementArray(long n) : mpNext(nullptr), mCount(n), mUsed(0), mpElements(nullptr) {
        if (n <= 0)
            NEB_throwIllegalAccess("neb-elementarray", 106);
        if (static_cast<unsigned long>(n) > static_cast<std::size_t>(-1) / sizeof(N))
            NEB_throwOutOfMemory("neb-elementarray", 110);
        mpElements = new (std::nothrow) N[static_cast<std::size_t>(n)];
        if (mpElements == nullptr)
            NEB_throwOutOfMemory("neb-elementarray", 110);
    }

    // Destroys the values still living in the nodes, last node first.
    ~NEB_ElementArray() {
        for (long i = mCount - 1; i >= 0; --i) {
            mpElements[i].destroy();
            mpElements[i].unpoison();
        }
        delete[] mpElements;
    }

    NEB_ElementArray(const NEB_ElementArray&) = delete;
    NEB_ElementArray& operator=(const NEB_ElementArray&) = delete;

    NEB_ElementArray* mpNext;
    long mCount;
    long mUsed;
    N* mpElements;
};

#endif
