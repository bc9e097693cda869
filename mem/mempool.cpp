/*
 * Hands out memory from numbered pools that are only ever freed whole: each pool takes large
 * blocks from the heap or from shared-memory segments and carves rounded pieces off their front,
 * and destroying the pool releases all its blocks at once. Pool numbers index a table of entries
 * that grows on demand, with unused entries chained on a free list and entry 0 never handed out.
 * The blocks of a pool sit on a singly linked list that ends at a shared end block with no free
 * space. When a pool has a vector sorted by free space, the vector is searched by halves;
 * otherwise the list itself is kept sorted and walked. One mutex guards the table and all pools,
 * and calls made before mpInit fail or do nothing.
 */
#include "mem/mempool.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

#include "unx/pkshrmem.h"
#include "unx/psthread.h"
#include "ut/trace.h"

/* The blocks of one pool in ascending order of free space; the end block is
 * always first, so a search by halves never runs off the front. */
struct mpBlockVector {
    // count entries are in use out of capacity allocated; once reset, items[0] is the end block.
    mpBlock** items;
    int count;
    int capacity;
};

// Indexed by pool number and reallocated as it grows, so an entry pointer is only good until the
// next growth.
mpPoolEntry* mpPoolTable = nullptr;
int mpPoolCapacity = 0;

