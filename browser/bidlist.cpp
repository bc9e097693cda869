#include "browser/bidlist.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The pools below run in every build. Under AddressSanitizer they mark what
// they hold but have not handed out (free BID nodes, the unused rest of a
// storage block, the padding behind each file node) as poisoned, so a read of
// a freed node or past a name is reported as it would be for the heap.
#if defined(__SANITIZE_ADDRESS__)
#define BIDLIST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BIDLIST_ASAN 1
#endif
#endif

#ifdef BIDLIST_ASAN
#include <sanitizer/asan_interface.h>
#define BIDLIST_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define BIDLIST_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define BIDLIST_POISON(address, size) ((void)(address), (void)(size))
#define BIDLIST_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

// Copies at most `max` bytes of a text of `length` bytes into a field of
// max + 1 bytes and terminates it.
void copyField(char* field, std::size_t max, const char* text, std::size_t length) {
    if (!text)
        length = 0;
    if (length > max)
        length = max;
    if (length)
        std::memcpy(field, text, length);
    field[length] = '\0';
}

// Storage of the file nodes of one BID: nodes with their names packed one
// after the other, blocks chained for freeing.
struct FileBlock {
    FileBlock* next;
    std::size_t used;
    std::size_t size;
    bool mapped; // mapped on huge-page boundaries, not from malloc
};

// Blocks grow from 64 KB to 8 MB, so a short listing stays small and a long
// one is held in few blocks. Blocks of 2 MB and more are mapped on huge-page
// boundaries and offered to the kernel for huge pages: a fresh 4 KB page costs
// a page fault, and a listing of a million files touches some 40,000 of them.
// Measured on a virtual machine, where a fault is dear: with plain malloc'd
// blocks a million-file listing took three times as long to read.
constexpr std::size_t FIRST_BLOCK_SIZE = 64 * 1024;
constexpr std::size_t LAST_BLOCK_SIZE = 8 * 1024 * 1024;
constexpr std::size_t HUGE_PAGE = 2 * 1024 * 1024;

constexpr std::size_t roundToNode(std::size_t bytes) {
    return (bytes + alignof(FileNode) - 1) & ~(alignof(FileNode) - 1);
}
constexpr std::size_t BLOCK_HEADER = roundToNode(sizeof(FileBlock));

FileBlock* mapBlock(std::size_t size) {
    void* area =
        mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    std::uintptr_t start = reinterpret_cast<std::uintptr_t>(area);
    std::uintptr_t aligned = (start + HUGE_PAGE - 1) & ~(std::uintptr_t(HUGE_PAGE) - 1);
    if (aligned > start)
        munmap(area, aligned - start);
    std::uintptr_t end = aligned + size;
    std::uintptr_t areaEnd = start + size + HUGE_PAGE;
    if (areaEnd > end)
        munmap(reinterpret_cast<void*>(end), areaEnd - end);
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<FileBlock*>(aligned);
}

