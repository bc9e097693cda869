#include "ut/linklist.h"

#include <cstdint>
#include <cstdlib>

#include "mem/mempool.h"
#include "unx/psstr.h"
#include "ut/trace.h"

namespace {

void* allocate(uint32_t poolId, size_t size) {
    return poolId ? mpAlloc((int)poolId, (int)size) : malloc(size);
}

/* A pooled list only drops its nodes: the pool frees them all at once. */
void release(const LinkedList* list, llNode* node) {
    if (!list->poolId)
        free(node);
}

void clearCursor(LinkedList* list) {
    list->cursorNode = nullptr;
    list->cursorIndex = 0;
}

int isEmpty(LinkedList* list) {
    return list->nodeCount == 0;
}

llNode* addHead(LinkedList* list, void* data) {
    clearCursor(list);
    llNode* node = static_cast<llNode*>(allocate(list->poolId, sizeof(llNode)));
    if (!node)
        return nullptr;
    node->data = data;
    node->next = list->head;
    list->head = node;
    if (!list->tail)
        list->tail = node;
    ++list->nodeCount;
    return node;
}

llNode* addTail(LinkedList* list, void* data) {
    llNode* node = static_cast<llNode*>(allocate(list->poolId, sizeof(llNode)));
    if (!node)
        return nullptr;
    node->data = data;
    node->next = nullptr;
    if (list->tail)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    ++list->nodeCount;
    return node;
}

int removeNode(LinkedList* list, llNode* node) {
    if (!list || !list->head || !node)
        return 0;
    llNode* previous = nullptr;
    uint32_t position = 0;
    llNode* at = list->head;
    while (at && at != node) {
        previous = at;
        at = at->next;
        ++position;
    }
    if (!at)
        return 0;
    if (previous)
        previous->next = node->next;
    else
        list->head = node->next;
    if (list->tail == node)
        list->tail = previous;
    if (list->freeData)
        list->freeData(node->data);
    release(list, node);
    if (--list->nodeCount == 0)
        list->head = list->tail = nullptr;
    if (position == 0 || position <= list->cursorIndex)
        clearCursor(list);
    return 1;
}

void clear(LinkedList* list) {
    llNode* node = list->head;
    while (node) {
        llNode* next = node->next;
        if (list->freeData)
            list->freeData(node->data);
        release(list, node);
        node = next;
    }
    list->head = list->tail = nullptr;
    clearCursor(list);
    list->nodeCount = 0;
}

llNode* findFrom(llNode* node, const void* key, llSearchCompare compare) {
    for (; node; node = node->next)
        if (compare(node->data, key) == 0)
            return node;
    return nullptr;
}

llNode* find(LinkedList* list, const void* key, llSearchCompare compare) {
    return findFrom(list->head, key, compare);
}

llNode* findNext(LinkedList* list, llNode* node, const void* key, llSearchCompare compare) {
    return findFrom(node ? node->next : list->head, key, compare);
}

uint32_t count(LinkedList* list) {
    return list->nodeCount;
}

void* getData(LinkedList*, llNode* node) {
    return node ? node->data : nullptr;
}

llNode* getNext(LinkedList* list, llNode* node) {
    return node ? node->next : list->head;
}

llNode* getAt(LinkedList* list, uint32_t index) {
    if (index >= list->nodeCount)
        return nullptr;
    llNode* node = list->head;
    uint32_t position = 0;
    bool cursorUsable = list->cursorNode && list->cursorIndex >= 1 &&
                        list->cursorIndex <= list->nodeCount - 1 && index >= list->cursorIndex;
    if (cursorUsable) {
        node = list->cursorNode;
        position = list->cursorIndex;
    }
    while (node && position < index) {
        node = node->next;
        ++position;
    }
    list->cursorNode = node;
    list->cursorIndex = index;
    return node;
}

void sort(LinkedList* list, llSortCompare compare, void* userData) {
    clearCursor(list);
    list->head = llMergeSort(list->head, &list->tail, compare, userData);
}

uint32_t getPool(LinkedList* list) {
    return list->poolId;
}

int orderOf(int difference) {
    return difference < 0 ? 2 : difference > 0 ? 1 : 0;
}

/* One chain being built: its first and last node. */
struct Chain {
    llNode* first = nullptr;
    llNode* last = nullptr;
    void append(llNode* node) {
        if (last)
            last->next = node;
        else
            first = node;
        last = node;
    }
};

/* Step 2: ascending runs go alternately to a and b. */
void split(llNode* head, Chain& a, Chain& b, llSortCompare compare, void* userData) {
    Chain* inUse = &a;
    a.append(head);
    for (llNode* node = head->next; node; node = node->next) {
        if (compare(inUse->last, node, userData) > 0)
            inUse = inUse == &a ? &b : &a;
        inUse->append(node);
    }
    a.last->next = nullptr;
    if (b.last)
        b.last->next = nullptr;
}

/* Step 4 in the form of the test flag SORTWHILELOOP: the two chains merge so
 * that runs go on as long as either chain can continue them, and the head
 * taken from one chain is followed at once by every node of that chain that
 * a loop of single steps would also take next. */
llNode* mergeWithRuns(llNode* a, llNode* b, llSortCompare compare, void* userData) {
    Chain out;
    auto take = [&out](llNode*& from) {
        llNode* node = from;
        from = from->next;
        out.append(node);
    };
    take(compare(a, b, userData) <= 0 ? a : b);
    while (a && b) {
        bool aFirst = compare(a, b, userData) <= 0;
        llNode*& smaller = aFirst ? a : b;
        llNode*& other = aFirst ? b : a;
        if (compare(smaller, out.last, userData) >= 0) {
            take(smaller);
            while (smaller && other && compare(smaller, out.last, userData) >= 0 &&
                   (aFirst ? compare(smaller, other, userData) <= 0
                           : compare(smaller, other, userData) < 0))
                take(smaller);
        } else if (compare(other, out.last, userData) >= 0) {
            llNode* previous;
            do {
                previous = other;
                take(other);
            } while (other && compare(other, previous, userData) >= 0);
        } else {
            take(smaller);
        }
    }
    for (llNode* rest = a ? a : b; rest;)
        take(rest);
    out.last->next = nullptr;
    return out.first;
}

/* Where the merged nodes go: straight into the two chains of the next split.
 * A node not less than the last one stays in the chain in use; a smaller one
 * goes on in the other. */
class SplitOutput {
public:
    SplitOutput(Chain& a, Chain& b) : a(a), b(b), inUse(&a) {}
    void keep(llNode* node) { inUse->append(node); }
    void turn(llNode* node) {
        inUse = inUse == &a ? &b : &a;
        inUse->append(node);
    }
    llNode* last() const { return inUse->last; }

private:
    Chain& a;
    Chain& b;
    Chain* inUse;
};

/* What is known of a chain's head against the last node taken. */
enum Known { UNKNOWN, NOT_LESS, LESS };

/* Step 4 node by node, with the next pass's step 2 done on the way: every
 * node is taken in the order of the plain loop, and whether it is less than
 * the node before it is something the merge has already decided, so the
 * split needs no comparison and no walk of its own. */
void mergeIntoSplit(llNode* a, llNode* b, Chain& nextA, Chain& nextB, llSortCompare compare,
                    void* userData) {
    SplitOutput out(nextA, nextB);
    Known knownA = NOT_LESS, knownB = NOT_LESS;
    auto notLess = [&](llNode* head, Known& known) {
        if (known == UNKNOWN)
            known = compare(head, out.last(), userData) >= 0 ? NOT_LESS : LESS;
        return known == NOT_LESS;
    };
    auto take = [](llNode*& from) {
        llNode* node = from;
        from = from->next;
        return node;
    };
    if (compare(a, b, userData) <= 0) {
        out.keep(take(a));
        knownA = UNKNOWN;
    } else {
        out.keep(take(b));
        knownB = UNKNOWN;
    }
    while (a && b) {
        bool aFirst = compare(a, b, userData) <= 0;
        llNode*& smaller = aFirst ? a : b;
        llNode*& other = aFirst ? b : a;
        Known& knownSmaller = aFirst ? knownA : knownB;
        Known& knownOther = aFirst ? knownB : knownA;
        if (notLess(smaller, knownSmaller)) {
            out.keep(take(smaller));
            knownSmaller = UNKNOWN;
            knownOther = NOT_LESS; // it was not less than the node just taken
        } else if (notLess(other, knownOther)) {
            llNode* previous;
            do {
                previous = take(other);
                out.keep(previous);
            } while (other && compare(other, previous, userData) >= 0);
            knownOther = LESS;   // it ended the run
            knownSmaller = LESS; // less than the run's first node already
        } else {
            out.turn(take(smaller));
            knownSmaller = UNKNOWN;
            knownOther = NOT_LESS;
        }
    }
    llNode* rest = a ? a : b;
    if (rest) {
        if (notLess(rest, a ? knownA : knownB))
            out.keep(take(rest));
        else
            out.turn(take(rest));
        while (rest) {
            if (compare(out.last(), rest, userData) > 0)
                out.turn(take(rest));
            else
                out.keep(take(rest));
        }
    }
    nextA.last->next = nullptr;
    if (nextB.last)
        nextB.last->next = nullptr;
}

} // namespace

