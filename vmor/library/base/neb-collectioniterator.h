// The iterator of every collection, both the interface and the handle that a
// caller holds. A body is the concrete iterator of one collection class (made
// by its createIterator); a handle owns one body and forwards every call to
// it. Stepping a handle without a body reports neb-onlypointer line 126, any
// other call line 118.
//
// Bodies fail fast: from its first step a body expects the collection's
// modification count it took then, and a change made elsewhere makes its next
// call throw. Its own remove keeps it valid.
#ifndef NEB_COLLECTIONITERATOR_H
#define NEB_COLLECTIONITERATOR_H

#include "neb-onlypointer.h"

template <class T> class NEB_CollectionIterator {
public:
    NEB_CollectionIterator() : mBody(), mExpectedModCount(0) {}
    NEB_CollectionIterator(const NEB_CollectionIterator&) = delete;
    NEB_CollectionIterator& operator=(const NEB_CollectionIterator&) = delete;
    // Deletes the body under the destructor-exception policy.
    virtual ~NEB_CollectionIterator() noexcept(false) {}

    // A copy of the current element.
    virtual T value() const { return mBody->value(); }
    // The current element where the collection stores it.
    virtual T& valueRef() { return mBody->valueRef(); }
    // True while the iterator stands on an element after the step.
    virtual bool next() { return (*mBody).next(); }
    virtual bool moveNext() { return next(); }
    virtual bool previous() { return (*mBody).previous(); }
    // Removes the current element; the iterator then stands on the element
    // before it, so next() yields the one that followed it.
    virtual void remove() { mBody->remove(); }
    // Before the first element (forward) or past the last, not started.
    virtual void reset(bool forward) { mBody->reset(forward); }
    virtual bool isValid() const { return mBody->isValid(); }

protected:
    NEB_OnlyPointer<NEB_CollectionIterator<T>> mBody;
    long mExpectedModCount;
};

#endif
