// The key table and the request step, driven without a terminal against the
// simulated BACKINT: a scripted Ui answers the questions and records what was
// shown.
#include "browser/keyloop.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "browser/bidlist.h"
#include "browser/dialogs.h"
#include "browser/rnv_int.h"
#include "browser/screen.h"
#include "browser/settings.h"
#include "tests/browser/backint_fixture.h"

namespace {

// Answers from a script; a question or key the script did not expect fails
// the test and gets No or ESC.
class ScriptedUi : public Ui {
public:
    // Each deque is consumed from the front, one entry per call. A test fills it before pressing
    // keys and can check afterwards that it is empty, which shows that every scripted entry was
    // used.
    std::deque<int> answers;
    std::deque<int> keys;
    std::deque<std::string> inputs; // "" for ENTER alone
    std::vector<std::string> asked, messages, infos;
    int redraws = 0, keyBars = 0, formDraws = 0, plainRuns = 0;

    int askYesNo(const std::string& text) override {
        asked.push_back(text);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            // A surplus question is answered No, so the code under test takes its declined path
            // instead of acting.
            return 0;
        }
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void showInfo(const std::string& text) override { infos.push_back(text); }
    InputResult inputText(const char*, const char*, std::string& text) override {
        if (inputs.empty()) {
            ADD_FAILURE() << "unexpected input box";
            return INPUT_ESCAPE;
        }
        text = inputs.front();
        inputs.pop_front();
        // An empty scripted input stands for ENTER alone and is reported as INPUT_EMPTY rather
        // than as text.
        return text.empty() ? INPUT_EMPTY : INPUT_TEXT;
    }
    int readKey() override {
        if (keys.empty()) {
            ADD_FAILURE() << "unexpected key read";
            // An unexpected key read returns 27 (ESC), so a form waiting for keys leaves instead
            // of looping.
            return 27;
        }
        int key = keys.front();
        keys.pop_front();
        return key;
    }
    void redraw() override { ++redraws; }
    void drawKeyBar() override { ++keyBars; }
    void clear() override {}
    void drawRedirectForm(const RedirectForm&) override { ++formDraws; }
    // Runs the work at once on the recording console. plainRuns counts how often the code asked
    // for the plain terminal, as a restore does.
    int onPlainTerminal(const std::function<int(RestoreConsole&)>& run) override {
        ++plainRuns;
        return run(console);
    }

    // The ENTER waits of a run return at once.
    struct Console : RestoreConsole {
        void print(const std::string& text) override { shown += text; }
        void waitForEnter() override {}
        void notice(const std::string&) override {}
        std::string shown;
    } console;

    // True only when nothing was asked, shown, redrawn, drawn or run on the plain terminal. Tests
    // use it to prove that keys were ignored.
    bool untouched() const {
        return asked.empty() && messages.empty() && infos.empty() && redraws == 0 && keyBars == 0 &&
               formDraws == 0 && plainRuns == 0;
    }
};

const char* const LEVEL0 = "QASBKP0000000001";
const char* const ONLINE = "QASBKP0000000002"; // level -1: redirect offered
const char* const EMPTY = "QASBKP0000000003";  // its listing has no file

class KeyLoop : public ::testing::Test {
protected:
    void SetUp() override {
        // The cursor and page moves work on the layout that computeLayout sets for 80x24.
        computeLayout(80, 24);
        // Names inside the scratch directory: a restore never writes elsewhere.
        std::string origin = s.dir + "/oracle/QAS";
        // LEVEL0 gets two files and ONLINE one, all below the scratch directory. EMPTY gets a
        // backup entry with no file, which the re-read test needs.
        s.addBackup(LEVEL0, "1 level0");
        s.addFile(LEVEL0, 1, origin + "/sapdata1/a.dbf", "\t2026-06-30", "a");
        s.addFile(LEVEL0, 2, origin + "/sapdata1/b.dbf", "\t2026-06-30", "b");
        s.addBackup(ONLINE, "2 online");
        s.addFile(ONLINE, 1, origin + "/sapdata2/c.dbf", "\t2026-06-30", "c");
        s.addBackup(EMPTY, "3 full");
        // The list read from the simulated BACKINT is handed to the state. TearDown frees
        // state.bids, not list, because deletes change the state's list.
        getBID(&list);
        resetBrowserState(state, list);
        // infoPopupShown is global, and clearing it keeps one test's information box from carrying
        // into the next.
        infoPopupShown = false;
    }
    void TearDown() override { freeBIDList(state.bids); }

