// The keyed map of the base library: NEB_Map is its interface, NEB_HashSet
// its one implementation, a hash table whose bucket count is fixed when the
// map is built (47 throughout the system) and never changes. Each bucket is a
// set of entries, built when a key first selects it; an entry holds its value
// and its own heap copy of the key, and entries are equal when their keys
// are, so a key occurs at most once.
//
// The bucket of a key is its hash modulo the bucket count, as unsigned 64-bit
// numbers: NEB_ValHash<K> takes the key's own hash (strings), the hash type
// NEB_BasicType<unsigned int> the number itself. Key equality is exact.
//
// A walk visits the buckets in index order and, within a bucket, the entries
// in the order their keys first entered it. Iterators fail fast: every put,
// remove (also of an absent key) and clear raises the modification count.
//
// No operation locks the map itself: get, remove with a value and at lock the
// one bucket they scan, and assign holds the source map's monitor while it
// copies. A map shared between threads is serialised by its users.
#ifndef NEB_HASHSET_H
#define NEB_HASHSET_H

#include <cstdint>

#include "neb-basictype.h"
#include "neb-lockedcollectioniterator.h"
#include "neb-mapiterator.h"
#include "neb-monitor.h"
#include "neb-newobject.h"
#include "neb-set.h"
#include "neb-vectorbase.h"

// How the map hashes and compares keys with hash type H.
template <class K, class H> struct NEB_HashKey {
    static std::uint64_t hash(const K& key) { return H()(key); }
    static bool equal(const K& stored, const K& key) { return stored == key; }
};
template <class K> struct NEB_HashKey<K, NEB_BasicType<K>> {
    static std::uint64_t hash(const K& key) { return NEB_BasicType<K>(key).hashCode(); }
    static bool equal(const K& stored, const K& key) {
        return NEB_BasicType<K>(stored).equals(NEB_BasicType<K>(key));
    }
};

// The hash type a map takes unless told: the key's own hash, or the number
// itself for unsigned int keys.
template <class K> struct NEB_DefaultHash { typedef NEB_ValHash<K> type; };
template <> struct NEB_DefaultHash<unsigned int> { typedef NEB_BasicType<unsigned int> type; };

template <class K, class V, class H = typename NEB_DefaultHash<K>::type>
class NEB_Map : public NEB_Monitor {
public:
    typedef NEB_MapIterator<K, V, H> Iterator;
    // A handle bound to this kind of map, and the hold on its monitor.
    typedef NEB_UnsafeMapIterator<K, V, H> UnsafeIterator;
    typedef NEB_MapIteratorGuard<K, V, H> Guard;

    NEB_Map() {}
    NEB_Map(const NEB_Map&) = delete;
    NEB_Map& operator=(const NEB_Map&) = delete;
    ~NEB_Map() override {}

    virtual void clear() = 0;
    virtual bool containsKey(const K& key) const = 0;
    // The number of entries.
    virtual long size() const = 0;
    // The value stored for key into value; false (value untouched) when the
    // key is absent.
    virtual bool get(const K& key, V& value) const = 0;
    // Stores a copy of key with value, replacing the value of a key present.
    virtual void put(const K& key, const V& value) = 0;
    virtual bool remove(const K& key) = 0;
    // Hands the value of key's entry out, then removes the entry; a copy
    // that fails leaves the entry in the map.
    virtual bool remove(const K& key, V& value) = 0;
    virtual bool removeKey(const K& key) = 0;
    // Makes this map hold exactly other's entries. other's monitor is held for
    // the whole copy; a failure leaves this map empty and goes on. Assigning a
    // map to itself changes nothing.
    virtual void assign(const NEB_Map& other) {
        if (&other == this)
            return;
        clear();
        Guard hold(other);
        UnsafeIterator it(other, true);
        try {
            while (it.next())
                put(it.key(), it.value());
        } catch (...) {
            clear();
            throw;
        }
    }
    virtual bool isEmpty() const { return size() == 0; }
    // A new iterator body, to be reset before the first step; the interface
    // has none to give.
    virtual NEB_OnlyPointer<Iterator> createIterator() const { return NEB_OnlyPointer<Iterator>(); }
};

