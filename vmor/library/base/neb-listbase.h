// The doubly linked list of the collection framework. Nodes come from the
// list's own pool; an end sentinel (a node that never holds a value) stands
// before the first element, and the chain ends at null behind the last one.
//
// Only removals raise the modification count, so an iterator survives
// additions (an element added behind it is visited) and fails fast after a
// removal it did not make itself. The changed flag is set by every addition
// and removal; the array list reads it to know its index is stale.
//
// Elements are compared with E, the stored element on the left. Lists cannot
// be compared with each other: operator== always throws.
#ifndef NEB_LISTBASE_H
#define NEB_LISTBASE_H

#include "neb-collection.h"
#include "neb-newobject.h"

template <class T, class E = NEB_ValEquality<T>> class NEB_ListBase : public NEB_Collection<T> {
public:
    typedef NEB_Element<T> Node;
    class ListIterator;

    NEB_ListBase() : NEB_Collection<T>(2 * sizeof(Node)) { init(); }
    // Its own monitor, pool and nodes, then copies of other's elements in
    // order, appended with this class's add (a set copy does not compare).
    NEB_ListBase(const NEB_ListBase& other) : NEB_Collection<T>(2 * sizeof(Node)) {
        init();
        this->assign(other);
    }
    NEB_ListBase& operator=(const NEB_ListBase& other) {
        NEB_Collection<T>::operator=(other);
        return *this;
    }
    // The pool releases every value still built.
    ~NEB_ListBase() override {}

    // Appends a copy of x behind the last element.
    void add(const T& x) override {
        Node* node = placeCopy(x);
        node->mpNext = nullptr;
        if (mpFirst == mpEnd) {
            mpFirst = node;
            node->mpPrevious = mpEnd;
            mpEnd->mpNext = node;
        } else {
            mpLast->mpNext = node;
            node->mpPrevious = mpLast;
        }
        mpLast = node;
        ++mSize;
        mChanged = true;
    }
    const T& get(long index) const override {
        if (index < 0 || index >= mSize)
            NEB_throwIllegalAccess("neb-listbase", 647);
        return nodeAt(index)->value();
    }
    T& get(long index) override {
        if (index < 0 || index >= mSize)
            NEB_throwIllegalAccess("neb-listbase", 647);
        return nodeAt(index)->value();
    }
    long size() const override { return mSize; }
    // Removes every element; on an empty list nothing happens at all.
    void clear() override {
        if (mpFirst == mpEnd)
            return;
        Node* node = mpFirst;
        mSize = 0;
        mpEnd->mpNext = nullptr;
        mpFirst = mpLast = mpEnd;
        ++mModCount;
        mChanged = true;
        while (node != nullptr) {
            Node* next = node->mpNext;
            this->mAllocator.free(node);
            node = next;
        }
    }
    // The list's own get: an array list's first never touches its index.
    const T& first() const override { return NEB_ListBase::get(0); }
    T& first() override { return NEB_ListBase::get(0); }
    long indexOf(const T& x) const override {
        long index = 0;
        for (Node* node = firstNode(); node != nullptr; node = node->mpNext, ++index) {
            if (E()(node->value(), x))
                return index;
        }
        return -1;
    }
    // Inserts a copy of x before the element at index; at index size() it
    // appends through the virtual add. A negative index inserts at the head.
    void insertAt(long index, const T& x) override {
        if (index > mSize)
            NEB_throwIllegalAccess("neb-listbase", 488);
        if (index == mSize || mSize == 0) {
            add(x);
            return;
        }
        Node* located = nodeAt(index);
        Node* node = placeCopy(x);
        located->mpPrevious->mpNext = node;
        node->mpNext = located;
        node->mpPrevious = located->mpPrevious;
        located->mpPrevious = node;
        if (located == mpFirst)
            mpFirst = node;
        ++mSize;
        mChanged = true;
    }
    bool isEmpty() const override { return mpFirst == mpEnd; }
    const T& last() const override {
        if (mpLast == mpEnd)
            NEB_throwIllegalAccess("neb-listbase", 112);
        return mpLast->value();
    }
    T& last() override {
        if (mpLast == mpEnd)
            NEB_throwIllegalAccess("neb-listbase", 103);
        return mpLast->value();
    }
    // Removes the first element equal to x.
    bool remove(const T& x) override {
        for (Node* node = firstNode(); node != nullptr; node = node->mpNext) {
            if (E()(node->value(), x)) {
                ++mModCount;
                unlink(node);
                return true;
            }
        }
        return false;
    }
    // Copies the element aside before anything is unlinked, so a failing
    // copy leaves the list as it was.
    T removeAt(long index) override {
        if (index < 0 || index >= mSize)
            NEB_throwIllegalAccess("neb-listbase", 576);
        Node* node = nodeAt(index);
        T removed(node->value());
        ++mModCount;
        unlink(node);
        return removed;
    }
    NEB_OnlyPointer<NEB_CollectionIterator<T>> createIterator() const override {
        return NEB_OnlyPointer<NEB_CollectionIterator<T>>(
            NEB_newObject<ListIterator>("neb-listbase", 320, const_cast<NEB_ListBase*>(this)));
    }

    // Lists cannot be compared: always NEB_IllegalAccessException.
    bool operator==(const NEB_ListBase&) const { NEB_throwIllegalAccess("neb-listbase", 349); }

    long getModCount() const { return mModCount; }
    bool isChanged() const { return mChanged; }

    class ListIterator : public NEB_CollectionIterator<T> {
    public:
        explicit ListIterator(NEB_ListBase* list)
            : mpList(list), mpCurrent(list->mpEnd), mNotStarted(true) {}
        ~ListIterator() noexcept(false) override {}

        T value() const override { return current(196, 198, 200)->value(); }
        T& valueRef() override { return current(210, 212, 212)->value(); }
        bool next() override {
            start(228);
            if (mpCurrent != nullptr)
                mpCurrent = mpCurrent->mpNext;
            return mpCurrent != nullptr;
        }
        bool previous() override {
            start(246);
            if (mpCurrent == nullptr)
                mpCurrent = mpList->mpLast;
            else if (mpCurrent != mpList->mpEnd)
                mpCurrent = mpCurrent->mpPrevious;
            return mpCurrent != mpList->mpEnd;
        }
        // The iterator then stands on the removed element's predecessor (the
        // start when the first was removed) and stays valid.
        void remove() override {
            if (this->mExpectedModCount != mpList->mModCount)
                NEB_throwIllegalAccess("neb-listbase", 262);
            if (mpCurrent == mpList->mpEnd || mpCurrent == nullptr)
                NEB_throwIllegalState("neb-listbase", 266);
            Node* node = mpCurrent;
            mpCurrent = node->mpPrevious;
            ++mpList->mModCount;
            ++this->mExpectedModCount;
            mpList->unlink(node);
        }
        void reset(bool forward) override {
            mpCurrent = forward ? mpList->mpEnd : nullptr;
            mNotStarted = true;
        }
        bool isValid() const override {
            return mNotStarted || this->mExpectedModCount == mpList->mModCount;
        }

    private:
        // The first step takes the list's count; a count changed since then
        // fails at the given line.
        void start(int line) {
            if (mNotStarted) {
                this->mExpectedModCount = mpList->mModCount;
                mNotStarted = false;
            }
            if (this->mExpectedModCount != mpList->mModCount)
                NEB_throwIllegalAccess("neb-listbase", line);
        }
        // The count is compared even before the first step.
        Node* current(int changedLine, int beforeLine, int behindLine) const {
            if (this->mExpectedModCount != mpList->mModCount)
                NEB_throwIllegalAccess("neb-listbase", changedLine);
            if (mpCurrent == mpList->mpEnd)
                NEB_throwNullPointer("neb-listbase", beforeLine);
            if (mpCurrent == nullptr)
                NEB_throwNullPointer("neb-listbase", behindLine);
            return mpCurrent;
        }

        NEB_ListBase* mpList;
        Node* mpCurrent;
        bool mNotStarted;
    };

protected:
    // A new node from the pool with a copy of x in it. A failing copy gives
    // the node back and leaves the list as it was.
    Node* placeCopy(const T& x) {
        this->mAllocator.reserve(1);
        Node* node = this->mAllocator.allocate();
        if (node == nullptr)
            NEB_throwIllegalState("neb-allocator", 209);
        try {
            node->store(x);
        } catch (...) {
            this->mAllocator.free(node);
            throw;
        }
        return node;
    }
    Node* firstNode() const { return mpFirst == mpEnd ? nullptr : mpFirst; }
    // The node at index, walked from the nearer end; a negative index gives
    // the first node.
    Node* nodeAt(long index) const {
        Node* node;
        if (index > mSize / 2) {
            node = mpLast;
            for (long i = mSize - 1 - index; i > 0 && node != mpEnd; --i)
                node = node->mpPrevious;
        } else {
            node = mpFirst;
            for (long i = index; i > 0 && node != nullptr; --i)
                node = node->mpNext;
        }
        return node;
    }
    // Takes an element node out of the chain and gives it back to the pool.
    // The caller has counted the modification.
    void unlink(Node* node) {
        if (node == mpLast) {
            mpLast = node->mpPrevious;
            mpLast->mpNext = nullptr;
            if (mpLast == mpEnd)
                mpFirst = mpEnd;
        } else {
            node->mpNext->mpPrevious = node->mpPrevious;
            node->mpPrevious->mpNext = node->mpNext;
            if (node == mpFirst)
                mpFirst = node->mpNext;
        }
        --mSize;
        mChanged = true;
        this->mAllocator.free(node);
    }

    long mModCount;
    Node* mpFirst;
    Node* mpLast;
    Node* mpEnd;
    long mSize;
    bool mChanged;

private:
    void init() {
        mModCount = 0;
        mSize = 0;
        mChanged = false;
        this->mAllocator.reserve(1);
        mpEnd = this->mAllocator.allocate();
        mpEnd->mpNext = nullptr;
        mpEnd->mpPrevious = nullptr;
        mpFirst = mpLast = mpEnd;
    }
};

// The list class that users build.
template <class T> class NEB_List : public NEB_ListBase<T, NEB_ValEquality<T>> {
public:
    NEB_List() {}
    NEB_List(const NEB_List& other) : NEB_ListBase<T, NEB_ValEquality<T>>(other) {}
    NEB_List& operator=(const NEB_List& other) {
        NEB_Collection<T>::operator=(other);
        return *this;
    }
    ~NEB_List() override {}
};

#endif
