// The key loop: a key and the active window become a request through one
// table, and one function performs the request on the loop's state.
#ifndef BROWSER_KEYLOOP_H
#define BROWSER_KEYLOOP_H

struct BrowserState;
class Ui;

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

struct KeyBinding {
    int key; // letters in lower case: both cases are bound
    int window;
    Request request;
};

// The request of a key in the active window. With an empty BID list only
// the exit, the refresh and a size change act.
Request requestFor(int key, int activeWindow, bool listEmpty);

// What the loop does after a request.
enum { KEY_RESULT_NONE = 0, KEY_RESULT_EXIT = 1, KEY_RESULT_REFRESH = 2 };
// Performs one request on the state, asking and drawing through the Ui.
// KEY_RESULT_EXIT after a confirmed exit and KEY_RESULT_REFRESH when the
// lists must be read anew (the BID list is freed then), else KEY_RESULT_NONE.
int performRequest(BrowserState& state, Request request, Ui& ui);
// requestFor, then performRequest.
int dispatchKey(BrowserState& state, int key, Ui& ui);

// One pass of the loop's drawing: both windows, the information box when on.
void drawPass(const BrowserState& state);

// The key loop; returns after a confirmed exit.
void mainLoop();

#endif
