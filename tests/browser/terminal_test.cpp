// Boxes, wrapping, clipping and visible control characters, drawn into a real
// ncurses screen over /dev/null.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "browser/settings.h"
#include "browser/terminal.h"
#include "screen_fixture.h"

namespace {

TEST(Wrap, RowsForABoxOfFifty) {
    // A box of 50: shorter than 45 fits; pieces are 44 long, cut at a blank.
    struct {
        const char* name;
        std::string text;
        std::vector<std::string> rows;
    } cases[] = {
        {"44 characters fit", std::string(44, 'x'), {std::string(44, 'x')}},
        {"45 characters wrap", std::string(45, 'x'), {std::string(44, 'x'), "x"}},
        {"long path without blanks: pieces of 44",
         std::string(100, 'p'),
         {std::string(44, 'p'), std::string(44, 'p'), std::string(12, 'p')}},
        {"cut at the last blank, the blank starts the next row",
         std::string(30, 'a') + " " + std::string(20, 'b'),
         {std::string(30, 'a'), " " + std::string(20, 'b')}},
        {"a blank only at the start does not cut",
         " " + std::string(50, 'c'),
         {" " + std::string(43, 'c'), std::string(7, 'c')}},
        {"empty text", "", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrapForBox(c.text.c_str(), 50), c.rows);
    }
}

TEST(Boxes, BoxCornersAndDialogWidth) {
    NullScreen screen(80, 24); // centre (40, 12)
    ASSERT_TRUE(screen.ok());
    drawBox(50, 8);
    EXPECT_EQ(dialogWidth, 50);
    // top 12 - 4 = 8, bottom 15, left 15, right 65
    EXPECT_EQ(NullScreen::cells(8, 15, 51), "." + std::string(49, '-') + ".");
    EXPECT_EQ(NullScreen::cells(9, 15, 51), "|" + std::string(49, ' ') + "|");
    EXPECT_EQ(NullScreen::cells(15, 15, 51), "`" + std::string(49, '-') + "'");
    drawBox(37, 5); // odd sizes round toward zero: rows 10-14, columns 22-58
    EXPECT_EQ(NullScreen::cells(10, 22, 37), "." + std::string(35, '-') + ".");
    EXPECT_EQ(NullScreen::cells(14, 22, 37), "`" + std::string(35, '-') + "'");
    EXPECT_EQ(dialogWidth, 37);
}

TEST(Boxes, CentredWrappedTextAndButtons) {
    NullScreen screen(80, 24);
    drawBox(50, 8);
    printCentredWrapped(2, (std::string(30, 'a') + " " + std::string(20, 'b')).c_str());
    EXPECT_EQ(NullScreen::cells(10, 24, 32), " " + std::string(30, 'a') + " ");
    EXPECT_EQ(NullScreen::cells(11, 29, 23), "  " + std::string(20, 'b') + " ");
    drawYesNoButtons(0);
    EXPECT_EQ(NullScreen::cells(14, 40 - 50 / 3, 5), " Yes ");
    EXPECT_EQ(NullScreen::cells(14, 40 + 50 / 4, 4), " No ");
    EXPECT_TRUE(NullScreen::attributeAt(14, 41 + 50 / 4) & A_REVERSE);
    EXPECT_FALSE(NullScreen::attributeAt(14, 41 - 50 / 3) & A_REVERSE);
}

TEST(Boxes, InfoBoxIsFiftyByFive) {
    NullScreen screen(80, 24);
    showInfo("Reading ID's from server ...");
    EXPECT_EQ(dialogWidth, 50);
    EXPECT_EQ(NullScreen::cells(10, 15, 51), "." + std::string(49, '-') + ".");
    EXPECT_EQ(NullScreen::row(12), std::string(15, ' ') + "|" + std::string(10, ' ') +
                                       "Reading ID's from server ..." + std::string(11, ' ') + "|");
}

TEST(Boxes, AMessageTallerThanTheBoxMakesTheBoxTaller) {
    // Seven rows of 44: the box grows to 11 rows, rows 7 to 17 around the
    // centre row 12, the text from row 9 and the button on row 16.
    NullScreen screen(80, 24, "\n\n"); // one ENTER for each box
    const std::string text(7 * 44, 'p');
    showMessage(text);
    EXPECT_EQ(NullScreen::cells(7, 15, 51), "." + std::string(49, '-') + ".");
    for (int row = 9; row < 16; ++row)
        EXPECT_EQ(NullScreen::cells(row, 18, 44), std::string(44, 'p')) << row;
    EXPECT_EQ(NullScreen::cells(16, 38, 4), " Ok ");
    EXPECT_EQ(NullScreen::cells(17, 15, 51), "`" + std::string(49, '-') + "'");
    // A short one keeps the box of eight rows.
    showMessage("short");
    EXPECT_EQ(NullScreen::cells(8, 15, 51), "." + std::string(49, '-') + ".");
    EXPECT_EQ(NullScreen::cells(14, 38, 4), " Ok ");
}

TEST(PrintAt, ClipsAtTheScreenEdges) {
    NullScreen screen(70, 12);
    printAt(65, 3, "abcdefghij", TEXT_NORMAL);
    EXPECT_EQ(NullScreen::row(3), std::string(65, ' ') + "abcde");
    printAt(0, 12, "below", TEXT_NORMAL); // beyond the last line: nothing
    printAt(70, 2, "right", TEXT_NORMAL);
    for (int row = 0; row < 12; ++row)
        EXPECT_EQ(NullScreen::row(row).find("below"), std::string::npos);
    EXPECT_EQ(NullScreen::row(2), "");
    printAt(2, 5, "bold", TEXT_BOLD);
    EXPECT_TRUE(NullScreen::attributeAt(5, 2) & A_BOLD);
}

// Keys for the next reads, in order. Past the last one the input (/dev/null)
// is at its end, and the key read ends the program.
void queueKeys(const std::vector<int>& keys) {
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        ungetch(*key);
}

TEST(Boxes, QuestionAnswersWithQueuedKeys) {
    NullScreen screen(80, 24);
    struct {
        const char* name;
        std::vector<int> keys;
        int answer;
    } cases[] = {
        {"ENTER takes the selection, Yes at first", {'\n'}, 1},
        {"ESC answers No even after moving to Yes", {KEY_RIGHT, KEY_LEFT, 27}, 0},
        {"TAB twice returns to Yes", {'\t', '\t', '\n'}, 1},
        {"TAB once selects No", {'\t', '\n'}, 0},
        {"RIGHT selects No, other keys redraw", {KEY_RIGHT, 'q', KEY_F(5), '\n'}, 0},
    };
    for (const auto& c : cases) {
        queueKeys(c.keys);
        EXPECT_EQ(askYesNo("Do you really want to leave the program!"), c.answer) << c.name;
    }
}

TEST(Boxes, InputWithQueuedKeys) {
    NullScreen screen(80, 24);
    auto typed = [](const std::string& text) { return std::vector<int>(text.begin(), text.end()); };
    struct {
        const char* name;
        std::vector<int> keys;
        InputResult result;
        std::string text;
    } cases[] = {
        {"ENTER on an empty field gives none", {'\n'}, INPUT_EMPTY, ""},
        {"a typed text", typed("/tmp/target\n"), INPUT_TEXT, "/tmp/target"},
        {"ESC after typing gives the ESC text", typed("/tmp\x1b"), INPUT_ESCAPE, ""},
        {"backspace removes the last character", typed("abd\bc\n"), INPUT_TEXT, "abc"},
        {"backspace key code and DEL too",
         {'x', KEY_BACKSPACE, 'y', 127, 'z', '\n'},
         INPUT_TEXT,
         "z"},
        {"everything erased: none", {'x', 8, '\n'}, INPUT_EMPTY, ""},
        {"keys outside 32-255 are ignored", {KEY_F(2), 'a', 7, '\n'}, INPUT_TEXT, "a"},
    };
    for (const auto& c : cases) {
        queueKeys(c.keys);
        std::string text;
        EXPECT_EQ(inputText("Please enter the targetdirectory or press ENTER for default!",
                            "Targetdirectory:", text),
                  c.result)
            << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(Boxes, InputTakesAtMost254Characters) {
    // More keys than the library's queue holds: typed on the input itself.
    NullScreen screen(80, 24, std::string(300, 'p') + "\n");
    std::string text;
    EXPECT_EQ(inputText("prompt", "Targetdirectory:", text), INPUT_TEXT);
    EXPECT_EQ(text, std::string(254, 'p'));
}

TEST(Boxes, InputShowsTheEndOfALongText) {
    NullScreen screen(80, 24); // centre (40, 12): the field starts at (29, 14)
    std::vector<int> keys(45, 'a');
    keys.push_back(0x9b); // a typed byte the terminal would take for a sequence
    queueKeys(keys);
    std::string got;
    std::optional<ProgramExit> end;
    try {
        inputText("prompt", "Targetdirectory:", got);
    } catch (const ProgramExit& e) {
        end = e; // the input ran out: the terminal is gone
    }
    ASSERT_TRUE(end);
    EXPECT_EQ(end->code(), 2);
    EXPECT_EQ(NullScreen::cells(14, 29, 40), std::string(38, 'a') + "?_");
}

TEST(Spinner, CyclesStartingWithSlash) {
    std::string seen;
    for (int i = 0; i < 5; ++i)
        seen.push_back(nextSpinnerChar());
    EXPECT_EQ(seen, "/-\\|/");
}

} // namespace
