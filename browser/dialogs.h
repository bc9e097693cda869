/* The conversations of the key loop: reading the BID list, the information
 * box, delete, restore of the marked files and the redirected-restore form. */
#ifndef BROWSER_DIALOGS_H
#define BROWSER_DIALOGS_H

#include <string>
#include <vector>

struct BIDNode;
struct FileNode;

BIDNode* readBIDs();
void showInfoPopup(int activeWindow, const BIDNode* bid, const FileNode* file);
/* 0 when the user declined, 1 when the delete was tried (the node is freed
 * and unlinked from *head only when the delete succeeded). */
int deleteBIDDialog(BIDNode** head, BIDNode* bid);
void restoreMarkedFiles(BIDNode* list);
void redirectRestoreDialog(BIDNode* list);

/* The redirected-restore form, apart from its drawing, so that its rules are
 * tested without a terminal. */
struct RedirectForm {
    std::string lastName; /* name of the last marked file */
    char oldSID[4] = {0, 0, 0, 0};
    int oldPos = 0;
    char newSID[4] = {0, 0, 0, 0};
    int newPos = 0;
    char answer = '_';
    int field = 1;
    bool newShown = false;
};

/* Fills the OLD SID from the first "/" + three alphanumerics + "/" of the
 * name; when there is none the field starts empty at position 0. */
void initRedirectForm(RedirectForm& form, const char* lastName);

enum FormStep {
    FORM_CONTINUE = 0, /* keep reading keys */
    FORM_CANCEL = 1,   /* ESC: nothing restored */
    FORM_MESSAGE = 2,  /* show *message, then keep reading keys */
    FORM_DECIDED = 3   /* answer is Y or N: ask, then run or end */
};
/* One key of the form; *message is set for FORM_MESSAGE. */
FormStep redirectFormKey(RedirectForm& form, int key, const char** message);
/* Field text as shown: the typed characters, "_" at the input position. */
std::string formFieldText(const char* sid, int position);

/* Marked files of all BIDs in list order, with their BIDs. */
void collectMarkedFiles(BIDNode* list, std::vector<const char*>& names,
                        std::vector<BIDNode*>& bids);

#endif
