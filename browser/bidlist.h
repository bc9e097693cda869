// The program's model of the backup server: the list of backup IDs (BIDs),
// under each BID the list of files stored under it, and the short-lived list
// of names a restore run has already queued.
//
// Every change of a file's mark goes through the operations below: the BID
// node keeps its file count and marked count up to date, so the key loop never
// walks a list to draw its counts.
#ifndef BROWSER_BIDLIST_H
#define BROWSER_BIDLIST_H

#include <cstddef>
#include <cstdint>

struct FileNode;

// Longest BID text a node holds; a listing line whose BID word is longer is
// refused rather than cut (a cut BID could name a different backup).
enum { BID_TEXT_MAX = 19, EXPIRY_DATE_MAX = 29, EXPIRY_TIME_MAX = 9 };

struct BIDNode {
    char bid[BID_TEXT_MAX + 1]; // NUL-terminated, 16 characters when well formed
    int32_t sequence;
    int32_t level; // 0, 1, or -1 for any other level word
    BIDNode* next;
    FileNode* files;    // none until read (and when the read found none)
    FileNode* lastFile; // tail of `files`, for appending in listing order
    long fileCount;     // nodes in `files`
    long markedCount;   // nodes in `files` whose `marked` is set
    void* fileBlocks;   // storage of the nodes made by addFile
};

// One stored file. The name lives in the same allocation, right behind the
// node (one allocation a file keeps a million-file listing small); `name`
// points at it.
struct FileNode {
    FileNode* next;
    char* name;
    char expiryDate[EXPIRY_DATE_MAX + 1];
    char expiryTime[EXPIRY_TIME_MAX + 1];
    uint8_t marked;
    uint8_t inBlock; // made by addFile: freed with its BID's blocks
};

// One queued name of a restore run; new nodes go in front.
struct NameNode {
    FileNode* file; // not owned
    BIDNode* bid;   // owner of `file`, so confirmations can keep its counts
    NameNode* next;
};

// A zero-filled BID node with level -1 and the BID text copied; none when the
// text is longer than BID_TEXT_MAX or memory is short. BID nodes are freed only
// through removeBID and freeBIDList (they are kept for reuse).
BIDNode* newBIDNode(const char* bid);

// A zero-filled, unmarked file node holding a copy of `name` (length bytes,
// which may contain anything but NUL); none when memory is short. The expiry
// texts are cut to their fields.
FileNode* newFileNode(const char* name, std::size_t length, const char* expiryDate,
                      std::size_t dateLength, const char* expiryTime, std::size_t timeLength);

// Appends a file node to the BID's list and counts it (marked or not).
void appendFile(BIDNode* bid, FileNode* file);
// Makes a file node as newFileNode does, but in storage blocks of the BID
// (a listing of a million files then costs a few hundred allocations instead
// of a million), and appends it. None when memory is short.
FileNode* addFile(BIDNode* bid, const char* name, std::size_t length, const char* expiryDate,
                  std::size_t dateLength, const char* expiryTime, std::size_t timeLength);
// Frees the BID's file list (nodes and blocks) and resets its counts; the BID
// stays "not read".
void clearFiles(BIDNode* bid);

int countBIDs(const BIDNode* list);
// Kept counts of the BID (0 for none): no list walk.
long countFiles(const BIDNode* bid);
long countMarkedFiles(const BIDNode* bid);
// Walks a bare file list: used by tests to check the kept counts.
long countFileList(const FileNode* files);
long countMarkedFileList(const FileNode* files);

// Marks, unmarks or toggles one file of `bid`, keeping the BID's counts.
void setFileMark(BIDNode* bid, FileNode* file, bool marked);
void toggleFileMark(BIDNode* bid, FileNode* file);
void markAllFiles(BIDNode* bid);
void unmarkAllFiles(BIDNode* bid);
// Total of the marked counts over the whole BID list.
long countMarkedInList(const BIDNode* list);

int hasBID(const BIDNode* list, const char* bid);
// Unlinks the first node whose BID equals the text, frees it with its files:
// 1, or 0 when there is none (also for an empty list or no text).
int removeBID(BIDNode** head, const char* bid);
// Frees the nodes of a bare list made by newFileNode; nodes made by addFile go
// with their BID (clearFiles, removeBID, freeBIDList).
void freeFileList(FileNode* files);
void freeBIDList(BIDNode* list);

// Bytes of the BID's storage blocks that were mapped outside malloc (the large
// ones): with the heap's own count, the memory a listing takes.
std::size_t mappedFileStorage(const BIDNode* bid);

// Puts a new node for the file in front; 0, or -1 when memory is short.
int addNameNode(NameNode** head, BIDNode* bid, FileNode* file);
// The first node whose file's name equals the text exactly, or none.
NameNode* findNameNode(NameNode* list, const char* name);
void freeNameList(NameNode* list);

#endif
