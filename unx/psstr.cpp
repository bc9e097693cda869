/*
 * Locale-aware string helpers for narrow (multibyte) and wide text: lengths, overlap-aware copies,
 * conversions, concatenation, case-folded comparison and search, tokenizing, case change,
 * classification, numeric parsing, duplication, and a conversion of UTF-8 catalog text into the
 * user's code set. Most narrow operations convert their operand into a wide working buffer of
 * kWork characters, do the work there with the wide C library, and map a wide hit back to a byte
 * position by measuring the multibyte bytes of the wide text after it. psStrTok and psWcsTok keep
 * state in this file between calls, so one tokenization of each kind runs at a time.
 */
#include "unx/psstr.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <iconv.h>

#include "ut/trace.h"

/* The national-language layer owns the converter from catalog text (UTF-8) to
 * the user's code set; this layer only borrows it. */
iconv_t nlFromUtf8Converter(void);

namespace {

// Source name that the conversion trace in psIconvConvert passes to trPrintf.
const char kSource[] = "../unx/psstr";

// The slot past PS_CONV_LIMIT holds a terminator when mbstowcs fills PS_CONV_LIMIT characters,
// since mbstowcs writes none in that case.
const int kWork = PS_CONV_LIMIT + 1; /* wide working buffer in characters */

// Written by psMbsToWcs in place of a source that does not convert, cut to the source's byte
// length.
const wchar_t kConversionError[] = L"Conversion error - invalid source!";

// True when the half-open byte ranges share a byte: a at 100 with 4 bytes and b at 103 with 2
// overlap (100 < 105 and 103 < 104); b at 104 does not, since 104 < 104 fails.
bool overlaps(const void* a, size_t aBytes, const void* b, size_t bBytes) {
    const char* pa = static_cast<const char*>(a);
    const char* pb = static_cast<const char*>(b);
    return pa < pb + bBytes && pb < pa + aBytes;
}

/* A narrow operand as a working copy, at most 8446 characters taking part. */
bool toWork(wchar_t* work, const char* s) {
    // mbstowcs stops after PS_CONV_LIMIT wide characters and then writes no terminator; work must
    // hold kWork characters.
    size_t n = mbstowcs(work, s, PS_CONV_LIMIT);
    // An unconvertible operand becomes empty text; the callers in this file ignore the result, so
    // they compare with, copy or append empty text.
    if (n == (size_t)-1) {
        work[0] = 0;
        return false;
    }
    if (n >= PS_CONV_LIMIT)
        work[PS_CONV_LIMIT] = 0;
    // Always cut here, so at most PS_CONV_LIMIT - 1 characters take part whatever mbstowcs wrote.
    work[PS_CONV_LIMIT - 1] = 0;
    return true;
}

/* Byte length of a wide text in the current locale, -1 when unconvertible. */
long mbBytes(const wchar_t* w) {
    // A null destination makes wcstombs count the bytes without writing them.
    size_t n = wcstombs(nullptr, w, 0);
    return n == (size_t)-1 ? -1 : (long)n;
}

/* Position in the caller's narrow text of a hit in its wide copy. */
char* mapBack(const char* text, const wchar_t* hit, bool lenientSingleByte) {
    // The narrow bytes of the wide tail from hit to the end equal the narrow tail's bytes, so the
    // hit sits at len - tail: in UTF-8 "aéb" is 4 bytes, and a hit on 'b' has a tail of 1, giving
    // text + 3.
    long tail = mbBytes(hit);
    if (tail < 0) {
        // In a single-byte locale a tail that wcstombs cannot convert may be counted as one byte
        // per character; otherwise no position is given.
        if (!lenientSingleByte || MB_CUR_MAX != 1)
            return nullptr;
        tail = (long)wcslen(hit);
    }
    size_t len = strlen(text);
    // A tail longer than the text gives null instead of a pointer before its start.
    if ((size_t)tail > len)
        return nullptr;
    return const_cast<char*>(text) + len - tail;
}

// Called when at least one side is null: two nulls are equal and null sorts before any text, so
// (null, "x") gives -1.
int nullOrder(const void* a, const void* b) {
    if (!a && !b)
        return 0;
    return a ? 1 : -1;
}

// Compares by towupper and returns the difference of the upper-case values; a text that is a
// prefix of the other sorts first. With limited it stops equal after n characters: "abc" against
// "ABD" gives 0 for n 2 and 'C' - 'D' for n 3. Callers handle n 0 themselves, since the first
// character is always compared here.
int foldCompare(const wchar_t* a, const wchar_t* b, size_t n, bool limited) {
    for (size_t i = 0;; ++i) {
        wint_t ca = a[i], cb = b[i];
        bool last = limited && i + 1 >= n;
        if (ca == 0)
            return cb == 0 ? 0 : -1;
        if (cb == 0)
            return 1;
        wint_t ua = towupper(ca), ub = towupper(cb);
        if (ua != ub)
            return (int)((int32_t)ua - (int32_t)ub);
        if (last)
            return 0;
    }
}

/* The state psStrTok keeps between calls. */
struct TokState {
    // Wide copy of the text being cut; wcstok writes its terminators here, never into the caller's
    // text.
    wchar_t wide[kWork];
    // Points at the terminator of wide, to tell a token that ends the text from one ended by a
    // delimiter.
    wchar_t* end = nullptr;
    // The caller's narrow text, into which each token end is written as a NUL; null when no text
    // is being cut.
    char* text = nullptr;
    // Byte length of text, or PS_CONV_LIMIT when the wide copy reached that limit.
    size_t narrowLength = 0;
    // wcstok's position inside wide.
    wchar_t* save = nullptr;
};
TokState tokState;
// wcstok's position for psWcsTok.
wchar_t* wcsTokSave = nullptr;

} // namespace

// Null counts as empty; the Raw forms below need a non-null text.
size_t psStrLen(const char* s) {
    return s ? strlen(s) : 0;
}
size_t psStrLenRaw(const char* s) {
    return strlen(s);
}
size_t psWcsLen(const wchar_t* s) {
    return s ? wcslen(s) : 0;
}
size_t psWcsLenRaw(const wchar_t* s) {
    return wcslen(s);
}
// Counts four bytes per wide character.
size_t psWcsByteLen(const wchar_t* s) {
    return wcslen(s) * 4;
}

