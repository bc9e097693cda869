// Iterator handles over lists, vectors and maps: positions, the ends, removal
// through the iterator, and which changes make a walk fail fast.
#include <gtest/gtest.h>

#include <string>

#include "collections-test-support.h"
#include "neb-hashset.h"
#include "neb-listbase.h"
#include "neb-vectorbase.h"

using coll_test::contents;
using coll_test::failure;
using coll_test::fill;
using coll_test::str;

namespace {

typedef NEB_List<NEB_CString> List;
typedef NEB_Vector<NEB_CString> Vector;
typedef NEB_UnsafeCollectionIterator<NEB_CString> Walk;
typedef NEB_HashSet<NEB_CString, unsigned int> Map;
typedef Map::UnsafeIterator MapWalk;

// The elements a walk yields, with "|" where a step answered false.
std::string walk(NEB_CollectionIterator<NEB_CString>& it, const std::string& steps) {
    std::string out;
    for (char step : steps) {
        // 'n' means next and 'm' means moveNext; any other letter means previous.
        bool on = step == 'n' ? it.next() : step == 'm' ? it.moveNext() : it.previous();
        out += on ? str(it.value()) : "|";
    }
    return out;
}

// Takes one step over a collection filled from start, applies change, and
// answers what the following steps yield, or their failure.
template <class C>
std::string stepAfter(const char* start, bool forward, const std::function<void(C&)>& change,
                      const char* steps) {
    // One step is taken before the change, so the walk has already started when the collection
    // changes.
    C collection;
    fill(collection, start);
    Walk it(collection, forward);
    forward ? it.next() : it.previous();
    change(collection);
    std::string yields;
    std::string failed = failure([&] { yields = walk(it, steps); });
    // failure answers "nothing" when no exception was raised, and then the yielded elements are
    // returned instead.
    return failed == "nothing" ? yields : failed;
}

// The same over a map of one entry; the step after the change only fails.
std::string mapStepAfter(bool forward, const std::function<void(Map&)>& change) {
    Map map;
    map.put("a", 1);
    MapWalk it(map, forward);
    forward ? it.next() : it.previous();
    change(map);
    return failure([&] { forward ? it.next() : it.previous(); });
}

// A collection that gives no iterator body.
class Bodiless : public NEB_Collection<NEB_CString> {
public:
    // Every override does nothing or hands back the one empty string, so an iterator built over
    // this collection has no body to walk with.
    Bodiless() : NEB_Collection<NEB_CString>(64) {}
    void add(const NEB_CString&) override {}
    const NEB_CString& get(long) const override { return mNone; }
    NEB_CString& get(long) override { return mNone; }
    long size() const override { return 0; }
    void clear() override {}
    const NEB_CString& first() const override { return mNone; }
    NEB_CString& first() override { return mNone; }
    long indexOf(const NEB_CString&) const override { return -1; }
    void insertAt(long, const NEB_CString&) override {}
    const NEB_CString& last() const override { return mNone; }
    NEB_CString& last() override { return mNone; }
    bool remove(const NEB_CString&) override { return false; }
    NEB_CString removeAt(long) override { return mNone; }

private:
    NEB_CString mNone;
};

} // namespace

// A list iterator stays at its end, so after "nnnnn" the next two previous calls yield c and then
// b. A vector iterator moves one further on each extra next: after five steps it sits two past c,
// so the first previous is still off the end and only the second yields c.
TEST(CollectionIterator, WalksBothWaysAndTurnsAtTheEnds) {
    List list;
    Vector vector;
    fill(list, "a,b,c");
    fill(vector, "a,b,c");
    const struct {
        bool forward;
        const char* steps;
        const char* listYields;
        const char* vectorYields;
    } rows[] = {
        {true, "nnnn", "abc|", "abc|"},
        {false, "pppp", "cba|", "cba|"},
        {false, "n", "|", "|"},
        {true, "p", "|", "|"},
        {true, "mmmm", "abc|", "abc|"},
        // A list stays at its end; a vector goes one place further each step.
        {true, "nnnnnpp", "abc||cb", "abc|||c"},
        {false, "ppppn", "cba|a", "cba|a"},
        // Turning on an element yields its neighbour, not itself again.
        {true, "nnp", "aba", "aba"},
    };
    for (const auto& row : rows) {
        Walk overList(list, row.forward);
        Walk overVector(vector, row.forward);
        EXPECT_EQ(walk(overList, row.steps), row.listYields) << row.steps;
        EXPECT_EQ(walk(overVector, row.steps), row.vectorYields) << row.steps;
    }
    // An empty list yields nothing in either direction.
    List empty;
    Walk overEmpty(empty, true);
    EXPECT_FALSE(overEmpty.next());
    EXPECT_FALSE(overEmpty.previous());
}