LinkedList* llCreateList(llFreeFunction freeData, uint32_t poolId) {
    LinkedList* list = static_cast<LinkedList*>(allocate(poolId, sizeof(LinkedList)));
    if (!list)
        return nullptr;
    list->isEmpty = isEmpty;
    list->addHead = addHead;
    list->addTail = addTail;
    list->remove = removeNode;
    list->clear = clear;
    list->find = find;
    list->findNext = findNext;
    list->count = count;
    list->getData = getData;
    list->getNext = getNext;
    list->getAt = getAt;
    list->sort = sort;
    list->getPool = getPool;
    list->head = list->tail = nullptr;
    list->cursorNode = nullptr;
    list->cursorIndex = 0;
    list->nodeCount = 0;
    list->poolId = poolId;
    list->freeData = freeData;
    return list;
}

void llDestroyList(LinkedList* list) {
    if (!list || list->poolId)
        return;
    clear(list);
    free(list);
}

void llFreeData(void* data) {
    if (data)
        free(data);
}

int llCompareNumbers(const void* a, const void* b) {
    uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y ? 2 : x > y ? 1 : 0;
}

int llCompareStrings(const void* a, const void* b) {
    return orderOf(psStrCmp(static_cast<const char*>(a), static_cast<const char*>(b)));
}

int llCompareStringsNoCase(const void* a, const void* b) {
    return orderOf(psStrICmp(static_cast<const char*>(a), static_cast<const char*>(b)));
}

llNode* llMergeSort(llNode* head, llNode** tailOut, llSortCompare compare, void* userData) {
    if (!head || !head->next) {
        if (tailOut)
            *tailOut = head;
        return head;
    }
    bool withRuns = TF_SORTWHILELOOP.on != 0;
    Chain a, b;
    split(head, a, b, compare, userData);
    while (b.first) {
        Chain nextA, nextB;
        if (withRuns)
            split(mergeWithRuns(a.first, b.first, compare, userData), nextA, nextB, compare,
                  userData);
        else
            mergeIntoSplit(a.first, b.first, nextA, nextB, compare, userData);
        a = nextA;
        b = nextB;
    }
    if (tailOut)
        *tailOut = a.last;
    return a.first;
}

llNode* llMergeSortChain(llNode* head, llSortCompare compare, void* userData) {
    return llMergeSort(head, nullptr, compare, userData);
}
