/*
 * Describes a failed system or resolver call. Nothing is looked up when it is built: the text for
 * the number is fetched each time getErrorText or getMessage runs.
 */
#include "neb-errnoexception.h"

#include <netdb.h>

#include "neb-exithook.h"
#include "neb-nlswrapper.h"
#include "neb-string.h"

static NEB_ExitHook sExitHook;

NEB_ErrnoException::~NEB_ErrnoException() {}

NEB_ErrnoException* NEB_ErrnoException::clone() const {
    return new NEB_ErrnoException(*this);
}

void NEB_ErrnoException::raise() const {
    throw NEB_ErrnoException(*this);
}

NEB_WString NEB_ErrnoException::getErrorText() const {
    switch (mErrorKind) {
    case ERRNO:
        return NEB_WString(neb_errno_text(mErrorNumber));
    case RESOLVER:
        return NEB_WString(gai_strerror(mErrorNumber));
    default:
        // An unknown kind yields RNV9219E carrying the kind, not the error number.
        return NEB_NlsWrapper_getMessage(9219, "RNV9219E", mErrorKind);
    }
}

NEB_MsgString NEB_ErrnoException::getMessage() const {
    NEB_MsgString message = NEB_Exception::getMessage();
    if (!message.isEmpty())
        return message;
    // Reached only when the base message is empty. The error text is narrowed to a C string so it
    // can fill RNV9208E with the number, the text, the file and the line.
    return NEB_NlsWrapper_getMessage(9208, "RNV9208E", mErrorNumber,
                                     getErrorText().toCString().data(), mFile.data(), mLine);
}