namespace {

const char kSource[] = "../mem/mempool";

/* The fixed second insert of the statistics heading. */
const int kStatsLayout = 45;

// Taken by every call that reads or changes the table or a pool; the one-block flag and the peak
// count are atomics read without it.
pthread_mutex_t mpMutex;
bool mpInitialised = false;
mpPoolEntry* mpFreeEntries = nullptr;
// Set when any pool fails, so that destroying a pool knows to clear every pool's failed mark.
int mpAnyFailed = 0;
// When set, every allocation gets a block of its own of exactly the rounded size.
std::atomic<int> mpOneBlockMode{0};
int mpPoolsInUse = 0;
std::atomic<int> mpMaxPoolsInUse{0};

/* Ends every block list and is the first element of every vector; with no
 * free space it stops every search. */
mpBlock mpEndBlock = {0, 0, nullptr, -1, 0};

// The one shared result of every copy of an empty string; it is not pool memory.
char emptyText[1] = "";

class PoolLock {
public:
    PoolLock() { psMutexLock(&mpMutex, nullptr); }
    ~PoolLock() { psMutexUnlock(&mpMutex); }
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;
};

char* dataArea(mpBlock* block) {
    // The usable bytes start right after the header; pieces are carved from there at offset used.
    return reinterpret_cast<char*>(block + 1);
}

bool simpleSearch() {
    return TF_MEMPOOLSIMPLESEARCH.on != 0;
}

/* ---- The vector of blocks ------------------------------------------------- */

mpBlockVector* vectorCreate() {
    mpBlockVector* v = static_cast<mpBlockVector*>(malloc(sizeof(mpBlockVector)));
    if (!v)
        return nullptr;
    v->items = nullptr;
    v->count = 0;
    v->capacity = 0;
    return v;
}

void vectorFree(mpBlockVector* v) {
    if (!v)
        return;
    free(v->items);
    free(v);
}

// Capacity doubles, starting at 8, whenever more is wanted; the INT_MAX/2 check keeps the doubling
// inside int range.
bool vectorReserve(mpBlockVector* v, int wanted) {
    if (wanted <= v->capacity)
        return true;
    if (v->capacity > INT_MAX / 2)
        return false;
    int capacity = std::max(8, v->capacity * 2);
    void* grown = realloc(v->items, sizeof(mpBlock*) * (size_t)capacity);
    if (!grown)
        return false;
    v->items = static_cast<mpBlock**>(grown);
    v->capacity = capacity;
    return true;
}

bool byFree(const mpBlock* a, const mpBlock* b) {
    return a->free < b->free;
}

/* Puts the block behind every block with no more free space than it has. */
bool vectorInsertInOrder(mpBlockVector* v, mpBlock* block) {
    if (!vectorReserve(v, v->count + 1))
        return false;
    mpBlock** end = v->items + v->count;
    // upper_bound places the block after equal ones, so the end block with free 0 stays at index 0
    // whatever block is added.
    mpBlock** at = std::upper_bound(v->items, end, block, byFree);
    memmove(at + 1, at, sizeof(mpBlock*) * (size_t)(end - at));
    *at = block;
    ++v->count;
    return true;
}

/* The block at position p lost free space: it moves down behind the last
 * block that has no more free space than it has now. */
void vectorSinkAt(mpBlockVector* v, int p) {
    mpBlock* block = v->items[p];
    // Only the range before p is searched, since the block's free space only shrank; frees
    // {0,100,300,500} with 500 dropping to 50 become {0,50,100,300}.
    mpBlock** at = std::upper_bound(v->items, v->items + p, block, byFree);
    memmove(at + 1, at, sizeof(mpBlock*) * (size_t)(v->items + p - at));
    *at = block;
}

/* Back to the end block alone. */
bool vectorReset(mpBlockVector* v) {
    // count is cleared first, so a failed reserve leaves an empty vector, which PoolGet treats as
    // a failure of the pool.
    v->count = 0;
    if (!vectorReserve(v, 1))
        return false;
    v->items[0] = &mpEndBlock;
    v->count = 1;
    return true;
}

/* ---- Entries ----------------------------------------------------------------- */

bool inUse(int pool) {
    // Entry 0 and entries with sizeBytes 0 are free slots, not pools.
    return mpInitialised && pool >= 1 && pool < mpPoolCapacity && mpPoolTable[pool].sizeBytes != 0;
}

void noteFailure(mpPoolEntry* entry) {
    entry->failed = 1;
    mpAnyFailed = 1;
}

int growthCount() {
    // The table grows by the trace flag's number when the flag is on and the number lies in
    // 1..INT_MAX, otherwise by MP_TABLE_GROWTH.
    if (!TF_MEMPOOLSIZE.on || TF_MEMPOOLSIZE.number < 1 || TF_MEMPOOLSIZE.number > INT_MAX)
        return MP_TABLE_GROWTH;
    return (int)TF_MEMPOOLSIZE.number;
}

/* Grows the table by n entries and puts the new ones on the free list; false
 * (the table as it was) when memory runs out. */
bool growTable() {
    int n = growthCount();
    bool fresh = mpPoolTable == nullptr;
    /* Entry 0 is never handed out: a new table needs at least one more. */
    if (fresh && n < 2)
        n = 2;
    // Refuses growth that would push the capacity past INT_MAX.
    if (!fresh && n > INT_MAX - mpPoolCapacity) {
        trMsgPrintf(kSource, __LINE__, TR_MEMORY, MP_MSG_NO_TABLE_GROWTH);
        return false;
    }
    mpPoolEntry* table;
    if (fresh) {
        table = static_cast<mpPoolEntry*>(calloc((size_t)n, sizeof(mpPoolEntry)));
        if (!table) {
            trMsgPrintf(kSource, __LINE__, TR_MEMORY, MP_MSG_NO_TABLE);
            return false;
        }
    } else {
        table = static_cast<mpPoolEntry*>(
            realloc(mpPoolTable, sizeof(mpPoolEntry) * ((size_t)mpPoolCapacity + (size_t)n)));
        if (!table) {
            trMsgPrintf(kSource, __LINE__, TR_MEMORY, MP_MSG_NO_TABLE_GROWTH);
            return false;
        }
    }
    /* From here the table is the grown one; its capacity grows only once
     * every new entry is ready. */
    mpPoolTable = table;
    int first = mpPoolCapacity, last = mpPoolCapacity + n - 1;
    for (int i = first; i <= last; ++i) {
        mpPoolEntry& e = table[i];
        e.sizeBytes = 0;
        e.blockSize = 0;
        e.blocks = &mpEndBlock;
        e.failed = 0;
        e.useShm = 0;
        e.shmId = -1;
        e.index = i;
        e.sortedBlocks = nullptr;
        // The new entries form one chain ending in null; it becomes the whole free list, since
        // kvopCreate only grows the table when that list is empty.
        e.nextFree = i < last ? &table[i + 1] : nullptr;
        // Entry 0 gets no vector, and in simple-search mode no entry does; pools without one use
        // the sorted list.
        if (i == 0 || simpleSearch())
            continue;
        e.sortedBlocks = vectorCreate();
        if (!e.sortedBlocks || !vectorReset(e.sortedBlocks)) {
            if (e.sortedBlocks && TR_MEMORY)
                trPrintf(kSource, __LINE__, "kvopCreate(): No memory for pointers of lists\n");
            // On failure the vectors made so far are freed and the capacity is left as it was, so
            // the extra entries stay out of use.
            for (int j = first; j <= i; ++j) {
                vectorFree(table[j].sortedBlocks);
                table[j].sortedBlocks = nullptr;
            }
            return false;
        }
    }
    mpPoolCapacity += n;
    // A fresh table's list starts at entry 1, so 0 is never handed out.
    mpFreeEntries = fresh ? &table[1] : &table[first];
    return true;
}

/* The nominal size and the usable block size of a pool of the given
 * kilobytes; false when either does not fit an int. */
bool poolSizes(int kilobytes, int* sizeBytes, int* blockSize) {
    if (kilobytes > INT_MAX / 1024)
        return false;
    // For 4 KB: size 4096 and block ((4096-17)&~7)-32 = 4072-32 = 4040; for 0 KB the size is 2048
    // and the block 2024, and for 1 KB the block is 2016.
    long long size = kilobytes > 1 ? (long long)kilobytes * 1024 : 2048;
    /* A negative size is taken as 2 KB like 0 is, and its blocks are those of
     * 0 KB: the raw value would make blocks far larger than the pool. */
    long long block = ((size - 17) & ~7LL) - 8LL * (kilobytes > 0 ? kilobytes : 0);
    /* Room to round a piece of the block's size up to 8 bytes. */
    if (block > INT_MAX - 7 || block < 8)
        return false;
    *sizeBytes = (int)size;
    *blockSize = (int)block;
    return true;
}

/* A block of length usable bytes from the heap or a segment; null when
 * memory runs out. The segment holds the header and the length, whatever the
 * pool's nominal size. */
mpBlock* newBlock(mpPoolEntry* entry, int length) {
    // The header sits at the front of each allocation, so length counts usable bytes only.
    size_t bytes = sizeof(mpBlock) + (size_t)length;
    mpBlock* block;
    int shmId = -1;
    if (entry->useShm) {
        block = static_cast<mpBlock*>(pkShmCreate(bytes, &shmId));
        if (block)
            entry->shmId = shmId;
    } else {
        block = static_cast<mpBlock*>(malloc(bytes));
    }
    if (!block)
        return nullptr;
    block->used = 0;
    block->free = length;
    block->next = nullptr;
    block->shmId = shmId;
    block->reserved = 0;
    return block;
}

void releaseBlock(mpBlock* block) {
    if (block->shmId != -1)
        pkShmRelease(block->shmId, block);
    else
        free(block);
}

void* carve(mpBlock* block, int need) {
    void* piece = dataArea(block) + block->used;
    // Callers pass a multiple of 8 no larger than free, so used stays a multiple of 8 and free
    // never goes negative.
    block->free -= need;
    block->used += need;
    return piece;
}

/* List mode: the list stays in descending order of free space. */
void sinkInList(mpPoolEntry* entry, mpBlock* block) {
    // The block's free space just shrank; if the next block has no more, the order holds.
    // Otherwise the block is unlinked and put back after the last block with more free space, and
    // the end block's free of 0 stops the walk.
    if (block->next->free <= block->free)
        return;
    mpBlock** link = &entry->blocks;
    while (*link != block)
        link = &(*link)->next;
    *link = block->next;
    mpBlock* behind = block->next;
    while (behind->next->free > block->free)
        behind = behind->next;
    block->next = behind->next;
    behind->next = block;
}

} // namespace