template <class K, class V, class H = typename NEB_DefaultHash<K>::type>
class NEB_HashSet : public NEB_Map<K, V, H> {
    typedef NEB_HashKey<K, H> Key;

public:
    typedef NEB_MapIterator<K, V, H> Iterator;

    // The entry: the value and the entry's own heap copy of the key, compared
    // by key alone. A default-built entry has no key and a value-initialised
    // value.
    struct tagTypePair {
        tagTypePair() : mValue(), mpKey(nullptr) {}
        // An entry holding a copy of key; no memory for it: OutOfMemory at
        // line (173 for put's entry, 226 for a probe).
        tagTypePair(const K& key, const V& value, int line) : mValue(value), mpKey(nullptr) {
            mpKey = NEB_newObject<K>("neb-hashset", line, key);
        }
        tagTypePair(const tagTypePair& other) : mValue(), mpKey(nullptr) {
            try {
                *this = other;
            } catch (...) {
                delete mpKey;
                throw;
            }
        }
        ~tagTypePair() { delete mpKey; }

        // Assigns the other's key into the held key object (or a new copy of
        // it when there is none), then the value: a failure leaves the old
        // value. The other without a key: NEB_NullPointerException.
        tagTypePair& operator=(const tagTypePair& other) {
            if (other.mpKey == nullptr)
                NEB_throwNullPointer("neb-hashset", 277);
            if (mpKey != nullptr) {
                *mpKey = *other.mpKey;
            } else {
                mpKey = NEB_newObject<K>("neb-hashset", 211, *other.mpKey);
            }
            mValue = other.mValue;
            return *this;
        }
        // Key equality; values are not compared.
        bool operator==(const tagTypePair& other) const {
            if (mpKey == nullptr)
                NEB_throwNullPointer("neb-hashset", 190);
            if (other.mpKey == nullptr)
                NEB_throwNullPointer("neb-hashset", 277);
            return Key::equal(*mpKey, *other.mpKey);
        }

        V mValue;
        K* mpKey;
    };
    typedef NEB_Set<tagTypePair> Bucket;
    class HashSetIterator;

    // A map of bucketCount buckets, none built yet. A negative count:
    // NEB_IllegalAccessException (neb-vectorbase); 0 is refused as well, as
    // every keyed operation would divide by it.
    explicit NEB_HashSet(long bucketCount = 47)
        : NEB_Map<K, V, H>(), mModCount(0), mBucketCount(bucketCount), mBuckets(bucketCount),
          mSize(0) {
        if (bucketCount == 0)
            NEB_throwIllegalAccess("neb-hashset", 150);
    }
    // Every built bucket goes with its entries and their key copies.
    ~NEB_HashSet() override {}

    void clear() override {
        ++mModCount;
        for (long i = 0; i < mBucketCount; ++i) {
            if (mBuckets.isConstructed(i))
                mBuckets.elementAt(i).removeAll();
        }
        mSize = 0;
    }
    bool containsKey(const K& key) const override {
        tagTypePair probe(key, V(), 226);
        return bucket(key).contains(probe);
    }
    long size() const override { return mSize; }
    // Scans the key's bucket under a locked iterator: only that bucket's
    // monitor is held, and only for the lookup.
    bool get(const K& key, V& value) const override {
        NEB_LockedCollectionIterator<tagTypePair> it(bucket(key), true);
        if (!seek(it, key, 199))
            return false;
        value = it.valueRef().mValue;
        return true;
    }
    void put(const K& key, const V& value) override {
        ++mModCount;
        tagTypePair entry(key, value, 173);
        Bucket& into = bucket(key);
        long before = into.size();
        into.addElement(entry);
        mSize += into.size() - before;
    }
    bool remove(const K& key) override {
        ++mModCount;
        tagTypePair probe(key, V(), 226);
        if (!bucket(key).remove(probe))
            return false;
        --mSize;
        return true;
    }
    bool remove(const K& key, V& value) override {
        ++mModCount;
        NEB_LockedCollectionIterator<tagTypePair> it(bucket(key), true);
        if (!seek(it, key, 286))
            return false;
        // value may be the stored value itself (remove(k, at(k))): it is
        // written while the entry still lives, and a failing copy leaves the
        // entry in the map.
        value = it.valueRef().mValue;
        it.remove();
        --mSize;
        return true;
    }
    bool removeKey(const K& key) override { return remove(key); }
    NEB_OnlyPointer<Iterator> createIterator() const override {
        return NEB_OnlyPointer<Iterator>(
            NEB_newObject<HashSetIterator>("neb-hashset", 580, const_cast<NEB_HashSet*>(this)));
    }

