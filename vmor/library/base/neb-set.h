// A linked list that holds no two equal elements: adding an element equal to
// one already held overwrites that one in place (it keeps its position, and
// the size and the counts stay as they are). Elements keep the order of their
// first insertion; positional changes (insertAt, removeAt) are refused.
//
// Every set of the system is a bucket of a hash map, whose entries are equal
// when their keys are: the set's add is what makes a map's put replace the
// value of a key already present.
#ifndef NEB_SET_H
#define NEB_SET_H

#include "neb-listbase.h"

template <class T> class NEB_Set : public NEB_ListBase<T, NEB_ValEquality<T>> {
public:
    typedef NEB_ListBase<T, NEB_ValEquality<T>> Base;
    typedef typename Base::Node Node;

    NEB_Set() {}
    // Keeps the source's elements and order without comparing them.
    NEB_Set(const NEB_Set& other) : Base(other) {}
    // Through assign: clear, then this set's add for each element.
    NEB_Set& operator=(const NEB_Set& other) {
        NEB_Collection<T>::operator=(other);
        return *this;
    }
    ~NEB_Set() override {}

    // Overwrites the first element equal to x (compared with the stored
    // element on the left), or appends a copy of x.
    void add(const T& x) override {
        for (Node* node = this->firstNode(); node != nullptr; node = node->mpNext) {
            if (node->value() == x) {
                node->value() = x;
                return;
            }
        }
        Base::add(x);
    }
    [[noreturn]] void insertAt(long, const T&) override { NEB_throwIllegalAccess("neb-set", 101); }
    [[noreturn]] T removeAt(long) override { NEB_throwIllegalAccess("neb-set", 105); }
};

#endif
