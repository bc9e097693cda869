/*
 * Holds the layout globals, moves both list windows over their singly linked lists, and draws the
 * frame, the key bar and the lists. Window binds references to one list's fields in BrowserState,
 * so a single template serves both the BID list and the file list, and each move writes straight
 * into the state. A move computes a new first row and cursor, and place() resolves both to nodes
 * through at(). at() walks from the remembered first visible node or from the head when the
 * distance is short, and otherwise uses a row table built once and dropped when the list changes.
 * computeLayout sets the globals that pagingStep and the drawing widths depend on.
 */
#include "browser/screen.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "browser/bidlist.h"
#include "browser/keys.h"
#include "browser/settings.h"
#include "browser/terminal.h"

// Defaults for an 80 x 24 terminal until computeLayout runs: 24 - 6 = 18 and 80 - 22 - 4 = 54.
int screenWidth = 80;
int screenHeight = 24;
int listBottomRow = 18;
int fileNameWidth = 54;

namespace {

const int bidCellWidth = 16;

// ---- row access -------------------------------------------------------------

// How far a move may walk forward from a known node before the row table is
// cheaper: a page or two.
int walkLimit() {
    // With the default layout pagingStep is 14, so walks of up to 4 * 14 + 8 = 64 nodes are taken
    // before the row table is built.
    return 4 * pagingStep() + 8;
}

template <typename Node> Node* walk(Node* from, int steps) {
    while (from && steps-- > 0)
        from = from->next;
    return from;
}

template <typename Node> void buildRows(Node* head, std::vector<Node*>& rows) {
    rows.clear();
    for (Node* node = head; node; node = node->next)
        rows.push_back(node);
}

// One window's state seen the same way for both lists.
template <typename Node> struct Window {
    Node* head;
    long count;
    int& firstRow;
    int& cursor;
    Node*& current;
    Node*& firstNode;
    std::vector<Node*>& rows;
    bool& rowsValid;

    // The node at a 1-based index; walks forward from the first row when
    // that is short, else uses the row table (built once per list).
    Node* at(long index) {
        if (index < 1 || index > count)
            return nullptr;
        // With a limit of 64 and first row 100, index 130 walks 30 nodes from firstNode. Index 50
        // walks 49 nodes from the head. Index 80 is above the first row and beyond the head limit,
        // so it uses the row table.
        if (firstNode && index >= firstRow && index - firstRow <= walkLimit())
            return walk(firstNode, static_cast<int>(index - firstRow));
        if (index <= walkLimit())
            return walk(head, static_cast<int>(index - 1));
        if (!rowsValid) {
            buildRows(head, rows);
            rowsValid = true;
        }
        // The size check keeps an index past the table's end from reading outside it.
        return index <= static_cast<long>(rows.size()) ? rows[index - 1] : nullptr;
    }

    // Sets first row and cursor, then finds both nodes (the cursor's from the
    // new first row).
    void place(long newFirst, long newCursor) {
        // The first-row node is looked up before firstRow and firstNode change, so it starts from
        // the old pair. The cursor's node is then found from the new pair.
        Node* first = at(newFirst);
        firstRow = static_cast<int>(newFirst);
        firstNode = first;
        cursor = static_cast<int>(newCursor);
        current = at(newCursor);
    }

    void lineUp() {
        if (cursor < 2)
            return;
        long newCursor = cursor - 1;
        // The first row follows the cursor only when the cursor rises above it; otherwise the
        // window stays still.
        long newFirst = newCursor < firstRow ? newCursor : firstRow;
        place(newFirst, newCursor);
    }

    void lineDown() {
        // Steps one node along next without consulting the row table. At the list's end, or with
        // no current node, nothing changes.
        if (current == nullptr || current->next == nullptr)
            return;
        current = current->next;
        ++cursor;
        // The window scrolls by one once the cursor is more than a step below the first row. With
        // step 14 and first row 1, cursor 15 still fits (15 rows), while cursor 16 moves the first
        // row to 2.
        if (cursor - firstRow > pagingStep()) {
            ++firstRow;
            // The new first node is one step from the old one when it is known, otherwise it is
            // looked up by index.
            firstNode = firstNode ? firstNode->next : at(firstRow);
        }
    }

    void pageUp() {
        int n = pagingStep();
        if (cursor < 2)
            return;
        // Cursor and first row rise by a step together, with the first row stopping at 1. With
        // step 14, first row 10 and cursor 20, the result is first row 1 and cursor 6; a cursor
        // within the first step jumps to the top.
        if (cursor > n) {
            long newFirst = firstRow - n < 1 ? 1 : firstRow - n;
            place(newFirst, cursor - n);
        } else {
            place(1, 1);
        }
    }

    void pageDown() {
        int n = pagingStep();
        if (count == 0)
            return;
        // Only when more than a step of rows lies below the first row do both move, and the first
        // row is capped so the last page stays full. With count 40, step 14, first row 20 and
        // cursor 25, newFirst 34 is capped to 26 and the cursor becomes 39.
        if (count - firstRow > n) {
            long newCursor = cursor + n;
            long newFirst = firstRow + n;
            if (newCursor > count)
                newCursor = count;
            if (count - newFirst < n)
                newFirst = count - n;
            place(newFirst, newCursor);
        } else {
            // The last row is already in view, so only the cursor jumps to it.
            place(firstRow, count);
        }
    }

    // After the window shrinks, the first row is pulled down so the cursor is again at most a step
    // below it.
    void fit() {
        long newFirst = firstRow;
        if (cursor - newFirst > pagingStep())
            newFirst = cursor - pagingStep();
        if (newFirst < 1)
            newFirst = 1;
        place(newFirst, cursor);
    }
};

// The Window refers to the state's own fields, so it is built anew for each call.
Window<BIDNode> bidWindow(BrowserState& s) {
    return Window<BIDNode>{s.bids,       s.bidCount,     s.bidFirstRow, s.bidCursor,
                           s.currentBID, s.bidFirstNode, s.bidRows,     s.bidRowsValid};
}

Window<FileNode> fileWindow(BrowserState& s) {
    // The file count is taken with countFiles on every move, because BrowserState keeps none; with
    // no current BID the window is empty.
    return Window<FileNode>{s.currentBID ? s.currentBID->files : nullptr,
                            s.currentBID ? countFiles(s.currentBID) : 0,
                            s.fileFirstRow,
                            s.fileCursor,
                            s.currentFile,
                            s.fileFirstNode,
                            s.fileRows,
                            s.fileRowsValid};
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() > width)
        text.resize(width);
    // Rows are cut or padded to exactly width bytes, so a shorter row overwrites all of the
    // previous text.
    text.append(width - text.size(), ' ');
    return text;
}

