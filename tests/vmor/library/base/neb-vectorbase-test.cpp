// The vector: lazily built slots, growth, the count that its iterators
// check, and what a failure leaves.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "collections-test-support.h"
#include "failing-allocation.h"
#include "neb-basictype.h"
#include "neb-set.h"
#include "neb-vectorbase.h"

using coll_test::contents;
using coll_test::Counted;
using coll_test::failure;
using coll_test::fill;
using coll_test::values;

namespace {

// Most cases here need only text contents, so a vector of NEB_CString is enough.
typedef NEB_Vector<NEB_CString> Vector;

class VectorTest : public ::testing::Test {
protected:
    void SetUp() override { Counted::resetCounts(); }
    // Every Counted built during a test must be gone by its end, so this checks that the vector
    // destroys each value it built.
    void TearDown() override { EXPECT_EQ(Counted::live, 0); }
};

} // namespace

// Each row causes one failure and must name the file and line it comes from. After every row, abc
// still holds a,b,c with capacity 5 and the same modification count, and empty is still empty.
TEST_F(VectorTest, FailuresNameTheirPlaceAndLeaveTheVectorUnchanged) {
    Vector empty, abc;
    fill(abc, "a,b,c");
    const Vector& constEmpty = empty;
    const Vector& constAbc = abc;
    // Iterators check this count, so a failing call must leave it as it was.
    long count = abc.getModCount();
    const struct {
        const char* what;
        std::function<void()> action;
        const char* expected;
    } rows[] = {
        {"negative size", [] { Vector v(-1); }, "IllegalAccess neb-vectorbase:382"},
        {"first", [&] { empty.first(); }, "IllegalAccess neb-vectorbase:509"},
        {"const first", [&] { constEmpty.first(); }, "IllegalAccess neb-vectorbase:516"},
        {"last", [&] { empty.last(); }, "IllegalAccess neb-vectorbase:170"},
        {"const last", [&] { constEmpty.last(); }, "IllegalAccess neb-vectorbase:161"},
        {"get(size)", [&] { abc.get(3); }, "IllegalAccess neb-vectorbase:509"},
        {"const get(-1)", [&] { constAbc.get(-1); }, "IllegalAccess neb-vectorbase:516"},
        {"isConstructed(size)", [&] { abc.isConstructed(3); }, "IllegalAccess neb-vectorbase:463"},
        {"insertAt(size + 1)", [&] { abc.insertAt(4, "x"); }, "IllegalAccess neb-vectorbase:440"},
        {"insertAt(-1)", [&] { abc.insertAt(-1, "x"); }, "IllegalAccess neb-vectorbase:440"},
        {"removeAt(size)", [&] { abc.removeAt(3); }, "IllegalAccess neb-vectorbase:492"},
        {"no body for an iterator",
         [&] {
             // The scope makes an allocation fail so the iterator cannot get its body.
             failing_allocation::Scope noBody(1);
             NEB_UnsafeCollectionIterator<NEB_CString> it(abc, true);
         },
         "OutOfMemory neb-vectorbase:225"},
        {"no slot array",
         [&] {
             failing_allocation::Scope noArray(3); // after the block record and its nodes
             // 500 exceeds the capacity, so the slot array has to be reallocated, and that
             // allocation is the one that fails.
             abc.ensureCapacity(500);
         },
         "OutOfMemory neb-vectorbase:566"},
        {"a slot array too large to size", [&] { abc.ensureCapacity(LONG_MAX); },
         "OutOfMemory neb-allocator:168"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(failure(row.action), row.expected) << row.what;
        EXPECT_EQ(contents(abc), "a,b,c") << row.what;
        EXPECT_EQ(abc.getCapacity(), 5) << row.what;
        EXPECT_EQ(abc.getModCount(), count) << row.what;
        EXPECT_EQ(empty.size(), 0) << row.what;
    }
    // Removing an element that is absent changes nothing, so the count does not move either.
    EXPECT_FALSE(abc.remove("x"));
    EXPECT_EQ(abc.getModCount(), count);
}

TEST_F(VectorTest, SlotsAreBuiltOnFirstAccessAndGrowByFive) {
    // A sized vector reports 47 elements but has built none of them; construction counts as one
    // modification.
    NEB_Vector<Counted> vector(47);
    EXPECT_EQ(vector.size(), 47);
    EXPECT_EQ(vector.getModCount(), 1);
    EXPECT_EQ(Counted::live, 0);
    EXPECT_FALSE(vector.isConstructed(46));
    // get builds the slot on first access, with the default value 0.
    EXPECT_EQ(vector.get(46).value, 0);
    EXPECT_TRUE(vector.isConstructed(46));
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(vector.indexOf(0), 46); // unbuilt slots are skipped, not built
    EXPECT_EQ(Counted::live, 1);

    NEB_Vector<Counted> grown;
    EXPECT_EQ(grown.getCapacity(), 0);
    // Capacity starts at 0 and grows in steps of five: the first add gives 5 and the sixth gives
    // 10.
    const long capacities[] = {5, 5, 5, 5, 5, 10, 10};
    for (long capacity : capacities) {
        grown.add(1);
        EXPECT_EQ(grown.getCapacity(), capacity);
    }
    // Asking for less than the current capacity does nothing.
    grown.ensureCapacity(3);
    EXPECT_EQ(grown.getCapacity(), 10);
    EXPECT_EQ(grown.getModCount(), 8);
    // insertAt at index size is allowed and appends; it raises the count by two, from 8 to 10.
    grown.insertAt(grown.size(), 2);
    EXPECT_EQ(grown.getModCount(), 10);
    EXPECT_EQ(values(grown), "1,1,1,1,1,1,1,2");
}

TEST_F(VectorTest, RemovedSlotsAndSpareValuesAreReused) {
    NEB_Vector<Counted> vector;
    for (int i = 1; i <= 3; ++i)
        vector.add(i);
    // removeAt returns the value it took out.
    EXPECT_EQ(vector.removeAt(0).value, 1);
    EXPECT_EQ(values(vector), "2,3");
    EXPECT_EQ(Counted::live, 2); // the removed slot holds no value
    vector.insertAt(0, 1);
    EXPECT_EQ(values(vector), "1,2,3");
    vector.removeAll();
    EXPECT_EQ(vector.size(), 0);
    // removeAll keeps all three values alive in their slots for reuse, so the size is 0 while live
    // stays 3.
    EXPECT_EQ(Counted::live, 3);
    vector.add(9); // assigned into the old value of slot 0
    EXPECT_EQ(Counted::live, 3);
    EXPECT_EQ(values(vector), "9");

    NEB_List<Counted> three;
    for (int i = 4; i <= 6; ++i)
        three.add(i);
    NEB_Vector<Counted> ten;
    for (int i = 0; i < 10; ++i)
        ten.add(i);
    ten.assign(three);
    EXPECT_EQ(values(ten), "4,5,6");
    // The first 3 is the earlier vector's values, the second 3 the list's, and all ten of ten's
    // slots still hold values.
    EXPECT_EQ(Counted::live, 3 + 3 + 10); // seven values wait in spare slots
    // Unlike removeAll, clear destroys every value and frees the slots, bringing the capacity back
    // to 0.
    ten.clear();
    EXPECT_EQ(Counted::live, 3 + 3);
    EXPECT_EQ(ten.getCapacity(), 0);
    ten.add(1);
    EXPECT_EQ(values(ten), "1");
    // Assigning a vector to itself leaves it unchanged.
    ten.assign(ten);
    EXPECT_EQ(values(ten), "1");
}

TEST_F(VectorTest, AFailingCopyKeepsTheOrder) {
    NEB_Vector<Counted> vector;
    for (int i = 1; i <= 4; ++i)
        vector.add(i);
    vector.removeAt(3); // a spare slot without a value: insertAt builds a copy there
    Counted::failOnCopy(1);
    // When the copy fails, the values and the size show that no element has moved.
    EXPECT_EQ(failure([&] { vector.insertAt(1, 9); }), "copy failed");
    EXPECT_EQ(values(vector), "1,2,3");
    EXPECT_EQ(vector.size(), 3);
    vector.insertAt(1, 9);
    EXPECT_EQ(values(vector), "1,9,2,3");
    // A failing copy of the removed element leaves it in place, and the
    // vector's iterators valid.
    long count = vector.getModCount();
    Counted::failOnCopy(1);
    EXPECT_EQ(failure([&] { vector.removeAt(0); }), "copy failed");
    EXPECT_EQ(values(vector), "1,9,2,3");
    EXPECT_EQ(vector.getModCount(), count);
}

// Whichever copy fails, assign leaves the vector as it was (other's elements
// are copied aside first) or holding the elements it copied, counted
// exactly: never a slot it did not fill.
TEST_F(VectorTest, AFailingAssignKeepsWhatItCopied) {
    NEB_List<Counted> source;
    for (int i = 5; i <= 7; ++i)
        source.add(i);
    // Each run makes a different copy fail, from the first to the seventh; failOnCopy(0)
    // afterwards turns failing off so that later copies succeed.
    for (int failing = 1; failing <= 7; ++failing) {
        NEB_Vector<Counted> vector;
        for (int i = 1; i <= 4; ++i)
            vector.add(i);
        vector.removeAll(); // 2, 3 and 4 wait in spare slots
        vector.add(1);
        Counted::failOnCopy(failing);
        std::string result = failure([&] { vector.assign(source); });
        Counted::failOnCopy(0);
        std::string held = values(vector);
        // Allowed outcomes are the old single 1 or a prefix of 5,6,7; rfind at position 0 tests
        // for a prefix, so an empty result also passes.
        EXPECT_TRUE(held == "1" || std::string("5,6,7").rfind(held, 0) == 0)
            << "copy " << failing << " failing: " << held;
        // When no copy failed, assign must have taken all three elements.
        if (result == "nothing") {
            EXPECT_EQ(held, "5,6,7");
        }
    }
}

TEST_F(VectorTest, VectorsOfSetsCannotBeSearchedOnceASetIsBuilt) {
    // The three sets exist as slots but are not built, and searching skips unbuilt slots, so
    // indexOf and contains find nothing and do not throw.
    NEB_Vector<NEB_Set<NEB_CString>> buckets(3);
    NEB_Set<NEB_CString> probe;
    EXPECT_EQ(buckets.indexOf(probe), -1);
    EXPECT_FALSE(buckets.contains(probe));
    buckets.get(1).add("a");
    // Once one set is built, comparing sets throws from the list code, and the built set keeps its
    // element.
    EXPECT_EQ(failure([&] { buckets.contains(probe); }), "IllegalAccess neb-listbase:349");
    EXPECT_EQ(failure([&] { buckets.remove(probe); }), "IllegalAccess neb-listbase:349");
    EXPECT_EQ(contents(buckets.get(1)), "a");
}
