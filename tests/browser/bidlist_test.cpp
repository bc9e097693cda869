/*
 * Tests the BID list and the file lists hung on each BID. It covers node creation and field
 * limits, mark counts kept in step with every mark operation, block storage for huge listings,
 * pool reuse and sanitizer poisoning, removal from the list, and the name lookup list. The Lists
 * helper owns one head, appends BIDs at the tail and frees the whole list in its destructor, so a
 * test that stops at a failed ASSERT still frees its list. Files are attached to a BID with
 * appendFile or addFile.
 */
#include "browser/bidlist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with __SANITIZE_ADDRESS__ and Clang through __has_feature.
// The poisoning test runs only when one of them is set.
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

struct Lists {
    BIDNode* head = nullptr;
    // Frees everything reachable from head. A test that unlinks and frees nodes itself must not
    // leave them reachable from here.
    ~Lists() { freeBIDList(head); }

    BIDNode* addBID(const char* bid) {
        BIDNode* node = newBIDNode(bid);
        BIDNode** link = &head;
        // Walking to the tail keeps BIDs in the order they were added, which is the order bids()
        // and the removal cases compare against.
        while (*link)
            link = &(*link)->next;
        *link = node;
        return node;
    }
    static FileNode* addFile(BIDNode* bid, const std::string& name) {
        // The name is passed with its exact size and the date with length 10, so the callee copies
        // by length rather than relying on a terminator.
        FileNode* file = newFileNode(name.data(), name.size(), "2026-01-01", 10, "", 0);
        appendFile(bid, file);
        return file;
    }
    std::vector<std::string> bids() const {
        std::vector<std::string> out;
        for (BIDNode* b = head; b; b = b->next)
            out.push_back(b->bid);
        return out;
    }
};

TEST(BidList, NodesAreZeroFilledWithLevelMinusOneAndOverlongBIDsAreRefused) {
    BIDNode* node = newBIDNode("QASBKPA0MITVFG1S");
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->bid, "QASBKPA0MITVFG1S");
    EXPECT_EQ(node->level, -1);
    EXPECT_EQ(node->sequence, 0);
    EXPECT_EQ(node->files, nullptr);
    EXPECT_EQ(node->next, nullptr);
    freeBIDList(node);

    // 19 characters are accepted and 20 refused, so the limit lies at 19. A longer BID gives null
    // instead of a truncated copy.
    BIDNode* longest = newBIDNode(std::string(19, 'B').c_str());
    EXPECT_NE(longest, nullptr) << "19 characters fit";
    freeBIDList(longest);
    BIDNode* tooLong = newBIDNode(std::string(20, 'B').c_str());
    EXPECT_EQ(tooLong, nullptr) << "a BID is refused, never cut";
}

TEST(BidList, FileNodeKeepsNameWholeAndCutsExpiryFields) {
    std::string name = "/oracle/QAS/a name with blanks/" + std::string(5000, 'n');
    std::string date(40, 'd');
    FileNode* file =
        newFileNode(name.data(), name.size(), date.data(), date.size(), "23:59:59xyz", 11);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::string(file->name), name);
    // The 40-character date keeps only its first 29 characters and the 11-character time only its
    // first 9 ("23:59:59x"). The name of more than 5000 characters is kept whole.
    EXPECT_EQ(std::string(file->expiryDate), std::string(29, 'd'));
    EXPECT_STREQ(file->expiryTime, "23:59:59x");
    EXPECT_EQ(file->marked, 0);
    freeFileList(file);
}

TEST(BidList, CountsFollowEveryMarkOperation) {
    Lists l;
    BIDNode* a = l.addBID("AAAAAAAAAAAAAAAA");
    BIDNode* b = l.addBID("BBBBBBBBBBBBBBBB");
    FileNode* f1 = Lists::addFile(a, "/f1");
    FileNode* f2 = Lists::addFile(a, "/f2");
    Lists::addFile(a, "/f3");
    Lists::addFile(b, "/g1");

    // After each step the test checks three things: the per-BID count against markedA, that count
    // against a fresh walk of the file list, and the total over all BIDs against markedTotal.
    struct Step {
        const char* what;
        std::function<void()> op;
        long markedA, markedTotal;
    } steps[] = {
        {"toggle f1", [&] { toggleFileMark(a, f1); }, 1, 1},
        {"toggle f1 again", [&] { toggleFileMark(a, f1); }, 0, 0},
        {"set f2 twice",
         [&] {
             // Setting a mark that is already set leaves the count at 1, so the counts do not
             // drift on repeated sets.
             setFileMark(a, f2, true);
             setFileMark(a, f2, true);
         },
         1, 1},
        {"mark all of a", [&] { markAllFiles(a); }, 3, 3},
        {"mark all of b", [&] { markAllFiles(b); }, 3, 4},
        {"unmark f2", [&] { setFileMark(a, f2, false); }, 2, 3},
        {"unmark all of a", [&] { unmarkAllFiles(a); }, 0, 1},
        {"clear files of b", [&] { clearFiles(b); }, 0, 0},
    };
    for (const Step& s : steps) {
        s.op();
        EXPECT_EQ(countMarkedFiles(a), s.markedA) << s.what;
        EXPECT_EQ(countMarkedFiles(a), countMarkedFileList(a->files)) << s.what;
        EXPECT_EQ(countMarkedInList(l.head), s.markedTotal) << s.what;
    }
    EXPECT_EQ(countFiles(a), 3);
    EXPECT_EQ(countFileList(a->files), 3);
    EXPECT_EQ(countFiles(b), 0);
    // clearFiles sets files to null so that the listing is read again the next time the BID is
    // entered.
    EXPECT_EQ(b->files, nullptr) << "cleared files read again on the next entry";
    EXPECT_EQ(countFiles(nullptr), 0);
    EXPECT_EQ(countMarkedFiles(nullptr), 0);
}

