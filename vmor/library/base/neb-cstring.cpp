/*
 * Implements the byte string on the copy-on-write block. Methods that change the text either call
 * prepareForWrite (makePrivate when truncating) with the bytes they need, the grown capacity and
 * the bytes to keep, then write in place, or build a new string and assign it. Every length change
 * goes through setLength, which writes the NUL behind the text. Methods that copy from a caller's
 * pointer that may lie in the string's own block keep a Retired, so the old block lives until the
 * copy is done. Substring searches go through find, and string needles are cut at their first NUL
 * by needleLength.
 */
#include "neb-cstring.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <istream>
#include <limits>
#include <regex.h>
#include <string>
#include <wctype.h>

#include "neb-exception.h"

namespace {
// Passed with a number to NEB_throwIllegalAccess at each range or null-argument failure below.
const char kSource[] = "neb-cstring";
const std::size_t kMaxSize = std::numeric_limits<std::size_t>::max();
// Caps the extra room grow adds: capacity doubles while it is at most 1024 bytes, then grows by
// 1024 or by the appended size if that is larger; e.g. cap 20 appending 1 gives 40, cap 2000 gives
// 3024.
const std::size_t kGrowthCeiling = 1024;

// Folds only a-z and A-Z and ignores the locale; compare and find use these two, while toUpperCase
// and toLowerCase use the locale.
inline unsigned char neb_toupper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

inline unsigned char neb_tolower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Returns the difference of the first pair that differs after upper-casing, so 'a' against 'C'
// gives 'A' - 'C' = -2.
int neb_memicmp(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        int ca = neb_toupper(static_cast<unsigned char>(a[i]));
        int cb = neb_toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb) {
            return ca - cb;
        }
    }
    return 0;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Empty text sorts before any non-empty text. Otherwise the common prefix decides, and when that
// is equal the shorter text is smaller, e.g. "ab" < "abc". NUL bytes inside count like any other
// byte.
int compareBytes(const char* a, std::size_t la, const char* b, std::size_t lb, bool ignoreCase) {
    if (la == 0) {
        return lb == 0 ? 0 : -1;
    }
    if (lb == 0) {
        return 1;
    }
    std::size_t n = la < lb ? la : lb;
    int rc = ignoreCase ? neb_memicmp(a, b, n) : std::memcmp(a, b, n);
    if (rc != 0) {
        return rc;
    }
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

// Maps a byte with the locale's wide case mapping; a character that does not
// fit a byte would corrupt the text, so such a byte stays.
template <class Map> void mapCase(char* text, std::size_t length, Map map) {
    for (std::size_t i = 0; i < length && text[i] != '\0'; ++i) {
        wint_t mapped = map(static_cast<unsigned char>(text[i]));
        if (mapped <= 255) {
            text[i] = static_cast<char>(mapped);
        }
    }
}
} // namespace

// Capacity 20 is only a start; the first appends double it through grow.
NEB_CString::NEB_CString() : NEB_CopyOnWriteMemory(20), mLength(0) {
    mpData[0] = '\0';
}

// Capacity exactly n. A null pointer is refused only when bytes would be read from it, so
// (nullptr, 0) gives the empty string.
NEB_CString::NEB_CString(const char* bytes, std::size_t n) : NEB_CopyOnWriteMemory(n), mLength(0) {
    if (n > 0) {
        if (bytes == nullptr) {
            NEB_throwIllegalAccess(kSource, 281);
        }
        std::memcpy(mpData, bytes, n);
    }
    setLength(n);
}

NEB_CString::NEB_CString(std::size_t capacity) : NEB_CopyOnWriteMemory(capacity), mLength(0) {
    mpData[0] = '\0';
}

NEB_CString::NEB_CString(char c) : NEB_CopyOnWriteMemory(20), mLength(0) {
    mpData[0] = c;
    setLength(1);
}

