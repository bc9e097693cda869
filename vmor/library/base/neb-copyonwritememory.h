// Storage of the byte and wide strings: a pointer into a heap block that
// copies of a string share. A copy costs one atomic increment of the block's
// share count; a holder that writes into a shared block takes a private copy
// first, so a change never shows through another string; the last holder to
// let go frees the block.
//
// Block layout: a header (share count, capacity in bytes, the block mutex),
// then the character area, then room for one terminating character. Every
// write leaves the text terminated there, so that reading a string, also
// through a constant reference on several threads, never writes the block.
// The share count is the number
// of holders beyond the first (0: private). It is atomic: sharing increments
// it, releasing decrements it with a compare-and-swap loop, so two holders
// letting go at once can never both see themselves as the last.
#ifndef NEB_COPYONWRITEMEMORY_H
#define NEB_COPYONWRITEMEMORY_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "neb-nonrecursivemutex.h"

class NEB_CopyOnWriteMemory {
public:
    NEB_CopyOnWriteMemory(const NEB_CopyOnWriteMemory& other) noexcept : mpData(other.mpData) {
        header()->mShareCount.fetch_add(1, std::memory_order_relaxed);
    }
    // Copying a string to itself changes nothing.
    NEB_CopyOnWriteMemory& operator=(const NEB_CopyOnWriteMemory& other) noexcept {
        if (mpData != other.mpData) {
            other.header()->mShareCount.fetch_add(1, std::memory_order_relaxed);
            releaseBlock(mpData);
            mpData = other.mpData;
        }
        return *this;
    }
    ~NEB_CopyOnWriteMemory() { releaseBlock(mpData); }

protected:
    struct Header {
        std::atomic<std::uint64_t> mShareCount;
        std::uint64_t mCapacity;
        NEB_NonRecursiveMutex mMutex;
    };
    // The character area starts here, aligned for every character type.
    static constexpr std::size_t kHeaderSize = (sizeof(Header) + 15) & ~std::size_t(15);
    // Behind the character area: room for the terminator of the widest
    // character type, also when the text fills the whole area.
    static constexpr std::size_t kTerminatorRoom = sizeof(wchar_t);

    // A block whose release waits until the caller has read what it needs from
    // it (an argument may point into the string's own block).
    class Retired {
    public:
        Retired() = default;
        Retired(const Retired&) = delete;
        Retired& operator=(const Retired&) = delete;
        ~Retired() {
            if (mpArea) {
                releaseBlock(mpArea);
            }
        }
        char* mpArea = nullptr;
    };

    // A new private block of the given capacity in bytes.
    explicit NEB_CopyOnWriteMemory(std::size_t capacity) : mpData(newBlock(capacity)) {}

    Header* header() const { return reinterpret_cast<Header*>(mpData - kHeaderSize); }
    std::size_t capacityBytes() const { return header()->mCapacity; }
    bool isShared() const { return header()->mShareCount.load(std::memory_order_acquire) != 0; }

    // Makes the block private and at least `required` bytes large, growing it
    // to `grownCapacity` bytes when it is too small; the first `usedBytes`
    // bytes are kept. A block that must be let go is handed to `retired`.
    void prepareForWrite(std::size_t required, std::size_t grownCapacity, std::size_t usedBytes,
                         Retired& retired) {
        if (required > header()->mCapacity) {
            moveTo(grownCapacity, usedBytes, retired);
        } else if (isShared()) {
            moveTo(header()->mCapacity, usedBytes, retired);
        }
    }
    void prepareForWrite(std::size_t required, std::size_t grownCapacity, std::size_t usedBytes) {
        Retired retired;
        prepareForWrite(required, grownCapacity, usedBytes, retired);
    }
    // Truncation: a shared block is replaced by a private one of `capacity`
    // bytes holding the first `usedBytes` bytes; a private block stays.
    void makePrivate(std::size_t capacity, std::size_t usedBytes);

    // Growth rules; each refuses a sum that would not fit the size type.
    // cap + max(added, min(cap, ceiling))
    static std::size_t grow(std::size_t cap, std::size_t added, std::size_t ceiling);
    // a + b, refused when it wraps
    static std::size_t checkedAdd(std::size_t a, std::size_t b);
    // a * b, refused when it wraps
    static std::size_t checkedMul(std::size_t a, std::size_t b);

    static char* newBlock(std::size_t capacity);
    static void releaseBlock(char* area) noexcept;

    // The character area of the block; never null.
    mutable char* mpData;

private:
    friend struct NEB_CopyOnWriteMemoryProbe;
    void moveTo(std::size_t capacity, std::size_t usedBytes, Retired& retired);
};

#endif
