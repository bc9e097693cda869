// Root of every exception of the base library, the system services and the
// program: a catalog message (text, number, context), a code, and the call
// stack of the building thread as it stood when the exception was built.
//
// Code 1 makes getMessage end with a line feed and the call stack.
// Exceptions are thrown by value and caught by reference; code that holds one
// as NEB_Exception& copies or rethrows it with clone or raise, which every
// subclass overrides so the copy keeps its class.
#ifndef NEB_EXCEPTION_H
#define NEB_EXCEPTION_H

#include "neb-cstring.h"
#include "neb-msgstring.h"
#include "neb-serializable.h"
#include "neb-wstring.h"

class NEB_Exception : public NEB_Serializable {
public:
    // traceFlags chooses the trace lines written while building: bit 0 the
    // stack, bit 1 the text; any bit the entering and leaving lines.
    NEB_Exception(const NEB_MsgString& msg, int code, int traceFlags);
    // A generic internal error: message RNV9200E (file, line).
    NEB_Exception(const NEB_CString& file, int line, int code, int traceFlags);
    // No message: an empty text; the stack is captured under a mark of its own.
    explicit NEB_Exception(int code);
    NEB_Exception(const NEB_Exception& other) = default;
    NEB_Exception& operator=(const NEB_Exception& other) = default;
    ~NEB_Exception() override;

    NEB_WString getClassName() const override;
    NEB_Exception* clone() const override;
    bool isInstanceOf(const NEB_WString& className) const override;
    // The text and the code under the version record "NEB_Exception" 1; the
    // stack, the message number and the context are not written, and reading
    // leaves them as they are.
    void serialize(NEB_Serialization& s) const override;
    void deserialize(NEB_Serialization& s) override;

    // The text with number and context; with code 1 followed by a line feed
    // and the call stack.
    virtual NEB_MsgString getMessage() const;
    // Throws a copy of the object's own class.
    [[noreturn]] virtual void raise() const;

    NEB_MsgString getMsgString() const;
    NEB_WString getStackTrace() const;
    void setText(const NEB_WString& text);
    void setStackTrace(const NEB_WString& stack);

    int getCode() const { return mCode; }
    int getMsgNumber() const { return mMsgNumber; }
    const void* getContext() const { return mpContext; }

    // object (not null) viewed as an exception; NEB_IllegalParameterException
    // when it is none.
    static NEB_Exception* cast(NEB_Serializable* object);

protected:
    NEB_CString mStackTrace;
    NEB_WString mText;
    int mCode;
    int mMsgNumber;
    const void* mpContext;
};

// One-call raising for the header-only string code and the collection
// templates: each builds the exception with code 0 for that place.
[[noreturn]] void NEB_throwIllegalAccess(const char* file, int line);
[[noreturn]] void NEB_throwOutOfMemory(const char* file, int line);
[[noreturn]] void NEB_throwNullPointer(const char* file, int line);
// NEB_IllegalStateException: RNV9202E, or RNV9211E with a reason.
[[noreturn]] void NEB_throwIllegalState(const char* file, int line);
[[noreturn]] void NEB_throwIllegalState(const wchar_t* reason, const char* file, int line);

#endif
