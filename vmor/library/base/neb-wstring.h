// The wide string of the base library: 4-byte wchar_t characters with an
// explicit length on a shared copy-on-write block (see NEB_CopyOnWriteMemory).
// No code-set conversion: widening turns every byte (0 to 255) into the
// character of the same value, narrowing keeps the low 8 bits. Characters
// are signed 32-bit values; a null wide text counts as empty.
//
// Range errors raise NEB_IllegalAccessException and leave the string as it
// was; failed allocations raise NEB_OutOfMemoryException.
#ifndef NEB_WSTRING_H
#define NEB_WSTRING_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "neb-copyonwritememory.h"

class NEB_CString;

class NEB_WString : public NEB_CopyOnWriteMemory {
public:
    // Modes of trim and strip.
    enum { LEADING = 1, TRAILING = 2, BOTH = 4 };

    // Empty, capacity 20 characters.
    NEB_WString();
    // The n characters.
    NEB_WString(const wchar_t* chars, std::size_t n);
    // Empty, with room for that many characters.
    explicit NEB_WString(std::size_t capacity);
    explicit NEB_WString(wchar_t c);
    // count copies of c.
    NEB_WString(wchar_t c, std::size_t count);
    // A null text gives the empty string.
    NEB_WString(const wchar_t* text);
    // Every byte widened, NUL bytes included.
    NEB_WString(const NEB_CString& text);
    // Every byte up to the NUL widened; a null text gives the empty string.
    NEB_WString(const char* text);
    // The n bytes widened; a null array with n > 0 fails.
    NEB_WString(const char* bytes, std::size_t n);
    NEB_WString(const NEB_WString& other) noexcept
        : NEB_CopyOnWriteMemory(other), mLength(other.mLength) {}
    ~NEB_WString() = default;

    NEB_WString& operator=(const NEB_WString& other) noexcept {
        NEB_CopyOnWriteMemory::operator=(other);
        mLength = other.mLength;
        return *this;
    }
    NEB_WString& operator=(const wchar_t* text);

    // One byte per character, its low 8 bits.
    NEB_CString toCString() const;

    std::size_t length() const { return mLength; }
    bool isEmpty() const { return mLength == 0; }
    // The text with a 0 character behind it, to write into: makes the block
    // private and large enough for the terminator first.
    wchar_t* data();
    // The text with a 0 character behind it, to read: the block stays as it
    // is (every write keeps the text terminated), so constant strings may be
    // read on several threads at once. Nothing may be written through it.
    wchar_t* data() const { return chars(); }
    wchar_t& operator[](std::size_t i);
    wchar_t operator[](std::size_t i) const;
    std::uint64_t hash() const;

    // ignoreCase folds with the current locale's towupper.
    int compare(const wchar_t* text, bool ignoreCase = false) const;
    int compare(const NEB_WString& other, bool ignoreCase = false) const;
    bool operator==(const wchar_t* text) const { return compare(text) == 0; }
    bool operator!=(const wchar_t* text) const { return compare(text) != 0; }
    bool operator<(const wchar_t* text) const { return compare(text) < 0; }
    bool operator>(const wchar_t* text) const { return compare(text) > 0; }
    bool operator==(const NEB_WString& other) const { return compare(other) == 0; }
    bool operator!=(const NEB_WString& other) const { return compare(other) != 0; }
    bool operator<(const NEB_WString& other) const { return compare(other) < 0; }
    bool operator>(const NEB_WString& other) const { return compare(other) > 0; }

    std::int64_t indexOf(wchar_t c) const;
    std::int64_t indexOf(const wchar_t* text, std::size_t from = 0, bool ignoreCase = false) const;
    // The needle counts up to its first 0 character.
    std::int64_t indexOf(const NEB_WString& text, std::size_t from = 0,
                         bool ignoreCase = false) const;
    bool contains(const wchar_t* text, bool ignoreCase = false) const;
    bool contains(const NEB_WString& text, bool ignoreCase = false) const;
    std::int64_t lastIndexOf(wchar_t c) const;

