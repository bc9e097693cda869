/*
 * Carries out the key loop's conversations, each of which asks and draws through a Ui, so the same
 * code runs on the terminal (CursesUi forwards to the screen functions) or against a script.
 * Restores leave full-screen mode through onPlainTerminal, which turns the resize handler off
 * around the run and reads the screen size again before turning it back on. The redirected-restore
 * form is split into its state (RedirectForm), a key step (redirectFormKey) that tells the caller
 * what to do next, and its drawing. redirectRestoreDialog loops through draw, read key and step
 * until the form is cancelled or decided.
 */
#include "browser/dialogs.h"

#include <curses.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "browser/biddate.h"
#include "browser/bidlist.h"
#include "browser/rnv_int.h"
#include "browser/screen.h"
#include "browser/settings.h"
#include "browser/signals.h"

namespace {

// 8 is Ctrl-H and 127 is DEL; terminals send either one for the backspace key, besides curses' own
// KEY_BACKSPACE.
bool isBackspace(int key) {
    return key == 8 || key == KEY_BACKSPACE || key == 127;
}
bool isEnter(int key) {
    return key == '\n' || key == '\r' || key == KEY_ENTER;
}

// Keeps the name when it fits the box less 4 columns; otherwise keeps the first and last
// boxWidth/2-3 characters around "...". Example: for a box of 40 and a name of 50 characters, keep
// is 17 and the result is 37 characters.
std::string shortenedName(const std::string& name, int boxWidth) {
    if (static_cast<int>(name.size()) <= boxWidth - 4)
        return name;
    // Not below 0: on a terminal a few columns wide the box is tiny.
    std::size_t keep = static_cast<std::size_t>(boxWidth / 2 - 3 > 0 ? boxWidth / 2 - 3 : 0);
    return name.substr(0, keep) + "..." + name.substr(name.size() - keep);
}

// The plain terminal of the program's restores: its notice is a box, for
// which full-screen mode is started and ended again.
class ProgramConsole : public RestoreConsole {
public:
    // The FullScreen guard exists only for the box: full-screen mode starts before showMessage and
    // ends when the guard leaves scope, which returns to the plain terminal the restore writes to.
    void notice(const std::string& text) override {
        FullScreen box;
        ::showMessage(text);
    }
};

} // namespace

// Positions are relative to the screen's centre and third. The NEW SID value appears only once the
// old SID has been accepted (newShown), and the Y/N answer only while field 3 is active.
void drawRedirectForm(const RedirectForm& form) {
    int cx = screenWidth / 2;
    int cy = screenHeight / 2;
    drawBox(60, 20);
    printAt(cx - 20, screenHeight / 3 + 2, "Please enter the following information", TEXT_NORMAL);
    printAt(cx - 26, cy, "OLD SID:", TEXT_NORMAL);
    printAt(cx - 16, cy, visibleText(formFieldText(form.oldSID, form.oldPos).c_str()).c_str(),
            TEXT_NORMAL);
    printAt(cx - 26, cy + 1, "NEW SID:", TEXT_NORMAL);
    printAt(cx - 26, cy + 3, "Create directories if they don't exist? Y/N", TEXT_NORMAL);
    if (form.newShown)
        printAt(cx - 16, cy + 1,
                visibleText(formFieldText(form.newSID, form.newPos).c_str()).c_str(), TEXT_NORMAL);
    if (form.field == 3) {
        // A one-character string for printAt; the answer stays '_' until a key is typed.
        char answer[2] = {form.answer, 0};
        printAt(screenWidth - 22, cy + 3, visibleText(answer).c_str(), TEXT_NORMAL);
    }
    refreshScreen();
}

// Each CursesUi method forwards to the global function of the same name; the :: prefix keeps the
// member from calling itself.
int CursesUi::askYesNo(const std::string& text) {
    return ::askYesNo(text);
}
void CursesUi::showMessage(const std::string& text) {
    ::showMessage(text);
}
void CursesUi::showInfo(const std::string& text) {
    ::showInfo(text);
}
InputResult CursesUi::inputText(const char* prompt, const char* label, std::string& text) {
    return ::inputText(prompt, label, text);
}
int CursesUi::readKey() {
    return ::readKey();
}
void CursesUi::redraw() {
    // mState refers to the key loop's live state, so the redraw follows the BID that is current at
    // that moment.
    redrawScreen(mState.currentBID);
}
void CursesUi::drawKeyBar() {
    ::drawKeyBar(mState.currentBID);
}
void CursesUi::clear() {
    clearScreen();
}
void CursesUi::drawRedirectForm(const RedirectForm& form) {
    ::drawRedirectForm(form);
}