size_t psStrCharCount(const char* s) {
    if (!s)
        return 0;
    size_t count = 0;
    // Resets mblen's shift state before the walk.
    mblen(nullptr, 0);
    while (*s) {
        int l = mblen(s, MB_CUR_MAX);
        // A byte that starts no valid character counts as one character of one byte, so the walk
        // always moves on; UTF-8 "é" (two bytes) counts 1.
        s += l > 0 ? l : 1;
        ++count;
    }
    return count;
}

// Display columns of the first maxChars characters; the byte length is the fallback when the text
// does not convert, memory runs out, or wcswidth gives 0 or less (a non-printable character, an
// empty text, or maxChars 0 or negative).
int psStrDisplayWidth(const char* s, int maxChars) {
    int fallback = (int)psStrLen(s);
    if (!s)
        return 0;
    size_t chars = mbstowcs(nullptr, s, 0);
    if (chars == (size_t)-1)
        return fallback;
    wchar_t* w = static_cast<wchar_t*>(malloc((chars + 1) * sizeof(wchar_t)));
    if (!w)
        return fallback;
    mbstowcs(w, s, chars + 1);
    // "abc" with maxChars 2 gives 2 columns.
    int width = wcswidth(w, maxChars < 0 ? 0 : (size_t)maxChars);
    free(w);
    return width > 0 ? width : fallback;
}

int psCharDisplayWidth(const char* s) {
    wchar_t wc;
    // Null or an invalid sequence takes one column, as does a non-printable character (-1 from
    // wcwidth); a zero-width character keeps 0.
    if (!s || mbtowc(&wc, s, MB_CUR_MAX) < 0)
        return 1;
    int w = wcwidth(wc);
    return w == -1 ? 1 : w;
}

char* psStrCpy(char* dst, const char* src) {
    // Either pointer null gives null with nothing written.
    if (!dst || !src)
        return nullptr;
    size_t len = strlen(src);
    // strcpy on overlapping buffers is undefined, so memmove takes over when the two ranges,
    // terminator included, share a byte.
    if (overlaps(dst, len + 1, src, len + 1))
        memmove(dst, src, len + 1);
    else
        strcpy(dst, src);
    return dst;
}

wchar_t* psWcsCpy(wchar_t* dst, const wchar_t* src) {
    if (!dst || !src)
        return nullptr;
    size_t len = wcslen(src);
    if (overlaps(dst, (len + 1) * sizeof(wchar_t), src, (len + 1) * sizeof(wchar_t)))
        wmemmove(dst, src, len + 1);
    else
        wcscpy(dst, src);
    return dst;
}

char* psStrNCpy(char* dst, const char* src, size_t n) {
    if (!dst || !src)
        return nullptr;
    // As strncpy, dst always gets n bytes: count source bytes, then zeros, with no terminator when
    // the source has n or more bytes; n 5 and "ab" give 'a', 'b' and three zeros.
    size_t count = strnlen(src, n);
    if (overlaps(dst, n, src, count)) {
        memmove(dst, src, count);
        memset(dst + count, 0, n - count);
    } else {
        strncpy(dst, src, n);
    }
    return dst;
}

wchar_t* psWcsNCpy(wchar_t* dst, const wchar_t* src, size_t n) {
    if (!dst || !src)
        return nullptr;
    size_t count = wcsnlen(src, n);
    // Overlap checked in bytes as in psStrNCpy, with the zero fill done by wmemset.
    if (overlaps(dst, n * sizeof(wchar_t), src, count * sizeof(wchar_t))) {
        wmemmove(dst, src, count);
        wmemset(dst + count, 0, n - count);
    } else {
        wcsncpy(dst, src, n);
    }
    return dst;
}

wchar_t* psMbsToWcs(wchar_t* dst, const char* src) {
    // dst must hold PS_CONV_LIMIT + 1 characters for the terminator written when the limit is
    // reached.
    size_t n = mbstowcs(dst, src, PS_CONV_LIMIT);
    if (n == (size_t)-1) {
        size_t k = wcslen(kConversionError);
        size_t srcLen = strlen(src);
        // The message is cut to the source's byte length, so a 5-byte source gets its first 5
        // characters.
        if (srcLen < k)
            k = srcLen;
        wmemcpy(dst, kConversionError, k);
        dst[k] = 0;
    } else if (n == PS_CONV_LIMIT) {
        dst[PS_CONV_LIMIT] = 0;
    }
    return dst;
}

char* psWcsToMbs(char* dst, const wchar_t* src) {
    // At most PS_CONV_LIMIT bytes; wcstombs writes no terminator when it stops at the limit.
    wcstombs(dst, src, PS_CONV_LIMIT);
    return dst;
}

wchar_t* psMbsToWcsN(wchar_t* dst, const char* src, size_t n) {
    wchar_t work[kWork];
    // Through toWork, so an unconvertible source gives empty text and wcsncpy fills dst's n
    // characters with zeros.
    toWork(work, src);
    return wcsncpy(dst, work, n);
}

size_t psWcsToMbsN(char* dst, const wchar_t* src, size_t n) {
    return wcstombs(dst, src, n);
}

char* psStrCat(char* dst, const char* src) {
    return strcat(dst, src);
}
wchar_t* psWcsCat(wchar_t* dst, const wchar_t* src) {
    return wcscat(dst, src);
}
char* psStrNCat(char* dst, const char* src, size_t n) {
    return strncat(dst, src, n);
}
wchar_t* psWcsNCat(wchar_t* dst, const wchar_t* src, size_t n) {
    return wcsncat(dst, src, n);
}

wchar_t* psWcsCatMbs(wchar_t* dst, const char* src) {
    wchar_t work[kWork];
    // An unconvertible source appends nothing; dst must have room for up to PS_CONV_LIMIT - 1 more
    // characters.
    toWork(work, src);
    return wcscat(dst, work);
}

wchar_t* psWcsNCatMbs(wchar_t* dst, const char* src, size_t n) {
    wchar_t work[kWork];
    toWork(work, src);
    return wcsncat(dst, work, n);
}

