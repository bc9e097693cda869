// The redirected-restore form's rules, without a terminal.
#include <gtest/gtest.h>

#include <curses.h>

#include "browser/dialogs.h"
#include "browser/terminal.h"
#include "screen_fixture.h"

namespace {

// Each case checks where the default OLD SID comes from. It is a three-character path component
// followed by "/", and the cursor is placed after it. Without one the field is empty at position
// 0. Every case starts in field 1 with an empty NEW SID.
TEST(RedirectForm, DefaultOldSID) {
    struct {
        const char* name;
        const char* expectedSID;
        int position;
    } cases[] = {
        {"/oracle/ABC/sapdata1/x.dbf", "ABC", 3},
        {"/sapdb/C11/data/file", "C11", 3},
        {"/ab/abcd/x", "", 0},     // no three-character component
        {"/hana/data/ABC", "", 0}, // the last component has no "/" after it
        {"relative", "", 0},
    };
    for (const auto& c : cases) {
        RedirectForm form;
        initRedirectForm(form, c.name);
        EXPECT_STREQ(form.oldSID, c.expectedSID) << c.name;
        EXPECT_EQ(form.oldPos, c.position) << c.name;
        EXPECT_EQ(form.field, 1);
        // formFieldText shows the stored characters followed by "_" at the cursor, so an empty
        // field reads "_" and two typed letters read "XY_".
        EXPECT_EQ(formFieldText(form.newSID, form.newPos), "_");
    }
}

// Feeds keys; returns the steps.
std::vector<FormStep> feed(RedirectForm& form, const std::vector<int>& keys,
                           std::string* lastMessage = nullptr) {
    std::vector<FormStep> steps;
    for (int key : keys) {
        const char* message = nullptr;
        // Every key's step is kept so that a test can check the last one. message is reset for
        // each key, and only a non-null message overwrites lastMessage.
        steps.push_back(redirectFormKey(form, key, &message));
        if (message && lastMessage)
            *lastMessage = message;
    }
    return steps;
}

TEST(RedirectForm, WholeRunWithTyping) {
    RedirectForm form;
    initRedirectForm(form, "/oracle/XYZ/file"); // default XYZ
    std::string message;
    // Three backspaces erase the whole default "XYZ".
    feed(form, {KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE});
    EXPECT_EQ(formFieldText(form.oldSID, form.oldPos), "_");
    feed(form, {'X', 'Y'});
    EXPECT_EQ(formFieldText(form.oldSID, form.oldPos), "XY_");
    // A partial SID would match every name: ENTER is not taken.
    EXPECT_EQ(feed(form, {'\n'}), std::vector<FormStep>{FORM_CONTINUE});
    EXPECT_EQ(form.field, 1);
    // Z completes "XYZ", and Q is dropped because the field already holds three characters. ENTER
    // then accepts "XYZ" because it occurs in the file name.
    feed(form, {'Z', 'Q', '\n'}); // a fourth character is not stored
    EXPECT_EQ(form.field, 2);
    EXPECT_TRUE(form.newShown);
    // NEW SID: lower case refused, the field emptied.
    EXPECT_EQ(feed(form, {'n', 'e', 'w', '\n'}, &message).back(), FORM_MESSAGE);
    EXPECT_EQ(message, "Please enter only 3 capital letters or numeric values for the SID");
    EXPECT_EQ(formFieldText(form.newSID, form.newPos), "_");
    feed(form, {'N', 'E', '1', '\n'});
    EXPECT_EQ(form.field, 3);
    // Field 3: one key decides.
    EXPECT_EQ(feed(form, {'\n'}, &message).back(), FORM_MESSAGE);
    EXPECT_EQ(message, "Please enter Y or N for directory, Please reenter the information");
    EXPECT_EQ(form.answer, '_');
    EXPECT_EQ(feed(form, {'n'}).back(), FORM_DECIDED);
    // Deciding leaves both SIDs in the form for the caller.
    EXPECT_STREQ(form.oldSID, "XYZ");
    EXPECT_STREQ(form.newSID, "NE1");
}

TEST(RedirectForm, NoDefaultStartsEmptyAndTypingWorksAtOnce) {
    RedirectForm form;
    initRedirectForm(form, "/data/file.dat");
    EXPECT_EQ(formFieldText(form.oldSID, form.oldPos), "_");
    std::string message;
    EXPECT_EQ(feed(form, {'\n'}).back(), FORM_CONTINUE); // empty: not taken
    // "ABC" has three characters but does not occur in "/data/file.dat", so ENTER shows a message
    // and empties the field. Lower-case "dat" occurs in the name and moves on to field 2, because
    // the OLD SID is checked against the name, not against the capital-letter rule.
    EXPECT_EQ(feed(form, {'A', 'B', 'C', '\n'}, &message).back(), FORM_MESSAGE);
    EXPECT_EQ(message, "No such SID found in filename, try again");
    EXPECT_EQ(form.oldPos, 0);
    EXPECT_EQ(feed(form, {'d', 'a', 't', '\n'}).back(), FORM_CONTINUE);
    EXPECT_EQ(form.field, 2);
}

TEST(RedirectForm, EscapeCancelsInEveryField) {
    for (int field = 1; field <= 3; ++field) {
        RedirectForm form;
        initRedirectForm(form, "/oracle/ABC/f");
        // Setting field directly reaches each field without typing. Key 27 (ESC) cancels from all
        // three.
        form.field = field;
        EXPECT_EQ(feed(form, {27}).back(), FORM_CANCEL) << field;
    }
}

TEST(MarkedFiles, CollectedInListOrderWithTheirBIDs) {
    // The fixture names files with the prefix and a count from 1, so the second file of the first
    // BID is "/a/2".
    BIDNode* list = makeBIDs(3);
    addFiles(list, 3, "/a/");
    addFiles(list->next->next, 2, "/c/");
    setFileMark(list, list->files->next, true);
    markAllFiles(list->next->next);
    std::vector<const char*> names;
    std::vector<BIDNode*> bids;
    // Fills two parallel vectors, each marked file's name beside its BID, in list order. The
    // unmarked BID in the middle contributes nothing.
    collectMarkedFiles(list, names, bids);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[0], "/a/2");
    EXPECT_STREQ(names[1], "/c/1");
    EXPECT_STREQ(names[2], "/c/2");
    EXPECT_EQ(bids[0], list);
    EXPECT_EQ(bids[2], list->next->next);
    freeBIDList(list);
}

} // namespace