void mpInit(void) {
    // Repeated calls return at once; the mutex is set up before the lock takes it.
    if (mpInitialised)
        return;
    psMutexInit(&mpMutex, nullptr, nullptr);
    PoolLock lock;
    mpPoolTable = nullptr;
    mpFreeEntries = nullptr;
    mpPoolCapacity = 0;
    mpEndBlock = {0, 0, nullptr, -1, 0};
    mpAnyFailed = 0;
    mpOneBlockMode = 0;
    mpInitialised = true;
}

int kvopCreate(int kilobytes, const char* note1, int note2) {
    if (!mpInitialised)
        return -1;
    int sizeBytes, blockSize;
    if (!poolSizes(kilobytes, &sizeBytes, &blockSize))
        return -1;
    PoolLock lock;
    if (!mpFreeEntries && !growTable())
        return -1;
    mpPoolEntry* entry = mpFreeEntries;
    mpFreeEntries = entry->nextFree;
    entry->nextFree = nullptr;
    entry->sizeBytes = sizeBytes;
    entry->blocks = &mpEndBlock;
    // A sorted vector left empty is put back to the end block alone; if that fails, the entry
    // returns to the free list and the call gives -1.
    if (entry->sortedBlocks && entry->sortedBlocks->count == 0 &&
        !vectorReset(entry->sortedBlocks)) {
        entry->sizeBytes = 0;
        entry->nextFree = mpFreeEntries;
        mpFreeEntries = entry;
        return -1;
    }
    entry->blockSize = blockSize;
    entry->failed = 0;
    entry->useShm = 0;
    entry->shmId = -1;
    if (TR_MEMORY)
        trCatalogMsg(kSource, __LINE__, MP_MSG_CREATED, entry->index, entry->sizeBytes,
                     note1 ? note1 : "", note2);
    // The peak survives destroys, so mpGetMaxPools reports the most pools open at one time.
    ++mpPoolsInUse;
    if (mpPoolsInUse > mpMaxPoolsInUse)
        mpMaxPoolsInUse = mpPoolsInUse;
    return entry->index;
}

