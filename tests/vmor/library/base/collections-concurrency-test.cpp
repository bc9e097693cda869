// Collections and maps shared between threads: a locked iterator holds the
// collection still for a whole walk, a map's assign holds its source while it
// copies, and a thread's registered values travel to another thread. Also run
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "collections-test-support.h"
#include "neb-hashset.h"
#include "neb-listbase.h"
#include "neb-lockedcollectioniterator.h"
#include "neb-threadlocalhelper.h"

using coll_test::failure;

namespace {

typedef NEB_List<NEB_CString> List;
typedef NEB_LockedCollectionIterator<NEB_CString> Locked;

// A list whose holds on its monitor can be counted by the holding thread.
class Probed : public List {
public:
    int holds() const { return mMutex.getLockCount(); }
};

// A list whose iterator bodies note, as they die, how many holds its monitor
// has. The bodies walk another, empty list.
class Noting : public Probed {
public:
    NEB_OnlyPointer<NEB_CollectionIterator<NEB_CString>> createIterator() const override {
        return NEB_OnlyPointer<NEB_CollectionIterator<NEB_CString>>(new Body(*this));
    }
    mutable int holdsAsTheBodyDied = -1;

private:
    struct Body : NEB_UnsafeCollectionIterator<NEB_CString> {
        explicit Body(const Noting& list)
            : NEB_UnsafeCollectionIterator<NEB_CString>(list.mOther, true), mList(list) {}
        ~Body() noexcept(false) override { mList.holdsAsTheBodyDied = mList.holds(); }
        const Noting& mList;
    };
    List mOther;
};

// A map that calls back before each put.
class Watched : public NEB_HashSet<NEB_CString, unsigned int> {
public:
    void put(const NEB_CString& key, const unsigned int& value) override {
        if (onPut)
            onPut(++puts);
        NEB_HashSet::put(key, value);
    }
    std::function<void(int)> onPut;
    int puts = 0;
};

class ProbedMap : public NEB_HashSet<NEB_CString, unsigned int> {
public:
    int holds() const { return mMutex.getLockCount(); }
};

// Waits until flag is set: the other thread sets it on its way.
void waitFor(const std::atomic<bool>& flag) {
    while (!flag.load())
        std::this_thread::yield();
}

} // namespace

TEST(LockedIterator, HoldsTheMonitorForItsLifeAndReleasesItFirst) {
    Probed list;
    {
        Locked empty(list, true);
        EXPECT_EQ(list.holds(), 1);
        EXPECT_FALSE(empty.next());
    }
    EXPECT_EQ(list.holds(), 0);
    coll_test::fill(list, "a,b,c");
    {
        Locked first(list, true);
        Locked second(list, false);
        EXPECT_EQ(list.holds(), 2);
        EXPECT_TRUE(second.previous());
        EXPECT_EQ(coll_test::str(second.value()), "c");
        // The holder may change what it walks; the fail-fast rules still hold.
        first.next();
        list.remove("b");
        EXPECT_EQ(failure([&] { first.next(); }), "IllegalAccess neb-listbase:228");
    }
    EXPECT_EQ(list.holds(), 0);
    // A body that cannot be made leaves nothing locked.
    struct NoBody : Probed {
        NEB_OnlyPointer<NEB_CollectionIterator<NEB_CString>> createIterator() const override {
            throw std::runtime_error("no body");
        }
    } noBody;
    EXPECT_EQ(failure([&] { Locked it(noBody, true); }), "no body");
    EXPECT_EQ(noBody.holds(), 0);
    // The guard goes first: the body dies after the unlock.
    Noting noting;
    { Locked it(noting, true); }
    EXPECT_EQ(noting.holdsAsTheBodyDied, 0);
}

TEST(LockedIterator, AnotherThreadWaitsForTheWholeWalk) {
    List list;
    std::atomic<bool> started{false};
    long seen = -1;
    std::thread other;
    {
        Locked mine(list, true);
        other = std::thread([&] {
            started.store(true);
            Locked theirs(list, true);
            seen = 0;
            while (theirs.next())
                ++seen;
        });
        waitFor(started);
        // Each addition leaves the other thread a chance to run: it must
        // find all of them or none.
        for (int i = 0; i < 200; ++i) {
            list.add("x");
            std::this_thread::yield();
        }
    }
    other.join();
    EXPECT_EQ(seen, 200);
}

TEST(MapAssign, HoldsTheSourceWhileItCopiesAndLetsGoAfterAFailure) {
    for (bool failing : {false, true}) {
        ProbedMap source;
        for (const char* key : {"a", "b", "c"})
            source.put(key, 1);
        Watched target;
        target.put("old", 9);
        target.puts = 0;
        std::thread other;
        std::atomic<bool> started{false};
        long sizeSeen = -1;
        int holdsDuringCopy = 0;
        target.onPut = [&](int n) {
            holdsDuringCopy = source.holds();
            if (n == 1) {
                other = std::thread([&] {
                    started.store(true);
                    ProbedMap::Guard hold(source);
                    sizeSeen = target.size();
                });
                waitFor(started);
            }
            if (failing && n == 2)
                throw std::runtime_error("put failed");
        };
        std::string result = failure([&] { target.assign(source); });
        other.join();
        EXPECT_EQ(result, failing ? "put failed" : "nothing");
        EXPECT_EQ(holdsDuringCopy, 1);
        EXPECT_EQ(source.holds(), 0);
        // The other thread got the source only once the copy had ended.
        EXPECT_EQ(sizeSeen, failing ? 0 : 3);
        EXPECT_EQ(target.size(), failing ? 0 : 3);
    }
}

TEST(ThreadLocalRegistry, ValuesSavedInOneThreadAreRestoredInAnother) {
    int a = 1, b = 2, c = 3, theirs = 4;
    NEB_ThreadLocalHelper first(NEB_ThreadLocalHelper::REGISTERED);
    NEB_ThreadLocalHelper second(NEB_ThreadLocalHelper::REGISTERED);
    NEB_ThreadLocalHelper plain(NEB_ThreadLocalHelper::PLAIN);
    first.set(&a);
    plain.set(&c);
    NEB_OnlyPointer<NEB_ThreadLocalHelper::ValueMap> saved = NEB_ThreadLocalHelper::saveValues();
    EXPECT_EQ(saved->size(), 2);
    void* seen[3] = {};
    std::thread([&] {
        second.set(&theirs);
        // A key saved without a value gets none; first's value arrives.
        NEB_ThreadLocalHelper::restoreValues(std::move(saved));
        seen[0] = first.get();
        seen[1] = second.get();
        seen[2] = plain.get();
    }).join();
    EXPECT_EQ(saved.get(), nullptr);
    EXPECT_EQ(seen[0], &a);
    EXPECT_EQ(seen[1], nullptr);
    EXPECT_EQ(seen[2], nullptr);
    // A key of the map that is not registered is ignored; a registered key
    // missing from it keeps its value.
    NEB_OnlyPointer<NEB_ThreadLocalHelper::ValueMap> partial(
        new NEB_HashSet<unsigned int, void*>(47));
    partial->put(plain.getKey(), &b);
    second.set(&b);
    NEB_ThreadLocalHelper::restoreValues(std::move(partial));
    EXPECT_EQ(first.get(), &a);
    EXPECT_EQ(second.get(), &b);
    EXPECT_EQ(plain.get(), &c);
    EXPECT_EQ(failure([] {
                  NEB_ThreadLocalHelper::restoreValues(
                      NEB_OnlyPointer<NEB_ThreadLocalHelper::ValueMap>());
              }),
              "NullPointer neb-onlypointer:118");
}
