/*
 * Builds file-failure exceptions whose text comes from a national-language message. The three
 * value constructors start the base with noMessage and then set only the text. The first looks up
 * the error text for a raw error number through a temporary NEB_ErrnoException. The second takes
 * the number and text from an existing NEB_ErrnoException. The third uses a message the caller
 * already fetched. setOperationText maps the operation to a message number and key, then inserts
 * the file name, the error number and the error text.
 */
#include "neb-fileioexception.h"

#include "neb-exithook.h"
#include "neb-illegalaccessexception.h"
#include "neb-nlswrapper.h"

static NEB_ExitHook sExitHook;

namespace {
NEB_MsgString noMessage() {
    return NEB_MsgString(NEB_WString(), -1, nullptr);
}
} // namespace

NEB_FileIOException::NEB_FileIOException(const NEB_CString& fileName, int errorNumber,
                                         int operation, int code)
    : NEB_Exception(noMessage(), code, 3) {
    // A temporary built only to turn errorNumber into its error text.
    NEB_ErrnoException error("neb-fileioexception", 66, errorNumber, 0);
    setOperationText(fileName, errorNumber, error.getErrorText(), operation);
}

NEB_FileIOException::NEB_FileIOException(const NEB_WString& fileName,
                                         const NEB_ErrnoException& error, int operation, int code)
    : NEB_Exception(noMessage(), code, 3) {
    // The wide file name is narrowed, because the message inserts are narrow strings.
    setOperationText(fileName.toCString(), error.getErrorNumber(), error.getErrorText(), operation);
}

NEB_FileIOException::NEB_FileIOException(const NEB_CString&, const NEB_MsgString& msg, int,
                                         int code)
    : NEB_Exception(noMessage(), code, 3) {
    setText(msg);
}

void NEB_FileIOException::setOperationText(const NEB_CString& fileName, int errorNumber,
                                           const NEB_WString& errorText, int operation) {
    // Every case that breaks sets both number and key; OTHER and default return before they are
    // read.
    unsigned number;
    const char* key;
    switch (operation) {
    case RENAME:
        number = 4001, key = "RNV4001E";
        break;
    case OPEN:
        number = 4008, key = "RNV4008E";
        break;
    case WRITE:
        number = 4002, key = "RNV4002E";
        break;
    case STATUS:
        number = 4007, key = "RNV4007E";
        break;
    case OTHER:
        // OTHER has only the file-name insert, so it sets the text itself and skips the common
        // call below.
        setText(NEB_NlsWrapper_getMessage(4009, "RNV4009E", fileName.data()));
        return;
    case READDIR:
        number = 4014, key = "RNV4014E";
        break;
    default:
        return;
    }
    // The inserts are the file name, the error number, and the error text narrowed.
    setText(NEB_NlsWrapper_getMessage(number, key, fileName.data(), errorNumber,
                                      errorText.toCString().data()));
}

NEB_FileIOException::~NEB_FileIOException() {}

NEB_FileIOException& NEB_FileIOException::operator=(const NEB_FileIOException& other) {
    if (this != &other)
        throw NEB_IllegalAccessException("neb-fileioexception", 105, 0);
    return *this;
}

NEB_FileIOException* NEB_FileIOException::clone() const {
    // A heap copy made by the defaulted copy constructor, keeping text and code.
    return new NEB_FileIOException(*this);
}

void NEB_FileIOException::raise() const {
    // Throws this exact type, so a handler for NEB_FileIOException matches even when raise is
    // called through a base reference.
    throw NEB_FileIOException(*this);
}
