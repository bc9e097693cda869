/*
 * Builds, copies, raises, serializes and type-checks the exception for a failed external command.
 * Every constructor hands the base class its message with the values 0 and 3, and details count
 * only when both the command and the output are non-empty. clone and raise both go through the
 * copy constructor, which rebuilds the exception from the source's message. deserialize must read
 * the fields in the order serialize writes them: hasDetails, command, output, then rc.
 */
#include "neb-cmdlineexception.h"

#include "neb-exithook.h"
#include "neb-illegalaccessexception.h"
#include "neb-illegalparameterexception.h"
#include "neb-nlswrapper.h"
#include "neb-serialization.h"

static NEB_ExitHook sExitHook;

// For example, command "ls" with an empty output gives mHasDetails false, though the command and
// rc are still kept.
NEB_CmdlineException::NEB_CmdlineException(const NEB_CString& command, int rc,
                                           const NEB_CString& output, const NEB_CString& file,
                                           int line)
    : NEB_Exception(NEB_NlsWrapper_getMessage(9199, "RNV9199E", command.data(), rc, output.data(),
                                              file.data(), line),
                    0, 3),
      mHasDetails(!command.isEmpty() && !output.isEmpty()), mCommand(command), mOutput(output),
      mRc(rc) {}

NEB_CmdlineException::NEB_CmdlineException(const NEB_MsgString& msg, const NEB_CString& command,
                                           int rc, const NEB_CString& output)
    : NEB_Exception(msg, 0, 3), mHasDetails(!command.isEmpty() && !output.isEmpty()),
      mCommand(command), mOutput(output), mRc(rc) {}

NEB_CmdlineException::NEB_CmdlineException(const NEB_MsgString& msg)
    : NEB_Exception(msg, 0, 3), mHasDetails(false), mRc(0) {}

NEB_CmdlineException::NEB_CmdlineException(const NEB_CmdlineException& other)
    : NEB_Exception(other.getMessage(), 0, 3), mHasDetails(other.mHasDetails),
      mCommand(other.mCommand), mOutput(other.mOutput), mRc(other.mRc) {}

NEB_CmdlineException::~NEB_CmdlineException() {}

NEB_CmdlineException& NEB_CmdlineException::operator=(const NEB_CmdlineException& other) {
    if (this != &other)
        throw NEB_IllegalAccessException("neb-cmdlineexception", 108, 0);
    return *this;
}

NEB_CmdlineException* NEB_CmdlineException::clone() const {
    return new NEB_CmdlineException(*this);
}

void NEB_CmdlineException::raise() const {
    throw NEB_CmdlineException(*this);
}

bool NEB_CmdlineException::isInstanceOf(const NEB_WString& className) const {
    return className == L"NEB_CmdlineException" || NEB_Exception::isInstanceOf(className);
}

void NEB_CmdlineException::serialize(NEB_Serialization& s) const {
    NEB_Exception::serialize(s);
    // The version returned is the one actually written, so an older stream gets only the base
    // records.
    if (s.writeVersion(L"NEB_CmdlineException", 2) < 2)
        return;
    s.writeInt(mHasDetails ? 1 : 0);
    s.writeCString(mCommand);
    s.writeCString(mOutput);
    s.writeInt(mRc);
}

void NEB_CmdlineException::deserialize(NEB_Serialization& s) {
    NEB_Exception::deserialize(s);
    if (s.readVersion(L"NEB_CmdlineException", 2) < 2) {
        mHasDetails = false;
        mRc = 0;
        return;
    }
    // Only exactly 1 reads as true; any other value leaves the details off.
    mHasDetails = s.readInt() == 1;
    mCommand = s.readCString();
    mOutput = s.readCString();
    mRc = s.readInt();
}

NEB_CmdlineException* NEB_CmdlineException::cast(NEB_Serializable* object) {
    NEB_CmdlineException* exception = dynamic_cast<NEB_CmdlineException*>(object);
    // The dynamic_cast alone is not enough: the object's own isInstanceOf, checked by class name,
    // must also accept the name, or the call throws.
    if (exception == nullptr || !object->isInstanceOf(NEB_WString(L"NEB_CmdlineException")))
        throw NEB_IllegalParameterException(object->getClassName(),
                                            NEB_WString(L"NEB_CmdlineException"),
                                            "neb-cmdlineexception", 86, 0);
    return exception;
}
