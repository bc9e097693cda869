// The sortable collection: sorted insertion, merging, sorting a target, and
// what a failure leaves.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "collections-test-support.h"
#include "neb-sortablecollection.h"
#include "neb-vectorbase.h"

using coll_test::contents;
using coll_test::Counted;
using coll_test::failure;
using coll_test::fill;
using coll_test::values;

namespace {
typedef NEB_List<NEB_CString> List;
typedef NEB_SortableCollection<NEB_CString> Sortable;

// A list that refuses to grow past 100 elements: a merge that would never
// end fails instead of hanging the test.
class Bounded : public List {
public:
    void add(const NEB_CString& x) override {
        grow();
        List::add(x);
    }
    void insertAt(long index, const NEB_CString& x) override {
        grow();
        List::insertAt(index, x);
    }

private:
    void grow() const {
        if (List::size() >= 100)
            throw std::runtime_error("grows without end");
    }
};
typedef NEB_SortableCollection<NEB_CString, Bounded> BoundedSortable;

// Ordered by key alone, so that different elements can compare equal.
struct Keyed {
    Keyed(int k = 0, char t = '?') : key(k), tag(t) {}
    bool operator<(const Keyed& other) const { return key < other.key; }
    bool operator==(const Keyed& other) const { return key == other.key && tag == other.tag; }
    int key;
    char tag;
};

// "2a,1b" for the elements in iteration order.
std::string keyed(const NEB_Collection<Keyed>& collection) {
    std::string out;
    NEB_UnsafeCollectionIterator<Keyed> it(collection, true);
    while (it.next())
        out += (out.empty() ? "" : ",") + std::to_string(it.valueRef().key) + it.valueRef().tag;
    return out;
}
} // namespace

TEST(SortableCollection, AddPutsEachElementInItsPlace) {
    const struct {
        int descending;
        const char* start;
        const char* added;
        const char* expected;
    } rows[] = {
        {0, "a,c", "b", "a,b,c"},   {0, "a,c", "d", "a,c,d"},   {0, "", "a", "a"},
        {0, "a,c", "a", "a,a,c"},   {1, "c,a", "b", "c,b,a"},   {1, "c,a", "a", "c,a,a"},
        {0, "abc", "ab", "ab,abc"}, {1, "abc", "ab", "abc,ab"},
    };
    for (const auto& row : rows) {
        Sortable own(nullptr, row.descending);
        fill(own, row.start);
        own.add(row.added);
        EXPECT_EQ(contents(own), row.expected) << row.start << " + " << row.added;
        List target;
        fill(target, row.start);
        Sortable view(&target, row.descending);
        view.add(row.added);
        EXPECT_EQ(contents(target), row.expected) << row.start << " + " << row.added;
        EXPECT_TRUE(view.isEmpty());
    }
    // insertAt does not sort; later adds meet what is there. At the end it
    // appends through add, which sorts.
    Sortable unsorted;
    fill(unsorted, "a,b");
    unsorted.insertAt(0, "z");
    unsorted.add("c");
    EXPECT_EQ(contents(unsorted), "c,z,a,b");
    unsorted.insertAt(unsorted.size(), "0");
    EXPECT_EQ(contents(unsorted), "0,c,z,a,b");
}

// Elements with equal keys: an ascending add goes behind them and a
// descending one before them; an ascending sort keeps their order and a
// descending one reverses it.
TEST(SortableCollection, EqualKeysOfDifferentElements) {
    const struct {
        int descending;
        std::initializer_list<Keyed> start;
        Keyed added;
        const char* expected;
        const char* sorted;
    } rows[] = {
        {0, {{1, 'a'}, {2, 'b'}}, {1, 'c'}, "1a,1c,2b", "1a,1c,2b"},
        {1, {{2, 'b'}, {1, 'a'}}, {1, 'c'}, "2b,1c,1a", "2b,1a,1c"},
        {1, {{2, 'b'}, {1, 'a'}}, {2, 'c'}, "2c,2b,1a", "2b,2c,1a"},
        {1, {{1, 'a'}, {2, 'b'}, {1, 'c'}, {2, 'd'}}, {0, 'e'}, "1a,2b,1c,2d,0e", "2d,2b,1c,1a,0e"},
    };
    for (const auto& row : rows) {
        NEB_SortableCollection<Keyed> own(nullptr, row.descending);
        for (const Keyed& k : row.start)
            own.NEB_List<Keyed>::add(k);
        own.add(row.added);
        EXPECT_EQ(keyed(own), row.expected);
        own.sort();
        EXPECT_EQ(keyed(own), row.sorted) << row.expected;
    }
}