TEST(BidList, StorageBlocksHoldLongListingsAndOversizedNames) {
    Lists l;
    BIDNode* bid = l.addBID("AAAAAAAAAAAAAAAA");
    // some 24 MB of names: every block size, mapped blocks included, and one
    // name larger than any block
    const int files = 24000;
    for (int i = 0; i < files; ++i) {
        std::string name = "/f" + std::to_string(i) + "/" + std::string(1000, 'a' + i % 26);
        // This entry is 9 * 1024 * 1024 bytes of 'X'. The read-back loop compares only its length
        // and checks every other name character by character.
        if (i == files / 2)
            name = std::string(9 * 1024 * 1024, 'X');
        ASSERT_NE(addFile(bid, name.data(), name.size(), "2026", 4, "12:00", 5), nullptr);
    }
    ASSERT_EQ(countFiles(bid), files);
    EXPECT_EQ(countFileList(bid->files), files);
    // mappedFileStorage counts storage outside the heap. A value above 9 MiB shows that at least
    // the oversized name went there, and after clearFiles it must drop back to 0.
    EXPECT_GT(mappedFileStorage(bid), 9u * 1024 * 1024) << "large blocks lie outside the heap";
    int i = 0;
    // Reading back in insertion order checks that the file order holds across block boundaries.
    for (FileNode* f = bid->files; f; f = f->next, ++i) {
        if (i == files / 2) {
            EXPECT_EQ(std::strlen(f->name), 9u * 1024 * 1024);
            continue;
        }
        std::string expected = "/f" + std::to_string(i) + "/" + std::string(1000, 'a' + i % 26);
        ASSERT_EQ(f->name, expected) << i;
        ASSERT_STREQ(f->expiryTime, "12:00");
    }
    markAllFiles(bid);
    EXPECT_EQ(countMarkedFiles(bid), files);
    clearFiles(bid);
    EXPECT_EQ(bid->files, nullptr);
    EXPECT_EQ(mappedFileStorage(bid), 0u);
    EXPECT_EQ(countFiles(bid), 0);
}

// The pools run in every build, the sanitizer's included: freed BID nodes are
// handed out again first, in the order of the list they were freed with.
TEST(BidList, FreedBIDNodesAreReusedInListOrder) {
    BIDNode* a = newBIDNode("AAAAAAAAAAAAAAAA");
    BIDNode* b = newBIDNode("BBBBBBBBBBBBBBBB");
    // Linking the two nodes by hand makes freeBIDList release them as one list.
    a->next = b;
    freeBIDList(a);
    BIDNode* first = newBIDNode("CCCCCCCCCCCCCCCC");
    BIDNode* second = newBIDNode("DDDDDDDDDDDDDDDD");
    EXPECT_EQ(first, a);
    EXPECT_EQ(second, b);
    EXPECT_STREQ(first->bid, "CCCCCCCCCCCCCCCC");
    EXPECT_EQ(first->next, nullptr) << "handed out zero-filled";
    freeBIDList(first);
    freeBIDList(second);
}

