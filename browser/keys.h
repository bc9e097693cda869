// The keys of the key loop: which request a key makes in which window, and
// the key bar's label of the keys that are shown there. One table holds both,
// so a key and the label that names it cannot drift apart.
#ifndef BROWSER_KEYS_H
#define BROWSER_KEYS_H

#include <cstddef>

enum { BID_WINDOW = 0, FILE_WINDOW = 1 };

enum Request {
    REQ_NONE = 0,
    REQ_RESIZE,           // the terminal's size changed
    REQ_SWITCH_WINDOW,    // TAB
    REQ_TOGGLE_MARK,      // ENTER, SPACE in the file window
    REQ_REDIRECT_RESTORE, // C, F7
    REQ_DELETE_BID,       // D, F8 in the BID window
    REQ_DELETE_FILE,      // D, F8 in the file window: refused with a message
    REQ_BID_WINDOW,       // H, LEFT
    REQ_INFO,             // I, F6
    REQ_BID_DOWN,         // J, DOWN
    REQ_FILE_DOWN,
    REQ_BID_UP, // K, UP
    REQ_FILE_UP,
    REQ_FILE_WINDOW, // L, RIGHT
    REQ_MARK_ALL,    // M, F3
    REQ_UNMARK_ALL,  // U, F4
    REQ_RESTORE,     // R, F2
    REQ_BID_PAGE_DOWN,
    REQ_FILE_PAGE_DOWN,
    REQ_BID_PAGE_UP,
    REQ_FILE_PAGE_UP,
    REQ_EXIT,   // F10, X
    REQ_REFRESH // F5, F
};

// The window a binding applies in: BID_WINDOW, FILE_WINDOW, or either.
enum { ANY_WINDOW = -1 };

// The key bar's two rows and five cells a row.
enum { KEY_BAR_ROWS = 2, KEY_BAR_CELLS = 5 };

// Where a key is named on the key bar, and the catalog text that names it.
struct KeyLabel {
    unsigned number;  // catalog message; 0: the key is not on the bar
    const char* name; // the message's key name
    int row;          // 0 the upper row, 1 the lower one
    int cell;         // 0-4 from the left
};

struct KeyBinding {
    int key; // letters in lower case: both cases are bound
    int window;
    Request request;
    KeyLabel label;
};

// The dispatch table, in the order it is searched.
struct KeyTable {
    const KeyBinding* first;
    std::size_t size;
    const KeyBinding* begin() const { return first; }
    const KeyBinding* end() const { return first + size; }
};
KeyTable keyTable();

// The request of a key in the active window. With an empty BID list only
// the exit, the refresh and a size change act.
Request requestFor(int key, int activeWindow, bool listEmpty);

#endif
