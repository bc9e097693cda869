// A real ncurses standard screen of a fixed size over /dev/null, and small
// builders of BID and file lists, for drawing tests without a terminal.
#ifndef TESTS_BROWSER_SCREEN_FIXTURE_H
#define TESTS_BROWSER_SCREEN_FIXTURE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <string>

#include "browser/bidlist.h"
#include "browser/screen.h"

class NullScreen {
public:
    // `input`: what the terminal reads, after the keys queued with ungetch;
    // then its end.
    NullScreen(int cols, int rows, const std::string& input = std::string()) {
        setenv("COLUMNS", std::to_string(cols).c_str(), 1);
        setenv("LINES", std::to_string(rows).c_str(), 1);
        mOut = std::fopen("/dev/null", "w");
        if (input.empty()) {
            mIn = std::fopen("/dev/null", "r");
        } else {
            mIn = std::tmpfile();
            std::fwrite(input.data(), 1, input.size(), mIn);
            std::rewind(mIn);
        }
        mScreen = newterm("xterm", mOut, mIn);
        set_term(mScreen);
        computeLayout(cols, rows);
    }
    ~NullScreen() {
        endwin();
        delscreen(mScreen);
        std::fclose(mOut);
        std::fclose(mIn);
    }
    NullScreen(const NullScreen&) = delete;
    NullScreen& operator=(const NullScreen&) = delete;

    bool ok() const { return mScreen != nullptr; }

    // The row as drawn, trailing blanks removed.
    static std::string row(int y) {
        char buffer[1024] = {0};
        mvinnstr(y, 0, buffer, COLS < 1023 ? COLS : 1023);
        std::string text = buffer;
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }
    static std::string cells(int y, int x, int n) {
        char buffer[1024] = {0};
        mvinnstr(y, x, buffer, n);
        return buffer;
    }
    static attr_t attributeAt(int y, int x) { return mvinch(y, x) & A_ATTRIBUTES; }

private:
    FILE* mOut;
    FILE* mIn;
    SCREEN* mScreen;
};

// A BID list of `count` BIDs "BID0000000000001" ... with no files read.
inline BIDNode* makeBIDs(int count) {
    BIDNode* head = nullptr;
    BIDNode** tail = &head;
    for (int i = 1; i <= count; ++i) {
        char text[20];
        std::snprintf(text, sizeof text, "BID%013d", i);
        *tail = newBIDNode(text);
        tail = &(*tail)->next;
    }
    return head;
}

inline void addFiles(BIDNode* bid, int count, const char* prefix = "/oracle/ABC/sapdata1/file") {
    for (int i = 1; i <= count; ++i) {
        std::string name = prefix + std::to_string(i);
        appendFile(bid, newFileNode(name.data(), name.size(), "2030-01-01", 10, "12:00:00", 8));
    }
}

inline void addFile(BIDNode* bid, const std::string& name) {
    appendFile(bid, newFileNode(name.data(), name.size(), "2030-01-01", 10, "12:00:00", 8));
}

#endif