FileBlock* newBlock(std::size_t size) {
    FileBlock* block = nullptr;
    bool mapped = false;
    if (size >= HUGE_PAGE) {
        size = (size + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
        block = mapBlock(size);
        mapped = block != nullptr;
    }
    if (!block)
        block = static_cast<FileBlock*>(std::malloc(size));
    if (!block)
        return nullptr;
    block->next = nullptr;
    block->used = BLOCK_HEADER;
    block->size = size;
    block->mapped = mapped;
    BIDLIST_POISON(reinterpret_cast<char*>(block) + BLOCK_HEADER, size - BLOCK_HEADER);
    return block;
}

void releaseBlock(FileBlock* block) {
    BIDLIST_UNPOISON(block, block->size);
    if (block->mapped)
        munmap(block, block->size);
    else
        std::free(block);
}

void* takeFromBlocks(BIDNode* bid, std::size_t bytes) {
    std::size_t taken = roundToNode(bytes);
    auto* block = static_cast<FileBlock*>(bid->fileBlocks);
    if (!block || block->size - block->used < taken) {
        std::size_t regular =
            !block ? FIRST_BLOCK_SIZE
                   : (block->size >= LAST_BLOCK_SIZE ? LAST_BLOCK_SIZE : block->size * 2);
        bool oversized = taken + BLOCK_HEADER > regular;
        FileBlock* fresh = newBlock(oversized ? taken + BLOCK_HEADER : regular);
        if (!fresh)
            return nullptr;
        // A block for one oversized node goes behind the current one, so the
        // current block's room stays in use.
        if (block && oversized) {
            fresh->next = block->next;
            block->next = fresh;
        } else {
            fresh->next = block;
            bid->fileBlocks = fresh;
        }
        block = fresh;
    }
    void* place = reinterpret_cast<char*>(block) + block->used;
    block->used += taken;
    // The padding up to the next node stays poisoned.
    BIDLIST_UNPOISON(place, bytes);
    return place;
}

void freeBlocks(BIDNode* bid) {
    auto* block = static_cast<FileBlock*>(bid->fileBlocks);
    while (block) {
        FileBlock* next = block->next;
        releaseBlock(block);
        block = next;
    }
    bid->fileBlocks = nullptr;
}

void fillFileNode(FileNode* node, const char* name, std::size_t length, const char* expiryDate,
                  std::size_t dateLength, const char* expiryTime, std::size_t timeLength) {
    std::memset(node, 0, sizeof(FileNode));
    node->name = reinterpret_cast<char*>(node + 1);
    if (length)
        std::memcpy(node->name, name, length);
    node->name[length] = '\0';
    copyField(node->expiryDate, EXPIRY_DATE_MAX, expiryDate, dateLength);
    copyField(node->expiryTime, EXPIRY_TIME_MAX, expiryTime, timeLength);
}

// BID nodes come from blocks of the process and go back to a free list: a
// refresh reads every BID again, and a listing of many BIDs would otherwise
// cost one allocation each (and, as measured, fresh pages each time: reading
// 100,000 BIDs took three times as long with calloc and free). The blocks
// live as long as the process, chained from bidBlocks; a node that is not
// handed out is poisoned.
constexpr std::size_t BID_BLOCK_NODES = 1024;
struct BIDBlock {
    BIDBlock* next;
    BIDNode nodes[BID_BLOCK_NODES];
};
BIDBlock* bidBlocks = nullptr;
std::size_t blockLeft = 0;
BIDNode* freeBIDNodes = nullptr;

BIDNode* takeBIDNode() {
    BIDNode* node = freeBIDNodes;
    if (node) {
        BIDLIST_UNPOISON(node, sizeof(BIDNode));
        freeBIDNodes = node->next;
    } else {
        if (blockLeft == 0) {
            auto* block = static_cast<BIDBlock*>(std::malloc(sizeof(BIDBlock)));
            if (!block)
                return nullptr;
            block->next = bidBlocks;
            bidBlocks = block;
            blockLeft = BID_BLOCK_NODES;
            BIDLIST_POISON(block->nodes, sizeof block->nodes);
        }
        node = &bidBlocks->nodes[BID_BLOCK_NODES - blockLeft];
        --blockLeft;
        BIDLIST_UNPOISON(node, sizeof(BIDNode));
    }
    std::memset(node, 0, sizeof(BIDNode));
    return node;
}

// Puts a node (its files freed) in front of the free list.
void releaseBIDNode(BIDNode* node, BIDNode* next) {
    node->next = next;
    BIDLIST_POISON(node, sizeof(BIDNode));
}

} // namespace

std::size_t mappedFileStorage(const BIDNode* bid) {
    std::size_t bytes = 0;
    for (auto* block = bid ? static_cast<const FileBlock*>(bid->fileBlocks) : nullptr; block;
         block = block->next)
        if (block->mapped)
            bytes += block->size;
    return bytes;
}

BIDNode* newBIDNode(const char* bid) {
    std::size_t length = bid ? std::strlen(bid) : 0;
    if (length > BID_TEXT_MAX)
        return nullptr;
    BIDNode* node = takeBIDNode();
    if (!node)
        return nullptr;
    copyField(node->bid, BID_TEXT_MAX, bid, length);
    node->level = -1;
    return node;
}

FileNode* newFileNode(const char* name, std::size_t length, const char* expiryDate,
                      std::size_t dateLength, const char* expiryTime, std::size_t timeLength) {
    auto* node = static_cast<FileNode*>(std::malloc(sizeof(FileNode) + length + 1));
    if (!node)
        return nullptr;
    fillFileNode(node, name, length, expiryDate, dateLength, expiryTime, timeLength);
    return node;
}

FileNode* addFile(BIDNode* bid, const char* name, std::size_t length, const char* expiryDate,
                  std::size_t dateLength, const char* expiryTime, std::size_t timeLength) {
    auto* node = static_cast<FileNode*>(takeFromBlocks(bid, sizeof(FileNode) + length + 1));
    if (!node)
        return nullptr;
    fillFileNode(node, name, length, expiryDate, dateLength, expiryTime, timeLength);
    node->inBlock = 1;
    appendFile(bid, node);
    return node;
}

