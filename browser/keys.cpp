/*
 * Maps terminal keys to requests for the browser's key loop and supplies the same table for
 * drawing the key bar. One static array holds every binding and its optional bar label; keyTable
 * exposes it for iteration, and requestFor searches it in order. A binding applies only when both
 * its key and its window match the active window, and the first such row wins. With an empty BID
 * list, only the exit, refresh and resize requests get through.
 */
#include "browser/keys.h"

#include <curses.h>

#include "browser/settings.h"

namespace {

// Stringizes the catalog constant so the label carries its own spelling: LABEL(ZELO_TAB_LABEL, 0,
// 0) gives {ZELO_TAB_LABEL, "ZELO_TAB_LABEL", 0, 0}.
#define LABEL(key, row, cell)                                                                      \
    KeyLabel {                                                                                     \
        key, #key, row, cell                                                                       \
    }
// Number 0 marks a key that is not shown on the bar.
const KeyLabel NO_LABEL = {0, nullptr, 0, 0};

// A key without a row for the active window does nothing. A key shown on the
// bar carries its label on the row of the key the label names.
const KeyBinding bindings[] = {
    {'\t', ANY_WINDOW, REQ_SWITCH_WINDOW, LABEL(ZELO_TAB_LABEL, 0, 0)},
    {'\n', FILE_WINDOW, REQ_TOGGLE_MARK, LABEL(ZELO_ENTER_LABEL, 1, 4)},
    {'\r', FILE_WINDOW, REQ_TOGGLE_MARK, NO_LABEL},
    {KEY_ENTER, FILE_WINDOW, REQ_TOGGLE_MARK, NO_LABEL},
    {' ', FILE_WINDOW, REQ_TOGGLE_MARK, NO_LABEL},
    {'c', ANY_WINDOW, REQ_REDIRECT_RESTORE, NO_LABEL},
    {KEY_F(7), ANY_WINDOW, REQ_REDIRECT_RESTORE, LABEL(ZELO_F7_LABEL, 1, 1)},
    {'d', BID_WINDOW, REQ_DELETE_BID, NO_LABEL},
    {KEY_F(8), BID_WINDOW, REQ_DELETE_BID, LABEL(ZELO_F8_LABEL, 1, 2)},
    {'d', FILE_WINDOW, REQ_DELETE_FILE, NO_LABEL},
    {KEY_F(8), FILE_WINDOW, REQ_DELETE_FILE, NO_LABEL},
    {'h', ANY_WINDOW, REQ_BID_WINDOW, NO_LABEL},
    {KEY_LEFT, ANY_WINDOW, REQ_BID_WINDOW, NO_LABEL},
    {'i', ANY_WINDOW, REQ_INFO, NO_LABEL},
    {KEY_F(6), ANY_WINDOW, REQ_INFO, LABEL(ZELO_F6_LABEL, 1, 0)},
    {'j', FILE_WINDOW, REQ_FILE_DOWN, NO_LABEL},
    {KEY_DOWN, FILE_WINDOW, REQ_FILE_DOWN, NO_LABEL},
    {'j', BID_WINDOW, REQ_BID_DOWN, NO_LABEL},
    {KEY_DOWN, BID_WINDOW, REQ_BID_DOWN, NO_LABEL},
    {'k', FILE_WINDOW, REQ_FILE_UP, NO_LABEL},
    {KEY_UP, FILE_WINDOW, REQ_FILE_UP, NO_LABEL},
    {'k', BID_WINDOW, REQ_BID_UP, NO_LABEL},
    {KEY_UP, BID_WINDOW, REQ_BID_UP, NO_LABEL},
    {'l', ANY_WINDOW, REQ_FILE_WINDOW, NO_LABEL},
    {KEY_RIGHT, ANY_WINDOW, REQ_FILE_WINDOW, NO_LABEL},
    {'m', ANY_WINDOW, REQ_MARK_ALL, NO_LABEL},
    {KEY_F(3), ANY_WINDOW, REQ_MARK_ALL, LABEL(ZELO_F3_LABEL, 0, 2)},
    {'u', ANY_WINDOW, REQ_UNMARK_ALL, NO_LABEL},
    {KEY_F(4), ANY_WINDOW, REQ_UNMARK_ALL, LABEL(ZELO_F4_LABEL, 0, 3)},
    {'r', ANY_WINDOW, REQ_RESTORE, NO_LABEL},
    {KEY_F(2), ANY_WINDOW, REQ_RESTORE, LABEL(ZELO_F2_LABEL, 0, 1)},
    {KEY_NPAGE, FILE_WINDOW, REQ_FILE_PAGE_DOWN, NO_LABEL},
    {KEY_NPAGE, BID_WINDOW, REQ_BID_PAGE_DOWN, NO_LABEL},
    {KEY_PPAGE, FILE_WINDOW, REQ_FILE_PAGE_UP, NO_LABEL},
    {KEY_PPAGE, BID_WINDOW, REQ_BID_PAGE_UP, NO_LABEL},
    // These act also when the BID list is empty.
    {KEY_F(10), ANY_WINDOW, REQ_EXIT, LABEL(ZELO_F10_LABEL, 1, 3)},
    {'x', ANY_WINDOW, REQ_EXIT, NO_LABEL},
    {KEY_F(5), ANY_WINDOW, REQ_REFRESH, LABEL(ZELO_F5_LABEL, 0, 4)},
    {'f', ANY_WINDOW, REQ_REFRESH, NO_LABEL},
    {KEY_RESIZE, ANY_WINDOW, REQ_RESIZE, NO_LABEL},
};

#undef LABEL

// This must agree with the table's comment that exit, refresh and resize also act when the BID
// list is empty.
bool actsOnEmptyList(Request request) {
    return request == REQ_EXIT || request == REQ_REFRESH || request == REQ_RESIZE;
}

} // namespace

KeyTable keyTable() {
    // The count comes from the array itself, so adding a row needs no other change.
    return KeyTable{bindings, sizeof bindings / sizeof bindings[0]};
}

Request requestFor(int key, int activeWindow, bool listEmpty) {
    // The table binds only lower-case letters, so 'D' becomes 'd'; function and arrow key codes
    // fall outside 'A'-'Z' and pass unchanged.
    if (key >= 'A' && key <= 'Z')
        key += 'a' - 'A';
    for (const KeyBinding& binding : bindings) {
        if (binding.key != key)
            continue;
        // For 'd' in FILE_WINDOW, the BID_WINDOW row is skipped and REQ_DELETE_FILE is found.
        if (binding.window != ANY_WINDOW && binding.window != activeWindow)
            continue;
        // The first match decides, so with an empty list 'j' gives REQ_NONE without searching
        // further.
        if (listEmpty && !actsOnEmptyList(binding.request))
            return REQ_NONE;
        return binding.request;
    }
    return REQ_NONE;
}