// Under the address sanitizer what a pool holds but has not handed out is
// poisoned: a freed node, and the bytes behind a file node's name.
TEST(BidList, SanitizerSeesFreedNodesAndReadsPastANameInThePools) {
#ifdef UNDER_ADDRESS_SANITIZER
    // EXPECT_DEATH runs the block in a child process. Reading a freed node must abort with the
    // sanitizer's use-after-poison report rather than return stale bytes.
    EXPECT_DEATH(
        {
            BIDNode* node = newBIDNode("AAAAAAAAAAAAAAAA");
            freeBIDList(node);
            volatile char c = node->bid[0];
            (void)c;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            BIDNode* bid = newBIDNode("AAAAAAAAAAAAAAAA");
            FileNode* file = addFile(bid, "abc", 3, "2026", 4, "", 0);
            volatile char c = file->name[4];
            (void)c;
        },
        "use-after-poison");
    // What is handed out is readable whole.
    BIDNode* bid = newBIDNode("AAAAAAAAAAAAAAAA");
    // The death blocks ran in children, so the pools here are untouched, and a node that has been
    // handed out reads normally.
    FileNode* file = addFile(bid, "abc", 3, "2026", 4, "", 0);
    EXPECT_STREQ(file->name, "abc");
    freeBIDList(bid);
#else
    // Without the sanitizer the poisoning cannot be observed, so the test reports a skip instead
    // of a pass.
    GTEST_SKIP() << "the address sanitizer's build checks the poisoning";
#endif
}

TEST(BidList, RemoveBIDUnlinksHeadMiddleAndLast) {
    struct Case {
        const char* remove;
        int result;
        std::vector<std::string> left;
    } cases[] = {
        {"AAAAAAAAAAAAAAAA", 1, {"BBBBBBBBBBBBBBBB", "CCCCCCCCCCCCCCCC"}},
        {"BBBBBBBBBBBBBBBB", 1, {"AAAAAAAAAAAAAAAA", "CCCCCCCCCCCCCCCC"}},
        {"CCCCCCCCCCCCCCCC", 1, {"AAAAAAAAAAAAAAAA", "BBBBBBBBBBBBBBBB"}},
        {"cccccccccccccccc", 0, {"AAAAAAAAAAAAAAAA", "BBBBBBBBBBBBBBBB", "CCCCCCCCCCCCCCCC"}},
        {"CCCCCCCCCCCCCCC", 0, {"AAAAAAAAAAAAAAAA", "BBBBBBBBBBBBBBBB", "CCCCCCCCCCCCCCCC"}},
        {nullptr, 0, {"AAAAAAAAAAAAAAAA", "BBBBBBBBBBBBBBBB", "CCCCCCCCCCCCCCCC"}},
    };
    // Each case builds a fresh three-BID list so that removals do not accumulate. The third BID
    // carries a file, so removing the tail removes a node that has a file list.
    for (const Case& c : cases) {
        Lists l;
        l.addBID("AAAAAAAAAAAAAAAA");
        l.addBID("BBBBBBBBBBBBBBBB");
        Lists::addFile(l.addBID("CCCCCCCCCCCCCCCC"), "/owned by C");
        // removeBID returns 1 only when a node was unlinked. A lower-case BID, a 15-character BID
        // and null match nothing, return 0 and leave all three BIDs.
        EXPECT_EQ(removeBID(&l.head, c.remove), c.result) << (c.remove ? c.remove : "(none)");
        EXPECT_EQ(l.bids(), c.left) << (c.remove ? c.remove : "(none)");
        EXPECT_EQ(countBIDs(l.head), static_cast<int>(c.left.size()));
        // After each case the removed string is absent. In the no-match cases it was never in the
        // list, and null is answered with 0 as well.
        EXPECT_EQ(hasBID(l.head, c.remove), 0);
    }
    BIDNode* empty = nullptr;
    // An empty list gives 0 and stays null.
    EXPECT_EQ(removeBID(&empty, "AAAAAAAAAAAAAAAA"), 0);
    EXPECT_EQ(countBIDs(nullptr), 0);
}

TEST(BidList, NameListFindsNamesExactlyAcrossBIDs) {
    Lists l;
    BIDNode* a = l.addBID("AAAAAAAAAAAAAAAA");
    BIDNode* b = l.addBID("BBBBBBBBBBBBBBBB");
    FileNode* fa = Lists::addFile(a, "/data/File");
    FileNode* fb = Lists::addFile(b, "/data/other");
    NameNode* names = nullptr;
    EXPECT_EQ(findNameNode(names, "/data/File"), nullptr) << "empty list";
    ASSERT_EQ(addNameNode(&names, a, fa), 0);
    ASSERT_EQ(addNameNode(&names, b, fb), 0);
    // addNameNode pushes at the front, so the node added last (fb) is the head.
    EXPECT_EQ(names->file, fb) << "new nodes go in front";
    NameNode* found = findNameNode(names, "/data/File");
    // The lookup matches the name only, and the node it returns carries the BID stored with it.
    ASSERT_NE(found, nullptr) << "found whatever BID queued it";
    EXPECT_EQ(found->bid, a);
    EXPECT_EQ(findNameNode(names, "/data/file"), nullptr) << "case-sensitive";
    EXPECT_EQ(findNameNode(names, "/data/Fil"), nullptr) << "exact";
    // freeNameList releases only the name nodes. The file nodes they point to stay in their BIDs.
    freeNameList(names);
    EXPECT_EQ(countFiles(a), 1) << "freeing names leaves the files";
}

} // namespace
