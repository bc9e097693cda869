// The array list: positional access through an index that the first get
// after a change rebuilds.
#include <gtest/gtest.h>

#include "collections-test-support.h"
#include "failing-allocation.h"
#include "neb-arraylistbase.h"

using coll_test::contents;
using coll_test::failure;
using coll_test::fill;
using coll_test::str;

namespace {
typedef NEB_ArrayList<NEB_CString> ArrayList;
} // namespace

TEST(ArrayList, PositionsOutOfRangeNameTheirPlace) {
    ArrayList list;
    const ArrayList& constList = list;
    for (long index : {0L, -1L})
        EXPECT_EQ(failure([&] { list.get(index); }), "IllegalAccess neb-arraylistbase:83");
    fill(list, "a,b,c");
    EXPECT_EQ(failure([&] { constList.get(3); }), "IllegalAccess neb-arraylistbase:83");
    EXPECT_TRUE(list.isChanged());
    // A rebuild that cannot grow the index leaves the flag set: the next get
    // tries again.
    {
        failing_allocation::Scope noBlock(1);
        EXPECT_EQ(failure([&] { list.get(0); }), "OutOfMemory neb-allocator:168");
    }
    EXPECT_TRUE(list.isChanged());
    EXPECT_EQ(str(list.get(2)), "c");
}

TEST(ArrayList, TheIndexIsRebuiltOnceAfterEachChange) {
    ArrayList list;
    fill(list, "a,b,c");
    long rebuilds = list.getIndex().getModCount();
    EXPECT_EQ(str(list.get(2)), "c");
    EXPECT_EQ(str(list.get(0)), "a");
    EXPECT_EQ(list.getIndex().getModCount(), rebuilds + 1);
    list.get(1) = "B"; // a value changed in place needs no rebuild
    EXPECT_EQ(contents(list), "a,B,c");
    EXPECT_FALSE(list.isChanged());
    list.removeAt(0);
    EXPECT_EQ(str(list.get(0)), "B");
    EXPECT_EQ(failure([&] { list.get(2); }), "IllegalAccess neb-arraylistbase:83");
    EXPECT_EQ(list.getIndex().getModCount(), rebuilds + 2);
    // Iteration, first, last and indexOf never rebuild.
    list.add("d");
    EXPECT_EQ(str(list.first()), "B");
    EXPECT_EQ(str(list.last()), "d");
    EXPECT_EQ(list.indexOf("d"), 2);
    EXPECT_EQ(contents(list), "B,c,d");
    EXPECT_EQ(list.getIndex().getModCount(), rebuilds + 2);
    long capacity = list.getIndex().getCapacity();
    list.clear();
    fill(list, "x,y");
    EXPECT_EQ(str(list.get(1)), "y");
    EXPECT_EQ(list.getIndex().getCapacity(), capacity);
}

TEST(ArrayList, ACopyHasItsOwnIndex) {
    ArrayList source;
    fill(source, "a,b");
    EXPECT_EQ(str(source.get(1)), "b");
    ArrayList copy(source);
    source.removeAt(0);
    source.get(0) = "z";
    EXPECT_EQ(str(copy.get(0)), "a");
    EXPECT_EQ(str(copy.get(1)), "b");
    copy = source;
    EXPECT_EQ(str(copy.get(0)), "z");
    EXPECT_EQ(copy.size(), 1);
    // A table of rows holds copies.
    NEB_List<ArrayList> rows;
    rows.add(copy);
    copy.add("more");
    EXPECT_EQ(contents(rows.first()), "z");
}