namespace {

// Joins every row of the null screen, one per line, so that a test can search the drawn box with
// find.
std::string screenText() {
    std::string all;
    for (int row = 0; row < LINES; ++row)
        all += NullScreen::row(row) + "\n";
    return all;
}

TEST(InfoPopup, BIDWindowShowsSequenceLevelAndDate) {
    NullScreen screen(80, 24);
    BIDNode* bid = newBIDNode("QASBKP9912311530");
    bid->sequence = 3;
    showInfoPopup(BID_WINDOW, bid, nullptr);
    // The box is 36 wide for level -1 and 50 once a level is set, the wider box holding the
    // "incremental level" text.
    EXPECT_EQ(dialogWidth, 36); // level -1: the narrow box
    std::string text = screenText();
    EXPECT_NE(text.find("QASBKP9912311530"), std::string::npos) << text;
    EXPECT_NE(text.find("Sequence Number: 3"), std::string::npos) << text;
    EXPECT_EQ(text.find("incremental level"), std::string::npos) << text;
    // The date is the same text decodeBIDDate gives for this BID in its own tests.
    EXPECT_NE(text.find("Date: Fri Dec 31 15:30:00 1999"), std::string::npos) << text;

    bid->level = 1;
    showInfoPopup(BID_WINDOW, bid, nullptr);
    EXPECT_EQ(dialogWidth, 50);
    EXPECT_NE(screenText().find("Sequence Number: 3  incremental level: 1"), std::string::npos);
    freeBIDList(bid);
}

TEST(InfoPopup, FileWindowShortensTheNameAndShowsTheExpiry) {
    NullScreen screen(90, 24); // box 60 wide: names longer than 56 are shortened
    BIDNode* bid = newBIDNode("QASBKPA0MITVFG1S");
    std::string name = "/" + std::string(40, 'a') + "/" + std::string(40, 'z');
    addFile(bid, name);
    showInfoPopup(FILE_WINDOW, bid, bid->files);
    std::string text = screenText();
    // The long name keeps its first 27 characters ("/" and 26 'a'), then "...", then its last 27
    // characters.
    EXPECT_NE(text.find("/" + std::string(26, 'a') + "..." + std::string(27, 'z')),
              std::string::npos)
        << text;
    // The expiry shown is the one the fixture's addFile stores.
    EXPECT_NE(text.find("Expires: 2030-01-01 12:00:00"), std::string::npos) << text;
    freeBIDList(bid);
}

TEST(InfoPopup, FileWindowOnATinyTerminal) {
    NullScreen screen(8, 24); // box 5 wide: nothing of the name is kept
    BIDNode* bid = newBIDNode("QASBKPA0MITVFG1S");
    addFile(bid, "/oracle/QAS/sapdata1/system.dbf");
    // A box 5 wide leaves no room for the name, and the test only requires that drawing does not
    // throw.
    EXPECT_NO_THROW(showInfoPopup(FILE_WINDOW, bid, bid->files));
    freeBIDList(bid);
}

} // namespace
