// Boxes, wrapping, clipping and visible control characters, drawn into a real
// ncurses screen over /dev/null.
#include <gtest/gtest.h>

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

TEST(Visible, ControlCharactersAreShownNotSent) {
    struct {
        std::string raw, shown;
    } cases[] = {
        {"plain name", "plain name"},   {"\x1b[2J", "^[[2J"},
        {"a\nb\tc\rd", "a^Jb^Ic^Md"},   {std::string("x\x7fy"), "x^?y"},
        // Bytes the locale (here C) cannot print take one cell each, never
        // the library's two- or three-cell "M-x" that ran past the window.
        {"caf\xc3\xa9", "caf??"},     {"a\x9b" "31mb", "a?31mb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(visibleText(c.raw.c_str()), c.shown) << c.raw;
    EXPECT_EQ(visibleText(std::string("a\0b", 3).c_str(), 3), "a^@b");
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

TEST(Spinner, CyclesStartingWithSlash) {
    std::string seen;
    for (int i = 0; i < 5; ++i)
        seen.push_back(nextSpinnerChar());
    EXPECT_EQ(seen, "/-\\|/");
}

} // namespace
