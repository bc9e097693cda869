// One pass of the key loop (a key, the counts and the visible rows, drawn into
// a real ncurses screen over /dev/null) with the cursor at the end of a file
// list. The pass must cost the same at 1,000 and at 1,000,000 files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <curses.h>
#include <string>

#include "browser/bidlist.h"
#include "browser/dialogs.h"
#include "browser/keyloop.h"
#include "browser/screen.h"

namespace {

struct NullTerminal {
    NullTerminal() {
        setenv("COLUMNS", "120", 1);
        setenv("LINES", "40", 1);
        out = std::fopen("/dev/null", "w");
        in = std::fopen("/dev/null", "r");
        screen = newterm("xterm", out, in);
        set_term(screen);
        computeLayout(120, 40);
    }
    ~NullTerminal() {
        endwin();
        delscreen(screen);
        std::fclose(out);
        std::fclose(in);
    }
    FILE* out;
    FILE* in;
    SCREEN* screen;
};

BIDNode* makeBID(long files) {
    BIDNode* bid = newBIDNode("QASBKPA0MITVFG1S");
    std::string name = "/oracle/QAS/sapdata1/" + std::string(50, 'x') + "-";
    for (long i = 0; i < files; ++i) {
        std::string full = name + std::to_string(i) + ".dbf";
        FileNode* file = newFileNode(full.data(), full.size(), "2030-01-01", 10, "12:00:00", 8);
        if (i % 3 == 0)
            file->marked = 1;
        appendFile(bid, file);
    }
    return bid;
}

void BM_KeyLoopPassAtEnd(benchmark::State& state) {
    NullTerminal terminal;
    BIDNode* bid = makeBID(state.range(0));
    BrowserState browser;
    resetBrowserState(browser, bid);
    browser.activeWindow = FILE_WINDOW;
    while (browser.fileCursor < countFiles(bid))
        pageFileDown(browser);
    CursesUi ui(browser);
    for (auto _ : state) {
        dispatchKey(browser, KEY_UP, ui);
        dispatchKey(browser, KEY_DOWN, ui);
        drawPass(browser);
        benchmark::DoNotOptimize(browser.currentFile);
    }
    if (browser.fileCursor != countFiles(bid))
        state.SkipWithError("the cursor left the end of the list");
    state.counters["files"] = static_cast<double>(countFiles(bid));
    freeBIDList(bid);
}

BENCHMARK(BM_KeyLoopPassAtEnd)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
