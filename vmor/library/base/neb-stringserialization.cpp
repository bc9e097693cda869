/*
 * Writes values as text records, each a newline, a tag, an equals sign and the value, and reads
 * them back in the same order. An object is either a writer, with a null cursor, appending to
 * mText under its own capacity bookkeeping, or a reader over the text given to it, whose cursor
 * advances record by record. Each write checks for a writer and each read for a reader. Strings
 * carry their byte length before a comma, arrays a count record before their elements, and objects
 * sit between newline-parenthesis markers, so a reader can check each record against the bytes
 * left.
 */
#include "neb-stringserialization.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <new>

#include "neb-defaulttrace.h"
#include "neb-exithook.h"
#include "neb-illegalaccessexception.h"
#include "neb-illegalparameterexception.h"
#include "neb-illegalstateexception.h"
#include "neb-instantiationexception.h"
#include "neb-nullpointerexception.h"
#include "neb-serializable.h"
#include "neb-stacktracemark.h"
#include "neb-system.h"

static NEB_ExitHook sExitHook;

namespace {

const char kUnit[] = "neb-stringserialization";

// Places of the checks that only this format makes.
const int kLineReadingOnWriter = 400;
const int kLineWritingOnReader = 405;
const int kLineNullArray = 410;
const int kLineArrayMemory = 415;
const int kLineNoCLocale = 420;
const int kLineTextMemory = 425;
const int kLineTooDeep = 430;

// Object records nested in one another, at most: far beyond any class's own
// nesting, and far below what overflows the stack of a reader following
// them (each level is a few calls deep).
const unsigned kMaxDepth = 256;

// Starting capacity of a writer's text; reserve doubles it as needed.
const std::size_t kInitialCapacity = 128;

// Tags; a tag's length is its record's least size.
const char kNum[] = "\nnum=";
const char kInt[] = "\nint=";
const char kUInt[] = "\nuint=";
const char kLong[] = "\nlong=";
const char kULong[] = "\nulong=";
const char kDouble[] = "\ndouble=";
const char kString[] = "\nstring=";
const char kArray[] = "\narr=";
const char kVersion[] = "\nversion=";
// Length without the terminator: tagLength(kInt) is 5, for the newline, i, n, t and the equals
// sign.
template <std::size_t N> constexpr std::size_t tagLength(const char (&)[N]) {
    return N - 1;
}

// The C locale: numbers are written and read with "." whatever locale the
// program runs in, so a text, and the hash and equality built on it, do not
// change with LANG.
locale_t cLocale() {
    // Made once; a failure leaves it null, so each later call throws again.
    static locale_t sLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (sLocale == static_cast<locale_t>(0))
        NEB_throwOutOfMemory(kUnit, kLineNoCLocale);
    return sLocale;
}

// Decimal digits of magnitude in front of end; returns the first digit.
char* digitsBefore(char* end, unsigned long long magnitude) {
    // Writes backwards, least significant digit first: 305 puts 3, 0, 5 just before end, and 0
    // still gives one digit.
    do {
        *--end = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    return end;
}

unsigned long long magnitudeOf(long long value) {
    unsigned long long bits = static_cast<unsigned long long>(value);
    // Negating in unsigned arithmetic covers the smallest value: -9223372036854775808 gives
    // 9223372036854775808, which a signed negation could not hold.
    return value < 0 ? 0 - bits : bits;
}

[[noreturn]] void fail(const wchar_t* what, int line) {
    throw NEB_InstantiationException(NEB_WString(what), kUnit, line, 0);
}

void trace(int line, const char* text) {
    if (NEB_DefaultTrace::isOn(NEB_DefaultTrace::EXTENDED))
        NEB_DefaultTrace::writeLine(NEB_DefaultTrace::EXTENDED, kUnit, line, NEB_CString(text));
}

// A number's text with its terminator, for the conversion: short ones stay
// on the stack, so reading a number allocates nothing.
class NumberText {
public:
    NumberText(const char* bytes, std::size_t n) : mpText(mShort) {
        // A text as long as the buffer also needs its terminator, hence the >=; the long case
        // fails with this library's out-of-memory rather than bad_alloc.
        if (n >= sizeof mShort) {
            mpLong.reset(new (std::nothrow) char[n + 1]);
            if (!mpLong)
                NEB_throwOutOfMemory(kUnit, kLineTextMemory);
            mpText = mpLong.get();
        }
        std::memcpy(mpText, bytes, n);
        mpText[n] = '\0';
    }
    NumberText(const NumberText&) = delete;
    NumberText& operator=(const NumberText&) = delete;
    char* get() { return mpText; }

private:
    // A double's "%f" text is at most 317 bytes.
    char mShort[400];
    std::unique_ptr<char[]> mpLong;
    char* mpText;
};

} // namespace

// A null cursor marks the object as a writer.
NEB_StringSerialization::NEB_StringSerialization()
    : mText(kInitialCapacity), mpCursor(nullptr), mpEnd(nullptr), mCapacity(kInitialCapacity),
      mDepth(0) {}

NEB_StringSerialization::NEB_StringSerialization(const NEB_CString& text)
    : mText(text), mpCursor(nullptr), mpEnd(nullptr), mCapacity(0), mDepth(0) {
    // Read only: the block may stay shared with the caller's text.
    const NEB_CString& readOnly = mText;
    mpCursor = readOnly.data();
    mpEnd = mpCursor + mText.length();
}

NEB_StringSerialization::~NEB_StringSerialization() {}

NEB_CString NEB_StringSerialization::getText() const {
    // Only a writer hands its text out; a reader throws.
    if (mpCursor != nullptr)
        throw NEB_IllegalAccessException(kUnit, 56, 0);
    return mText;
}

// --- Writing ------------------------------------------------------------------

void NEB_StringSerialization::checkWriting() const {
    // Appending would move the text the cursor points into.
    if (mpCursor != nullptr)
        throw NEB_IllegalStateException(kUnit, kLineWritingOnReader, 0);
}

void NEB_StringSerialization::reserve(std::size_t n) {
    std::size_t length = mText.length();
    // Growth takes double the capacity or exactly what is needed, whichever is more: capacity 128,
    // length 120 and n 20 give wanted 140 and grown 256.
    if (n <= mCapacity - length)
        return;
    // Keeps length + n within half the size range, so the sum cannot overflow.
    if (n > static_cast<std::size_t>(-1) / 2 - length)
        NEB_throwOutOfMemory(kUnit, kLineTextMemory);
    std::size_t wanted = length + n;
    std::size_t grown = mCapacity * 2 > wanted ? mCapacity * 2 : wanted;
    // The text moves into a new string of the grown size; mCapacity records that size, and later
    // checks compare against it.
    NEB_CString bigger(grown);
    bigger.append(mText);
    mText = bigger;
    mCapacity = grown;
}

void NEB_StringSerialization::append(const char* s) {
    checkWriting();
    // A null text appends nothing.
    if (s == nullptr)
        return;
    std::size_t n = std::strlen(s);
    reserve(n);
    mText.append(s, n);
}

void NEB_StringSerialization::append(const void* p, std::size_t n) {
    checkWriting();
    reserve(n);
    mText.append(static_cast<const char*>(p), n);
}

void NEB_StringSerialization::appendRecord(const char* tag, std::size_t tagLength,
                                           unsigned long long magnitude, bool negative) {
    // Built from the end of the buffer: digits, then a minus, then the tag in front, so
    // writeInt(-42) gives the newline, int=-42. 48 bytes hold 20 digits, a sign and the longest
    // tag passed here.
    char record[48];
    char* end = record + sizeof record;
    char* first = digitsBefore(end, magnitude);
    if (negative)
        *--first = '-';
    first -= tagLength;
    std::memcpy(first, tag, tagLength);
    append(first, static_cast<std::size_t>(end - first));
}

void NEB_StringSerialization::appendLengthRecord(const char* tag, std::size_t tagLength,
                                                 std::size_t length, const char* separator) {
    // Lengths and counts are written unsigned: a signed "%d" would turn one of
    // 2^31 or more negative, and it could not be read back.
    char record[48];
    char* end = record + sizeof record;
    std::size_t separatorLength = std::strlen(separator);
    // Separator last, digits before it, tag before them: length 3 gives the newline, string=3 and
    // a comma; with the empty separator of arrays, the newline, arr=3.
    end -= separatorLength;
    std::memcpy(end, separator, separatorLength);
    char* first = digitsBefore(end, length) - tagLength;
    std::memcpy(first, tag, tagLength);
    append(first, static_cast<std::size_t>(end + separatorLength - first));
}

void NEB_StringSerialization::writeObject(const NEB_Serializable* source) {
    NEB_StackTraceMark mark(kUnit, 253, NEB_DefaultTrace::EXTENDED);
    checkWriting();
    tracePointer(kUnit, 253, "source", source);
    append("\n(", 2);
    // The base writes the object's contents between the two markers.
    NEB_Serialization::writeObject(source);
    append("\n)", 2);
}

void NEB_StringSerialization::writeNum(long long value) {
    appendRecord(kNum, tagLength(kNum), magnitudeOf(value), value < 0);
}

void NEB_StringSerialization::writeInt(int value) {
    appendRecord(kInt, tagLength(kInt), magnitudeOf(value), value < 0);
}

void NEB_StringSerialization::writeUInt(unsigned int value) {
    // Printed as a signed int: 4294967295 is written as the newline, uint=-1.
    int printed = static_cast<int>(value);
    appendRecord(kUInt, tagLength(kUInt), magnitudeOf(printed), printed < 0);
}

void NEB_StringSerialization::writeLong(long value) {
    appendRecord(kLong, tagLength(kLong), magnitudeOf(value), value < 0);
}

void NEB_StringSerialization::writeULong(unsigned long value) {
    // Printed as a signed long, so values above the long range come out negative.
    long printed = static_cast<long>(value);
    appendRecord(kULong, tagLength(kULong), magnitudeOf(printed), printed < 0);
}

void NEB_StringSerialization::writeDouble(double value) {
    checkWriting();
    char record[400];
    // uselocale switches only the calling thread, and the previous locale returns before anything
    // can throw.
    locale_t previous = uselocale(cLocale());
    int n = std::snprintf(record, sizeof record, "%s%f", kDouble, value);
    uselocale(previous);
    // An encoding failure appends nothing; a longer result is cut to the 399 bytes the buffer
    // holds.
    if (n < 0)
        n = 0;
    append(record, static_cast<std::size_t>(n) < sizeof record ? static_cast<std::size_t>(n)
                                                               : sizeof record - 1);
}

void NEB_StringSerialization::writeCString(const NEB_CString& value) {
    checkWriting();
    // One reserve covers the tag, up to 20 digits and the comma, and the text, so the text goes
    // straight into mText after the length record.
    reserve(tagLength(kString) + 21 + value.length());
    appendLengthRecord(kString, tagLength(kString), value.length(), ",");
    mText.append(value);
}

void NEB_StringSerialization::writeWString(const NEB_WString& value) {
    writeCString(value.toCString());
}

template <class T, class Write>
void NEB_StringSerialization::writeArray(const T* values, std::size_t count, Write write) {
    checkWriting();
    // A null array is accepted only with count 0, which writes a count record of 0 and no
    // elements.
    if (values == nullptr && count > 0)
        throw NEB_NullPointerException(kUnit, kLineNullArray, 0);
    appendLengthRecord(kArray, tagLength(kArray), count, "");
    // Each element is a full record of its own: {1, 2} as ints becomes the count record, then two
    // int records.
    for (std::size_t i = 0; i < count; ++i)
        write(values[i]);
}

void NEB_StringSerialization::writeIntArray(const int* values, std::size_t count) {
    writeArray(values, count, [this](int v) { writeInt(v); });
}

void NEB_StringSerialization::writeLongArray(const long* values, std::size_t count) {
    writeArray(values, count, [this](long v) { writeLong(v); });
}

void NEB_StringSerialization::writeDoubleArray(const double* values, std::size_t count) {
    writeArray(values, count, [this](double v) { writeDouble(v); });
}

void NEB_StringSerialization::writeWStringArray(const NEB_WString* values, std::size_t count) {
    writeArray(values, count, [this](const NEB_WString& v) { writeWString(v); });
}

unsigned int NEB_StringSerialization::writeVersion(const NEB_WString& className,
                                                   unsigned int version) {
    checkWriting();
    if (mClassVersions.size() != 0)
        mClassVersions.get(className, version);
    NEB_CString name = className.toCString();
    reserve(tagLength(kVersion) + 21 + name.length() + 13);
    // The name's byte length, a comma, the name, a comma and the version: class Foo at version 2
    // gives the newline, version=3,Foo,2.
    appendLengthRecord(kVersion, tagLength(kVersion), name.length(), ",");
    mText.append(name);
    int printed = static_cast<int>(version);
    appendRecord(",", 1, magnitudeOf(printed), printed < 0);
    return version;
}

// --- Reading ------------------------------------------------------------------

void NEB_StringSerialization::checkReading() const {
    if (mpCursor == nullptr)
        throw NEB_IllegalStateException(kUnit, kLineReadingOnWriter, 0);
}

const char* NEB_StringSerialization::take(std::size_t n) {
    // Moves the cursor n bytes on, failing instead of passing mpEnd.
    if (n > remaining())
        fail(L"_popS", 347);
    const char* taken = mpCursor;
    mpCursor += n;
    return taken;
}

unsigned long NEB_StringSerialization::popNumber(const char* tag, std::size_t tagLength) {
    checkReading();
    // take checks the tag's length against the bytes left before memcmp reads them.
    if (std::memcmp(take(tagLength), tag, tagLength) != 0)
        fail(L"_popD", 292);
    const char* end = mpCursor;
    // The number runs to a newline, a comma or the end; the cursor stops on that byte, which
    // belongs to what follows: after int=42 it stops on the next record's newline.
    while (end != mpEnd && *end != '\n' && *end != ',')
        ++end;
    NumberText number(mpCursor, static_cast<std::size_t>(end - mpCursor));
    unsigned long value = NEB_System::toUnsignedLong(number.get(), 10);
    mpCursor = end;
    return value;
}

double NEB_StringSerialization::popDouble(const char* tag, std::size_t tagLength) {
    checkReading();
    if (std::memcmp(take(tagLength), tag, tagLength) != 0)
        fail(L"_popF", 311);
    // Only a newline ends a double, so a decimal comma stays inside the number.
    const char* end = static_cast<const char*>(std::memchr(mpCursor, '\n', remaining()));
    if (end == nullptr)
        end = mpEnd;
    NumberText number(mpCursor, static_cast<std::size_t>(end - mpCursor));
    // A text written under a locale with a decimal comma reads as well.
    for (char* c = number.get(); *c != '\0'; ++c) {
        if (*c == ',')
            *c = '.';
    }
    // With the C locale a point is read whatever the thread's locale.
    double value = strtod_l(number.get(), nullptr, cLocale());
    mpCursor = end;
    return value;
}

std::size_t NEB_StringSerialization::popCount(std::size_t minRecord) {
    // Each caller passes a tag length as minRecord, so the division never sees zero. Example: with
    // 20 bytes left and 5-byte int records at most 4 elements fit, so a count of 1000 fails before
    // anything is allocated.
    unsigned long count = popNumber(kArray, tagLength(kArray));
    // Every element takes at least its tag: a larger count cannot be real,
    // and must not size an allocation.
    if (count > remaining() / minRecord)
        fail(L"_popS", 347);
    return count;
}

NEB_CString NEB_StringSerialization::popString() {
    unsigned long length = popNumber(kString, tagLength(kString));
    // take(1) steps over the comma without checking it; take(length) then fails if fewer bytes
    // remain than the length claims.
    take(1);
    const char* bytes = take(length);
    return NEB_CString(bytes, length);
}

long long NEB_StringSerialization::readNum() {
    return static_cast<long long>(popNumber(kNum, tagLength(kNum)));
}

int NEB_StringSerialization::readInt() {
    return static_cast<int>(popNumber(kInt, tagLength(kInt)));
}

unsigned int NEB_StringSerialization::readUInt() {
    return static_cast<unsigned int>(popNumber(kUInt, tagLength(kUInt)));
}

long NEB_StringSerialization::readLong() {
    return static_cast<long>(popNumber(kLong, tagLength(kLong)));
}

unsigned long NEB_StringSerialization::readULong() {
    return popNumber(kULong, tagLength(kULong));
}

double NEB_StringSerialization::readDouble() {
    return popDouble(kDouble, tagLength(kDouble));
}

NEB_CString NEB_StringSerialization::readCString() {
    return popString();
}

NEB_WString NEB_StringSerialization::readWString() {
    NEB_CString bytes = popString();
    return NEB_WString(bytes);
}

template <class T, class Read>
T* NEB_StringSerialization::readArray(std::size_t& count, std::size_t minRecord, Read read) {
    std::size_t n = popCount(minRecord);
    // A failed allocation throws this library's out-of-memory; the unique_ptr frees the array if
    // an element read throws, and count is set only on success. The caller owns the array and
    // frees it with delete[].
    std::unique_ptr<T[]> values(new (std::nothrow) T[n]);
    if (!values)
        NEB_throwOutOfMemory(kUnit, kLineArrayMemory);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = read();
    count = n;
    return values.release();
}

int* NEB_StringSerialization::readIntArray(std::size_t& count) {
    return readArray<int>(count, tagLength(kInt), [this] { return readInt(); });
}

long* NEB_StringSerialization::readLongArray(std::size_t& count) {
    return readArray<long>(count, tagLength(kLong), [this] { return readLong(); });
}

double* NEB_StringSerialization::readDoubleArray(std::size_t& count) {
    return readArray<double>(count, tagLength(kDouble), [this] { return readDouble(); });
}

NEB_WString* NEB_StringSerialization::readWStringArray(std::size_t& count) {
    // A string record also holds the separator after its length.
    return readArray<NEB_WString>(count, tagLength(kString) + 1, [this] { return readWString(); });
}

unsigned int NEB_StringSerialization::readVersion(const NEB_WString& className,
                                                  unsigned int supported) {
    unsigned long length = popNumber(kVersion, tagLength(kVersion));
    // The comma after the length is skipped unchecked, then the name's bytes.
    take(1);
    // The stored name is not compared: a class may be read under another name.
    take(length);
    // Read as a record whose tag is the comma after the name.
    unsigned int found = static_cast<unsigned int>(popNumber(",", 1));
    // A newer version than the class supports fails, naming both: Foo with 3 found and 2 supported
    // reports Foo version 3 against Foo version 2.
    if (found > supported) {
        NEB_WString versionOf = className;
        versionOf.append(L" version ");
        throw NEB_IllegalParameterException(
            NEB_WString(versionOf).append(NEB_System::numberToString(found)),
            NEB_WString(versionOf).append(NEB_System::numberToString(supported)), kUnit, 382, 0);
    }
    return found;
}

// One more object record open for the life of the object; a text that nests
// them deeper than kMaxDepth fails, as a reader following it would overflow
// its stack.
class NEB_StringSerialization::Nesting {
public:
    // Checked before counting, so depths 1 to 256 pass and a 257th nested record fails; the
    // destructor gives the level back on each exit, throws included, so later reads start from the
    // right depth.
    explicit Nesting(unsigned& depth) : mDepth(depth) {
        if (mDepth >= kMaxDepth)
            fail(L"pop", kLineTooDeep);
        ++mDepth;
    }
    ~Nesting() { --mDepth; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    unsigned& mDepth;
};

NEB_Serializable* NEB_StringSerialization::readObject() {
    NEB_StackTraceMark mark(kUnit, 261, NEB_DefaultTrace::EXTENDED);
    checkReading();
    trace(261, "pop");
    if (remaining() < 2 || std::memcmp(mpCursor, "\n(", 2) != 0)
        fail(L"pop", 264);
    // Taken before the cursor moves, so a depth failure leaves the cursor on the opening marker.
    Nesting level(mDepth);
    mpCursor += 2;
    // The base reads the object's contents from this text; if the closing marker is missing, the
    // unique_ptr deletes the half-read object.
    std::unique_ptr<NEB_Serializable> object(NEB_Serialization::readObject());
    if (remaining() < 2 || std::memcmp(mpCursor, "\n)", 2) != 0)
        fail(L"pop", 270);
    mpCursor += 2;
    return object.release();
}
