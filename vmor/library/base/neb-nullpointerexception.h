// Use of a null pointer or of an empty slot.
#ifndef NEB_NULLPOINTEREXCEPTION_H
#define NEB_NULLPOINTEREXCEPTION_H

#include "neb-exception.h"
#include "neb-nlswrapper.h"

class NEB_NullPointerException : public NEB_Exception {
public:
    // Message RNV9203E (file, line).
    NEB_NullPointerException(const NEB_CString& file, int line, int code)
        : NEB_Exception(NEB_NlsWrapper_getMessage(9203, "RNV9203E", file.data(), line), code, 3) {}
    // No message: the message is a line feed and the call stack.
    NEB_NullPointerException() : NEB_Exception(1) {}
    NEB_NullPointerException(const NEB_NullPointerException& other) = default;
    NEB_NullPointerException& operator=(const NEB_NullPointerException& other) = default;
    ~NEB_NullPointerException() override;

    NEB_NullPointerException* clone() const override;
    [[noreturn]] void raise() const override;
};

#endif