char* psStrCatWcs(char* dst, const wchar_t* src) {
    char work[33788];
    // Leaves room for the terminator written below; an unconvertible source leaves dst unchanged.
    size_t n = wcstombs(work, src, sizeof work - 1);
    if (n == (size_t)-1)
        return dst;
    work[n] = 0;
    return strcat(dst, work);
}

char* psStrNCatWcs(char* dst, const wchar_t* src, size_t n) {
    char work[33788];
    size_t k = wcstombs(work, src, sizeof work - 1);
    if (k == (size_t)-1)
        return dst;
    work[k] = 0;
    return strncat(dst, work, n);
}

// first must come from malloc: it is freed and replaced by the joined copy on success; on a null
// argument or a failed allocation null is returned and first stays with the caller.
char* psStrCatAlloc(char* first, const char* second) {
    if (!first || !second)
        return nullptr;
    size_t a = strlen(first), b = strlen(second);
    char* out = static_cast<char*>(malloc(a + b + 1));
    if (!out)
        return nullptr;
    memcpy(out, first, a);
    memcpy(out + a, second, b + 1);
    free(first);
    return out;
}

wchar_t* psWcsCatAlloc(wchar_t* first, const wchar_t* second) {
    if (!first || !second)
        return nullptr;
    size_t a = wcslen(first), b = wcslen(second);
    wchar_t* out = static_cast<wchar_t*>(malloc((a + b + 1) * sizeof(wchar_t)));
    if (!out)
        return nullptr;
    wmemcpy(out, first, a);
    wmemcpy(out + a, second, b + 1);
    free(first);
    return out;
}

// Unlike psStrCatAlloc, first is freed on every path once it is not null: a null or unconvertible
// second, or a failed allocation, gives null with first already released. L"ab" with "cd"
// allocates 5 characters.
wchar_t* psWcsCatMbsAlloc(wchar_t* first, const char* second) {
    if (!first)
        return nullptr;
    size_t b = second ? mbstowcs(nullptr, second, 0) : (size_t)-1;
    wchar_t* out = nullptr;
    if (b != (size_t)-1) {
        size_t a = wcslen(first);
        out = static_cast<wchar_t*>(malloc((a + b + 1) * sizeof(wchar_t)));
        if (out) {
            wmemcpy(out, first, a);
            mbstowcs(out + a, second, b + 1);
            out[a + b] = 0;
        }
    }
    free(first);
    return out;
}

// Same rules as psWcsCatMbsAlloc, with second measured in multibyte bytes.
char* psStrCatWcsAlloc(char* first, const wchar_t* second) {
    if (!first)
        return nullptr;
    size_t b = second ? wcstombs(nullptr, second, 0) : (size_t)-1;
    char* out = nullptr;
    if (b != (size_t)-1) {
        size_t a = strlen(first);
        out = static_cast<char*>(malloc(a + b + 1));
        if (out) {
            memcpy(out, first, a);
            wcstombs(out + a, second, b + 1);
            out[a + b] = 0;
        }
    }
    free(first);
    return out;
}

int psStrCmp(const char* a, const char* b) {
    return strcmp(a, b);
}
int psWcsCmp(const wchar_t* a, const wchar_t* b) {
    return wcscmp(a, b);
}
int psStrNCmp(const char* a, const char* b, size_t n) {
    return strncmp(a, b, n);
}
int psWcsNCmp(const wchar_t* a, const wchar_t* b, size_t n) {
    return wcsncmp(a, b, n);
}

// An unconvertible b compares as empty text.
int psWcsCmpMbs(const wchar_t* a, const char* b) {
    wchar_t work[kWork];
    toWork(work, b);
    return wcscmp(a, work);
}

int psWcsNCmpMbs(const wchar_t* a, const char* b, size_t n) {
    wchar_t work[kWork];
    toWork(work, b);
    return wcsncmp(a, work, n);
}

int psStrCmpWcs(const char* a, const wchar_t* b) {
    char work[PS_CONV_LIMIT];
    // The forced last byte leaves at most PS_CONV_LIMIT - 1 bytes of b to compare; an
    // unconvertible b compares as empty.
    size_t n = wcstombs(work, b, sizeof work);
    if (n == (size_t)-1)
        work[0] = 0;
    work[sizeof work - 1] = 0;
    return strcmp(a, work);
}

// Null sides go by nullOrder; otherwise a case-folded comparison without a limit.
int psWcsICmp(const wchar_t* a, const wchar_t* b) {
    if (!a || !b)
        return nullOrder(a, b);
    return foldCompare(a, b, 0, false);
}

int psWcsNICmp(const wchar_t* a, const wchar_t* b, size_t n) {
    if (!a || !b)
        return nullOrder(a, b);
    // A zero count is equal at once, since foldCompare would still compare the first character.
    if (n == 0)
        return 0;
    return foldCompare(a, b, n, true);
}

int psStrICmp(const char* a, const char* b) {
    if (!a || !b)
        return nullOrder(a, b);
    // Both sides are folded through wide copies, so multibyte letters fold by the locale, not byte
    // by byte.
    wchar_t wa[kWork], wb[kWork];
    toWork(wa, a);
    toWork(wb, b);
    return foldCompare(wa, wb, 0, false);
}

int psStrNICmp(const char* a, const char* b, size_t n) {
    if (!a || !b)
        return nullOrder(a, b);
    if (n == 0)
        return 0;
    wchar_t wa[kWork], wb[kWork];
    toWork(wa, a);
    toWork(wb, b);
    return foldCompare(wa, wb, n, true);
}

int psWcsICmpMbs(const wchar_t* a, const char* b) {
    if (!a || !b)
        return nullOrder(a, b);
    wchar_t wb[kWork];
    toWork(wb, b);
    return foldCompare(a, wb, 0, false);
}

int psWcsNICmpMbs(const wchar_t* a, const char* b, size_t n) {
    if (!a || !b)
        return nullOrder(a, b);
    if (n == 0)
        return 0;
    wchar_t wb[kWork];
    toWork(wb, b);
    return foldCompare(a, wb, n, true);
}

int psStrICmpWcs(const char* a, const wchar_t* b) {
    if (!a || !b)
        return nullOrder(a, b);
    wchar_t wa[kWork];
    toWork(wa, a);
    return foldCompare(wa, b, 0, false);
}

