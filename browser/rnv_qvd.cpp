// The whole-backup restore: one BID restored as a whole, passed with -b, on
// the plain terminal. Nothing in the program offers it yet.
#include <cstdlib>
#include <string>

#include "browser/app.h"
#include "browser/rnv_int.h"
#include "browser/screen.h"
#include "browser/terminal.h"

void restoreQVD(const char* bid) {
    if (!askYesNo(ZELO_MSG(ZELO_ASK_RESTORE_QVD, bid ? bid : "")))
        return;
    if (setSigwinchHandler(false) != 0)
        fatalError(ZELO_MSG(ZELO_SIGW_HANDLER_NOT_INSTALLED));
    clearScreen();
    endCurses();

    // The run gets a log named like that of the plain restore.
    std::string sapdataValue;
    const char* sapdata =
        environmentValue("SAPDATA_HOME", sapdataValue) ? sapdataValue.c_str() : nullptr;
    std::string logPath =
        restoreLogPath(logDirectoryGiven ? logDirectory.c_str() : nullptr, sapdata, logTimestamp());
    std::string command = restoreQVDCommand("restore", bid ? bid : "");
    debugLine("Logfilename: '%s'\n", logPath.c_str());
    runRestoreToLog(command, logPath);

    fputs(ZELO_MSG(ZELO_PRESS_ENTER).c_str(), stdout);
    waitForEnter();
    startCurses();
    updateScreenSize();
    if (setSigwinchHandler(true) != 0)
        fatalError(ZELO_MSG(ZELO_SIGW_HANDLER_NOT_INSTALLED));
}
