// The tagged text format: golden texts of every record kind read back, the
// reader's errors, damaged texts, encryption layers and the locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child-check.h"
#include "core-test-environment.h"
#include "neb-cmdlineexception.h"
#include "neb-exception.h"
#include "neb-illegalparameterexception.h"
#include "neb-stringserialization.h"
#include "serialization-test-support.h"

using core_test::narrow;
using core_test::text;
using serialization_test::bytes;
using serialization_test::messageOf;
using serialization_test::Node;
using serialization_test::RegistryTest;

namespace {

// "%.17g" prints enough significant digits that two different doubles never show alike, so a value
// read back that is off in its last bit fails the comparison; 1.5 shows as "1.5", and 1e-7 read
// back after six-decimal writing shows as "0".
std::string shown(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// Code points, so that a byte widened with its sign would show.
std::string shown(const NEB_WString& value) {
    // Characters are joined by commas with no leading one; the wide-string row writes
    // L"\xe9t\x1ff" and expects 233,116,255 back, so only the low byte of 0x1ff survives the text.
    std::string out;
    for (std::size_t i = 0; i < value.length(); ++i)
        out += (i ? "," : "") + std::to_string(static_cast<long>(value[i]));
    return out;
}

// "%f" prints every integer digit, so 1e308 needs 309 digits plus a point and six decimals; a
// 64-byte buffer like the one in shown would cut it, 512 holds it.
std::string fixed(double value) {
    std::vector<char> buffer(512);
    std::snprintf(buffer.data(), buffer.size(), "%f", value);
    return buffer.data();
}

// The count and the elements of an array read with read.
template <class T, class Show>
std::string readArray(NEB_Serialization& s, T* (NEB_Serialization::*read)(std::size_t&),
                      Show show) {
    // The count starts at 99, not 0, so the "0:" expected for the empty array only matches if the
    // read call really sets the count.
    std::size_t n = 99;
    // The unique_ptr<T[]> frees the array with delete[]; with a count of 0 the loop below reads no
    // element at all.
    std::unique_ptr<T[]> values((s.*read)(n));
    // The result has the form count, colon, elements joined by "|", e.g. "2:1|-2" for the int
    // array row.
    std::string out = std::to_string(n) + ":";
    for (std::size_t i = 0; i < n; ++i)
        out += (i ? "|" : "") + show(values[i]);
    return out;
}

std::string number(long value) {
    return std::to_string(value);
}

NEB_Exception plainException(const wchar_t* text, int code) {
    // The code goes to the constructor and the text is set afterwards; the exception is returned
    // by value to the golden rows.
    NEB_Exception e(code);
    e.setText(NEB_WString(text));
    return e;
}

NEB_CmdlineException commandException() {
    // The command-line exception row reads this back as "failed/0/...", so the 9199 given to the
    // message string does not show up as the exception's code.
    return NEB_CmdlineException(NEB_MsgString(NEB_WString(L"failed"), 9199, nullptr), "ls -l", 2,
                                "no such file");
}

std::string showException(NEB_Serializable* object) {
    // The reader hands over a heap object; owning it here frees it when the string is built,
    // whichever branch is taken.
    std::unique_ptr<NEB_Serializable> owned(object);
    NEB_Exception* e = NEB_Exception::cast(object);
    std::string out = narrow(e->getMsgString()) + "/" + std::to_string(e->getCode());
    // Command, output and return code are added only when the object read is really a
    // NEB_CmdlineException, giving e.g. "failed/0/ls -l/no such file/2/details".
    if (auto* command = dynamic_cast<NEB_CmdlineException*>(object))
        out += "/" + text(command->getCommand()) + "/" + text(command->getOutput()) + "/" +
               std::to_string(command->getRc()) + (command->hasDetails() ? "/details" : "");
    return out;
}

// Nodes nested depth deep, the innermost holding the null object: depth + 1
// object records, one inside the other.
std::string nestedNodes(int depth) {
    // Each level is one Node head, its int 0, an empty string and then its child record; the
    // innermost child is the null record "-", and one ")" per level closes them. Each level costs
    // 81 bytes, so 12,000 levels give about 972,000 bytes.
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "\n(\nstring=4,Node\nversion=16,NEB_Serializable,1\nversion=4,Node,1\nint=0"
                "\nstring=0,";
    text += "\n(\nstring=1,-\n)";
    for (int i = 0; i < depth; ++i)
        text += "\n)";
    return text;
}

// One record kind: what is written, the text, and what reading it back shows.
struct Golden {
    const char* name;
    // write runs on a fresh writer, text must equal its output byte for byte, and read runs on a
    // reader over that text and must return shown.
    std::function<void(NEB_Serialization&)> write;
    std::string text;
    std::function<std::string(NEB_Serialization&)> read;
    std::string shown;
};

std::vector<Golden> goldenTexts() {
    // Opening bracket, class name and the two version records that precede the fields of every
    // Node record in the nested-object row.
    const std::string objectHead = "\n(\nstring=4,Node\nversion=16,NEB_Serializable,1"
                                   "\nversion=4,Node,1";
    const std::string exceptionHead = "\n(\nstring=13,NEB_Exception\nversion=16,NEB_Serializable,1"
                                      "\nversion=13,NEB_Exception,1";
    // Rows worth noting: the uint and ulong maximums are written as -1 and read back as the full
    // unsigned value; an int64 is split into two uint records, high word first, so 4294967296
    // becomes 1 then 0; doubles get six decimals, so 1e-7 returns as 0; strings carry their byte
    // length, so newlines, commas and NULs inside them pass through.
    return {
        {"int", [](NEB_Serialization& s) { s.writeInt(-5); }, "\nint=-5",
         [](NEB_Serialization& s) { return std::to_string(s.readInt()); }, "-5"},
        {"uint", [](NEB_Serialization& s) { s.writeUInt(4294967295u); }, "\nuint=-1",
         [](NEB_Serialization& s) { return std::to_string(s.readUInt()); }, "4294967295"},
        {"num", [](NEB_Serialization& s) { s.writeNum(LLONG_MIN); }, "\nnum=-9223372036854775808",
         [](NEB_Serialization& s) { return std::to_string(s.readNum()); }, "-9223372036854775808"},
        {"long", [](NEB_Serialization& s) { s.writeLong(-7); }, "\nlong=-7",
         [](NEB_Serialization& s) { return std::to_string(s.readLong()); }, "-7"},
        {"ulong", [](NEB_Serialization& s) { s.writeULong(ULONG_MAX); }, "\nulong=-1",
         [](NEB_Serialization& s) { return std::to_string(s.readULong()); },
         "18446744073709551615"},
        {"int64", [](NEB_Serialization& s) { s.writeInt64(-2); }, "\nuint=-1\nuint=-2",
         [](NEB_Serialization& s) { return std::to_string(s.readInt64()); }, "-2"},
        {"int64 above 32 bits", [](NEB_Serialization& s) { s.writeInt64(4294967296LL); },
         "\nuint=1\nuint=0", [](NEB_Serialization& s) { return std::to_string(s.readInt64()); },
         "4294967296"},
        {"double", [](NEB_Serialization& s) { s.writeDouble(1.5); }, "\ndouble=1.500000",
         [](NEB_Serialization& s) { return shown(s.readDouble()); }, "1.5"},
        {"small double", [](NEB_Serialization& s) { s.writeDouble(1e-7); }, "\ndouble=0.000000",
         [](NEB_Serialization& s) { return shown(s.readDouble()); }, "0"},
        {"large double", [](NEB_Serialization& s) { s.writeDouble(1e308); },
         "\ndouble=" + fixed(1e308), [](NEB_Serialization& s) { return shown(s.readDouble()); },
         shown(1e308)},
        {"string", [](NEB_Serialization& s) { s.writeCString(bytes("a\nint=1,\0\xff", 10)); },
         std::string("\nstring=10,a\nint=1,\0\xff", 21),
         [](NEB_Serialization& s) { return text(s.readCString()); },
         std::string("a\nint=1,\0\xff", 10)},
        {"wide string", [](NEB_Serialization& s) { s.writeWString(NEB_WString(L"\xe9t\x1ff")); },
         "\nstring=3,\xe9t\xff", [](NEB_Serialization& s) { return shown(s.readWString()); },
         "233,116,255"},
        {"empty string", [](NEB_Serialization& s) { s.writeCString(NEB_CString()); }, "\nstring=0,",
         [](NEB_Serialization& s) { return text(s.readCString()); }, ""},
        {"int array",
         [](NEB_Serialization& s) {
             const int values[] = {1, -2};
             // Two elements give one arr record with the count, then one int record per element.
             s.writeIntArray(values, 2);
         },
         "\narr=2\nint=1\nint=-2",
         [](NEB_Serialization& s) {
             // The member pointer picks which array reader readArray calls; number formats each
             // element.
             return readArray(s, &NEB_Serialization::readIntArray, number);
         },
         "2:1|-2"},
        {"long array",
         [](NEB_Serialization& s) {
             const long values[] = {LONG_MIN};
             s.writeLongArray(values, 1);
         },
         "\narr=1\nlong=-9223372036854775808",
         [](NEB_Serialization& s) {
             return readArray(s, &NEB_Serialization::readLongArray, number);
         },
         "1:-9223372036854775808"},
        {"double array",
         [](NEB_Serialization& s) {
             const double values[] = {0.25, -3};
             s.writeDoubleArray(values, 2);
         },
         "\narr=2\ndouble=0.250000\ndouble=-3.000000",
         [](NEB_Serialization& s) {
             return readArray(s, &NEB_Serialization::readDoubleArray,
                              [](double v) { return shown(v); });
         },
         "2:0.25|-3"},
        {"wide string array",
         [](NEB_Serialization& s) {
             const NEB_WString values[] = {NEB_WString(L"a,b"), NEB_WString()};
             // The second, default string is written as "string=0,"; the comma inside "a,b" does
             // not split it because the length 3 bounds it.
             s.writeWStringArray(values, 2);
         },
         "\narr=2\nstring=3,a,b\nstring=0,",
         [](NEB_Serialization& s) {
             // narrow turns each wide element into bytes for the "|" joined result.
             return readArray(s, &NEB_Serialization::readWStringArray, narrow);
         },
         "2:a,b|"},
        {"empty array", [](NEB_Serialization& s) { s.writeIntArray(nullptr, 0); }, "\narr=0",
         [](NEB_Serialization& s) {
             // A count of 0 with a null array writes only "arr=0", and reading it back gives "0:".
             return readArray(s, &NEB_Serialization::readIntArray, number);
         },
         "0:"},
        // The stored name is not compared.
        {"version", [](NEB_Serialization& s) { s.writeVersion(NEB_WString(L"Abc"), 3); },
         "\nversion=3,Abc,3",
         [](NEB_Serialization& s) {
             // Reading under another name and a higher version 5 still succeeds and returns the
             // stored 3; the "newer version" error row shows a stored version above the expected
             // one is refused.
             return std::to_string(s.readVersion(NEB_WString(L"Other"), 5));
         },
         "3"},
        {"null object", [](NEB_Serialization& s) { s.writeObject(nullptr); }, "\n(\nstring=1,-\n)",
         [](NEB_Serialization& s) {
             // A null object is written as a record whose class name is "-", and reading it yields
             // no object.
             std::unique_ptr<NEB_Serializable> object(s.readObject());
             return std::string(object ? "object" : "null");
         },
         "null"},
        {"nested object",
         [](NEB_Serialization& s) {
             Node inner(2);
             Node outer(1, &inner);
             // inner has no child, so its record ends in the null record; the expected text nests
             // inner's record after outer's int and empty string and closes both with "\n)\n)".
             s.writeObject(&outer);
         },
         objectHead + "\nint=1\nstring=0," + objectHead + "\nint=2\nstring=0,\n(\nstring=1,-\n)" +
             "\n)\n)",
         [](NEB_Serialization& s) {
             std::unique_ptr<NEB_Serializable> object(s.readObject());
             // The reference dynamic_cast throws std::bad_cast if the record read is not a Node;
             // show gives "1(2)" for this pair.
             return dynamic_cast<Node&>(*object).show();
         },
         "1(2)"},
        {"exception",
         [](NEB_Serialization& s) {
             NEB_Exception e = plainException(L"boom", 1);
             s.writeObject(&e);
         },
         exceptionHead + "\nstring=4,boom\nint=1\n)",
         [](NEB_Serialization& s) {
             // The prototype is registered only on the reading side, before readObject; the
             // unregistered-class row shows that an unknown class name ends in RNV9205E.
             NEB_Serializable::registerClass(new NEB_Exception(0));
             return showException(s.readObject());
         },
         "boom/1"},
        {"command-line exception",
         [](NEB_Serialization& s) {
             NEB_CmdlineException e = commandException();
             s.writeObject(&e);
         },
         exceptionHead + "\nstring=6,failed\nint=0\nversion=20,NEB_CmdlineException,2\nint=1" +
             "\nstring=5,ls -l\nstring=12,no such file\nint=2\n)",
         [](NEB_Serialization& s) {
             // The expected text shows the NEB_Exception part first, then the command-line class's
             // own version 2 record and its fields; registering the prototype lets readObject
             // build that class by name.
             NEB_Serializable::registerClass(
                 new NEB_CmdlineException(NEB_MsgString(NEB_WString(L"x"), 1, nullptr)));
             return showException(s.readObject());
         },
         "failed/0/ls -l/no such file/2/details"},
    };
}

// The reader stands at the end of its text.
void expectAtEnd(NEB_Serialization& reader, const char* row) {
    // One more int read from an exhausted text must throw the same _popS error the "empty text"
    // row gets; if it returns a value, the row's read left records unconsumed.
    try {
        reader.readInt();
        ADD_FAILURE() << row << ": text left after reading";
    } catch (const NEB_Exception& e) {
        EXPECT_EQ(messageOf(e), "RNV9205E: An object of class _popS cannot be created or read "
                                "(neb-stringserialization, line 347).")
            << row;
    }
}

class StringSerialization : public RegistryTest {};

TEST_F(StringSerialization, GoldenTextsAreWrittenAndReadBack) {
    // Each row gets its own writer and reader, so no record of an earlier row can leak into the
    // next.
    for (const Golden& row : goldenTexts()) {
        NEB_StringSerialization writer;
        row.write(writer);
        NEB_CString written = writer.getText();
        EXPECT_EQ(text(written), row.text) << row.name;

        // The reader is built over exactly the text the writer produced, so expectAtEnd also
        // proves read consumed every written record.
        NEB_StringSerialization reader(written);
        EXPECT_EQ(row.read(reader), row.shown) << row.name;
        expectAtEnd(reader, row.name);
    }
}

// A text is outside input: cut anywhere or with any byte changed, reading it
// ends normally or in a library exception; the sanitizer build sees every
// overread and every leaked half-read object.
TEST_F(StringSerialization, DamagedTextsEndInLibraryExceptions) {
    // Any NEB_Exception, or no exception at all, counts as a normal end; only other exception
    // types fail the row.
    auto readDamaged = [](const Golden& row, const std::string& damaged) {
        try {
            NEB_StringSerialization reader(bytes(damaged.data(), damaged.size()));
            row.read(reader);
        } catch (const NEB_Exception&) {
        } catch (...) {
            ADD_FAILURE() << row.name << ": not a library exception for "
                          << ::testing::PrintToString(damaged);
        }
    };
    // NUL, newline and comma are bytes the format gives meaning to, and '9' changes or lengthens
    // numbers and lengths.
    const char replacements[] = {'\0', '\n', ',', '9'};
    for (const Golden& row : goldenTexts()) {
        // Every prefix from the empty text up to one byte short of the full row.
        for (std::size_t n = 0; n < row.text.size(); ++n)
            readDamaged(row, row.text.substr(0, n));
        // Each position takes each of the four replacements, so a 10-byte text gives 40 changed
        // variants besides its 10 prefixes.
        for (std::size_t at = 0; at < row.text.size(); ++at) {
            for (char c : replacements) {
                std::string damaged = row.text;
                damaged[at] = c;
                readDamaged(row, damaged);
            }
        }
    }
}

TEST_F(StringSerialization, ReaderErrorsNameTheirPlace) {
    const std::string popS = "RNV9205E: An object of class _popS cannot be created or read "
                             "(neb-stringserialization, line 347).";
    const std::string pop = "RNV9205E: An object of class pop cannot be created or read "
                            "(neb-stringserialization, line ";
    // A number too large for its type is reported as a failed system call with ERANGE, not as a
    // format error.
    const std::string range = "RNV9208E: System call failed with error " + std::to_string(ERANGE) +
                              " (" + std::strerror(ERANGE) + ") in neb-system, line 1562.";
    auto readInt = [](NEB_Serialization& s) { s.readInt(); };
    auto readString = [](NEB_Serialization& s) { s.readCString(); };
    auto readInts = [](NEB_Serialization& s) {
        std::size_t n = 0;
        // The count is passed by reference and the array freed with delete[]; when the read throws
        // there is nothing to free.
        delete[] s.readIntArray(n);
    };
    auto readStrings = [](NEB_Serialization& s) {
        std::size_t n = 0;
        delete[] s.readWStringArray(n);
    };
    auto readObject = [](NEB_Serialization& s) { delete s.readObject(); };
    const struct {
        const char* name;
        std::string text;
        std::function<void(NEB_Serialization&)> read;
        std::string message;
    } rows[] = {
        {"empty text", "", readInt, popS},
        {"truncated tag", "\nin", readInt, popS},
        {"truncated string", "\nstring=5,abc", readString, popS},
        {"no separator", "\nstring=0", readString, popS},
        {"wrong tag", "\nlong=1", readInt,
         "RNV9205E: An object of class _popD cannot be created or read "
         "(neb-stringserialization, line 292)."},
        {"wrong double tag", "\nint=1,5", [](NEB_Serialization& s) { s.readDouble(); },
         "RNV9205E: An object of class _popF cannot be created or read "
         "(neb-stringserialization, line 311)."},
        {"newer version", "\nversion=3,Abc,3",
         [](NEB_Serialization& s) { s.readVersion(NEB_WString(L"Abc"), 2); },
         "RNV9206E: The value \"Abc version 3\" is not valid where \"Abc version 2\" is "
         "expected (neb-stringserialization, line 382)."},
        {"number out of range", "\nint=99999999999999999999", readInt, range},
        {"length out of range", "\nstring=99999999999999999999,", readString, range},
        {"negative length", "\nstring=-1,abc", readString, popS},
        {"huge length", "\nstring=18446744073709551615,abc", readString, popS},
        {"negative count", "\narr=-1\nint=1", readInts, popS},
        {"count larger than the text", "\narr=3\nint=1\nint=2", readInts, popS},
        {"huge string count", "\narr=4611686018427387904\nstring=0,", readStrings, popS},
        {"records missing", "\narr=2\nint=1\nlong=2\nlong=3", readInts,
         "RNV9205E: An object of class _popD cannot be created or read "
         "(neb-stringserialization, line 292)."},
        {"no opening bracket", "\nstring=1,-\n)", readObject, pop + "264)."},
        {"no closing bracket", "\n(\nstring=1,-", readObject, pop + "270)."},
        {"other closing bracket", "\n(\nstring=1,-\n]", readObject, pop + "270)."},
        {"unregistered class", "\n(\nstring=5,Other\n)", readObject,
         "RNV9205E: An object of class Other cannot be created or read "
         "(neb-serializable, line 70)."},
        {"object cut short", "\n(\nstring=4,Node\nversion=16,NEB_Serializable,1", readObject, popS},
        // Well formed, but deep enough to overflow the stack of a reader that
        // follows it (1 MB of text).
        {"objects nested 12,000 deep", nestedNodes(12000), readObject, pop + "430)."},
        {"objects nested one too deep", nestedNodes(256), readObject, pop + "430)."},
    };
    // Each row gets a fresh reader; a read that returns instead of throwing fails the row.
    for (const auto& row : rows) {
        NEB_StringSerialization reader(bytes(row.text.data(), row.text.size()));
        try {
            row.read(reader);
            ADD_FAILURE() << row.name << ": read";
        } catch (const NEB_Exception& e) {
            EXPECT_EQ(messageOf(e), row.message) << row.name;
        }
    }
}

// Texts that look irregular but read cleanly: a decimal comma in a double, a newline in place of
// the comma separator, an older version, blanks and a plus sign, and a NUL that ends a number
// early so "4\0" "2" reads as 4.
TEST_F(StringSerialization, ReaderAcceptsWhatTheFormatAllows) {
    const struct {
        const char* name;
        std::string text;
        std::function<std::string(NEB_Serialization&)> read;
        std::string shown;
    } rows[] = {
        {"decimal comma", "\ndouble=1,5",
         [](NEB_Serialization& s) { return shown(s.readDouble()); }, "1.5"},
        // The separator is not looked at, only the number ends at it.
        {"newline as separator", "\nstring=2\nab",
         [](NEB_Serialization& s) { return text(s.readCString()); }, "ab"},
        {"older version", "\nversion=3,Abc,3",
         [](NEB_Serialization& s) { return std::to_string(s.readVersion(NEB_WString(L"Abc"), 5)); },
         "3"},
        {"number ended by a comma", "\nint=12,\nint=3",
         [](NEB_Serialization& s) {
             // Only the first record is read; the comma ends the number 12, and the following int
             // record stays unread.
             int first = s.readInt();
             return std::to_string(first);
         },
         "12"},
        {"blanks and sign", "\nint= +42",
         [](NEB_Serialization& s) { return std::to_string(s.readInt()); }, "42"},
        {"NUL inside a number",
         std::string("\nint=4\0"
                     "2",
                     8),
         [](NEB_Serialization& s) { return std::to_string(s.readInt()); }, "4"},
        {"objects nested 256 deep", nestedNodes(255),
         [](NEB_Serialization& s) {
             // nestedNodes(255) holds 256 object records, and the "one too deep" error row uses
             // 256 Nodes, so this is the deepest nesting accepted.
             std::unique_ptr<NEB_Serializable> object(s.readObject());
             std::string chain = dynamic_cast<Node&>(*object).show();
             // Every Node in the chain holds the int 0, so the count of '0' characters in show's
             // output equals the number of Nodes read, 255.
             return std::to_string(std::count(chain.begin(), chain.end(), '0'));
         },
         "255"},
    };
    for (const auto& row : rows) {
        NEB_StringSerialization reader(bytes(row.text.data(), row.text.size()));
        EXPECT_EQ(row.read(reader), row.shown) << row.name;
    }
}

TEST_F(StringSerialization, ReadingOnAWriterAndWritingOnAReaderAreRefused) {
    const std::string state = "RNV9202E: Illegal state in neb-stringserialization, line ";
    NEB_StringSerialization writer;
    // The default-constructed object only writes and the one built from a text only reads.
    NEB_StringSerialization reader(NEB_CString("\nint=1"));
    const struct {
        const char* name;
        std::function<void()> call;
        std::string message;
    } rows[] = {
        {"readInt on a writer", [&] { writer.readInt(); }, state + "400."},
        {"readObject on a writer", [&] { delete writer.readObject(); }, state + "400."},
        {"readVersion on a writer", [&] { writer.readVersion(NEB_WString(L"A"), 1); },
         state + "400."},
        {"writeInt on a reader", [&] { reader.writeInt(1); }, state + "405."},
        {"append on a reader", [&] { reader.append("x"); }, state + "405."},
        {"writeObject on a reader", [&] { reader.writeObject(nullptr); }, state + "405."},
        {"writeCString on a reader", [&] { reader.writeCString(NEB_CString("x")); },
         state + "405."},
        {"getText on a reader", [&] { reader.getText(); },
         "RNV9201E: Illegal access in neb-stringserialization, line 56."},
    };
    // Each refused call must throw with its exact message; a call that returns fails the row.
    for (const auto& row : rows) {
        try {
            row.call();
            ADD_FAILURE() << row.name << ": allowed";
        } catch (const NEB_Exception& e) {
            EXPECT_EQ(messageOf(e), row.message) << row.name;
        }
    }
    // Neither object changed.
    EXPECT_EQ(text(writer.getText()), "");
    EXPECT_EQ(reader.readInt(), 1);
}

// A text built record by record, longer than any first guess of its size.
TEST_F(StringSerialization, LongTextsGrowAndReadBack) {
    NEB_StringSerialization writer;
    NEB_CString big(std::size_t(1) << 20);
    // The string's bytes cycle through all 256 char values, NUL, newline and comma included, over
    // 1 MiB.
    for (int i = 0; i < (1 << 20); ++i)
        big.append(static_cast<char>(i));
    for (int i = 0; i < 5000; ++i)
        writer.writeInt(i);
    writer.writeCString(big);
    // kept is taken before the last writeInt(-1); "\nint=-1" is 7 bytes, the difference checked
    // below.
    NEB_CString kept = writer.getText();
    writer.writeInt(-1);

    NEB_StringSerialization reader(writer.getText());
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(reader.readInt(), i);
    EXPECT_TRUE(reader.readCString() == big);
    EXPECT_EQ(reader.readInt(), -1);
    // A text handed out earlier is not changed by later records.
    EXPECT_EQ(kept.length() + 7, writer.getText().length());
}

// --- Encryption layers ---------------------------------------------------------

std::string protectedRecord(NEB_StringSerialization& writer, const wchar_t* secret) {
    // Only the record added by this write is returned, cut off at the text's earlier length.
    std::size_t before = writer.getText().length();
    writer.writeProtectedString(NEB_WString(secret));
    return text(writer.getText()).substr(before);
}

TEST(EncryptionLayers, OnlyTheTopLayerActsAndLayersUnlinkThemselves) {
    NEB_StringSerialization writer;
    // With no layer on the writer, a protected string is written like an ordinary one.
    EXPECT_EQ(protectedRecord(writer, L"pw"), "\nstring=2,pw");
    {
        NEB_Serialization::SimpleEncryption simple(writer, NEB_CString("\x01\x02"));
        // Bytes "pw" become "qu" under the two-byte key; after the inner trace layer is destroyed
        // the same output returns, so the lower layer is active again.
        EXPECT_EQ(protectedRecord(writer, L"pw"), "\nstring=2,qu");
        {
            NEB_Serialization::TraceEncryption mask(writer);
            // The trace layer replaces the two characters with "***", so the length written is 3,
            // not the secret's 2.
            EXPECT_EQ(protectedRecord(writer, L"pw"), "\nstring=3,***");
        }
        EXPECT_EQ(protectedRecord(writer, L"pw"), "\nstring=2,qu");
    }
    EXPECT_EQ(protectedRecord(writer, L"pw"), "\nstring=2,pw");

    // Destroyed out of order: the lower layer leaves, the top one still acts.
    auto lower = std::make_unique<NEB_Serialization::TraceEncryption>(writer);
    auto upper = std::make_unique<NEB_Serialization::SimpleEncryption>(writer, NEB_CString("\x01"));
    lower.reset();
    // Under the remaining one-byte key both characters change, "pw" becoming "qv", so the upper
    // layer still acts after the lower one left.
    EXPECT_EQ(protectedRecord(writer, L"pw"), "\nstring=2,qv");
    upper.reset();
    EXPECT_EQ(protectedRecord(writer, L"pw"), "\nstring=2,pw");

    // A layer that outlives its serialization is only detached.
    auto owner = std::make_unique<NEB_StringSerialization>();
    // The layer is destroyed after the serialization it was made on; both resets must complete
    // without a crash.
    auto orphan = std::make_unique<NEB_Serialization::TraceEncryption>(*owner);
    owner.reset();
    orphan.reset();
}

TEST(EncryptionLayers, SimpleEncryptionWrapsItsKeyAndIsItsOwnInverse) {
    NEB_StringSerialization writer;
    NEB_Serialization::SimpleEncryption simple(writer, NEB_CString("ab"));
    NEB_CString zeros = bytes("\0\0\0\0\0", 5);
    // Five NUL bytes come out as the key repeated, "ababa", so the two-byte key wraps after every
    // second byte.
    EXPECT_EQ(text(simple.encrypt(zeros)), "ababa");
    // The key starts afresh with every string.
    EXPECT_EQ(text(simple.encrypt(bytes("\0", 1))), "a");
    NEB_CString any = bytes("x\0\xff\n,", 5);
    EXPECT_TRUE(simple.decrypt(simple.encrypt(any)) == any);

    writer.writeProtectedString(NEB_WString(L"s\xe9"
                                            L"cret"));
    NEB_StringSerialization reader(writer.getText());
    // The reader needs the same key layered on before the protected string is read, or it gets the
    // encrypted bytes.
    NEB_Serialization::SimpleEncryption same(reader, NEB_CString("ab"));
    EXPECT_EQ(narrow(reader.readProtectedString()), "s\xe9"
                                                    "cret");

    try {
        // An empty key is refused in the constructor with RNV9206E.
        NEB_Serialization::SimpleEncryption none(writer, NEB_CString());
        ADD_FAILURE() << "an empty key was taken";
    } catch (const NEB_IllegalParameterException& e) {
        EXPECT_EQ(messageOf(e), "RNV9206E: The value \"key of 0 bytes\" is not valid where \"key "
                                "of 1 byte or more\" is expected (neb-serialization, line 133).");
    }
    // The refused layer is gone again.
    EXPECT_EQ(protectedRecord(writer, L"\x02"), "\nstring=1,c");
}

TEST(EncryptionLayers, TraceEncryptionMasksAndCannotBeRead) {
    NEB_StringSerialization reader(NEB_CString("\nstring=3,***"));
    NEB_Serialization::TraceEncryption mask(reader);
    // No decryption leads back from "***", so readProtectedString under a trace layer throws an
    // illegal-state error.
    try {
        reader.readProtectedString();
        ADD_FAILURE() << "a masked string was read";
    } catch (const NEB_Exception& e) {
        EXPECT_EQ(messageOf(e), "RNV9202E: Illegal state in neb-serialization, line 122.");
    }
}

// --- Locale ----------------------------------------------------------------------

// The program runs under the user's locale; a German one prints "%f" with a
// decimal comma, which must neither reach the text nor change a hash.
void doublesUnderGermanLocale(const NEB_CString& parentText, unsigned int parentHash) {
    // The test's own locale files are found through LOCPATH; the setlocale and probe checks
    // confirm the child really prints "%f" with a comma before anything is compared.
    setenv("LOCPATH", DORVAN_TEST_LOCPATH, 1);
    CHILD_CHECK(std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr);
    char probe[32];
    std::snprintf(probe, sizeof probe, "%f", 1.5);
    CHILD_CHECK(std::string(probe) == "1,500000");

    NEB_StringSerialization writer;
    writer.writeDouble(-2.25);
    // Text and hash must match what the parent computed under its default locale; both "1.5" and
    // "1,5" must still read as 1.5.
    CHILD_CHECK(writer.getText() == parentText);
    CHILD_CHECK(Node(3).hash() == parentHash);
    for (const char* t : {"\ndouble=1.5", "\ndouble=1,5"}) {
        NEB_StringSerialization reader{NEB_CString(t)};
        CHILD_CHECK(reader.readDouble() == 1.5);
    }
    // Exit code 0 is the success that EXPECT_EXIT in the parent waits for.
    std::exit(0);
}

TEST(StringSerializationDeathTest, DoublesIgnoreTheLocale) {
    // The parent writes under the C locale; EXPECT_EXIT runs the German-locale check in a child
    // process, so the locale change never reaches the other tests.
    NEB_StringSerialization writer;
    writer.writeDouble(-2.25);
    EXPECT_EQ(text(writer.getText()), "\ndouble=-2.250000");
    EXPECT_EXIT(doublesUnderGermanLocale(writer.getText(), Node(3).hash()),
                ::testing::ExitedWithCode(0), "");
}

} // namespace
