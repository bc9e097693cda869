// Every exception class raised against the project's real catalog, opened
// through the message wrapper and the client runtime's repository.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

#include "neb-cmdlineexception.h"
#include "neb-errnoexception.h"
#include "neb-exception.h"
#include "neb-fileioexception.h"
#include "neb-illegalaccessexception.h"
#include "neb-illegalparameterexception.h"
#include "neb-illegalstateexception.h"
#include "neb-instantiationexception.h"
#include "neb-nlswrapper.h"
#include "neb-nullpointerexception.h"
#include "neb-outofmemoryexception.h"
#include "neb-stacktracemark.h"

namespace {
// Copies length() bytes rather than reading up to a terminator, so a NUL inside the text is kept
// in the result.
std::string narrow(const NEB_WString& text) {
    NEB_CString bytes = text.toCString();
    return std::string(bytes.data(), bytes.length());
}
} // namespace

// The stack trace mark and the wrapper over the real built catalog are set up first. Each row then
// raises one exception class, and its whole message must match exactly.
TEST(ProjectCatalog, EveryExceptionShowsItsTextWithPlaceAndColon) {
    NEB_StackTraceMark::init();
    NEB_NlsWrapper_init("qbxzev.cat", DORVAN_BINARY_DIR "/bin", false, nullptr);
    // The platform's own text for ENOENT, so the expected lines match whatever strerror answers.
    std::string noSuchFile = std::strerror(ENOENT);
    const struct {
        std::function<void()> raise;
        std::string expected;
    } cases[] = {
        {[] { throw NEB_Exception(NEB_CString("neb-a"), 11, 0, 3); },
         "RNV9200E: Internal error in neb-a, line 11."},
        {[] { NEB_throwIllegalAccess("neb-b", 12); },
         "RNV9201E: Illegal access in neb-b, line 12."},
        {[] { throw NEB_IllegalStateException("neb-c", 13, 0); },
         "RNV9202E: Illegal state in neb-c, line 13."},
        {[] { throw NEB_IllegalStateException(NEB_WString(L"why"), "neb-d", 14, 0); },
         "RNV9211E: Illegal state in neb-d, line 14: why."},
        {[] { throw NEB_NullPointerException("neb-e", 15, 0); },
         "RNV9203E: Null pointer or empty slot used in neb-e, line 15."},
        {[] { NEB_throwOutOfMemory("neb-f", 16); }, "RNV9213E: Out of memory in neb-f, line 16."},
        {[] { throw NEB_InstantiationException(NEB_WString(L"K"), "neb-g", 17, 0); },
         "RNV9205E: An object of class K cannot be created or read (neb-g, line 17)."},
        {[] {
             throw NEB_IllegalParameterException(NEB_WString(L"p"), NEB_WString(L"q"), "neb-h", 18,
                                                 0);
         },
         "RNV9206E: The value \"p\" is not valid where \"q\" is expected (neb-h, line 18)."},
        {[] { throw NEB_ErrnoException("neb-i", 19, ENOENT, 0); },
         "RNV9208E: System call failed with error 2 (" + noSuchFile + ") in neb-i, line 19."},
        {[] { throw NEB_FileIOException(NEB_CString("/f"), ENOENT, 2, 0); },
         "RNV4008E: Cannot open /f: error 2 (" + noSuchFile + ")."},
        {[] { throw NEB_CmdlineException("ls", 3, "out", "neb-j", 20); },
         "RNV9199E: The command \"ls\" ended with return code 3. Its output was: out (detected "
         "in neb-j, line 20)."},
    };
    // A row that raises nothing is reported as a failure, not skipped.
    for (const auto& row : cases) {
        try {
            row.raise();
            ADD_FAILURE() << "nothing raised for " << row.expected;
        } catch (const NEB_Exception& e) {
            std::string message = narrow(e.getMessage());
            // Printed so that a test run shows the real catalog texts.
            std::cout << message << "\n";
            EXPECT_EQ(message, row.expected);
        }
    }
}

TEST(ProjectCatalog, LegalNoticeJoinsItsThreeTextsWithTheBuildYear) {
    NEB_NlsWrapper_init("qbxzev.cat", DORVAN_BINARY_DIR "/bin", false, nullptr);
    std::string notice = narrow(NEB_NlsWrapper_getLegalNotice());
    std::cout << notice;
    std::string date = DORVAN_BUILD_DATE;
    // The last four characters of DORVAN_BUILD_DATE must appear between ", " and ". " in the
    // notice.
    EXPECT_NE(notice.find(", " + date.substr(date.size() - 4) + ". "), std::string::npos) << notice;
    // No "RNV" anywhere means none of the joined texts came out as a tagged message.
    EXPECT_EQ(notice.find("RNV"), std::string::npos) << notice;
    EXPECT_EQ(notice.back(), '\n');
    // The catalog gives message 9201 the severity class 255.
    EXPECT_EQ(NEB_NlsWrapper_getSeverity(9201), 255);
}
