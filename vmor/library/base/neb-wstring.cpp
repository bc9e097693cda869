/*
 * Implements a wide string whose text lives in a copy-on-write block, with a length kept apart
 * from the terminating 0 character. Constructors and `widen` fill the block. Every mutator first
 * calls `prepareForWrite` or `makePrivate` so the block is private and large enough, then ends
 * through `setLength`, which writes the terminator. When the source text may lie inside the
 * string's own block, a `Retired` holder or a temporary copy keeps it readable across
 * reallocation. Searches share `find`, a rolling-sum prefilter confirmed by a full compare, and
 * `replaceFirst` and `replaceAll` build on it.
 */
#include "neb-wstring.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <istream>
#include <limits>
#include <string>
#include <wctype.h>

#include "neb-cstring.h"
#include "neb-exception.h"

namespace {
// Source name passed, with a number, to every raised illegal access in this file.
const char kSource[] = "neb-wstring";
const std::size_t kMaxSize = std::numeric_limits<std::size_t>::max();
const std::size_t kCharSize = sizeof(wchar_t);
// Third argument to `grow` in `append(wchar_t)`, `appendChars` and both `insert` overloads.
const std::size_t kGrowthCeiling = 4096;

// A null pointer counts as an empty text, so callers never branch on null before measuring.
std::size_t neb_wcslen(const wchar_t* text) {
    return text == nullptr ? 0 : std::wcslen(text);
}

inline wchar_t upper(wchar_t c) {
    return static_cast<wchar_t>(towupper(static_cast<wint_t>(c)));
}

// Compares after folding each side with `towupper`; the first differing pair decides, so the sign
// follows the folded values rather than the raw ones.
int neb_wmemicmp(const wchar_t* a, const wchar_t* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        wchar_t ca = upper(a[i]);
        wchar_t cb = upper(b[i]);
        if (ca != cb) {
            // The difference, kept within int so that its sign stays right.
            long long difference = static_cast<long long>(ca) - cb;
            if (difference > INT_MAX) {
                return INT_MAX;
            }
            return difference < INT_MIN ? INT_MIN : static_cast<int>(difference);
        }
    }
    return 0;
}

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r';
}

// An empty side sorts first without touching its pointer; otherwise the common prefix decides and
// then the shorter text sorts first. For "ab" against "abc", the 2-character compare gives 0 and
// la < lb returns -1.
int compareChars(const wchar_t* a, std::size_t la, const wchar_t* b, std::size_t lb,
                 bool ignoreCase) {
    if (la == 0) {
        return lb == 0 ? 0 : -1;
    }
    if (lb == 0) {
        return 1;
    }
    std::size_t n = la < lb ? la : lb;
    int rc = ignoreCase ? neb_wmemicmp(a, b, n) : std::wmemcmp(a, b, n);
    if (rc != 0) {
        return rc;
    }
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

// Sums are taken over the characters widened with their sign.
inline std::uint64_t widened(wchar_t c) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(c)));
}
} // namespace

// The default block holds 20 characters; only the terminator is written, so the length stays 0.
NEB_WString::NEB_WString() : NEB_CopyOnWriteMemory(20 * kCharSize), mLength(0) {
    chars()[0] = L'\0';
}

NEB_WString::NEB_WString(const wchar_t* chars, std::size_t n)
    : NEB_CopyOnWriteMemory(checkedMul(n, kCharSize)), mLength(0) {
    if (n > 0) {
        if (chars == nullptr) {
            NEB_throwIllegalAccess(kSource, 354);
        }
        std::memcpy(mpData, chars, n * kCharSize);
    }
    setLength(n);
}

NEB_WString::NEB_WString(std::size_t capacity)
    : NEB_CopyOnWriteMemory(checkedMul(capacity, kCharSize)), mLength(0) {
    chars()[0] = L'\0';
}

NEB_WString::NEB_WString(wchar_t c) : NEB_CopyOnWriteMemory(20 * kCharSize), mLength(0) {
    chars()[0] = c;
    setLength(1);
}

