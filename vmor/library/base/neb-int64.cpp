/*
 * Carries out the two-word arithmetic with word operations only: addition and subtraction pass a
 * carry or borrow between the words, shifts move a whole word and then bits across the boundary,
 * and multiply and divide are built from shifts, additions and comparisons. Text conversion in
 * turn runs divide by ten and multiply by the base.
 */
#include "neb-int64.h"

#include <cstring>

#include "neb-exithook.h"

static NEB_ExitHook sExitHook;

namespace {

// Bit 63 as seen in the high word; multiply and divide test it before a left shift would drop it.
const unsigned int kTopBit = 0x80000000u;

bool isZero(NEB_Int64 a) {
    return a.mHigh == 0 && a.mLow == 0;
}

// a >= b, unsigned.
bool notBelow(NEB_Int64 a, NEB_Int64 b) {
    return !(b > a);
}

} // namespace

NEB_Int64 NEB_Int64::fromUInt(unsigned int v) {
    return NEB_Int64{0, v};
}

NEB_Int64 NEB_Int64::fromInt(int v) {
    return NEB_Int64{0, static_cast<unsigned int>(v)};
}

NEB_Int64 NEB_Int64::fromLongLong(long long v) {
    unsigned long long bits = static_cast<unsigned long long>(v);
    return NEB_Int64{static_cast<unsigned int>(bits >> 32), static_cast<unsigned int>(bits)};
}

long long NEB_Int64::toLongLong(NEB_Int64 a) {
    return static_cast<long long>(static_cast<unsigned long long>(a.mHigh) << 32 | a.mLow);
}

double NEB_Int64::toDouble(NEB_Int64 a) {
    // The product is exact but the sum is rounded above 2^53: 2^64 - 1 comes out as 2^64.
    return a.mHigh * 4294967296.0 + a.mLow;
}

NEB_Int64 NEB_Int64::addUInt(NEB_Int64 a, unsigned int v) {
    unsigned int low = a.mLow + v;
    // The low word wraps exactly when the sum falls below v: 0xFFFFFFFF + 2 gives 1, and 1 < 2
    // carries into the high word.
    return NEB_Int64{low < v ? a.mHigh + 1 : a.mHigh, low};
}

NEB_Int64 NEB_Int64::subtractUInt(NEB_Int64 a, unsigned int v) {
    // A borrow is taken when v exceeds the low word: {1, 0} minus 1 gives {0, 0xFFFFFFFF}.
    return NEB_Int64{v > a.mLow ? a.mHigh - 1 : a.mHigh, a.mLow - v};
}

void NEB_Int64::shiftRight(NEB_Int64& a, unsigned int n) {
    if (n >= 64) {
        a = NEB_Int64{0, 0};
        return;
    }
    // A count of 32 or more first moves a whole word; 40 becomes a word move and then a shift by
    // 8.
    if (n >= 32) {
        a.mLow = a.mHigh;
        a.mHigh = 0;
        n -= 32;
    }
    // A word shifted by 32 is undefined: a count of 0 leaves the value.
    if (n == 0)
        return;
    a.mLow = (a.mHigh << (32 - n)) | (a.mLow >> n);
    a.mHigh >>= n;
}

void NEB_Int64::shiftLeft(NEB_Int64& a, unsigned int n) {
    if (n >= 64) {
        a = NEB_Int64{0, 0};
        return;
    }
    if (n >= 32) {
        a.mHigh = a.mLow;
        a.mLow = 0;
        n -= 32;
    }
    if (n == 0)
        return;
    // The top n bits of the low word move into the bottom of the high word; n is 1 to 31 here.
    a.mHigh = (a.mHigh << n) | (a.mLow >> (32 - n));
    a.mLow <<= n;
}

