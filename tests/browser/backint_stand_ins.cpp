/*
 * Defines the program-wide globals and the message, question, screen and exit services that the
 * BACKINT code calls, so that it links into a test binary. Messages, questions and fatal texts are
 * appended to standins::boxes in the order they are shown. askYesNo returns standins::yesNoAnswer,
 * so a test sets the answer first and inspects the boxes afterwards. standins::reset restores the
 * shared globals between cases. The cancel path and the exit path both run backintCleanup before
 * the process ends.
 */
#include "tests/browser/backint_stand_ins.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/app.h"
#include "browser/rnv_int.h"
#include "browser/screen.h"
#include "browser/terminal.h"

const char* const hanaBackintPath = "/opt/quenby/qbx/vkt_hana/hdbbackint";
std::string bannerText;
int applicationType = APPTYPE_OTHER;
bool debugEnabled = false;
char* profilePath = nullptr;
std::string logDirectory;
bool logDirectoryGiven = false;
// No signal handler is installed here, so a test sets pendingSigint itself to drive checkSignals
// into its cancel path.
volatile sig_atomic_t pendingSigint = 0;
volatile sig_atomic_t pendingSigwinch = 0;

namespace standins {
std::vector<std::string> boxes;
int yesNoAnswer = 1;

// profilePath is released with free, so it must hold either a malloc'd string or null.
void reset() {
    boxes.clear();
    yesNoAnswer = 1;
    applicationType = APPTYPE_OTHER;
    debugEnabled = false;
    free(profilePath);
    profilePath = nullptr;
    logDirectory.clear();
    logDirectoryGiven = false;
    pendingSigint = 0;
}
} // namespace standins

// The format goes straight to vfprintf on stderr with no newline added, so each caller supplies
// its own newline.
void debugLine(const char* format, ...) {
    if (!debugEnabled)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
}

// Numbered texts come back as "<number>" plus their inserts, enough to see
// which text was shown with which values.
std::string appMessage(unsigned number, const char*) {
    return "[" + std::to_string(number) + "]";
}
std::string appMessage(unsigned number, const char*, const char* text) {
    return "[" + std::to_string(number) + " " + text + "]";
}
std::string appMessage(unsigned number, const char*, int value) {
    return "[" + std::to_string(number) + " " + std::to_string(value) + "]";
}
// Example: appMessage(3, text, 1, 2) gives "[3 1 2]". The catalog text argument is never read.
std::string appMessage(unsigned number, const char*, int first, int second) {
    return "[" + std::to_string(number) + " " + std::to_string(first) + " " +
           std::to_string(second) + "]";
}

// The cancel of the program, reduced to what the BACKINT side must do.
int checkSignals() {
    // _exit(2) skips atexit handlers and does not flush stdio, which is why stdout is flushed by
    // hand first. A test that reaches this path must run it in a death test.
    if (pendingSigint) {
        backintCleanup();
        fputs("CANCELED\n", stdout);
        fflush(stdout);
        _exit(2);
    }
    return 0;
}

void leaveProgram(int code) {
    backintCleanup();
    exit(code);
}

void fatalError(const char* text) {
    standins::boxes.push_back(text);
    fprintf(stderr, "FATAL %s\n", text);
    leaveProgram(2);
}

void showMessage(const char* text) {
    standins::boxes.push_back(text);
}
int askYesNo(const char* text) {
    standins::boxes.push_back(text);
    return standins::yesNoAnswer;
}
void startCurses() {}
void endCurses() {}
void clearScreen() {}
void updateScreenSize() {}
int setSigwinchHandler(bool) {
    return 0;
}

// Control bytes are shown in caret notation: byte 1 becomes "^A" (1 + 64 = 65), ESC (27) becomes
// "^[" and 127 becomes "^?". Bytes from 128 up are copied unchanged. The form that takes a length
// also shows embedded NUL bytes, as "^@".
std::string visibleText(const char* text, std::size_t length) {
    std::string shown;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c == 127) {
            shown += '^';
            shown += static_cast<char>(c == 127 ? '?' : c + 64);
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}
std::string visibleText(const char* text) {
    return visibleText(text, strlen(text));
}
