// An argument or a stored value that is not acceptable.
#ifndef NEB_ILLEGALPARAMETEREXCEPTION_H
#define NEB_ILLEGALPARAMETEREXCEPTION_H

#include "neb-exception.h"
#include "neb-nlswrapper.h"

class NEB_IllegalParameterException : public NEB_Exception {
public:
    // Message RNV9206E (parameter, expected, file, line).
    NEB_IllegalParameterException(const NEB_WString& parameter, const NEB_WString& expected,
                                  const NEB_CString& file, int line, int code)
        : NEB_Exception(NEB_NlsWrapper_getMessage(9206, "RNV9206E", parameter.toCString().data(),
                                                  expected.toCString().data(), file.data(), line),
                        code, 3),
          mParameter(parameter.toCString()), mExpected(expected.toCString()) {}
    // Copies the message state and both narrow strings; clone and raise rely on it.
    NEB_IllegalParameterException(const NEB_IllegalParameterException& other) = default;
    ~NEB_IllegalParameterException() override;

    // Refused: only an assignment to itself is allowed.
    virtual NEB_IllegalParameterException& operator=(const NEB_IllegalParameterException& other);

    // A heap copy through the copy constructor.
    NEB_IllegalParameterException* clone() const override;
    // Throws this exact type, so a catch for this class matches even through a base reference.
    [[noreturn]] void raise() const override;

    // The parameter text, narrowed at construction; it is the message's first insert.
    const NEB_CString& getParameter() const { return mParameter; }
    // The expected text, narrowed at construction; it is the message's second insert.
    const NEB_CString& getExpected() const { return mExpected; }

private:
    // Narrow copy of the wide parameter argument, kept beside the formatted message.
    NEB_CString mParameter;
    // Narrow copy of the wide expected argument.
    NEB_CString mExpected;
};

#endif