// The block is asked for exactly strlen(text) bytes and the length is read back from
// capacityBytes(); a null text asks for 0.
NEB_CString::NEB_CString(const char* text)
    : NEB_CopyOnWriteMemory(text == nullptr ? 0 : std::strlen(text)), mLength(0) {
    std::size_t n = capacityBytes();
    if (n > 0) {
        std::memcpy(mpData, text, n);
    }
    setLength(n);
}

NEB_CString& NEB_CString::operator=(const char* text) {
    if (text == nullptr) {
        text = "";
    }
    std::size_t n = std::strlen(text);
    std::size_t cap = capacityBytes();
    Retired retired;
    // usedBytes 0: no old text is carried into a new block. A longer text gets a block of exactly
    // n bytes; a shorter one keeps the current capacity.
    prepareForWrite(n, n > cap ? n : cap, 0, retired);
    // The text may lie in the old block, which `retired` keeps alive.
    std::memmove(mpData, text, n);
    setLength(n);
    return *this;
}

// Requires one byte beyond the text. A block whose text fills its capacity moves to a private
// block of length + 1 bytes, e.g. "abc" in a 3-byte block moves to a 4-byte one. A shared block
// that is large enough moves to a private one of the same capacity.
char* NEB_CString::data() {
    std::size_t needed = checkedAdd(mLength, 1);
    prepareForWrite(needed, needed, mLength);
    mpData[mLength] = '\0';
    return mpData;
}

// Goes through data(), so taking a reference, even only to read, makes a shared block private.
char& NEB_CString::operator[](std::size_t i) {
    if (i > mLength) {
        NEB_throwIllegalAccess(kSource, 209);
    }
    return data()[i];
}

char NEB_CString::operator[](std::size_t i) const {
    if (i > mLength) {
        NEB_throwIllegalAccess(kSource, 216);
    }
    // Answers 0 at length() without reading the block there.
    return i == mLength ? '\0' : mpData[i];
}

// A shift-and-add hash: bits 28 to 31 are cleared and folded into bits 4 to 7 after each byte.
// E.g. "AB" gives (0x41 << 4) + 0x42 = 0x452. Bytes behind an embedded NUL count too.
std::uint64_t NEB_CString::hash() const {
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < mLength; ++i) {
        h = (h << 4) + static_cast<unsigned char>(mpData[i]);
        std::uint64_t g = h & 0xF0000000u;
        if (g != 0) {
            h ^= g;
            h ^= g >> 24;
        }
    }
    return h;
}

int NEB_CString::compare(const char* text, bool ignoreCase) const {
    // A null text compares as empty.
    if (text == nullptr) {
        text = "";
    }
    return compareBytes(mpData, mLength, text, std::strlen(text), ignoreCase);
}

int NEB_CString::compare(const NEB_CString& other, bool ignoreCase) const {
    return compareBytes(mpData, mLength, other.mpData, other.mLength, ignoreCase);
}

std::int64_t NEB_CString::indexOf(char c) const {
    if (mLength == 0) {
        return -1;
    }
    // Searches the whole length, so a byte behind an embedded NUL is found too.
    const void* hit = std::memchr(mpData, c, mLength);
    return hit == nullptr ? -1 : static_cast<const char*>(hit) - mpData;
}

