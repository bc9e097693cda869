#include "browser/app.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "browser/keyloop.h"
#include "browser/rnv_int.h"
#include "browser/screen.h"
#include "browser/settings.h"
#include "browser/signals.h"
#include "browser/terminal.h"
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

// Like every unit of the base library: the first of these to be destroyed at
// process end runs the installed exit function. (<iostream> above: the
// standard streams' initialiser runs before it.)
static NEB_ExitHook appExitHook;

namespace {

std::string catalogDirectory() {
    NEB_CString exe = NEB_System::getExecutableDir() + "/" +
                      NEB_System::basename(NEB_CString(NEB_System::getArg(0)), NEB_CString(""));
    NEB_CString dir = NEB_System::dirname(NEB_File::getRealPath(exe, false));
    return std::string(dir.data(), dir.length());
}

void buildBanner() {
    NEB_Date built{NEB_CString(DORVAN_BUILD_DATE)};
    bannerText = std::string("dorvan V") + DORVAN_VERSION +
                 " backup browser  (C) Copyright dorvan authors 2001, " +
                 std::to_string(built.getYear());
}

// The accepted forms: -p with a profile, optionally followed by -o with an
// existing directory, in this order. -1 when the start goes on, else the
// exit code.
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

void writeText(const std::string& text, FILE* stream) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// From the start of full-screen mode to the end of the key loop. The session
// restores the terminal on every way out of here.
int runSession(int argc, char** argv) {
    FullScreen session;
    initApplication(argc, argv);
    mainLoop();
    return 0;
}

} // namespace

void printUsage(const char* programName) {
    std::fputs(bannerText.c_str(), stdout);
    std::fputs("\n\n", stdout);
    std::printf("usage: %s -p <ParFileName> [-o <LogFileDirectory>] \n\n", programName);
    std::fflush(stdout);
}

const char* findProfileArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "-p") == 0)
            return i + 1 < argc ? argv[i + 1] : nullptr;
    }
    return nullptr;
}

int readApplicationType() {
    ReadFile profile = openForReading(profilePath);
    if (!profile) {
        showMessage("failed to open the profile: '" + profilePath + "'\n");
        return APPTYPE_PROFILE_UNREADABLE;
    }
    char* line = nullptr;
    std::size_t capacity = 0;
    int type = APPTYPE_OTHER;
    while (getline(&line, &capacity, profile.get()) != -1) {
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
    return type;
}

void initApplication(int argc, char** argv) {
    updateScreenSize();
    setBackintFatalHook(showFatalBox);

    // Before anything can wait on the user, so Ctrl-C always finds its way
    // out through the safe point.
    if (setSigwinchHandler(true) != 0)
        fatalError(ZELO_MSG(ZELO_SIGW_HANDLER_NOT_INSTALLED));
    if (setSigintHandler(true) != 0)
        fatalError(ZELO_MSG(ZELO_SIGINT_HANDLER_NOT_INSTALLED));

    const char* profile = findProfileArgument(argc, argv);
    if (profile == nullptr)
        fatalError(ZELO_MSG(ZELO_PROFILE_MISSING));
    setProfilePath(profile);

    applicationType = readApplicationType();

    if (NEB_File::exists(NEB_CString(hanaBackintPath), 1)) {
        applicationType = APPTYPE_HANA;
        std::string retrieval;
        if (environmentValue("SAP_RETRIEVAL_PATH", retrieval)) {
            logDirectory = retrieval + "/" + "trace";
        } else {
            NEB_CString temp = NEB_System::getTempDir();
            logDirectory.assign(temp.data(), temp.length());
        }
        logDirectoryGiven = true;
        setEnvironment("NEB_RESTORE_TO_FILE", "1");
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
        debugEnabled = NEB_System::isEnvSet("DORVAN_DEBUG");
        return runSession(argc, argv);
    } catch (const ProgramExit& end) {
        // The session has restored the terminal by now: what is written here
        // stays on the plain terminal.
        writeText(end.message(), stdout);
        writeText(end.diagnostics(), stderr);
        return end.code();
    } catch (NEB_Exception& failure) {
        NEB_CString text = failure.getMessage().toCString();
        writeText(std::string(text.data(), text.length()) + "\n", stdout);
        return 2;
    } catch (std::exception& failure) {
        writeText(std::string(failure.what()) + "\n", stdout);
        return 2;
    }
}
