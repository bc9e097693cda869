#include "neb-serializable.h"

#include <cstdio>

#include "neb-defaulttrace.h"
#include "neb-exithook.h"
#include "neb-stacktracemark.h"

static NEB_ExitHook sExitHook;

namespace {
void trace(int line, const char* text) {
    if (NEB_DefaultTrace::isOn(NEB_DefaultTrace::EXTENDED))
        NEB_DefaultTrace::writeLine(NEB_DefaultTrace::EXTENDED, "neb-serializable", line,
                                    NEB_CString(text));
}
} // namespace

NEB_Serializable::~NEB_Serializable() {}

bool NEB_Serializable::isInstanceOf(const NEB_WString& className) const {
    return className == NEB_WString(L"NEB_Serializable");
}

unsigned int NEB_Serializable::hash() const {
    NEB_StackTraceMark mark("neb-serializable", 95, NEB_DefaultTrace::EXTENDED);
    trace(95, "hash");
    return static_cast<unsigned int>(toString().hash());
}

bool NEB_Serializable::operator==(const NEB_Serializable& other) const {
    NEB_StackTraceMark mark("neb-serializable", 103, NEB_DefaultTrace::EXTENDED);
    trace(103, "operator==");
    if (!isInstanceOf(other.getClassName()) || !other.isInstanceOf(getClassName()))
        return false;
    return toString() == other.toString();
}

bool NEB_Serializable::operator!=(const NEB_Serializable& other) const {
    return !(*this == other);
}

NEB_CString NEB_Serializable::toString() const {
    NEB_CString text;
    appendVersion(text, "NEB_Serializable", 1);
    return text;
}

void NEB_Serializable::appendVersion(NEB_CString& out, const char* className, int version) {
    NEB_CString name(className);
    char head[64];
    std::snprintf(head, sizeof head, "\nversion=%d,", static_cast<int>(name.length()));
    out.append(head);
    out.append(name);
    std::snprintf(head, sizeof head, ",%d", version);
    out.append(head);
}

void NEB_Serializable::appendInt(NEB_CString& out, int value) {
    char record[32];
    std::snprintf(record, sizeof record, "\nint=%d", value);
    out.append(record);
}

void NEB_Serializable::appendString(NEB_CString& out, const NEB_CString& value) {
    char head[48];
    std::snprintf(head, sizeof head, "\nstring=%d,", static_cast<int>(value.length()));
    out.append(head);
    out.append(value);
}

void NEB_Serializable::appendString(NEB_CString& out, const NEB_WString& value) {
    appendString(out, value.toCString());
}

unsigned int NEB_hash(const NEB_Serializable& object) {
    return object.hash();
}
