// The process set-up of the core tests: call-stack marks on, and the message
// wrapper opened on a fake repository that holds the project's catalog texts.
#ifndef CORE_TEST_ENVIRONMENT_H
#define CORE_TEST_ENVIRONMENT_H

#include <string>
#include <vector>

#include "neb-cstring.h"
#include "neb-reporter.h"
#include "neb-wstring.h"

namespace core_test {
std::string narrow(const NEB_WString& text);
std::string text(const NEB_CString& bytes);

// A reporter that writes down every call as "report|info|error <text>" or "end".
class RecordingReporter : public NEB_ReporterInterface {
public:
    explicit RecordingReporter(std::vector<std::string>& log) : mLog(log) {}
    void report(const NEB_MsgString& msg) override { mLog.push_back("report " + narrow(msg)); }
    void reportInfo(const NEB_MsgString& msg) override { mLog.push_back("info " + narrow(msg)); }
    void reportError(const NEB_MsgString& msg) override { mLog.push_back("error " + narrow(msg)); }
    void endReport() override { mLog.push_back("end"); }

private:
    std::vector<std::string>& mLog;
};
} // namespace core_test

#endif
