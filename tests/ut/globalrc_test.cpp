/*
 * Tests GlobalRC, which turns catalog message numbers into return codes. Each set raises the
 * current code, the macro maximum and the overall maximum by a message's number or severity, and
 * the clear calls reset these in stages. getInstance hands out one shared object that destroy
 * forgets without deleting it. Cases that load the message catalog or change global flags run in a
 * child process, so nothing carries over to other tests. The last case gives the object a mutex
 * whose operations always fail and counts the 9999 reports in the child's output.
 */
#include "ut/GlobalRC.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "nls/amsgrtrv.h"
#include "tests/unx/child_process.h"
#include "tests/unx/test_flags.h"

namespace {

// Catalog messages of the runtime with the severities the cases need.
const int kWarning = 1190;     // W
const int kInformation = 1528; // I
const int kError = 1398;       // E
const int kMissing = 4242;     // not in the catalog

void openCatalog() {
    setenv("LANG", "C", 1);
    ASSERT_EQ(nlInitRepository("qbxzev.cat", DORVAN_BINARY_DIR "/bin"), 0);
}

// One row of a table that is applied in order to a single GlobalRC. rc, macroMax and max are what
// get, getMacroMax and getMax must return after the step.
struct Step {
    const char* what;
    int msgNum; // 0: clearRC, -1: clearMacroRC, -2: clearAllRC, -3: overrideMaxRCs(0)
    bool result;
    int rc, macroMax, max;
};

TEST(GlobalRC, RaisesFromMessageNumbersAndSeverities) {
    EXPECT_EQ(installedGlobalRC, nullptr); // nothing installs one in this program
    EXPECT_IN_CHILD([] {
        openCatalog();
        const Step steps[] = {
            {"warning by number", 1086, true, 4, 4, 4},
            {"W severity", kWarning, true, 8, 8, 8},
            {"I severity", kInformation, false, 8, 8, 8},
            {"clearRC", 0, true, 0, 8, 8},
            {"warning by number again", 1086, true, 4, 8, 8},
            {"lower than the current", 11143, false, 4, 8, 8},
            {"clearMacroRC", -1, true, 0, 0, 8},
            {"not in the catalog", kMissing, false, 0, 0, 8},
            {"E severity", kError, true, 12, 12, 12},
            {"9999", 9999, false, 12, 12, 12},
            {"overrideMaxRCs", -3, true, 0, 0, 0},
            {"9999 from nothing", 9999, true, 12, 12, 12},
            {"clearAllRC", -2, true, 0, 0, 0},
        };
        GlobalRC rc;
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            bool result = s.msgNum > 0     ? rc.set(s.msgNum)
                          : s.msgNum == 0  ? rc.clearRC()
                          : s.msgNum == -1 ? rc.clearMacroRC()
                          : s.msgNum == -2 ? rc.clearAllRC()
                                           : rc.overrideMaxRCs(0);
            EXPECT_EQ(result, s.result);
            EXPECT_EQ(rc.get(), s.rc);
            EXPECT_EQ(rc.getMacroMax(), s.macroMax);
            EXPECT_EQ(rc.getMax(), s.max);
        }
    });
}

TEST(GlobalRC, TheAuditLogsMessageTakesItsCodeFromItsTestFlag) {
    EXPECT_IN_CHILD([] {
        openCatalog();
        struct {
            bool on;
            int number;
            int code;
        } rows[] = {{false, 0, 12}, {true, 4, 4}, {true, 0, 8}, {true, -2, 8}};
        for (const auto& row : rows) {
            // Each row gets a fresh GlobalRC, so the previous row's maximum cannot hide a lower
            // code.
            GlobalRC rc;
            TF_AUDITLOGRC.on = row.on;
            TF_AUDITLOGRC.number = row.number;
            rc.set(2046);
            EXPECT_EQ(rc.get(), row.code) << row.on << " " << row.number;
        }
    });
}

TEST(GlobalRC, TheSingletonIsMadeOnceAndForgottenByDestroy) {
    GlobalRC* first = GlobalRC::getInstance();
    EXPECT_EQ(GlobalRC::getInstance(), first);
    EXPECT_EQ(installedGlobalRC, nullptr);
    // destroy only forgets the shared object; first is still deleted by hand at the end.
    GlobalRC::destroy();
    // The object stays usable: without a handle its mutex is a null mutex.
    EXPECT_TRUE(first->overrideMaxRCs(8));
    EXPECT_EQ(first->getMax(), 8);
    GlobalRC* second = GlobalRC::getInstance();
    // After destroy, getInstance makes a new object instead of returning the forgotten one.
    EXPECT_NE(second, first);
    GlobalRC::destroy();
    delete first;
    delete second;
}

// Returns 1 for both pkMutex operations, which this test expects GlobalRC to treat as a failed
// lock.
int failing(pkMutex*) {
    return 1;
}

// A mutex that cannot be taken: every operation reports message 9999 once,
// also when the object is the installed one that 9999 itself reports to.
TEST(GlobalRC, AFailingMutexIsReportedOnceAndTheFieldsStillServe) {
    ChildResult r = runInChild([] {
        openCatalog();
        TraceSwitch extrc(TR_EXTRC);
        pkMutex broken = {failing, failing};
        GlobalRC rc(&broken);
        // Installing the object sends its own 9999 reports back into it. The count below shows
        // that this neither loops nor reports twice for one call.
        installedGlobalRC = &rc;
        // The set fails under the broken mutex, so the current code stays 0.
        EXPECT_FALSE(rc.set(kError));
        EXPECT_EQ(rc.get(), 0);
        EXPECT_FALSE(rc.overrideMaxRCs(4));
        EXPECT_TRUE(rc.clearAllRC());
        installedGlobalRC = nullptr;
    });
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::string line = "QMT9999E ../ut/GlobalRC(";
    int reports = 0;
    for (size_t at = r.out.find(line); at != std::string::npos; at = r.out.find(line, at + 1))
        ++reports;
    // Four calls run under the broken mutex: set, get, overrideMaxRCs and clearAllRC, with one
    // report each.
    EXPECT_EQ(reports, 4) << r.out;
    EXPECT_NE(r.out.find("): Unable to acquire global rc mutex"), std::string::npos) << r.out;
}

} // namespace