    // Keys in order; the last one's result.
    int press(std::initializer_list<int> keys) {
        int result = KEY_RESULT_NONE;
        // Each key goes through dispatchKey as the loop would pass it, and only the last result is
        // returned.
        for (int key : keys)
            result = dispatchKey(state, key, ui);
        return result;
    }
    BIDNode* bid(const char* text) {
        for (BIDNode* b = state.bids; b; b = b->next)
            if (std::string(b->bid) == text)
                return b;
        return nullptr;
    }
    // Reads every BID's files and marks them.
    void markEverything() {
        for (BIDNode* b = state.bids; b; b = b->next) {
            getFilesForBID(b);
            markAllFiles(b);
        }
        // Selects the current BID again so that the state follows the files just read and marked.
        selectBID(state, state.currentBID);
    }

    backinttest::Scratch s;
    BIDNode* list = nullptr;
    BrowserState state;
    ScriptedUi ui;
};

TEST(KeyTable, KeysAndWindowsToRequests) {
    struct {
        int key;
        int window;
        Request request;
    } cases[] = {
        {'\t', BID_WINDOW, REQ_SWITCH_WINDOW},
        {'\t', FILE_WINDOW, REQ_SWITCH_WINDOW},
        {'\n', FILE_WINDOW, REQ_TOGGLE_MARK},
        {' ', FILE_WINDOW, REQ_TOGGLE_MARK},
        {'\n', BID_WINDOW, REQ_NONE},
        {'C', BID_WINDOW, REQ_REDIRECT_RESTORE},
        {KEY_F(7), FILE_WINDOW, REQ_REDIRECT_RESTORE},
        {'d', BID_WINDOW, REQ_DELETE_BID},
        {KEY_F(8), FILE_WINDOW, REQ_DELETE_FILE},
        {'H', FILE_WINDOW, REQ_BID_WINDOW},
        {KEY_F(6), BID_WINDOW, REQ_INFO},
        {'J', BID_WINDOW, REQ_BID_DOWN},
        {KEY_DOWN, FILE_WINDOW, REQ_FILE_DOWN},
        {'k', FILE_WINDOW, REQ_FILE_UP},
        {KEY_UP, BID_WINDOW, REQ_BID_UP},
        {KEY_RIGHT, BID_WINDOW, REQ_FILE_WINDOW},
        {'M', BID_WINDOW, REQ_MARK_ALL},
        {KEY_F(4), FILE_WINDOW, REQ_UNMARK_ALL},
        {'r', FILE_WINDOW, REQ_RESTORE},
        {KEY_NPAGE, BID_WINDOW, REQ_BID_PAGE_DOWN},
        {KEY_PPAGE, FILE_WINDOW, REQ_FILE_PAGE_UP},
        {KEY_F(10), BID_WINDOW, REQ_EXIT},
        {'X', FILE_WINDOW, REQ_EXIT},
        {'f', BID_WINDOW, REQ_REFRESH},
        {KEY_F(5), FILE_WINDOW, REQ_REFRESH},
        {'z', BID_WINDOW, REQ_NONE},
        {KEY_F(9), FILE_WINDOW, REQ_NONE},
    };
    // ENTER in the BID window, 'z' and F9 have no request, while both letter cases and the
    // function key reach the same request elsewhere.
    for (const auto& c : cases)
        EXPECT_EQ(requestFor(c.key, c.window, false), c.request)
            << "key " << c.key << " window " << c.window;
}

TEST_F(KeyLoop, AnEmptyListHearsOnlyExitAndRefresh) {
    freeBIDList(state.bids);
    resetBrowserState(state, nullptr);
    // The simulated BACKINT's call count is taken before and after, to prove that no call was
    // made.
    std::size_t calls = s.recordedCalls();
    for (int window : {BID_WINDOW, FILE_WINDOW}) {
        // On an empty list every move, mark, delete, restore, redirect and info key gives
        // KEY_RESULT_NONE in both windows.
        for (int key : std::initializer_list<int>{
                 '\t', '\n',     ' ', 'c',      'C',       KEY_F(7), 'd', KEY_F(8),  'h', KEY_LEFT,
                 'i',  KEY_F(6), 'j', KEY_DOWN, 'k',       KEY_UP,   'l', KEY_RIGHT, 'm', KEY_F(3),
                 'u',  KEY_F(4), 'r', KEY_F(2), KEY_NPAGE, KEY_PPAGE}) {
            state.activeWindow = window;
            EXPECT_EQ(dispatchKey(state, key, ui), KEY_RESULT_NONE) << key;
        }
    }
    EXPECT_TRUE(ui.untouched());
    EXPECT_EQ(s.recordedCalls(), calls) << "no BACKINT call";

    struct {
        int key;
        int answer;
        int result;
    } acting[] = {
        {KEY_F(10), 0, KEY_RESULT_NONE}, {'x', 0, KEY_RESULT_NONE},    {'X', 1, KEY_RESULT_EXIT},
        {KEY_F(5), 0, KEY_RESULT_NONE},  {'f', 1, KEY_RESULT_REFRESH}, {'F', 1, KEY_RESULT_REFRESH},
    };
    // Exit and refresh keys ask first and act only on Yes. ui.answers is refilled for each key
    // because each key asks once.
    for (const auto& a : acting) {
        ui.answers = {a.answer};
        EXPECT_EQ(dispatchKey(state, a.key, ui), a.result) << a.key;
    }
    EXPECT_EQ(ui.asked.size(), 6u);
    EXPECT_EQ(ui.asked[0], "Do you really want to leave the program!");
    EXPECT_EQ(ui.asked[3], "Do you really wish to refresh all ID's?");
    // Three of the six answers are No, and each No redraws. Even the Yes answers make no BACKINT
    // call, because dispatchKey only returns KEY_RESULT_REFRESH or KEY_RESULT_EXIT.
    EXPECT_EQ(ui.redraws, 3) << "after each No";
    EXPECT_EQ(s.recordedCalls(), calls);
}

TEST_F(KeyLoop, RedirectedRestoreOnALevel0BIDDoesNothing) {
    markEverything();
    ASSERT_STREQ(state.currentBID->bid, LEVEL0);
    long marked = countMarkedInList(state.bids);
    // On a level-0 BID both redirect keys do nothing in either window: no form, no message, and
    // the marks stay.
    EXPECT_EQ(press({'c', KEY_F(7)}), KEY_RESULT_NONE);
    state.activeWindow = FILE_WINDOW;
    press({'C'});
    EXPECT_TRUE(ui.untouched());
    EXPECT_EQ(countMarkedInList(state.bids), marked);
}

TEST_F(KeyLoop, MarksUnderTwoBIDsRunTheFormOnceAndLeaveNoMark) {
    markEverything();
    press({KEY_DOWN});
    ASSERT_STREQ(state.currentBID->bid, ONLINE);
    ASSERT_GT(countMarkedFiles(bid(LEVEL0)), 0);
    ASSERT_GT(countMarkedFiles(bid(ONLINE)), 0);
    std::size_t calls = s.recordedCalls();
    // ESC as the first key leaves the form after a single draw.
    ui.keys = {27}; // the form is left at once: drawn once
    press({KEY_F(7)});
    EXPECT_EQ(ui.formDraws, 1);
    EXPECT_TRUE(ui.keys.empty());
    // Leaving the form clears the marks under both BIDs, although nothing was restored.
    EXPECT_EQ(countMarkedInList(state.bids), 0);
    EXPECT_EQ(ui.plainRuns, 0) << "nothing restored";
    EXPECT_EQ(s.recordedCalls(), calls);

    // Without any mark the key only says so.
    press({'c'});
    EXPECT_EQ(ui.messages, std::vector<std::string>{"No file(s) marked"});
    // The form is not drawn again when no file is marked.
    EXPECT_EQ(ui.formDraws, 1);
}

TEST_F(KeyLoop, TheFormRunsTheRedirectedRestore) {
    markEverything();
    // Only ONLINE keeps its marks, so a single file is restored.
    unmarkAllFiles(bid(LEVEL0));
    press({KEY_DOWN});
    // The offered OLD SID is the scratch directory's "tmp": erased, QAS typed;
    // NEW SID PRD; directories made.
    ui.keys = {KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE, 'Q', 'A',  'S',
               '\n',          'P',           'R',           'D', '\n', 'y'};
    // A single Yes answers the confirmation, and the restore then runs on the plain terminal.
    ui.answers = {1};
    press({'c'});
    EXPECT_TRUE(ui.keys.empty());
    EXPECT_EQ(ui.asked, std::vector<std::string>{"Redirect Restore file(s)?"});
    EXPECT_EQ(ui.plainRuns, 1);
    EXPECT_EQ(ui.messages.back(), "1 of 1 selected files successfully restored.")
        << ui.console.shown;
    // The file comes back under its original path with the SID component QAS replaced by PRD. The
    // 'y' answer in field 3 let the form create the directories.
    EXPECT_EQ(backinttest::readWhole(s.dir + "/oracle/PRD/sapdata2/c.dbf"), "c");
    EXPECT_EQ(countMarkedInList(state.bids), 0);
}

TEST_F(KeyLoop, DeletingTheLastOfThreeBIDsPutsTheCursorOnTheNewLast) {
    press({KEY_DOWN, KEY_DOWN});
    // bidCursor counts from 1, so 3 is the last of three BIDs.
    ASSERT_EQ(state.bidCursor, 3);
    ASSERT_STREQ(state.currentBID->bid, EMPTY);
    ui.answers = {1};
    press({'d'});
    EXPECT_EQ(ui.asked, std::vector<std::string>{ZELO_MSG(ZELO_ASK_DELETE_BID, EMPTY)});
    EXPECT_EQ(ui.messages, std::vector<std::string>{ZELO_MSG(ZELO_BID_DELETED, EMPTY)});
    EXPECT_EQ(state.bidCount, 2);
    // The cursor moves back to 2 and currentBID to ONLINE, the new last entry.
    EXPECT_EQ(state.bidCursor, 2);
    EXPECT_EQ(state.currentBID, bid(ONLINE));
    EXPECT_EQ(bid(EMPTY), nullptr);
    // The deleted BID's info file in the simulated store now reads back empty.
    EXPECT_EQ(backinttest::readWhole(s.store + "/" + EMPTY + "/info"), "") << "deleted";
}

// The key loop owns the information box's switch: a delete keeps it on while
// a BID is left, and the last BID's delete turns it off.
TEST_F(KeyLoop, TheInformationBoxGoesOffWithTheLastBID) {
    press({'i'});
    ASSERT_TRUE(infoPopupShown);
    // F8 in the BID window deletes the current BID. Each round answers Yes once, and the count
    // drops from 3 to 0.
    for (int left = 2; left >= 0; --left) {
        ui.answers = {1};
        press({KEY_F(8)});
        ASSERT_EQ(state.bidCount, left);
        EXPECT_EQ(infoPopupShown, left > 0) << left << " BIDs left";
    }
    EXPECT_EQ(requestFor('i', BID_WINDOW, true), REQ_NONE) << "nothing turns it on again";
}

TEST_F(KeyLoop, ADeclinedOrFailedDeleteKeepsTheBID) {
    press({KEY_DOWN});
    BIDNode* current = state.currentBID;
    std::size_t calls = s.recordedCalls();
    struct {
        const char* name;
        const char* profile;
        int answer;
        std::size_t callsAfter;
        std::vector<std::string> messages;
    } cases[] = {
        {"declined", "", 0, 0, {}},
        {"failed",
         "SIM_FAIL_FUNCTION delete\nSIM_EXIT 4\n",
         1,
         1,
         {ZELO_MSG(ZELO_DELETE_FAILED, ONLINE)}},
    };
    for (const auto& c : cases) {
        // The declined case writes an empty profile, and the failed case makes the simulated
        // delete exit with 4. The failed case makes one BACKINT call and shows a message but keeps
        // the BID.
        s.writeProfile(c.profile);
        ui.messages.clear();
        ui.answers = {c.answer};
        press({KEY_F(8)});
        EXPECT_EQ(ui.messages, c.messages) << c.name;
        EXPECT_EQ(s.recordedCalls(), calls + c.callsAfter) << c.name;
        EXPECT_EQ(state.bidCount, 3) << c.name;
        EXPECT_EQ(state.bidCursor, 2) << c.name;
        // In both cases the cursor stays on 2 and the current BID on ONLINE.
        EXPECT_EQ(state.currentBID, current) << c.name;
    }
}

TEST_F(KeyLoop, EnteringABIDWhoseReadGaveNoFileAsksAgain) {
    struct {
        const char* bid;
        int moves;
        std::size_t readsForThreeEntries;
    } cases[] = {
        {EMPTY, 2, 3}, // every entry reads again
        {LEVEL0, 0, 1},
    };
    for (const auto& c : cases) {
        // Puts the cursor back on the first BID before each case so that the moves reach the
        // intended BID.
        resetBrowserState(state, state.bids);
        for (int i = 0; i < c.moves; ++i)
            press({KEY_DOWN});
        ASSERT_STREQ(state.currentBID->bid, c.bid);
        std::size_t calls = s.recordedCalls();
        press({'\t'});
        EXPECT_EQ(state.activeWindow, FILE_WINDOW);
        press({'h', KEY_RIGHT, KEY_LEFT, 'l'});
        // TAB, KEY_RIGHT and 'l' make three entries into the file window. EMPTY reads its files on
        // each entry (3 calls), while LEVEL0 reads once and keeps its list.
        EXPECT_EQ(s.recordedCalls() - calls, c.readsForThreeEntries) << c.bid;
        // currentFile follows the head of the file list, which is null for EMPTY.
        EXPECT_EQ(state.currentFile, state.currentBID->files) << c.bid;
    }
    // The first information text shown while reading is the query notice.
    EXPECT_EQ(ui.infos.front(), ZELO_MSG(ZELO_QUERY));
}

TEST_F(KeyLoop, MarksAndRestoreOfTheMarkedFiles) {
    press({'\t'});
    ASSERT_EQ(countFiles(state.currentBID), 2);
    press({'\n'});
    EXPECT_EQ(countMarkedFiles(state.currentBID), 1);
    EXPECT_EQ(state.fileCursor, 2) << "ENTER marks and moves down";
    // F3 marks both files, 'u' unmarks all, and space marks the file under the cursor again,
    // leaving one mark.
    press({KEY_F(3)});
    EXPECT_EQ(countMarkedFiles(state.currentBID), 2);
    press({'u', ' '});
    EXPECT_EQ(countMarkedFiles(state.currentBID), 1);

    std::string target = s.dir + "/target";
    // The target directory must exist beforehand. The scripted input box returns its path.
    mkdir(target.c_str(), 0700);
    ui.inputs = {target};
    ui.answers = {1};
    press({KEY_F(2)});
    EXPECT_EQ(ui.asked, std::vector<std::string>{ZELO_MSG(ZELO_ASK_RESTORE, 1)});
    EXPECT_EQ(ui.messages, std::vector<std::string>{ZELO_MSG(ZELO_NUM_RESTORED, 1, 1)});
    // Only the marked b.dbf is restored, under its base name in the target.
    EXPECT_EQ(backinttest::readWhole(target + "/b.dbf"), "b");
    EXPECT_EQ(countMarkedInList(state.bids), 0);

    // Nothing marked: said, nothing asked.
    press({'r'});
    // With nothing marked, 'r' shows only the message, and the question count stays at 1.
    EXPECT_EQ(ui.messages.back(), "No files marked!");
    EXPECT_EQ(ui.asked.size(), 1u);
}

} // namespace