TEST(CollectionIterator, ReadingOffTheElementsNamesThePlace) {
    List list;
    Vector emptyVector;
    fill(list, "a");
    // forward and backward have not taken a step yet, and overVector walks an empty vector, so
    // every read in the table happens off the elements.
    Walk forward(list, true), backward(list, false), overVector(emptyVector, true);
    Bodiless bodiless;
    const struct {
        const char* what;
        std::function<void()> action;
        const char* expected;
    } rows[] = {
        {"list, before the first", [&] { forward.value(); }, "NullPointer neb-listbase:198"},
        {"list, past the last", [&] { backward.value(); }, "NullPointer neb-listbase:200"},
        {"list, valueRef", [&] { forward.valueRef(); }, "NullPointer neb-listbase:212"},
        {"list, remove", [&] { forward.remove(); }, "IllegalState neb-listbase:266"},
        {"vector, value", [&] { overVector.value(); }, "IllegalAccess neb-vectorbase:243"},
        {"vector, valueRef", [&] { overVector.valueRef(); }, "IllegalAccess neb-vectorbase:255"},
        {"vector, remove", [&] { overVector.remove(); }, "IllegalAccess neb-vectorbase:300"},
        {"no body", [&] { Walk it(bodiless, true); }, "NullPointer neb-onlypointer:118"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(failure(row.action), row.expected) << row.what;
    // A step that answers false on the empty vector still leaves value failing.
    EXPECT_FALSE(overVector.next());
    EXPECT_EQ(failure([&] { overVector.value(); }), "IllegalAccess neb-vectorbase:243");
    // A list body compares the counts before its first step: after a removal
    // a fresh iterator expects 0 and the list has moved on.
    list.add("b");
    list.remove("b");
    Walk fresh(list, true);
    EXPECT_EQ(failure([&] { fresh.value(); }), "IllegalAccess neb-listbase:196");
    EXPECT_EQ(failure([&] { fresh.valueRef(); }), "IllegalAccess neb-listbase:210");
    EXPECT_EQ(failure([&] { fresh.remove(); }), "IllegalAccess neb-listbase:262");
    EXPECT_TRUE(fresh.next());
    EXPECT_EQ(str(fresh.value()), "a");
}

// Each row gives what the steps after one change yield, or the failure they raise. On a list, add
// and insertAt keep the walk going, while remove and clear fail it. Clearing an empty list only
// ends the walk. On a vector, add fails the walk as well. On a map, even a put that replaces a
// value and a remove that finds nothing make the next step fail.
TEST(CollectionIterator, ChangesMadeElsewhereFailTheNextStep) {
    const struct {
        const char* what;
        std::function<std::string()> scenario;
        const char* expected; // what the step after the change yields, or its failure
    } rows[] = {
        {"list add",
         [] {
             return stepAfter<List>(
                 "a,b", true, [](List& l) { l.add("c"); }, "nn");
         },
         "bc"},
        {"list insertAt",
         [] {
             return stepAfter<List>(
                 "a,b", true, [](List& l) { l.insertAt(0, "c"); }, "n");
         },
         "b"},
        {"list remove",
         [] {
             return stepAfter<List>(
                 "a,b", true, [](List& l) { l.remove("b"); }, "n");
         },
         "IllegalAccess neb-listbase:228"},
        {"list removeAt, backwards",
         [] {
             return stepAfter<List>(
                 "a,b", false, [](List& l) { l.removeAt(0); }, "p");
         },
         "IllegalAccess neb-listbase:246"},
        {"list clear",
         [] {
             return stepAfter<List>(
                 "a,b", true, [](List& l) { l.clear(); }, "n");
         },
         "IllegalAccess neb-listbase:228"},
        {"empty list clear",
         [] {
             return stepAfter<List>(
                 "", true, [](List& l) { l.clear(); }, "n");
         },
         "|"},
        {"vector add",
         [] {
             return stepAfter<Vector>(
                 "a,b", true, [](Vector& v) { v.add("c"); }, "n");
         },
         "IllegalAccess neb-vectorbase:270"},
        {"vector removeAt, backwards",
         [] {
             return stepAfter<Vector>(
                 "a,b", false, [](Vector& v) { v.removeAt(0); }, "p");
         },
         "IllegalAccess neb-vectorbase:286"},
        {"map put", [] { return mapStepAfter(true, [](Map& m) { m.put("a", 2); }); },
         "IllegalAccess neb-hashset:467"},
        {"map remove of an absent key",
         [] { return mapStepAfter(false, [](Map& m) { m.remove("x"); }); },
         "IllegalAccess neb-hashset:397"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.scenario(), row.expected) << row.what;
}

// Removing through it keeps it valid, and notStarted, which has taken no step yet, still starts
// cleanly at b. other had already stepped, so its next step fails until reset(true) starts it
// over.
TEST(CollectionIterator, AnIteratorsOwnRemoveKeepsItValidAndEndsTheOthers) {
    List l;
    fill(l, "a,b,c");
    Walk it(l, true), other(l, true), notStarted(l, true);
    it.next();
    other.next();
    it.remove();
    EXPECT_TRUE(it.isValid());
    EXPECT_TRUE(notStarted.next());
    EXPECT_EQ(str(notStarted.value()), "b");
    EXPECT_EQ(failure([&] { other.next(); }), "IllegalAccess neb-listbase:228");
    other.reset(true);
    EXPECT_EQ(walk(other, "nnn"), "bc|");
    EXPECT_EQ(walk(it, "nn"), "bc");

    Vector v;
    fill(v, "a,b,c");
    Walk overVector(v, true), otherOverVector(v, true);
    overVector.next();
    otherOverVector.next();
    overVector.remove();
    EXPECT_EQ(failure([&] { otherOverVector.next(); }), "IllegalAccess neb-vectorbase:270");
    EXPECT_EQ(walk(overVector, "nn"), "bc");

    // reset makes an invalid walk usable again.
    EXPECT_FALSE(other.isValid() && otherOverVector.isValid());
    otherOverVector.reset(true);
    EXPECT_TRUE(otherOverVector.isValid());
    EXPECT_EQ(walk(otherOverVector, "nnn"), "bc|");
}

// After a removal the iterator sits on the element before the removed one in collection order,
// whichever way it walks. Example: from 1,2,3,4 backwards, "pp" yields 4 and 3, remove drops 3 and
// leaves the iterator on 2, so the next "p" yields 1. When nothing comes before the removed
// element, as with "a", every further step yields "|".
TEST(CollectionIterator, RemovingThroughTheIteratorLeavesItOnThePredecessor) {
    const struct {
        const char* start;
        bool forward;
        const char* steps; // n next, p previous, r remove
        const char* yields;
        const char* left;
    } rows[] = {
        {"a,b,c", true, "nrn", "ab", "b,c"},        {"a,b,c,d", true, "nnnrp", "abca", "a,b,d"},
        {"1,2,3,4", false, "pprp", "431", "1,2,4"}, {"a,b,c", true, "nnrr", "ab", "c"},
        {"a,b,c", true, "nnnrnp", "abc|b", "a,b"},  {"a", true, "nrnp", "a||", ""},
    };
    for (const auto& row : rows) {
        for (bool overVector : {false, true}) {
            List list;
            Vector vector;
            // The same rows run through the base class reference, once over a list and once over a
            // vector.
            NEB_Collection<NEB_CString>& c =
                overVector ? static_cast<NEB_Collection<NEB_CString>&>(vector) : list;
            fill(c, row.start);
            Walk it(c, row.forward);
            std::string yields;
            for (char step : std::string(row.steps)) {
                if (step == 'r')
                    it.remove();
                else
                    yields += walk(it, std::string(1, step));
            }
            EXPECT_EQ(yields, row.yields) << row.steps << (overVector ? " vector" : " list");
            EXPECT_EQ(contents(c), row.left) << row.steps << (overVector ? " vector" : " list");
            EXPECT_TRUE(it.isValid());
        }
    }
    // Removing the first element and then again: nothing is before it.
    List list;
    fill(list, "a,b");
    Walk it(list, true);
    it.next();
    it.remove();
    EXPECT_EQ(failure([&] { it.remove(); }), "IllegalState neb-listbase:266");
    Vector vector;
    fill(vector, "a,b");
    Walk overVector(vector, true);
    overVector.next();
    overVector.remove();
    EXPECT_EQ(failure([&] { overVector.remove(); }), "IllegalAccess neb-vectorbase:300");
}
