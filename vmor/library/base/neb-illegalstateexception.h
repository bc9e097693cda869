// A call in a state that does not allow it.
#ifndef NEB_ILLEGALSTATEEXCEPTION_H
#define NEB_ILLEGALSTATEEXCEPTION_H

#include "neb-exception.h"
#include "neb-nlswrapper.h"

class NEB_IllegalStateException : public NEB_Exception {
public:
    // Message RNV9202E (file, line).
    NEB_IllegalStateException(const NEB_CString& file, int line, int code)
        : NEB_Exception(NEB_NlsWrapper_getMessage(9202, "RNV9202E", file.data(), line), code, 3) {}
    // Message RNV9211E (file, line, reason): the reason is the last insert.
    NEB_IllegalStateException(const NEB_WString& reason, const NEB_CString& file, int line,
                              int code)
        : NEB_Exception(NEB_NlsWrapper_getMessage(9211, "RNV9211E", file.data(), line,
                                                  reason.toCString().data()),
                        code, 3) {}
    // From a message fetched by the caller.
    NEB_IllegalStateException(const NEB_MsgString& msg, int code, int traceFlags)
        : NEB_Exception(msg, code, traceFlags) {}
    // No message: the message is a line feed and the call stack.
    NEB_IllegalStateException() : NEB_Exception(1) {}
    NEB_IllegalStateException(const NEB_IllegalStateException& other) = default;
    NEB_IllegalStateException& operator=(const NEB_IllegalStateException& other) = default;
    ~NEB_IllegalStateException() override;

    NEB_IllegalStateException* clone() const override;
    [[noreturn]] void raise() const override;
};

#endif
