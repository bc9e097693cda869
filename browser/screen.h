// Screen layout, the two windows, the key bar, and the moves of the key loop's
// state.
#ifndef BROWSER_SCREEN_H
#define BROWSER_SCREEN_H

#include <string>
#include <vector>

#include "browser/keys.h"

struct BIDNode;
struct FileNode;

extern int screenWidth;
extern int screenHeight;
extern int listBottomRow;
extern int fileNameWidth;

// The fixed places of the layout: the first list row of both windows, the
// column of the BIDs, and that of the file rows (each starts with the mark).
constexpr int listTopRow = 4;
constexpr int bidWindowColumn = 3;
constexpr int fileWindowColumn = 22;

// Sets the layout for a terminal of cols x rows (at least 70 x 12); the boxes
// are centred in it.
void computeLayout(int cols, int rows);
// Asks the terminal on standard input for its size (80 x 24 when it cannot
// tell), gives it to the terminal library and computes the layout.
void updateScreenSize();
// The paging step N: one less than the number of list rows.
int pagingStep();

// Everything the key loop changes. Built and moved by tests without a
// terminal. Indexes are 1-based. The node of each window's first visible row
// is kept beside its index, so a pass draws from there without walking the
// list; the row tables are built only when a move goes above the first row
// (a singly linked list has no way back).
struct BrowserState {
    BIDNode* bids = nullptr;
    BIDNode* currentBID = nullptr;
    FileNode* currentFile = nullptr;
    int bidFirstRow = 1;
    int bidCursor = 1;
    int fileFirstRow = 1;
    int fileCursor = 1;
    int activeWindow = BID_WINDOW;
    BIDNode* bidFirstNode = nullptr;
    FileNode* fileFirstNode = nullptr;

    // Row tables, valid while their list is the one they were built from.
    std::vector<BIDNode*> bidRows;
    std::vector<FileNode*> fileRows;
    bool bidRowsValid = false;
    bool fileRowsValid = false;
    // Number of BIDs in the list, kept so a pass never counts them.
    int bidCount = 0;
};

// Start of the loop (and after a refresh or a delete): BID cursor and first
// row to 1 with the list's first BID current, file window reset.
void resetBrowserState(BrowserState& state, BIDNode* list);
// The current BID changed (or its list was reloaded): file cursor and first
// row back to 1, the current file its first file.
void selectBID(BrowserState& state, BIDNode* bid);
// After the BID list changed (delete): point cursor, first row and current
// BID at valid nodes again; the cursor is kept where possible.
void repairBIDCursor(BrowserState& state);
// The file list of the current BID was (re)loaded.
void fileListLoaded(BrowserState& state);

// Moves: each keeps the cursor inside its list and the first row following
// the cursor; they update the current node and never draw.
void scrollBIDUp(BrowserState& state);
void scrollBIDDown(BrowserState& state);
void pageBIDUp(BrowserState& state);
void pageBIDDown(BrowserState& state);
void scrollFileUp(BrowserState& state);
void scrollFileDown(BrowserState& state);
void pageFileUp(BrowserState& state);
void pageFileDown(BrowserState& state);

// Whether the redirected restore is offered for the BID: the key is honoured
// for it, and the key bar shows its label (unless on SAP HANA, where the bar
// shows dashes and the key still works).
bool redirectRestoreOffered(const BIDNode* bid);

void drawFrame();
void drawKeyBar(const BIDNode* bid);
void redrawScreen(const BIDNode* bid);
// Draw the windows from the state; withCursor false highlights nothing.
void drawBIDList(const BrowserState& state, bool withCursor);
void drawFileList(const BrowserState& state, bool withCursor);
// The text of one file row: mark character and the name, shortened in the
// middle when it is longer than fileNameWidth - 1.
std::string fileRowText(const FileNode* file);

// After a size change: the first rows follow the cursor into the new window.
void fitToWindow(BrowserState& state);
// The redraw after a size change, at the key read: the size is read again and
// the screen redrawn without a current BID.
void resizeScreen();

#endif
