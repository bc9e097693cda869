/*
 * Registers a global test environment that turns on stack-trace marks, resets the fake repository,
 * loads the catalog sources into it and then opens the message wrapper. It also provides helpers
 * that turn library strings into std::string. text copies by length, so embedded null bytes are
 * kept.
 */
#include "core-test-environment.h"

#include <gtest/gtest.h>

#include "fake-repository.h"
#include "neb-nlswrapper.h"
#include "neb-stacktracemark.h"

namespace {

class CoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        NEB_StackTraceMark::init();
        fake_repository::reset();
        fake_repository::loadCatalogSources();
        NEB_NlsWrapper_init("qbxzev.cat", "/nowhere", false, nullptr);
    }
};

::testing::Environment* const sEnvironment =
    ::testing::AddGlobalTestEnvironment(new CoreEnvironment);

} // namespace

std::string core_test::narrow(const NEB_WString& text) {
    return core_test::text(text.toCString());
}

std::string core_test::text(const NEB_CString& bytes) {
    return std::string(bytes.data(), bytes.length());
}
