/*
 * Formats message bodies into narrow and wide buffers with nlOrderInsert and checks the results.
 * Bodies are either printf form, starting with \001, or pre-parsed, built byte by byte with Body:
 * a count, an order, one descriptor per insert and one more text segment than inserts. The
 * variadic wrappers hand the inserts on as a va_list together with the repository from
 * nlGetRepository; no catalog is opened. Further cases check which bodies nlCheckBody refuses, how
 * wide inserts are padded, and how the buffer grows.
 */
#include "nls/nlsformat.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <string>

#include "nls/amsgrtrv.h"

namespace {

// A decoded pre-parsed body built field by field.
struct Body {
    // Every body starts with these same five bytes, followed by the count.
    std::string bytes = std::string("\0\016\0\0\0", 5);
    Body& count(int n) {
        bytes += (char)n;
        return *this;
    }
    // One byte per insert; the n-th byte is the callers' argument index shown in the n-th place,
    // e.g. order {1, 0} shows the second argument first.
    Body& order(std::initializer_list<int> positions) {
        for (int p : positions)
            bytes += (char)p;
        return *this;
    }
    // A descriptor is the number of star values before the insert, its type, and its conversion
    // ended by a NUL.
    Body& insert(int stars, int type, const char* conversion) {
        bytes += (char)stars;
        bytes += (char)type;
        bytes += conversion;
        bytes += '\0';
        return *this;
    }
    Body& segment(const char* text) {
        bytes += text;
        bytes += '\0';
        return *this;
    }
    // The last segment ends with the text's terminator.
    std::string done() { return bytes.substr(0, bytes.size() - 1); }
};

// va_start needs a parameter that is no reference: the body comes by pointer.
std::string formatInto(const std::string* body, ...) {
    va_list args;
    va_start(args, body);
    nlsCharBuffer out(8);
    nlOrderInsert(nlGetRepository(), &out, body->data(), body->size(), args);
    va_end(args);
    return out.text() ? out.text() : "<no data>";
}

std::wstring formatWideInto(const std::string* body, ...) {
    va_list args;
    va_start(args, body);
    nlsWcharBuffer out(8);
    nlOrderInsert(nlGetRepository(), &out, body->data(), body->size(), args);
    va_end(args);
    return out.text() ? out.text() : L"<no data>";
}

// Arguments go on with the types given, so callers pass exactly what the conversion reads, such as
// long long for %lld or wint_t for %lc.
template <class... Inserts> std::string format(const std::string& body, Inserts... inserts) {
    return formatInto(&body, inserts...);
}
template <class... Inserts> std::wstring formatWide(const std::string& body, Inserts... inserts) {
    return formatWideInto(&body, inserts...);
}

TEST(NlsFormat, PreParsedBodies) {
    EXPECT_EQ(format(Body().count(0).segment("only text").done()), "only text");
    // The caller passes a text and then 7; the text stands second.
    std::string reordered = Body()
                                .count(2)
                                .order({1, 0})
                                .insert(0, NL_INSERT_INT, "%d")
                                .insert(0, NL_INSERT_TEXT, "%s")
                                .segment("<")
                                .segment("|")
                                .segment(">")
                                .done();
    EXPECT_EQ(format(reordered, "text", 7), "<7|text>");
    std::string stars = Body()
                            .count(1)
                            .order({0})
                            .insert(2, NL_INSERT_TEXT, "%*.*s")
                            .segment("[")
                            .segment("]")
                            .done();
    EXPECT_EQ(format(stars, 6, 2, "abcdef"), "[    ab]");
    std::string emptyFirst = Body()
                                 .count(1)
                                 .order({0})
                                 .insert(0, NL_INSERT_INT, "%03d")
                                 .segment("")
                                 .segment(" left")
                                 .done();
    EXPECT_EQ(format(emptyFirst, 5), "005 left");
    // Two inserts, three segments; the empty first and last segments leave only the inserts and
    // the "=".
    std::string wide = Body()
                           .count(2)
                           .order({0, 1})
                           .insert(0, NL_INSERT_TEXT, "%ls")
                           .insert(0, NL_INSERT_INT64, "%lld")
                           .segment("")
                           .segment("=")
                           .segment("")
                           .done();
    EXPECT_EQ(format(wide, L"w", 1234567890123LL), "w=1234567890123");
    EXPECT_EQ(formatWide(wide, L"w", 1234567890123LL), L"w=1234567890123");
}

TEST(NlsFormat, PrintfBodiesBehaveLikePrintf) {
    EXPECT_EQ(format(std::string("\001%d and %s"), 12, "x"), "12 and x");
    // A body starting with \002 gives empty text.
    EXPECT_EQ(format(std::string("\002other")), "");
}

TEST(NlsFormat, EveryStepIsBoundedByTheRoomLeft) {
    std::string huge(20000, 'y');
    std::string body =
        Body().count(1).order({0}).insert(0, NL_INSERT_TEXT, "%s").segment("").segment("").done();
    std::string got = format(body, huge.c_str());
    // A 20000-character insert is cut at NL_TEXT_SIZE - 1 characters for a pre-parsed body, and at
    // NL_PRINTF_ROOM - 1 for a printf-form one.
    EXPECT_EQ(got.size(), (size_t)NL_TEXT_SIZE - 1); // cut at the end of the insert area
    EXPECT_EQ(format(std::string("\001%s"), huge.c_str()).size(), (size_t)NL_PRINTF_ROOM - 1);
}

TEST(NlsFormat, CorruptedBodiesAreRefused) {
    struct {
        const char* what;
        std::string body;
    } rows[] = {
        {"order not a permutation", Body()
                                        .count(2)
                                        .order({0, 0})
                                        .insert(0, 1, "%d")
                                        .insert(0, 1, "%d")
                                        .segment("")
                                        .segment("")
                                        .segment("")
                                        .done()},
        {"twelve inserts", Body().count(12).bytes},
        {"type text with %d",
         Body().count(1).order({0}).insert(0, NL_INSERT_TEXT, "%d").segment("").segment("").done()},
        {"star count 0 with %*d",
         Body().count(1).order({0}).insert(0, NL_INSERT_INT, "%*d").segment("").segment("").done()},
        {"%n",
         Body().count(1).order({0}).insert(0, NL_INSERT_INT, "%n").segment("").segment("").done()},
        {"positional", Body()
                           .count(1)
                           .order({0})
                           .insert(0, NL_INSERT_INT, "%1$d")
                           .segment("")
                           .segment("")
                           .done()},
        {"two conversions in one descriptor", Body()
                                                  .count(1)
                                                  .order({0})
                                                  .insert(0, NL_INSERT_INT, "%d%d")
                                                  .segment("")
                                                  .segment("")
                                                  .done()},
        {"ends inside the order", std::string("\0\016\0\0\0\002\000", 7)},
        {"ends inside a descriptor", Body().count(1).order({0}).bytes + std::string("\0\001%d", 4)},
        {"a segment missing",
         Body().count(1).order({0}).insert(0, NL_INSERT_INT, "%d").segment("x").done()},
        {"printf %n", "\001count %n"},
        {"printf positional", "\001%2$s %1$s"},
        {"printf malformed", "\001100%"},
        {"printf width past the bound", "\001%4097d"},
        {"printf precision past the bound", "\001%*.555570792F"},
        {"precision past the bound", Body()
                                         .count(1)
                                         .order({0})
                                         .insert(0, NL_INSERT_DOUBLE, "%.5000f")
                                         .segment("")
                                         .segment("")
                                         .done()},
    };
    // Each body must get -2 from nlCheckBody, whether the fault is in the order, a descriptor, the
    // segments or the printf text.
    for (const auto& r : rows)
        EXPECT_EQ(nlCheckBody(r.body.data(), r.body.size(), nullptr), -2) << r.what;
    // A width or precision of 4096 passes while 4097 and 5000 are refused, so the bound includes
    // 4096.
    const std::string atTheBound = "\001%4096d|%.4096f";
    EXPECT_EQ(nlCheckBody(atTheBound.data(), atTheBound.size(), nullptr), NL_BODY_PRINTF);
}

// Both buffers with the same arguments: the wide one widened from the narrow.
template <class... Args>
void expectBoth(const std::string& body, const std::string& expected, Args... args) {
    EXPECT_EQ(format(body, args...), expected);
    // Widening each char holds because every expected text here is ASCII.
    EXPECT_EQ(formatWide(body, args...), std::wstring(expected.begin(), expected.end()));
}

// Each row is one wide insert with 0 to 2 star values; the narrow and wide outputs must agree.
TEST(NlsFormat, WideInsertsAsTheNarrowPathGivesThem) {
    struct {
        const char* conversion;
        int stars;
        int star[2];
        const char* expected;
    } rows[] = {
        {"%.*ls", 1, {2, 0}, "ab"}, // the one star is the precision
        {"%*ls", 1, {8, 0}, "  abcdef"},
        {"%*ls", 1, {-8, 0}, "abcdef  "}, // a negative width aligns left
        {"%.*ls", 1, {-1, 0}, "abcdef"},  // a negative precision is none
        {"%*.*ls", 2, {4, 2}, "  ab"},
        {"%8ls", 0, {0, 0}, "  abcdef"},
        {"%-8ls", 0, {0, 0}, "abcdef  "},
        {"%.3ls", 0, {0, 0}, "abc"},
        {"%.0ls", 0, {0, 0}, ""},
        {"%08.2ls", 0, {0, 0}, "      ab"},
        {"%3lc", 0, {0, 0}, "  x"},
        {"%-3lc", 0, {0, 0}, "x  "},
        {"%*lc", 1, {-3, 0}, "x  "},
        {"%.1lc", 0, {0, 0}, "x"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.conversion);
        // A conversion ending in 'c' takes a wint_t and is typed as an int insert; the others take
        // a wide string.
        bool character = r.conversion[strlen(r.conversion) - 1] == 'c';
        std::string body =
            Body()
                .count(1)
                .order({0})
                .insert(r.stars, character ? NL_INSERT_INT : NL_INSERT_TEXT, r.conversion)
                .segment("")
                .segment("")
                .done();
        if (character) {
            if (r.stars == 0)
                expectBoth(body, r.expected, (wint_t)L'x');
            if (r.stars == 1)
                expectBoth(body, r.expected, r.star[0], (wint_t)L'x');
        } else {
            if (r.stars == 0)
                expectBoth(body, r.expected, L"abcdef");
            if (r.stars == 1)
                expectBoth(body, r.expected, r.star[0], L"abcdef");
            if (r.stars == 2)
                expectBoth(body, r.expected, r.star[0], r.star[1], L"abcdef");
        }
    }
}

// nlPadWideInsert pads the text to the width and cuts it to the precision; here a zero precision
// leaves the text whole, e.g. width 5 gives three spaces before "ab".
TEST(NlsFormat, WidePadding) {
    struct {
        const char* conversion;
        unsigned width, precision;
        const wchar_t* expected;
    } rows[] = {{"%-ls", 5, 0, L"ab   "},
                {"%ls", 5, 0, L"   ab"},
                {"%ls", 0, 1, L"a"},
                {"%lc", 3, 0, L"  a"}};
    for (const auto& r : rows) {
        wchar_t out[16];
        nlPadWideInsert(r.conversion, out, r.width, r.precision, L"ab");
        EXPECT_STREQ(out, r.expected) << r.conversion << " " << r.width << "." << r.precision;
    }
}

// A request of 3 still gives 8 units; 8192 fits in those 8, and 8193 grows the buffer by a further
// 8 to 16.
TEST(NlsFormat, BufferGrowsInBlocksOfEightUnits) {
    nlsCharBuffer b(3);
    EXPECT_EQ(b.units(), 8u);
    b.reserve(8192);
    EXPECT_EQ(b.units(), 8u);
    b.reserve(8193);
    EXPECT_EQ(b.units(), 16u);
}

} // namespace
