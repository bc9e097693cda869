// A list that keeps its elements ordered by C (T's operator<), ascending or
// descending, by inserting every new element at its place: in a collection
// that is in order, ascending puts a new element after those equal to it,
// descending before them. insertAt places an element where it is told,
// unsorted, except at the end: insertAt(size()) appends through the virtual
// add, which sorts it in.
//
// It can work on a target collection it does not own instead of on itself:
// add, assign, sort, size, clear, insertAt, remove, removeAt and iteration
// then go to the target, while get, first, last, indexOf and isEmpty read the
// own list, which stays empty. Directory-tree removal sorts its directories
// descending this way, so that each comes before the one that contains it.
//
// add walks the collection it inserts into under a locked iterator; assign
// holds the source's monitor while it copies the source, and merges the copy
// afterwards (each add then takes the destination's). sort is an insertion
// sort, quadratic, and not atomic towards other threads.
#ifndef NEB_SORTABLECOLLECTION_H
#define NEB_SORTABLECOLLECTION_H

#include "neb-listbase.h"
#include "neb-lockedcollectioniterator.h"
#include "neb-newobject.h"

template <class T, class L = NEB_List<T>, class C = NEB_ValCompare<T>>
class NEB_SortableCollection : public L {
public:
    explicit NEB_SortableCollection(NEB_Collection<T>* target = nullptr, int descending = 0)
        : L(), mDescending(descending), mpTarget(target) {}
    NEB_SortableCollection(const NEB_SortableCollection&) = delete;
    NEB_SortableCollection& operator=(const NEB_SortableCollection&) = delete;
    // The target is left alone.
    ~NEB_SortableCollection() override {}

    // Sorted insertion into the target, or into the own list.
    void add(const T& x) override {
        NEB_Collection<T>& into = destination();
        NEB_OnlyPointer<NEB_LockedCollectionIterator<T>> it(
            NEB_newObject<NEB_LockedCollectionIterator<T>>("neb-sortablecollection", 88, into,
                                                           true));
        long count = 0;
        while ((*it).next()) {
            if (mDescending == 0 ? C()(x, it->valueRef()) : !C()(x, it->valueRef()))
                break;
            ++count;
        }
        if (count == size()) {
            if (mpTarget != nullptr)
                mpTarget->add(x);
            else
                L::add(x);
        } else {
            if (mpTarget != nullptr)
                mpTarget->insertAt(count, x);
            else
                L::insertAt(count, x);
        }
    }
    // Merges copies of other's elements in, in other's order; the elements
    // already held stay. other is copied first, under its monitor, and the
    // copy merged: other may show the collection this one inserts into (be
    // it, its target, or another sortable collection over either), and a
    // walk over it would then never end. A failure stops the merge; what was
    // added so far stays.
    void assign(const NEB_Collection<T>& other) override {
        const NEB_CollectionCopy<T, NEB_LockedCollectionIterator<T>> copy(other);
        for (const NEB_Element<T>* node = copy.first(); node != nullptr; node = node->mpNext)
            add(node->value());
    }
    long size() const override { return mpTarget != nullptr ? mpTarget->size() : L::size(); }
    void clear() override {
        if (mpTarget != nullptr)
            mpTarget->clear();
        else
            L::clear();
    }
    void insertAt(long index, const T& x) override {
        if (mpTarget != nullptr)
            mpTarget->insertAt(index, x);
        else
            L::insertAt(index, x);
    }
    bool remove(const T& x) override {
        return mpTarget != nullptr ? mpTarget->remove(x) : L::remove(x);
    }
    T removeAt(long index) override {
        return mpTarget != nullptr ? mpTarget->removeAt(index) : L::removeAt(index);
    }
    // Over the target: an unsafe handle on it serves as the body.
    NEB_OnlyPointer<NEB_CollectionIterator<T>> createIterator() const override {
        if (mpTarget == nullptr)
            return L::createIterator();
        return NEB_OnlyPointer<NEB_CollectionIterator<T>>(
            NEB_newObject<NEB_UnsafeCollectionIterator<T>>("neb-sortablecollection", 131, *mpTarget,
                                                           true));
    }

    // Puts the elements in order: copies them to a temporary list, clears,
    // and adds each back. A failure while adding back appends the elements
    // not yet added back, unsorted, and goes on: nothing is lost.
    virtual void sort() {
        NEB_List<T> copy;
        copy.NEB_Collection<T>::assign(destination());
        clear();
        NEB_LockedCollectionIterator<T> it(copy, true);
        try {
            while (it.next())
                add(it.valueRef());
        } catch (...) {
            appendRest(it);
            throw;
        }
    }

    NEB_Collection<T>* getTarget() const { return mpTarget; }
    bool isDescending() const { return mDescending != 0; }

private:
    NEB_Collection<T>& destination() {
        return mpTarget != nullptr ? *mpTarget : static_cast<NEB_Collection<T>&>(*this);
    }
    // From the element the iterator stands on to the end, each appended as
    // it is; one that cannot be appended is skipped.
    void appendRest(NEB_LockedCollectionIterator<T>& it) noexcept {
        try {
            do {
                try {
                    if (mpTarget != nullptr)
                        mpTarget->add(it.valueRef());
                    else
                        L::add(it.valueRef());
                } catch (...) {
                }
            } while (it.next());
        } catch (...) {
        }
    }

    int mDescending;
    NEB_Collection<T>* mpTarget;
};

#endif
