// The hash map, its entries and its iterators: keyed operations and counts,
// the walking order by bucket, key-restricted walks, and the places failures
// name.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "collections-test-support.h"
#include "failing-allocation.h"
#include "neb-file.h"
#include "neb-hashset.h"

using coll_test::failure;
using coll_test::str;

namespace {

// Every map here is built with the default bucket count, which the first test pins at 47, so
// bucket numbers run from 0 to 46.
typedef NEB_HashSet<NEB_CString, unsigned int> Map;
typedef Map::Iterator MapIterator;
// A Walk is built on a map with a flag: true starts it before the first entry and false after the
// last, as the walks below show.
typedef Map::UnsafeIterator Walk;

// A key of the given bucket, by its computed hash; skip passes over as many
// keys of that bucket first.
NEB_CString keyInBucket(const Map& map, long bucket, int skip = 0) {
    // There is no upper bound on i, so the bucket asked for must be one that some generated key
    // "k<i>" reaches.
    for (int i = 0;; ++i) {
        NEB_CString key(("k" + std::to_string(i)).c_str());
        // skip-- runs only when the bucket matches, so only matching keys use up the skip; skip 1
        // passes the first match and returns the second.
        if (map.bucketOf(key) == bucket && skip-- == 0)
            return key;
    }
}

// "key=value" of each step, "|" for a step that answered false.
std::string steps(MapIterator& it, const std::string& moves) {
    std::string out;
    for (char move : moves) {
        // 'n' calls next, 'm' calls moveNext, and any other letter, 'p' in these tests, calls
        // previous.
        bool on = move == 'n' ? it.next() : move == 'm' ? it.moveNext() : it.previous();
        // After a false step, key and value are not read. Every record ends in a space, so an
        // expected string is a concatenation of records.
        out += on ? str(it.key()) + "=" + std::to_string(it.value()) + " " : "| ";
    }
    return out;
}

// A map that gives no iterator body.
class Bodiless : public NEB_Map<NEB_CString, unsigned int> {
public:
    // Every override gives the empty answer and createIterator is not overridden. The handle test
    // expects building a Walk over such a map to fail at neb-onlypointer:118.
    void clear() override {}
    bool containsKey(const NEB_CString&) const override { return false; }
    long size() const override { return 0; }
    bool get(const NEB_CString&, unsigned int&) const override { return false; }
    void put(const NEB_CString&, const unsigned int&) override {}
    bool remove(const NEB_CString&) override { return false; }
    bool remove(const NEB_CString&, unsigned int&) override { return false; }
    bool removeKey(const NEB_CString&) override { return false; }
};

// A value that knows whether it lives: assigning into one already destroyed
// throws instead of writing. The mark is volatile, so that the destructor's
// store is not dropped as dead.
struct Living {
    // Both constructors set the mark, so any constructed value, copies included, counts as living;
    // only the destructor clears it.
    Living(int v = 0) : value(v), mark(kLiving) {}
    Living(const Living& other) : value(other.value), mark(kLiving) {}
    // The remove test passes the stored value itself as the out-parameter, so an assignment made
    // after the entry is destroyed surfaces here as a throw.
    Living& operator=(const Living& other) {
        if (mark != kLiving)
            throw std::runtime_error("assigned into a destroyed value");
        value = other.value;
        return *this;
    }
    ~Living() { mark = 0; }
    // Any mark other than kLiving, including the 0 the destructor stores, means the object is
    // gone.
    static const unsigned kLiving = 0x11F3;
    int value;
    volatile unsigned mark;
};

} // namespace

