/*
 * Small string helpers: the system's error text copied under a mutex, a string stream's bytes as a
 * narrow or wide string, and the heap copies that auto_char_array keeps and its destructor frees.
 */
#include "neb-string.h"

#include <cstring>

#include "neb-defaulttrace.h"
#include "neb-mutex.h"
#include "neb-stacktracemark.h"

NEB_CString neb_errno_text(int errorNumber) {
    NEB_StackTraceMark mark("neb-string", 180, NEB_DefaultTrace::APPLICATION_MAX);
    if (NEB_DefaultTrace::isOn(NEB_DefaultTrace::APPLICATION_MAX)) {
        NEB_DefaultTrace::writeLine(NEB_DefaultTrace::APPLICATION_MAX, "neb-string", 180,
                                    "neb_errno_text(error_number)");
    }
    // strerror may hand every caller the same buffer.
    static NEB_Mutex sMutex;
    NEB_MutexGuard guard(sMutex);
    // The copy is made before the guard releases the mutex, as the return value is built before
    // locals are destroyed.
    return NEB_CString(std::strerror(errorNumber));
}

NEB_CString NEB_cstringize(const std::ostringstream& stream) {
    const std::string contents = stream.str();
    return NEB_CString(contents.data(), contents.size());
}

NEB_WString NEB_wstringize(const std::ostringstream& stream) {
    const std::string contents = stream.str();
    return NEB_WString(contents.data(), contents.size());
}

auto_char_array::auto_char_array(const char* text) {
    if (text != nullptr) {
        std::size_t n = std::strlen(text);
        mpArray = new char[n + 1];
        // n + 1 takes the terminator along; a null text leaves the base's null array.
        std::memcpy(mpArray, text, n + 1);
    }
}

auto_char_array::auto_char_array(const NEB_CString& text) {
    mpArray = new char[text.length() + 1];
    std::strcpy(mpArray, text.data());
}

auto_char_array::auto_char_array(const NEB_WString& text) {
    mpArray = new char[text.length() + 1];
    std::strcpy(mpArray, text.toCString().data());
}

auto_char_array::~auto_char_array() {
    if (mpArray != nullptr) {
        // Nulling after delete[] stops the base destructor, which runs next, from deleting the
        // array again.
        delete[] mpArray;
        mpArray = nullptr;
    }
}
