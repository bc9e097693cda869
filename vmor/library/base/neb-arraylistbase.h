// A linked list with positional access in constant time: beside its nodes it
// keeps an index, a vector of pointers to the element nodes in list order.
// The list operations do not keep the index up to date; they set the list's
// changed flag, and the first get after a change rebuilds the index. Every
// other operation (iteration, first, last, indexOf, the changes themselves)
// is the list's own and never touches the index.
//
// get writes the index and the flag even through a const reference: threads
// that share an array list hold its monitor.
#ifndef NEB_ARRAYLISTBASE_H
#define NEB_ARRAYLISTBASE_H

#include "neb-basictype.h"
#include "neb-listbase.h"
#include "neb-vectorbase.h"

template <class T, class E = NEB_ValEquality<T>>
class NEB_ArrayListBase : public NEB_ListBase<T, E> {
public:
    typedef typename NEB_ListBase<T, E>::Node Node;
    typedef NEB_Vector<NEB_BasicType<Node*>> Index;

    NEB_ArrayListBase() : NEB_ListBase<T, E>(), mIndex(0) {}
    // Copies the elements; the copy builds an index of its own at its first get.
    NEB_ArrayListBase(const NEB_ArrayListBase& other) : NEB_ListBase<T, E>(other), mIndex(0) {}
    NEB_ArrayListBase& operator=(const NEB_ArrayListBase& other) {
        NEB_Collection<T>::operator=(other);
        return *this;
    }
    ~NEB_ArrayListBase() override {}

    const T& get(long index) const override {
        return const_cast<NEB_ArrayListBase*>(this)->get(index);
    }
    T& get(long index) override {
        if (index < 0 || index >= this->mSize)
            NEB_throwIllegalAccess("neb-arraylistbase", 83);
        if (this->mChanged)
            updateIndex();
        this->mChanged = false;
        return mIndex.elementAt(index).val()->value();
    }
    // Rebuilds the index when the list changed; the flag is cleared by get,
    // so a rebuild that fails is tried again at the next get.
    virtual void updateIndex() {
        if (!this->mChanged)
            return;
        long n = this->size();
        ++mIndex.mModCount;
        mIndex.ensureCapacity(n);
        mIndex.mSize = n;
        if (this->size() == 0)
            return;
        long k = 0;
        for (Node* node = this->mpFirst; node != nullptr; node = node->mpNext)
            mIndex.elementAt(k++).val() = node;
    }

    const Index& getIndex() const { return mIndex; }

private:
    Index mIndex;
};

// The array list class that users build.
template <class T> class NEB_ArrayList : public NEB_ArrayListBase<T, NEB_ValEquality<T>> {
public:
    NEB_ArrayList() {}
    NEB_ArrayList(const NEB_ArrayList& other) : NEB_ArrayListBase<T, NEB_ValEquality<T>>(other) {}
    NEB_ArrayList& operator=(const NEB_ArrayList& other) {
        NEB_Collection<T>::operator=(other);
        return *this;
    }
    ~NEB_ArrayList() override {}
};

#endif