// Null sides are ordered by nullOrder, the rest by the locale's collation.
int psStrColl(const char* a, const char* b) {
    if (!a || !b)
        return nullOrder(a, b);
    return strcoll(a, b);
}

int psWcsColl(const wchar_t* a, const wchar_t* b) {
    if (!a || !b)
        return nullOrder(a, b);
    return wcscoll(a, b);
}

char* psStrStr(const char* text, const char* pattern) {
    // An empty text or pattern finds nothing, where strstr would return text for an empty pattern.
    if (!text || !pattern || !*text || !*pattern)
        return nullptr;
    return const_cast<char*>(strstr(text, pattern));
}

wchar_t* psWcsStr(const wchar_t* text, const wchar_t* pattern) {
    if (!text || !pattern || !*text || !*pattern)
        return nullptr;
    return const_cast<wchar_t*>(wcsstr(text, pattern));
}

// Case-folded search: on a mismatch after a partial match the scan goes back to one past that
// match's start and tests the character there as a possible first one. For "aab" and "ab", 'a'
// starts a match at 0, the second 'a' misses 'b', the scan returns to 1, which matches 'a', then
// 'b' completes the match and 1 is returned.
template <typename C, typename Fold> static C* iSearch(const C* text, const C* pattern, Fold fold) {
    if (!text || !*text || !pattern || !*pattern)
        return nullptr;
    const C* start = nullptr;
    const C* p = pattern;
    for (const C* t = text; *t; ++t) {
        if (fold(*t) == fold(*p)) {
            if (!start)
                start = t;
            ++p;
        } else {
            if (start)
                t = start + 1;
            if (fold(*t) == fold(*pattern)) {
                start = t;
                p = pattern + 1;
            } else {
                start = nullptr;
                p = pattern;
            }
            if (!*t)
                break;
        }
        if (!*p)
            return const_cast<C*>(start);
    }
    return nullptr;
}

char* psStrIStr(const char* text, const char* pattern) {
    // tolower per byte, so only single-byte letters fold; each char is made unsigned before the
    // ctype call.
    return iSearch(text, pattern, [](char c) { return tolower((unsigned char)c); });
}

wchar_t* psWcsIStr(const wchar_t* text, const wchar_t* pattern) {
    return iSearch(text, pattern, [](wchar_t c) { return towlower(c); });
}

char* psStrChr(const char* text, int c) {
    if (!text)
        return nullptr;
    wchar_t work[kWork];
    size_t n = mbstowcs(work, text, PS_CONV_LIMIT);
    // An empty or unconvertible text finds nothing.
    if (n == (size_t)-1 || n == 0)
        return nullptr;
    work[n < PS_CONV_LIMIT ? n : PS_CONV_LIMIT] = 0;
    // c is taken as one byte, so only a single-byte character can be found; mbtowc(nullptr,
    // nullptr, 0) resets the converter first.
    char byte = (char)c;
    wchar_t wc;
    mbtowc(nullptr, nullptr, 0);
    if (mbtowc(&wc, &byte, 1) < 0)
        return nullptr;
    // Searching for 0 finds the wide terminator, whose tail of 0 bytes maps back to text's own
    // terminator.
    wchar_t* hit = wcschr(work, wc);
    if (!hit)
        return nullptr;
    // Lenient: in a single-byte locale an unconvertible tail counts one byte per character.
    return mapBack(text, hit, true);
}

// status gets 207 only when text does not convert; every other outcome leaves 0.
char* psStrRChrEx(const char* text, int c, int* status) {
    if (status)
        *status = 0;
    if (!text)
        return nullptr;
    wchar_t work[kWork];
    size_t n = mbstowcs(work, text, PS_CONV_LIMIT);
    if (n == (size_t)-1) {
        if (status)
            *status = 207;
        return nullptr;
    }
    if (n == 0)
        return nullptr;
    work[n < PS_CONV_LIMIT ? n : PS_CONV_LIMIT] = 0;
    char byte = (char)c;
    wchar_t wc;
    mbtowc(nullptr, nullptr, 0);
    if (mbtowc(&wc, &byte, 1) < 0)
        return nullptr;
    wchar_t* hit = wcsrchr(work, wc);
    if (!hit)
        return nullptr;
    return mapBack(text, hit, false);
}

char* psStrRChr(const char* text, int c) {
    int status;
    // The status is dropped.
    return psStrRChrEx(text, c, &status);
}

wchar_t* psWcsChr(const wchar_t* text, wchar_t c) {
    return text ? const_cast<wchar_t*>(wcschr(text, c)) : nullptr;
}

wchar_t* psWcsRChrEx(const wchar_t* text, wchar_t c, int* status) {
    if (status)
        *status = 0;
    return text ? const_cast<wchar_t*>(wcsrchr(text, c)) : nullptr;
}

wchar_t* psWcsRChr(const wchar_t* text, wchar_t c) {
    return psWcsRChrEx(text, c, nullptr);
}

char* psStrIChr(const char* text, int c) {
    // Both case forms of the byte, so psStrPBrk returns whichever occurs first.
    char set[3] = {(char)psToLower(c), (char)psToUpper(c), 0};
    return psStrPBrk(text, set);
}

wchar_t* psWcsIChr(const wchar_t* text, wchar_t c) {
    wchar_t set[3] = {(wchar_t)towlower(c), (wchar_t)towupper(c), 0};
    return psWcsPBrk(text, set);
}

char* psStrPBrk(const char* text, const char* set) {
    if (!text || !set || !*text || !*set)
        return nullptr;
    wchar_t wt[kWork], ws[kWork];
    size_t a = mbstowcs(wt, text, PS_CONV_LIMIT);
    size_t b = mbstowcs(ws, set, PS_CONV_LIMIT);
    if (a == 0 || a == (size_t)-1 || b == 0 || b == (size_t)-1)
        return nullptr;
    // Terminators go at the conversion end, or in the kWork slot when the limit was reached.
    wt[a < PS_CONV_LIMIT ? a : PS_CONV_LIMIT] = 0;
    ws[b < PS_CONV_LIMIT ? b : PS_CONV_LIMIT] = 0;
    wchar_t* hit = wcspbrk(wt, ws);
    return hit ? mapBack(text, hit, false) : nullptr;
}

