// The indexed collection: one pooled node per slot and an array of pointers
// to them, constant-time access by position, values built only when a slot
// is first touched. The hash maps keep their buckets in one (a bucket exists
// as an unbuilt slot until a lookup first touches it), the array list its
// position index.
//
// The slot count grows by 5 at a time, and the pool reserves exactly the new
// slots' nodes; the pointer array behind the slots grows geometrically, so a
// long run of adds copies it a logarithmic number of times.
//
// Every addition and removal raises the modification count, so an iterator
// fails fast after any change it did not make itself. insertAt and removeAt
// move pointers only, never element values. A slot above the size may still
// hold a built value (left by removeAll or a shorter assign), which the next
// add, insertAt or assign reuses by assignment.
#ifndef NEB_VECTORBASE_H
#define NEB_VECTORBASE_H

#include <cstring>
#include <new>

#include "neb-collection.h"
#include "neb-newobject.h"

template <class T, class E> class NEB_ArrayListBase;

template <class T, class E = NEB_ValEquality<T>> class NEB_VectorBase : public NEB_Collection<T> {
public:
    typedef NEB_Element<T> Node;
    class VectorIterator;

    // initialSize unbuilt slots. A negative size: NEB_IllegalAccessException.
    explicit NEB_VectorBase(long initialSize = 0)
        : NEB_Collection<T>(4096), mModCount(1), mpItems(nullptr), mCapacity(0), mSize(0),
          mIncrement(5), mArrayLength(0) {
        if (initialSize < 0)
            NEB_throwIllegalAccess("neb-vectorbase", 382);
        try {
            ensureCapacity(initialSize);
        } catch (...) {
            delete[] mpItems;
            throw;
        }
        mSize = initialSize;
    }
    NEB_VectorBase(const NEB_VectorBase&) = delete;
    NEB_VectorBase& operator=(const NEB_VectorBase&) = delete;
    // Clears (every built value destroyed), then the pool goes.
    ~NEB_VectorBase() override { clear(); }

    void add(const T& x) override {
        ++mModCount;
        if (mSize == mCapacity)
            ensureCapacity(mSize + mIncrement);
        mpItems[mSize]->store(x);
        ++mSize;
    }
    const T& get(long index) const override { return elementAt(index); }
    T& get(long index) override { return elementAt(index); }
    // Copies of other's elements into the slots from 0, assigned into built
    // values. A failure part-way keeps what was copied so far (no clearing),
    // and the size counts exactly those. Assigning a vector to itself changes
    // nothing. other's elements are copied aside before the vector empties,
    // as other may show this vector (a sortable collection over it); a
    // failure while copying them leaves the vector as it was.
    void assign(const NEB_Collection<T>& other) override {
        if (&other == this)
            return;
        NEB_CollectionCopy<T> copy(other);
        ++mModCount;
        mSize = 0;
        ensureCapacity(copy.size() + mIncrement);
        for (const Node* node = copy.first(); node != nullptr; node = node->mpNext) {
            mpItems[mSize]->store(node->value());
            ++mSize;
        }
    }
    long size() const override { return mSize; }
    // Every slot (spare ones too) loses its value and goes back to the pool;
    // the vector then has no slots.
    void clear() override {
        ++mModCount;
        for (long i = 0; i < mCapacity; ++i)
            this->mAllocator.free(mpItems[i]);
        delete[] mpItems;
        mpItems = nullptr;
        mCapacity = 0;
        mSize = 0;
        mArrayLength = 0;
    }
    const T& first() const override { return elementAt(0); }
    T& first() override { return elementAt(0); }
    // Unbuilt slots are skipped, neither compared nor built.
    long indexOf(const T& x) const override {
        for (long i = 0; i < mSize; ++i) {
            if (mpItems[i]->isConstructed() && E()(mpItems[i]->value(), x))
                return i;
        }
        return -1;
    }
    // A failing copy puts the pointers back: order and size as before.
    void insertAt(long index, const T& x) override {
        if (index > mSize || index < 0)
            NEB_throwIllegalAccess("neb-vectorbase", 440);
        ++mModCount;
        if (index == mSize) {
            add(x);
            return;
        }
        if (mSize == mCapacity)
            ensureCapacity(mSize + mIncrement);
        Node* spare = mpItems[mSize];
        std::memmove(&mpItems[index + 1], &mpItems[index],
                     static_cast<std::size_t>(mSize - index) * sizeof(Node*));
        mpItems[index] = spare;
        try {
            spare->store(x);
        } catch (...) {
            std::memmove(&mpItems[index], &mpItems[index + 1],
                         static_cast<std::size_t>(mSize - index) * sizeof(Node*));
            mpItems[mSize] = spare;
            throw;
        }
        ++mSize;
    }
    const T& last() const override {
        if (mSize == 0)
            NEB_throwIllegalAccess("neb-vectorbase", 161);
        return elementAt(mSize - 1);
    }
    T& last() override {
        if (mSize == 0)
            NEB_throwIllegalAccess("neb-vectorbase", 170);
        return elementAt(mSize - 1);
    }
    bool remove(const T& x) override {
        long position = indexOf(x);
        if (position == -1)
            return false;
        ++mModCount;
        removeAt(position);
        return true;
    }
    // The size goes to 0; every slot and built value stays for reuse.
    void removeAll() override {
        ++mModCount;
        mSize = 0;
    }
    // The removed slot becomes the first spare slot, without a value. As in
    // the list, the element is copied out before anything changes, so a
    // failing copy leaves the vector (and its count) as it was.
    T removeAt(long index) override {
        if (index < 0 || index >= mSize)
            NEB_throwIllegalAccess("neb-vectorbase", 492);
        Node* node = mpItems[index];
        T removed(node->value());
        ++mModCount;
        std::memmove(&mpItems[index], &mpItems[index + 1],
                     static_cast<std::size_t>(mSize - 1 - index) * sizeof(Node*));
        mpItems[mSize - 1] = node;
        --mSize;
        node->destroy();
        return removed;
    }
    NEB_OnlyPointer<NEB_CollectionIterator<T>> createIterator() const override {
        return NEB_OnlyPointer<NEB_CollectionIterator<T>>(NEB_newObject<VectorIterator>(
            "neb-vectorbase", 225, const_cast<NEB_VectorBase*>(this)));
    }

    // At least n slots; never shrinks, changes neither the size nor the
    // count. A failure leaves the slots as they were (nodes already reserved
    // stay in the pool).
    void ensureCapacity(long n) {
        if (mCapacity >= n)
            return;
        this->mAllocator.reserve(n - mCapacity);
        if (n > mArrayLength) {
            long length = mArrayLength > n / 2 ? 2 * mArrayLength : n;
            if (static_cast<unsigned long>(length) > static_cast<std::size_t>(-1) / sizeof(Node*))
                NEB_throwOutOfMemory("neb-vectorbase", 566);
            Node** items = new (std::nothrow) Node*[static_cast<std::size_t>(length)];
            if (items == nullptr)
                NEB_throwOutOfMemory("neb-vectorbase", 566);
            if (mCapacity > 0)
                std::memcpy(items, mpItems, static_cast<std::size_t>(mCapacity) * sizeof(Node*));
            delete[] mpItems;
            mpItems = items;
            mArrayLength = length;
        }
        for (long i = mCapacity; i < n; ++i) {
            mpItems[i] = this->mAllocator.allocate();
            mCapacity = i + 1;
        }
    }
    // The element at index, default-built on first access.
    T& elementAt(long index) {
        if (index < 0 || index >= mSize)
            NEB_throwIllegalAccess("neb-vectorbase", 509);
        return mpItems[index]->value();
    }
    const T& elementAt(long index) const {
        if (index < 0 || index >= mSize)
            NEB_throwIllegalAccess("neb-vectorbase", 516);
        return mpItems[index]->value();
    }
    // Whether the slot holds a built value; builds nothing.
    bool isConstructed(long index) const {
        if (index < 0 || index >= mSize)
            NEB_throwIllegalAccess("neb-vectorbase", 463);
        return mpItems[index]->isConstructed();
    }

    long getCapacity() const { return mCapacity; }
    long getModCount() const { return mModCount; }

    class VectorIterator : public NEB_CollectionIterator<T> {
    public:
        explicit VectorIterator(NEB_VectorBase* vector)
            : mpVector(vector), mPosition(-1), mNotStarted(true) {}
        ~VectorIterator() noexcept(false) override {}

        T value() const override { return mpVector->elementAt(current(241, 243)); }
        T& valueRef() override { return mpVector->elementAt(current(253, 255)); }
        // The position moves by one on every step, also beyond either end.
        bool next() override {
            start(270);
            ++mPosition;
            return mPosition >= 0 && mPosition < mpVector->size();
        }
        bool previous() override {
            start(286);
            --mPosition;
            return mPosition >= 0 && mPosition < mpVector->size();
        }
        // Steps back by one and takes the vector's new count: stays valid.
        void remove() override {
            mpVector->removeAt(current(297, 300));
            --mPosition;
            this->mExpectedModCount = mpVector->mModCount;
        }
        void reset(bool forward) override {
            mPosition = forward ? -1 : mpVector->size();
            mNotStarted = true;
        }
        bool isValid() const override {
            return mNotStarted || mpVector->mModCount == this->mExpectedModCount;
        }

    private:
        void start(int line) {
            if (mNotStarted) {
                this->mExpectedModCount = mpVector->mModCount;
                mNotStarted = false;
            }
            if (!isValid())
                NEB_throwIllegalAccess("neb-vectorbase", line);
        }
        // The position of the current element; the count is compared only
        // once started.
        long current(int changedLine, int offLine) const {
            if (!isValid())
                NEB_throwIllegalAccess("neb-vectorbase", changedLine);
            if (mPosition < 0 || mPosition >= mpVector->size())
                NEB_throwIllegalAccess("neb-vectorbase", offLine);
            return mPosition;
        }

        NEB_VectorBase* mpVector;
        long mPosition;
        bool mNotStarted;
    };

protected:
    template <class, class> friend class NEB_ArrayListBase;

    long mModCount;
    Node** mpItems;
    long mCapacity;
    long mSize;
    long mIncrement;
    // Entries allocated for mpItems; at least mCapacity.
    long mArrayLength;
};

// The vector class that users build.
template <class T> class NEB_Vector : public NEB_VectorBase<T, NEB_ValEquality<T>> {
public:
    explicit NEB_Vector(long initialSize = 0)
        : NEB_VectorBase<T, NEB_ValEquality<T>>(initialSize) {}
    ~NEB_Vector() override {}
};

#endif