TEST(HashSet, KeyedOperationsAndTheCountsTheyMove) {
    Map map;
    // With 47 buckets by default, every bucket number used below lies between 0 and 46.
    EXPECT_EQ(map.getBucketCount(), 47);
    unsigned int value = 77;
    // A failed get leaves the out-parameter untouched, which is why it is preset to 77 and checked
    // afterwards.
    EXPECT_FALSE(map.get("a", value));
    EXPECT_EQ(value, 77u);
    map.clear(); // builds no bucket
    // Clear bumps the modification count even on an empty map: from 0 to 1.
    EXPECT_EQ(map.getModCount(), 1);
    EXPECT_TRUE(map.isEmpty());

    map.put("a", 1);
    map.put("A", 2); // case counts
    map.put("a", 3);
    EXPECT_EQ(map.size(), 2);
    // Each of the three puts counts, whether it adds or overwrites: 1 + 3 = 4. Size counts only
    // the distinct keys, here 2.
    EXPECT_EQ(map.getModCount(), 4);
    EXPECT_TRUE(map.get("a", value));
    EXPECT_EQ(value, 3u);
    EXPECT_TRUE(map.containsKey("A"));
    EXPECT_FALSE(map.containsKey("b"));
    // get and containsKey are reads: the count stays 4.
    EXPECT_EQ(map.getModCount(), 4);

    EXPECT_FALSE(map.remove("b")); // counted all the same
    EXPECT_EQ(map.getModCount(), 5);
    EXPECT_EQ(map.size(), 2);
    value = 0;
    EXPECT_TRUE(map.remove("A", value));
    EXPECT_EQ(value, 2u);
    EXPECT_FALSE(map.remove("A", value));
    EXPECT_TRUE(map.removeKey("a"));
    EXPECT_TRUE(map.isEmpty());
    // The successful remove with value, the failed one after it and removeKey each count one: 5 +
    // 3 = 8. A failed remove counts here as well.
    EXPECT_EQ(map.getModCount(), 8);

    // The empty key hashes to bucket 0.
    EXPECT_EQ(map.bucketOf(""), 0);
    map[""] = 5; // an absent key is stored with 0, then written through
    EXPECT_TRUE(map.get("", value));
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(map.at("", true), 5u);
    // With true as the second argument, a missing key is an error and nothing is inserted, so size
    // stays 1.
    EXPECT_EQ(failure([&] { map.at("none", true); }), "IllegalAccess neb-hashset:688");
    EXPECT_EQ(map.size(), 1);
    // With false, the missing key is inserted with 0 and size grows to 2.
    EXPECT_EQ(map.at("zero", false), 0u);
    EXPECT_EQ(map.size(), 2);
}

// The value goes to the caller before the entry goes, so the caller's value
// may be the stored one itself; a copy that fails leaves the entry in place.
TEST(HashSet, RemoveHandsTheValueOutBeforeTheEntryGoes) {
    NEB_HashSet<NEB_CString, Living> living;
    living.put("k", Living(7));
    living.put("j", Living(8));
    bool removed = false;
    // at("k") is a reference to the stored value itself. The test expects "nothing" from failure,
    // so no exception escapes and the Living check never fires.
    EXPECT_EQ(failure([&] { removed = living.remove("k", living.at("k")); }), "nothing");
    EXPECT_TRUE(removed);
    EXPECT_FALSE(living.containsKey("k"));
    EXPECT_EQ(living.size(), 1);

    coll_test::Counted::resetCounts();
    NEB_HashSet<NEB_CString, coll_test::Counted> counted;
    counted.put("k", coll_test::Counted(7));
    coll_test::Counted out(1);
    // The armed copy failure hits the copy of the stored value into out: out keeps 1, and the
    // entry stays with 7.
    coll_test::Counted::failOnCopy(1);
    EXPECT_EQ(failure([&] { counted.remove("k", out); }), "copy failed");
    EXPECT_EQ(out.value, 1);
    EXPECT_EQ(counted.size(), 1);
    EXPECT_EQ(counted.at("k").value, 7);
    // With no failure armed, the same call hands out 7 and leaves the map empty.
    EXPECT_TRUE(counted.remove("k", out));
    EXPECT_EQ(out.value, 7);
    EXPECT_TRUE(counted.isEmpty());
}

TEST(HashSet, KeysOfOneBucketAreAllFound) {
    Map map;
    // Both keys share bucket 5, so finding the second and removing the first exercise more than
    // one entry in one bucket.
    NEB_CString first = keyInBucket(map, 5), second = keyInBucket(map, 5, 1);
    map.put(first, 1);
    map.put(second, 2);
    unsigned int value = 0;
    EXPECT_TRUE(map.get(second, value));
    EXPECT_EQ(value, 2u);
    EXPECT_TRUE(map.remove(first));
    EXPECT_TRUE(map.get(second, value));
    EXPECT_FALSE(map.containsKey(first));
}

