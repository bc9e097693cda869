/*
 * Constructors and assignment for the message string: each copy takes the catalog number along
 * with the text, the constructors also the context, and the appending forms copy first and append
 * after. The class name methods answer for NEB_MsgString alone.
 */
#include "neb-msgstring.h"

#include "neb-exithook.h"

static NEB_ExitHook sExitHook;

NEB_MsgString::NEB_MsgString(const NEB_WString& text, int number, const void* context)
    : NEB_WString(text), mNumber(number), mpContext(context) {}

NEB_MsgString::NEB_MsgString(const NEB_MsgString& other)
    : NEB_WString(other), mNumber(other.mNumber), mpContext(other.mpContext) {}

NEB_MsgString::NEB_MsgString(const NEB_MsgString& other, const NEB_WString& appended)
    : NEB_WString(other), mNumber(other.mNumber), mpContext(other.mpContext) {
    append(appended);
}

NEB_MsgString::NEB_MsgString(const NEB_MsgString& other, const wchar_t* appended)
    : NEB_WString(other), mNumber(other.mNumber), mpContext(other.mpContext) {
    if (appended != nullptr)
        append(appended);
}

NEB_MsgString::~NEB_MsgString() {}

NEB_MsgString& NEB_MsgString::operator=(const NEB_MsgString& other) {
    if (this == &other)
        return *this;
    mNumber = other.mNumber;
    NEB_WString::operator=(other);
    return *this;
}

// A base class name, such as NEB_WString, gives false.
bool NEB_MsgString::isInstanceOf(const NEB_WString& className) const {
    return className == NEB_WString(L"NEB_MsgString");
}

NEB_WString NEB_MsgString::getClassName() const {
    return NEB_WString(L"NEB_MsgString");
}
