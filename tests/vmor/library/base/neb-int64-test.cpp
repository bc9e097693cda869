// The two-word 64-bit record against native 64- and 128-bit arithmetic.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "neb-int64.h"

namespace {

typedef unsigned long long u64;
typedef unsigned __int128 u128;

// Splits a native value into its high and low 32-bit words.
NEB_Int64 of(u64 v) {
    return NEB_Int64{static_cast<unsigned int>(v >> 32), static_cast<unsigned int>(v)};
}

// Joins the two words back together, the high word shifted up by 32.
u64 native(NEB_Int64 a) {
    return static_cast<u64>(a.mHigh) << 32 | a.mLow;
}

std::string text(NEB_Int64 a) {
    // 21 bytes hold the 20 decimal digits of the largest value plus the terminator.
    char buffer[21];
    return NEB_Int64::toText(a, buffer, 10);
}

TEST(Int64, EdgeCases) {
    const u64 max = ~0ULL;
    // The carry from the low word reaches the high word, and the borrow on the next line goes the
    // other way.
    EXPECT_EQ(native(of(0xFFFFFFFFULL) + of(1)), 0x100000000ULL);
    EXPECT_EQ(native(of(0x100000000ULL) - of(1)), 0xFFFFFFFFULL);
    // Comparison is unsigned: a value with the top bit set is the greater.
    EXPECT_TRUE(of(0x8000000000000000ULL) > of(0x7FFFFFFFFFFFFFFFULL));
    EXPECT_FALSE(of(5) > of(5));
    EXPECT_TRUE(of(5) == of(5));
    EXPECT_TRUE(of(5) != of(6));
    // addUInt wraps max to 0, and subtractUInt wraps 0 to max.
    EXPECT_EQ(native(NEB_Int64::addUInt(of(max), 1)), 0u);
    EXPECT_EQ(native(NEB_Int64::subtractUInt(of(0), 1)), max);

    const struct {
        u64 value;
        unsigned int left;
        u64 shiftedLeft;
        u64 shiftedRight;
    } shifts[] = {
        {1, 0, 1, 1},
        {1, 32, 0x100000000ULL, 0},
        {1, 63, 0x8000000000000000ULL, 0},
        {0x8000000000000000ULL, 63, 0, 1},
        {max, 64, 0, 0},
        {max, 200, 0, 0},
        {0x123456789ABCDEF0ULL, 4, 0x23456789ABCDEF00ULL, 0x0123456789ABCDEFULL},
    };
    for (const auto& row : shifts) {
        NEB_Int64 left = of(row.value), right = of(row.value);
        NEB_Int64::shiftLeft(left, row.left);
        NEB_Int64::shiftRight(right, row.left);
        EXPECT_EQ(native(left), row.shiftedLeft) << row.value << " << " << row.left;
        EXPECT_EQ(native(right), row.shiftedRight) << row.value << " >> " << row.left;
    }

    const struct {
        u64 a, b, product;
        int overflow;
    } products[] = {
        {1ULL << 32, 1ULL << 32, 0, 1},
        {12345, 0, 0, 0},
        {0, 12345, 0, 0},
        {max, 1, max, 0},
        // Each term fits, their sum does not.
        {0x6000000000000000ULL, 3, 0x2000000000000000ULL, 1},
        {0xFFFFFFFFULL, 0xFFFFFFFFULL, 0xFFFFFFFE00000001ULL, 0},
    };
    for (const auto& row : products) {
        // The flag is preset to 7, so a 0 in the table proves it was written.
        int overflow = 7;
        EXPECT_EQ(native(NEB_Int64::multiply(of(row.a), of(row.b), overflow)), row.product)
            << row.a << " * " << row.b;
        EXPECT_EQ(overflow, row.overflow) << row.a << " * " << row.b;
    }

    NEB_Int64 remainder = of(99);
    EXPECT_EQ(native(NEB_Int64::divide(of(10), of(3), remainder)), 3u);
    EXPECT_EQ(native(remainder), 1u);
    remainder = of(99);
    // Division by zero answers 0 and leaves the remainder at its preset 99.
    EXPECT_EQ(native(NEB_Int64::divide(of(10), of(0), remainder)), 0u);
    EXPECT_EQ(native(remainder), 99u);
    // max / 2^63 is 1, with remainder 2^63 - 1.
    EXPECT_EQ(native(NEB_Int64::divide(of(max), of(0x8000000000000000ULL), remainder)), 1u);
    EXPECT_EQ(native(remainder), 0x7FFFFFFFFFFFFFFFULL);
    EXPECT_EQ(native(NEB_Int64::divide(of(5), of(max), remainder)), 0u);
    EXPECT_EQ(native(remainder), 5u);

    char buffer[21] = "untouched";
    EXPECT_EQ(text(of(max)), "18446744073709551615");
    EXPECT_EQ(text(of(0)), "0");
    // Base 16 gives null and writes nothing into the buffer.
    EXPECT_EQ(NEB_Int64::toText(of(1), buffer, 16), nullptr);
    EXPECT_STREQ(buffer, "untouched");

    // Every malformed input parses to 0: empty, null, a leading space, a sign, a non-digit, or one
    // past max.
    const struct {
        const char* text;
        unsigned int base;
        u64 value;
    } texts[] = {
        {"123", 10, 123},
        {"", 10, 0},
        {nullptr, 10, 0},
        {" 1", 10, 0},
        {"-1", 10, 0},
        {"1a", 10, 0},
        {"18446744073709551615", 10, max},
        {"18446744073709551616", 10, 0},
        {"101", 2, 5},
        {"2", 2, 0},
        // Only '0' to '9' are digits, whatever the base: the characters
        // between '9' and 'A', and letters, are not.
        {":", 16, 0},
        {"1@", 16, 0},
        {"A", 20, 0},
        {"f", 64, 0},
        {"19", 16, 25},
    };
    for (const auto& row : texts)
        EXPECT_EQ(native(NEB_Int64::fromText(row.text, row.base)), row.value)
            << (row.text ? row.text : "(null)");

    // 2^32 sets only the high word, to 1.
    EXPECT_EQ(native(NEB_Int64::fromLongLong(4294967296LL)), 0x100000000ULL);
    EXPECT_EQ(NEB_Int64::fromLongLong(4294967296LL).mHigh, 1u);
    EXPECT_EQ(native(NEB_Int64::fromUInt(0xFFFFFFFFu)), 0xFFFFFFFFULL);
    // fromInt(-1) gives 0xFFFFFFFF in the low word, with no sign carried into the high word.
    EXPECT_EQ(native(NEB_Int64::fromInt(-1)), 0xFFFFFFFFULL);
    // toLongLong undoes fromLongLong, both extremes and a multiple of -2^32 included.
    const long long signedValues[] = {0, -1, LLONG_MIN, LLONG_MAX, -4294967296LL};
    for (long long v : signedValues)
        EXPECT_EQ(NEB_Int64::toLongLong(NEB_Int64::fromLongLong(v)), v);
    // 2^32 + 1 converts to the exact double.
    EXPECT_EQ(NEB_Int64::toDouble(of(0x100000001ULL)), 4294967297.0);
}

// Random operands, half of them of one word or with high bits set, against the
// machine's own arithmetic.
TEST(Int64, AgreesWithNativeArithmetic) {
    // The fixed seed makes every run draw the same operands.
    std::mt19937_64 random(20240917);
    // The four shapes are a value shifted to a random width, one with the top bit forced, one of a
    // single word, and a full value.
    auto operand = [&random]() -> u64 {
        u64 v = random();
        switch (random() % 4) {
        case 0:
            return v >> (random() % 64);
        case 1:
            return v | 0x8000000000000000ULL;
        case 2:
            return v & 0xFFFFFFFFULL;
        default:
            return v;
        }
    };
    for (int i = 0; i < 20000; ++i) {
        u64 a = operand(), b = operand();
        ASSERT_EQ(native(of(a) + of(b)), a + b) << a << " + " << b;
        ASSERT_EQ(native(of(a) - of(b)), a - b) << a << " - " << b;
        ASSERT_EQ(of(a) > of(b), a > b) << a << " > " << b;

        // n runs from 0 to 70, covering shifts at and past 64.
        unsigned int n = static_cast<unsigned int>(random() % 71);
        NEB_Int64 left = of(a), right = of(a);
        NEB_Int64::shiftLeft(left, n);
        NEB_Int64::shiftRight(right, n);
        // A native shift by 64 or more is undefined in C++, so the expected 0 is written out.
        ASSERT_EQ(native(left), n >= 64 ? 0 : a << n) << a << " << " << n;
        ASSERT_EQ(native(right), n >= 64 ? 0 : a >> n) << a << " >> " << n;

        int overflow = 0;
        // The 128-bit product is the full result; overflow is expected exactly when its upper half
        // is nonzero.
        u128 product = static_cast<u128>(a) * b;
        ASSERT_EQ(native(NEB_Int64::multiply(of(a), of(b), overflow)), static_cast<u64>(product))
            << a << " * " << b;
        ASSERT_EQ(overflow, (product >> 64) != 0 ? 1 : 0) << a << " * " << b;

        // Division by zero is skipped, because native division by zero is undefined.
        if (b != 0) {
            NEB_Int64 remainder;
            ASSERT_EQ(native(NEB_Int64::divide(of(a), of(b), remainder)), a / b) << a << " / " << b;
            ASSERT_EQ(native(remainder), a % b) << a << " % " << b;
        }

        // The decimal text must match std::to_string and parse back to the same value.
        std::string digits = std::to_string(a);
        ASSERT_EQ(text(of(a)), digits);
        ASSERT_EQ(native(NEB_Int64::fromText(digits.c_str(), 10)), a) << digits;
    }
}

} // namespace
