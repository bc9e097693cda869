// The iterator handle that takes no lock: a walk is safe only while nobody
// else changes the collection, and a change is reported by the body's
// modification check.
//
//     NEB_UnsafeCollectionIterator<NEB_CString> it(list, true);
//     while (it.next())
//         use(it.valueRef());
#ifndef NEB_UNSAFECOLLECTIONITERATOR_H
#define NEB_UNSAFECOLLECTIONITERATOR_H

#include "neb-collectioniterator.h"

template <class T> class NEB_Collection;

template <class T> class NEB_UnsafeCollectionIterator : public NEB_CollectionIterator<T> {
public:
    // Before the first element (forward) or past the last. A collection that
    // yields no body: NEB_NullPointerException (neb-onlypointer, 118).
    NEB_UnsafeCollectionIterator(const NEB_Collection<T>& collection, bool forward) {
        this->mBody = collection.createIterator();
        this->mBody->reset(forward);
    }
    ~NEB_UnsafeCollectionIterator() noexcept(false) override {}
};

#endif