// two chooses whether the format gets one long or two, and the result is cut to 95 bytes.
void printNumberLine(int column, int row, const char* format, long first, long second, bool two) {
    char line[96];
    if (two)
        std::snprintf(line, sizeof line, format, first, second);
    else
        std::snprintf(line, sizeof line, format, first);
    printAt(column, row, line, TEXT_NORMAL);
}

} // namespace

// ---- layout -----------------------------------------------------------------

void computeLayout(int cols, int rows) {
    // The terminal is treated as at least 70 columns by 12 rows; at 12 rows the lists span rows 4
    // to 6.
    screenWidth = cols > 70 ? cols : 70;
    screenHeight = rows >= 13 ? rows : 12;
    listBottomRow = screenHeight - 6;
    fileNameWidth = screenWidth - fileWindowColumn - 4;
    setScreenArea(screenWidth, screenHeight);
}

void updateScreenSize() {
    struct winsize size;
    int cols = 80;
    int rows = 24;
    // A reported size of 0 x 0 keeps the 80 x 24 default.
    if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0 && (size.ws_col != 0 || size.ws_row != 0)) {
        cols = size.ws_col;
        rows = size.ws_row;
    }
    // The terminal library is told the new size only while it is active, so the layout can be
    // computed before it starts.
    if (cursesActive())
        resizeterm(rows, cols);
    computeLayout(cols, rows);
}