TEST(HashSet, AssignCopiesExactlyTheOtherMap) {
    Map map, other, empty;
    map.put("old", 1);
    other.put("x", 10);
    other.put("y", 20);
    // assign replaces the contents: "old" is gone, and only the other map's two entries remain.
    map.assign(other);
    EXPECT_EQ(map.size(), 2);
    EXPECT_FALSE(map.containsKey("old"));
    unsigned int value = 0;
    EXPECT_TRUE(map.get("y", value));
    EXPECT_EQ(value, 20u);
    // Self-assignment keeps both entries.
    map.assign(map);
    EXPECT_EQ(map.size(), 2);
    map.assign(empty);
    EXPECT_TRUE(map.isEmpty());
    // A status map is a map of its own type, with as many buckets.
    NEB_HashSet<NEB_CString, NEB_File::Status> statuses(other.getBucketCount());
    statuses.put("/d", NEB_File::DIRECTORY | NEB_File::NAMED);
    // The |= through operator[] writes into the stored flags, so the value read back by at
    // includes PROCESSED.
    statuses["/d"] |= NEB_File::PROCESSED;
    EXPECT_EQ(statuses.at("/d"), 13u);
}

TEST(HashSet, AWalkFollowsTheBuckets) {
    Map map;
    const struct {
        long bucket;
        int skip;
        unsigned int value;
    } keys[] = {{46, 0, 1}, {5, 0, 2}, {0, 0, 3}, {5, 1, 4}, {20, 0, 5}};
    std::string forward, backward;
    std::multimap<long, std::string> ordered;
    for (const auto& key : keys) {
        NEB_CString name = keyInBucket(map, key.bucket, key.skip);
        map.put(name, key.value);
        ordered.insert({key.bucket, str(name) + "=" + std::to_string(key.value) + " "});
    }
    for (const auto& entry : ordered)
        forward += entry.second;
    for (auto entry = ordered.rbegin(); entry != ordered.rend(); ++entry)
        backward += entry->second;
    // Within bucket 5 the first key entered comes first forwards.
    std::string bucket5 = str(keyInBucket(map, 5)) + "=2 " + str(keyInBucket(map, 5, 1)) + "=4 ";
    // This checks the expectation itself: within bucket 5 the record with value 2 must precede the
    // one with 4.
    ASSERT_NE(forward.find(bucket5), std::string::npos);

    Walk it(map, true);
    // Five entries come in bucket order, then a sixth next answers false.
    EXPECT_EQ(steps(it, "nnnnnn"), forward + "| ");
    // From past the end, one previous lands on the entry of bucket 46, the last.
    EXPECT_EQ(steps(it, "p"), ordered.rbegin()->second); // back from past the end
    Walk back(map, false);
    EXPECT_EQ(steps(back, "pppppp"), backward + "| ");
    // From before the beginning, one next lands on the entry of bucket 0.
    EXPECT_EQ(steps(back, "n"), ordered.begin()->second);
    Walk turn(map, true);
    // Two steps forward and one back: the first two records of forward, then the first record
    // again.
    EXPECT_EQ(steps(turn, "nnp"), forward.substr(0, forward.find(' ', forward.find(' ') + 1) + 1) +
                                      ordered.begin()->second);
    Walk moving(map, true);
    // moveNext walks the same order as next and ends the same way.
    EXPECT_EQ(steps(moving, "mmmmmm"), forward + "| ");

    // A wide key whose hash is above 2^63 still lands in range.
    NEB_HashSet<NEB_WString, unsigned int> wide;
    NEB_WString negative(L"\xFFFFFFFF");
    // This guards the premise: a hash below 2^63 would not test how the bucket is reduced.
    ASSERT_GE(negative.hash(), 1ull << 63);
    wide.put(negative, 1);
    wide.put(L"a", 2);
    long bucket = wide.bucketOf(negative);
    // The bucket is the hash taken unsigned modulo 47. It is never a negative remainder.
    EXPECT_EQ(static_cast<unsigned long>(bucket), negative.hash() % 47);
    NEB_HashSet<NEB_WString, unsigned int>::UnsafeIterator overWide(wide, true);
    std::string seen;
    while (overWide.next())
        seen += overWide.value() == 1 ? "n" : "a";
    // The wide entry must appear in its bucket's place relative to "a".
    EXPECT_EQ(seen, bucket < wide.bucketOf(L"a") ? "na" : "an");
}

