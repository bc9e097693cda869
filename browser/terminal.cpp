#include "browser/terminal.h"

#include <curses.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "browser/settings.h"
#include "browser/signals.h"

const int keyEnter = '\n';
const int keyEscape = 27;
const int keyTab = '\t';
const int keyBackspaceChar = 8;

int dialogWidth = 50;

namespace {

// The screen we made ourselves; tests draw into one of their own.
SCREEN* ownScreen = nullptr;
bool fullScreenOn = false;
int areaWidth = 0;
int areaHeight = 0;
void (*resizeHandler)() = nullptr;

int attributeBits(int attribute) {
    switch (attribute) {
    case TEXT_REVERSE:
        return A_REVERSE;
    case TEXT_BOLD:
        return A_BOLD;
    default:
        return A_NORMAL;
    }
}

int screenAreaWidth() {
    return areaWidth > 0 ? areaWidth : COLS;
}
int screenAreaHeight() {
    return areaHeight > 0 ? areaHeight : LINES;
}
int centreColumn() {
    return screenAreaWidth() / 2;
}
int centreRow() {
    return screenAreaHeight() / 2;
}

// Text shown in a box: visible, without the line ends some texts carry.
std::string boxText(const std::string& text) {
    std::size_t length = text.size();
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    return visibleText(text.data(), length);
}

bool isEnterKey(int key) {
    return key == '\n' || key == '\r' || key == KEY_ENTER;
}
bool isBackspaceKey(int key) {
    return key == keyBackspaceChar || key == KEY_BACKSPACE || key == 127;
}

void startCurses() {
    if (ownScreen == nullptr && stdscr == nullptr) {
        // ESC closes boxes; the library's default wait of a second for a
        // following key would make that feel broken.
        if (std::getenv("ESCDELAY") == nullptr)
            set_escdelay(100);
        ownScreen = newterm(nullptr, stdout, stdin);
        if (ownScreen == nullptr)
            throw ProgramExit(2, std::string(),
                              "dorvan: cannot start the terminal (is TERM set?)\n");
        set_term(ownScreen);
    } else {
        // Back from the plain terminal: the next refresh restores the screen.
        reset_prog_mode();
        refresh();
    }
    fullScreenOn = true;
    nocbreak();
    keypad(stdscr, TRUE);
    noecho();
}

void endCurses() {
    if (!fullScreenOn)
        return;
    echo();
    endwin();
    fullScreenOn = false;
}

} // namespace

FullScreen::FullScreen() {
    startCurses();
}

FullScreen::~FullScreen() {
    if (!fullScreenOn)
        return;
    clearScreen();
    endCurses();
}

PlainTerminal::PlainTerminal() : mUnwinding(std::uncaught_exceptions()) {
    clearScreen();
    endCurses();
}

PlainTerminal::~PlainTerminal() {
    // When the program is ending, the terminal stays as it is for the way
    // out, which restores it.
    if (std::uncaught_exceptions() > mUnwinding)
        return;
    startCurses();
}

bool cursesActive() {
    return fullScreenOn;
}

void restartFullScreen() {
    endCurses();
    startCurses();
}

void clearScreen() {
    erase();
    refresh();
}

void refreshScreen() {
    refresh();
}

void setScreenArea(int width, int height) {
    areaWidth = width;
    areaHeight = height;
}

void printAt(int column, int row, const char* text, int attribute) {
    attrset(attributeBits(attribute));
    if (row < 0 || column < 0 || row >= LINES || column >= COLS || text == nullptr)
        return;
    mvaddnstr(row, column, text, COLS - column);
}

void parkCursor() {
    printAt(screenAreaWidth() - 2, screenAreaHeight() - 1, " ", TEXT_NORMAL);
    refresh();
}

void setResizeHandler(void (*handler)()) {
    resizeHandler = handler;
}

int readKey() {
    parkCursor();
    cbreak();
    int key;
    for (;;) {
        // A signal that came while the screen was being drawn must not wait
        // for the next key.
        cancelPoint();
        if (pendingSigwinch) {
            pendingSigwinch = 0;
            if (resizeHandler)
                resizeHandler();
            key = KEY_RESIZE;
            break;
        }
        errno = 0;
        key = wgetch(stdscr);
        if (key != ERR)
            break;
        bool interrupted = errno == EINTR || pendingSigint || pendingSigwinch;
        // The library keeps the failed read in its input queue and would hand
        // it back on every later call; empty the queue.
        flushinp();
        // The terminal is gone (hang-up, end of input): waiting on it again
        // would only spin.
        if (!interrupted)
            throw ProgramExit(2);
    }
    if (cursesActive())
        nocbreak();
    return key;
}

void showFatalBox(const std::string& text) {
    if (!cursesActive())
        startCurses();
    clearScreen();
    showMessage(text);
    clearScreen();
}

void fatalError(const std::string& text) {
    showFatalBox(text);
    throw ProgramExit(2);
}