int pagingStep() {
    // With the default layout 18 - 4 = 14, one less than the 15 list rows.
    return listBottomRow - listTopRow;
}

// ---- state ------------------------------------------------------------------

void resetBrowserState(BrowserState& state, BIDNode* list) {
    state.bids = list;
    // Counted once here, so moves never walk the list to count it.
    state.bidCount = countBIDs(list);
    state.bidFirstRow = 1;
    state.bidCursor = 1;
    state.bidFirstNode = list;
    state.bidRowsValid = false;
    state.bidRows.clear();
    state.activeWindow = BID_WINDOW;
    selectBID(state, list);
}

void selectBID(BrowserState& state, BIDNode* bid) {
    state.currentBID = bid;
    state.fileFirstRow = 1;
    state.fileCursor = 1;
    state.fileFirstNode = bid ? bid->files : nullptr;
    state.currentFile = state.fileFirstNode;
    state.fileRowsValid = false;
    state.fileRows.clear();
}

void repairBIDCursor(BrowserState& state) {
    // The row table and first node may refer to deleted nodes, so both are dropped and the count
    // is retaken before any lookup.
    state.bidRowsValid = false;
    state.bidRows.clear();
    state.bidFirstNode = nullptr;
    state.bidCount = countBIDs(state.bids);
    if (state.bidCursor < 1)
        state.bidCursor = 1;
    // A cursor at 12 on a list shrunk to 10 BIDs goes to 10. An empty list keeps it at 1, where
    // at() gives null nodes.
    if (state.bidCursor > state.bidCount)
        state.bidCursor = state.bidCount > 0 ? state.bidCount : 1;
    if (state.bidFirstRow > state.bidCursor)
        state.bidFirstRow = state.bidCursor;
    if (state.bidFirstRow < 1)
        state.bidFirstRow = 1;
    auto window = bidWindow(state);
    window.place(state.bidFirstRow, state.bidCursor);
    // place() made the BID under the cursor current, and selectBID resets the file window for it.
    selectBID(state, state.currentBID);
}

void fileListLoaded(BrowserState& state) {
    selectBID(state, state.currentBID);
}

void scrollBIDUp(BrowserState& state) {
    bidWindow(state).lineUp();
}
void scrollBIDDown(BrowserState& state) {
    bidWindow(state).lineDown();
}
void pageBIDUp(BrowserState& state) {
    bidWindow(state).pageUp();
}
void pageBIDDown(BrowserState& state) {
    bidWindow(state).pageDown();
}
void scrollFileUp(BrowserState& state) {
    fileWindow(state).lineUp();
}
void scrollFileDown(BrowserState& state) {
    fileWindow(state).lineDown();
}
void pageFileUp(BrowserState& state) {
    fileWindow(state).pageUp();
}
void pageFileDown(BrowserState& state) {
    fileWindow(state).pageDown();
}

void fitToWindow(BrowserState& state) {
    // Each window is fitted only when it has something to show.
    if (state.bids)
        bidWindow(state).fit();
    if (state.currentFile)
        fileWindow(state).fit();
}

// ---- drawing ----------------------------------------------------------------

