/* Memory pools of the client runtime.
 *
 * A pool is named by a small integer. Pieces are carved from its blocks and
 * never freed one by one: destroying the pool releases all of its memory at
 * once. A piece comes from the block with the least free space that still
 * fits it (best fit); the blocks are kept ordered by free space, in a vector
 * searched by halves, or (test flag MEMPOOLSIMPLESEARCH) in the block list
 * itself. A pool may take its blocks from System V shared memory.
 *
 * mpInit must run first; every pool call before it fails as for an unknown
 * pool. All pool operations are serialised by one recursive mutex; the
 * pieces themselves are used without it, and a pool must not be destroyed
 * while its pieces are in use. */
#ifndef MEM_MEMPOOL_H
#define MEM_MEMPOOL_H

/* A block's header; its data area follows it, 8-byte aligned. */
struct mpBlock {
    int used; /* bytes handed out, from the start of the data area */
    int free; /* bytes still available */
    mpBlock* next;
    int shmId; /* the shared-memory segment that holds the block; -1 for the heap */
    int reserved;
};
static_assert(sizeof(mpBlock) == 24 && sizeof(mpBlock) % 8 == 0,
              "block headers keep the data area 8-byte aligned");

struct mpBlockVector;

struct mpPoolEntry {
    int sizeBytes; /* nominal size; 0 while the entry is not in use */
    int blockSize; /* usable size of a new block */
    mpBlock* blocks;
    mpPoolEntry* nextFree;
    int useShm;
    int shmId; /* the last shared-memory segment made for the pool; -1 for none */
    int failed;
    int index;
    mpBlockVector* sortedBlocks; /* null in the simple search */
};

enum {
    MP_TABLE_GROWTH = 520,
    MP_MSG_NO_TABLE = 21150,
    MP_MSG_CREATED = 21151,
    MP_MSG_NO_TABLE_GROWTH = 21152,
    MP_MSG_NOT_DESTROYED = 21153,
    MP_MSG_DESTROYED = 21154,
    MP_MSG_BAD_SIZE = 21155,
    MP_MSG_NO_POOL = 21156,
    MP_MSG_POOL_FAILED = 21157,
    MP_MSG_ALLOCATED = 21158,
    MP_MSG_NO_TEXT_COPY = 21159,
    MP_MSG_STATS = 21161,
    MP_MSG_STATS_BLOCK = 21162,
    MP_MSG_STATS_TOTAL = 21163
};

/* The pool table (entry 0 is never handed out) and its capacity; read them
 * only under the pools' mutex or while no other thread uses the pools. */
extern mpPoolEntry* mpPoolTable;
extern int mpPoolCapacity;

void mpInit(void);

/* A new pool of the given size in kilobytes (2 KB for 1 or less); its index,
 * -1 on failure. note1 and note2 (typically the caller's source file and
 * line) go into the creation note of the trace. */
int kvopCreate(int kilobytes, const char* note1, int note2);

/* A piece of size bytes, 8-byte aligned; null for an unknown pool, a size of
 * 0 or less (or too large to round), or when the pool's memory ran out. */
void* mpAlloc(int pool, int size);

/* A copy of text in the pool; for an empty text a static empty text. */
char* mpStrDup(int pool, const char* text);

void mpDestroy(int pool, const char* note1, int note2);

/* Destroys every pool and the table, then the mutex (its result). */
int mpTerminate(void);

/* From now on every piece gets a block of its own. */
void mpSetOneBlockMode(void);

/* The pool's later blocks are shared-memory segments. */
void mpSetShared(int pool);
int mpGetShmId(int pool);
mpBlock* mpGetBlocks(int pool);

/* -1 for an unknown index, 1 when the pool's allocation failed, else 0. */
int mpPoolFailed(int pool);
int mpGetMaxPools(void);

/* The pool's blocks and totals in the trace (class MEMORY). */
void mpDumpStats(mpPoolEntry* entry);

/* Best-fit carving and release of one pool; the caller holds the mutex. */
void* PoolGet(mpPoolEntry* entry, int size);
void PoolDestroy(mpPoolEntry* entry);

#endif
