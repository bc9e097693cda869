// The typed writer and reader of objects and values. A concrete format (the
// tagged text of NEB_StringSerialization) supplies the record operations; this
// class adds whole objects read back by class name, protected strings passed
// through encryption layers, 64-bit values as two 32-bit records and per-class
// version overrides. One object either writes or reads; the reader calls the
// read operations in exactly the order in which the writer called the write
// operations.
//
// Every class level writes a version record before its fields:
//     void Mine::serialize(NEB_Serialization& s) const {
//         Base::serialize(s);
//         if (s.writeVersion(L"Mine", 2) >= 2)
//             s.writeInt(mField);
//     }
// and its deserialize reads the fields of the version that readVersion found.
#ifndef NEB_SERIALIZATION_H
#define NEB_SERIALIZATION_H

#include <cstddef>

#include "neb-cstring.h"
#include "neb-hashset.h"
#include "neb-wstring.h"

class NEB_Serializable;

class NEB_Serialization {
public:
    // A transformation of the protected strings of one serialization. A layer
    // puts itself on top of its serialization's stack when built and takes
    // itself off when destroyed, wherever it stands then; only the top layer
    // acts. A layer that outlives its serialization is merely detached.
    class Encryption {
    public:
        explicit Encryption(NEB_Serialization& owner);
        virtual ~Encryption();
        Encryption(const Encryption&) = delete;
        Encryption& operator=(const Encryption&) = delete;

        virtual NEB_CString encrypt(const NEB_CString& text) const = 0;
        virtual NEB_CString decrypt(const NEB_CString& text) const = 0;

    private:
        friend class NEB_Serialization;
        NEB_Serialization* mpOwner;
        Encryption* mpNext;
    };

    // Obfuscation, not encryption: every byte is combined by exclusive or
    // with the key byte at its position (from 0 for every string, wrapping at
    // the key's length), so applying it twice restores the text. It hides a
    // text from a casual look and nothing more; the key comes from the caller
    // and must be the same for writer and reader. An empty key is refused with
    // NEB_IllegalParameterException.
    class SimpleEncryption : public Encryption {
    public:
        SimpleEncryption(NEB_Serialization& owner, const NEB_CString& key);
        NEB_CString encrypt(const NEB_CString& text) const override;
        NEB_CString decrypt(const NEB_CString& text) const override;

    private:
        NEB_CString mKey;
    };

    // Masks protected strings in trace output: every one is written "***",
    // and reading one back raises NEB_IllegalStateException.
    class TraceEncryption : public Encryption {
    public:
        explicit TraceEncryption(NEB_Serialization& owner) : Encryption(owner) {}
        NEB_CString encrypt(const NEB_CString& text) const override;
        NEB_CString decrypt(const NEB_CString& text) const override;
    };

    NEB_Serialization();
    NEB_Serialization(const NEB_Serialization&) = delete;
    NEB_Serialization& operator=(const NEB_Serialization&) = delete;
    // Detaches the layers still alive.
    virtual ~NEB_Serialization();

    // The class name, then the object's own records; a null object is its
    // null marker alone.
    virtual void writeObject(const NEB_Serializable* source);
    // An object made from the registered prototype of the class name read,
    // then filled by its deserialize; null for the null marker. The caller
    // owns it. An object that fails half-way is deleted.
    virtual NEB_Serializable* readObject();
    virtual void writeProtectedString(const NEB_WString& s);
    virtual NEB_WString readProtectedString();

    virtual void writeNum(long long value) = 0;
    virtual long long readNum() = 0;
    virtual void writeInt(int value) = 0;
    virtual int readInt() = 0;
    virtual void writeUInt(unsigned int value) = 0;
    virtual unsigned int readUInt() = 0;
    virtual void writeLong(long value) = 0;
    virtual long readLong() = 0;
    virtual void writeULong(unsigned long value) = 0;
    virtual unsigned long readULong() = 0;
    virtual void writeDouble(double value) = 0;
    virtual double readDouble() = 0;
    virtual void writeWString(const NEB_WString& value) = 0;
    virtual void writeCString(const NEB_CString& value) = 0;
    virtual NEB_WString readWString() = 0;
    virtual NEB_CString readCString() = 0;

    // Called with every object just before its fields are written, and
    // before every object is made on reading: no object is ever written by
    // reference, so reading always makes a new one.
    virtual void noteWritten(const NEB_Serializable* object);
    virtual NEB_Serializable* lookupRead();

    // Two unsigned records, the high word first; any value reads back as
    // itself, negative ones included.
    virtual void writeInt64(long long value);
    virtual long long readInt64();

    // The array readers allocate with new[]; the caller owns the result.
    virtual void writeIntArray(const int* values, std::size_t count) = 0;
    virtual int* readIntArray(std::size_t& count) = 0;
    virtual void writeLongArray(const long* values, std::size_t count) = 0;
    virtual long* readLongArray(std::size_t& count) = 0;
    virtual void writeDoubleArray(const double* values, std::size_t count) = 0;
    virtual double* readDoubleArray(std::size_t& count) = 0;
    virtual void writeWStringArray(const NEB_WString* values, std::size_t count) = 0;
    virtual NEB_WString* readWStringArray(std::size_t& count) = 0;

    // Writes the version set for className with setClassVersion, else
    // version, and returns the one written.
    virtual unsigned int writeVersion(const NEB_WString& className, unsigned int version) = 0;
    // The version found; one newer than supported raises
    // NEB_IllegalParameterException.
    virtual unsigned int readVersion(const NEB_WString& className, unsigned int supported) = 0;
    // From now on className is written with this version, whatever its
    // serialize passes.
    virtual void setClassVersion(const NEB_WString& className, unsigned int version);

protected:
    // The trace line "name=<pointer>" of an object written.
    static void tracePointer(const char* file, int line, const char* name, const void* pointer);

    typedef NEB_HashSet<NEB_WString, unsigned int, NEB_ValHash<NEB_WString>> VersionMap;

    VersionMap mClassVersions;
    NEB_WString mNullMarker;

private:
    // Only layers push and unlink themselves: a layer destroyed out of order
    // or after its serialization then leaves nothing dangling.
    void pushEncryption(Encryption* layer);
    void unlinkEncryption(Encryption* layer);

    Encryption* mpTop;
};

#endif
