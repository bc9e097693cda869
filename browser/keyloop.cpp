#include "browser/keyloop.h"

#include "browser/bidlist.h"
#include "browser/dialogs.h"
#include "browser/rnv_int.h"
#include "browser/screen.h"
#include "browser/settings.h"
#include "browser/terminal.h"

bool infoPopupShown = false;

namespace {

// Lazy loading: a BID's files are read the first time its window is entered,
// and again each time while the read gave none.
void loadFiles(BrowserState& state, Ui& ui) {
    if (state.currentBID == nullptr || state.currentBID->files != nullptr)
        return;
    ui.showInfo(ZELO_MSG(ZELO_QUERY));
    getFilesForBID(state.currentBID);
    fileListLoaded(state);
    ui.redraw();
}

void deleteCurrentBID(BrowserState& state, Ui& ui) {
    if (state.currentBID == nullptr)
        return;
    int before = state.bidCount;
    deleteBIDDialog(ui, &state.bids, state.currentBID);
    // The node may be gone: only the list and the count are trusted now.
    state.currentBID = nullptr;
    state.bidFirstNode = nullptr;
    state.bidCount = countBIDs(state.bids);
    if (state.bidCount < before && state.bidCursor > state.bidCount)
        state.bidCursor = state.bidCount;
    repairBIDCursor(state);
    // With no BID left there is nothing to inform about.
    if (state.bids == nullptr)
        infoPopupShown = false;
    ui.redraw();
}

// The form runs once for all BIDs with marked files; whatever its outcome, no
// file of any BID is marked afterwards.
void redirectRestoreKey(BrowserState& state, Ui& ui) {
    if (!redirectRestoreOffered(state.currentBID))
        return;
    bool anyMarked = false;
    for (BIDNode* bid = state.bids; bid; bid = bid->next) {
        if (countMarkedFiles(bid) > 0) {
            if (!anyMarked)
                redirectRestoreDialog(ui, state.bids);
            anyMarked = true;
            unmarkAllFiles(bid);
        }
    }
    if (!anyMarked)
        ui.showMessage("No file(s) marked");
    ui.redraw();
}

// A moved BID cursor: the file window starts again at its first file.
void bidMoved(BrowserState& state) {
    selectBID(state, state.currentBID);
}

int askToLeaveList(BrowserState& state, Ui& ui, const char* question, int result) {
    if (ui.askYesNo(question)) {
        freeBIDList(state.bids);
        resetBrowserState(state, nullptr);
        return result;
    }
    ui.redraw();
    return KEY_RESULT_NONE;
}

// Owns the key loop's BID list: freed also when the program ends from inside
// the loop.
struct ListOwner {
    BrowserState& state;
    ~ListOwner() { freeBIDList(state.bids); }
};

} // namespace

int performRequest(BrowserState& state, Request request, Ui& ui) {
    switch (request) {
    case REQ_NONE:
        break;
    case REQ_RESIZE:
        fitToWindow(state);
        break;
    case REQ_SWITCH_WINDOW:
        loadFiles(state, ui);
        state.activeWindow = state.activeWindow == FILE_WINDOW ? BID_WINDOW : FILE_WINDOW;
        if (state.activeWindow == BID_WINDOW)
            ui.redraw();
        break;
    case REQ_TOGGLE_MARK:
        if (state.currentFile) {
            toggleFileMark(state.currentBID, state.currentFile);
            scrollFileDown(state);
        }
        break;
    case REQ_REDIRECT_RESTORE:
        redirectRestoreKey(state, ui);
        break;
    case REQ_DELETE_BID:
        deleteCurrentBID(state, ui);
        break;
    case REQ_DELETE_FILE:
        ui.showMessage(
            "It's not possible to delete separate files. Please change marker to the ID-list.");
        ui.redraw();
        break;
    case REQ_BID_WINDOW:
        ui.redraw();
        state.activeWindow = BID_WINDOW;
        break;
    case REQ_INFO:
        if (infoPopupShown)
            ui.redraw();
        infoPopupShown = !infoPopupShown;
        break;
    case REQ_FILE_DOWN:
        if (state.currentFile)
            scrollFileDown(state);
        break;
    case REQ_BID_DOWN:
        scrollBIDDown(state);
        bidMoved(state);
        ui.drawKeyBar();
        break;
    case REQ_FILE_UP:
        scrollFileUp(state);
        break;
    case REQ_BID_UP:
        scrollBIDUp(state);
        bidMoved(state);
        ui.drawKeyBar();
        break;
    case REQ_FILE_WINDOW:
        state.activeWindow = FILE_WINDOW;
        loadFiles(state, ui);
        break;
    case REQ_MARK_ALL:
        markAllFiles(state.currentBID);
        break;
    case REQ_UNMARK_ALL:
        unmarkAllFiles(state.currentBID);
        break;
    case REQ_RESTORE:
        restoreMarkedFiles(ui, state.bids);
        break;
    case REQ_FILE_PAGE_DOWN:
        pageFileDown(state);
        break;
    case REQ_BID_PAGE_DOWN:
        pageBIDDown(state);
        bidMoved(state);
        break;
    case REQ_FILE_PAGE_UP:
        pageFileUp(state);
        break;
    case REQ_BID_PAGE_UP:
        pageBIDUp(state);
        bidMoved(state);
        break;
    case REQ_EXIT:
        return askToLeaveList(state, ui, "Do you really want to leave the program!",
                              KEY_RESULT_EXIT);
    case REQ_REFRESH:
        return askToLeaveList(state, ui, "Do you really wish to refresh all ID's?",
                              KEY_RESULT_REFRESH);
    }
    return KEY_RESULT_NONE;
}

int dispatchKey(BrowserState& state, int key, Ui& ui) {
    return performRequest(state, requestFor(key, state.activeWindow, state.bids == nullptr), ui);
}

void drawPass(const BrowserState& state) {
    drawBIDList(state, state.activeWindow == BID_WINDOW);
    drawFileList(state, state.activeWindow == FILE_WINDOW);
    if (infoPopupShown)
        showInfoPopup(state.activeWindow, state.currentBID, state.currentFile);
    refreshScreen();
}

void mainLoop() {
    BrowserState state;
    ListOwner owner{state};
    CursesUi ui(state);
    setResizeHandler(resizeScreen);
    for (;;) {
        infoPopupShown = false;
        resetBrowserState(state, nullptr);
        drawFrame();
        drawKeyBar(nullptr);
        resetBrowserState(state, readBIDs());
        redrawScreen(state.bids);
        int result = KEY_RESULT_NONE;
        int fittedBottomRow = listBottomRow;
        while (result == KEY_RESULT_NONE) {
            // The size may also have changed while a dialog waited for a key,
            // or while a restore ran on the plain terminal.
            if (fittedBottomRow != listBottomRow) {
                fittedBottomRow = listBottomRow;
                fitToWindow(state);
            }
            drawPass(state);
            result = dispatchKey(state, readKey(), ui);
        }
        if (result == KEY_RESULT_EXIT)
            break;
    }
}