void* PoolGet(mpPoolEntry* entry, int size) {
    // A pool marked failed refuses every request until some pool is destroyed, which clears the
    // marks.
    if (entry->failed)
        return nullptr;
    // Sizes round up to a multiple of 8 with a minimum of 8: 1 gives 8, 13 gives 16, and 24 stays
    // 24.
    int need = size < 8 ? 8 : (size + 7) & ~7;
    mpBlockVector* v = simpleSearch() ? nullptr : entry->sortedBlocks;
    int largest;
    if (v) {
        if (v->count == 0) {
            noteFailure(entry);
            return nullptr;
        }
        // The last vector item, or the head of the descending list, has the most free space.
        largest = v->items[v->count - 1]->free;
    } else {
        largest = entry->blocks->free;
    }
    bool oneBlock = mpOneBlockMode != 0;
    if (largest < need || oneBlock) {
        // With blockSize 4040, a request for 100 bytes becomes a 104-byte piece in a new 4040-byte
        // block with 3936 left; a request for 5000 gets a block of exactly 5000.
        int length = (need >= entry->blockSize || oneBlock) ? need : entry->blockSize;
        mpBlock* block = newBlock(entry, length);
        if (!block) {
            noteFailure(entry);
            return nullptr;
        }
        void* piece = carve(block, need);
        // The vector insert runs before the block joins the list, so on failure the block can be
        // released without unlinking it.
        if (v && !vectorInsertInOrder(v, block)) {
            if (TR_MEMORY)
                trPrintf(kSource, __LINE__, "PoolGet(): No memory for pointers of lists\n");
            releaseBlock(block);
            noteFailure(entry);
            return nullptr;
        }
        // In vector mode the list only collects blocks for destroy and statistics, in no order; in
        // list mode the new head is then sunk into place.
        block->next = entry->blocks;
        entry->blocks = block;
        if (!v)
            sinkInList(entry, block);
        return piece;
    }
    if (v) {
        // Finds the first block with enough free space, the tightest fit; the end block's free of
        // 0 is below any need, so index 0 is never chosen.
        int lo = 0, hi = v->count - 1;
        while (lo < hi) {
            int mid = lo + (hi - lo) / 2;
            if (v->items[mid]->free < need)
                lo = mid + 1;
            else
                hi = mid;
        }
        void* piece = carve(v->items[hi], need);
        vectorSinkAt(v, hi);
        return piece;
    }
    mpBlock* block = entry->blocks;
    // Walks from the roomiest block while the next one still fits, ending at the block with the
    // least free space that fits.
    while (block->next->free >= need)
        block = block->next;
    void* piece = carve(block, need);
    sinkInList(entry, block);
    return piece;
}