std::int64_t NEB_CString::find(const char* needle, std::size_t n, std::size_t from,
                               bool ignoreCase) const {
    // Refuses a from past the end and a needle longer than what remains. It is written as n >
    // mLength - from so that no sum can wrap.
    if (from > mLength || n > mLength - from) {
        return -1;
    }
    // An empty needle is found at from, also when from equals the length.
    if (n == 0) {
        return static_cast<std::int64_t>(from);
    }
    // The answer is the first window that the byte comparison accepts, so any
    // way of finding candidate windows gives the same result. A window can
    // only match where its first byte equals the needle's, or with ignoreCase
    // folds to it: that byte in either case (one byte when it is no letter).
    // The C library's byte search finds those candidates far faster than a
    // running sum over every window.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(mpData);
    // E.g. length 5 and needle 2: windows start at 0 to 3, so end is s + 4. memchr never reports a
    // start whose window would run past the text.
    const unsigned char* end = s + (mLength - n) + 1; // past the last window start
    const unsigned char first = static_cast<unsigned char>(needle[0]);
    const int upper = ignoreCase ? neb_toupper(first) : first;
    const int lower = ignoreCase ? neb_tolower(first) : first;
    auto next = [end](const unsigned char* at, int c) {
        return static_cast<const unsigned char*>(std::memchr(at, c, end - at));
    };
    const unsigned char* nextUpper = next(s + from, upper);
    // A non-letter folds to itself, so only one candidate stream is kept.
    const unsigned char* nextLower = upper == lower ? nullptr : next(s + from, lower);
    // Takes the nearer candidate, compares the other n - 1 bytes, and on a miss advances only the
    // stream it came from. E.g. ignoreCase, text "xAbab" and needle "ab": candidates are 1 ('A')
    // and 3 ('a'); 1 is checked first and matches.
    for (;;) {
        const unsigned char* k = nextUpper;
        if (k == nullptr || (nextLower != nullptr && nextLower < k)) {
            k = nextLower;
        }
        if (k == nullptr) {
            return -1;
        }
        const char* rest = reinterpret_cast<const char*>(k) + 1;
        if ((ignoreCase ? neb_memicmp(rest, needle + 1, n - 1)
                        : std::memcmp(rest, needle + 1, n - 1)) == 0) {
            return k - s;
        }
        if (k == nextUpper) {
            nextUpper = next(k + 1, upper);
        } else {
            nextLower = next(k + 1, lower);
        }
    }
}

// The length of the text up to its first NUL, the part used when this string serves as a needle.
std::size_t NEB_CString::needleLength() const {
    const void* nul = std::memchr(mpData, '\0', mLength);
    return nul == nullptr ? mLength
                          : static_cast<std::size_t>(static_cast<const char*>(nul) - mpData);
}

std::int64_t NEB_CString::indexOf(const char* text, std::size_t from, bool ignoreCase) const {
    if (text == nullptr || *text == '\0') {
        return static_cast<std::int64_t>(from);
    }
    return find(text, std::strlen(text), from, ignoreCase);
}

std::int64_t NEB_CString::indexOf(const NEB_CString& text, std::size_t from,
                                  bool ignoreCase) const {
    std::size_t n = text.needleLength();
    if (n == 0) {
        return static_cast<std::int64_t>(from);
    }
    return find(text.mpData, n, from, ignoreCase);
}

bool NEB_CString::contains(const char* text, bool ignoreCase) const {
    return indexOf(text, 0, ignoreCase) != -1;
}

bool NEB_CString::contains(const NEB_CString& text, bool ignoreCase) const {
    return indexOf(text, 0, ignoreCase) != -1;
}

std::int64_t NEB_CString::lastIndexOf(char c) const {
    for (std::size_t i = mLength; i > 0; --i) {
        if (mpData[i - 1] == c) {
            return static_cast<std::int64_t>(i - 1);
        }
    }
    return -1;
}

std::int64_t NEB_CString::lastIndexOf(const NEB_CString& text) const {
    // The needle is what the search sees, up to its first NUL; stepping by that
    // length keeps the walk moving forward.
    std::size_t n = text.needleLength();
    if (mLength == 0 || n == 0) {
        return -1;
    }
    std::int64_t last = -1;
    std::size_t from = 0;
    for (;;) {
        std::int64_t k = find(text.mpData, n, from, false);
        if (k == -1) {
            return last;
        }
        last = k;
        // The search resumes behind the match, so matches never overlap. E.g. "aaa" with needle
        // "aa" finds 0; from 2 too little is left, so the answer is 0.
        from = static_cast<std::size_t>(k) + n;
    }
}

std::int64_t NEB_CString::lastIndexOf(const char* text) const {
    // The temporary turns a null text into an empty one, which gives -1.
    return lastIndexOf(NEB_CString(text));
}

