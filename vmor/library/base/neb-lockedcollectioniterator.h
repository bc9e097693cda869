// The one way to hold a collection still while walking it: an iterator handle
// that also owns a guard, which locks the collection's monitor when it is made
// and unlocks it when it dies. Another thread that makes a locked iterator
// over the same collection (or takes its monitor otherwise) waits until every
// hold is released; the holding thread may take it again (the monitor is
// recursive) and may change the collection meanwhile, under the usual
// fail-fast rules.
//
// The monitor is locked before the body is made and released before the body
// is deleted.
#ifndef NEB_LOCKEDCOLLECTIONITERATOR_H
#define NEB_LOCKEDCOLLECTIONITERATOR_H

#include "neb-collection.h"
#include "neb-newobject.h"

// Holds one lock on a collection's monitor for its lifetime.
template <class T> class NEB_CollectionIteratorGuard {
public:
    explicit NEB_CollectionIteratorGuard(const NEB_Collection<T>& collection)
        : mpCollection(const_cast<NEB_Collection<T>*>(&collection)) {
        mpCollection->lock();
    }
    NEB_CollectionIteratorGuard(const NEB_CollectionIteratorGuard&) = delete;
    NEB_CollectionIteratorGuard& operator=(const NEB_CollectionIteratorGuard&) = delete;
    // A failing unlock goes to whoever deletes the guard.
    virtual ~NEB_CollectionIteratorGuard() noexcept(false) { mpCollection->unlock(); }

private:
    NEB_Collection<T>* mpCollection;
};

template <class T> class NEB_LockedCollectionIterator : public NEB_CollectionIterator<T> {
public:
    // Locks the collection, then takes a body from it, before the first
    // element (forward) or past the last. Whatever fails after the lock was
    // taken unlocks it again before the exception leaves.
    NEB_LockedCollectionIterator(const NEB_Collection<T>& collection, bool forward) {
        mGuard.set(NEB_newObject<NEB_CollectionIteratorGuard<T>>("neb-lockedcollectioniterator",
                                                                 102, collection));
        this->mBody = collection.createIterator();
        this->mBody->reset(forward);
    }
    // The guard goes first (unlock), then the body.
    ~NEB_LockedCollectionIterator() noexcept(false) override {}

private:
    NEB_OnlyPointer<NEB_CollectionIteratorGuard<T>> mGuard;
};

#endif