TEST(SortableCollection, SortingATargetLeavesTheOwnListEmpty) {
    List paths;
    fill(paths, "/x,/x/y,/z");
    Sortable descending(&paths, 1);
    descending.sort();
    EXPECT_EQ(contents(paths), "/z,/x/y,/x");
    List target;
    fill(target, "b,a,c");
    Sortable view(&target, 0);
    view.sort();
    EXPECT_EQ(contents(target), "a,b,c");
    EXPECT_EQ(view.size(), 3);
    EXPECT_TRUE(view.isEmpty());
    EXPECT_EQ(failure([&] { view.get(0); }), "IllegalAccess neb-listbase:647");
    EXPECT_EQ(contents(view), "a,b,c"); // iteration walks the target
    view.removeAt(0);
    view.remove("c");
    EXPECT_EQ(contents(target), "b");
    view.clear();
    EXPECT_TRUE(target.isEmpty());
}

TEST(SortableCollection, AssignMergesAlsoFromItselfAndItsTarget) {
    Sortable own;
    fill(own, "c");
    List source;
    fill(source, "b,a");
    own.assign(source);
    EXPECT_EQ(contents(own), "a,b,c");
    own.assign(own);
    EXPECT_EQ(contents(own), "a,a,b,b,c,c");

    List target;
    fill(target, "b,a");
    Sortable view(&target, 0);
    view.assign(target);
    EXPECT_EQ(contents(target), "a,b,a,b");
    view.sort();
    view.assign(view);
    EXPECT_EQ(contents(target), "a,a,a,a,b,b,b,b");

    // Another view over the same target, and a view over this collection
    // itself: both show what this one inserts into.
    Bounded shared;
    fill(shared, "b,a");
    Sortable first(&shared, 0), second(&shared, 0);
    EXPECT_EQ(failure([&] { first.assign(second); }), "nothing");
    EXPECT_EQ(contents(shared), "a,b,a,b");
    BoundedSortable inner;
    fill(inner, "b,a");
    Sortable outer(&inner, 1);
    EXPECT_EQ(failure([&] { inner.assign(outer); }), "nothing");
    EXPECT_EQ(contents(inner), "a,a,b,b");
}

// A list or vector assigned from a view over itself keeps its elements.
TEST(SortableCollection, AViewCanBeAssignedToWhatItShows) {
    List list;
    fill(list, "b,a");
    Sortable overList(&list, 0);
    list.assign(overList);
    EXPECT_EQ(contents(list), "b,a");
    NEB_Vector<NEB_CString> vector;
    fill(vector, "b,a");
    Sortable overVector(&vector, 0);
    vector.assign(overVector);
    EXPECT_EQ(contents(vector), "b,a");
}

TEST(SortableCollection, AFailedSortLosesNoElement) {
    Counted::resetCounts();
    {
        NEB_List<Counted> target;
        for (int v : {3, 1, 2, 5, 4})
            target.add(v);
        NEB_SortableCollection<Counted> view(&target, 0);
        // The working copy takes two copies an element, adding back one each:
        // the third element's way back fails, after 3 and 1 were placed.
        Counted::failOnCopy(10 + 3);
        EXPECT_EQ(failure([&] { view.sort(); }), "copy failed");
        EXPECT_EQ(values(target), "1,3,2,5,4");
        view.sort();
        EXPECT_EQ(values(target), "1,2,3,4,5");
    }
    EXPECT_EQ(Counted::live, 0);
}