void drawFrame() {
    int w = screenWidth;
    int h = screenHeight;
    erase();
    printAt(19, 0, bannerText.c_str(), TEXT_BOLD);
    for (int row = 2; row <= h - 4; ++row) {
        printAt(1, row, "|", TEXT_NORMAL);
        printAt(fileWindowColumn - 2, row, "|", TEXT_NORMAL);
        printAt(w - 2, row, "|", TEXT_NORMAL);
    }
    // Horizontal rules at rows 1, 3, h - 5 and h - 3 are drawn over the vertical bars, then the
    // corners and joints are drawn over the rules.
    std::string line(w - 2, '-');
    for (int row : {1, 3, h - 5, h - 3})
        printAt(1, row, line.c_str(), TEXT_NORMAL);
    printAt(1, 1, ".", TEXT_NORMAL);
    printAt(fileWindowColumn - 2, 1, "+", TEXT_NORMAL);
    printAt(w - 2, 1, ".", TEXT_NORMAL);
    for (int row : {3, h - 5}) {
        printAt(1, row, "|", TEXT_NORMAL);
        printAt(fileWindowColumn - 2, row, "+", TEXT_NORMAL);
        printAt(w - 2, row, "|", TEXT_NORMAL);
    }
    printAt(1, h - 3, "`", TEXT_NORMAL);
    printAt(fileWindowColumn - 2, h - 3, "+", TEXT_NORMAL);
    printAt(w - 2, h - 3, "'", TEXT_NORMAL);
    // The heading ends where the file window's BID starts.
    std::string heading =
        "Backup ID's      " + visibleText(ZELO_MSG(ZELO_FILES_STORED_UNDER).c_str());
    // Cut to 46 bytes, so from column 5 the heading ends at column 50, inside the frame.
    if (heading.size() > 46)
        heading.resize(46);
    printAt(5, 2, heading.c_str(), TEXT_NORMAL);
    refresh();
}

bool redirectRestoreOffered(const BIDNode* bid) {
    return bid != nullptr && bid->level == -1;
}

void drawKeyBar(const BIDNode* bid) {
    const int w = screenWidth;
    // Cell columns scale with the width: at 70 columns they are 1, 18, 30, 44, 55, and at 140 they
    // are 1, 36, 60, 88, 110.
    const int columns[KEY_BAR_CELLS] = {1, 18 * w / 70, 30 * w / 70, 44 * w / 70, 55 * w / 70};
    // On SAP HANA the redirected restore is not advertised, though its key
    // still works for a BID that offers it.
    bool redirect = redirectRestoreOffered(bid) && applicationType != APPTYPE_HANA;
    // Cell by cell from the left, so a label that runs long is cut by the
    // next cell's label.
    for (int cell = 0; cell < KEY_BAR_CELLS; ++cell) {
        for (int row = 0; row < KEY_BAR_ROWS; ++row) {
            for (const KeyBinding& binding : keyTable()) {
                const KeyLabel& label = binding.label;
                // Bindings with label number 0 have no label. Bindings sharing a cell and row are
                // drawn in table order, each over the one before.
                if (label.number == 0 || label.cell != cell || label.row != row)
                    continue;
                std::string text = binding.request == REQ_REDIRECT_RESTORE && !redirect
                                       ? std::string("F7 -------  ")
                                       : appMessage(label.number, label.name);
                printAt(columns[cell], screenHeight - KEY_BAR_ROWS + row, text.c_str(),
                        TEXT_NORMAL);
            }
        }
    }
    refresh();
}

void redrawScreen(const BIDNode* bid) {
    clearScreen();
    restartFullScreen();
    drawFrame();
    drawKeyBar(bid);
    refresh();
}