void* mpAlloc(int pool, int size) {
    if (!mpInitialised) {
        trMsgPrintf(kSource, __LINE__, TR_MEMORY, MP_MSG_NO_POOL, pool);
        return nullptr;
    }
    void* piece;
    {
        PoolLock lock;
        if (!inUse(pool)) {
            trMsgPrintf(kSource, __LINE__, TR_MEMORY, MP_MSG_NO_POOL, pool);
            return nullptr;
        }
        // The upper bound keeps the round-up to 8 inside int range.
        if (size <= 0 || size > INT_MAX - 7) {
            trMsgPrintf(kSource, __LINE__, TR_MEMORY, MP_MSG_BAD_SIZE, pool);
            return nullptr;
        }
        piece = PoolGet(&mpPoolTable[pool], size);
    }
    // Tracing happens after the lock is released.
    if (!piece) {
        if (TR_MEMORY || TR_GENERAL)
            trMsgPrintf(kSource, __LINE__, TR_MEMORY, MP_MSG_POOL_FAILED, pool);
    } else if (TR_MEMORY) {
        trCatalogMsg(kSource, __LINE__, MP_MSG_ALLOCATED, size, pool);
    }
    return piece;
}

char* mpStrDup(int pool, const char* text) {
    if (!text)
        return nullptr;
    if (!*text)
        return emptyText;
    size_t length = strlen(text);
    char* copy = nullptr;
    {
        if (!mpInitialised) {
            trMsgPrintf(kSource, __LINE__, TR_MEMORY, MP_MSG_NO_POOL, pool);
            return nullptr;
        }
        PoolLock lock;
        if (!inUse(pool)) {
            trMsgPrintf(kSource, __LINE__, TR_MEMORY, MP_MSG_NO_POOL, pool);
            return nullptr;
        }
        // A length at or past INT_MAX-7 leaves copy null and is reported like running out of
        // memory.
        if (length < (size_t)INT_MAX - 7)
            copy = static_cast<char*>(PoolGet(&mpPoolTable[pool], (int)length + 1));
    }
    if (!copy) {
        if (TR_MEMORY || TR_GENERAL)
            trCatalogMsg(kSource, __LINE__, MP_MSG_NO_TEXT_COPY, text, pool);
        return nullptr;
    }
    memcpy(copy, text, length + 1);
    return copy;
}

void PoolDestroy(mpPoolEntry* entry) {
    if (entry->sizeBytes == 0)
        return;
    // Every block except the shared end block goes back to the heap or to its segment.
    for (mpBlock* block = entry->blocks; block != &mpEndBlock;) {
        mpBlock* next = block->next;
        releaseBlock(block);
        block = next;
    }
    entry->blocks = &mpEndBlock;
    // If the vector cannot be reset it is dropped, and from then on this pool number works in list
    // mode.
    if (entry->sortedBlocks && !vectorReset(entry->sortedBlocks)) {
        if (TR_MEMORY)
            trPrintf(kSource, __LINE__, "PoolDestroy(): No memory for pointers of lists\n");
        vectorFree(entry->sortedBlocks);
        entry->sortedBlocks = nullptr;
    }
    entry->sizeBytes = 0;
    entry->blockSize = 0;
    entry->useShm = 0;
    entry->shmId = -1;
    entry->nextFree = mpFreeEntries;
    mpFreeEntries = entry;
    // The freed memory may let failed pools succeed again, so every failed mark is cleared.
    if (mpAnyFailed) {
        for (int i = 1; i < mpPoolCapacity; ++i)
            mpPoolTable[i].failed = 0;
        mpAnyFailed = 0;
    }
}

