// An object that cannot be created or read back.
#ifndef NEB_INSTANTIATIONEXCEPTION_H
#define NEB_INSTANTIATIONEXCEPTION_H

#include "neb-exception.h"
#include "neb-nlswrapper.h"

class NEB_InstantiationException : public NEB_Exception {
public:
    // Message RNV9205E (class name, file, line).
    NEB_InstantiationException(const NEB_WString& className, const NEB_CString& file, int line,
                               int code)
        : NEB_Exception(NEB_NlsWrapper_getMessage(9205, "RNV9205E", className.toCString().data(),
                                                  file.data(), line),
                        code, 3),
          mClassName(className) {}
    NEB_InstantiationException(const NEB_InstantiationException& other) = default;
    ~NEB_InstantiationException() override;

    // Refused: only an assignment to itself is allowed.
    NEB_InstantiationException& operator=(const NEB_InstantiationException& other);

    NEB_InstantiationException* clone() const override;
    [[noreturn]] void raise() const override;

    const NEB_WString& getInstantiationClassName() const { return mClassName; }

private:
    NEB_WString mClassName;
};

#endif
