// An external command that failed, with its command line, return code and
// output when both the command and the output are known.
#ifndef NEB_CMDLINEEXCEPTION_H
#define NEB_CMDLINEEXCEPTION_H

#include "neb-exception.h"

class NEB_CmdlineException : public NEB_Exception {
public:
    // Message RNV9199E (command, rc, output, file, line).
    NEB_CmdlineException(const NEB_CString& command, int rc, const NEB_CString& output,
                         const NEB_CString& file, int line);
    NEB_CmdlineException(const NEB_MsgString& msg, const NEB_CString& command, int rc,
                         const NEB_CString& output);
    explicit NEB_CmdlineException(const NEB_MsgString& msg);
    // A copy is built anew from the source's full message with code 0, so it
    // carries a new call stack.
    NEB_CmdlineException(const NEB_CmdlineException& other);
    ~NEB_CmdlineException() override;

    // Refused: only an assignment to itself is allowed.
    NEB_CmdlineException& operator=(const NEB_CmdlineException& other);

    NEB_CmdlineException* clone() const override;
    [[noreturn]] void raise() const override;
    bool isInstanceOf(const NEB_WString& className) const override;
    // After the exception's records, the version record
    // "NEB_CmdlineException" 2 and, for a version of 2 or more (the one
    // actually written or read), hasDetails, command, output and rc. An older
    // version read leaves no details and rc 0.
    void serialize(NEB_Serialization& s) const override;
    void deserialize(NEB_Serialization& s) override;

    // object (not null) when it is one; NEB_IllegalParameterException otherwise.
    static NEB_CmdlineException* cast(NEB_Serializable* object);

    bool hasDetails() const { return mHasDetails; }
    const NEB_CString& getCommand() const { return mCommand; }
    const NEB_CString& getOutput() const { return mOutput; }
    int getRc() const { return mRc; }

private:
    bool mHasDetails;
    NEB_CString mCommand;
    NEB_CString mOutput;
    int mRc;
};

#endif