bool NEB_CString::matches(const NEB_CString& regex) const {
    // NUL-terminated views that leave both blocks as they are.
    const std::string pattern(regex.mpData, regex.mLength);
    const std::string subject(mpData, mLength);
    regex_t compiled;
    // A pattern that fails to compile returns before regfree, because nothing was built to free.
    if (regcomp(&compiled, pattern.c_str(), REG_EXTENDED) != 0) {
        return false;
    }
    // Positions are asked for but never read; only whether regexec succeeds matters. Both texts go
    // in as C strings, so each is seen only up to its first NUL.
    regmatch_t found[3];
    int rc = regexec(&compiled, subject.c_str(), 3, found, 0);
    regfree(&compiled);
    return rc == 0;
}

bool NEB_CString::matchesWildcard(const NEB_CString& pattern) const {
    // E.g. "a*b?" becomes "a.*b?", then "^a.*b?", "^a.*b." and "^a.*b.$". The anchors make the
    // whole text match.
    NEB_CString q = pattern.replaceAll("*", ".*");
    q = "^" + q;
    q = q.replaceAll("?", ".");
    q.append("$");
    return matches(q);
}

NEB_CString& NEB_CString::append(char c) {
    std::size_t l = mLength;
    // The required size is checked for wrapping. A full 20-byte block grows to 40.
    prepareForWrite(checkedAdd(l, 1), grow(capacityBytes(), 1, kGrowthCeiling), l);
    mpData[l] = c;
    setLength(l + 1);
    return *this;
}

NEB_CString& NEB_CString::appendBytes(const char* bytes, std::size_t n) {
    if (n == 0) {
        return *this;
    }
    std::size_t l = mLength;
    Retired retired;
    prepareForWrite(checkedAdd(l, n), grow(capacityBytes(), n, kGrowthCeiling), l, retired);
    // bytes may point into the old block, still alive in `retired`.
    std::memmove(mpData + l, bytes, n);
    setLength(l + n);
    return *this;
}

NEB_CString& NEB_CString::append(const char* text) {
    if (text == nullptr) {
        return *this;
    }
    return appendBytes(text, std::strlen(text));
}

NEB_CString& NEB_CString::append(const NEB_CString& other) {
    return appendBytes(other.mpData, other.mLength);
}

NEB_CString& NEB_CString::append(const char* bytes, std::size_t n) {
    if (bytes == nullptr && n > 0) {
        NEB_throwIllegalAccess(kSource, 281);
    }
    return appendBytes(bytes, n);
}

NEB_CString& NEB_CString::prepend(const NEB_CString& other) {
    // The copy shares other's block and the append makes it private. So neither string changes
    // before the assignment, and prepending a string to itself also works.
    NEB_CString result(other);
    result.append(*this);
    return *this = result;
}

NEB_CString& NEB_CString::prepend(const char* text) {
    if (text == nullptr) {
        return *this;
    }
    std::size_t n = std::strlen(text);
    // Both texts are copied into a new, exactly sized block, so a text inside this string's block
    // is read before the assignment lets that block go.
    NEB_CString result(Exact(), checkedAdd(n, mLength));
    std::memcpy(result.mpData, text, n);
    if (mLength > 0) {
        std::memcpy(result.mpData + n, mpData, mLength);
    }
    result.setLength(n + mLength);
    return *this = result;
}

NEB_CString& NEB_CString::insert(std::size_t pos, const NEB_CString& other) {
    if (pos > mLength) {
        NEB_throwIllegalAccess(kSource, 574);
    }
    if (pos == 0) {
        return prepend(other);
    }
    if (pos == mLength) {
        return append(other);
    }
    // Inserting a string into itself inserts the text as it was.
    const NEB_CString piece(other);
    std::size_t n = piece.mLength;
    if (n == 0) {
        return *this;
    }
    std::size_t l = mLength;
    Retired retired;
    // When other is this string, piece holds a share, so the block counts as shared and moves.
    // piece keeps the old bytes.
    prepareForWrite(checkedAdd(l, n), grow(capacityBytes(), n, kGrowthCeiling), l, retired);
    // Shifts the tail right by n, then copies the piece into the gap; e.g. "abcd" with "XY" at 2
    // gives "abXYcd".
    std::memmove(mpData + pos + n, mpData + pos, l - pos);
    std::memcpy(mpData + pos, piece.mpData, n);
    setLength(l + n);
    return *this;
}

