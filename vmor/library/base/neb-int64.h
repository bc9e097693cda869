// An unsigned 64-bit value kept as two 32-bit words, with its arithmetic done
// on the words alone: the serialization writes 64-bit numbers through it as
// two 32-bit records, high word first. Every operation is modulo 2^64.
//
// Negative native values keep their two's-complement pattern, so
// toLongLong(fromLongLong(v)) == v for every v.
#ifndef NEB_INT64_H
#define NEB_INT64_H

struct NEB_Int64 {
    unsigned int mHigh; // bits 63 to 32
    unsigned int mLow;  // bits 31 to 0

    // {0, v}; fromInt takes the 32 bits of v as they are.
    static NEB_Int64 fromUInt(unsigned int v);
    static NEB_Int64 fromInt(int v);
    static NEB_Int64 fromLongLong(long long v);
    static long long toLongLong(NEB_Int64 a);
    static double toDouble(NEB_Int64 a);

    static NEB_Int64 addUInt(NEB_Int64 a, unsigned int v);
    static NEB_Int64 subtractUInt(NEB_Int64 a, unsigned int v);
    // Logical shifts in place; 64 bits or more leave 0.
    static void shiftRight(NEB_Int64& a, unsigned int n);
    static void shiftLeft(NEB_Int64& a, unsigned int n);
    // a * b modulo 2^64; overflow becomes 1 when the true product does not
    // fit 64 bits, else 0.
    static NEB_Int64 multiply(NEB_Int64 a, NEB_Int64 b, int& overflow);
    // The unsigned quotient and remainder; a divisor of 0 gives 0 and leaves
    // remainder as it was.
    static NEB_Int64 divide(NEB_Int64 a, NEB_Int64 b, NEB_Int64& remainder);
    // Base 10 only: the decimal digits and a NUL in buffer (21 bytes), which
    // is returned; any other base returns null and leaves buffer alone.
    static char* toText(NEB_Int64 a, char* buffer, int base);
    // The digits of text in base; any character that is not one of '0' to
    // '9' below base (a blank, a sign, a letter, ':') gives 0, digits beyond
    // 2^64 wrap, an empty or null text gives 0.
    static NEB_Int64 fromText(const char* text, unsigned int base);
};

bool operator==(NEB_Int64 a, NEB_Int64 b);
bool operator!=(NEB_Int64 a, NEB_Int64 b);
// Unsigned comparison.
bool operator>(NEB_Int64 a, NEB_Int64 b);
NEB_Int64 operator+(NEB_Int64 a, NEB_Int64 b);
NEB_Int64 operator-(NEB_Int64 a, NEB_Int64 b);

#endif
