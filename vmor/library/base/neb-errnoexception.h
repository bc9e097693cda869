// A failed system call. The message RNV9208E (error number, error text, file,
// line) is built when asked for, so building one fetches nothing.
#ifndef NEB_ERRNOEXCEPTION_H
#define NEB_ERRNOEXCEPTION_H

#include "neb-exception.h"

class NEB_ErrnoException : public NEB_Exception {
public:
    // What the error number is.
    enum Kind { ERRNO = 0, RESOLVER = 1 };

    NEB_ErrnoException(const char* file, int line, int errorNumber, int code)
        : NEB_Exception(code), mErrorNumber(errorNumber), mErrorKind(ERRNO), mFile(file),
          mLine(line) {}
    NEB_ErrnoException(int errorNumber, const NEB_CString& file, int line, int code)
        : NEB_Exception(code), mErrorNumber(errorNumber), mErrorKind(ERRNO), mFile(file),
          mLine(line) {}
    NEB_ErrnoException(const NEB_ErrnoException& other) = default;
    NEB_ErrnoException& operator=(const NEB_ErrnoException& other) = default;
    ~NEB_ErrnoException() override;

    NEB_ErrnoException* clone() const override;
    [[noreturn]] void raise() const override;

    // The base's message when it is not empty, else RNV9208E fetched now.
    NEB_MsgString getMessage() const override;
    // errno: the system's text; resolver: the resolver's text; any other kind:
    // message RNV9219E with the kind.
    NEB_WString getErrorText() const;

    int getErrorNumber() const { return mErrorNumber; }
    int getErrorKind() const { return mErrorKind; }
    void setErrorKind(int kind) { mErrorKind = kind; }
    const NEB_CString& getFile() const { return mFile; }
    int getLine() const { return mLine; }

private:
    int mErrorNumber;
    int mErrorKind;
    NEB_CString mFile;
    int mLine;
};

#endif
