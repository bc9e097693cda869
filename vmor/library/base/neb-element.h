// The node of every collection: next and previous links, room for one value
// and a flag that says whether a value lives there. Values are built when
// first stored or read (a list's end sentinel and a vector's spare slots never
// get one unless they are read) and destroyed when the node goes back to its
// pool.
//
// Under the address sanitizer the room of a node without a value is poisoned,
// so a reference kept into a removed element is reported where it is used.
#ifndef NEB_ELEMENT_H
#define NEB_ELEMENT_H

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define NEB_ELEMENT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NEB_ELEMENT_ASAN 1
#endif
#endif

#ifdef NEB_ELEMENT_ASAN
#include <sanitizer/asan_interface.h>
#define NEB_POISON_REGION(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define NEB_UNPOISON_REGION(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define NEB_POISON_REGION(address, size) ((void)(address), (void)(size))
#define NEB_UNPOISON_REGION(address, size) ((void)(address), (void)(size))
#endif

template <class T> class NEB_Element {
public:
    NEB_Element() noexcept : mpNext(nullptr), mpPrevious(nullptr), mConstructed(false) {
        NEB_POISON_REGION(mValue, sizeof(mValue));
    }
    NEB_Element(const NEB_Element&) = delete;
    NEB_Element& operator=(const NEB_Element&) = delete;

    bool isConstructed() const { return mConstructed; }

    // The value; a node without one gets a default-built value first.
    T& value() {
        if (!mConstructed)
            build();
        return *pointer();
    }
    const T& value() const { return const_cast<NEB_Element*>(this)->value(); }

    // Assigns x to the value, or copy-builds it when there is none. The flag
    // is set only once the copy is built: a failed copy leaves no value.
    void store(const T& x) {
        if (mConstructed) {
            *pointer() = x;
            return;
        }
        NEB_UNPOISON_REGION(mValue, sizeof(mValue));
        try {
            new (mValue) T(x);
        } catch (...) {
            NEB_POISON_REGION(mValue, sizeof(mValue));
            throw;
        }
        mConstructed = true;
    }

    // Clears the flag first, then runs the value's destructor.
    void destroy() {
        if (!mConstructed)
            return;
        mConstructed = false;
        pointer()->~T();
        NEB_POISON_REGION(mValue, sizeof(mValue));
    }

    // Lets the memory go back to the heap unpoisoned; the node holds no value.
    void unpoison() { NEB_UNPOISON_REGION(mValue, sizeof(mValue)); }

    NEB_Element* mpNext;
    NEB_Element* mpPrevious;

private:
    void build() {
        NEB_UNPOISON_REGION(mValue, sizeof(mValue));
        try {
            new (mValue) T();
        } catch (...) {
            NEB_POISON_REGION(mValue, sizeof(mValue));
            throw;
        }
        mConstructed = true;
    }
    T* pointer() { return std::launder(reinterpret_cast<T*>(mValue)); }

    alignas(T) unsigned char mValue[sizeof(T)];
    bool mConstructed;
};

#endif
