// The node pool that every collection owns: nodes come in blocks sized to a
// granularity (two nodes' worth for lists and sets, 4096 bytes for vectors),
// nodes given back are handed out again first (the most recent first), and
// blocks are released only when the pool dies. One allocation per block, not
// per element; allocate and free are constant time and allocate nothing.
//
// The pool has no lock: it is used only through its collection.
#ifndef NEB_ALLOCATOR_H
#define NEB_ALLOCATOR_H

#include <cstddef>
#include <limits>

#include "neb-elementarray.h"
#include "neb-exception.h"
#include "neb-newobject.h"

template <class N> class NEB_Allocator {
public:
    typedef NEB_ElementArray<N> Block;

    explicit NEB_Allocator(unsigned long granularity)
        : mpFree(nullptr), mAvailable(0), mpFirstArray(nullptr), mpLastArray(nullptr),
          mpCurrentArray(nullptr), mGranularity(granularity) {}
    ~NEB_Allocator() {
        Block* block = mpFirstArray;
        while (block != nullptr) {
            Block* next = block->mpNext;
            delete block;
            block = next;
        }
    }
    NEB_Allocator(const NEB_Allocator&) = delete;
    NEB_Allocator& operator=(const NEB_Allocator&) = delete;

    // Afterwards at least n nodes are available. A missing count is rounded
    // up to fill the granularity unit it begins (a whole unit more when it
    // fills units exactly). A failure leaves the pool as it was.
    void reserve(long n) {
        if (n <= mAvailable)
            return;
        const unsigned long size = sizeof(N);
        unsigned long missing = static_cast<unsigned long>(n - mAvailable);
        if (mGranularity > size) {
            if (missing > static_cast<unsigned long>(-1) / size)
                NEB_throwOutOfMemory("neb-allocator", 168);
            missing += (mGranularity - (missing * size) % mGranularity) / size;
        }
        if (missing > static_cast<unsigned long>(std::numeric_limits<long>::max()))
            NEB_throwOutOfMemory("neb-allocator", 168);
        Block* block = NEB_newObject<Block>("neb-allocator", 168, static_cast<long>(missing));
        mAvailable += block->mCount;
        if (mpLastArray == nullptr) {
            mpFirstArray = block;
        } else {
            mpLastArray->mpNext = block;
        }
        mpLastArray = block;
        if (mpCurrentArray == nullptr)
            mpCurrentArray = block;
    }

    // A node, or null when none is available (callers reserve first).
    N* allocate() {
        if (mAvailable == 0)
            return nullptr;
        if (mpFree != nullptr) {
            N* node = mpFree;
            mpFree = node->mpNext;
            --mAvailable;
            return node;
        }
        if (mpCurrentArray == nullptr)
            NEB_throwIllegalState("neb-allocator", 209);
        N* node = &mpCurrentArray->mpElements[mpCurrentArray->mUsed++];
        if (mpCurrentArray->mUsed == mpCurrentArray->mCount)
            mpCurrentArray = mpCurrentArray->mpNext;
        --mAvailable;
        return node;
    }

    // Takes a node back, destroying its value. A value whose destructor
    // throws leaves the node out of the free list; it goes with its block.
    void free(N* node) {
        node->destroy();
        node->mpNext = mpFree;
        mpFree = node;
        ++mAvailable;
    }

    long getAvailable() const { return mAvailable; }
    unsigned long getGranularity() const { return mGranularity; }
    // The chain of blocks, oldest first (null while the pool is empty).
    const Block* getFirstArray() const { return mpFirstArray; }

private:
    N* mpFree;
    long mAvailable;
    Block* mpFirstArray;
    Block* mpLastArray;
    Block* mpCurrentArray;
    unsigned long mGranularity;
};

#endif
