// A failed file operation. Its text is chosen by the operation:
// 1 renaming (RNV4001E), 2 opening or testing a path (RNV4008E), 3 writing,
// closing, removing, linking, changing owner or times (RNV4002E), 4 reading a
// status, positioning, setting the access time (RNV4007E), 5 RNV4009E (file
// name only), 6 resolving a real path or reading a directory (RNV4014E); any
// other operation leaves the text empty. The message number stays -1: only
// the text is taken from the message.
#ifndef NEB_FILEIOEXCEPTION_H
#define NEB_FILEIOEXCEPTION_H

#include "neb-errnoexception.h"
#include "neb-exception.h"

class NEB_FileIOException : public NEB_Exception {
public:
    enum Operation { RENAME = 1, OPEN = 2, WRITE = 3, STATUS = 4, OTHER = 5, READDIR = 6 };

    NEB_FileIOException(const NEB_CString& fileName, int errorNumber, int operation, int code);
    NEB_FileIOException(const NEB_WString& fileName, const NEB_ErrnoException& error, int operation,
                        int code);
    // The text of a message fetched by the caller; fileName and operation are
    // not used.
    NEB_FileIOException(const NEB_CString& fileName, const NEB_MsgString& msg, int operation,
                        int code);
    NEB_FileIOException(const NEB_FileIOException& other) = default;
    ~NEB_FileIOException() override;

    // Refused: only an assignment to itself is allowed.
    NEB_FileIOException& operator=(const NEB_FileIOException& other);

    NEB_FileIOException* clone() const override;
    [[noreturn]] void raise() const override;

private:
    void setOperationText(const NEB_CString& fileName, int errorNumber,
                          const NEB_WString& errorText, int operation);
};

#endif
