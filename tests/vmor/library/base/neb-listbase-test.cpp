// The linked list: positions, insertion and removal, the counts that its
// iterators check, copies, and the places its failures name.
#include <gtest/gtest.h>

#include "collections-test-support.h"
#include "failing-allocation.h"
#include "neb-listbase.h"

using coll_test::contents;
using coll_test::Counted;
using coll_test::failure;
using coll_test::fill;
using coll_test::str;

namespace {
typedef NEB_List<NEB_CString> List;
typedef NEB_UnsafeCollectionIterator<NEB_CString> Walk;
} // namespace

TEST(ListBase, FailuresNameTheirPlaceAndLeaveTheListUnchanged) {
    List empty, abc;
    fill(abc, "a,b,c");
    // The const reference reaches the const overloads. const last fails at a different place from
    // last.
    const List& constEmpty = empty;
    const struct {
        const char* what;
        std::function<void()> action;
        const char* expected;
    } rows[] = {
        {"first", [&] { empty.first(); }, "IllegalAccess neb-listbase:647"},
        {"const first", [&] { constEmpty.first(); }, "IllegalAccess neb-listbase:647"},
        {"get(0)", [&] { empty.get(0); }, "IllegalAccess neb-listbase:647"},
        {"const get(0)", [&] { constEmpty.get(0); }, "IllegalAccess neb-listbase:647"},
        {"last", [&] { empty.last(); }, "IllegalAccess neb-listbase:103"},
        {"const last", [&] { constEmpty.last(); }, "IllegalAccess neb-listbase:112"},
        {"removeAt(0) empty", [&] { empty.removeAt(0); }, "IllegalAccess neb-listbase:576"},
        {"get(-1)", [&] { abc.get(-1); }, "IllegalAccess neb-listbase:647"},
        {"get(size)", [&] { abc.get(3); }, "IllegalAccess neb-listbase:647"},
        {"insertAt(size + 1)", [&] { abc.insertAt(4, "x"); }, "IllegalAccess neb-listbase:488"},
        {"removeAt(size)", [&] { abc.removeAt(3); }, "IllegalAccess neb-listbase:576"},
        {"removeAt(-1)", [&] { abc.removeAt(-1); }, "IllegalAccess neb-listbase:576"},
        {"lists compared", [&] { (void)(abc == empty); }, "IllegalAccess neb-listbase:349"},
        {"no body for an iterator",
         [&] {
             failing_allocation::Scope noBody(1);
             Walk it(abc, true);
         },
         "OutOfMemory neb-listbase:320"},
        {"no node for an add",
         [&] {
             failing_allocation::Scope noBlock(1);
             abc.add("d");
         },
         "OutOfMemory neb-allocator:168"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(failure(row.action), row.expected) << row.what;
        EXPECT_EQ(contents(abc), "a,b,c") << row.what;
        // fill's adds left the count at 0. In these tests only removals and clear move it.
        EXPECT_EQ(abc.getModCount(), 0) << row.what;
        EXPECT_TRUE(empty.isEmpty()) << row.what;
    }
    // On an empty list, remove answers false and indexOf -1, without any failure.
    EXPECT_EQ(empty.size(), 0);
    EXPECT_FALSE(empty.remove("a"));
    EXPECT_EQ(empty.indexOf("a"), -1);
}

TEST(ListBase, AFailingCopyLeavesTheListAsItWas) {
    Counted::resetCounts();
    {
        NEB_List<Counted> list;
        list.add(1);
        list.add(2);
        // This is the number of nodes the pool has free before the failed calls.
        long available = list.getAllocator().getAvailable();
        Counted::failOnCopy(1);
        EXPECT_EQ(failure([&] { list.add(3); }), "copy failed");
        Counted::failOnCopy(1);
        EXPECT_EQ(failure([&] { list.insertAt(0, 3); }), "copy failed");
        Counted::failOnCopy(1);
        // removeAt hands back the removed value. A failing copy there leaves both elements in the
        // list.
        EXPECT_EQ(failure([&] { list.removeAt(1); }), "copy failed");
        EXPECT_EQ(coll_test::values(list), "1,2");
        EXPECT_EQ(list.getModCount(), 0);
        // The node taken for a failed copy went back to the pool.
        EXPECT_EQ(list.getAllocator().getAvailable(), available);
    }
    // Once the list is gone, every Counted it held has been destroyed.
    EXPECT_EQ(Counted::live, 0);
}

TEST(ListBase, InsertionPlacesAndIndexes) {
    const struct {
        const char* start;
        long index;
        const char* expected;
    } rows[] = {
        {"a,b,c", 0, "x,a,b,c"},
        {"a,b,c", 1, "a,x,b,c"},
        {"a,b,c", 2, "a,b,x,c"},
        {"a,b,c", 3, "a,b,c,x"},
        {"a,b,c", -3, "x,a,b,c"},
        {"", 0, "x"},
        {"", -1, "x"}, // head and end are one place in an empty list
        {"a,b,c,d", 3, "a,b,c,x,d"},
    };
    for (const auto& row : rows) {
        List list;
        fill(list, row.start);
        list.insertAt(row.index, "x");
        EXPECT_EQ(contents(list), row.expected) << row.start << " at " << row.index;
        // The size comes from the expected text: "x,a,b,c" has 7 characters, and 7 / 2 + 1 = 4
        // elements.
        EXPECT_EQ(list.size(), static_cast<long>(std::string(row.expected).size() / 2 + 1));
        // An insertion leaves the modification count at 0 but still marks the list changed.
        EXPECT_EQ(list.getModCount(), 0);
        EXPECT_TRUE(list.isChanged());
    }
    List four;
    fill(four, "a,b,c,d");
    const char* expected[] = {"a", "b", "c", "d"};
    for (long i = 0; i < 4; ++i) {
        EXPECT_EQ(str(four.get(i)), expected[i]);
        // get and indexOf agree for every position.
        EXPECT_EQ(four.indexOf(expected[i]), i);
    }
    EXPECT_EQ(str(four.first()), "a");
    EXPECT_EQ(str(four.last()), "d");
    // get returns a reference, so assigning to it changes the stored element.
    four.get(2) = "z";
    EXPECT_EQ(contents(four), "a,b,z,d");
}

TEST(ListBase, RemovalsCountOnceEachAndReuseTheirNodes) {
    List list;
    fill(list, "a,b,a,c");
    // Only the first "a" goes, and the count becomes 1.
    EXPECT_TRUE(list.remove("a"));
    EXPECT_EQ(contents(list), "b,a,c");
    EXPECT_EQ(list.getModCount(), 1);
    // A failed remove is not counted, unlike in the hash map.
    EXPECT_FALSE(list.remove("x"));
    EXPECT_EQ(list.getModCount(), 1);
    EXPECT_EQ(str(list.removeAt(2)), "c");
    EXPECT_EQ(str(list.removeAt(0)), "b");
    EXPECT_EQ(contents(list), "a");
    EXPECT_EQ(str(list.removeAt(0)), "a");
    EXPECT_TRUE(list.isEmpty());
    // Each removeAt counts one: 1 + 3 = 4.
    EXPECT_EQ(list.getModCount(), 4);
    list.clear(); // nothing to clear: nothing counted
    EXPECT_EQ(list.getModCount(), 4);
    long available = list.getAllocator().getAvailable();
    fill(list, "x,y,z");
    // Each added node comes from the pool, so the free count drops by 3.
    EXPECT_EQ(list.getAllocator().getAvailable(), available - 3);
    list.clear();
    // Clear counts once for the whole list, from 4 to 5, and gives the three nodes back.
    EXPECT_EQ(list.getModCount(), 5);
    EXPECT_EQ(list.getAllocator().getAvailable(), available);
    list.add("again");
    EXPECT_EQ(contents(list), "again");
}

TEST(ListBase, CopiesHaveTheirOwnNodesAndAssignmentGoesThroughAssign) {
    List source;
    fill(source, "a,b");
    // The copy has its own nodes: later changes to either list do not reach the other.
    List copy(source);
    copy.add("c");
    source.first() = "z";
    EXPECT_EQ(contents(copy), "a,b,c");
    EXPECT_EQ(contents(source), "z,b");
    copy = source;
    EXPECT_EQ(contents(copy), "z,b");
    List& same = copy;
    // Self-assignment through a reference, and assign with the list itself, keep the contents.
    copy = same;
    copy.assign(copy);
    EXPECT_EQ(contents(copy), "z,b");
}
