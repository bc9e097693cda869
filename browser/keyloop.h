// The key loop: a key and the active window become a request through one
// table, and one function performs the request on the loop's state.
#ifndef BROWSER_KEYLOOP_H
#define BROWSER_KEYLOOP_H

#include "browser/keys.h"

struct BrowserState;
class Ui;

// Whether the information box is drawn on every pass. The key loop alone
// changes it: the I and F6 keys, a refresh, and a delete that empties the
// list; drawing only reads it.
extern bool infoPopupShown;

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
