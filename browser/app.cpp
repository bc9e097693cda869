#include "browser/app.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <strings.h>
#include <unistd.h>

#include "browser/dialogs.h"
#include "browser/rnv_int.h"
#include "browser/screen.h"
#include "browser/terminal.h"

#include <iostream>

#include "neb-date.h"
#include "neb-exception.h"
#include "neb-exithook.h"
#include "neb-file.h"
#include "neb-nlswrapper.h"
#include "neb-stacktracemark.h"
#include "neb-system.h"

#ifndef DORVAN_VERSION
#define DORVAN_VERSION "0.0.0.0"
#endif
#ifndef DORVAN_BUILD_DATE
#define DORVAN_BUILD_DATE __DATE__
#endif

const char* const hanaBackintPath = "/opt/quenby/qbx/vkt_hana/hdbbackint";

std::string bannerText;
int applicationType = APPTYPE_PROFILE_UNREADABLE;
bool debugEnabled = false;
char* profilePath = nullptr;
std::string logDirectory;
bool logDirectoryGiven = false;

/* Like every unit of the base library: the first of these to be destroyed at
 * process end runs the installed exit function. */
static NEB_ExitHook appExitHook;

volatile sig_atomic_t pendingSigint = 0;
volatile sig_atomic_t pendingSigwinch = 0;

/* ---- the few places that reach the base library ------------------------- */
namespace {

template <typename... Inserts>
std::string catalogText(unsigned number, const char* key, Inserts... inserts) {
    try {
        NEB_MsgString message = NEB_NlsWrapper_getMessage(number, key, inserts...);
        NEB_CString narrow = message.toCString();
        return std::string(narrow.data(), narrow.length());
    } catch (NEB_Exception&) {
        /* Before the catalog is open, or on the way out: show nothing
         * rather than fail a second time. */
        return std::string();
    }
}

bool envIsSet(const char* name) {
    return NEB_System::isEnvSet(NEB_CString(name));
}
std::string envValue(const char* name) {
    NEB_CString value = NEB_System::getenv(NEB_CString(name));
    return std::string(value.data(), value.length());
}
void envSet(const char* name, const char* value) {
    NEB_System::setenv(NEB_CString(name), NEB_CString(value));
}
std::string tempDir() {
    NEB_CString dir = NEB_System::getTempDir();
    return std::string(dir.data(), dir.length());
}
bool isFileNotDirectory(const char* path) {
    return NEB_File::exists(NEB_CString(path), 1);
}

std::string catalogDirectory() {
    NEB_CString exe = NEB_System::getExecutableDir() + "/" +
                      NEB_System::basename(NEB_CString(NEB_System::getArg(0)), NEB_CString(""));
    NEB_CString dir = NEB_System::dirname(NEB_File::getRealPath(exe, false));
    return std::string(dir.data(), dir.length());
}

int buildYear() {
    NEB_Date built{NEB_CString(DORVAN_BUILD_DATE)};
    return built.getYear();
}

void buildBanner() {
    char year[16];
    std::snprintf(year, sizeof year, "%d", buildYear());
    bannerText = std::string("dorvan V") + DORVAN_VERSION +
                 " backup browser  (C) Copyright dorvan authors 2001, " + year;
}

/* The accepted forms: -p with a profile, optionally followed by -o with an
 * existing directory, in this order. -1 when the start goes on, else the
 * exit code. */
int checkCommandLine(int argc, char** argv) {
    if (argc <= 2) {
        printUsage(argv[0] ? argv[0] : "dorvan");
        return 0;
    }
    if (argc == 3)
        return -1;
    if (argc == 5 && std::strcmp(argv[3], "-o") == 0) {
        if (access(argv[4], F_OK) != 0) {
            std::printf("%s: Directory does not exist\n", argv[4]);
            printUsage(argv[0]);
            return 2;
        }
        logDirectory = argv[4];
        logDirectoryGiven = true;
        return -1;
    }
    printUsage(argv[0]);
    return 2;
}

void cancelProgram() {
    backintCleanup();
    if (cursesActive()) {
        clearScreen();
        endCurses();
    }
    std::fputs(ZELO_MSG(ZELO_CANCELED).c_str(), stdout);
    std::fflush(stdout);
    std::exit(2);
}

extern "C" void recordSigint(int) {
    pendingSigint = 1;
}
/* A closed terminal (SIGHUP) or a kill (SIGTERM) ends the program the way
 * Ctrl-C does: at the safe point, with the terminal restored and the
 * temporary files removed. */
extern "C" void recordTermination(int) {
    pendingSigint = 1;
}
extern "C" void recordSigwinch(int) {
    pendingSigwinch = 1;
}

int setHandler(int signal, void (*handler)(int), bool install) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    action.sa_handler = install ? handler : SIG_DFL;
    /* No SA_RESTART: a blocking read must come back to its safe point. */
    action.sa_flags = 0;
    return sigaction(signal, &action, nullptr) == 0 ? 0 : -1;
}

} // namespace