void appendFile(BIDNode* bid, FileNode* file) {
    file->next = nullptr;
    if (bid->lastFile)
        bid->lastFile->next = file;
    else
        bid->files = file;
    bid->lastFile = file;
    ++bid->fileCount;
    if (file->marked)
        ++bid->markedCount;
}

void clearFiles(BIDNode* bid) {
    if (!bid)
        return;
    freeFileList(bid->files);
    freeBlocks(bid);
    bid->files = nullptr;
    bid->lastFile = nullptr;
    bid->fileCount = 0;
    bid->markedCount = 0;
}

int countBIDs(const BIDNode* list) {
    int count = 0;
    for (; list; list = list->next)
        ++count;
    return count;
}

long countFiles(const BIDNode* bid) {
    return bid ? bid->fileCount : 0;
}

long countMarkedFiles(const BIDNode* bid) {
    return bid ? bid->markedCount : 0;
}

long countFileList(const FileNode* files) {
    long count = 0;
    for (; files; files = files->next)
        ++count;
    return count;
}

long countMarkedFileList(const FileNode* files) {
    long count = 0;
    for (; files; files = files->next)
        if (files->marked)
            ++count;
    return count;
}

void setFileMark(BIDNode* bid, FileNode* file, bool marked) {
    if (!file)
        return;
    if ((file->marked != 0) == marked)
        return;
    file->marked = marked ? 1 : 0;
    if (bid)
        bid->markedCount += marked ? 1 : -1;
}

void toggleFileMark(BIDNode* bid, FileNode* file) {
    if (file)
        setFileMark(bid, file, file->marked == 0);
}

void markAllFiles(BIDNode* bid) {
    if (!bid)
        return;
    for (FileNode* file = bid->files; file; file = file->next)
        file->marked = 1;
    bid->markedCount = bid->fileCount;
}

void unmarkAllFiles(BIDNode* bid) {
    if (!bid)
        return;
    if (bid->markedCount == 0)
        return;
    for (FileNode* file = bid->files; file; file = file->next)
        file->marked = 0;
    bid->markedCount = 0;
}

long countMarkedInList(const BIDNode* list) {
    long count = 0;
    for (; list; list = list->next)
        count += list->markedCount;
    return count;
}

int hasBID(const BIDNode* list, const char* bid) {
    if (!bid)
        return 0;
    for (; list; list = list->next)
        if (std::strcmp(list->bid, bid) == 0)
            return 1;
    return 0;
}

int removeBID(BIDNode** head, const char* bid) {
    if (!head || !bid)
        return 0;
    for (BIDNode** link = head; *link; link = &(*link)->next) {
        BIDNode* node = *link;
        if (std::strcmp(node->bid, bid) == 0) {
            *link = node->next;
            clearFiles(node);
            releaseBIDNode(node, freeBIDNodes);
            freeBIDNodes = node;
            return 1;
        }
    }
    return 0;
}

void freeFileList(FileNode* files) {
    while (files) {
        FileNode* next = files->next;
        if (!files->inBlock)
            std::free(files); // the name lives in the same allocation
        files = next;
    }
}

void freeBIDList(BIDNode* list) {
    // The nodes go to the free list in list order, so the next listing reuses
    // them front to back, as they lie in memory.
    for (BIDNode* node = list; node;) {
        BIDNode* next = node->next;
        clearFiles(node);
        releaseBIDNode(node, next ? next : freeBIDNodes);
        node = next;
    }
    if (list)
        freeBIDNodes = list;
}

int addNameNode(NameNode** head, BIDNode* bid, FileNode* file) {
    auto* node = static_cast<NameNode*>(std::calloc(1, sizeof(NameNode)));
    if (!node)
        return -1;
    node->file = file;
    node->bid = bid;
    node->next = *head;
    *head = node;
    return 0;
}

NameNode* findNameNode(NameNode* list, const char* name) {
    if (!name)
        return nullptr;
    for (; list; list = list->next)
        if (list->file && std::strcmp(list->file->name, name) == 0)
            return list;
    return nullptr;
}

void freeNameList(NameNode* list) {
    while (list) {
        NameNode* next = list->next;
        std::free(list);
        list = next;
    }
}
