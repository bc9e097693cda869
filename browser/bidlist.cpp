#include "browser/bidlist.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

// Under AddressSanitizer the pools below step aside: BID nodes come from
// calloc and go back to free, and storage blocks from malloc, so that the
// sanitizer sees every node's lifetime and every block's bounds.
#if defined(__SANITIZE_ADDRESS__)
#define BIDLIST_PLAIN_ALLOCATION 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BIDLIST_PLAIN_ALLOCATION 1
#endif
#endif
#ifndef BIDLIST_PLAIN_ALLOCATION
#define BIDLIST_PLAIN_ALLOCATION 0
#endif

namespace {

// Copies at most `max` bytes of a text of `length` bytes into a field of
// max + 1 bytes and terminates it.
void copyField(char* field, size_t max, const char* text, size_t length) {
    if (!text)
        length = 0;
    if (length > max)
        length = max;
    if (length)
        memcpy(field, text, length);
    field[length] = '\0';
}

// Storage of the file nodes of one BID: nodes with their names packed one
// after the other, blocks chained for freeing.
struct FileBlock {
    FileBlock* next;
    size_t used;
    size_t size;
    bool mapped; // mapped on huge-page boundaries, not from malloc
};

// Blocks grow from 64 KB to 8 MB, so a short listing stays small and a long
// one is held in few blocks. Blocks of 2 MB and more are mapped on huge-page
// boundaries and offered to the kernel for huge pages: a fresh 4 KB page costs
// a page fault, and a listing of a million files touches some 40,000 of them.
// Measured on a virtual machine, where a fault is dear: with plain malloc'd
// blocks a million-file listing took three times as long to read.
constexpr size_t FIRST_BLOCK_SIZE = 64 * 1024;
constexpr size_t LAST_BLOCK_SIZE = 8 * 1024 * 1024;
constexpr size_t HUGE_PAGE = 2 * 1024 * 1024;

FileBlock* newBlock(size_t size) {
    if (!BIDLIST_PLAIN_ALLOCATION && size >= HUGE_PAGE) {
        size = (size + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
        void* area = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area != MAP_FAILED) {
            uintptr_t start = reinterpret_cast<uintptr_t>(area);
            uintptr_t aligned = (start + HUGE_PAGE - 1) & ~(uintptr_t(HUGE_PAGE) - 1);
            if (aligned > start)
                munmap(area, aligned - start);
            uintptr_t end = aligned + size;
            uintptr_t areaEnd = start + size + HUGE_PAGE;
            if (areaEnd > end)
                munmap(reinterpret_cast<void*>(end), areaEnd - end);
            madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
            auto* block = reinterpret_cast<FileBlock*>(aligned);
            block->size = size;
            block->mapped = true;
            return block;
        }
    }
    auto* block = static_cast<FileBlock*>(malloc(size));
    if (!block)
        return nullptr;
    block->size = size;
    block->mapped = false;
    return block;
}

void releaseBlock(FileBlock* block) {
    if (block->mapped)
        munmap(block, block->size);
    else
        free(block);
}

void* takeFromBlocks(BIDNode* bid, size_t bytes) {
    bytes = (bytes + alignof(FileNode) - 1) & ~(alignof(FileNode) - 1);
    auto* block = static_cast<FileBlock*>(bid->fileBlocks);
    const size_t header = (sizeof(FileBlock) + alignof(FileNode) - 1) & ~(alignof(FileNode) - 1);
    if (!block || block->size - block->used < bytes) {
        size_t regular = !block
                             ? FIRST_BLOCK_SIZE
                             : (block->size >= LAST_BLOCK_SIZE ? LAST_BLOCK_SIZE : block->size * 2);
        bool oversized = bytes + header > regular;
        FileBlock* fresh = newBlock(oversized ? bytes + header : regular);
        if (!fresh)
            return nullptr;
        fresh->used = header;
        // a block for one oversized node goes behind the current one, so the
        // current block's room stays in use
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
    block->used += bytes;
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

void fillFileNode(FileNode* node, const char* name, size_t length, const char* expiryDate,
                  size_t dateLength, const char* expiryTime, size_t timeLength) {
    memset(node, 0, sizeof(FileNode));
    node->name = reinterpret_cast<char*>(node + 1);
    if (length)
        memcpy(node->name, name, length);
    node->name[length] = '\0';
    copyField(node->expiryDate, EXPIRY_DATE_MAX, expiryDate, dateLength);
    copyField(node->expiryTime, EXPIRY_TIME_MAX, expiryTime, timeLength);
}

} // namespace

namespace {

// BID nodes come from blocks of the process and go back to a free list: a
// refresh reads every BID again, and a listing of many BIDs would otherwise
// cost one allocation each (and, as measured, fresh pages each time: reading
// 100,000 BIDs took three times as long with calloc and free).
constexpr size_t BID_BLOCK_NODES = 1024;
BIDNode* freeBIDNodes = nullptr;
BIDNode* blockRest = nullptr;
size_t blockLeft = 0;

BIDNode* takeBIDNode() {
    if (BIDLIST_PLAIN_ALLOCATION)
        return static_cast<BIDNode*>(calloc(1, sizeof(BIDNode)));
    BIDNode* node = freeBIDNodes;
    if (node) {
        freeBIDNodes = node->next;
    } else {
        if (blockLeft == 0) {
            // blocks live as long as the process: their nodes are reused
            void* block = malloc(BID_BLOCK_NODES * sizeof(BIDNode));
            if (!block)
                return nullptr;
            blockRest = static_cast<BIDNode*>(block);
            blockLeft = BID_BLOCK_NODES;
        }
        node = blockRest++;
        --blockLeft;
    }
    memset(node, 0, sizeof(BIDNode));
    return node;
}

void releaseBIDNode(BIDNode* node) {
    if (BIDLIST_PLAIN_ALLOCATION) {
        free(node);
        return;
    }
    node->next = freeBIDNodes;
    freeBIDNodes = node;
}

} // namespace

size_t mappedFileStorage(const BIDNode* bid) {
    size_t bytes = 0;
    for (auto* block = bid ? static_cast<const FileBlock*>(bid->fileBlocks) : nullptr; block;
         block = block->next)
        if (block->mapped)
            bytes += block->size;
    return bytes;
}

BIDNode* newBIDNode(const char* bid) {
    size_t length = bid ? strlen(bid) : 0;
    if (length > BID_TEXT_MAX)
        return nullptr;
    BIDNode* node = takeBIDNode();
    if (!node)
        return nullptr;
    copyField(node->bid, BID_TEXT_MAX, bid, length);
    node->level = -1;
    return node;
}

FileNode* newFileNode(const char* name, size_t length, const char* expiryDate, size_t dateLength,
                      const char* expiryTime, size_t timeLength) {
    auto* node = static_cast<FileNode*>(malloc(sizeof(FileNode) + length + 1));
    if (!node)
        return nullptr;
    fillFileNode(node, name, length, expiryDate, dateLength, expiryTime, timeLength);
    return node;
}

FileNode* addFile(BIDNode* bid, const char* name, size_t length, const char* expiryDate,
                  size_t dateLength, const char* expiryTime, size_t timeLength) {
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
        if (strcmp(list->bid, bid) == 0)
            return 1;
    return 0;
}

int removeBID(BIDNode** head, const char* bid) {
    if (!head || !bid)
        return 0;
    for (BIDNode** link = head; *link; link = &(*link)->next) {
        BIDNode* node = *link;
        if (strcmp(node->bid, bid) == 0) {
            *link = node->next;
            clearFiles(node);
            releaseBIDNode(node);
            return 1;
        }
    }
    return 0;
}

void freeFileList(FileNode* files) {
    while (files) {
        FileNode* next = files->next;
        if (!files->inBlock)
            free(files); // the name lives in the same allocation
        files = next;
    }
}

void freeBIDList(BIDNode* list) {
    if (!list)
        return;
    if (BIDLIST_PLAIN_ALLOCATION) {
        while (list) {
            BIDNode* next = list->next;
            clearFiles(list);
            free(list);
            list = next;
        }
        return;
    }
    // The nodes go to the free list in list order, so the next listing
    // reuses them front to back, as they lie in memory.
    BIDNode* last = list;
    for (BIDNode* node = list; node; node = node->next) {
        clearFiles(node);
        last = node;
    }
    last->next = freeBIDNodes;
    freeBIDNodes = list;
}

int addNameNode(NameNode** head, BIDNode* bid, FileNode* file) {
    auto* node = static_cast<NameNode*>(calloc(1, sizeof(NameNode)));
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
        if (list->file && strcmp(list->file->name, name) == 0)
            return list;
    return nullptr;
}

void freeNameList(NameNode* list) {
    while (list) {
        NameNode* next = list->next;
        free(list);
        list = next;
    }
}
