#include "browser/terminal.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>

#include "browser/app.h"
#include "browser/screen.h"

const int keyEnter = '\n';
const int keyEscape = 27;
const int keyTab = '\t';
const int keyBackspaceChar = 8;

int dialogWidth = 50;

namespace {

/* The screen we made ourselves; tests draw into one of their own. */
SCREEN* ownScreen = nullptr;
bool fullScreenOn = false;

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

int centreColumn() {
    return screenWidth / 2;
}
int centreRow() {
    return screenHeight / 2;
}

/* Text shown in a box: visible, without the line ends some texts carry. */
std::string boxText(const char* text) {
    std::size_t length = text ? std::strlen(text) : 0;
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    return visibleText(text ? text : "", length);
}

bool isEnterKey(int key) {
    return key == '\n' || key == '\r' || key == KEY_ENTER;
}
bool isBackspaceKey(int key) {
    return key == keyBackspaceChar || key == KEY_BACKSPACE || key == 127;
}

} // namespace

void startCurses() {
    if (ownScreen == nullptr && stdscr == nullptr) {
        /* ESC closes boxes; the library's default wait of a second for a
         * following key would make that feel broken. */
        if (std::getenv("ESCDELAY") == nullptr)
            set_escdelay(100);
        ownScreen = newterm(nullptr, stdout, stdin);
        if (ownScreen == nullptr) {
            std::fputs("dorvan: cannot start the terminal (is TERM set?)\n", stderr);
            leaveProgram(2);
        }
        set_term(ownScreen);
    } else {
        /* Back from the plain terminal: the next refresh restores the screen. */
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

bool cursesActive() {
    return fullScreenOn;
}

void clearScreen() {
    erase();
    refresh();
}

void refreshScreen() {
    refresh();
}

void printAt(int column, int row, const char* text, int attribute) {
    attrset(attributeBits(attribute));
    if (row < 0 || column < 0 || row >= LINES || column >= COLS || text == nullptr)
        return;
    mvaddnstr(row, column, text, COLS - column);
}

void parkCursor() {
    printAt(screenWidth - 2, screenHeight - 1, " ", TEXT_NORMAL);
    refresh();
}

int readKey() {
    parkCursor();
    cbreak();
    int key;
    for (;;) {
        /* A signal that came while the screen was being drawn must not wait
         * for the next key. */
        if ((pendingSigint || pendingSigwinch) && checkSignals()) {
            key = KEY_RESIZE;
            break;
        }
        errno = 0;
        key = wgetch(stdscr);
        if (key != ERR)
            break;
        int interrupted = errno == EINTR || pendingSigint || pendingSigwinch;
        /* The library keeps the failed read in its input queue and would
         * hand it back on every later call; empty the queue. */
        flushinp();
        if (checkSignals()) {
            key = KEY_RESIZE;
            break;
        }
        if (!interrupted) {
            /* The terminal is gone (hang-up, end of input): waiting on it
             * again would only spin. */
            leaveProgram(2);
        }
    }
    if (cursesActive())
        nocbreak();
    return key;
}

void fatalError(const char* text) {
    if (!cursesActive())
        startCurses();
    clearScreen();
    showMessage(text);
    clearScreen();
    leaveProgram(2);
}

void drawBox(int width, int height) {
    int cx = centreColumn();
    int cy = centreRow();
    int top = cy - height / 2;
    int bottom = top + height - 1;
    int left = cx - width / 2;
    int right = cx + width / 2;
    std::string edge(right - left + 1, '-');
    edge.front() = '.';
    edge.back() = '.';
    printAt(left, top, edge.c_str(), TEXT_NORMAL);
    std::string inside(right - left + 1, ' ');
    inside.front() = '|';
    inside.back() = '|';
    for (int row = top + 1; row < bottom; ++row)
        printAt(left, row, inside.c_str(), TEXT_NORMAL);
    edge.assign(right - left + 1, '-');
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
        /* The rest starts right after the piece: a cut at a blank leaves
         * that blank at the start of the next row. */
        rest.erase(0, piece.size());
    }
    rows.push_back(rest);
    return rows;
}

void printCentredWrapped(int rowOffset, const char* text) {
    for (const std::string& row : wrapForBox(text, dialogWidth))
        printCentred(rowOffset--, row.c_str());
}

int askYesNo(const char* text) {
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

void showMessage(const char* text) {
    std::string shown = boxText(text);
    for (;;) {
        drawBox(dialogWidth, 8);
        printCentredWrapped(2, shown.c_str());
        printAt(centreColumn() - 2, centreRow() + 2, " Ok ", TEXT_REVERSE);
        refresh();
        int key = readKey();
        if (isEnterKey(key) || key == keyEscape)
            return;
    }
}

void showInfo(const char* text) {
    std::string shown = boxText(text);
    drawBox(50, 5);
    printCentredWrapped(0, shown.c_str());
    parkCursor();
}

InputResult inputText(const char* prompt, const char* label, std::string& text) {
    std::string typed;
    std::size_t displayStart = 0;
    std::string shownPrompt = boxText(prompt);
    for (;;) {
        drawBox(60, 7);
        printCentredWrapped(1, shownPrompt.c_str());
        int cx = centreColumn();
        int cy = centreRow();
        printAt(cx - 28, cy + 2, label, TEXT_NORMAL);
        std::string field = typed.substr(displayStart) + "_";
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

std::string visibleText(const char* text, std::size_t length) {
    std::string shown;
    shown.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c == 127) {
            shown.push_back('^');
            shown.push_back(c == 127 ? '?' : static_cast<char>(c + 64));
        } else if (c >= 128 && (c < 160 || !std::isprint(c))) {
            /* The terminal library would draw such a byte as two or three
             * cells ("M-x"), pushing the row past its window and onto the
             * next line: one cell, like every other byte. */
            shown.push_back('?');
        } else {
            shown.push_back(static_cast<char>(c));
        }
    }
    return shown;
}

std::string visibleText(const char* text) {
    return text ? visibleText(text, std::strlen(text)) : std::string();
}
