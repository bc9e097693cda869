/*
 * Builds the root exception. Each constructor captures the calling thread's stack through
 * NEB_StackTraceMark, takes a catalog text with its number (and, from a message string, its
 * context), and sets the code last. Trace lines go out only when traceFlags ask for them and ALL
 * tracing is on, and a failing trace line is swallowed. getMessage and getMsgString rebuild the
 * message from the stored parts on each call, while serialization carries only the text and the
 * code. The NEB_throw helpers give template and header code one call per exception class, always
 * with code 0.
 */
#include "neb-exception.h"

#include <ostream>

#include "neb-defaulttrace.h"
#include "neb-exithook.h"
#include "neb-illegalaccessexception.h"
#include "neb-illegalparameterexception.h"
#include "neb-illegalstateexception.h"
#include "neb-nlswrapper.h"
#include "neb-nullpointerexception.h"
#include "neb-outofmemoryexception.h"
#include "neb-serialization.h"
#include "neb-stacktracemark.h"

// Each unit holds one such hook; the first one destroyed at exit runs the installed exit function
// once.
static NEB_ExitHook sExitHook;

namespace {

// Trace lines of a construction: any flag switches them on.
bool traceActive() {
    return NEB_DefaultTrace::isOn(NEB_DefaultTrace::ALL);
}

// line is handed to getStream as the place of the trace line; with a value, the line reads
// name=value.
void traceLine(int line, const char* name, const char* value = nullptr) {
    try {
        NEB_DefaultTrace::Lock lock;
        std::ostream& out =
            NEB_DefaultTrace::getStream(NEB_DefaultTrace::ALL, "neb-exception", line);
        out << name;
        if (value != nullptr)
            out << "=" << value;
        out << "" << std::endl;
    } catch (...) {
        // A trace line never stops an exception from being built.
    }
}

} // namespace

NEB_Exception::NEB_Exception(const NEB_MsgString& msg, int code, int traceFlags)
    : mCode(0), mMsgNumber(-1), mpContext(nullptr) {
    // Computed once for the entering line only. The later lines ask traceActive again, so tracing
    // that is switched off meanwhile drops them.
    bool traced = traceFlags != 0 && traceActive();
    if (traced)
        traceLine(53, "entering NEB_Exception");
    mStackTrace = NEB_StackTraceMark::getStackTrace();
    if ((traceFlags & 1) && traceActive())
        traceLine(55, "stackTrace.data()", mStackTrace.data());
    mText = msg;
    if ((traceFlags & 2) && traceActive())
        traceLine(57, "NEB_CSTR(text_)", mText.toCString().data());
    mMsgNumber = msg.getNumber();
    mpContext = msg.getContext();
    if (traceFlags != 0 && traceActive())
        traceLine(63, "leaving NEB_Exception");
    mCode = code;
}

NEB_Exception::NEB_Exception(const NEB_CString& file, int line, int code, int traceFlags)
    : mCode(0), mMsgNumber(-1), mpContext(nullptr) {
    if (traceFlags != 0 && traceActive())
        traceLine(70, "entering NEB_Exception");
    mStackTrace = NEB_StackTraceMark::getStackTrace();
    if ((traceFlags & 1) && traceActive())
        traceLine(72, "stackTrace.data()", mStackTrace.data());
    // Unlike the message constructor, this one takes no context from the message, so mpContext
    // stays null.
    NEB_MsgString msg = NEB_NlsWrapper_getMessage(9200, "RNV9200E", file.data(), line);
    mText = msg;
    if ((traceFlags & 2) && traceActive())
        traceLine(75, "NEB_CSTR(text_)", mText.toCString().data());
    mMsgNumber = msg.getNumber();
    if (traceFlags != 0 && traceActive())
        traceLine(78, "leaving NEB_Exception");
    mCode = code;
}

NEB_Exception::NEB_Exception(int code) : mCode(code), mMsgNumber(-1), mpContext(nullptr) {
    NEB_StackTraceMark mark("neb-exception", 119, NEB_DefaultTrace::EXTENDED);
    mStackTrace = NEB_StackTraceMark::getStackTrace();
}

NEB_Exception::~NEB_Exception() {}

NEB_WString NEB_Exception::getClassName() const {
    return NEB_WString(L"NEB_Exception");
}

NEB_Exception* NEB_Exception::clone() const {
    return new NEB_Exception(*this);
}

void NEB_Exception::raise() const {
    throw NEB_Exception(*this);
}

bool NEB_Exception::isInstanceOf(const NEB_WString& className) const {
    // The name test falls back to NEB_Serializable, so any name the base accepts also matches.
    return className == NEB_WString(L"NEB_Exception") || NEB_Serializable::isInstanceOf(className);
}

void NEB_Exception::serialize(NEB_Serialization& s) const {
    NEB_Serializable::serialize(s);
    // Written after the base part and read back by deserialize in the same order: version record,
    // then text, then code.
    s.writeVersion(L"NEB_Exception", 1);
    s.writeWString(mText);
    s.writeInt(mCode);
}

void NEB_Exception::deserialize(NEB_Serialization& s) {
    NEB_Serializable::deserialize(s);
    s.readVersion(L"NEB_Exception", 1);
    setText(s.readWString());
    mCode = s.readInt();
}

NEB_MsgString NEB_Exception::getMessage() const {
    NEB_MsgString message = getMsgString();
    if (mCode != 1)
        return message;
    // Code 0, which every NEB_throw helper uses, returns the catalog message alone; only code 1
    // appends a line feed and the stack.
    return NEB_MsgString(NEB_MsgString(message, L"\n"), getStackTrace());
}

NEB_MsgString NEB_Exception::getMsgString() const {
    // Rebuilt on each call, so a text replaced by setText or deserialize appears with the number
    // and context from construction.
    return NEB_MsgString(mText, mMsgNumber, mpContext);
}

NEB_WString NEB_Exception::getStackTrace() const {
    return NEB_WString(mStackTrace);
}

void NEB_Exception::setText(const NEB_WString& text) {
    mText = text;
}

void NEB_Exception::setStackTrace(const NEB_WString& stack) {
    mStackTrace = stack.toCString();
}

NEB_Exception* NEB_Exception::cast(NEB_Serializable* object) {
    NEB_Exception* exception = dynamic_cast<NEB_Exception*>(object);
    // Both tests must pass: the C++ type through dynamic_cast and the class name the object
    // reports. A refusal names the object's class and the expected one.
    if (exception == nullptr || !object->isInstanceOf(NEB_WString(L"NEB_Exception")))
        throw NEB_IllegalParameterException(object->getClassName(), NEB_WString(L"NEB_Exception"),
                                            "neb-exception", 48, 0);
    return exception;
}

void NEB_throwIllegalAccess(const char* file, int line) {
    throw NEB_IllegalAccessException(NEB_CString(file), line, 0);
}

void NEB_throwOutOfMemory(const char* file, int line) {
    // Every failed string allocation ends here: building a string for the
    // place would fail again and again.
    throw NEB_OutOfMemoryException(file, line, 0);
}

void NEB_throwNullPointer(const char* file, int line) {
    throw NEB_NullPointerException(NEB_CString(file), line, 0);
}

void NEB_throwIllegalState(const char* file, int line) {
    throw NEB_IllegalStateException(NEB_CString(file), line, 0);
}

void NEB_throwIllegalState(const wchar_t* reason, const char* file, int line) {
    throw NEB_IllegalStateException(NEB_WString(reason), NEB_CString(file), line, 0);
}
