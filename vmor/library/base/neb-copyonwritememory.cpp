#include "neb-copyonwritememory.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "neb-exception.h"

namespace {
const char kSource[] = "neb-copyonwritememory";
const std::size_t kMaxSize = std::numeric_limits<std::size_t>::max();
} // namespace

char* NEB_CopyOnWriteMemory::newBlock(std::size_t capacity) {
    // Header, character area and the terminator's room behind it; a capacity
    // whose block size would wrap is one that no heap can give.
    if (capacity > kMaxSize - kHeaderSize - kTerminatorRoom) {
        NEB_throwOutOfMemory(kSource, 148);
    }
    void* block = std::malloc(kHeaderSize + capacity + kTerminatorRoom);
    if (block == nullptr) {
        NEB_throwOutOfMemory(kSource, 148);
    }
    Header* h = static_cast<Header*>(block);
    new (&h->mShareCount) std::atomic<std::uint64_t>(0);
    h->mCapacity = capacity;
    new (&h->mMutex) NEB_NonRecursiveMutex();
    return static_cast<char*>(block) + kHeaderSize;
}

void NEB_CopyOnWriteMemory::releaseBlock(char* area) noexcept {
    Header* h = reinterpret_cast<Header*>(area - kHeaderSize);
    std::uint64_t count = h->mShareCount.load(std::memory_order_acquire);
    while (count > 0) {
        if (h->mShareCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                                 std::memory_order_acquire)) {
            return;
        }
    }
    // The last holder: nobody else can reach the block any more.
    try {
        h->mMutex.~NEB_NonRecursiveMutex();
    } catch (...) {
        // A block mutex that cannot be destroyed keeps its block.
        return;
    }
    std::free(h);
}

void NEB_CopyOnWriteMemory::moveTo(std::size_t capacity, std::size_t usedBytes, Retired& retired) {
    if (capacity < header()->mCapacity) {
        NEB_throwIllegalAccess(kSource, 186);
    }
    char* area = newBlock(capacity);
    if (usedBytes > 0) {
        std::memcpy(area, mpData, usedBytes);
    }
    // The caller may still read from the old block (an argument pointing into
    // it), so it is let go only when the caller is done.
    retired.mpArea = mpData;
    mpData = area;
}

void NEB_CopyOnWriteMemory::makePrivate(std::size_t capacity, std::size_t usedBytes) {
    if (!isShared()) {
        return;
    }
    char* area = newBlock(capacity);
    std::memcpy(area, mpData, usedBytes < capacity ? usedBytes : capacity);
    releaseBlock(mpData);
    mpData = area;
}

std::size_t NEB_CopyOnWriteMemory::checkedAdd(std::size_t a, std::size_t b) {
    if (a > kMaxSize - b) {
        NEB_throwIllegalAccess(kSource, 186);
    }
    return a + b;
}

std::size_t NEB_CopyOnWriteMemory::checkedMul(std::size_t a, std::size_t b) {
    if (b != 0 && a > kMaxSize / b) {
        NEB_throwIllegalAccess(kSource, 186);
    }
    return a * b;
}

std::size_t NEB_CopyOnWriteMemory::grow(std::size_t cap, std::size_t added, std::size_t ceiling) {
    std::size_t step = cap < ceiling ? cap : ceiling;
    return checkedAdd(cap, added > step ? added : step);
}
