// The destructor-exception policy, the reporter, and a destructor that
// consults the policy.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core-test-environment.h"
#include "neb-exceptionindestructorhandler.h"
#include "neb-illegalaccessexception.h"
#include "neb-illegalstateexception.h"
#include "neb-reporter.h"

using core_test::narrow;
using core_test::RecordingReporter;

namespace {

// Installs a recording reporter for the test and puts the previous one back.
class PolicyTest : public ::testing::Test {
protected:
    // Installs a RecordingReporter that appends to log. setReporter returns the reporter that was
    // installed before, and mPrevious keeps it until TearDown.
    void SetUp() override {
        std::unique_ptr<NEB_ReporterInterface> reporter(new RecordingReporter(log));
        mPrevious = NEB_Reporter::setReporter(reporter);
    }
    // Clears any installed handler before restoring the reporter, so the next test starts from the
    // default policy whatever this one installed.
    void TearDown() override {
        NEB_ExceptionInDestructorHandler::setHandler(nullptr);
        NEB_Reporter::setReporter(mPrevious);
    }
    // Each report lands here as its text followed by "end"; the expectations below compare the
    // whole sequence.
    std::vector<std::string> log;

private:
    std::unique_ptr<NEB_ReporterInterface> mPrevious;
};

// handle() throws for a negative mHow, returns false for zero and true for anything else. The test
// below shows false lets release swallow the exception and true lets it go on.
class Answer : public NEB_ExceptionInDestructorHandler {
public:
    explicit Answer(int how) : mHow(how) {}
    bool handle() override {
        if (mHow < 0)
            throw std::runtime_error("handler failed");
        return mHow != 0;
    }

private:
    int mHow;
};

// Owns something whose release fails.
class Owner {
public:
    explicit Owner(bool failWithLibraryException) : mLibrary(failWithLibraryException) {}
    // noexcept(false) lets the exception that release passes on leave the destructor instead of
    // ending the program.
    ~Owner() noexcept(false) {
        // The lambda always throws, a library exception or a standard one, so whether anything
        // leaves this destructor is decided only by the policy.
        NEB_ExceptionInDestructorHandler::release("test-owner", 10, 11, [this] {
            if (mLibrary)
                throw NEB_IllegalStateException("neb-owned", 7, 0);
            throw std::logic_error("owned");
        });
    }

private:
    bool mLibrary;
};

const char* const REPORT_9214 =
    "error RNV9214E: An exception was raised while an object released what it owns.";

} // namespace

// With no handler installed, handleException returns true after one report, and release lets
// either kind of exception through, reporting each time.
TEST_F(PolicyTest, DefaultPolicyReportsAndLetsTheExceptionGoOn) {
    EXPECT_TRUE(NEB_ExceptionInDestructorHandler::handleException());
    EXPECT_EQ(log, (std::vector<std::string>{REPORT_9214, "end"}));
    log.clear();
    EXPECT_THROW({ Owner owner(true); }, NEB_IllegalStateException);
    EXPECT_THROW({ Owner owner(false); }, std::logic_error);
    EXPECT_EQ(log, (std::vector<std::string>{REPORT_9214, "end", REPORT_9214, "end"}));
}

// Answer(0) swallows. A handler that throws, Answer(-1), still leaves the exception going on.
// Answer(1) passes it through. No installed handler writes to the log, so it stays empty.
TEST_F(PolicyTest, InstalledHandlerDecides) {
    NEB_ExceptionInDestructorHandler::setHandler(new Answer(0));
    EXPECT_NO_THROW({ Owner owner(true); });
    NEB_ExceptionInDestructorHandler::setHandler(new Answer(-1));
    EXPECT_TRUE(NEB_ExceptionInDestructorHandler::handleException());
    EXPECT_THROW({ Owner owner(false); }, std::logic_error);
    NEB_ExceptionInDestructorHandler::setHandler(new Answer(1));
    EXPECT_THROW({ Owner owner(true); }, NEB_IllegalStateException);
    EXPECT_TRUE(log.empty());
}

// Owner's destructor runs while "first" unwinds: release reports 9214, then drops its own
// exception with 9216 instead of throwing a second one, so the caught exception is still "first".
TEST_F(PolicyTest, NothingIsRethrownWhileTheStackUnwinds) {
    try {
        Owner owner(true);
        throw std::runtime_error("first");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
    EXPECT_EQ(log, (std::vector<std::string>{
                       REPORT_9214, "end",
                       "error RNV9216E: An exception raised while an object released what it owns "
                       "was dropped, because another exception was already being handled.",
                       "end"}));
}

// After setReporter(none) nothing is installed and reportError reaches no log. Installing mine
// returns the empty previous one and leaves mine null, so setReporter takes ownership from its
// argument.
TEST_F(PolicyTest, ReporterGoesToTheInstalledOneAndSetReporterHandsBackThePrevious) {
    NEB_MsgString message(NEB_WString(L"note"), 0, nullptr);
    NEB_Reporter::report(message);
    NEB_Reporter::reportInfo(message);
    EXPECT_EQ(log, (std::vector<std::string>{"report note", "info note"}));
    EXPECT_FALSE(NEB_Reporter::isUnset());

    std::unique_ptr<NEB_ReporterInterface> none;
    std::unique_ptr<NEB_ReporterInterface> mine = NEB_Reporter::setReporter(none);
    EXPECT_TRUE(NEB_Reporter::isUnset());
    NEB_Reporter::reportError(message);
    EXPECT_EQ(log.size(), 2u);
    std::unique_ptr<NEB_ReporterInterface> empty = NEB_Reporter::setReporter(mine);
    EXPECT_EQ(empty, nullptr);
    EXPECT_EQ(mine, nullptr);
}

// Self-assignment passes, while copying or assigning from another object throws
// NEB_IllegalAccessException naming the source file and line.
TEST_F(PolicyTest, CopiesAndAssignmentsAreRefused) {
    NEB_Reporter reporter, other;
    NEB_ExceptionInDestructorHandler handler, another;
    EXPECT_NO_THROW(reporter = reporter);
    EXPECT_NO_THROW(handler = handler);
    const struct {
        std::function<void()> attempt;
        const char* message;
    } refused[] = {
        {[&] { reporter = other; }, "RNV9201E: Illegal access in neb-reporter, line 48."},
        {[&] { NEB_ExceptionInDestructorHandler copy(handler); },
         "RNV9201E: Illegal access in neb-exceptionindestructorhandler, line 45."},
        {[&] { handler = another; },
         "RNV9201E: Illegal access in neb-exceptionindestructorhandler, line 56."},
    };
    // An attempt that returns normally is a failure; only the matching message counts as a pass.
    for (const auto& row : refused) {
        try {
            row.attempt();
            ADD_FAILURE() << "allowed: " << row.message;
        } catch (const NEB_IllegalAccessException& e) {
            EXPECT_EQ(narrow(e.getMessage()), row.message);
        }
    }
}