void drawBIDList(const BrowserState& state, bool withCursor) {
    const std::string blank(bidCellWidth, ' ');
    int edgeColumn = fileWindowColumn - 2;
    // With no BIDs the window shows a notice and blank rows, and the edge shows a plain bar.
    if (state.bids == nullptr) {
        printAt(bidWindowColumn, listTopRow, "No ID's found!  ", TEXT_NORMAL);
        for (int row = listTopRow + 1; row <= listBottomRow; ++row)
            printAt(bidWindowColumn, row, blank.c_str(), TEXT_NORMAL);
        printAt(edgeColumn, listBottomRow, "|", TEXT_NORMAL);
        return;
    }
    printNumberLine(bidWindowColumn + 1, screenHeight - 4, "%li BID's", state.bidCount, 0, false);
    const BIDNode* node = state.bidFirstNode;
    int index = state.bidFirstRow;
    int row = listTopRow;
    // Drawing starts at the remembered first node, and index counts rows so the cursor row can be
    // matched.
    for (; node && row <= listBottomRow; node = node->next, ++row, ++index) {
        int attribute = withCursor && index == state.bidCursor ? TEXT_REVERSE : TEXT_NORMAL;
        printAt(bidWindowColumn, row, padded(visibleText(node->bid), bidCellWidth).c_str(),
                attribute);
    }
    for (; row <= listBottomRow; ++row)
        printAt(bidWindowColumn, row, blank.c_str(), TEXT_NORMAL);
    // A "V" on the frame edge shows that more BIDs lie below the last visible row.
    printAt(edgeColumn, listBottomRow, node ? "V" : "|", TEXT_NORMAL);
}

std::string fileRowText(const FileNode* file) {
    int w = fileNameWidth;
    std::string name = visibleText(file->name);
    if (static_cast<int>(name.size()) > w - 1) {
        // With width 54, a 60-byte name becomes 26 head bytes, "...", and 25 tail bytes, 54 in
        // all. The mark then makes 55 = w + 1.
        std::size_t head = static_cast<std::size_t>(w / 2 - 1);
        std::size_t tail = static_cast<std::size_t>(w - w / 2 - 2);
        name = name.substr(0, head) + "..." + name.substr(name.size() - tail);
    }
    return padded(std::string(1, file->marked ? '*' : ' ') + name, static_cast<std::size_t>(w + 1));
}

void drawFileList(const BrowserState& state, bool withCursor) {
    const std::string blank(static_cast<std::size_t>(fileNameWidth + 1), ' ');
    int edgeColumn = screenWidth - 2;
    const BIDNode* bid = state.currentBID;
    if (bid == nullptr) {
        for (int row = listTopRow; row <= listBottomRow; ++row)
            printAt(fileWindowColumn, row, blank.c_str(), TEXT_NORMAL);
        printAt(edgeColumn, listBottomRow, "|", TEXT_NORMAL);
        return;
    }
    int row = listTopRow;
    // A BID whose files are not loaded yet shows this hint on the first row, and no file rows
    // follow because file is null.
    if (bid->files == nullptr) {
        std::string hint = "filenames will be loaded by switching to this window";
        if (static_cast<int>(hint.size()) > fileNameWidth - 1)
            hint.resize(static_cast<std::size_t>(fileNameWidth - 1));
        printAt(fileWindowColumn, row++,
                padded(hint, static_cast<std::size_t>(fileNameWidth + 1)).c_str(), TEXT_NORMAL);
    }
    printNumberLine(fileWindowColumn, screenHeight - 4, "%li File(s) - %li marked     ",
                    countFiles(bid), countMarkedFiles(bid), true);
    // The current BID is written into the heading row, after the catalog text.
    printAt(41, 2, padded(visibleText(bid->bid), bidCellWidth + 3).c_str(), TEXT_NORMAL);
    const FileNode* file = bid->files ? state.fileFirstNode : nullptr;
    int index = state.fileFirstRow;
    for (; file && row <= listBottomRow; file = file->next, ++row, ++index) {
        int attribute = file->marked ? TEXT_BOLD : TEXT_NORMAL;
        // The cursor's reverse video replaces the bold of a marked file.
        if (withCursor && index == state.fileCursor)
            attribute = TEXT_REVERSE;
        printAt(fileWindowColumn, row, fileRowText(file).c_str(), attribute);
    }
    for (; row <= listBottomRow; ++row)
        printAt(fileWindowColumn, row, blank.c_str(), TEXT_NORMAL);
    printAt(edgeColumn, listBottomRow, file ? "V" : "|", TEXT_NORMAL);
}

void resizeScreen() {
    updateScreenSize();
    // With no BID, the key bar shows dashes for the redirected-restore key.
    redrawScreen(nullptr);
}