NEB_CString& NEB_CString::insert(std::size_t pos, const char* text) {
    if (pos > mLength) {
        NEB_throwIllegalAccess(kSource, 600);
    }
    if (text == nullptr) {
        return *this;
    }
    if (pos == 0) {
        return prepend(text);
    }
    if (pos == mLength) {
        return append(text);
    }
    std::size_t n = std::strlen(text);
    if (n == 0) {
        return *this;
    }
    // A text inside the own block would move under the shift below.
    const char* own = mpData;
    if (text >= own && text <= own + capacityBytes()) {
        return insert(pos, NEB_CString(text, n));
    }
    std::size_t l = mLength;
    prepareForWrite(checkedAdd(l, n), grow(capacityBytes(), n, kGrowthCeiling), l);
    std::memmove(mpData + pos + n, mpData + pos, l - pos);
    std::memcpy(mpData + pos, text, n);
    setLength(l + n);
    return *this;
}

NEB_CString& NEB_CString::erase(std::size_t pos, std::size_t n) {
    // When fewer than n bytes follow pos, the string is cut at pos. A pos past the end reaches
    // truncate, which throws.
    if (pos > mLength || n > mLength - pos) {
        return truncate(pos);
    }
    if (n == 0) {
        return *this;
    }
    std::size_t l = mLength;
    // The required size is the current length, which always fits, so this call only turns a shared
    // block into a private one of the same capacity.
    prepareForWrite(l, capacityBytes(), l);
    // E.g. "hello" erase(1, 2) moves "lo" to position 1, giving "hlo".
    std::memmove(mpData + pos, mpData + pos + n, l - pos - n);
    setLength(l - n);
    return *this;
}

NEB_CString& NEB_CString::truncate(std::size_t n) {
    if (n > mLength) {
        NEB_throwIllegalAccess(kSource, 552);
    }
    if (n == mLength) {
        return *this;
    }
    // The shorter text cannot end in a block that another holder reads on,
    // so a shared block is left for a private one: a short piece of a long
    // text gets a small one.
    if (isShared()) {
        // The first test keeps 2 * (n + 10) from wrapping. E.g. n 5 of length 100: 30 < 100, so
        // the private block gets 25 bytes; n 60 keeps the old capacity.
        bool shortPiece = n < kMaxSize / 2 - 10 && 2 * (n + 10) < mLength;
        makePrivate(shortPiece ? n + 20 : capacityBytes(), n);
    }
    // A private block is cut in place: the NUL written at n ends the text.
    setLength(n);
    return *this;
}

NEB_CString& NEB_CString::toUpperCase() {
    // data() makes the block private before bytes are mapped in place.
    data();
    mapCase(mpData, mLength, [](wint_t c) { return towupper(c); });
    return *this;
}

NEB_CString& NEB_CString::toLowerCase() {
    data();
    mapCase(mpData, mLength, [](wint_t c) { return towlower(c); });
    return *this;
}

// Appends to what the string already holds. Carriage returns are dropped wherever they occur in
// the line, not only at its end. Bytes read before the stream ends are still appended, in one
// call.
std::istream& NEB_CString::readLine(std::istream& in) {
    std::string line;
    // A stream that fails without reaching its end ends the loop too.
    for (;;) {
        int c = in.get();
        if (in.eof() || in.fail() || c == '\n') {
            break;
        }
        if (c != '\r') {
            line.push_back(static_cast<char>(c));
        }
    }
    appendBytes(line.data(), line.size());
    return in;
}