// Either handler switch failing ends the program through fatalError.
int CursesUi::onPlainTerminal(const std::function<int(RestoreConsole&)>& run) {
    // No redraw may interfere with the run's output.
    if (setSigwinchHandler(false) != 0)
        fatalError(ZELO_MSG(ZELO_SIGW_HANDLER_NOT_INSTALLED));
    int result;
    {
        // PlainTerminal leaves full-screen mode for this block only, so the screen size is read
        // again after full-screen mode has returned and before redraws can come back.
        PlainTerminal plain;
        ProgramConsole console;
        result = run(console);
    }
    updateScreenSize();
    if (setSigwinchHandler(true) != 0)
        fatalError(ZELO_MSG(ZELO_SIGW_HANDLER_NOT_INSTALLED));
    return result;
}

// getBID fills the list. A throwaway BrowserState is used only to draw the BID window before the
// key loop sets up its own; an empty list draws nothing and is returned as none.
BIDNode* readBIDs() {
    showInfo("Reading ID's from server ...");
    BIDNode* list = nullptr;
    getBID(&list);
    if (list != nullptr) {
        BrowserState shown;
        resetBrowserState(shown, list);
        drawBIDList(shown, false);
    }
    return list;
}

// In the BID window the box shows the BID, its sequence (with the level when known, hence the
// wider box) and the date decoded from the BID text. In the file window it shows the BID, the
// current file's name shortened to the box, and its expiry.
void showInfoPopup(int activeWindow, const BIDNode* bid, const FileNode* file) {
    if (bid == nullptr)
        return;
    std::string bidText = visibleText(bid->bid);
    char line[96];
    if (activeWindow == BID_WINDOW) {
        drawBox(bid->level == -1 ? 36 : 50, 7);
        printCentredWrapped(1, bidText.c_str());
        if (bid->level == -1)
            std::snprintf(line, sizeof line, "Sequence Number: %i",
                          static_cast<int>(bid->sequence));
        else
            std::snprintf(line, sizeof line, "Sequence Number: %i  incremental level: %i",
                          static_cast<int>(bid->sequence), static_cast<int>(bid->level));
        printCentredWrapped(0, line);
        char date[BID_DATE_TEXT_SIZE] = "";
        decodeBIDDate(bid->bid, date);
        printCentredWrapped(-1, (std::string("Date: ") + date).c_str());
    } else {
        // Two thirds of the terminal's columns; shortenedName also fits the name to this width.
        int width = COLS * 2 / 3;
        drawBox(width, 7);
        printCentredWrapped(1, bidText.c_str());
        if (file != nullptr) {
            printCentred(0, shortenedName(visibleText(file->name), width).c_str());
            std::string expires =
                std::string("Expires: ") + file->expiryDate + " " + file->expiryTime;
            printCentredWrapped(-1, visibleText(expires.c_str()).c_str());
        }
    }
    refreshScreen();
}

// The BID text is copied first because removeBID frees the node; the copy then serves the
// question, the server delete and the unlinking. The node is unlinked only when deleteBID does not
// return a negative result.
int deleteBIDDialog(Ui& ui, BIDNode** head, BIDNode* bid) {
    if (bid == nullptr)
        return 0;
    std::string bidText = bid->bid;
    if (!ui.askYesNo(ZELO_MSG(ZELO_ASK_DELETE_BID, bidText.c_str())))
        return 0;
    ui.showInfo(ZELO_MSG(ZELO_DELETING));
    if (deleteBID(bidText.c_str()) < 0) {
        ui.showMessage(ZELO_MSG(ZELO_DELETE_FAILED, bidText.c_str()));
    } else {
        ui.showMessage(ZELO_MSG(ZELO_BID_DELETED, bidText.c_str()));
        removeBID(head, bidText.c_str());
    }
    return 1;
}