    NEB_WString& append(wchar_t c);
    NEB_WString& append(const wchar_t* text);
    NEB_WString& append(const NEB_WString& other);
    // n characters; a null array with n > 0 fails.
    NEB_WString& append(const wchar_t* chars, std::size_t n);
    NEB_WString& operator+=(wchar_t c) { return append(c); }
    NEB_WString& operator+=(const wchar_t* text) { return append(text); }
    NEB_WString& operator+=(const NEB_WString& other) { return append(other); }
    NEB_WString& prepend(const NEB_WString& other);
    NEB_WString& prepend(const wchar_t* text);
    NEB_WString& insert(std::size_t pos, const NEB_WString& other);
    NEB_WString& insert(std::size_t pos, const wchar_t* text);
    // Removes n characters at pos, or truncates to pos when fewer follow.
    NEB_WString& erase(std::size_t pos, std::size_t n);
    // n must be below the length.
    NEB_WString& truncate(std::size_t n);
    NEB_WString& toUpperCase();
    NEB_WString& toLowerCase();
    // As NEB_CString, each byte appended as the character of the same value.
    std::istream& readLine(std::istream& in);
    std::istream& readAll(std::istream& in);

    // pos + len must lie within the string (no cutting to the end).
    NEB_WString substring(std::size_t pos, std::size_t len) const;
    NEB_WString substring(std::size_t pos) const;
    NEB_WString trim(int mode) const;
    NEB_WString strip(int mode, wchar_t c) const;
    NEB_WString replaceFirst(const NEB_WString& what, const NEB_WString& with) const;
    NEB_WString replaceAll(const NEB_WString& what, const NEB_WString& with) const;

private:
    friend struct NEB_CopyOnWriteMemoryProbe;
    struct Exact {};
    // Empty, with room for exactly `bytes` bytes.
    NEB_WString(Exact, std::size_t bytes) : NEB_CopyOnWriteMemory(bytes), mLength(0) {
        chars()[0] = L'\0';
    }
    wchar_t* chars() const { return reinterpret_cast<wchar_t*>(mpData); }
    // Every change of the length ends the text there.
    void setLength(std::size_t n) {
        mLength = n;
        chars()[n] = L'\0';
    }
    NEB_WString& appendChars(const wchar_t* chars, std::size_t n);
    std::int64_t find(const wchar_t* needle, std::size_t n, std::size_t from,
                      bool ignoreCase) const;
    std::size_t needleLength() const;
    void widen(const char* bytes, std::size_t n);

    std::uint64_t mLength;
};

NEB_WString operator+(const NEB_WString& left, const wchar_t* right);
NEB_WString operator+(const NEB_WString& left, const NEB_WString& right);
NEB_WString operator+(const wchar_t* left, const NEB_WString& right);
// Every integer type appends its decimal text (the smaller ones through int).
NEB_WString operator+(const NEB_WString& left, int value);
NEB_WString operator+(const NEB_WString& left, long value);
NEB_WString operator+(const NEB_WString& left, long long value);
NEB_WString operator+(const NEB_WString& left, unsigned int value);
NEB_WString operator+(const NEB_WString& left, unsigned long value);
NEB_WString operator+(const NEB_WString& left, unsigned long long value);
// The character itself, not its number; a byte is widened (0 to 255).
NEB_WString operator+(const NEB_WString& left, wchar_t c);
NEB_WString operator+(const NEB_WString& left, char c);

inline bool operator==(const wchar_t* left, const NEB_WString& right) {
    return right == left;
}
inline bool operator!=(const wchar_t* left, const NEB_WString& right) {
    return right != left;
}
inline bool operator<(const wchar_t* left, const NEB_WString& right) {
    return right > left;
}
inline bool operator>(const wchar_t* left, const NEB_WString& right) {
    return right < left;
}

#endif
