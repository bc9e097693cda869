// The base of every collection: a monitor (its users lock it around a series
// of operations; no operation here locks it) with the node pool from which
// every element node of the collection is taken. It implements once, on the
// virtual interface, what needs no knowledge of the layout: contains,
// containsAll, equals, assign, addElement, isEmpty and removeAll.
//
// Collections store copies of their elements. An iterator's value hands out
// a copy; get, first, last and an iterator's valueRef hand out references
// into the node. Element equality is the element type's operator==, ordering
// its operator<, through the function objects below.
#ifndef NEB_COLLECTION_H
#define NEB_COLLECTION_H

#include <cstdint>

#include "neb-allocator.h"
#include "neb-element.h"
#include "neb-monitor.h"
#include "neb-onlypointer.h"
#include "neb-unsafecollectioniterator.h"

// Element equality of lists and vectors: T's operator==.
template <class T> struct NEB_ValEquality {
    bool operator()(const T& stored, const T& x) const { return stored == x; }
};

// The hash of string keys: the key's own hash.
template <class K> struct NEB_ValHash {
    std::uint64_t operator()(const K& key) const { return key.hash(); }
};

// Ordering of the sortable collection: T's operator<.
template <class T> struct NEB_ValCompare {
    bool operator()(const T& left, const T& right) const { return left < right; }
};

template <class T, class Walk = NEB_UnsafeCollectionIterator<T>> class NEB_CollectionCopy;

template <class T> class NEB_Collection : public NEB_Monitor {
public:
    typedef T ElementType;

    NEB_Collection(const NEB_Collection&) = delete;
    // Through assign; assigning a collection to itself changes nothing.
    NEB_Collection& operator=(const NEB_Collection& other) {
        assign(other);
        return *this;
    }
    // Releases the pool (every value still built), then the monitor.
    ~NEB_Collection() override {}

    virtual void add(const T& x) = 0;
    virtual const T& get(long index) const = 0;
    virtual T& get(long index) = 0;
    // Copies of other's elements in other's order, through add. A failure
    // while copying leaves this collection empty and goes on; other is not
    // touched. Assigning a collection to itself changes nothing.
    //
    // other may show this collection under another name (a sortable
    // collection over it): clearing would empty it, and each add would
    // lengthen the walk over it. So its elements are copied aside first.
    virtual void assign(const NEB_Collection& other) {
        if (&other == this)
            return;
        try {
            NEB_CollectionCopy<T> copy(other);
            clear();
            mAllocator.reserve(copy.size());
            for (const NEB_Element<T>* node = copy.first(); node != nullptr; node = node->mpNext)
                add(node->value());
        } catch (...) {
            clear();
            throw;
        }
    }
    virtual long size() const = 0;
    virtual void clear() = 0;
    virtual bool contains(const T& x) const { return indexOf(x) != -1; }
    // Every element of other is contained here.
    virtual bool containsAll(const NEB_Collection& other) const {
        NEB_UnsafeCollectionIterator<T> it(other, true);
        while (it.next()) {
            if (!contains(it.value()))
                return false;
        }
        return true;
    }
    // Each contains every element of the other: order and multiplicity do
    // not count.
    virtual bool equals(const NEB_Collection& other) const {
        if (!containsAll(other))
            return false;
        return other.containsAll(*this);
    }
    virtual const T& first() const = 0;
    virtual T& first() = 0;
    // The index of the first element equal to x, -1 when there is none.
    virtual long indexOf(const T& x) const = 0;
    // add(x); true also when a set replaced an equal element.
    virtual bool addElement(const T& x) {
        add(x);
        return true;
    }
    virtual void insertAt(long index, const T& x) = 0;
    virtual bool isEmpty() const { return size() == 0; }
    virtual const T& last() const = 0;
    virtual T& last() = 0;
    virtual bool remove(const T& x) = 0;
    virtual void removeAll() { clear(); }
    virtual T removeAt(long index) = 0;
    // A new iterator body, before the first element and not started; the
    // handles reset it to their direction. The base has none to give.
    virtual NEB_OnlyPointer<NEB_CollectionIterator<T>> createIterator() const {
        return NEB_OnlyPointer<NEB_CollectionIterator<T>>();
    }

    // The pool, for inspection.
    const NEB_Allocator<NEB_Element<T>>& getAllocator() const { return mAllocator; }

protected:
    explicit NEB_Collection(unsigned long granularity) : NEB_Monitor(), mAllocator(granularity) {}

    NEB_Allocator<NEB_Element<T>> mAllocator;
};

// Copies of a collection's elements in the order of a forward walk, each in
// a node of the copy's own pool; they go with the copy. What a collection
// takes before it changes itself from another collection that may show it.
// Walk is the iterator that walks the source: a locked one holds the
// source's monitor while it is copied.
template <class T, class Walk> class NEB_CollectionCopy {
public:
    typedef NEB_Element<T> Node;

    // A failure (the walk, a copy, the pool) passes on; the copy is then gone.
    explicit NEB_CollectionCopy(const NEB_Collection<T>& source)
        : mPool(2 * sizeof(Node)), mpFirst(nullptr), mpLast(nullptr), mSize(0) {
        mPool.reserve(source.size());
        Walk it(source, true);
        while (it.next())
            append(it.valueRef());
    }
    NEB_CollectionCopy(const NEB_CollectionCopy&) = delete;
    NEB_CollectionCopy& operator=(const NEB_CollectionCopy&) = delete;

    // The first node (null when empty); each links to the next by mpNext.
    const Node* first() const { return mpFirst; }
    long size() const { return mSize; }

private:
    void append(const T& x) {
        mPool.reserve(1);
        Node* node = mPool.allocate();
        // A failed copy leaves the node without a value; it goes with the pool.
        node->store(x);
        node->mpNext = nullptr;
        if (mpLast == nullptr)
            mpFirst = node;
        else
            mpLast->mpNext = node;
        mpLast = node;
        ++mSize;
    }

    NEB_Allocator<Node> mPool;
    Node* mpFirst;
    Node* mpLast;
    long mSize;
};

#endif
