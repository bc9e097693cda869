// The byte string of the base library: 8-bit characters with an explicit
// length on a shared copy-on-write block (see NEB_CopyOnWriteMemory). The text
// may hold NUL bytes; operations taking a `const char*` read it up to its NUL.
// Bytes are unsigned wherever they are compared, summed or hashed. Positions
// and lengths are size_t; searches answer a signed 64-bit position or -1.
//
// Range errors raise NEB_IllegalAccessException and leave the string as it
// was; failed allocations raise NEB_OutOfMemoryException.
#ifndef NEB_CSTRING_H
#define NEB_CSTRING_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "neb-copyonwritememory.h"

class NEB_CString : public NEB_CopyOnWriteMemory {
public:
    // Modes of trim and strip.
    enum { LEADING = 1, TRAILING = 2, BOTH = 4 };

    // Empty, capacity 20.
    NEB_CString();
    // The n bytes, NUL bytes included.
    NEB_CString(const char* bytes, std::size_t n);
    // Empty, with that capacity.
    explicit NEB_CString(std::size_t capacity);
    // The one byte (also NUL), capacity 20.
    explicit NEB_CString(char c);
    // The text; a null text gives the empty string.
    NEB_CString(const char* text);
    NEB_CString(const NEB_CString& other) noexcept
        : NEB_CopyOnWriteMemory(other), mLength(other.mLength) {}
    ~NEB_CString() = default;

    NEB_CString& operator=(const NEB_CString& other) noexcept {
        NEB_CopyOnWriteMemory::operator=(other);
        mLength = other.mLength;
        return *this;
    }
    // A null text gives the empty string.
    NEB_CString& operator=(const char* text);

    std::size_t length() const { return mLength; }
    bool isEmpty() const { return mLength == 0; }
    // The text with a NUL behind its last byte, to write into: makes the
    // block private and large enough for the terminator first.
    char* data();
    // The text with a NUL behind its last byte, to read: the block stays as
    // it is (every write keeps the text terminated), so constant strings may
    // be read on several threads at once. Nothing may be written through it.
    char* data() const { return mpData; }
    // i up to length(); i == length() refers to the terminating NUL.
    char& operator[](std::size_t i);
    // The byte at i, 0 at length().
    char operator[](std::size_t i) const;
    std::uint64_t hash() const;

    // Negative, 0 or positive; ignoreCase folds only a-z and A-Z.
    int compare(const char* text, bool ignoreCase = false) const;
    int compare(const NEB_CString& other, bool ignoreCase = false) const;
    bool operator==(const char* text) const { return compare(text) == 0; }
    bool operator!=(const char* text) const { return compare(text) != 0; }
    bool operator<(const char* text) const { return compare(text) < 0; }
    bool operator>(const char* text) const { return compare(text) > 0; }
    bool operator==(const NEB_CString& other) const { return compare(other) == 0; }
    bool operator!=(const NEB_CString& other) const { return compare(other) != 0; }
    bool operator<(const NEB_CString& other) const { return compare(other) < 0; }
    bool operator>(const NEB_CString& other) const { return compare(other) > 0; }

    std::int64_t indexOf(char c) const;
    // An empty or null text is found at `from`, wherever that is.
    std::int64_t indexOf(const char* text, std::size_t from = 0, bool ignoreCase = false) const;
    // The needle counts up to its first NUL.
    std::int64_t indexOf(const NEB_CString& text, std::size_t from = 0,
                         bool ignoreCase = false) const;
    bool contains(const char* text, bool ignoreCase = false) const;
    bool contains(const NEB_CString& text, bool ignoreCase = false) const;
    std::int64_t lastIndexOf(char c) const;
    // The last of the non-overlapping matches counted from the start.
    std::int64_t lastIndexOf(const NEB_CString& text) const;
    std::int64_t lastIndexOf(const char* text) const;
    // POSIX extended regular expression, matched anywhere unless anchored; a
    // pattern that does not compile gives false.
    bool matches(const NEB_CString& regex) const;
    // '*' any run of bytes, '?' any one byte; every other byte keeps its
    // regular-expression meaning.
    bool matchesWildcard(const NEB_CString& pattern) const;