void drawBox(int width, int height) {
    int cx = centreColumn();
    int cy = centreRow();
    int top = cy - height / 2;
    int bottom = top + height - 1;
    int left = cx - width / 2;
    int right = cx + width / 2;
    std::string edge(static_cast<std::size_t>(right - left + 1), '-');
    edge.front() = '.';
    edge.back() = '.';
    printAt(left, top, edge.c_str(), TEXT_NORMAL);
    std::string inside(static_cast<std::size_t>(right - left + 1), ' ');
    inside.front() = '|';
    inside.back() = '|';
    for (int row = top + 1; row < bottom; ++row)
        printAt(left, row, inside.c_str(), TEXT_NORMAL);
    edge.assign(static_cast<std::size_t>(right - left + 1), '-');
    edge.front() = '`';
    edge.back() = '\'';
    printAt(left, bottom, edge.c_str(), TEXT_NORMAL);
    dialogWidth = width;
}

void drawYesNoButtons(int yesSelected) {
    int cx = centreColumn();
    int cy = centreRow();
    printAt(cx - dialogWidth / 3, cy + 2, " Yes ", yesSelected ? TEXT_REVERSE : TEXT_NORMAL);
    printAt(cx + dialogWidth / 4, cy + 2, " No ", yesSelected ? TEXT_NORMAL : TEXT_REVERSE);
}

void printCentred(int rowOffset, const char* text) {
    int length = static_cast<int>(std::strlen(text));
    printAt(centreColumn() - length / 2, centreRow() - rowOffset, text, TEXT_NORMAL);
}

std::vector<std::string> wrapForBox(const char* text, int boxWidth) {
    std::vector<std::string> rows;
    std::string rest = text;
    std::size_t pieceLength = boxWidth > 7 ? static_cast<std::size_t>(boxWidth - 6) : 1;
    while (rest.size() >= pieceLength + 1) {
        std::string piece = rest.substr(0, pieceLength);
        std::size_t blank = piece.rfind(' ');
        if (blank != std::string::npos && blank > 0)
            piece.resize(blank);
        rows.push_back(piece);
        // The rest starts right after the piece: a cut at a blank leaves that
        // blank at the start of the next row.
        rest.erase(0, piece.size());
    }
    rows.push_back(rest);
    return rows;
}

void printCentredWrapped(int rowOffset, const char* text) {
    for (const std::string& row : wrapForBox(text, dialogWidth))
        printCentred(rowOffset--, row.c_str());
}

int askYesNo(const std::string& text) {
    std::string shown = boxText(text);
    int yes = 1;
    for (;;) {
        drawBox(std::max(static_cast<int>(shown.size()), 38), 8);
        printCentredWrapped(2, shown.c_str());
        drawYesNoButtons(yes);
        refresh();
        int key = readKey();
        if (key == KEY_LEFT)
            yes = 1;
        else if (key == KEY_RIGHT)
            yes = 0;
        else if (key == keyTab)
            yes = !yes;
        else if (isEnterKey(key))
            return yes;
        else if (key == keyEscape)
            return 0;
    }
}

void showMessage(const std::string& text) {
    std::string shown = boxText(text);
    for (;;) {
        // Four rows of text fit the usual box; a longer text (a long path in
        // a notice) makes it taller, so that no row runs over the button or
        // the border, as far as the screen allows.
        int rows = static_cast<int>(wrapForBox(shown.c_str(), dialogWidth).size());
        int height = std::min(std::max(8, rows + 4), screenAreaHeight());
        drawBox(dialogWidth, height);
        int top = centreRow() - height / 2;
        printCentredWrapped(centreRow() - (top + 2), shown.c_str());
        printAt(centreColumn() - 2, top + height - 2, " Ok ", TEXT_REVERSE);
        refresh();
        int key = readKey();
        if (isEnterKey(key) || key == keyEscape)
            return;
    }
}

void showInfo(const std::string& text) {
    std::string shown = boxText(text);
    drawBox(50, 5);
    printCentredWrapped(0, shown.c_str());
    parkCursor();
}

InputResult inputText(const char* prompt, const char* label, std::string& text) {
    std::string typed;
    std::size_t displayStart = 0;
    std::string shownPrompt = boxText(prompt ? prompt : "");
    for (;;) {
        drawBox(60, 7);
        printCentredWrapped(1, shownPrompt.c_str());
        int cx = centreColumn();
        int cy = centreRow();
        printAt(cx - 28, cy + 2, label, TEXT_NORMAL);
        std::string field = visibleText(typed.substr(displayStart).c_str()) + "_";
        printAt(cx - 11, cy + 2, field.c_str(), TEXT_NORMAL);
        int key = readKey();
        if (isBackspaceKey(key)) {
            if (!typed.empty())
                typed.pop_back();
            if (displayStart > 0)
                --displayStart;
            continue;
        }
        if (isEnterKey(key)) {
            if (typed.empty())
                return INPUT_EMPTY;
            text = typed;
            return INPUT_TEXT;
        }
        if (key == keyEscape)
            return INPUT_ESCAPE;
        if (key >= 32 && key <= 255 && typed.size() < 254)
            typed.push_back(static_cast<char>(key));
        if (typed.size() > displayStart + 39)
            ++displayStart;
    }
}

char nextSpinnerChar() {
    static const char spinner[] = "|/-\\";
    static int position = 0;
    position = (position + 1) % 4;
    return spinner[position];
}