// The counts come from the kept marked counts, so nothing is walked before the question. Escape, a
// missing directory or a "no" each end with a redraw and nothing restored.
void restoreMarkedFiles(Ui& ui, BIDNode* list) {
    long marked = countMarkedInList(list);
    if (marked == 0) {
        ui.showMessage("No files marked!");
        ui.redraw();
        return;
    }
    std::string target;
    switch (ui.inputText("Please enter the targetdirectory or press ENTER for default!",
                         "Targetdirectory:", target)) {
    case INPUT_ESCAPE:
        ui.redraw();
        return;
    case INPUT_EMPTY:
        // One blank: the place the executable chooses, normally where the
        // file was saved from.
        target = " ";
        break;
    case INPUT_TEXT:
        // A typed target must pass isRestoreTargetDirectory; otherwise no restore runs.
        if (!isRestoreTargetDirectory(target.c_str())) {
            ui.showMessage(ZELO_MSG(ZELO_DIR_MISSING));
            ui.redraw();
            return;
        }
        break;
    }
    if (!ui.askYesNo(ZELO_MSG(ZELO_ASK_RESTORE, static_cast<int>(marked)))) {
        ui.redraw();
        return;
    }
    // The lambda captures list and target by reference; it runs inside onPlainTerminal before that
    // call returns, so both are still alive.
    int restored = ui.onPlainTerminal(
        [&](RestoreConsole& console) { return restoreFilesForBID(list, target.c_str(), console); });
    // A negative result from the restore is shown as 0 restored.
    ui.showMessage(
        ZELO_MSG(ZELO_NUM_RESTORED, restored < 0 ? 0 : restored, static_cast<int>(marked)));
    ui.redraw();
}

// A null bid is passed on as empty text, both in the question and to restoreWholeBackup. The
// restore's result is not used and no redraw follows.
void restoreQVD(Ui& ui, const char* bid) {
    if (!ui.askYesNo(ZELO_MSG(ZELO_ASK_RESTORE_QVD, bid ? bid : "")))
        return;
    ui.onPlainTerminal(
        [&](RestoreConsole& console) { return restoreWholeBackup(bid ? bid : "", console); });
}

// Both vectors are cleared first and stay parallel, so names[i] belongs to bids[i]. BIDs whose
// kept marked count is 0 are skipped without walking their files. The names point into the file
// nodes and are valid only while those nodes live.
void collectMarkedFiles(BIDNode* list, std::vector<const char*>& names,
                        std::vector<BIDNode*>& bids) {
    names.clear();
    bids.clear();
    for (BIDNode* bid = list; bid; bid = bid->next) {
        if (countMarkedFiles(bid) == 0)
            continue;
        for (FileNode* file = bid->files; file; file = file->next) {
            if (file->marked) {
                names.push_back(file->name);
                bids.push_back(bid);
            }
        }
    }
}

// Resetting to RedirectForm() also returns field to 1 and clears both SIDs. The bound i+4 < size
// keeps name[i+4] inside the text. Example: in "/home/AB1/x" the match is at i=5, so oldSID
// becomes "AB1" at position 3 and Enter can accept it at once.
void initRedirectForm(RedirectForm& form, const char* lastName) {
    form = RedirectForm();
    form.lastName = lastName ? lastName : "";
    const std::string& name = form.lastName;
    for (std::size_t i = 0; i + 4 < name.size(); ++i) {
        if (name[i] == '/' && std::isalnum(static_cast<unsigned char>(name[i + 1])) &&
            std::isalnum(static_cast<unsigned char>(name[i + 2])) &&
            std::isalnum(static_cast<unsigned char>(name[i + 3])) && name[i + 4] == '/') {
            std::memcpy(form.oldSID, name.data() + i + 1, 3);
            form.oldPos = 3;
            return;
        }
    }
    // No default: an empty field at position 0, so typing works at once.
    form.oldPos = 0;
}

// The position is clamped to 0..3, and below 3 an underscore marks the input point. Example: "AB"
// at position 2 gives "AB_", while a full field at 3 gives "ABC" with no underscore.
std::string formFieldText(const char* sid, int position) {
    std::string text(sid, static_cast<std::size_t>(position < 0 ? 0 : position > 3 ? 3 : position));
    if (position < 3)
        text.push_back('_');
    return text;
}