wchar_t* psWcsPBrk(const wchar_t* text, const wchar_t* set) {
    if (!text || !set || !*text || !*set)
        return nullptr;
    return const_cast<wchar_t*>(wcspbrk(text, set));
}

// Measures the span in characters on wide copies and returns it in bytes: the wide prefix is cut
// after n characters and its multibyte length taken. In UTF-8, "éa!" with set "éa" spans 2
// characters, giving 3 bytes. The zero-filled buffers keep the wide text terminated when mbstowcs
// stops at the limit.
static size_t spanBytes(const char* text, const char* set, bool complement) {
    if (!text || !set || !*text || !*set)
        return 0;
    wchar_t wt[kWork] = {0}, ws[kWork] = {0};
    size_t a = mbstowcs(wt, text, PS_CONV_LIMIT);
    size_t b = mbstowcs(ws, set, PS_CONV_LIMIT);
    if (a == (size_t)-1 || b == (size_t)-1)
        return 0;
    size_t n = complement ? wcscspn(wt, ws) : wcsspn(wt, ws);
    if (n == 0)
        return 0;
    // A span covering the whole text needs no cut.
    if (n < wcslen(wt))
        wt[n] = 0;
    long bytes = mbBytes(wt);
    return bytes < 0 ? 0 : (size_t)bytes;
}

size_t psStrSpn(const char* text, const char* set) {
    return spanBytes(text, set, false);
}
size_t psStrCSpn(const char* text, const char* set) {
    return spanBytes(text, set, true);
}

size_t psWcsSpn(const wchar_t* text, const wchar_t* set) {
    // An empty text or set spans nothing, as in the narrow forms.
    if (!text || !set || !*text || !*set)
        return 0;
    return wcsspn(text, set);
}

size_t psWcsCSpn(const wchar_t* text, const wchar_t* set) {
    if (!text || !set || !*text || !*set)
        return 0;
    return wcscspn(text, set);
}

// Cuts a wide copy with wcstok and carries each token back into the caller's text. tail is the
// byte length after the delimiter that ended the token, so cut = narrowLength - tail - 1 is that
// delimiter's byte, counted as one, which becomes NUL; the token starts bytes before it. With
// "ab,cd" and ",", the first token has tail 2 and cut 2 and returns text; the second reaches the
// end, tail stays -1, cut is 5 and text + 3 is returned.
char* psStrTok(char* text, const char* delimiters) {
    TokState& st = tokState;
    /* A new text ends the old one even when it gives no token: later calls
     * must not go on in a text the caller may have freed. */
    if (text)
        st.text = nullptr;
    if (!delimiters)
        return nullptr;
    wchar_t wd[kWork];
    if (text) {
        if (!*text)
            return nullptr;
        // The delimiters are converted again on every call, so they may change between calls as
        // with strtok.
        size_t d = mbstowcs(wd, delimiters, PS_CONV_LIMIT);
        if (d == (size_t)-1)
            return nullptr;
        wd[d < PS_CONV_LIMIT ? d : PS_CONV_LIMIT] = 0;
        size_t n = mbstowcs(st.wide, text, PS_CONV_LIMIT);
        if (n == 0 || n == (size_t)-1)
            return nullptr;
        // n is at most PS_CONV_LIMIT, for which kWork leaves room.
        st.wide[n] = 0;
        st.end = st.wide + n;
        st.text = text;
        st.narrowLength = n == PS_CONV_LIMIT ? PS_CONV_LIMIT : strlen(text);
        st.save = nullptr;
    } else {
        if (!st.text)
            return nullptr;
        size_t d = mbstowcs(wd, delimiters, PS_CONV_LIMIT);
        if (d == (size_t)-1)
            return nullptr;
        wd[d < PS_CONV_LIMIT ? d : PS_CONV_LIMIT] = 0;
    }
    // wcstok resumes from st.save when text is null.
    wchar_t* token = wcstok(text ? st.wide : nullptr, wd, &st.save);
    if (!token)
        return nullptr;
    size_t tokenLen = wcslen(token);
    long tail = -1;
    // A token that runs to the end has no delimiter after it; tail stays -1, so cut becomes
    // narrowLength and nothing is written.
    if (token + tokenLen < st.end)
        tail = mbBytes(token + tokenLen + 1);
    long bytes = mbBytes(token);
    if (bytes < 0 || tail < -1)
        return nullptr;
    long cut = (long)st.narrowLength - tail - 1;
    if (cut < 0 || cut - bytes < 0)
        return nullptr;
    // The NUL goes only on a byte inside the text, never past it.
    if ((size_t)cut < st.narrowLength)
        st.text[cut] = 0;
    return st.text + cut - bytes;
}

char* psStrTokR(char* text, const char* delimiters, char** save) {
    // The position stays with the caller, as strtok_r keeps it.
    return strtok_r(text, delimiters, save);
}

wchar_t* psWcsTok(wchar_t* text, const wchar_t* delimiters) {
    /* As psStrTok: a new text ends the old one whatever it gives. */
    if (text)
        wcsTokSave = nullptr;
    // Empty delimiters or an empty new text give null; a new text has already reset the old
    // position.
    if (!delimiters || !*delimiters)
        return nullptr;
    if (text && !*text)
        return nullptr;
    return wcstok(text, delimiters, &wcsTokSave);
}

// Like psWcsTok but with the position in save, so several texts may be cut at once.
wchar_t* psWcsTokR(wchar_t* text, const wchar_t* delimiters, wchar_t** save) {
    if (!delimiters || !*delimiters)
        return nullptr;
    return wcstok(text, delimiters, save);
}

char* psStrUpr(char* s) {
    psUpperInPlace(s);
    return s;
}

char* psStrLwr(char* s) {
    psLowerInPlace(s);
    return s;
}