    NEB_CString& append(char c);
    // A null text changes nothing.
    NEB_CString& append(const char* text);
    NEB_CString& append(const NEB_CString& other);
    // n bytes; a null array with n > 0 fails.
    NEB_CString& append(const char* bytes, std::size_t n);
    NEB_CString& operator+=(char c) { return append(c); }
    NEB_CString& operator+=(const char* text) { return append(text); }
    NEB_CString& operator+=(const NEB_CString& other) { return append(other); }
    NEB_CString& prepend(const NEB_CString& other);
    NEB_CString& prepend(const char* text);
    NEB_CString& insert(std::size_t pos, const NEB_CString& other);
    NEB_CString& insert(std::size_t pos, const char* text);
    // Removes n bytes at pos, or truncates to pos when fewer follow.
    NEB_CString& erase(std::size_t pos, std::size_t n);
    NEB_CString& truncate(std::size_t n);
    // Locale case mapping of every byte before the first NUL; a byte whose
    // mapped character does not fit a byte stays as it is.
    NEB_CString& toUpperCase();
    NEB_CString& toLowerCase();
    // Appends one line (without its line feed; carriage returns dropped).
    std::istream& readLine(std::istream& in);
    // Appends every byte up to the end of the input.
    std::istream& readAll(std::istream& in);

    NEB_CString substring(std::size_t pos, std::size_t len) const;
    NEB_CString substring(std::size_t pos) const;
    // Without blanks (space, tab, line feed, carriage return): mode LEADING,
    // TRAILING or BOTH; any other mode gives a copy.
    NEB_CString trim(int mode) const;
    NEB_CString strip(int mode, char c) const;
    NEB_CString replaceFirst(const NEB_CString& what, const NEB_CString& with) const;
    NEB_CString replaceAll(const NEB_CString& what, const NEB_CString& with) const;
    // Exactly width bytes: cut to width - 1 bytes and a blank, or padded with
    // blanks. A width below 1 gives a copy.
    NEB_CString fitToWidth(int width) const;

private:
    friend struct NEB_CopyOnWriteMemoryProbe;
    friend class NEB_WString;
    // Empty, with that capacity; tag keeps it apart from the public one.
    struct Exact {};
    NEB_CString(Exact, std::size_t capacity) : NEB_CopyOnWriteMemory(capacity), mLength(0) {
        mpData[0] = '\0';
    }
    // Every change of the length ends the text there.
    void setLength(std::size_t n) {
        mLength = n;
        mpData[n] = '\0';
    }
    NEB_CString& appendBytes(const char* bytes, std::size_t n);
    std::int64_t find(const char* needle, std::size_t n, std::size_t from, bool ignoreCase) const;
    std::size_t needleLength() const;

    std::uint64_t mLength;
};

NEB_CString operator+(const NEB_CString& left, const char* right);
NEB_CString operator+(const NEB_CString& left, const NEB_CString& right);
NEB_CString operator+(const char* left, const NEB_CString& right);
// Every integer type appends its decimal text (the smaller ones through int).
NEB_CString operator+(const NEB_CString& left, int value);
NEB_CString operator+(const NEB_CString& left, long value);
NEB_CString operator+(const NEB_CString& left, long long value);
NEB_CString operator+(const NEB_CString& left, unsigned int value);
NEB_CString operator+(const NEB_CString& left, unsigned long value);
NEB_CString operator+(const NEB_CString& left, unsigned long long value);
// The byte itself, not its number.
NEB_CString operator+(const NEB_CString& left, char c);

inline bool operator==(const char* left, const NEB_CString& right) {
    return right == left;
}
inline bool operator!=(const char* left, const NEB_CString& right) {
    return right != left;
}
inline bool operator<(const char* left, const NEB_CString& right) {
    return right > left;
}
inline bool operator>(const char* left, const NEB_CString& right) {
    return right < left;
}

#endif
