/*
 * Implements the parts of a serialization that no concrete format provides: objects framed by
 * their class name, protected strings passed through the top encryption layer, 64-bit values split
 * into two unsigned records, and per-class version overrides. The encryption layers form a stack
 * linked through mpNext. A layer links itself in its constructor and unlinks itself in its
 * destructor. The serialization's destructor detaches whatever layers remain. The record
 * operations themselves come from a concrete subclass.
 */
#include "neb-serialization.h"

#include <cstdio>
#include <memory>

#include "neb-defaulttrace.h"
#include "neb-exithook.h"
#include "neb-illegalparameterexception.h"
#include "neb-illegalstateexception.h"
#include "neb-int64.h"
#include "neb-serializable.h"
#include "neb-stacktracemark.h"

static NEB_ExitHook sExitHook;

namespace {

const char kUnit[] = "neb-serialization";

// Trace lines cost nothing but the test while the trace is off.
void trace(int line, const char* text, const NEB_CString* more = nullptr) {
    if (!NEB_DefaultTrace::isOn(NEB_DefaultTrace::EXTENDED))
        return;
    NEB_CString whole(text);
    if (more != nullptr)
        whole.append(*more);
    NEB_DefaultTrace::writeLine(NEB_DefaultTrace::EXTENDED, kUnit, line, whole);
}

} // namespace

void NEB_Serialization::tracePointer(const char* file, int line, const char* name,
                                     const void* pointer) {
    if (!NEB_DefaultTrace::isOn(NEB_DefaultTrace::EXTENDED))
        return;
    char text[64];
    // snprintf truncates a name too long for the 64-byte buffer instead of overrunning it, so such
    // a trace line is shortened.
    std::snprintf(text, sizeof text, "%s=%p", name, pointer);
    NEB_DefaultTrace::writeLine(NEB_DefaultTrace::EXTENDED, file, line, NEB_CString(text));
}

// --- Encryption layers -------------------------------------------------------

NEB_Serialization::Encryption::Encryption(NEB_Serialization& owner)
    : mpOwner(&owner), mpNext(nullptr) {
    // The newest layer becomes the top and hides any older layer until it is destroyed.
    owner.pushEncryption(this);
}

NEB_Serialization::Encryption::~Encryption() {
    // mpOwner is null once the serialization was destroyed first, and the layer then has nothing
    // to unlink from.
    if (mpOwner != nullptr)
        mpOwner->unlinkEncryption(this);
}

// The base is built and pushed before the key is checked; when an empty key is refused, the base
// destructor runs and takes the layer off the stack again.
NEB_Serialization::SimpleEncryption::SimpleEncryption(NEB_Serialization& owner,
                                                      const NEB_CString& key)
    : Encryption(owner), mKey(key) {
    // The key itself never appears in the message.
    if (key.isEmpty())
        throw NEB_IllegalParameterException(NEB_WString(L"key of 0 bytes"),
                                            NEB_WString(L"key of 1 byte or more"), kUnit, 133, 0);
}

NEB_CString NEB_Serialization::SimpleEncryption::encrypt(const NEB_CString& text) const {
    NEB_CString result(text);
    std::size_t keyLength = mKey.length();
    for (std::size_t i = 0; i < result.length(); ++i)
        result[i] = static_cast<char>(result[i] ^ mKey[i % keyLength]);
    return result;
}

NEB_CString NEB_Serialization::SimpleEncryption::decrypt(const NEB_CString& text) const {
    // Applying exclusive or with the same key byte twice restores each byte, so decryption is the
    // same operation as encryption.
    return encrypt(text);
}

NEB_CString NEB_Serialization::TraceEncryption::encrypt(const NEB_CString&) const {
    return NEB_CString("***");
}

NEB_CString NEB_Serialization::TraceEncryption::decrypt(const NEB_CString&) const {
    // Masked text cannot be recovered, so reading it back is refused.
    throw NEB_IllegalStateException(kUnit, 122, 0);
}

// --- The serialization -------------------------------------------------------