std::istream& NEB_CString::readAll(std::istream& in) {
    char buffer[4096];
    for (;;) {
        // A short last read sets eof and fail, but its gcount bytes are appended before the flags
        // end the loop.
        in.read(buffer, sizeof buffer);
        std::streamsize got = in.gcount();
        if (got > 0) {
            appendBytes(buffer, static_cast<std::size_t>(got));
        }
        if (in.eof() || in.fail() || got == 0) {
            break;
        }
    }
    return in;
}

NEB_CString NEB_CString::substring(std::size_t pos, std::size_t len) const {
    if (pos > mLength) {
        NEB_throwIllegalAccess(kSource, 231);
    }
    // len is clamped to what follows pos, so substring(2, 100) of "hello" gives "llo".
    if (len > mLength - pos) {
        len = mLength - pos;
    }
    return NEB_CString(mpData + pos, len);
}

NEB_CString NEB_CString::substring(std::size_t pos) const {
    if (pos > mLength) {
        NEB_throwIllegalAccess(kSource, 223);
    }
    return NEB_CString(mpData + pos, mLength - pos);
}

NEB_CString NEB_CString::trim(int mode) const {
    if (mode != LEADING && mode != TRAILING && mode != BOTH) {
        return *this;
    }
    if (mLength == 0) {
        return NEB_CString(Exact(), 0);
    }
    std::size_t q = 0;
    std::size_t r = mLength - 1;
    if (mode != TRAILING) {
        while (q < mLength && isBlank(mpData[q])) {
            ++q;
        }
        // A NUL as the first non-blank byte gives the empty string, even if text follows it.
        if (q == mLength || mpData[q] == '\0') {
            return NEB_CString(Exact(), 0);
        }
    }
    if (mode != LEADING) {
        while (r > q && isBlank(mpData[r])) {
            --r;
        }
        // In TRAILING mode q is 0 and that byte was never tested, so " " gives empty while "a  "
        // gives "a". In BOTH mode the byte at q is already known to be non-blank.
        if (r == q) {
            return isBlank(mpData[q]) ? NEB_CString(Exact(), 0) : NEB_CString(mpData + q, 1);
        }
    }
    // E.g. "  ab " with BOTH: q stops at 2 and r at 3, giving "ab".
    return NEB_CString(mpData + q, r - q + 1);
}

NEB_CString NEB_CString::strip(int mode, char c) const {
    if (mode != LEADING && mode != TRAILING && mode != BOTH) {
        return *this;
    }
    if (mLength == 0) {
        return NEB_CString(Exact(), 0);
    }
    std::size_t q = 0;
    if (mode != TRAILING) {
        // A text that starts with NUL strips to nothing, also when c is NUL.
        if (mpData[0] == '\0') {
            return NEB_CString(Exact(), 0);
        }
        while (q < mLength && mpData[q] == c) {
            ++q;
        }
        if (q == mLength || mpData[q] == '\0') {
            return NEB_CString(Exact(), 0);
        }
    }
    std::size_t end = mLength; // one past the last byte kept
    if (mode != LEADING) {
        while (end > q && mpData[end - 1] == c) {
            --end;
        }
        // end == q means every byte from q on equals c. E.g. "xxaxx" stripped of 'x' with BOTH
        // gives q 2, end 3 and the result "a".
        if (end == q) {
            return NEB_CString(Exact(), 0);
        }
    }
    return NEB_CString(mpData + q, end - q);
}

NEB_CString NEB_CString::replaceFirst(const NEB_CString& what, const NEB_CString& with) const {
    // The needle is what the search sees: up to its first NUL.
    std::size_t n = what.needleLength();
    // An empty needle matches at 0, so with is put in front.
    std::int64_t k = n == 0 ? 0 : find(what.mpData, n, 0, false);
    if (k == -1) {
        return *this;
    }
    std::size_t at = static_cast<std::size_t>(k);
    // The block has exactly the final size. E.g. "abc" with "b" replaced by "XY": 3 - 1 + 2 = 4
    // bytes, "a" + "XY" + "c".
    NEB_CString result(Exact(), checkedAdd(mLength - n, with.mLength));
    std::memcpy(result.mpData, mpData, at);
    std::memcpy(result.mpData + at, with.mpData, with.mLength);
    std::memcpy(result.mpData + at + with.mLength, mpData + at + n, mLength - at - n);
    result.setLength(mLength - n + with.mLength);
    return result;
}