TEST(HashSet, WalksAtTheEndsOfEmptyAndSparseMaps) {
    Map map;
    Walk it(map, true);
    // On an empty map, next and previous both answer false without failing.
    EXPECT_EQ(steps(it, "np"), "| | ");
    Walk back(map, false);
    EXPECT_EQ(steps(back, "n"), "| ");
    map.put("x", 1); // not started yet: nothing to report
    // The walk that only answered false stays valid after the put.
    EXPECT_TRUE(back.isValid());
    Walk start(map, true);
    // A forward walk that has not moved answers false to previous: nothing lies before its start.
    EXPECT_EQ(steps(start, "p"), "| ");

    Map last;
    // Only bucket 46 holds an entry, so each walk must pass over all the empty buckets below it.
    NEB_CString key = keyInBucket(last, 46);
    last.put(key, 9);
    Walk forward(last, true), backward(last, false);
    EXPECT_EQ(steps(forward, "n"), str(key) + "=9 ");
    // Backward, the single entry comes first and the next step ends the walk.
    EXPECT_EQ(steps(backward, "pp"), str(key) + "=9 | ");
}

TEST(HashSet, FindRestrictsTheWalkToOneKey) {
    Map map;
    NEB_CString present = keyInBucket(map, 7), neighbour = keyInBucket(map, 7, 1);
    NEB_CString absent = keyInBucket(map, 30);
    map.put(neighbour, 1);
    map.put(present, 2);
    Walk it(map, true);
    // find limits the walk to this key. next yields it once, then false, although neighbour shares
    // bucket 7.
    it.find(present, true);
    EXPECT_EQ(steps(it, "nn"), str(present) + "=2 | ");
    it.find(present, false);
    EXPECT_EQ(steps(it, "p"), str(present) + "=2 ");
    // An absent key gives a walk that yields nothing in either step.
    it.find(absent, true);
    EXPECT_EQ(steps(it, "nn"), "| | ");
    // reset lifts the restriction. All of bucket 7 is walked, neighbour first because it was put
    // first.
    it.reset(true);
    EXPECT_EQ(steps(it, "nnn"), str(neighbour) + "=1 " + str(present) + "=2 | ");
}

