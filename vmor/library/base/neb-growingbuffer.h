// A byte buffer for output of unknown size: it doubles with realloc, so
// gathering n bytes costs time in proportion to n, and a large buffer grows
// in place without its bytes being copied again or its pages touched anew.
// Bytes can be written straight into its spare room.
#ifndef NEB_GROWINGBUFFER_H
#define NEB_GROWINGBUFFER_H

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "neb-exception.h"

class NEB_GrowingBuffer {
public:
    NEB_GrowingBuffer() : mpData(nullptr), mSize(0), mCapacity(0) {}
    ~NEB_GrowingBuffer() { std::free(mpData); }
    NEB_GrowingBuffer(const NEB_GrowingBuffer&) = delete;
    NEB_GrowingBuffer& operator=(const NEB_GrowingBuffer&) = delete;

    const char* data() const { return mpData; }
    size_t size() const { return mSize; }

    // Room for at least n more bytes behind the content; commit says how
    // many of them were written. NEB_OutOfMemoryException when there is none.
    char* spare(size_t n) {
        if (mCapacity - mSize < n) {
            size_t capacity = mCapacity < 4096 ? 4096 : mCapacity;
            while (capacity - mSize < n) {
                if (capacity > static_cast<size_t>(-1) / 2)
                    NEB_throwOutOfMemory("neb-growingbuffer", __LINE__);
                capacity *= 2;
            }
            char* grown = static_cast<char*>(std::realloc(mpData, capacity));
            if (grown == nullptr)
                NEB_throwOutOfMemory("neb-growingbuffer", __LINE__);
            mpData = grown;
            mCapacity = capacity;
        }
        return mpData + mSize;
    }
    void commit(size_t n) { mSize += n; }
    void append(const char* bytes, size_t n) {
        if (n == 0)
            return;
        std::memcpy(spare(n), bytes, n);
        commit(n);
    }
    // Drops the first n bytes.
    void consume(size_t n) {
        std::memmove(mpData, mpData + n, mSize - n);
        mSize -= n;
    }
    void clear() { mSize = 0; }

private:
    char* mpData;
    size_t mSize;
    size_t mCapacity;
};

#endif