char* psStrNUpr(char* s, size_t n) {
    if (!s)
        return s;
    wchar_t work[kWork];
    /* A text that is not in the locale's encoding is left as it is, never
     * replaced by the conversion-error text. */
    size_t chars = mbstowcs(work, s, PS_CONV_LIMIT);
    if (chars == (size_t)-1)
        return s;
    work[chars < PS_CONV_LIMIT ? chars : PS_CONV_LIMIT] = 0;
    // Upper-cases the first n characters, not bytes: "abc" with n 2 becomes "ABc".
    psWcsNUpr(work, n);
    size_t original = strlen(s);
    // Four bytes per character plus one for the terminator.
    char back[PS_CONV_LIMIT * 4 + 1];
    size_t k = wcstombs(back, work, sizeof back - 1);
    /* Never write past the bytes the caller's text had. */
    if (k != (size_t)-1 && k <= original)
        memcpy(s, back, k + 1);
    return s;
}

// Only a to z change; clearing bit 0x20 maps 'a' (0x61) to 'A' (0x41), and every other byte is
// left as it is.
char* psStrUprAscii(char* s) {
    for (char* p = s; p && *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p &= ~0x20;
    return s;
}

// Setting bit 0x20 maps 'A' (0x41) to 'a' (0x61); every other byte stays.
char* psStrLwrAscii(char* s) {
    for (char* p = s; p && *p; ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p |= 0x20;
    return s;
}

wchar_t* psWcsUpr(wchar_t* s) {
    for (wchar_t* p = s; p && *p; ++p)
        *p = towupper(*p);
    return s;
}

wchar_t* psWcsNUpr(wchar_t* s, size_t n) {
    // Stops after n characters or at the terminator, whichever comes first.
    for (size_t i = 0; s && i < n && s[i]; ++i)
        s[i] = towupper(s[i]);
    return s;
}

wchar_t* psWcsLwr(wchar_t* s) {
    for (wchar_t* p = s; p && *p; ++p)
        *p = towlower(*p);
    return s;
}

// The same bit rule as the narrow ASCII forms, on wide characters.
wchar_t* psWcsUprAscii(wchar_t* s) {
    for (wchar_t* p = s; p && *p; ++p)
        if (*p >= L'a' && *p <= L'z')
            *p &= ~0x20;
    return s;
}

wchar_t* psWcsLwrAscii(wchar_t* s) {
    for (wchar_t* p = s; p && *p; ++p)
        if (*p >= L'A' && *p <= L'Z')
            *p |= 0x20;
    return s;
}

/* EOF stays EOF, as the C library's own functions keep it. */
int psToLower(int c) {
    // Values from -128 to 255 are taken as bytes: c & 0xFF turns -23, as a signed char holds it,
    // into 233; anything outside that range is returned unchanged.
    return (c != EOF && c >= -128 && c <= 255) ? tolower(c & 0xFF) : c;
}
int psToUpper(int c) {
    return (c != EOF && c >= -128 && c <= 255) ? toupper(c & 0xFF) : c;
}
wint_t psToWLower(wint_t c) {
    return towlower(c);
}
wint_t psToWUpper(wint_t c) {
    return towupper(c);
}

// 1 when lowering changes no byte, so digits and punctuation pass; null and empty texts give 1.
int psStrIsLower(const char* s) {
    for (const char* p = s; p && *p; ++p)
        if (tolower((unsigned char)*p) != (unsigned char)*p)
            return 0;
    return 1;
}

int psStrIsUpper(const char* s) {
    for (const char* p = s; p && *p; ++p)
        if (toupper((unsigned char)*p) != (unsigned char)*p)
            return 0;
    return 1;
}

int psWcsIsLower(const wchar_t* s) {
    for (const wchar_t* p = s; p && *p; ++p)
        if ((wchar_t)towlower(*p) != *p)
            return 0;
    return 1;
}

int psWcsIsUpper(const wchar_t* s) {
    for (const wchar_t* p = s; p && *p; ++p)
        if ((wchar_t)towupper(*p) != *p)
            return 0;
    return 1;
}

int psIsSpace(int c) {
    // c & 0xFF lets a signed char value be tested: -23 is tested as 233.
    return isspace(c & 0xFF) != 0;
}
int psIsAlpha(int c) {
    return isalpha(c & 0xFF) != 0;
}
int psIsDigit(int c) {
    // ASCII digits only, whatever the locale.
    return c >= '0' && c <= '9';
}
int psIsLower(int c) {
    return islower(c & 0xFF) != 0;
}
int psIsUpper(int c) {
    return isupper(c & 0xFF) != 0;
}
int psIsPrint(int c) {
    return isprint(c & 0xFF) != 0;
}
int psIsAlnum(int c) {
    return isalnum(c & 0xFF) != 0;
}
int psIsCntrl(int c) {
    return iscntrl(c & 0xFF) != 0;
}
int psIsGraph(int c) {
    return isgraph(c & 0xFF) != 0;
}
int psIsWSpace(wint_t c) {
    return iswspace(c) != 0;
}
int psIsWAlpha(wint_t c) {
    return iswalpha(c) != 0;
}
int psIsWDigit(wint_t c) {
    return iswdigit(c) != 0;
}
int psIsWLower(wint_t c) {
    return iswlower(c) != 0;
}
int psIsWUpper(wint_t c) {
    return iswupper(c) != 0;
}
int psIsWPrint(wint_t c) {
    return iswprint(c) != 0;
}
int psIsWAlnum(wint_t c) {
    return iswalnum(c) != 0;
}
int psIsWCntrl(wint_t c) {
    return iswcntrl(c) != 0;
}
int psIsWGraph(wint_t c) {
    return iswgraph(c) != 0;
}

long psStrToL(const char* s, char** end, int base) {
    return strtol(s, end, base);
}
// The long-named forms forward to the short-named ones below, which call the C library.
unsigned long psStrToULong(const char* s, char** end, int base) {
    return psStrToUL(s, end, base);
}
long long psStrToLLong(const char* s, char** end, int base) {
    return psStrToLL(s, end, base);
}
unsigned long long psStrToULLong(const char* s, char** end, int base) {
    return psStrToULL(s, end, base);
}
double psStrToD(const char* s, char** end) {
    return strtod(s, end);
}
long psWcsToL(const wchar_t* s, wchar_t** end, int base) {
    return wcstol(s, end, base);
}
unsigned long psWcsToULong(const wchar_t* s, wchar_t** end, int base) {
    return psWcsToUL(s, end, base);
}
long long psWcsToLLong(const wchar_t* s, wchar_t** end, int base) {
    return psWcsToLL(s, end, base);
}
unsigned long long psWcsToULLong(const wchar_t* s, wchar_t** end, int base) {
    return psWcsToULL(s, end, base);
}
double psWcsToD(const wchar_t* s, wchar_t** end) {
    return wcstod(s, end);
}
unsigned long psStrToUL(const char* s, char** end, int base) {
    return strtoul(s, end, base);
}
long long psStrToLL(const char* s, char** end, int base) {
    return strtoll(s, end, base);
}
unsigned long long psStrToULL(const char* s, char** end, int base) {
    return strtoull(s, end, base);
}
unsigned long psWcsToUL(const wchar_t* s, wchar_t** end, int base) {
    return wcstoul(s, end, base);
}
long long psWcsToLL(const wchar_t* s, wchar_t** end, int base) {
    return wcstoll(s, end, base);
}
unsigned long long psWcsToULL(const wchar_t* s, wchar_t** end, int base) {
    return wcstoull(s, end, base);
}

char* psStrDup(const char* s) {
    return s ? strdup(s) : nullptr;
}
// Null gives null; the first argument of the At forms is ignored.
char* psStrDupAt(const void*, const char* s) {
    return psStrDup(s);
}

wchar_t* psWcsDup(const wchar_t* s) {
    if (!s)
        return nullptr;
    size_t n = wcslen(s) + 1;
    wchar_t* out = static_cast<wchar_t*>(malloc(n * sizeof(wchar_t)));
    if (out)
        wmemcpy(out, s, n);
    return out;
}

wchar_t* psWcsDupAt(const void*, const wchar_t* s) {
    return psWcsDup(s);
}

wchar_t* psMbsToWcsDup(const void*, const char* s) {
    if (!s)
        return nullptr;
    // Counts the characters first to allocate exactly, and calloc's zeros give the terminator; an
    // unconvertible text gives null.
    size_t n = mbstowcs(nullptr, s, 0);
    if (n == (size_t)-1)
        return nullptr;
    wchar_t* out = static_cast<wchar_t*>(calloc(n + 1, sizeof(wchar_t)));
    if (out)
        mbstowcs(out, s, n + 1);
    return out;
}

char* psWcsToMbsDup(const void*, const wchar_t* s) {
    if (!s)
        return nullptr;
    // Four bytes per character plus the terminator: L"ab" gets 9 bytes.
    size_t room = wcslen(s) * 4 + 1;
    char* out = static_cast<char*>(calloc(room, 1));
    // An unconvertible text gives an empty string, not null.
    if (out && wcstombs(out, s, room) == (size_t)-1)
        out[0] = 0;
    return out;
}

char* psStrNextChar(const char* s) {
    if (!s || !*s)
        return nullptr;
    // An invalid byte is stepped over as one byte; the end of the text gives null.
    int l = mblen(s, MB_CUR_MAX);
    return const_cast<char*>(s) + (l > 0 ? l : 1);
}

wchar_t* psWcsNextChar(const wchar_t* s) {
    if (!s || !*s)
        return nullptr;
    return const_cast<wchar_t*>(s) + 1;
}

int psMbToWc(wchar_t* out, const char* s) {
    // On failure out becomes 0 and the negative result is passed on.
    int r = mbtowc(out, s, MB_CUR_MAX);
    if (r < 0)
        *out = 0;
    return r;
}

int psByteToWc(wchar_t* out, int byte) {
    // Only that one byte is offered, so the lead byte of a longer character fails and out becomes
    // 0.
    char b = (char)byte;
    int r = mbtowc(out, &b, 1);
    if (r < 0)
        *out = 0;
    return r;
}

int psMbLen(const char* s) {
    return mblen(s, MB_CUR_MAX);
}
char* psSetChar(char* place, char c) {
    *place = c;
    return place;
}

int psWcToMb(char* buffer, wchar_t wc) {
    // buffer must hold MB_CUR_MAX bytes and gets no terminator; on failure its first byte is
    // cleared.
    int r = wctomb(buffer, wc);
    if (r < 0)
        buffer[0] = 0;
    return r;
}

wchar_t* psSetWChar(wchar_t* place, wchar_t c) {
    *place = c;
    return place;
}

// 1 when every character is one byte; an invalid byte (mblen -1) counts as not single, a null text
// gives 0 and an empty one 1.
int psIsSingleByteStr(const char* s) {
    if (!s)
        return 0;
    mblen(nullptr, 0);
    for (; *s; ++s)
        if (mblen(s, MB_CUR_MAX) != 1)
            return 0;
    return 1;
}

// Replacement goes through psStrChr, so from must be a single-byte character and matches fall on
// character boundaries; each search starts one byte past the last hit, so "a.b.c" with '.' to '/'
// becomes "a/b/c".
size_t psStrReplaceChr(char* text, int from, int to) {
    if (!text)
        return 0;
    size_t len = strlen(text);
    // A text of PS_REPLACE_LIMIT or more bytes is cut to PS_REPLACE_LIMIT bytes, nothing is
    // replaced, and its former length plus one is returned; 0 means the replacement ran.
    if (len + 1 > PS_REPLACE_LIMIT) {
        text[PS_REPLACE_LIMIT] = 0;
        return len + 1;
    }
    /* A search for NUL finds the terminator, which is never replaced. */
    for (char* p = psStrChr(text, from); p && *p; p = psStrChr(p + 1, from))
        *p = (char)to;
    return 0;
}

size_t psWcsReplaceChr(wchar_t* text, wchar_t from, wchar_t to) {
    if (!text)
        return 0;
    size_t len = wcslen(text);
    if (len + 1 > PS_REPLACE_LIMIT) {
        text[PS_REPLACE_LIMIT] = 0;
        return len + 1;
    }
    // A search for 0 finds the terminator, and the *p test stops the loop there.
    for (wchar_t* p = wcschr(text, from); p && *p; p = wcschr(p + 1, from))
        *p = to;
    return 0;
}

// out must hold 2n + 1 bytes; upper-case digits, high nibble first: 0x3C gives "3C", and n 0 gives
// empty text.
char* psBytesToHex(char* out, const unsigned char* data, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0xF];
    }
    out[2 * n] = 0;
    return out;
}

