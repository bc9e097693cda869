/*
 * Replaces the global operator new and delete forms with malloc and free. The throwing forms only
 * fail when malloc does. The nothrow forms share an atomic countdown that failNth sets, and the
 * call that takes it from 1 to 0 gets null.
 */
#include "failing-allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replaced functions are malloc and free underneath, which the compiler
// cannot see once it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<int> sCountdown{0};

void* obtain(std::size_t size) {
    // A zero size becomes 1, because malloc(0) may return null, and that null would be read as a
    // failure.
    return std::malloc(size != 0 ? size : 1);
}

void* obtainOrThrow(std::size_t size) {
    void* block = obtain(size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* obtainUnlessFailing(std::size_t size) noexcept {
    int left = sCountdown.load();
    // Decrements only while the count is positive. A failed exchange reloads left, so each
    // concurrent caller takes a distinct value and only one of them sees 1. For example, after
    // failNth(2) the first call sees 2 and succeeds, the second sees 1 and gets null, and later
    // calls see 0 and leave it alone.
    while (left > 0 && !sCountdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1)
        return nullptr;
    return obtain(size);
}

} // namespace

// A value of 0 or less disables failing.
void failing_allocation::failNth(int n) {
    sCountdown.store(n);
}

void* operator new(std::size_t size) {
    return obtainOrThrow(size);
}
void* operator new[](std::size_t size) {
    return obtainOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return obtainUnlessFailing(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return obtainUnlessFailing(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