    // The value stored for key, which stays where it is until its entry is
    // removed or the map cleared or destroyed. An absent key raises
    // NEB_IllegalAccessException when mustExist, else it is first stored with
    // a value-initialised value (0, a null pointer).
    V& at(const K& key, bool mustExist = true) {
        NEB_LockedCollectionIterator<tagTypePair> it(bucket(key), true);
        if (seek(it, key, 199))
            return it.valueRef().mValue;
        if (mustExist)
            NEB_throwIllegalAccess("neb-hashset", 688);
        // The bucket's monitor is recursive: put and the second lookup take
        // it again from this thread.
        this->put(key, V());
        return at(key, false);
    }
    // at(key, false): stores a default value for an absent key.
    V& operator[](const K& key) { return at(key, false); }

    long getBucketCount() const { return mBucketCount; }
    long getModCount() const { return mModCount; }
    // The bucket index of a key.
    long bucketOf(const K& key) const {
        return static_cast<long>(Key::hash(key) % static_cast<std::uint64_t>(mBucketCount));
    }

    class HashSetIterator : public NEB_MapIterator<K, V, H> {
        typedef NEB_UnsafeCollectionIterator<tagTypePair> BucketIterator;

    public:
        // Unpositioned; it expects the map's count as it is now.
        explicit HashSetIterator(NEB_HashSet* map)
            : mBucket(-1), mpIterator(nullptr), mpMap(map), mRestricted(false), mpKey(nullptr),
              mNotStarted(false) {
            this->mExpectedModCount = map->mModCount;
        }
        ~HashSetIterator() noexcept(false) override {
            OwnedKey key(mpKey);
            mpKey = nullptr;
            dropBucketIterator();
        }

        V value() const override { return current(351, 354).mValue; }
        V& valueRef() override { return current(363, 366).mValue; }
        K key() const override {
            const tagTypePair& entry = current(376, 379);
            if (entry.mpKey == nullptr)
                NEB_throwNullPointer("neb-hashset", 286);
            return *entry.mpKey;
        }
        bool next() override {
            if (mBucket >= mpMap->mBucketCount)
                return false;
            start(467);
            if (mRestricted)
                return stepRestricted(true, 472, 475);
            if (mpIterator == nullptr) {
                if (mpMap->mBuckets.isConstructed(0)) {
                    mBucket = 0;
                    enterBucket(true, 488);
                    if (mpIterator->next())
                        return true;
                }
            } else if (mpIterator->next()) {
                return true;
            }
            while (++mBucket < mpMap->mBucketCount) {
                if (isEmptyBucket(mBucket))
                    continue;
                enterBucket(true, 503);
                mpIterator->next();
                return true;
            }
            dropBucketIterator();
            return false;
        }
        bool previous() override {
            if (mBucket < 0 || (mpIterator == nullptr && mBucket == 0))
                return false;
            start(397);
            if (mRestricted)
                return stepRestricted(false, 402, 405);
            if (mpIterator == nullptr && mpMap->mBuckets.isConstructed(mpMap->mBucketCount - 1)) {
                mBucket = mpMap->mBucketCount - 1;
                enterBucket(false, 418);
            }
            if (mpIterator != nullptr && mpIterator->previous())
                return true;
            while (--mBucket >= 0) {
                if (isEmptyBucket(mBucket))
                    continue;
                enterBucket(false, 437);
                mpIterator->previous();
                return true;
            }
            dropBucketIterator();
            return false;
        }
        // Removes the current entry; this iterator stays valid and the walk
        // goes on with the entry that followed.
        void remove() override {
            if (!isValid())
                NEB_throwIllegalAccess("neb-hashset", 522);
            if (mpIterator == nullptr)
                NEB_throwNullPointer("neb-hashset", 525);
            mpIterator->remove();
            --mpMap->mSize;
        }
        void reset(bool forward) override {
            dropBucketIterator();
            mBucket = forward ? 0 : mpMap->mBucketCount;
            mRestricted = false;
            mNotStarted = true;
        }
        // Builds the key's bucket if it was never built.
        void find(const K& key, bool forward) override {
            this->mExpectedModCount = mpMap->mModCount;
            mRestricted = true;
            mNotStarted = false;
            if (mpKey != nullptr) {
                *mpKey = key;
            } else {
                mpKey = NEB_newObject<K>("neb-hashset", 563, key);
            }
            dropBucketIterator();
            mBucket = mpMap->bucketOf(key);
            enterBucket(true, 568);
            mpIterator->reset(forward);
        }
        bool isValid() const override {
            return mNotStarted || this->mExpectedModCount == mpMap->mModCount;
        }

