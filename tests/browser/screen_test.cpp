// Layout, moves and paging of the two windows, and what the windows draw.
#include <gtest/gtest.h>

#include "browser/keyloop.h"
#include "browser/keys.h"
#include "browser/screen.h"
#include "browser/settings.h"
#include "browser/terminal.h"
#include "neb-nlswrapper.h"
#include "screen_fixture.h"

namespace {

// Each case expects the width and height raised to at least 70 x 12, listBottomRow six rows above
// the height, fileNameWidth 26 short of the width, and a paging step of listBottomRow minus 4. For
// example, 71 x 13 gives a bottom row of 7, a name width of 45 and a step of 3.
TEST(Layout, FollowsTerminalSizeWithMinimum) {
    struct {
        int cols, rows;
        int width, height, bottom, nameWidth, step;
    } cases[] = {
        {60, 10, 70, 12, 6, 44, 2}, // too small: laid out as 70 x 12
        {70, 12, 70, 12, 6, 44, 2},   {71, 13, 71, 13, 7, 45, 3},
        {80, 24, 80, 24, 18, 54, 14}, {200, 60, 200, 60, 54, 174, 50},
    };
    for (const auto& c : cases) {
        computeLayout(c.cols, c.rows);
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        EXPECT_EQ(screenWidth, c.width);
        EXPECT_EQ(screenHeight, c.height);
        EXPECT_EQ(listBottomRow, c.bottom);
        EXPECT_EQ(fileNameWidth, c.nameWidth);
        EXPECT_EQ(pagingStep(), c.step);
    }
}

// These are the four moves a case replays, sent to the line and page moves of whichever window the
// test drives.
enum Move { DOWN, UP, PGDN, PGUP };

// One row of the move table, shared by the BID and file window tests. expected holds one pair for
// each entry of moves, in the same order.
struct MoveCase {
    const char* name;
    int listLength;
    int start; // line downs before the sequence
    std::vector<Move> moves;
    std::vector<std::pair<int, int>> expected; // (cursor, first row) after each move
};

// 5 list rows: N = 4.
const MoveCase moveCases[] = {
    {"four downs keep the first row, the fifth scrolls",
     10,
     0,
     {DOWN, DOWN, DOWN, DOWN, DOWN},
     {{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 2}}},
    {"page down three times", 10, 0, {PGDN, PGDN, PGDN}, {{5, 5}, {9, 6}, {10, 6}}},
    {"page up at or below N goes to the top", 10, 3, {PGUP}, {{1, 1}}},
    {"page up above N goes up N",
     10,
     0,
     {PGDN, PGDN, PGUP, PGUP},
     {{5, 5}, {9, 6}, {5, 2}, {1, 1}}},
    {"up above the first row moves the first row",
     10,
     9,
     {UP, UP, UP, UP, UP, UP},
     {{9, 6}, {8, 6}, {7, 6}, {6, 6}, {5, 5}, {4, 4}}},
    {"cursor stays inside a short list",
     3,
     0,
     {DOWN, DOWN, DOWN, PGDN, UP, UP, UP, PGUP},
     {{2, 1}, {3, 1}, {3, 1}, {3, 1}, {2, 1}, {1, 1}, {1, 1}, {1, 1}}},
    {"page down in a list of one", 1, 0, {PGDN, PGUP}, {{1, 1}, {1, 1}}},
    {"long list: page down to the end and back up",
     1000,
     0,
     {PGDN, PGDN, DOWN, PGUP},
     {{5, 5}, {9, 9}, {10, 9}, {6, 5}}},
};

// Positions count from 1, like the cursors, so index 1 and anything lower return head itself, and
// an index past the end gives nullptr.
template <typename Node> Node* nth(Node* head, int index) {
    while (head && --index > 0)
        head = head->next;
    return head;
}

// At 70 x 14 the list rows are 4 to 8, five in all, so N is 4. With ten entries, page down goes
// from cursor 1 to 5 with row 5 first, then to 9 with the first row held at 6, the last first row
// that still fills five rows, then to 10.
TEST(Moves, BIDWindowTable) {
    computeLayout(70, 14);
    ASSERT_EQ(pagingStep(), 4);
    for (const auto& c : moveCases) {
        SCOPED_TRACE(c.name);
        BrowserState state;
        // resetBrowserState gets the list built here, and the test frees it through state.bids at
        // the end of each case.
        resetBrowserState(state, makeBIDs(c.listLength));
        // The start moves are not checked and only place the cursor. For example, nine downs leave
        // cursor 10 with row 6 first, which the "up above the first row" case starts from.
        for (int i = 0; i < c.start; ++i)
            scrollBIDDown(state);
        for (std::size_t i = 0; i < c.moves.size(); ++i) {
            switch (c.moves[i]) {
            case DOWN:
                scrollBIDDown(state);
                break;
            case UP:
                scrollBIDUp(state);
                break;
            case PGDN:
                pageBIDDown(state);
                break;
            case PGUP:
                pageBIDUp(state);
                break;
            }
            // This trace is added after the move so that a failure names the move index as well as
            // the case.
            SCOPED_TRACE("move " + std::to_string(i));
            EXPECT_EQ(state.bidCursor, c.expected[i].first);
            EXPECT_EQ(state.bidFirstRow, c.expected[i].second);
            // The node pointers must match the 1-based positions, so a move that changes a number
            // but not its pointer fails here.
            EXPECT_EQ(state.currentBID, nth(state.bids, state.bidCursor));
            EXPECT_EQ(state.bidFirstNode, nth(state.bids, state.bidFirstRow));
        }
        freeBIDList(state.bids);
    }
}

// The same table drives the file moves over the files of a single BID, so both windows must scroll
// and page by the same rules.
TEST(Moves, FileWindowTable) {
    computeLayout(70, 14);
    for (const auto& c : moveCases) {
        SCOPED_TRACE(c.name);
        BrowserState state;
        BIDNode* bid = makeBIDs(1);
        addFiles(bid, c.listLength);
        resetBrowserState(state, bid);
        state.activeWindow = FILE_WINDOW;
        for (int i = 0; i < c.start; ++i)
            scrollFileDown(state);
        for (std::size_t i = 0; i < c.moves.size(); ++i) {
            switch (c.moves[i]) {
            case DOWN:
                scrollFileDown(state);
                break;
            case UP:
                scrollFileUp(state);
                break;
            case PGDN:
                pageFileDown(state);
                break;
            case PGUP:
                pageFileUp(state);
                break;
            }
            SCOPED_TRACE("move " + std::to_string(i));
            EXPECT_EQ(state.fileCursor, c.expected[i].first);
            EXPECT_EQ(state.fileFirstRow, c.expected[i].second);
            EXPECT_EQ(state.currentFile, nth(bid->files, state.fileCursor));
            EXPECT_EQ(state.fileFirstNode, nth(bid->files, state.fileFirstRow));
        }
        freeBIDList(bid);
    }
}

TEST(Moves, FileCursorFollowsTheCurrentBID) {
    computeLayout(70, 14);
    BrowserState state;
    BIDNode* list = makeBIDs(3);
    addFiles(list, 20);
    addFiles(list->next, 2);
    resetBrowserState(state, list);
    // Two page downs move the file cursor from 1 to 5 to 9 among the first BID's twenty files.
    pageFileDown(state);
    pageFileDown(state);
    ASSERT_EQ(state.fileCursor, 9);
    scrollBIDDown(state);
    // Selecting the second BID starts its file list over at the first of its two files, whatever
    // the cursor was before.
    selectBID(state, state.currentBID);
    EXPECT_EQ(state.fileCursor, 1);
    EXPECT_EQ(state.fileFirstRow, 1);
    EXPECT_EQ(state.currentFile, list->next->files);
    // The last BID removed under the cursor: cursor goes to the new last one
    // and no field points at the freed node.
    scrollBIDDown(state);
    ASSERT_EQ(state.bidCursor, 3);
    removeBID(&state.bids, state.currentBID->bid);
    // currentBID is cleared before the repair, so repairBIDCursor chooses from the list and never
    // reads the removed node.
    state.currentBID = nullptr;
    // With the third BID gone, the cursor falls back to 2, the new last BID, and the file fields
    // move to that BID's first file.
    repairBIDCursor(state);
    EXPECT_EQ(state.bidCount, 2);
    EXPECT_EQ(state.bidCursor, 2);
    EXPECT_EQ(state.currentBID, list->next);
    EXPECT_EQ(state.currentFile, list->next->files);
    EXPECT_EQ(state.fileCursor, 1);
    // Everything removed: nothing current.
    removeBID(&state.bids, list->next->bid);
    removeBID(&state.bids, state.bids->bid);
    // With the list empty, the repair leaves nothing current in either window.
    repairBIDCursor(state);
    EXPECT_EQ(state.currentBID, nullptr);
    EXPECT_EQ(state.currentFile, nullptr);
}

TEST(Moves, ResizeKeepsTheCursorInTheWindow) {
    computeLayout(80, 24);
    BrowserState state;
    BIDNode* list = makeBIDs(1);
    addFiles(list, 100);
    resetBrowserState(state, list);
    for (int i = 0; i < 14; ++i)
        scrollFileDown(state);
    // At 80 x 24 the list holds rows 4 to 18, fifteen rows, so fourteen downs leave cursor 15 on
    // the last visible row with row 1 still first.
    ASSERT_EQ(state.fileFirstRow, 1);
    computeLayout(70, 12); // N = 2
    // At 70 x 12 only three rows remain. fitToWindow keeps cursor 15 and moves the first row to
    // 13, which puts the cursor on the bottom row.
    fitToWindow(state);
    EXPECT_EQ(state.fileCursor, 15);
    EXPECT_EQ(state.fileFirstRow, 13);
    EXPECT_EQ(state.fileFirstNode, nth(list->files, 13));
    freeBIDList(list);
}

// Each drawing test starts from the same banner text, which drawFrame writes on row 0.
class Drawing : public ::testing::Test {
protected:
    void SetUp() override { bannerText = "dorvan test banner"; }
};

TEST_F(Drawing, FrameAndKeyBarAt70Columns) {
    NullScreen screen(70, 12);
    ASSERT_TRUE(screen.ok());
    drawFrame();
    // At 70 x 12 the frame spans columns 1 to 68, with the bar between the windows at column 20,
    // and the banner is drawn in bold from column 19.
    EXPECT_EQ(NullScreen::row(0), std::string(19, ' ') + "dorvan test banner");
    EXPECT_TRUE(NullScreen::attributeAt(0, 19) & A_BOLD);
    EXPECT_EQ(NullScreen::row(1), " ." + std::string(18, '-') + "+" + std::string(47, '-') + ".");
    // The heading runs over the bar between the windows.
    EXPECT_EQ(NullScreen::row(2).substr(0, 22), " |   Backup ID's      ");
    EXPECT_EQ(NullScreen::row(3), " |" + std::string(18, '-') + "+" + std::string(47, '-') + "|");
    EXPECT_EQ(NullScreen::row(7), " |" + std::string(18, '-') + "+" + std::string(47, '-') + "|");
    EXPECT_EQ(NullScreen::row(9), " `" + std::string(18, '-') + "+" + std::string(47, '-') + "'");
    BIDNode* bid = makeBIDs(1);
    // With the HANA type, cell 1 of row 11 shows the fixed F7 literal in place of the F7 label.
    applicationType = APPTYPE_HANA;
    drawKeyBar(bid);
    EXPECT_EQ(NullScreen::cells(11, 18, 12), "F7 -------  ");
    freeBIDList(bid);
}

TEST_F(Drawing, BIDWindowRowsCursorAndEdge) {
    NullScreen screen(70, 12); // rows 4-6
    BrowserState state;
    resetBrowserState(state, makeBIDs(5));
    // One down puts the cursor on the second of five BIDs. Only rows 4 to 6 show, so BIDs 4 and 5
    // lie below the window.
    scrollBIDDown(state);
    drawBIDList(state, true);
    EXPECT_EQ(NullScreen::cells(4, 3, 16), "BID0000000000001");
    EXPECT_EQ(NullScreen::cells(5, 3, 16), "BID0000000000002");
    // The cursor row is in reverse video only while the window is drawn as active, and the
    // inactive draw below clears it.
    EXPECT_TRUE(NullScreen::attributeAt(5, 3) & A_REVERSE);
    EXPECT_FALSE(NullScreen::attributeAt(4, 3) & A_REVERSE);
    // A V in the bar on the last list row marks BIDs below the window; with no BIDs the plain bar
    // stays.
    EXPECT_EQ(NullScreen::cells(6, 20, 1), "V");
    EXPECT_EQ(NullScreen::cells(8, 4, 7), "5 BID's");
    drawBIDList(state, false);
    EXPECT_FALSE(NullScreen::attributeAt(5, 3) & A_REVERSE);
    freeBIDList(state.bids);

    // Drawing reads the key loop's state and changes none of it.
    BrowserState empty;
    resetBrowserState(empty, nullptr);
    // The flag is set before drawing and checked afterwards, to show that drawing leaves it alone.
    // It is then reset so later tests start with it clear.
    infoPopupShown = true;
    drawBIDList(empty, true);
    // The message is padded to the 16 cells a BID takes.
    EXPECT_EQ(NullScreen::cells(4, 3, 16), "No ID's found!  ");
    EXPECT_TRUE(infoPopupShown);
    infoPopupShown = false;
    EXPECT_EQ(NullScreen::cells(6, 20, 1), "|");
}

TEST_F(Drawing, FileRowsShortenedInTheMiddle) {
    NullScreen screen(70, 12); // fileNameWidth 44
    BIDNode* bid = makeBIDs(1);
    std::string fits(43, 'a');
    std::string tooLong = std::string(22, 'b') + std::string(22, 'c');
    addFile(bid, fits);
    addFile(bid, tooLong);
    addFile(bid, std::string("evil\x1b]2;x\x07name"));
    BrowserState state;
    resetBrowserState(state, bid);
    state.activeWindow = FILE_WINDOW;
    toggleFileMark(bid, bid->files->next);
    drawFileList(state, true);
    // Cells 22 to 66 hold one mark column and the 44 name cells, so a 43-character name fits with
    // one blank to spare.
    EXPECT_EQ(NullScreen::cells(4, 22, 45), " " + fits + " ");
    // W/2 - 1 = 21 first characters, "...", W - W/2 - 2 = 20 last ones.
    EXPECT_EQ(NullScreen::cells(5, 22, 45),
              "*" + std::string(21, 'b') + "..." + std::string(20, 'c'));
    // The marked second file shows * in bold in the mark column.
    EXPECT_TRUE(NullScreen::attributeAt(5, 22) & A_BOLD);
    // The cursor starts on the first file, which is drawn in reverse video.
    EXPECT_TRUE(NullScreen::attributeAt(4, 22) & A_REVERSE);
    // The escape and bell bytes in the name print as caret pairs, taking cells on the screen
    // instead of reaching the terminal.
    EXPECT_EQ(NullScreen::cells(6, 22, 19), " evil^[]2;x^Gname  ");
    EXPECT_EQ(NullScreen::cells(8, 22, 27), "3 File(s) - 1 marked       ");
    // The heading shows the current BID from column 41 onward.
    EXPECT_EQ(NullScreen::cells(2, 41, 16), "BID0000000000001");
    EXPECT_EQ(NullScreen::cells(6, 68, 1), "|");
    freeBIDList(bid);
}

TEST_F(Drawing, UnreadFileListShowsTheHint) {
    NullScreen screen(70, 12);
    BrowserState state;
    resetBrowserState(state, makeBIDs(1));
    drawFileList(state, false);
    std::string hint = "filenames will be loaded by switching to this window";
    // The 52-character hint is cut to 43 cells and followed by two blanks, filling the 45 cells of
    // the row.
    EXPECT_EQ(NullScreen::cells(4, 22, 45), hint.substr(0, 43) + "  ");
    EXPECT_EQ(NullScreen::cells(8, 22, 20), "0 File(s) - 0 marked");
    freeBIDList(state.bids);
}

// The name of a key as a label writes it.
std::string keyName(int key) {
    // TAB, ENTER and F1 to F12 get the words a label starts with. Any other key gets a form that
    // no label begins with, so its binding is counted as bad.
    if (key == '\t')
        return "TAB";
    if (key == '\n')
        return "ENTER";
    for (int n = 1; n <= 12; ++n)
        if (key == KEY_F(n))
            return "F" + std::to_string(n);
    return "(key " + std::to_string(key) + ")";
}

// Each key-bar cell holds one label; the label names the key it stands
// beside in the table, and that key makes the table's request in a window
// where it applies. The catalog's labels fit the bar's cells at 70 columns,
// the F7 label is exactly as wide as the literal that replaces it, and the
// heading ends before the file window's BID. Opening the catalog is
// process-wide: child.
int countBadLabels() {
    NEB_NlsWrapper_init("qbxzev.cat", DORVAN_BINARY_DIR "/bin", false, nullptr);
    // These are the start columns of the key-bar cells, with 68 closing the last cell. A label
    // fits when its start plus its length reaches no further than the next start, so cell 0 takes
    // at most 17 characters.
    const int columns[KEY_BAR_CELLS + 1] = {1, 18, 30, 44, 55, 68};
    int bad = 0;
    // Labels are counted per cell so that an empty or doubled cell is reported below.
    int labelsIn[KEY_BAR_ROWS][KEY_BAR_CELLS] = {};
    for (const KeyBinding& binding : keyTable()) {
        const KeyLabel& label = binding.label;
        // Bindings whose label number is 0 put no label on the bar.
        if (label.number == 0)
            continue;
        ++labelsIn[label.row][label.cell];
        std::string text = appMessage(label.number, label.name);
        // A binding that applies in any window is checked in the BID window.
        int window = binding.window == ANY_WINDOW ? BID_WINDOW : binding.window;
        // The label must begin with the key's name and a blank, such as "F7 ", and the key must
        // map to the binding's request.
        if (text.compare(0, keyName(binding.key).size() + 1, keyName(binding.key) + " ") != 0 ||
            requestFor(binding.key, window, false) != binding.request) {
            std::fprintf(stderr, "label %s '%s' does not name its key %s\n", label.name,
                         text.c_str(), keyName(binding.key).c_str());
            ++bad;
        }
        if (columns[label.cell] + static_cast<int>(text.size()) > columns[label.cell + 1]) {
            std::fprintf(stderr, "label %s '%s' does not fit\n", label.name, text.c_str());
            ++bad;
        }
    }
    for (const auto& row : labelsIn)
        for (int count : row)
            if (count != 1) {
                std::fprintf(stderr, "a key-bar cell with %d labels\n", count);
                ++bad;
            }
    // The F7 label must be as wide as the 12-cell literal, so that either one fully overwrites the
    // other.
    if (appMessage(ZELO_F7_LABEL, "f7").size() != std::string("F7 -------  ").size())
        ++bad;
    // "Backup ID's      " starts at column 5; the BID stands at column 41.
    if (5 + 17 + appMessage(ZELO_FILES_STORED_UNDER, "heading").size() >= 41)
        ++bad;

    // The bar as drawn: every label at its cell.
    {
        NullScreen screen(70, 12);
        BIDNode* bid = makeBIDs(1); // level -1: the redirect label shows
        // With a type other than HANA, the F7 label is drawn instead of the literal, so every
        // label is checked on row 10 plus its row, starting at its cell's column.
        applicationType = APPTYPE_OTHER;
        drawKeyBar(bid);
        for (const KeyBinding& binding : keyTable()) {
            const KeyLabel& label = binding.label;
            if (label.number == 0)
                continue;
            std::string text = appMessage(label.number, label.name);
            if (NullScreen::cells(10 + label.row, columns[label.cell],
                                  static_cast<int>(text.size())) != text) {
                std::fprintf(stderr, "label %s not drawn at its cell\n", label.name);
                ++bad;
            }
        }
        freeBIDList(bid);
    }
    return bad;
}

TEST(Catalog, EveryLabelNamesItsKeyAndFitsTheLayoutAt70Columns) {
    // The number of problems becomes the exit code, which must be 0. Each problem prints a line to
    // stderr, and the child keeps the catalog out of the other tests.
    EXPECT_EXIT(std::exit(countBadLabels()), ::testing::ExitedWithCode(0), "");
}

} // namespace