NEB_Serialization::NEB_Serialization() : mClassVersions(47), mNullMarker(L"-"), mpTop(nullptr) {}

NEB_Serialization::~NEB_Serialization() {
    // Each remaining layer loses its owner pointer, so its later destructor does not touch this
    // destroyed serialization.
    for (Encryption* layer = mpTop; layer != nullptr;) {
        Encryption* next = layer->mpNext;
        layer->mpOwner = nullptr;
        layer->mpNext = nullptr;
        layer = next;
    }
}

void NEB_Serialization::pushEncryption(Encryption* layer) {
    layer->mpNext = mpTop;
    mpTop = layer;
}

void NEB_Serialization::unlinkEncryption(Encryption* layer) {
    // Walks the links by address, so removing the top layer and removing a lower one are the same
    // step; a layer that is not found leaves the stack unchanged.
    for (Encryption** link = &mpTop; *link != nullptr; link = &(*link)->mpNext) {
        if (*link == layer) {
            *link = layer->mpNext;
            layer->mpNext = nullptr;
            return;
        }
    }
}

void NEB_Serialization::writeObject(const NEB_Serializable* source) {
    NEB_StackTraceMark mark(kUnit, 152, NEB_DefaultTrace::EXTENDED);
    tracePointer(kUnit, 152, "source", source);
    // The null marker takes the place of the class name, so readObject tells a null object apart
    // by the first record alone.
    if (source == nullptr) {
        writeWString(mNullMarker);
        return;
    }
    NEB_WString className = source->getClassName();
    if (NEB_DefaultTrace::isOn(NEB_DefaultTrace::EXTENDED)) {
        NEB_CString narrowName = className.toCString();
        trace(159, "NEB_CSTR(source->getClassName())=", &narrowName);
    }
    writeWString(className);
    noteWritten(source);
    source->serialize(*this);
}

NEB_Serializable* NEB_Serialization::readObject() {
    NEB_StackTraceMark mark(kUnit, 176, NEB_DefaultTrace::EXTENDED);
    trace(176, "pop");
    NEB_WString name = readWString();
    if (name == mNullMarker)
        return nullptr;
    lookupRead();
    tracePointer(kUnit, 188, "(void *)target", nullptr);
    // Held in unique_ptr so that an object whose deserialize throws is deleted.
    std::unique_ptr<NEB_Serializable> target(NEB_Serializable::createInstance(name));
    target->deserialize(*this);
    NEB_traceObject(NEB_DefaultTrace::EXTENDED, kUnit, 197, "target", target.get());
    return target.release();
}

void NEB_Serialization::writeProtectedString(const NEB_WString& s) {
    if (mpTop == nullptr) {
        writeWString(s);
        return;
    }
    // Only the top layer transforms the text, and the wide string passes through its narrow form
    // in both directions.
    writeWString(NEB_WString(mpTop->encrypt(s.toCString())));
}

NEB_WString NEB_Serialization::readProtectedString() {
    NEB_WString read = readWString();
    if (mpTop == nullptr)
        return read;
    // The reader must have the same top layer that the writer had; otherwise the text comes back
    // still transformed or wrongly decoded.
    return NEB_WString(mpTop->decrypt(read.toCString()));
}

void NEB_Serialization::noteWritten(const NEB_Serializable*) {}

NEB_Serializable* NEB_Serialization::lookupRead() {
    return nullptr;
}

void NEB_Serialization::writeInt64(long long value) {
    NEB_Int64 record = NEB_Int64::fromLongLong(value);
    // The high word is written first and readInt64 reads it first; changing the order on only one
    // side would mix up the halves.
    writeUInt(record.mHigh);
    writeUInt(record.mLow);
}

long long NEB_Serialization::readInt64() {
    NEB_Int64 record;
    record.mHigh = readUInt();
    record.mLow = readUInt();
    return NEB_Int64::toLongLong(record);
}

void NEB_Serialization::setClassVersion(const NEB_WString& className, unsigned int version) {
    mClassVersions.put(className, version);
}
