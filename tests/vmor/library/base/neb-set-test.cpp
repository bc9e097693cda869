// The set: an equal element is overwritten in place, positions are refused.
#include <gtest/gtest.h>

#include "collections-test-support.h"
#include "neb-set.h"

using coll_test::Counted;
using coll_test::failure;

namespace {

// Equal by its key; the payload rides along.
struct Keyed {
    Keyed() : key(0), payload(0) {}
    Keyed(int k, int p) : key(k), payload(p) {}
    // Equality ignores the payload, so the same key with a new payload counts as the same element.
    bool operator==(const Keyed& other) const { return key == other.key; }
    int key;
    int payload;
};

// Walks the set in order and writes key=payload pairs separated by commas, for example
// "1=10,2=21".
std::string entries(const NEB_Set<Keyed>& set) {
    std::string out;
    NEB_UnsafeCollectionIterator<Keyed> it(set, true);
    while (it.next())
        out += (out.empty() ? "" : ",") + std::to_string(it.valueRef().key) + "=" +
               std::to_string(it.valueRef().payload);
    return out;
}

} // namespace

TEST(Set, AnEqualElementIsReplacedInPlace) {
    NEB_Set<Keyed> set;
    set.add(Keyed(1, 10));
    set.add(Keyed(2, 20));
    set.add(Keyed(3, 30));
    // After two calls to next the iterator stands on the element with key 2.
    NEB_UnsafeCollectionIterator<Keyed> it(set, true);
    it.next();
    it.next();
    Keyed* stored = &it.valueRef();
    // The equal element is overwritten in place and true is returned: the size stays 3, the
    // iterator keeps the same address and stays valid, and modCount stays 0, because no element
    // was added or removed.
    EXPECT_TRUE(set.addElement(Keyed(2, 21)));
    EXPECT_EQ(entries(set), "1=10,2=21,3=30");
    EXPECT_EQ(set.size(), 3);
    EXPECT_EQ(&it.valueRef(), stored);
    EXPECT_TRUE(it.isValid());
    EXPECT_EQ(set.getModCount(), 0);
    // Matching is by key, so payload 99 still removes key 1; the removal counts as a modification
    // and raises modCount to 1.
    EXPECT_TRUE(set.remove(Keyed(1, 99)));
    EXPECT_EQ(set.getModCount(), 1);
    EXPECT_EQ(entries(set), "2=21,3=30");
}

// The stored element is on the left of ==: with an equality that is not
// symmetric (a wildcard equals everything, but nothing equals it), a stored
// wildcard is overwritten and an added one is appended.
TEST(Set, TheStoredElementIsComparedOnTheLeft) {
    struct Wild {
        Wild(int k = 0, bool w = false) : key(k), wildcard(w) {}
        // A wildcard on the left equals everything, while a plain key on the left matches only its
        // own key.
        bool operator==(const Wild& other) const { return wildcard || key == other.key; }
        int key;
        bool wildcard;
    };
    // A stored wildcard gets compared as stored == added, which is true, so it is overwritten:
    // size 1, first key 2. An added wildcard stands on the right, where 1 == 2 is false, so it is
    // appended: size 2.
    const struct {
        bool storedWild, addedWild;
        long size;
        int firstKey;
    } rows[] = {
        {true, false, 1, 2},
        {false, true, 2, 1},
        {false, false, 2, 1},
    };
    for (const auto& row : rows) {
        NEB_Set<Wild> set;
        set.add(Wild(1, row.storedWild));
        set.add(Wild(2, row.addedWild));
        EXPECT_EQ(set.size(), row.size) << row.storedWild << row.addedWild;
        EXPECT_EQ(set.first().key, row.firstKey) << row.storedWild << row.addedWild;
    }
}

TEST(Set, CopiesKeepTheSourceAndAssignmentReplaces) {
    NEB_Set<Keyed> set, other;
    set.add(Keyed(1, 10));
    other.add(Keyed(1, 11));
    other.add(Keyed(2, 20));
    // The copy is separate from its source: adding key 3 to it leaves other with two elements.
    NEB_Set<Keyed> copy(other);
    copy.add(Keyed(3, 30));
    EXPECT_EQ(entries(copy), "1=11,2=20,3=30");
    EXPECT_EQ(entries(other), "1=11,2=20");
    // Assignment replaces the set's contents, so 1=10 is gone.
    set = other;
    EXPECT_EQ(entries(set), "1=11,2=20");
    // Through the set's own add: equal elements of a list collapse.
    NEB_List<Keyed> twice;
    twice.add(Keyed(5, 1));
    twice.add(Keyed(5, 2));
    // Both elements go in through the set's add, so the second, with key 5 and payload 2,
    // overwrites the first.
    set.assign(twice);
    EXPECT_EQ(entries(set), "5=2");
}

TEST(Set, PositionsAreRefusedAndTheSetKeepsItsElements) {
    NEB_Set<Counted> empty, one;
    one.add(7);
    const struct {
        const char* what;
        std::function<void()> action;
        const char* expected;
    } rows[] = {
        {"insertAt(0) empty", [&] { empty.insertAt(0, 1); }, "IllegalAccess neb-set:101"},
        {"insertAt(size)", [&] { one.insertAt(1, 1); }, "IllegalAccess neb-set:101"},
        {"removeAt(0)", [&] { one.removeAt(0); }, "IllegalAccess neb-set:105"},
        {"sets compared", [&] { (void)(one == empty); }, "IllegalAccess neb-listbase:349"},
    };
    for (const auto& row : rows) {
        // After every refused action, one must still hold 7 and empty must still be empty.
        EXPECT_EQ(failure(row.action), row.expected) << row.what;
        EXPECT_EQ(coll_test::values(one), "7") << row.what;
        EXPECT_TRUE(empty.isEmpty()) << row.what;
    }
}
