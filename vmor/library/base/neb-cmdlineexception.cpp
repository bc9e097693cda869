#include "neb-cmdlineexception.h"

#include "neb-exithook.h"
#include "neb-illegalaccessexception.h"
#include "neb-illegalparameterexception.h"
#include "neb-nlswrapper.h"

static NEB_ExitHook sExitHook;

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

NEB_CString NEB_CmdlineException::toString() const {
    NEB_CString text = NEB_Exception::toString();
    appendVersion(text, "NEB_CmdlineException", 2);
    appendInt(text, mHasDetails ? 1 : 0);
    appendString(text, mCommand);
    appendString(text, mOutput);
    appendInt(text, mRc);
    return text;
}

NEB_CmdlineException* NEB_CmdlineException::cast(NEB_Serializable* object) {
    NEB_CmdlineException* exception = dynamic_cast<NEB_CmdlineException*>(object);
    if (exception == nullptr || !object->isInstanceOf(NEB_WString(L"NEB_CmdlineException")))
        throw NEB_IllegalParameterException(object->getClassName(),
                                            NEB_WString(L"NEB_CmdlineException"),
                                            "neb-cmdlineexception", 86, 0);
    return exception;
}
