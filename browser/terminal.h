/* Terminal primitives on the standard screen and the dialog boxes built from
 * them: message, yes/no question, information and one-line input. */
#ifndef BROWSER_TERMINAL_H
#define BROWSER_TERMINAL_H

#include <cstddef>
#include <string>
#include <vector>

enum TextAttribute { TEXT_NORMAL = 0, TEXT_REVERSE = 1, TEXT_BOLD = 2 };

/* Key codes that the program compares without including the terminal
 * library's header. */
extern const int keyEnter;         /* line feed */
extern const int keyEscape;        /* 27 */
extern const int keyTab;           /* 9 */
extern const int keyBackspaceChar; /* 8 */

/* Width of the box drawn last; message boxes and the wrapping reuse it. */
extern int dialogWidth;

void startCurses();
void endCurses();
/* True between startCurses and endCurses. */
bool cursesActive();
void clearScreen();
void refreshScreen();

/* Writes text at (column, row) with the attribute; rows and columns beyond the
 * terminal write nothing, and text that would pass the last column is cut. The
 * text is written as it stands: pass outside text through visibleText. */
void printAt(int column, int row, const char* text, int attribute);
void parkCursor();

/* One key (function keys as the terminal library's codes). A window-size
 * change is handled at this safe point and the read goes on; SIGINT cancels.
 * End of input on the terminal ends the program with exit code 2. */
int readKey();

[[noreturn]] void fatalError(const char* text);
inline void fatalError(const std::string& text) {
    fatalError(text.c_str());
}

void drawBox(int width, int height);
void drawYesNoButtons(int yesSelected);
void printCentred(int rowOffset, const char* text);
void printCentredWrapped(int rowOffset, const char* text);
/* The rows that printCentredWrapped writes for a box of the given width. */
std::vector<std::string> wrapForBox(const char* text, int boxWidth);

/* 1 yes, 0 no. */
int askYesNo(const char* text);
void showMessage(const char* text);
inline void showMessage(const std::string& text) {
    showMessage(text.c_str());
}
inline int askYesNo(const std::string& text) {
    return askYesNo(text.c_str());
}
void showInfo(const char* text);
inline void showInfo(const std::string& text) {
    showInfo(text.c_str());
}

enum InputResult { INPUT_TEXT = 0, INPUT_EMPTY = 1, INPUT_ESCAPE = 2 };
/* The input box; the typed text goes into `text` when INPUT_TEXT. */
InputResult inputText(const char* prompt, const char* label, std::string& text);

char nextSpinnerChar();

/* Text fit for drawing: control characters (0-31 and 127) shown as ^X, so a
 * name from the backup server cannot send sequences to the terminal, and a
 * byte from 128 up that the locale cannot print as one character shown as
 * "?", so every byte takes one cell. The raw bytes stay in the lists and in
 * every request. */
std::string visibleText(const char* text);
std::string visibleText(const char* text, std::size_t length);

#endif