TEST(HashSet, RemovingThroughTheIteratorAndFailingFast) {
    Map map;
    NEB_CString a = keyInBucket(map, 3), b = keyInBucket(map, 3, 1), c = keyInBucket(map, 9);
    map.put(a, 1);
    map.put(b, 2);
    map.put(c, 3);
    Walk it(map, true), other(map, true);
    // Before any next there is no current entry, so remove fails with NullPointer.
    EXPECT_EQ(failure([&] { it.remove(); }), "NullPointer neb-hashset:525");
    it.next();
    other.next();
    // This removes a. The iterator stays valid because the change went through it, and the walk
    // goes on with b.
    it.remove();
    EXPECT_EQ(map.size(), 2);
    EXPECT_TRUE(it.isValid());
    EXPECT_EQ(steps(it, "nn"), str(b) + "=2 " + str(c) + "=3 ");
    // The other iterator stands in the same bucket: that bucket's set saw it.
    EXPECT_EQ(failure([&] { other.next(); }), "IllegalAccess neb-listbase:228");

    // valueRef writes through to the stored value of c.
    it.valueRef() = 30;
    EXPECT_EQ(it.value(), 30u);
    // A put from outside the iterator changes the count. Every operation on it in the table below
    // then fails with IllegalAccess, each at its own place.
    map.put(a, 1);
    EXPECT_FALSE(it.isValid());
    const struct {
        std::function<void()> action;
        const char* expected;
    } rows[] = {
        {[&] { it.next(); }, "IllegalAccess neb-hashset:467"},
        {[&] { it.previous(); }, "IllegalAccess neb-hashset:397"},
        {[&] { it.value(); }, "IllegalAccess neb-hashset:351"},
        {[&] { it.valueRef(); }, "IllegalAccess neb-hashset:363"},
        {[&] { it.key(); }, "IllegalAccess neb-hashset:376"},
        {[&] { it.remove(); }, "IllegalAccess neb-hashset:522"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(failure(row.action), row.expected);
    // reset lets the walk run again. Backwards, the last entry is c, now holding 30.
    it.reset(false);
    EXPECT_EQ(steps(it, "p"), str(c) + "=30 ");

    // Past the end a change goes unreported by next, not by previous; before
    // the beginning the other way round.
    Walk end(map, true);
    while (end.next()) {
    }
    // Removing an absent key still counts as a change.
    map.remove("none");
    EXPECT_FALSE(end.next());
    EXPECT_EQ(failure([&] { end.previous(); }), "IllegalAccess neb-hashset:397");
    Walk begin(map, false);
    while (begin.previous()) {
    }
    map.remove("none");
    EXPECT_FALSE(begin.previous());
    EXPECT_EQ(failure([&] { begin.next(); }), "IllegalAccess neb-hashset:467");

    // Right after find there is no entry yet: the bucket's iterator says so.
    Walk found(map, true);
    found.find(c, true);
    // Here remove reaches the bucket's own iterator and fails with IllegalState. Nothing is
    // removed, so size stays 3.
    EXPECT_EQ(failure([&] { found.remove(); }), "IllegalState neb-listbase:266");
    EXPECT_EQ(map.size(), 3);
}

TEST(HashSet, HandlesWithoutABodyAndTheBodyOfANewIterator) {
    // A default-constructed handle has no body. Reads, remove, reset, find and isValid fail at one
    // place; next, previous and moveNext fail at another.
    MapIterator none;
    const struct {
        std::function<void()> action;
        const char* expected;
    } rows[] = {
        {[&] { none.value(); }, "NullPointer neb-onlypointer:118"},
        {[&] { none.valueRef(); }, "NullPointer neb-onlypointer:118"},
        {[&] { none.key(); }, "NullPointer neb-onlypointer:118"},
        {[&] { none.remove(); }, "NullPointer neb-onlypointer:118"},
        {[&] { none.reset(true); }, "NullPointer neb-onlypointer:118"},
        {[&] { none.find("a", true); }, "NullPointer neb-onlypointer:118"},
        {[&] { none.isValid(); }, "NullPointer neb-onlypointer:118"},
        {[&] { none.next(); }, "NullPointer neb-onlypointer:126"},
        {[&] { none.previous(); }, "NullPointer neb-onlypointer:126"},
        {[&] { none.moveNext(); }, "NullPointer neb-onlypointer:126"},
        {[] {
             // Building a Walk over Bodiless fails the same way as a bodiless handle.
             Bodiless bodiless;
             Walk it(bodiless, true);
         },
         "NullPointer neb-onlypointer:118"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(failure(row.action), row.expected);

    // A body expects the map's count from when it was made.
    Map map;
    map.put("a", 1);
    MapIterator attached;
    // The attached body was made while the map held one entry, so it is valid until the map
    // changes.
    attached.setBody(map.createIterator());
    EXPECT_TRUE(attached.isValid());
    map.put("b", 2);
    EXPECT_EQ(failure([&] { attached.next(); }), "IllegalAccess neb-hashset:467");
    // Entries and boxes are value-initialised.
    Map::tagTypePair entry;
    EXPECT_EQ(entry.mValue, 0u);
    EXPECT_EQ(entry.mpKey, nullptr);
    EXPECT_EQ(NEB_BasicType<NEB_Serializable*>().val(), nullptr);
    NEB_HashSet<NEB_WString, NEB_BasicType<NEB_Serializable*>> registry;
    // at with false on a map of pointer boxes inserts a box holding null.
    EXPECT_EQ(registry.at(L"none", false).val(), nullptr);
}

TEST(HashSet, FailuresNameTheirPlaceAndLeaveTheMapUnchanged) {
    Map map;
    NEB_CString a = keyInBucket(map, 0), last = keyInBucket(map, 46);
    map.put(a, 1);
    map.put(last, 2);
    // keyless has no key pointer, and keyed is built from a.
    Map::tagTypePair keyless, keyed(a, 1, 173);
    Walk it(map, true);
    const struct {
        const char* what;
        std::function<void()> action;
        const char* expected;
    } rows[] = {
        {"no buckets", [] { Map none(0); }, "IllegalAccess neb-hashset:150"},
        {"negative buckets", [] { Map none(-1); }, "IllegalAccess neb-vectorbase:382"},
        {"compared without a key", [&] { (void)(keyless == keyed); },
         "NullPointer neb-hashset:190"},
        {"compared with one without", [&] { (void)(keyed == keyless); },
         "NullPointer neb-hashset:277"},
        {"assigned from one without", [&] { keyed = keyless; }, "NullPointer neb-hashset:277"},
        {"put: no key copy",
         [&] {
             // A failing_allocation::Scope armed with 1 makes the first allocation inside it fail,
             // here the copy of the new key.
             failing_allocation::Scope noKey(1);
             map.put("new", 3);
         },
         "OutOfMemory neb-hashset:173"},
        {"put: no key copy for the stored entry",
         [&] {
             // The entry's key, the bucket's new block and its nodes come first.
             failing_allocation::Scope noKey(4);
             // The new key falls into bucket 0, where a already lives.
             map.put(keyInBucket(map, 0, 1), 3);
         },
         "OutOfMemory neb-hashset:211"},
        {"containsKey: no probe",
         [&] {
             // Even a lookup allocates a probe, so containsKey can fail for lack of memory.
             failing_allocation::Scope noProbe(1);
             map.containsKey(a);
         },
         "OutOfMemory neb-hashset:226"},
        {"remove: no probe",
         [&] {
             failing_allocation::Scope noProbe(1);
             map.remove(a);
         },
         "OutOfMemory neb-hashset:226"},
        {"createIterator: no body",
         [&] {
             failing_allocation::Scope noBody(1);
             map.createIterator();
         },
         "OutOfMemory neb-hashset:580"},
        {"next: no iterator for bucket 0",
         [&] {
             // The reset comes before the scope, so the allocation that fails is the iterator next
             // opens for bucket 0.
             it.reset(true);
             failing_allocation::Scope noIterator(1);
             it.next();
         },
         "OutOfMemory neb-hashset:488"},
        {"next: no iterator for a later bucket",
         [&] {
             it.reset(true);
             // The first next settles in bucket 0. The second must open bucket 46's iterator, and
             // that is what fails.
             it.next();
             failing_allocation::Scope noIterator(1);
             it.next();
         },
         "OutOfMemory neb-hashset:503"},
        {"previous: no iterator for the last bucket",
         [&] {
             it.reset(false);
             failing_allocation::Scope noIterator(1);
             it.previous();
         },
         "OutOfMemory neb-hashset:418"},
        {"previous: no iterator for an earlier bucket",
         [&] {
             it.reset(false);
             // The first previous settles in bucket 46, so the second must open bucket 0's
             // iterator.
             it.previous();
             failing_allocation::Scope noIterator(1);
             it.previous();
         },
         "OutOfMemory neb-hashset:437"},
        {"find: no key copy",
         [&] {
             Walk fresh(map, true);
             failing_allocation::Scope noKey(1);
             fresh.find(a, true);
         },
         "OutOfMemory neb-hashset:563"},
        {"find: no bucket iterator",
         [&] {
             Walk fresh(map, true);
             // The first allocation, the key copy, succeeds; the second, for the bucket iterator,
             // fails.
             failing_allocation::Scope noIterator(2);
             fresh.find(a, true);
         },
         "OutOfMemory neb-hashset:568"},
        {"get: no guard",
         [&] {
             unsigned int value;
             failing_allocation::Scope noGuard(1);
             // get takes a guard from neb-lockedcollectioniterator, and that allocation is the one
             // that fails.
             map.get(a, value);
         },
         "OutOfMemory neb-lockedcollectioniterator:102"},
    };
    // Every failing row must leave both entries in place, with a still holding 1.
    for (const auto& row : rows) {
        EXPECT_EQ(failure(row.action), row.expected) << row.what;
        EXPECT_EQ(map.size(), 2) << row.what;
        unsigned int value = 0;
        EXPECT_TRUE(map.get(a, value) && value == 1) << row.what;
    }
}