// Field 1 is the old SID, 2 the new SID and 3 the Y/N answer; ESC (27) cancels in any field.
FormStep redirectFormKey(RedirectForm& form, int key, const char** message) {
    *message = nullptr;
    if (key == 27)
        return FORM_CANCEL;
    // Any printable key replaces the answer. Any answer other than Y or N, including the '_' left
    // when a non-printable key arrives, is reset with a message.
    if (form.field == 3) {
        if (key >= 32 && key <= 255)
            form.answer = static_cast<char>(key);
        if (form.answer == 'Y' || form.answer == 'y' || form.answer == 'N' || form.answer == 'n')
            return FORM_DECIDED;
        *message = "Please enter Y or N for directory, Please reenter the information";
        form.answer = '_';
        return FORM_MESSAGE;
    }
    char* sid = form.field == 1 ? form.oldSID : form.newSID;
    int& position = form.field == 1 ? form.oldPos : form.newPos;
    // Backspace steps back and clears the character there; at position 0 it clears the first
    // character.
    if (isBackspace(key)) {
        if (position > 0)
            --position;
        sid[position] = 0;
        return FORM_CONTINUE;
    }
    if (isEnter(key)) {
        if (form.field == 1) {
            // An empty or partial SID would match every name.
            if (position < 3 || std::strlen(form.oldSID) < 3)
                return FORM_CONTINUE;
            // The old SID must occur somewhere in the last marked file's name before the NEW SID
            // field opens.
            if (form.lastName.find(std::string(form.oldSID, 3)) != std::string::npos) {
                form.field = 2;
                form.newShown = true;
                return FORM_CONTINUE;
            }
            *message = "No such SID found in filename, try again";
            std::memset(form.oldSID, 0, sizeof form.oldSID);
            form.oldPos = 0;
            return FORM_MESSAGE;
        }
        // The new SID must be exactly three digits or capital letters; on failure the field is
        // cleared and the answer reset.
        bool valid = position == 3 && std::strlen(form.newSID) == 3;
        for (int i = 0; valid && i < 3; ++i) {
            unsigned char c = static_cast<unsigned char>(form.newSID[i]);
            valid = std::isdigit(c) || (c >= 'A' && c <= 'Z');
        }
        if (valid) {
            form.field = 3;
            form.answer = '_';
            return FORM_CONTINUE;
        }
        *message = "Please enter only 3 capital letters or numeric values for the SID";
        std::memset(form.newSID, 0, sizeof form.newSID);
        form.newPos = 0;
        form.answer = '_';
        return FORM_MESSAGE;
    }
    // Printable keys fill the field up to three characters and later ones are ignored; the byte
    // after the last one typed is kept NUL.
    if (key >= 32 && key <= 255 && position < 3) {
        sid[position++] = static_cast<char>(key);
        sid[position] = 0;
    }
    return FORM_CONTINUE;
}

// The old SID is guessed from the last collected name. KEY_RESIZE only leads to another draw, and
// a message leaves the form where redirectFormKey put it. Once decided, a "no" restores nothing; a
// "yes" runs runclone over every collected name and its owning BID.
void redirectRestoreDialog(Ui& ui, BIDNode* list) {
    std::vector<const char*> names;
    std::vector<BIDNode*> owners;
    collectMarkedFiles(list, names, owners);
    if (names.empty()) {
        ui.showMessage("No file(s) marked");
        ui.redraw();
        return;
    }
    RedirectForm form;
    initRedirectForm(form, names.back());
    for (;;) {
        ui.drawRedirectForm(form);
        int key = ui.readKey();
        if (key == KEY_RESIZE)
            continue;
        const char* message = nullptr;
        switch (redirectFormKey(form, key, &message)) {
        case FORM_CONTINUE:
            break;
        case FORM_CANCEL:
            ui.redraw();
            return;
        case FORM_MESSAGE:
            ui.showMessage(message);
            break;
        case FORM_DECIDED: {
            if (!ui.askYesNo("Redirect Restore file(s)?")) {
                ui.redraw();
                return;
            }
            bool createDirs = form.answer == 'Y' || form.answer == 'y';
            // A copy as pointers to const, the element type runclone takes.
            std::vector<const BIDNode*> bids(owners.begin(), owners.end());
            int restored = ui.onPlainTerminal([&](RestoreConsole& console) {
                return runclone(form.oldSID, form.newSID, createDirs, names.data(), bids.data(),
                                names.size(), console);
            });
            ui.redraw();
            ui.clear();
            char text[96];
            std::snprintf(text, sizeof text, "%d of %d selected files successfully restored.",
                          restored, static_cast<int>(names.size()));
            ui.showMessage(text);
            ui.redraw();
            return;
        }
        }
    }
}
