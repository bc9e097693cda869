// Terminal primitives on the standard screen and the dialog boxes built from
// them: message, yes/no question, information and one-line input. Boxes are
// centred in the area the screen layout gives (setScreenArea); everything
// else comes from the terminal library.
#ifndef BROWSER_TERMINAL_H
#define BROWSER_TERMINAL_H

#include <cstddef>
#include <string>
#include <vector>

enum TextAttribute { TEXT_NORMAL = 0, TEXT_REVERSE = 1, TEXT_BOLD = 2 };

// Key codes that the program compares without including the terminal
// library's header.
extern const int keyEnter;         // line feed
extern const int keyEscape;        // 27
extern const int keyTab;           // 9
extern const int keyBackspaceChar; // 8

// Width of the box drawn last; message boxes and the wrapping reuse it.
extern int dialogWidth;

// Full-screen mode for the lifetime of the object: the program's terminal
// session. On every way out (also when the program ends by ProgramExit or an
// exception) the screen is cleared and the terminal restored.
class FullScreen {
public:
    // Starts full-screen mode; a terminal that cannot be started ends the
    // program (ProgramExit 2).
    FullScreen();
    ~FullScreen();
    FullScreen(const FullScreen&) = delete;
    FullScreen& operator=(const FullScreen&) = delete;
};

// The plain terminal for the lifetime of the object (a restore's output):
// the screen is cleared and full-screen mode ended; full-screen mode comes
// back at the end, unless the program is ending.
class PlainTerminal {
public:
    PlainTerminal();
    ~PlainTerminal();
    PlainTerminal(const PlainTerminal&) = delete;
    PlainTerminal& operator=(const PlainTerminal&) = delete;

private:
    int mUnwinding;
};

// True while full-screen mode is on.
bool cursesActive();
// Ends and restarts full-screen mode (a redraw from scratch).
void restartFullScreen();
void clearScreen();
void refreshScreen();

// The area the boxes are centred in (the layout's screen size).
void setScreenArea(int width, int height);

// Writes text at (column, row) with the attribute; rows and columns beyond the
// terminal write nothing, and text that would pass the last column is cut. The
// text is written as it stands: pass outside text through visibleText.
void printAt(int column, int row, const char* text, int attribute);
void parkCursor();

// Called at the key read when the terminal's size changed, before the read
// returns KEY_RESIZE; the screen layout installs it.
void setResizeHandler(void (*handler)());
// One key (function keys as the terminal library's codes). The key read is a
// safe point: a cancel ends the program there, and a size change returns
// KEY_RESIZE after the resize handler ran. End of input on the terminal ends
// the program (ProgramExit 2).
int readKey();

// The box of a fatal failure: shown (full-screen mode started for it when it
// is off) until ENTER or ESC.
void showFatalBox(const std::string& text);
// The box, then the end of the program with exit code 2 (ProgramExit).
[[noreturn]] void fatalError(const std::string& text);

void drawBox(int width, int height);
void drawYesNoButtons(int yesSelected);
void printCentred(int rowOffset, const char* text);
void printCentredWrapped(int rowOffset, const char* text);
// The rows that printCentredWrapped writes for a box of the given width.
std::vector<std::string> wrapForBox(const char* text, int boxWidth);

// 1 yes, 0 no.
int askYesNo(const std::string& text);
void showMessage(const std::string& text);
void showInfo(const std::string& text);

enum InputResult { INPUT_TEXT = 0, INPUT_EMPTY = 1, INPUT_ESCAPE = 2 };
// The input box; the typed text goes into `text` when INPUT_TEXT.
InputResult inputText(const char* prompt, const char* label, std::string& text);

char nextSpinnerChar();

#endif
