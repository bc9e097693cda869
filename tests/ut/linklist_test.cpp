/*
 * Tests the linked list, whose operations are function pointers that take the list itself. getAt
 * keeps a cursor in cursorNode and cursorIndex and walks on from it, or from the head when the
 * wanted index lies behind it. addHead, remove and sort must never leave the cursor on a node that
 * moved or was freed. sort and llMergeSort relink the existing nodes into order. A list created
 * with a pool id takes its record and nodes from that pool. Most lists store integers cast into
 * the data pointer and have no free function; lists created with llFreeData are given malloc'd
 * data instead.
 */
#include "ut/linklist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "mem/mempool.h"
#include "tests/unx/test_flags.h"

namespace {

// Packs a small integer into a data pointer, so lists can be built and compared by value without
// allocating anything.
void* number(uintptr_t n) {
    return reinterpret_cast<void*>(n);
}

uintptr_t valueOf(const llNode* node) {
    return reinterpret_cast<uintptr_t>(node->data);
}

// A three-way comparison on the packed values, in the form sort and llMergeSort take. The third
// argument is ignored.
int byValue(const llNode* a, const llNode* b, void*) {
    return valueOf(a) < valueOf(b) ? -1 : valueOf(a) > valueOf(b) ? 1 : 0;
}

// No free function and pool 0, so the packed values are never treated as memory.
LinkedList* listOf(const std::vector<uintptr_t>& values) {
    LinkedList* list = llCreateList(nullptr, 0);
    for (uintptr_t v : values)
        list->addTail(list, number(v));
    return list;
}

std::vector<uintptr_t> valuesOf(LinkedList* list) {
    std::vector<uintptr_t> out;
    // getNext with nullptr starts at the head; the loop stops at the nullptr that follows the last
    // node.
    for (llNode* n = list->getNext(list, nullptr); n; n = list->getNext(list, n))
        out.push_back(valueOf(n));
    return out;
}

TEST(LinkList, CursorWalksOnFromTheLastPositionAndBackFromTheHead) {
    LinkedList* list = listOf({10, 11, 12, 13, 14});
    // getAt(2) leaves the cursor at index 2, so the next getAt can start from there.
    EXPECT_EQ(valueOf(list->getAt(list, 2)), 12u);
    EXPECT_EQ(list->cursorIndex, 2u);
    // The next index is one step from the cursor: a stand-in cursor node shows
    // where the walk starts.
    llNode* real = list->cursorNode;
    llNode marker = {nullptr, number(99)}, fake = {&marker, number(98)};
    // With the cursor set to fake, getAt(3) takes fake->next. Getting marker back proves that the
    // walk for index 3 started one step from the cursor.
    list->cursorNode = &fake;
    EXPECT_EQ(list->getAt(list, 3), &marker);
    // Puts a real node of the list back as the cursor. getAt(1) lies before it and has to restart
    // from the head.
    list->cursorNode = real->next;
    EXPECT_EQ(valueOf(list->getAt(list, 1)), 11u); // from the head
    EXPECT_EQ(valueOf(list->getAt(list, 1)), 11u); // the cursor itself
    EXPECT_EQ(valueOf(list->getAt(list, 4)), 14u);
    // One past the last index gives nullptr instead of walking off the tail.
    EXPECT_EQ(list->getAt(list, 5), nullptr);

    list->addHead(list, number(9)); // clears the cursor
    EXPECT_EQ(list->cursorNode, nullptr);
    // Every index now shifts by one: 9 is at 0, and 14 moves from index 4 to 5.
    EXPECT_EQ(valueOf(list->getAt(list, 0)), 9u);
    EXPECT_EQ(valueOf(list->getAt(list, 5)), 14u);
    llDestroyList(list);
}

TEST(LinkList, RemovingNodes) {
    LinkedList* list = llCreateList(llFreeData, 0);
    char* texts[3];
    llNode* nodes[3];
    for (int i = 0; i < 3; ++i) {
        texts[i] = strdup("text");
        nodes[i] = list->addTail(list, texts[i]);
    }
    // Puts the cursor on the tail, which is the node removed next.
    list->getAt(list, 2);
    EXPECT_EQ(list->remove(list, nodes[2]), 1); // the tail: its predecessor is the new one
    EXPECT_EQ(list->tail, nodes[1]);
    EXPECT_EQ(nodes[1]->next, nullptr);
    EXPECT_EQ(list->count(list), 2u);
    // Puts the cursor at index 1, after nodes[0]. Removing nodes[0] shifts every later index, so
    // the cursor is dropped.
    list->getAt(list, 1);
    EXPECT_EQ(list->remove(list, nodes[0]), 1); // before the cursor: cleared
    EXPECT_EQ(list->cursorNode, nullptr);
    EXPECT_EQ(list->head, nodes[1]);
    llNode stranger = {nullptr, nullptr};
    // A node that is not in the list gives 0 and changes nothing.
    EXPECT_EQ(list->remove(list, &stranger), 0);
    EXPECT_EQ(list->remove(list, nodes[1]), 1); // the only node
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(list->tail, nullptr);
    EXPECT_EQ(list->isEmpty(list), 1);
    // Removing the same node a second time gives 0.
    EXPECT_EQ(list->remove(list, nodes[1]), 0);
    llDestroyList(list);
    // llDestroyList accepts nullptr.
    llDestroyList(nullptr);
}

TEST(LinkList, ReadingOnAfterRemovingAroundTheCursor) {
    // Each row: the cursor is set by getAt(cursor), the node at remove goes,
    // then getAt(index) reads from what is left: never from the freed node.
    struct {
        uint32_t cursor, remove, index;
        uintptr_t expected;
    } rows[] = {{2, 2, 2, 13}, {2, 2, 3, 14}, {3, 3, 3, 14}, {1, 1, 1, 12},
                {4, 4, 3, 13}, {3, 1, 3, 14}, {1, 3, 3, 14}, {1, 3, 1, 11}};
    for (const auto& r : rows) {
        LinkedList* list = llCreateList(llFreeData, 0);
        for (uintptr_t v = 10; v < 15; ++v) {
            uintptr_t* data = static_cast<uintptr_t*>(malloc(sizeof v));
            *data = v;
            list->addTail(list, data);
        }
        // The node to remove is found by following next from the head, not by getAt, so finding it
        // does not move the cursor.
        llNode* doomed = list->head;
        for (uint32_t i = 0; i < r.remove; ++i)
            doomed = doomed->next;
        list->getAt(list, r.cursor);
        EXPECT_EQ(list->remove(list, doomed), 1);
        llNode* node = list->getAt(list, r.index);
        ASSERT_NE(node, nullptr) << r.cursor << " " << r.remove << " " << r.index;
        // node->data is malloc'd separately for each node, so this read would touch freed memory
        // if getAt handed back the removed node.
        EXPECT_EQ(*static_cast<uintptr_t*>(node->data), r.expected)
            << r.cursor << " " << r.remove << " " << r.index;
        llDestroyList(list);
    }
}

TEST(LinkList, SearchesAndComparisons) {
    LinkedList* list = llCreateList(nullptr, 0);
    // The string literals are stored as they are, without copies, and there is no free function,
    // so destroying the list leaves them alone.
    for (const char* t : {"one", "Two", "one", "three"})
        list->addTail(list, const_cast<char*>(t));
    llNode* first = list->find(list, "one", llCompareStrings);
    ASSERT_NE(first, nullptr);
    // findNext from nullptr behaves like find and starts at the head.
    EXPECT_EQ(list->findNext(list, nullptr, "one", llCompareStrings), first);
    llNode* second = list->findNext(list, first, "one", llCompareStrings);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(list->findNext(list, second, "one", llCompareStrings), nullptr);
    EXPECT_EQ(list->find(list, "two", llCompareStrings), nullptr);
    // The case-insensitive search for "two" finds "Two", the node at index 1.
    EXPECT_EQ(list->getData(list, list->find(list, "two", llCompareStringsNoCase)),
              list->getData(list, list->getAt(list, 1)));
    EXPECT_EQ(list->getPool(list), 0u);
    llDestroyList(list);

    // The comparers give 0 for equal, 1 when the first value is greater and 2 when it is smaller.
    EXPECT_EQ(llCompareNumbers(number(1), number(2)), 2);
    EXPECT_EQ(llCompareNumbers(number(2), number(1)), 1);
    EXPECT_EQ(llCompareNumbers(number(2), number(2)), 0);
    EXPECT_EQ(llCompareStrings("a", "b"), 2);
    EXPECT_EQ(llCompareStrings("b", "a"), 1);
    EXPECT_EQ(llCompareStringsNoCase("A", "a"), 0);
}

TEST(LinkList, SortTable) {
    struct {
        std::vector<uintptr_t> in;
    } rows[] = {{{5, 4, 3, 2, 1}}, {{1, 2, 3, 4, 5}},         {{}}, {{7}}, {{2, 1}},
                {{3, 3, 1, 3, 1}}, {{1, 5, 2, 6, 3, 7, 4, 8}}};
    for (const auto& r : rows) {
        LinkedList* list = listOf(r.in);
        std::vector<llNode*> before;
        for (llNode* n = list->head; n; n = n->next)
            before.push_back(n);
        // A cursor is set first, so the check below shows that sort clears it.
        list->getAt(list, 0);
        list->sort(list, byValue, nullptr);
        std::vector<uintptr_t> expected = r.in;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(valuesOf(list), expected);
        EXPECT_EQ(list->cursorNode, nullptr);
        if (!expected.empty()) {
            EXPECT_EQ(valueOf(list->tail), expected.back());
            EXPECT_EQ(list->tail->next, nullptr);
        } else {
            EXPECT_EQ(list->tail, nullptr);
        }
        // For input that is already in order, the same node objects must stay in the same order,
        // not just equal values.
        if (std::is_sorted(r.in.begin(), r.in.end())) { // left as it is
            std::vector<llNode*> after;
            for (llNode* n = list->head; n; n = n->next)
                after.push_back(n);
            EXPECT_EQ(after, before);
        }
        llDestroyList(list);
    }
}

/* The original positions of the nodes in the order a sort leaves them. */
std::vector<size_t> sortedNodes(const std::vector<uintptr_t>& values) {
    // The nodes live in a vector and are linked by hand without a list, so llMergeSort is tested
    // on bare nodes. A node's index in the vector is its original position.
    std::vector<llNode> nodes(values.size());
    llNode* head = nullptr;
    // Built back to front, so each node's next is the node made just before it, and head ends up
    // as &nodes[0].
    for (size_t i = values.size(); i-- > 0;) {
        nodes[i] = {head, number(values[i])};
        head = &nodes[i];
    }
    llNode* tail = nullptr;
    // llMergeSort returns the new head and writes the last node through tail, which is checked
    // against the walk below.
    head = llMergeSort(head, &tail, byValue, nullptr);
    std::vector<llNode*> order;
    for (llNode* n = head; n; n = n->next)
        order.push_back(n);
    EXPECT_EQ(order.empty() ? nullptr : order.back(), tail);
    std::vector<uintptr_t> got, expected = values;
    for (llNode* n : order)
        got.push_back(valueOf(n));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    // Positions rather than addresses, to compare two runs.
    std::vector<size_t> positions;
    for (llNode* n : order)
        positions.push_back((size_t)(n - nodes.data()));
    return positions;
}

TEST(LinkList, RandomListsSortLikeStdSortInBothLoopForms) {
    std::mt19937 random(7);
    // Sizes run from 3 to 20000 with value ranges of 3, which gives many equal keys, and 1000000,
    // which gives mostly distinct keys.
    for (size_t size : {3u, 10u, 100u, 1000u, 20000u}) {
        for (unsigned range : {3u, 1000000u}) {
            std::vector<uintptr_t> values(size);
            for (auto& v : values)
                v = random() % range;
            std::vector<size_t> plain = sortedNodes(values);
            // TestFlag turns TF_SORTWHILELOOP on only for the second sort and restores it at the
            // end of this pass. Both loop forms must leave equal keys at the same original
            // positions.
            TestFlag whileLoop(TF_SORTWHILELOOP);
            EXPECT_EQ(sortedNodes(values), plain) << size << " values below " << range;
        }
    }
}

TEST(LinkList, APooledListTakesItsRecordAndNodesFromThePool) {
    mpInit();
    // A positive id from kvopCreate counts as success; the name and line number identify the pool.
    int pool = kvopCreate(4, "linklist_test", __LINE__);
    ASSERT_GT(pool, 0);
    LinkedList* list = llCreateList(nullptr, (uint32_t)pool);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getPool(list), (uint32_t)pool);
    for (uintptr_t v = 0; v < 100; ++v)
        ASSERT_NE(list->addTail(list, number(v)), nullptr);
    llNode* second = list->getAt(list, 1);
    EXPECT_EQ(list->remove(list, second), 1);
    list->sort(list, byValue, nullptr);
    EXPECT_EQ(list->count(list), 99u);
    // After value 1 is removed and the list is sorted, index 1 holds 2.
    EXPECT_EQ(valueOf(list->getAt(list, 1)), 2u);
    llDestroyList(list); // left to the pool
    // The list record can still be read after llDestroyList, because pooled memory is released
    // only together with the pool.
    EXPECT_EQ(list->count(list), 99u);
    // Everything goes with the pool; the address sanitizer sees no leak.
    mpDestroy(pool, "linklist_test", __LINE__);
    EXPECT_EQ(mpTerminate(), 0);
}

} // namespace