NEB_CString NEB_CString::replaceAll(const NEB_CString& what, const NEB_CString& with) const {
    std::size_t n = what.needleLength();
    // An empty needle would match at every position; it is handled as one insertion in front.
    if (n == 0) {
        return replaceFirst(what, with);
    }
    // Inserted text is never searched again: each search resumes behind the
    // match in the original text.
    std::int64_t k = find(what.mpData, n, 0, false);
    if (k == -1) {
        return *this;
    }
    // Starts with room for the original length and appendBytes grows it as needed. E.g. "aaa" with
    // "a" replaced by "aa" gives "aaaaaa" and ends, because from moves past each match in the
    // original.
    NEB_CString result(Exact(), mLength);
    std::size_t from = 0;
    while (k != -1) {
        std::size_t at = static_cast<std::size_t>(k);
        result.appendBytes(mpData + from, at - from);
        result.appendBytes(with.mpData, with.mLength);
        from = at + n;
        k = find(what.mpData, n, from, false);
    }
    result.appendBytes(mpData + from, mLength - from);
    return result;
}

NEB_CString NEB_CString::fitToWidth(int width) const {
    if (width < 1) {
        return *this;
    }
    std::size_t w = static_cast<std::size_t>(width);
    NEB_CString result(Exact(), w);
    // A text longer than width - 1 bytes keeps width - 1 of them plus a blank. E.g. width 5:
    // "abcdefg" and "abcde" give "abcd ", and "ab" gives "ab   ".
    if (mLength > w - 1) {
        std::memcpy(result.mpData, mpData, w - 1);
        result.mpData[w - 1] = ' ';
    } else {
        std::memcpy(result.mpData, mpData, mLength);
        std::memset(result.mpData + mLength, ' ', w - mLength);
    }
    result.setLength(w);
    return result;
}

NEB_CString operator+(const NEB_CString& left, const char* right) {
    // The copy shares left's block; the append gives the result a private one.
    NEB_CString result(left);
    result.append(right);
    return result;
}

NEB_CString operator+(const NEB_CString& left, const NEB_CString& right) {
    NEB_CString result(left);
    result.append(right);
    return result;
}

NEB_CString operator+(const char* left, const NEB_CString& right) {
    NEB_CString result(left);
    result.append(right);
    return result;
}

namespace {
NEB_CString plusDecimal(const NEB_CString& left, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
NEB_CString plusDecimal(const NEB_CString& left, const char* format, ...) {
    // 32 bytes hold the decimal text of any value up to 64 bits, with its sign and the NUL.
    char text[32];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    NEB_CString result(left);
    result.append(text);
    return result;
}
} // namespace

NEB_CString operator+(const NEB_CString& left, int value) {
    return plusDecimal(left, "%d", value);
}

NEB_CString operator+(const NEB_CString& left, long value) {
    return plusDecimal(left, "%ld", value);
}

NEB_CString operator+(const NEB_CString& left, long long value) {
    return plusDecimal(left, "%lld", value);
}

NEB_CString operator+(const NEB_CString& left, unsigned int value) {
    return plusDecimal(left, "%u", value);
}

NEB_CString operator+(const NEB_CString& left, unsigned long value) {
    return plusDecimal(left, "%lu", value);
}

NEB_CString operator+(const NEB_CString& left, unsigned long long value) {
    return plusDecimal(left, "%llu", value);
}

NEB_CString operator+(const NEB_CString& left, char c) {
    NEB_CString result(left);
    result.append(c);
    return result;
}
