// A forbidden call or an access out of range.
#ifndef NEB_ILLEGALACCESSEXCEPTION_H
#define NEB_ILLEGALACCESSEXCEPTION_H

#include "neb-exception.h"
#include "neb-nlswrapper.h"

class NEB_IllegalAccessException : public NEB_Exception {
public:
    // Message RNV9201E (file, line).
    NEB_IllegalAccessException(const NEB_CString& file, int line, int code)
        : NEB_Exception(NEB_NlsWrapper_getMessage(9201, "RNV9201E", file.data(), line), code, 3) {}
    // No message: the message is a line feed and the call stack.
    NEB_IllegalAccessException() : NEB_Exception(1) {}
    NEB_IllegalAccessException(const NEB_IllegalAccessException& other) = default;
    NEB_IllegalAccessException& operator=(const NEB_IllegalAccessException& other) = default;
    ~NEB_IllegalAccessException() override;

    NEB_IllegalAccessException* clone() const override;
    [[noreturn]] void raise() const override;
};

#endif