std::string appMessage(unsigned number, const char* key) {
    return catalogText(number, key);
}
std::string appMessage(unsigned number, const char* key, const char* text) {
    return catalogText(number, key, text ? text : "");
}
std::string appMessage(unsigned number, const char* key, int value) {
    return catalogText(number, key, value);
}
std::string appMessage(unsigned number, const char* key, int first, int second) {
    return catalogText(number, key, first, second);
}

void debugLine(const char* format, ...) {
    if (!debugEnabled)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void printUsage(const char* programName) {
    std::fputs(bannerText.c_str(), stdout);
    std::fputs("\n\n", stdout);
    std::printf("usage: %s -p <ParFileName> [-o <LogFileDirectory>] \n\n", programName);
    std::fflush(stdout);
}

void setProfilePath(const char* text) {
    std::free(profilePath);
    profilePath = text ? strdup(text) : nullptr;
}

const char* findProfileArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "-p") == 0)
            return i + 1 < argc ? argv[i + 1] : nullptr;
    }
    return nullptr;
}

int readApplicationType() {
    FILE* profile = profilePath ? std::fopen(profilePath, "r") : nullptr;
    if (profile == nullptr) {
        std::string text =
            std::string("failed to open the profile: '") + (profilePath ? profilePath : "") + "'\n";
        showMessage(text);
        return APPTYPE_PROFILE_UNREADABLE;
    }
    char* line = nullptr;
    std::size_t capacity = 0;
    int type = APPTYPE_OTHER;
    while (getline(&line, &capacity, profile) != -1) {
        const char* p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (strncasecmp(p, "APPLICATION_TYPE", 16) != 0)
            continue;
        debugLine("check line '%s'\n", p);
        p += 16;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (strncasecmp(p, "ORACLE", 6) == 0) {
            debugLine("match '%s'\n", p);
            type = APPTYPE_ORACLE;
            break;
        }
    }
    std::free(line);
    std::fclose(profile);
    return type;
}

void handleSigint(int signal) {
    recordSigint(signal);
}

int setSigwinchHandler(bool install) {
    return setHandler(SIGWINCH, recordSigwinch, install);
}
int setSigintHandler(bool install) {
    if (setHandler(SIGINT, recordSigint, install) != 0)
        return -1;
    if (setHandler(SIGTERM, recordTermination, install) != 0)
        return -1;
    return setHandler(SIGHUP, recordTermination, install);
}

int checkSignals() {
    if (pendingSigint) {
        pendingSigint = 0;
        cancelProgram();
    }
    if (pendingSigwinch) {
        pendingSigwinch = 0;
        if (cursesActive()) {
            resizeScreen();
            return 1;
        }
    }
    return 0;
}

void leaveProgram(int code) {
    backintCleanup();
    if (cursesActive())
        endCurses();
    std::fflush(stdout);
    std::exit(code);
}

void initApplication(int argc, char** argv) {
    startCurses();
    listTopRow = 4;
    bidWindowColumn = 3;
    fileWindowColumn = 22;
    updateScreenSize();

    /* Before anything can wait on the user, so Ctrl-C always finds its way
     * out through the safe point. */
    if (setSigwinchHandler(true) != 0)
        fatalError(ZELO_MSG(ZELO_SIGW_HANDLER_NOT_INSTALLED));
    if (setSigintHandler(true) != 0)
        fatalError(ZELO_MSG(ZELO_SIGINT_HANDLER_NOT_INSTALLED));

    const char* profile = findProfileArgument(argc, argv);
    if (profile == nullptr)
        fatalError(ZELO_MSG(ZELO_PROFILE_MISSING));
    setProfilePath(profile);

    applicationType = readApplicationType();

    if (isFileNotDirectory(hanaBackintPath)) {
        applicationType = APPTYPE_HANA;
        if (envIsSet("SAP_RETRIEVAL_PATH"))
            logDirectory = envValue("SAP_RETRIEVAL_PATH") + "/" + "trace";
        else
            logDirectory = tempDir();
        logDirectoryGiven = true;
        envSet("NEB_RESTORE_TO_FILE", "1");
    }

    if (!initBackintCommands())
        fatalError(ZELO_MSG(ZELO_BACKINT_NOT_FOUND));
}

int dorvanMain(int argc, char** argv) {
    NEB_StackTraceMark::init();
    NEB_System::setArgs(argc, argv);
    try {
        NEB_NlsWrapper_init("qbxzev.cat", catalogDirectory().c_str(), false, nullptr);
        buildBanner();
        int code = checkCommandLine(argc, argv);
        if (code >= 0)
            return code;
        debugEnabled = envIsSet("DORVAN_DEBUG");
        initApplication(argc, argv);
        mainLoop();
        clearScreen();
        endCurses();
        backintCleanup();
        return 0;
    } catch (NEB_Exception& failure) {
        /* The terminal first, or the message lands in a screen that is
         * about to vanish. */
        backintCleanup();
        endCurses();
        NEB_CString text = failure.getMessage().toCString();
        std::fwrite(text.data(), 1, text.length(), stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
        return 2;
    } catch (std::exception& failure) {
        backintCleanup();
        endCurses();
        std::fputs(failure.what(), stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
        return 2;
    }
}