wchar_t* psBytesToHexW(wchar_t* out, const unsigned char* data, size_t n) {
    // Built narrow first and widened by psMbsToWcs, so out needs 2n + 1 characters; a failed
    // allocation leaves out empty.
    char* narrow = static_cast<char*>(malloc(2 * n + 1));
    if (!narrow) {
        out[0] = 0;
        return out;
    }
    psBytesToHex(narrow, data, n);
    psMbsToWcs(out, narrow);
    free(narrow);
    return out;
}

void* psMemMove(void* dst, const void* src, size_t n) {
    return memmove(dst, src, n);
}
wchar_t* psWMemMove(wchar_t* dst, const wchar_t* src, size_t n) {
    return wmemmove(dst, src, n);
}
int psConstZero(void) {
    return 0;
}
int psConstOne(void) {
    return 1;
}

int psIconvConvert(const char* in, size_t inLength, char* out, size_t outSize, size_t* written) {
    if (written)
        *written = 0;
    if (!out || outSize == 0)
        return -1;
    // The converter belongs to the national-language layer and is not closed here; 0 or -1 means
    // none is available.
    iconv_t cd = nlFromUtf8Converter();
    if (cd == (iconv_t)0 || cd == (iconv_t)-1)
        return -1;
    // Resets the converter's shift state so nothing from an earlier call carries over.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    size_t left = inLength;
    char* dst = out;
    // One byte is kept back for the terminator written after the loop.
    size_t room = outSize - 1;
    int rc = 0;
    while (left > 0) {
        // A successful iconv call has consumed all the input.
        if (iconv(cd, &src, &left, &dst, &room) != (size_t)-1)
            break;
        if (errno == EILSEQ || errno == EINVAL) {
            /* A character the user's code set cannot show becomes '?' and the rest
             * of the text is still converted. */
            if (room == 0) {
                rc = -1;
                break;
            }
            *dst++ = '?';
            --room;
            unsigned char lead = (unsigned char)*src;
            // Skips the sequence whose lead byte failed by its UTF-8 length: 0xF0 and above 4
            // bytes, 0xE0 3, 0xC0 2, anything else 1, never more than is left; 0xE2 skips 3.
            size_t skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (skip > left)
                skip = left;
            src += skip;
            left -= skip;
            // Clears any partial state the failed sequence left.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else {
            rc = -1; /* output full */
            break;
        }
    }
    *dst = 0;
    // written counts the bytes before the terminator, also when the result is -1.
    if (written)
        *written = (size_t)(dst - out);
    if (rc != 0 && TR_NLS)
        trPrintf(kSource, __LINE__, " inBuf is not completely consumed\n");
    return rc;
}

