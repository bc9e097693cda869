#include "browser/bidlist.h"

#include <cstdlib>
#include <cstring>

namespace {

// Copies at most `max` bytes of a text of `length` bytes into a field of
// max + 1 bytes and terminates it.
void copyField(char* field, size_t max, const char* text, size_t length)
{
    if (!text)
        length = 0;
    if (length > max)
        length = max;
    if (length)
        memcpy(field, text, length);
    field[length] = '\0';
}

}  // namespace

BIDNode* newBIDNode(const char* bid)
{
    size_t length = bid ? strlen(bid) : 0;
    if (length > BID_TEXT_MAX)
        return nullptr;
    auto* node = static_cast<BIDNode*>(calloc(1, sizeof(BIDNode)));
    if (!node)
        return nullptr;
    copyField(node->bid, BID_TEXT_MAX, bid, length);
    node->level = -1;
    return node;
}

FileNode* newFileNode(const char* name, size_t length, const char* expiryDate, size_t dateLength,
                      const char* expiryTime, size_t timeLength)
{
    auto* node = static_cast<FileNode*>(malloc(sizeof(FileNode) + length + 1));
    if (!node)
        return nullptr;
    memset(node, 0, sizeof(FileNode));
    node->name = reinterpret_cast<char*>(node + 1);
    if (length)
        memcpy(node->name, name, length);
    node->name[length] = '\0';
    copyField(node->expiryDate, EXPIRY_DATE_MAX, expiryDate, dateLength);
    copyField(node->expiryTime, EXPIRY_TIME_MAX, expiryTime, timeLength);
    return node;
}

void appendFile(BIDNode* bid, FileNode* file)
{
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

void clearFiles(BIDNode* bid)
{
    if (!bid)
        return;
    freeFileList(bid->files);
    bid->files = nullptr;
    bid->lastFile = nullptr;
    bid->fileCount = 0;
    bid->markedCount = 0;
}

int countBIDs(const BIDNode* list)
{
    int count = 0;
    for (; list; list = list->next)
        ++count;
    return count;
}

long countFiles(const BIDNode* bid) { return bid ? bid->fileCount : 0; }

long countMarkedFiles(const BIDNode* bid) { return bid ? bid->markedCount : 0; }

long countFileList(const FileNode* files)
{
    long count = 0;
    for (; files; files = files->next)
        ++count;
    return count;
}

long countMarkedFileList(const FileNode* files)
{
    long count = 0;
    for (; files; files = files->next)
        if (files->marked)
            ++count;
    return count;
}

void setFileMark(BIDNode* bid, FileNode* file, bool marked)
{
    if (!file)
        return;
    if ((file->marked != 0) == marked)
        return;
    file->marked = marked ? 1 : 0;
    if (bid)
        bid->markedCount += marked ? 1 : -1;
}

void toggleFileMark(BIDNode* bid, FileNode* file)
{
    if (file)
        setFileMark(bid, file, file->marked == 0);
}

void markAllFiles(BIDNode* bid)
{
    if (!bid)
        return;
    for (FileNode* file = bid->files; file; file = file->next)
        file->marked = 1;
    bid->markedCount = bid->fileCount;
}

void unmarkAllFiles(BIDNode* bid)
{
    if (!bid)
        return;
    if (bid->markedCount == 0)
        return;
    for (FileNode* file = bid->files; file; file = file->next)
        file->marked = 0;
    bid->markedCount = 0;
}

long countMarkedInList(const BIDNode* list)
{
    long count = 0;
    for (; list; list = list->next)
        count += list->markedCount;
    return count;
}

int hasBID(const BIDNode* list, const char* bid)
{
    if (!bid)
        return 0;
    for (; list; list = list->next)
        if (strcmp(list->bid, bid) == 0)
            return 1;
    return 0;
}

int removeBID(BIDNode** head, const char* bid)
{
    if (!head || !bid)
        return 0;
    for (BIDNode** link = head; *link; link = &(*link)->next) {
        BIDNode* node = *link;
        if (strcmp(node->bid, bid) == 0) {
            *link = node->next;
            freeFileList(node->files);
            free(node);
            return 1;
        }
    }
    return 0;
}

void freeFileList(FileNode* files)
{
    while (files) {
        FileNode* next = files->next;
        free(files);  // the name lives in the same allocation
        files = next;
    }
}

void freeBIDList(BIDNode* list)
{
    while (list) {
        BIDNode* next = list->next;
        freeFileList(list->files);
        free(list);
        list = next;
    }
}

int addNameNode(NameNode** head, BIDNode* bid, FileNode* file)
{
    auto* node = static_cast<NameNode*>(calloc(1, sizeof(NameNode)));
    if (!node)
        return -1;
    node->file = file;
    node->bid = bid;
    node->next = *head;
    *head = node;
    return 0;
}

NameNode* findNameNode(NameNode* list, const char* name)
{
    if (!name)
        return nullptr;
    for (; list; list = list->next)
        if (list->file && strcmp(list->file->name, name) == 0)
            return list;
    return nullptr;
}

void freeNameList(NameNode* list)
{
    while (list) {
        NameNode* next = list->next;
        free(list);
        list = next;
    }
}