NEB_WString::NEB_WString(wchar_t c, std::size_t count)
    : NEB_CopyOnWriteMemory(checkedMul(count, kCharSize)), mLength(0) {
    std::wmemset(chars(), c, count);
    setLength(count);
    // Called after `setLength`; it makes the block private and rewrites the terminator at the
    // count.
    data();
}

NEB_WString::NEB_WString(const wchar_t* text)
    : NEB_CopyOnWriteMemory(checkedMul(neb_wcslen(text), kCharSize)), mLength(0) {
    std::size_t n = capacityBytes() / kCharSize;
    if (n > 0) {
        std::memcpy(mpData, text, n * kCharSize);
    }
    setLength(n);
}

NEB_WString::NEB_WString(const NEB_CString& text)
    : NEB_CopyOnWriteMemory(checkedMul(text.mLength, kCharSize)), mLength(0) {
    // `text.mLength` is used rather than a strlen, so embedded NUL bytes are widened too.
    widen(text.mpData, text.mLength);
}

NEB_WString::NEB_WString(const char* text)
    : NEB_CopyOnWriteMemory(checkedMul(text == nullptr ? 0 : std::strlen(text), kCharSize)),
      mLength(0) {
    // The character count is read back from the capacity just sized from `strlen`.
    widen(text, capacityBytes() / kCharSize);
}

NEB_WString::NEB_WString(const char* bytes, std::size_t n)
    : NEB_CopyOnWriteMemory(checkedMul(n, kCharSize)), mLength(0) {
    if (bytes == nullptr && n > 0) {
        NEB_throwIllegalAccess(kSource, 185);
    }
    widen(bytes, n);
}

