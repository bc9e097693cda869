/* Singly linked list of untyped pointers whose record carries its own
 * operations. Every operation is called through the record with the record
 * as its first argument:
 *
 *     LinkedList* list = llCreateList(llFreeData, 0);
 *     list->addTail(list, text);
 *     for (llNode* n = list->getNext(list, nullptr); n; n = list->getNext(list, n)) ...
 *
 * A list takes its record and nodes from the heap, or from a memory pool when
 * one is given at creation; a pooled list never frees a node (the pool's
 * memory goes with the pool). The list frees each element it drops through
 * the free function given at creation. A list belongs to one thread at a
 * time. */
#ifndef UT_LINKLIST_H
#define UT_LINKLIST_H

#include <cstdint>

struct llNode {
    llNode* next;
    void* data;
};

struct LinkedList;

/* Search comparison of an element's data with a key: 0 for a match, 1 when the
 * element is greater, 2 when it is less. */
typedef int (*llSearchCompare)(const void* data, const void* key);
/* Sort comparison of two nodes: negative, zero or positive as a is less than,
 * equal to or greater than b. */
typedef int (*llSortCompare)(const llNode* a, const llNode* b, void* userData);
typedef void (*llFreeFunction)(void* data);

struct LinkedList {
    int (*isEmpty)(LinkedList* list);
    /* The new node, null when memory runs out (the list unchanged). */
    llNode* (*addHead)(LinkedList* list, void* data);
    llNode* (*addTail)(LinkedList* list, void* data);
    /* 1 when the node was in the list and is removed (its data freed). */
    int (*remove)(LinkedList* list, llNode* node);
    void (*clear)(LinkedList* list);
    llNode* (*find)(LinkedList* list, const void* key, llSearchCompare compare);
    /* The first match after node (from the head when node is null). */
    llNode* (*findNext)(LinkedList* list, llNode* node, const void* key, llSearchCompare compare);
    uint32_t (*count)(LinkedList* list);
    void* (*getData)(LinkedList* list, llNode* node);
    /* The node after node; the head when node is null. */
    llNode* (*getNext)(LinkedList* list, llNode* node);
    /* The node at index, null past the end; a scan by rising index costs one
     * step per call. */
    llNode* (*getAt)(LinkedList* list, uint32_t index);
    void (*sort)(LinkedList* list, llSortCompare compare, void* userData);
    uint32_t (*getPool)(LinkedList* list);

    llNode* head;
    llNode* tail;
    llNode* cursorNode;   /* the node getAt returned last, with its index; */
    uint32_t cursorIndex; /* index 0 with a null node: no cursor */
    uint32_t nodeCount;
    uint32_t poolId; /* memory pool of the record and the nodes; 0 for the heap */
    llFreeFunction freeData;
};

/* A new empty list; null when memory runs out. */
LinkedList* llCreateList(llFreeFunction freeData, uint32_t poolId);
/* Clears and frees a heap list; a pooled list is left to its pool. */
void llDestroyList(LinkedList* list);

/* free, for elements from malloc. */
void llFreeData(void* data);

/* Search comparisons: of two numbers stored in the pointers (unsigned), of two
 * texts, of two texts without case. */
int llCompareNumbers(const void* a, const void* b);
int llCompareStrings(const void* a, const void* b);
int llCompareStringsNoCase(const void* a, const void* b);

/* Natural merge sort of the chain from head, relinked in place; the new head,
 * with the last node in *tailOut. */
llNode* llMergeSort(llNode* head, llNode** tailOut, llSortCompare compare, void* userData);
llNode* llMergeSortChain(llNode* head, llSortCompare compare, void* userData);

#endif
