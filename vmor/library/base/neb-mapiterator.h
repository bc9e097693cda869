// The handles through which a map is walked. A NEB_MapIterator owns a body
// made by the map's createIterator and forwards every call to it; stepping a
// handle without a body reports neb-onlypointer line 126, any other call line
// 118. NEB_UnsafeMapIterator binds itself to a map when it is built.
//
// None of them locks anything: whoever shares a map between threads holds its
// monitor for the whole walk, for instance with a NEB_MapIteratorGuard.
//
//     NEB_UnsafeMapIterator<NEB_CString, unsigned int> it(modes, true);
//     while (it.next())
//         use(it.key(), it.value());
#ifndef NEB_MAPITERATOR_H
#define NEB_MAPITERATOR_H

#include <utility>

#include "neb-onlypointer.h"

template <class K, class V, class H> class NEB_Map;

template <class K, class V, class H> class NEB_MapIterator {
public:
    NEB_MapIterator() : mExpectedModCount(0), mBody() {}
    NEB_MapIterator(const NEB_MapIterator&) = delete;
    NEB_MapIterator& operator=(const NEB_MapIterator&) = delete;
    // Deletes the body under the destructor-exception policy.
    virtual ~NEB_MapIterator() noexcept(false) {}

    // A copy of the current value.
    virtual V value() const { return mBody->value(); }
    // The current value inside its entry: writing through it changes the
    // map's value in place.
    virtual V& valueRef() { return mBody->valueRef(); }
    // A copy of the current key.
    virtual K key() const { return mBody->key(); }
    // True while the iterator stands on an entry after the step.
    virtual bool next() { return (*mBody).next(); }
    virtual bool moveNext() { return next(); }
    virtual bool previous() { return (*mBody).previous(); }
    // Removes the current entry; the walk goes on with the one that followed.
    virtual void remove() { mBody->remove(); }
    // Before the first entry (forward) or past the last, unrestricted.
    virtual void reset(bool forward) { mBody->reset(forward); }
    // Restricts the walk to the entries of key, before the first of them
    // (forward) or past the last.
    virtual void find(const K& key, bool forward) { mBody->find(key, forward); }
    virtual bool isValid() const { return mBody->isValid(); }

    // Attaches a body from a map's createIterator, deleting a previous one.
    void setBody(NEB_OnlyPointer<NEB_MapIterator>&& body) { mBody = std::move(body); }

protected:
    long mExpectedModCount;
    NEB_OnlyPointer<NEB_MapIterator> mBody;
};

template <class K, class V, class H> class NEB_UnsafeMapIterator : public NEB_MapIterator<K, V, H> {
public:
    // Before the first entry (forward) or past the last. A map that yields no
    // body: NEB_NullPointerException (neb-onlypointer, 118).
    NEB_UnsafeMapIterator(const NEB_Map<K, V, H>& map, bool forward) {
        this->mBody = map.createIterator();
        this->mBody->reset(forward);
    }
    ~NEB_UnsafeMapIterator() noexcept(false) override {}
};

// Holds one lock on a map's monitor for its lifetime.
template <class K, class V, class H> class NEB_MapIteratorGuard {
public:
    explicit NEB_MapIteratorGuard(const NEB_Map<K, V, H>& map)
        : mpMap(const_cast<NEB_Map<K, V, H>*>(&map)) {
        mpMap->lock();
    }
    NEB_MapIteratorGuard(const NEB_MapIteratorGuard&) = delete;
    NEB_MapIteratorGuard& operator=(const NEB_MapIteratorGuard&) = delete;
    virtual ~NEB_MapIteratorGuard() noexcept(false) { mpMap->unlock(); }

private:
    NEB_Map<K, V, H>* mpMap;
};

#endif
