// The program's entry: the catalog, the command line, the settings, the
// terminal session, the hooks, and the key loop; and its one way out.
#ifndef BROWSER_APP_H
#define BROWSER_APP_H

// The whole program: the exit code. Every end of the program after start-up
// (the exit from the key loop, a fatal box, a cancel at a safe point, the end
// of the terminal's input, an exception) leaves through here, with the
// running BACKINT child stopped, the temporary directories removed and the
// terminal restored.
int dorvanMain(int argc, char** argv);

void printUsage(const char* programName);
// Terminal layout, profile, handlers, classification and executable lookup;
// a failure ends the program through the fatal box. The terminal session is
// the caller's.
void initApplication(int argc, char** argv);
// The profile scan: APPTYPE_ORACLE, APPTYPE_OTHER, or APPTYPE_PROFILE_UNREADABLE
// (after a box) when the profile cannot be opened.
int readApplicationType();
// The -p search of the command line: the argument after the first "-p", or
// null when there is none or "-p" is the last argument.
const char* findProfileArgument(int argc, char** argv);

#endif
