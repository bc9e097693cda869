// The sortable collection: sorted insertion, merging, sorting a target, and
// what a failure leaves.
#include <gtest/gtest.h>

#include "collections-test-support.h"
#include "neb-sortablecollection.h"

using coll_test::contents;
using coll_test::Counted;
using coll_test::failure;
using coll_test::fill;
using coll_test::values;

namespace {
typedef NEB_List<NEB_CString> List;
typedef NEB_SortableCollection<NEB_CString> Sortable;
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
    // insertAt does not sort; later adds meet what is there.
    Sortable unsorted;
    fill(unsorted, "a,b");
    unsorted.insertAt(0, "z");
    unsorted.add("c");
    EXPECT_EQ(contents(unsorted), "c,z,a,b");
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