NEB_Int64 NEB_Int64::multiply(NEB_Int64 a, NEB_Int64 b, int& overflow) {
    overflow = 0;
    NEB_Int64 result{0, 0};
    // lost: a has shifted a 1 bit off its top, so any further term of the
    // product is 2^64 or more.
    bool lost = false;
    // Shift and add: each set bit of b adds a, doubled once per round, to the result; b of 0 still
    // runs one round and gives 0.
    do {
        if (b.mLow & 1) {
            if (lost)
                overflow = 1;
            NEB_Int64 sum = result + a;
            // The terms fit but their sum does not: 0x6000000000000000 * 3.
            if (a > sum)
                overflow = 1;
            result = sum;
        }
        if (a.mHigh & kTopBit)
            lost = true;
        shiftLeft(a, 1);
        shiftRight(b, 1);
    } while (!isZero(b));
    return result;
}

NEB_Int64 NEB_Int64::divide(NEB_Int64 a, NEB_Int64 b, NEB_Int64& remainder) {
    if (isZero(b))
        return NEB_Int64{0, 0};
    NEB_Int64 rem = a;
    NEB_Int64 quotient{0, 0};
    // Example 100 / 7: d doubles to 56 (m 8), then 28 (m 4), then 14 (m 2); quotient 14, remainder
    // 2.
    while (notBelow(rem, b)) {
        // The largest b * 2^k that still fits into rem. Doubling stops before
        // the top bit is shifted out, so a divisor of 2^63 or more subtracts
        // itself once.
        NEB_Int64 d = b;
        NEB_Int64 m{0, 1};
        while (!(d.mHigh & kTopBit)) {
            NEB_Int64 doubled = d;
            shiftLeft(doubled, 1);
            if (doubled > rem)
                break;
            d = doubled;
            shiftLeft(m, 1);
        }
        quotient = quotient + m;
        rem = rem - d;
    }
    remainder = rem;
    return quotient;
}

char* NEB_Int64::toText(NEB_Int64 a, char* buffer, int base) {
    if (base != 10)
        return nullptr;
    // 20 digits hold 2^64 - 1, plus the NUL; the digits are written backward from the end.
    char digits[21];
    char* first = digits + sizeof digits - 1;
    *first = '\0';
    const NEB_Int64 ten{0, 10};
    // A do-while, so 0 still yields the single digit '0'.
    do {
        NEB_Int64 rem{0, 0};
        a = divide(a, ten, rem);
        *--first = static_cast<char>('0' + rem.mLow);
    } while (!isZero(a));
    std::memcpy(buffer, first, static_cast<size_t>(digits + sizeof digits - first));
    return buffer;
}

NEB_Int64 NEB_Int64::fromText(const char* text, unsigned int base) {
    NEB_Int64 result{0, 0};
    if (text == nullptr)
        return result;
    NEB_Int64 weight{0, 1};
    const NEB_Int64 radix{0, base};
    int ignored = 0;
    // Walks back from the last character, so weight is base to the digit's position: "42" gives 2
    // * 1 + 4 * 10.
    for (size_t i = std::strlen(text); i-- > 0;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Only '0' to '9' are digits: the codes above '9' (':' to '@', the
        // letters) would otherwise count as digits 10 and more in a large base.
        if (c < '0' || c > '9' || static_cast<unsigned int>(c - '0') >= base)
            return NEB_Int64{0, 0};
        result = result + multiply(weight, fromUInt(c - '0'), ignored);
        weight = multiply(weight, radix, ignored);
    }
    return result;
}

bool operator==(NEB_Int64 a, NEB_Int64 b) {
    return a.mHigh == b.mHigh && a.mLow == b.mLow;
}

bool operator!=(NEB_Int64 a, NEB_Int64 b) {
    return !(a == b);
}

bool operator>(NEB_Int64 a, NEB_Int64 b) {
    return a.mHigh > b.mHigh || (a.mHigh == b.mHigh && a.mLow > b.mLow);
}

NEB_Int64 operator+(NEB_Int64 a, NEB_Int64 b) {
    // The carry from the low words reaches the high word first; a carry out of the high word is
    // dropped.
    NEB_Int64 sum = NEB_Int64::addUInt(a, b.mLow);
    sum.mHigh += b.mHigh;
    return sum;
}

NEB_Int64 operator-(NEB_Int64 a, NEB_Int64 b) {
    // The borrow from the low words comes first, then the high words are subtracted modulo 2^32.
    NEB_Int64 difference = NEB_Int64::subtractUInt(a, b.mLow);
    difference.mHigh -= b.mHigh;
    return difference;
}