    private:
        // Frees a key copy on every way out of the destructor.
        struct OwnedKey {
            explicit OwnedKey(K* key) : mpKey(key) {}
            ~OwnedKey() { delete mpKey; }
            K* mpKey;
        };

        void start(int line) {
            if (mNotStarted) {
                mNotStarted = false;
                this->mExpectedModCount = mpMap->mModCount;
            }
            if (!isValid())
                NEB_throwIllegalAccess("neb-hashset", line);
        }
        bool isEmptyBucket(long index) const {
            return !mpMap->mBuckets.isConstructed(index) ||
                   mpMap->mBuckets.elementAt(index).size() == 0;
        }
        // Replaces the bucket iterator by one over bucket mBucket, before its
        // first entry (forward) or past its last.
        void enterBucket(bool forward, int line) {
            dropBucketIterator();
            mpIterator = NEB_newObject<BucketIterator>("neb-hashset", line,
                                                       mpMap->mBuckets.elementAt(mBucket), forward);
        }
        void dropBucketIterator() {
            BucketIterator* old = mpIterator;
            mpIterator = nullptr;
            delete old;
        }
        bool stepRestricted(bool forward, int noIteratorLine, int noKeyLine) {
            if (mpIterator == nullptr)
                NEB_throwNullPointer("neb-hashset", noIteratorLine);
            if (mpKey == nullptr)
                NEB_throwNullPointer("neb-hashset", noKeyLine);
            while (forward ? mpIterator->next() : mpIterator->previous()) {
                const tagTypePair& entry = mpIterator->valueRef();
                if (entry.mpKey == nullptr)
                    NEB_throwNullPointer("neb-hashset", 199);
                if (Key::equal(*entry.mpKey, *mpKey))
                    return true;
            }
            return false;
        }
        tagTypePair& current(int changedLine, int noIteratorLine) const {
            if (!isValid())
                NEB_throwIllegalAccess("neb-hashset", changedLine);
            if (mpIterator == nullptr)
                NEB_throwNullPointer("neb-hashset", noIteratorLine);
            return mpIterator->valueRef();
        }

        long mBucket;
        BucketIterator* mpIterator;
        NEB_HashSet* mpMap;
        bool mRestricted;
        K* mpKey;
        bool mNotStarted;
    };

private:
    Bucket& bucket(const K& key) const {
        return const_cast<Bucket&>(mBuckets.elementAt(bucketOf(key)));
    }
    // Steps it to the entry of key; an entry without a key fails at line.
    static bool seek(NEB_LockedCollectionIterator<tagTypePair>& it, const K& key, int line) {
        while (it.next()) {
            const tagTypePair& entry = it.valueRef();
            if (entry.mpKey == nullptr)
                NEB_throwNullPointer("neb-hashset", line);
            if (Key::equal(*entry.mpKey, key))
                return true;
        }
        return false;
    }

    long mModCount;
    long mBucketCount;
    NEB_Vector<Bucket> mBuckets;
    long mSize;
};

#endif