// The second argument is ignored; bytes reports four per converted character, terminator excluded,
// and 0 on failure.
int psConvMbsToWcs(const char* src, size_t, wchar_t* dst, size_t max, size_t* bytes) {
    size_t n = mbstowcs(dst, src, max);
    if (n == (size_t)-1) {
        if (bytes)
            *bytes = 0;
        return -1;
    }
    if (bytes)
        *bytes = n * 4;
    return 0;
}

int psConvWcsCopy(const wchar_t* src, size_t n, wchar_t* dst, size_t, size_t* bytes) {
    // dst must hold n + 1 characters for the terminator at n; bytes counts four per character up
    // to the first NUL, and max is ignored.
    psWcsNCpy(dst, src, n);
    dst[n] = 0;
    if (bytes)
        *bytes = wcslen(dst) * 4;
    return 0;
}

int psConvWcsToMbs(const wchar_t* src, size_t, char* dst, size_t max) {
    // The second argument is ignored; at most max bytes are written, and 0 is returned in every
    // case.
    wcstombs(dst, src, max);
    return 0;
}

int psConvWcsCopyN(const wchar_t* src, size_t n, wchar_t* dst) {
    psWcsNCpy(dst, src, n);
    dst[n] = 0;
    return 0;
}

int psConvWcsToMbs3(const wchar_t* src, char* dst, size_t max) {
    wcstombs(dst, src, max);
    return 0;
}

int psConvWcsCopyTerm(const wchar_t* src, wchar_t* dst, size_t n) {
    // n is dst's size including the terminator: n 4 copies at most 3 characters and ends them, n 0
    // writes nothing.
    if (n == 0)
        return 0;
    psWcsNCpy(dst, src, n - 1);
    dst[n - 1] = 0;
    return 0;
}

/* Case change in place, one character at a time: a character whose other case
 * needs more bytes keeps its own, so the text never outgrows its buffer. */
static void caseInPlace(char* text, wint_t (*change)(wint_t)) {
    if (!text)
        return;
    size_t len = strlen(text);
    char* out = text;
    const char* in = text;
    const char* end = text + len;
    // mbrtowc's state runs across the whole text, while each wcrtomb starts from an initial state.
    mbstate_t st{};
    size_t chars = 0;
    // Only the first PS_CONV_LIMIT characters change; the rest is copied as it is below.
    while (in < end && chars < PS_CONV_LIMIT) {
        wchar_t wc;
        size_t l = mbrtowc(&wc, in, (size_t)(end - in), &st);
        // From an invalid or incomplete sequence on, the text is kept unchanged.
        if (l == (size_t)-1 || l == (size_t)-2 || l == 0) {
            memmove(out, in, (size_t)(end - in));
            out += end - in;
            in = end;
            break;
        }
        char buf[MB_LEN_MAX];
        mbstate_t ost{};
        size_t k = wcrtomb(buf, (wchar_t)change(wc), &ost);
        // The changed character replaces the original only when it needs no more bytes, so out
        // never passes in: a two-byte character whose other case takes one byte shrinks the text
        // by one and the rest moves left, hence memmove.
        if (k != (size_t)-1 && k <= l) {
            memcpy(out, buf, k);
            out += k;
        } else {
            memmove(out, in, l);
            out += l;
        }
        in += l;
        ++chars;
    }
    // Moves down what the character limit left unconverted.
    if (in < end) {
        memmove(out, in, (size_t)(end - in));
        out += end - in;
    }
    *out = 0;
}

void psUpperInPlace(char* text) {
    // towupper on each character, as far as caseInPlace allows it.
    caseInPlace(text, towupper);
}
void psLowerInPlace(char* text) {
    caseInPlace(text, towlower);
}
