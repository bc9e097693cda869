// Number, size, duration, time and memory texts of the system services.
#include <climits>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "neb-arraylistbase.h"
#include "neb-defaulttrace.h"
#include "neb-hashset.h"
#include "neb-listbase.h"
#include "neb-outofmemoryexception.h"
#include "neb-serializable.h"
#include "neb-serialization.h"
#include "neb-system.h"
#include "system-test-support.h"

using namespace systest;

namespace {

// Passes its variable arguments on to vformat as a va_list and returns whether vformat succeeded.
bool formatInto(NEB_CString& out, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const bool done = NEB_System::vformat(out, NEB_CString(format), arguments);
    va_end(arguments);
    return done;
}

class SystemTextsTest : public ::testing::Test {
protected:
    void SetUp() override { initMessages(); }
};

// A negative value puts its sign before the zeros, and the sign counts into the width, so -42 at
// width 5 is "-", three zeros, then "42". A width at or below the digit count leaves the number
// unpadded, and width 1100 shows there is no fixed limit.
TEST_F(SystemTextsTest, NumbersAndTheirTests) {
    struct {
        long long value;
        int width;
        std::string expected;
    } padded[] = {
        {42, 5, "00042"},
        {-42, 5, "-0042"}, // the sign counts into the width
        {123456, 3, "123456"},
        {7, 0, "7"},
        {7, -4, "7"},
        {LLONG_MIN, 22, "-009223372036854775808"},
        {5, 1100, std::string(1099, '0') + "5"}, // no fixed buffer
    };
    for (const auto& c : padded)
        EXPECT_EQ(c.expected, str(NEB_System::numberToZeroPaddedString(c.value, c.width)))
            << c.value << " width " << c.width;

    // isNumber accepts an optional leading minus followed by digits only. A lone "-" counts as a
    // number, while a plus, a blank, a decimal point or a second minus does not.
    struct {
        const char* text;
        bool number;
    } numbers[] = {{"", false},   {"-", true},    {"-12", true}, {"007", true},  {"1a", false},
                   {"+5", false}, {"5.0", false}, {" 5", false}, {"--1", false}, {"12-", false}};
    for (const auto& c : numbers)
        EXPECT_EQ(c.number, NEB_System::isNumber(NEB_CString(c.text))) << "'" << c.text << "'";

    // Gives the text after the last comma. With no comma it gives the whole text, and a trailing
    // comma gives the empty text.
    struct {
        const char* text;
        const char* after;
    } commas[] = {{"a,b,c", "c"}, {"abc", "abc"}, {"abc,", ""}, {",x", "x"}, {"", ""}};
    for (const auto& c : commas)
        EXPECT_EQ(c.after, str(NEB_System::getTextAfterLastComma(NEB_CString(c.text)))) << c.text;
}

TEST_F(SystemTextsTest, FormatsAndTheirFailure) {
    EXPECT_EQ("a-5-ff", str(NEB_System::format("%s-%d-%x", "a", 5, 255)));
    EXPECT_EQ(std::string(5000, 'y'),
              str(NEB_System::format("%s", std::string(5000, 'y').c_str())));
    // A wide character without a narrow form cannot be formatted.
    EXPECT_EQ("", inChild([] {
                  Report r;
                  const wchar_t unconvertible[] = {0x20AC, 0};
                  NEB_CString out("kept");
                  // On failure vformat returns false and leaves the target text as it was. format
                  // throws instead, with message number 9200.
                  CHILD_EXPECT(r, !formatInto(out, "%ls", unconvertible));
                  CHILD_EXPECT(r, str(out) == "kept");
                  try {
                      NEB_System::format("%ls", unconvertible);
                      r.fail("no exception", __LINE__);
                  } catch (const NEB_Exception& e) {
                      CHILD_EXPECT(r, e.getMsgNumber() == 9200) << e.getMsgNumber();
                  }
                  return r.result();
              }));

    // formatSeconds returns the length it wrote and keeps three decimals. The digits are cut, not
    // rounded: 59.9999 gives 59.999 and 12.3456 gives 12.345.
    char seconds[64];
    struct {
        double value;
        const char* text;
    } durations[] = {{12.3456, "12.345"}, {-1.5, "-1.500"}, {0.0, "0.000"}, {59.9999, "59.999"}};
    for (const auto& c : durations) {
        EXPECT_EQ(static_cast<int>(std::strlen(c.text)),
                  NEB_System::formatSeconds(seconds, c.value));
        EXPECT_STREQ(c.text, seconds);
    }
}

// formatTime starts from initialSize, raising 0 to 1, and grows the buffer until the text fits. An
// empty format ends at once with the empty text, and a text too large to allocate throws
// NEB_OutOfMemoryException rather than coming back empty.
TEST_F(SystemTextsTest, TimeTextsGrowTheirBufferAndEndForAnEmptyResult) {
    const time_t when = 1700000000; // in 2023 in every time zone
    struct {
        const char* format;
        size_t initialSize;
        std::string expected;
    } cases[] = {
        {"%Y", 1, "2023"},
        {"%Y", 0, "2023"}, // a size below 1 counts as 1
        {"%Y%Y%Y%Y%Y%Y%Y%Y", 3, "20232023202320232023202320232023"},
        {"", 1, ""}, // nothing to write: no endless doubling
        {"", 64, ""},
        // Longer than 64 bytes for each byte of the format.
        {"%01000Y", 1, std::string(996, '0') + "2023"},
        {"%Y%", 1, "2023%"}, // a trailing "%" stays as it is
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected,
                  str(NEB_System::formatTime(when, NEB_CString(c.format), c.initialSize)))
            << c.format << " from " << c.initialSize;
    // A time the calendar cannot hold gives the empty text.
    for (const char* format : {"%Y-%m-%d", "x"})
        EXPECT_EQ("", str(NEB_System::formatTime(static_cast<time_t>(1) << 62, format, 1)))
            << format;
    // A text that could not be held is refused, never given as empty.
    EXPECT_THROW(NEB_System::formatTime(when, "%020000000Y", 1), NEB_OutOfMemoryException);
    // getLocalTime gives the current local time, broken down into fields.
    struct tm now = NEB_System::getLocalTime();
    EXPECT_GE(now.tm_year + 1900, 2023);
}

// Units run from the largest non-zero one downward, and each unit below it is shown even at zero,
// with at least two digits. Only "day" has a singular form, and 90061 = 86400 + 3600 + 60 + 1
// gives one of each unit.
TEST_F(SystemTextsTest, DurationsWithTheCatalogsWords) {
    struct {
        long seconds;
        const char* text;
    } cases[] = {
        {0, "00 seconds"},
        {59, "59 seconds"},
        {60, "01 minutes 00 seconds"},
        {3600, "01 hours 00 minutes 00 seconds"},
        {86400, "01 day 00 hours 00 minutes 00 seconds"},
        {86405, "01 day 00 hours 00 minutes 05 seconds"},
        {90061, "01 day 01 hours 01 minutes 01 seconds"},
        {172800, "02 days 00 hours 00 minutes 00 seconds"},
        {8640000, "100 days 00 hours 00 minutes 00 seconds"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, str(NEB_System::formatDuration(c.seconds))) << c.seconds;
}

// Counts below 10000 bytes are shown as they are. Larger sizes switch to KB from 10000 bytes, to
// MB from 10000000, to GB above 2^31 and to TB above 2^41, each in 1024-based units with three
// decimals. For example, 10000 / 1024 = 9.765625 shows as 9.766 KB.
TEST_F(SystemTextsTest, SizesAtEachThresholdAndCutToAWidth) {
    struct {
        long long bytes;
        const char* text;
    } sizes[] = {
        {0, "0 bytes"},
        {9999, "9999 bytes"},
        {10000, "9.766 KB"},
        {9999999, "9765.624 KB"},
        {10000000, "9.537 MB"},
        {2147483648LL, "2048.000 MB"},
        {2147483649LL, "2.000 GB"},
        {2199023255552LL, "2048.000 GB"},
        {2199023255553LL, "2.000 TB"},
    };
    for (const auto& c : sizes)
        EXPECT_EQ(c.text, str(NEB_System::formatSize(c.bytes))) << c.bytes;

    // The width cuts digits off the end of the number first, keeping " MB". "117.738 MB" at width
    // 9 leaves six characters for "117.73", while a byte count is cut at the end of its text.
    // Widths below three cut into the unit, and zero or a negative width gives the empty text.
    struct {
        long long bytes;
        int width;
        const char* text;
    } widths[] = {
        {123456789, 9, "117.73 MB"}, // 117.738 cut to six characters
        {123456789, 20, "117.738 MB"},
        {9999, 9, "9999 byte"},
        {123456789, 4, "1 MB"},
        {123456789, 3, " MB"},
        {123456789, 2, " M"},
        {123456789, 1, " "},
        {123456789, 0, ""},
        {123456789, -5, ""},
    };
    for (const auto& c : widths)
        EXPECT_EQ(c.text, str(NEB_System::formatSizeToWidth(c.bytes, c.width)))
            << c.bytes << " width " << c.width;
}

// Each line shows 16 bytes as eight hex groups of two bytes, then the same bytes as characters.
// Past the end, the bytes are padded with zeros and the characters with dots, so 17 bytes take two
// lines.
TEST_F(SystemTextsTest, HexDumpAndPrintableText) {
    const unsigned char abc[] = {0x41, 0x42, 0x43};
    EXPECT_EQ("00000000: 4142 4300 0000 0000 0000 0000 0000 0000 ABC.............\n",
              str(NEB_System::hexDump(abc, sizeof abc, true)));

    unsigned char seventeen[17];
    for (int i = 0; i < 17; ++i)
        seventeen[i] = static_cast<unsigned char>(0x30 + i);
    const std::string two = str(NEB_System::hexDump(seventeen, sizeof seventeen, true));
    EXPECT_EQ("00000000: 3031 3233 3435 3637 3839 3a3b 3c3d 3e3f 0123456789:;<=>?\n"
              "00000010: 4000 0000 0000 0000 0000 0000 0000 0000 @...............\n",
              two);
    // Without relative offsets a line starts with the low 32 bits of its address.
    char head[16];
    std::snprintf(head, sizeof head, "%08x: ",
                  static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(seventeen + 16)));
    const std::string absolute = str(NEB_System::hexDump(seventeen, sizeof seventeen, false));
    EXPECT_EQ(head, absolute.substr(67, 10)) << absolute;
    // A length of 0 gives the empty text, not a line of padding.
    EXPECT_EQ("", str(NEB_System::hexDump(abc, 0, true)));

    // The check below keeps the space, 'A', 0x7f and 0x80 but turns 0x1f, 0x81, 0xff and the
    // newline into dots. The result is exactly the given count with no terminator, and
    // makePrintable returns the target.
    const char raw[] = {0x1f,
                        0x20,
                        0x41,
                        0x7f,
                        static_cast<char>(0x80),
                        static_cast<char>(0x81),
                        static_cast<char>(0xff),
                        '\n'};
    char printable[sizeof raw];
    EXPECT_EQ(printable, NEB_System::makePrintable(printable, raw, sizeof raw));
    EXPECT_EQ(std::string(". A\x7f\x80...", 8), std::string(printable, sizeof raw));
}

// A serializable object with records of its own.
class Probe : public NEB_Serializable {
public:
    NEB_WString getClassName() const override { return NEB_WString(L"Probe"); }
    NEB_Serializable* clone() const override { return new Probe(*this); }
    // The base record comes first, then the class's own version record and its field, which is the
    // order objectToCString lists them in.
    void serialize(NEB_Serialization& s) const override {
        NEB_Serializable::serialize(s);
        s.writeVersion(L"Probe", 2);
        s.writeInt(7);
    }
};

// objectToCString wraps the records in parentheses on lines of their own, and a null object writes
// a single "-" string. listToString puts a blank before each element, so an empty list gives the
// empty text.
TEST_F(SystemTextsTest, ObjectsAndCollectionsAsTexts) {
    Probe probe;
    EXPECT_EQ("\n(\nstring=5,Probe\nversion=16,NEB_Serializable,1\nversion=5,Probe,2\nint=7\n)",
              str(NEB_System::objectToCString(&probe)));
    EXPECT_EQ("\n(\nstring=1,-\n)", str(NEB_System::objectToCString(nullptr)));
    EXPECT_EQ(str(NEB_System::objectToCString(&probe)), str(NEB_System::objectToString(&probe)));

    NEB_List<NEB_CString> list;
    EXPECT_EQ("", str(NEB_System::listToString(list)));
    list.add("a");
    list.add("b c");
    EXPECT_EQ(" a b c", str(NEB_System::listToString(list)));

    EXPECT_EQ(
        "", inChild([&] {
            Report r;
            std::ostringstream out;
            NEB_DefaultTrace::setStream(&out, false);
            NEB_DefaultTrace::setFlags(NEB_DefaultTrace::APPLICATION_MIN);
            // traceList, traceMatrix and traceMap write into the trace, so their output is read
            // back from out after stop.
            NEB_System::traceList(list);
            NEB_List<NEB_ArrayList<NEB_CString>> matrix;
            NEB_ArrayList<NEB_CString> row;
            row.add("x");
            row.add("");
            matrix.add(row);
            NEB_System::traceMatrix(matrix);
            NEB_HashSet<NEB_CString, NEB_CString> map(47);
            map.put("key", "value");
            NEB_System::traceMap(map);
            NEB_DefaultTrace::stop();
            const std::string text = out.str();
            // In a matrix row, each element follows " -> ", so the empty second element leaves a
            // trailing arrow. A map entry is written as its quoted key and value.
            for (const char* piece : {"\nTracing list: a b c", "outString.data()=\n\n -> x -> \n",
                                      "\nTracing map:\n'key' -> 'value'\n"})
                CHILD_EXPECT(r, text.find(piece) != std::string::npos) << piece << " in " << text;
            return r.result();
        }));
}

} // namespace
