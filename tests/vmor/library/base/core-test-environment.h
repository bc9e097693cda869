// The process set-up of the core tests: call-stack marks on, and the message
// wrapper opened on a fake repository that holds the project's catalog texts.
#ifndef CORE_TEST_ENVIRONMENT_H
#define CORE_TEST_ENVIRONMENT_H

#include <string>

#include "neb-cstring.h"
#include "neb-wstring.h"

namespace core_test {
std::string narrow(const NEB_WString& text);
std::string text(const NEB_CString& bytes);
} // namespace core_test

#endif
