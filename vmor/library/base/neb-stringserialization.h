// The tagged text format: a sequence of records, each a newline, a tag and its
// value, with nothing between them.
//
//     "\nnum=%lld"  "\nint=%d"  "\nuint=%d"  "\nlong=%ld"  "\nulong=%ld"
//     "\ndouble=%f"                  (always with ".", whatever the locale)
//     "\nstring=<length>,<bytes>"    (any bytes; wide text narrowed to 8 bits)
//     "\narr=<count>" then one record per element
//     "\nversion=<length>,<class name>,<version>"
//     "\n(" <class-name string> <the object's records> "\n)"
//
// Unsigned values are printed signed ("\nuint=-1") and read back by their low
// bits. A number ends at the next newline or comma (a double only at the next
// newline) or at the end of the text.
//
// Built empty, the object writes; built from a text, it reads that text and
// treats it as outside input: it never reads beyond it nor writes into it, and
// every malformed text ends in a NEB_Exception. Objects may nest 256 deep (the
// null object counts); a deeper text is refused like a malformed one. Writing
// on a reader or reading on a writer raises NEB_IllegalStateException.
#ifndef NEB_STRINGSERIALIZATION_H
#define NEB_STRINGSERIALIZATION_H

#include <cstddef>

#include "neb-serialization.h"

class NEB_StringSerialization : public NEB_Serialization {
public:
    // A writer with an empty text.
    NEB_StringSerialization();
    // A reader at the start of text.
    explicit NEB_StringSerialization(const NEB_CString& text);
    ~NEB_StringSerialization() override;

    // The text written so far; on a reader NEB_IllegalAccessException.
    NEB_CString getText() const;

    void append(const char* s);
    void append(const void* p, std::size_t n);

    // Brackets around every object.
    void writeObject(const NEB_Serializable* source) override;
    NEB_Serializable* readObject() override;

    void writeNum(long long value) override;
    long long readNum() override;
    void writeInt(int value) override;
    int readInt() override;
    void writeUInt(unsigned int value) override;
    unsigned int readUInt() override;
    void writeLong(long value) override;
    long readLong() override;
    void writeULong(unsigned long value) override;
    unsigned long readULong() override;
    void writeDouble(double value) override;
    double readDouble() override;
    void writeWString(const NEB_WString& value) override;
    void writeCString(const NEB_CString& value) override;
    NEB_WString readWString() override;
    NEB_CString readCString() override;

    void writeIntArray(const int* values, std::size_t count) override;
    int* readIntArray(std::size_t& count) override;
    void writeLongArray(const long* values, std::size_t count) override;
    long* readLongArray(std::size_t& count) override;
    void writeDoubleArray(const double* values, std::size_t count) override;
    double* readDoubleArray(std::size_t& count) override;
    void writeWStringArray(const NEB_WString* values, std::size_t count) override;
    NEB_WString* readWStringArray(std::size_t& count) override;

    unsigned int writeVersion(const NEB_WString& className, unsigned int version) override;
    unsigned int readVersion(const NEB_WString& className, unsigned int supported) override;

private:
    // Writing: room for n more bytes, the text growing geometrically (a text
    // built record by record would otherwise be copied over and over).
    void reserve(std::size_t n);
    void appendRecord(const char* tag, std::size_t tagLength, unsigned long long magnitude,
                      bool negative);
    void appendLengthRecord(const char* tag, std::size_t tagLength, std::size_t length,
                            const char* separator);
    void checkWriting() const;
    // The count, then every element through write (a virtual element writer).
    template <class T, class Write>
    void writeArray(const T* values, std::size_t count, Write write);
    // Reading.
    void checkReading() const;
    std::size_t remaining() const { return static_cast<std::size_t>(mpEnd - mpCursor); }
    // n bytes, or the _popS exception when fewer remain.
    const char* take(std::size_t n);
    // The tag, then the number up to the next newline or comma.
    unsigned long popNumber(const char* tag, std::size_t tagLength);
    double popDouble(const char* tag, std::size_t tagLength);
    // A count of records of at least minRecord bytes each, which the rest of
    // the text must be able to hold.
    std::size_t popCount(std::size_t minRecord);
    NEB_CString popString();
    template <class T, class Read>
    T* readArray(std::size_t& count, std::size_t minRecord, Read read);

    class Nesting;

    NEB_CString mText;
    const char* mpCursor;
    const char* mpEnd;
    std::size_t mCapacity;
    // Object records being read, one inside the other.
    unsigned mDepth;
};

#endif
