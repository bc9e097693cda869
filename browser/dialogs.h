// The conversations of the key loop: reading the BID list, the information
// box, delete, restore of the marked files, the redirected-restore form and
// the whole-backup restore.
//
// A conversation asks and draws through a Ui: the program's (CursesUi) uses
// the terminal's boxes and the screen; the tests of the key loop answer from
// a script, so every conversation also runs without a terminal.
#ifndef BROWSER_DIALOGS_H
#define BROWSER_DIALOGS_H

#include <functional>
#include <string>
#include <vector>

#include "browser/terminal.h"

struct BIDNode;
struct FileNode;
struct BrowserState;
struct RedirectForm;
class RestoreConsole;

class Ui {
public:
    virtual ~Ui() = default;
    virtual int askYesNo(const std::string& text) = 0;
    virtual void showMessage(const std::string& text) = 0;
    virtual void showInfo(const std::string& text) = 0;
    virtual InputResult inputText(const char* prompt, const char* label, std::string& text) = 0;
    virtual int readKey() = 0;
    // The frame and the key bar for the key loop's current BID (redrawScreen);
    // the key bar alone; a cleared screen.
    virtual void redraw() = 0;
    virtual void drawKeyBar() = 0;
    virtual void clear() = 0;
    virtual void drawRedirectForm(const RedirectForm& form) = 0;
    // Runs a restore on the plain terminal, then returns to full-screen mode:
    // the run's result.
    virtual int onPlainTerminal(const std::function<int(RestoreConsole&)>& run) = 0;
};

// The program's Ui: the terminal's boxes, the screen of the key loop's state.
class CursesUi : public Ui {
public:
    explicit CursesUi(const BrowserState& state) : mState(state) {}
    int askYesNo(const std::string& text) override;
    void showMessage(const std::string& text) override;
    void showInfo(const std::string& text) override;
    InputResult inputText(const char* prompt, const char* label, std::string& text) override;
    int readKey() override;
    void redraw() override;
    void drawKeyBar() override;
    void clear() override;
    void drawRedirectForm(const RedirectForm& form) override;
    int onPlainTerminal(const std::function<int(RestoreConsole&)>& run) override;

private:
    const BrowserState& mState;
};

// Reads the BID list (fatal failures end the program) and draws its window.
BIDNode* readBIDs();
void showInfoPopup(int activeWindow, const BIDNode* bid, const FileNode* file);
// 0 when the user declined, 1 when the delete was tried (the node is freed
// and unlinked from *head only when the delete succeeded).
int deleteBIDDialog(Ui& ui, BIDNode** head, BIDNode* bid);
void restoreMarkedFiles(Ui& ui, BIDNode* list);
void redirectRestoreDialog(Ui& ui, BIDNode* list);
// The whole-backup restore of one BID, with its question (no caller in the
// program).
void restoreQVD(Ui& ui, const char* bid);

// The redirected-restore form, apart from its drawing, so that its rules are
// tested without a terminal.
struct RedirectForm {
    std::string lastName; // name of the last marked file
    char oldSID[4] = {0, 0, 0, 0};
    int oldPos = 0;
    char newSID[4] = {0, 0, 0, 0};
    int newPos = 0;
    char answer = '_';
    int field = 1;
    bool newShown = false;
};

// Fills the OLD SID from the first "/" + three alphanumerics + "/" of the
// name; when there is none the field starts empty at position 0.
void initRedirectForm(RedirectForm& form, const char* lastName);

enum FormStep {
    FORM_CONTINUE = 0, // keep reading keys
    FORM_CANCEL = 1,   // ESC: nothing restored
    FORM_MESSAGE = 2,  // show *message, then keep reading keys
    FORM_DECIDED = 3   // answer is Y or N: ask, then run or end
};
// One key of the form; *message is set for FORM_MESSAGE.
FormStep redirectFormKey(RedirectForm& form, int key, const char** message);
// Field text as shown: the typed characters, "_" at the input position.
std::string formFieldText(const char* sid, int position);
// Draws the form on the screen.
void drawRedirectForm(const RedirectForm& form);

// Marked files of all BIDs in list order, with their BIDs.
void collectMarkedFiles(BIDNode* list, std::vector<const char*>& names,
                        std::vector<BIDNode*>& bids);

#endif