void mpDestroy(int pool, const char* note1, int note2) {
    if (!mpInitialised) {
        trCatalogMsg(kSource, __LINE__, MP_MSG_NOT_DESTROYED, pool);
        return;
    }
    PoolLock lock;
    if (!inUse(pool)) {
        trCatalogMsg(kSource, __LINE__, MP_MSG_NOT_DESTROYED, pool);
        return;
    }
    mpPoolEntry* entry = &mpPoolTable[pool];
    if (TR_MEMORY) {
        trCatalogMsg(kSource, __LINE__, MP_MSG_DESTROYED, pool, note1 ? note1 : "", note2);
        // Statistics are dumped while the blocks still exist.
        mpDumpStats(entry);
    }
    PoolDestroy(entry);
    --mpPoolsInUse;
}

int mpTerminate(void) {
    if (!mpInitialised)
        return 0;
    {
        PoolLock lock;
        // Pools are destroyed from entry 1; after that every entry's vector, including entry 0's
        // null one, and then the table itself are freed.
        for (int i = 1; i < mpPoolCapacity; ++i)
            PoolDestroy(&mpPoolTable[i]);
        for (int i = 0; i < mpPoolCapacity; ++i)
            vectorFree(mpPoolTable[i].sortedBlocks);
        free(mpPoolTable);
        mpPoolTable = nullptr;
        mpPoolCapacity = 0;
        mpFreeEntries = nullptr;
        mpPoolsInUse = 0;
        mpAnyFailed = 0;
        mpInitialised = false;
    }
    // The mutex's destroy result is the return value.
    return psMutexDestroy(&mpMutex);
}

void mpSetOneBlockMode(void) {
    mpOneBlockMode = 1;
}

void mpSetShared(int pool) {
    if (!mpInitialised)
        return;
    PoolLock lock;
    // Only blocks made after this call come from shared-memory segments.
    if (inUse(pool))
        mpPoolTable[pool].useShm = 1;
}

int mpGetShmId(int pool) {
    if (!mpInitialised)
        return -1;
    PoolLock lock;
    // The id of the last segment created for the pool, or -1.
    return inUse(pool) ? mpPoolTable[pool].shmId : -1;
}

mpBlock* mpGetBlocks(int pool) {
    if (!mpInitialised)
        return nullptr;
    PoolLock lock;
    // The head of the pool's block list; its last element is the end block, with no free space and
    // a null next.
    return inUse(pool) ? mpPoolTable[pool].blocks : nullptr;
}

int mpPoolFailed(int pool) {
    if (!mpInitialised)
        return -1;
    PoolLock lock;
    // Unlike the other calls, any index inside the table is accepted, including free slots and
    // entry 0.
    if (pool < 0 || pool >= mpPoolCapacity)
        return -1;
    return mpPoolTable[pool].failed == 1 ? 1 : 0;
}

int mpGetMaxPools(void) {
    return mpMaxPoolsInUse;
}

void mpDumpStats(mpPoolEntry* entry) {
    if (!TR_MEMORY || !entry)
        return;
    trCatalogMsg(kSource, __LINE__, MP_MSG_STATS, entry->sizeBytes, kStatsLayout);
    long long total = 0, totalFree = 0;
    int blocks = 0;
    for (mpBlock* block = entry->blocks; block != &mpEndBlock; block = block->next) {
        ++blocks;
        trCatalogMsg(kSource, __LINE__, MP_MSG_STATS_BLOCK, blocks, block->used + block->free,
                     block->free);
        total += block->used + block->free;
        totalFree += block->free;
    }
    // The first total adds one header per block to the block bytes; the last is the number of
    // bytes handed out.
    trCatalogMsg(kSource, __LINE__, MP_MSG_STATS_TOTAL,
                 (long long)blocks * (long long)sizeof(mpBlock) + total, total, totalFree,
                 total - totalFree);
}
