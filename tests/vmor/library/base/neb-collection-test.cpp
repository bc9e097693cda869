// What every collection shares: contains, containsAll, equals, addElement and
// assign, built on the virtual interface.
#include <gtest/gtest.h>

#include "collections-test-support.h"
#include "neb-listbase.h"
#include "neb-set.h"
#include "neb-vectorbase.h"

using coll_test::contents;
using coll_test::Counted;
using coll_test::failure;
using coll_test::fill;
using coll_test::values;

namespace {
typedef NEB_List<NEB_CString> List;
} // namespace

// Each row gives the two element lists, whether left contains all of right, and whether they are
// equal. Equality here ignores order and repeats: "x,x,y" equals "y,x". Each row is checked
// against both a list and a vector, and in both directions.
TEST(Collection, ContainmentIgnoresOrderAndMultiplicity) {
    const struct {
        const char* left;
        const char* right;
        bool leftContainsRight;
        bool equal;
    } rows[] = {
        {"", "", true, true},         {"a", "", true, false},        {"", "a", false, false},
        {"x,x,y", "y,x", true, true}, {"a,b,c", "c,a", true, false}, {"a,b", "a,c", false, false},
    };
    for (const auto& row : rows) {
        List left, right;
        fill(left, row.left);
        fill(right, row.right);
        NEB_Vector<NEB_CString> rightVector;
        fill(rightVector, row.right);
        EXPECT_EQ(left.containsAll(right), row.leftContainsRight) << row.left << " / " << row.right;
        EXPECT_EQ(left.containsAll(rightVector), row.leftContainsRight) << row.left;
        EXPECT_EQ(left.equals(right), row.equal) << row.left << " / " << row.right;
        EXPECT_EQ(rightVector.equals(left), row.equal) << row.left << " / " << row.right;
        EXPECT_TRUE(left.equals(left));
    }
    List empty;
    EXPECT_FALSE(empty.contains("a"));
    EXPECT_TRUE(empty.isEmpty());
}

// assign reuses the target's nodes. Going from x,y,z to a,b gives one node back (available+1), and
// assigning an empty list gives back all three (available+3).
TEST(Collection, AssignCopiesInOrderIntoItsOwnNodes) {
    List target, source;
    fill(target, "x,y,z");
    long available = target.getAllocator().getAvailable();
    fill(source, "a,b");
    target.assign(source);
    EXPECT_EQ(contents(target), "a,b");
    EXPECT_EQ(target.getAllocator().getAvailable(), available + 1);
    List nothing;
    target.assign(nothing);
    EXPECT_TRUE(target.isEmpty());
    EXPECT_EQ(target.getAllocator().getAvailable(), available + 3);
    // From a vector, into a set that folds equal elements.
    NEB_Vector<NEB_CString> vector;
    fill(vector, "a,b,a");
    NEB_Set<NEB_CString> set;
    // The set keeps a single "a". addElement of an existing element still answers true, yet the
    // size stays at 2.
    set.assign(vector);
    EXPECT_EQ(contents(set), "a,b");
    EXPECT_TRUE(set.addElement("a"));
    EXPECT_EQ(set.size(), 2);
}

// The target loses its 9 before copying starts, and a copy that fails midway leaves it empty
// rather than half filled; the source keeps all three values.
TEST(Collection, AFailedAssignLeavesTheTargetEmptyAndTheSourceAsItWas) {
    Counted::resetCounts();
    {
        NEB_List<Counted> target, source;
        target.add(9);
        for (int i = 1; i <= 3; ++i)
            source.add(i);
        Counted::failOnCopy(3); // the second element's copy
        EXPECT_EQ(failure([&] { target.assign(source); }), "copy failed");
        EXPECT_TRUE(target.isEmpty());
        EXPECT_EQ(values(source), "1,2,3");
        // Assigning a collection to itself keeps its elements.
        source.assign(source);
        NEB_Collection<Counted>& same = source;
        source = static_cast<NEB_List<Counted>&>(same);
        EXPECT_EQ(values(source), "1,2,3");
    }
    // Every value is released, including the copies made before the failure.
    EXPECT_EQ(Counted::live, 0);
}
