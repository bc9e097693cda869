// The single-owner pointer of the collection framework: it deletes its body
// when a new one is set or when it dies, and refuses to hand out a body it
// does not have. Iterator handles own their bodies in one, a locked iterator
// its guard, and every createIterator returns its new body in one.
//
// Ownership only moves (move construction and assignment, set, release), so a
// body is never owned twice nor deleted twice.
//
// Deleting a body may throw: a NEB_Exception leaving the body's destructor is
// written to the default trace (message, then stack) when APPLICATION_MIN
// tracing is on, and the destructor-exception policy decides whether it goes
// on. The destructor and set can therefore end with an exception.
#ifndef NEB_ONLYPOINTER_H
#define NEB_ONLYPOINTER_H

#include "neb-exception.h"
#include "neb-exceptionindestructorhandler.h"

template <class T> class NEB_OnlyPointer {
public:
    explicit NEB_OnlyPointer(T* pBody = nullptr) noexcept : mpBody(pBody) {}
    NEB_OnlyPointer(NEB_OnlyPointer&& other) noexcept : mpBody(other.release()) {}
    // Takes over the body of an owning pointer to a derived class.
    template <class U>
    NEB_OnlyPointer(NEB_OnlyPointer<U>&& other) noexcept : mpBody(other.release()) {}
    NEB_OnlyPointer(const NEB_OnlyPointer&) = delete;
    NEB_OnlyPointer& operator=(const NEB_OnlyPointer&) = delete;

    ~NEB_OnlyPointer() noexcept(false) {
        if (mpBody != nullptr) {
            T* body = mpBody;
            mpBody = nullptr;
            deleteBody(body, 68, 69);
        }
    }

    // Transfer: takes the other's body (the other is left empty) through set;
    // from itself nothing happens.
    NEB_OnlyPointer& operator=(NEB_OnlyPointer&& other) {
        if (&other != this)
            set(other.release());
        return *this;
    }

    // Owns pBody from now on and deletes the old body. Setting the body that
    // is already owned raises NEB_IllegalStateException and changes nothing.
    NEB_OnlyPointer& set(T* pBody) {
        if (mpBody == nullptr) {
            mpBody = pBody;
            return *this;
        }
        if (pBody == mpBody)
            NEB_throwIllegalState(L"pBody == mpBody", "neb-onlypointer", 84);
        T* old = mpBody;
        mpBody = pBody;
        deleteBody(old, 91, 92);
        return *this;
    }

    // Every call on the body but a step goes through here.
    T* operator->() const {
        if (mpBody == nullptr)
            NEB_throwNullPointer("neb-onlypointer", 118);
        return mpBody;
    }
    // Steps (next, previous) go through here.
    T& operator*() const {
        if (mpBody == nullptr)
            NEB_throwNullPointer("neb-onlypointer", 126);
        return *mpBody;
    }
    T* get() const noexcept { return mpBody; }
    // Hands the body out without deleting it; the owning pointer is empty.
    T* release() noexcept {
        T* body = mpBody;
        mpBody = nullptr;
        return body;
    }

private:
    static void deleteBody(T* body, int messageLine, int stackLine) {
        NEB_ExceptionInDestructorHandler::release("neb-onlypointer", messageLine, stackLine,
                                                  [body] { delete body; });
    }

    T* mpBody;
};

#endif