void NEB_WString::widen(const char* bytes, std::size_t n) {
    wchar_t* out = chars();
    for (std::size_t i = 0; i < n; ++i) {
        // The cast through `unsigned char` maps bytes 0x80 to 0xFF to characters 128 to 255 rather
        // than to negative values.
        out[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    }
    setLength(n);
}

NEB_WString& NEB_WString::operator=(const wchar_t* text) {
    std::size_t n = neb_wcslen(text);
    std::size_t bytes = checkedMul(n, kCharSize);
    std::size_t cap = capacityBytes();
    Retired retired;
    // The capacity target is the larger of the new size and the current capacity, so assignment
    // never shrinks the block; 0 bytes of the old text are carried over.
    prepareForWrite(bytes, bytes > cap ? bytes : cap, 0, retired);
    // The text may lie in the old block, which `retired` keeps alive.
    if (n > 0) {
        std::memmove(mpData, text, bytes);
    }
    setLength(n);
    return *this;
}

NEB_CString NEB_WString::toCString() const {
    // The result's capacity is the length plus one byte for its terminator.
    NEB_CString result(NEB_CString::Exact(), checkedAdd(mLength, 1));
    const wchar_t* in = chars();
    for (std::size_t i = 0; i < mLength; ++i) {
        // Only the low 8 bits survive: character 0x141 becomes byte 0x41.
        result.mpData[i] = static_cast<char>(in[i] & 0xFF);
    }
    result.setLength(mLength);
    return result;
}

wchar_t* NEB_WString::data() {
    // Room for the text plus its terminator; the third argument carries the current text over when
    // the block is copied or grown.
    std::size_t needed = checkedMul(checkedAdd(mLength, 1), kCharSize);
    prepareForWrite(needed, needed, mLength * kCharSize);
    chars()[mLength] = L'\0';
    return chars();
}

wchar_t& NEB_WString::operator[](std::size_t i) {
    // Index `mLength` is allowed and reaches the terminator slot; anything beyond raises.
    if (i > mLength) {
        NEB_throwIllegalAccess(kSource, 284);
    }
    return data()[i];
}

wchar_t NEB_WString::operator[](std::size_t i) const {
    if (i > mLength) {
        NEB_throwIllegalAccess(kSource, 291);
    }
    // The const form returns the terminator as a value rather than reading the block.
    return i == mLength ? L'\0' : chars()[i];
}

std::uint64_t NEB_WString::hash() const {
    std::uint64_t h = 0;
    const wchar_t* text = chars();
    for (std::size_t i = 0; i < mLength; ++i) {
        // Each step shifts by 4 and adds the sign-widened character. If any of bits 28 to 31 are
        // then set, they are cleared and folded back into bits 4 to 7 through `g >> 24`.
        h = (h << 4) + widened(text[i]);
        std::uint64_t g = h & 0xF0000000u;
        if (g != 0) {
            h ^= g;
            h ^= g >> 24;
        }
    }
    return h;
}

int NEB_WString::compare(const wchar_t* text, bool ignoreCase) const {
    return compareChars(chars(), mLength, text == nullptr ? L"" : text, neb_wcslen(text),
                        ignoreCase);
}

int NEB_WString::compare(const NEB_WString& other, bool ignoreCase) const {
    return compareChars(chars(), mLength, other.chars(), other.mLength, ignoreCase);
}

std::int64_t NEB_WString::indexOf(wchar_t c) const {
    if (mLength == 0) {
        return -1;
    }
    // `wmemchr` is only reached with a non-zero count, so an empty string returns -1 before any
    // pointer is used.
    const wchar_t* hit = std::wmemchr(chars(), c, mLength);
    return hit == nullptr ? -1 : hit - chars();
}

std::int64_t NEB_WString::find(const wchar_t* needle, std::size_t n, std::size_t from,
                               bool ignoreCase) const {
    // This rejects a start past the end and needles longer than the rest, and also keeps `last`
    // below from wrapping.
    if (from > mLength || n > mLength - from) {
        return -1;
    }
    const wchar_t* s = chars();
    std::uint64_t want = 0;
    std::uint64_t window = 0;
    // Both sums cover the n characters from `from`. Case folding is applied on both sides, so a
    // match under `neb_wmemicmp` always has equal sums.
    for (std::size_t i = 0; i < n; ++i) {
        want += widened(ignoreCase ? upper(needle[i]) : needle[i]);
        window += widened(ignoreCase ? upper(s[from + i]) : s[from + i]);
    }
    const std::size_t last = mLength - n;
    // The window slides one character per step by adding the entering character and subtracting
    // the leaving one, and the full compare runs only when the sums agree. For "abcab" and needle
    // "ca", the sums are a+b, then b+c, then c+a, which matches at 2.
    for (std::size_t k = from;; ++k) {
        if (want == window &&
            (ignoreCase ? neb_wmemicmp(s + k, needle, n) : std::wmemcmp(s + k, needle, n)) == 0) {
            return static_cast<std::int64_t>(k);
        }
        if (k == last) {
            return -1;
        }
        if (ignoreCase) {
            window += widened(upper(s[k + n]));
            window -= widened(upper(s[k]));
        } else {
            window += widened(s[k + n]);
            window -= widened(s[k]);
        }
    }
}

std::size_t NEB_WString::needleLength() const {
    // The needle's effective length stops at its first 0 character, or is the whole length when
    // there is none.
    const wchar_t* zero = mLength == 0 ? nullptr : std::wmemchr(chars(), L'\0', mLength);
    return zero == nullptr ? mLength : static_cast<std::size_t>(zero - chars());
}

std::int64_t NEB_WString::indexOf(const wchar_t* text, std::size_t from, bool ignoreCase) const {
    std::size_t n = neb_wcslen(text);
    if (n == 0) {
        // An empty needle matches at `from` as given, without checking `from` against the length.
        return static_cast<std::int64_t>(from);
    }
    return find(text, n, from, ignoreCase);
}

std::int64_t NEB_WString::indexOf(const NEB_WString& text, std::size_t from,
                                  bool ignoreCase) const {
    std::size_t n = text.needleLength();
    if (n == 0) {
        return static_cast<std::int64_t>(from);
    }
    return find(text.chars(), n, from, ignoreCase);
}

bool NEB_WString::contains(const wchar_t* text, bool ignoreCase) const {
    return indexOf(text, 0, ignoreCase) != -1;
}

bool NEB_WString::contains(const NEB_WString& text, bool ignoreCase) const {
    return indexOf(text, 0, ignoreCase) != -1;
}

std::int64_t NEB_WString::lastIndexOf(wchar_t c) const {
    const wchar_t* s = chars();
    // The scan runs backward from the end, so the last occurrence wins; an empty string returns -1
    // without reading.
    for (std::size_t i = mLength; i > 0; --i) {
        if (s[i - 1] == c) {
            return static_cast<std::int64_t>(i - 1);
        }
    }
    return -1;
}

NEB_WString& NEB_WString::append(wchar_t c) {
    std::size_t l = mLength;
    // Needs room for one more character; the capacity target comes from `grow` with the current
    // capacity, the 4 added bytes and the ceiling.
    prepareForWrite(checkedMul(checkedAdd(l, 1), kCharSize),
                    grow(capacityBytes(), kCharSize, kGrowthCeiling), l * kCharSize);
    chars()[l] = c;
    setLength(l + 1);
    return *this;
}

NEB_WString& NEB_WString::appendChars(const wchar_t* text, std::size_t n) {
    // Returning early keeps a null pointer with a zero count away from `memmove`.
    if (n == 0) {
        return *this;
    }
    std::size_t l = mLength;
    std::size_t added = checkedMul(n, kCharSize);
    Retired retired;
    prepareForWrite(checkedMul(checkedAdd(l, n), kCharSize),
                    grow(capacityBytes(), added, kGrowthCeiling), l * kCharSize, retired);
    // text may point into the old block, still alive in `retired`.
    std::memmove(chars() + l, text, added);
    setLength(l + n);
    return *this;
}

NEB_WString& NEB_WString::append(const wchar_t* text) {
    return appendChars(text, neb_wcslen(text));
}

NEB_WString& NEB_WString::append(const NEB_WString& other) {
    return appendChars(other.chars(), other.mLength);
}

NEB_WString& NEB_WString::append(const wchar_t* text, std::size_t n) {
    if (text == nullptr && n > 0) {
        NEB_throwIllegalAccess(kSource, 354);
    }
    if (n == 0) {
        return *this;
    }
    // Arrays are appended in pieces (reads of a stream), so the target is
    // sized from the length rather than the capacity.
    std::size_t l = mLength;
    // Extra room is the current length, capped at 1024 characters, or n when n is larger. For l =
    // 100 and n = 10, the target is 200 characters (800 bytes); for l = 5000, it is 6024
    // characters.
    std::size_t step = l < 1024 ? l : 1024;
    std::size_t target = checkedMul(checkedAdd(l, n > step ? n : step), kCharSize);
    Retired retired;
    prepareForWrite(target, target, l * kCharSize, retired);
    std::memmove(chars() + l, text, n * kCharSize);
    setLength(l + n);
    return *this;
}

NEB_WString& NEB_WString::prepend(const NEB_WString& other) {
    // Copying `other` first lets `prepend(*this)` double the text.
    NEB_WString result(other);
    result.append(*this);
    return *this = result;
}

NEB_WString& NEB_WString::prepend(const wchar_t* text) {
    std::size_t n = neb_wcslen(text);
    std::size_t total = checkedAdd(n, mLength);
    // Sized exactly to the total, since the result is built once and then shared into `*this`.
    NEB_WString result(Exact(), checkedMul(total, kCharSize));
    if (n > 0) {
        std::memcpy(result.mpData, text, n * kCharSize);
    }
    if (mLength > 0) {
        std::memcpy(result.chars() + n, chars(), mLength * kCharSize);
    }
    result.setLength(total);
    return *this = result;
}

NEB_WString& NEB_WString::insert(std::size_t pos, const NEB_WString& other) {
    if (pos > mLength) {
        NEB_throwIllegalAccess(kSource, 658);
    }
    // Both ends delegate, and each delegate handles the case where the text is this string.
    if (pos == 0) {
        return prepend(other);
    }
    if (pos == mLength) {
        return append(other);
    }
    // Inserting a string into itself inserts the text as it was.
    const NEB_WString piece(other);
    std::size_t n = piece.mLength;
    if (n == 0) {
        return *this;
    }
    std::size_t l = mLength;
    Retired retired;
    prepareForWrite(checkedMul(checkedAdd(l, n), kCharSize),
                    grow(capacityBytes(), n * kCharSize, kGrowthCeiling), l * kCharSize, retired);
    // Moves the tail right first; `wmemmove` handles the overlap between the old and new tail
    // positions.
    std::wmemmove(chars() + pos + n, chars() + pos, l - pos);
    std::wmemcpy(chars() + pos, piece.chars(), n);
    setLength(l + n);
    return *this;
}

NEB_WString& NEB_WString::insert(std::size_t pos, const wchar_t* text) {
    if (pos > mLength) {
        NEB_throwIllegalAccess(kSource, 684);
    }
    std::size_t n = neb_wcslen(text);
    if (n == 0) {
        return *this;
    }
    if (pos == 0) {
        return prepend(text);
    }
    if (pos == mLength) {
        return append(text);
    }
    // A text inside the own block would move under the shift below.
    const char* own = mpData;
    const char* at = reinterpret_cast<const char*>(text);
    // Any pointer from the block's start up to one past its capacity counts as inside, and is
    // copied to a separate string first.
    if (at >= own && at <= own + capacityBytes()) {
        return insert(pos, NEB_WString(text, n));
    }
    std::size_t l = mLength;
    // No `Retired` holder is needed here, since `text` has been shown to lie outside the block.
    prepareForWrite(checkedMul(checkedAdd(l, n), kCharSize),
                    grow(capacityBytes(), n * kCharSize, kGrowthCeiling), l * kCharSize);
    std::wmemmove(chars() + pos + n, chars() + pos, l - pos);
    std::wmemcpy(chars() + pos, text, n);
    setLength(l + n);
    return *this;
}

NEB_WString& NEB_WString::erase(std::size_t pos, std::size_t n) {
    // Too few characters after pos hands the whole request to `truncate(pos)`, which raises unless
    // pos is below the length.
    if (pos > mLength || n > mLength - pos) {
        return truncate(pos);
    }
    if (n == 0) {
        return *this;
    }
    std::size_t l = mLength;
    // The same size and capacity are requested, so this only makes a shared block private, keeping
    // all l characters.
    prepareForWrite(l * kCharSize, capacityBytes(), l * kCharSize);
    std::wmemmove(chars() + pos, chars() + pos + n, l - pos - n);
    setLength(l - n);
    return *this;
}

NEB_WString& NEB_WString::truncate(std::size_t n) {
    if (n >= mLength) {
        NEB_throwIllegalAccess(kSource, 635);
    }
    // The shorter text cannot end in a block that another holder reads on,
    // so a shared block is left for a private one: a short piece of a long
    // text gets a small one.
    if (isShared()) {
        // The first test keeps (n + 20) * kCharSize and 2 * (n + 10) from overflowing. With length
        // 100, n = 30 gives 80 < 100 and a 50-character block; n = 45 gives 110 and keeps the
        // capacity.
        bool shortPiece = n < kMaxSize / 8 - 20 && 2 * (n + 10) < mLength;
        makePrivate(shortPiece ? (n + 20) * kCharSize : capacityBytes(), n * kCharSize);
    }
    // A private block is cut in place: `setLength` moves the terminator to n.
    setLength(n);
    return *this;
}

NEB_WString& NEB_WString::toUpperCase() {
    wchar_t* s = data();
    // Folding stops at the first 0 character, so characters after an embedded 0 keep their case.
    for (std::size_t i = 0; i < mLength && s[i] != L'\0'; ++i) {
        s[i] = upper(s[i]);
    }
    return *this;
}

NEB_WString& NEB_WString::toLowerCase() {
    wchar_t* s = data();
    for (std::size_t i = 0; i < mLength && s[i] != L'\0'; ++i) {
        s[i] = static_cast<wchar_t>(towlower(static_cast<wint_t>(s[i])));
    }
    return *this;
}

std::istream& NEB_WString::readLine(std::istream& in) {
    std::string line;
    // A stream that fails without reaching its end ends the loop too.
    for (;;) {
        int c = in.get();
        // A newline ends the line and is consumed but not stored; a carriage return is dropped
        // anywhere in the line.
        if (in.eof() || in.fail() || c == '\n') {
            break;
        }
        if (c != '\r') {
            line.push_back(static_cast<char>(c));
        }
    }
    NEB_WString piece(line.data(), line.size());
    // The line is appended to the existing text, not assigned over it.
    return appendChars(piece.chars(), piece.mLength), in;
}

std::istream& NEB_WString::readAll(std::istream& in) {
    char buffer[4096];
    for (;;) {
        in.read(buffer, sizeof buffer);
        std::streamsize got = in.gcount();
        if (got > 0) {
            // Each chunk of up to 4096 bytes is widened byte by byte and appended, so the string
            // grows through `appendChars`.
            NEB_WString piece(buffer, static_cast<std::size_t>(got));
            appendChars(piece.chars(), piece.mLength);
        }
        if (in.eof() || in.fail() || got == 0) {
            break;
        }
    }
    return in;
}

NEB_WString NEB_WString::substring(std::size_t pos, std::size_t len) const {
    if (pos > mLength || len > mLength - pos) {
        NEB_throwIllegalAccess(kSource, 307);
    }
    return NEB_WString(chars() + pos, len);
}

NEB_WString NEB_WString::substring(std::size_t pos) const {
    if (pos > mLength) {
        NEB_throwIllegalAccess(kSource, 307);
    }
    return NEB_WString(chars() + pos, mLength - pos);
}

NEB_WString NEB_WString::trim(int mode) const {
    // Only the values 1, 2 and 4 act; any other mode returns an unchanged copy.
    if (mode != LEADING && mode != TRAILING && mode != BOTH) {
        return *this;
    }
    if (mLength == 0) {
        return NEB_WString(Exact(), 0);
    }
    const wchar_t* s = chars();
    std::size_t q = 0;
    std::size_t r = mLength - 1;
    if (mode != TRAILING) {
        // Leading blanks are skipped; reaching the end or a 0 character yields the empty string.
        while (q < mLength && isBlank(s[q])) {
            ++q;
        }
        if (q == mLength || s[q] == L'\0') {
            return NEB_WString(Exact(), 0);
        }
    }
    if (mode != LEADING) {
        // The scan stops at q, so when the two ends meet, the remaining single character still has
        // to be tested for a blank. For "x  " with BOTH, r falls to 0 and the result is "x".
        while (r > q && isBlank(s[r])) {
            --r;
        }
        if (r == q) {
            return isBlank(s[q]) ? NEB_WString(Exact(), 0) : NEB_WString(s + q, 1);
        }
    }
    // For "  ab  " with BOTH, q = 2 and r = 3, giving the 2 characters "ab".
    return NEB_WString(s + q, r - q + 1);
}

NEB_WString NEB_WString::strip(int mode, wchar_t c) const {
    if (mode != LEADING && mode != TRAILING && mode != BOTH) {
        return *this;
    }
    if (mLength == 0) {
        return NEB_WString(Exact(), 0);
    }
    const wchar_t* s = chars();
    std::size_t q = 0;
    if (mode != TRAILING) {
        // A text that starts with a 0 character strips to nothing, also when
        // c is 0.
        if (s[0] == L'\0') {
            return NEB_WString(Exact(), 0);
        }
        while (q < mLength && s[q] == c) {
            ++q;
        }
        if (q == mLength || s[q] == L'\0') {
            return NEB_WString(Exact(), 0);
        }
    }
    std::size_t end = mLength;
    if (mode != LEADING) {
        // This trims from the end but never past q, so a text made only of c is already handled
        // above when leading stripping runs.
        while (end > q && s[end - 1] == c) {
            --end;
        }
        if (end == q) {
            return NEB_WString(Exact(), 0);
        }
    }
    return NEB_WString(s + q, end - q);
}

NEB_WString NEB_WString::replaceFirst(const NEB_WString& what, const NEB_WString& with) const {
    // The needle is what the search sees: up to its first 0 character.
    std::size_t n = what.needleLength();
    // An empty needle counts as a match at 0, so `with` is put in front of the whole text.
    std::int64_t k = n == 0 ? 0 : find(what.chars(), n, 0, false);
    if (k == -1) {
        return *this;
    }
    std::size_t at = static_cast<std::size_t>(k);
    // The new length is the old one minus the needle plus the replacement. For "hello" with "l"
    // and "L", at = 2 and the total is 5, giving "heLlo".
    std::size_t total = checkedAdd(mLength - n, with.mLength);
    NEB_WString result(Exact(), checkedMul(total, kCharSize));
    wchar_t* out = result.chars();
    std::wmemcpy(out, chars(), at);
    std::wmemcpy(out + at, with.chars(), with.mLength);
    std::wmemcpy(out + at + with.mLength, chars() + at + n, mLength - at - n);
    result.setLength(total);
    return result;
}

NEB_WString NEB_WString::replaceAll(const NEB_WString& what, const NEB_WString& with) const {
    std::size_t n = what.needleLength();
    if (n == 0) {
        return replaceFirst(what, with);
    }
    // Inserted text is never searched again: each search resumes behind the
    // match in the original text.
    std::int64_t k = find(what.chars(), n, 0, false);
    if (k == -1) {
        return *this;
    }
    // Starts with the original length as capacity; `appendChars` grows it when replacements are
    // longer.
    NEB_WString result(Exact(), mLength * kCharSize);
    std::size_t from = 0;
    while (k != -1) {
        std::size_t at = static_cast<std::size_t>(k);
        result.appendChars(chars() + from, at - from);
        result.appendChars(with.chars(), with.mLength);
        from = at + n;
        // Matches do not overlap: for "aaa" with "aa" and "b", the search resumes at 2, finds
        // nothing, and the result is "ba".
        k = find(what.chars(), n, from, false);
    }
    result.appendChars(chars() + from, mLength - from);
    return result;
}

NEB_WString operator+(const NEB_WString& left, const wchar_t* right) {
    NEB_WString result(left);
    result.append(right);
    return result;
}

NEB_WString operator+(const NEB_WString& left, const NEB_WString& right) {
    NEB_WString result(left);
    result.append(right);
    return result;
}

NEB_WString operator+(const wchar_t* left, const NEB_WString& right) {
    NEB_WString result(left);
    result.append(right);
    return result;
}

namespace {
// The decimal text of the byte string, widened.
NEB_WString plusDecimal(const NEB_WString& left, const NEB_CString& decimal) {
    NEB_WString result(left);
    result.append(NEB_WString(decimal));
    return result;
}
} // namespace

NEB_WString operator+(const NEB_WString& left, int value) {
    // The decimal text comes from NEB_CString's own `operator+` and is then widened byte by byte.
    return plusDecimal(left, NEB_CString() + value);
}

NEB_WString operator+(const NEB_WString& left, long value) {
    return plusDecimal(left, NEB_CString() + value);
}

NEB_WString operator+(const NEB_WString& left, long long value) {
    return plusDecimal(left, NEB_CString() + value);
}

NEB_WString operator+(const NEB_WString& left, unsigned int value) {
    return plusDecimal(left, NEB_CString() + value);
}

NEB_WString operator+(const NEB_WString& left, unsigned long value) {
    return plusDecimal(left, NEB_CString() + value);
}

NEB_WString operator+(const NEB_WString& left, unsigned long long value) {
    return plusDecimal(left, NEB_CString() + value);
}

NEB_WString operator+(const NEB_WString& left, char c) {
    // Going through `unsigned char` makes byte 0xE9 the character 0xE9 rather than a negative
    // value.
    return left + static_cast<wchar_t>(static_cast<unsigned char>(c));
}

NEB_WString operator+(const NEB_WString& left, wchar_t c) {
    NEB_WString result(left);
    result.append(c);
    return result;
}
