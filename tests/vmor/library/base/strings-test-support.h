// Helpers of the string and lock tests: a view into the copy-on-write block,
// conversions to std::string, and the check that an operation fails with a
// given exception class, source and line.
#ifndef STRINGS_TEST_SUPPORT_H
#define STRINGS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "fake-repository.h"
#include "neb-copyonwritememory.h"
#include "neb-cstring.h"
#include "neb-exception.h"
#include "neb-nlswrapper.h"
#include "neb-wstring.h"

// What the tests may see of a block beyond the string interfaces.
struct NEB_CopyOnWriteMemoryProbe {
    static std::size_t capacity(const NEB_CopyOnWriteMemory& s) { return s.capacityBytes(); }
    static std::uint64_t shareCount(const NEB_CopyOnWriteMemory& s) {
        return s.header()->mShareCount.load();
    }
    static const void* block(const NEB_CopyOnWriteMemory& s) { return s.mpData; }
};

namespace strtest {

inline std::size_t capacity(const NEB_CopyOnWriteMemory& s) {
    return NEB_CopyOnWriteMemoryProbe::capacity(s);
}
inline std::uint64_t shares(const NEB_CopyOnWriteMemory& s) {
    return NEB_CopyOnWriteMemoryProbe::shareCount(s);
}
inline bool sameBlock(const NEB_CopyOnWriteMemory& a, const NEB_CopyOnWriteMemory& b) {
    return NEB_CopyOnWriteMemoryProbe::block(a) == NEB_CopyOnWriteMemoryProbe::block(b);
}

inline std::string str(const NEB_CString& s) {
    std::string out;
    for (std::size_t i = 0; i < s.length(); ++i) {
        out += static_cast<const NEB_CString&>(s)[i];
    }
    return out;
}
inline std::wstring wstr(const NEB_WString& s) {
    std::wstring out;
    for (std::size_t i = 0; i < s.length(); ++i) {
        out += static_cast<const NEB_WString&>(s)[i];
    }
    return out;
}

// The stand-in repository answers the internal errors with "number|file|line"
// ("number|file|line|reason" for a state error with a reason), so a test can
// tell which source and line raised a failure; other messages have no text.
inline void initMessages() {
    static const bool done = [] {
        for (unsigned number : {9200u, 9201u, 9202u, 9203u, 9213u})
            fake_repository::setText(number, std::to_string(number) + "|%s|%d");
        fake_repository::setText(9211, "9211|%s|%d|%s");
        NEB_NlsWrapper_init("strings.cat", "/nonexistent", false, nullptr);
        return true;
    }();
    (void)done;
}

// The text of the stand-in repository for an internal error: "number|file|line".
inline std::string where(const NEB_Exception& e) {
    return str(e.getMessage().toCString());
}

// Runs fn and expects exception class E whose message names file and line
// (and reason, for RNV9211E).
template <class E>
::testing::AssertionResult failsWith(const std::function<void()>& fn, const std::string& expected) {
    initMessages();
    try {
        fn();
    } catch (const E& e) {
        std::string text = where(e);
        if (text.find(expected) == std::string::npos) {
            return ::testing::AssertionFailure()
                   << "message '" << text << "', expected '" << expected << "'";
        }
        return ::testing::AssertionSuccess();
    } catch (const NEB_Exception& e) {
        return ::testing::AssertionFailure() << "other exception: " << where(e);
    }
    return ::testing::AssertionFailure() << "nothing thrown, expected " << expected;
}

} // namespace strtest

#endif
