// The exception base and classes against the project's catalog texts (served
// by the fake repository).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <netdb.h>
#include <string>
#include <sys/resource.h>

#include "child-check.h"
#include "core-test-environment.h"
#include "fake-repository.h"
#include "neb-cmdlineexception.h"
#include "neb-errnoexception.h"
#include "neb-exception.h"
#include "neb-fileioexception.h"
#include "neb-illegalaccessexception.h"
#include "neb-illegalparameterexception.h"
#include "neb-illegalstateexception.h"
#include "neb-instantiationexception.h"
#include "neb-msgcatexception.h"
#include "neb-nullpointerexception.h"
#include "neb-outofmemoryexception.h"
#include "neb-stacktracemark.h"
#include "neb-string.h"

using core_test::narrow;
using core_test::text;

namespace {

// Through a reference, so that the compiler does not take it for a slip.
template <class T> void assignToItself(T& x) {
    // Assigns the object to itself through a const reference; the assignment test expects this to
    // pass where assignment from another object throws.
    const T& itself = x;
    x = itself;
}

// One built exception of each class, with the text its catalog message gives.
struct Built {
    const char* name;
    // Builds a new exception on each call, and the caller takes ownership of it.
    std::function<NEB_Exception*()> make;
    // The expected getMessage text, with no stack appended because every row is built with code 0.
    const char* message;
    // The expected getMsgNumber: -1 for the errno and file classes, 0 for the catalog class.
    int number;
};

// One row per exception class, each built with code 0; the catalog class's message is its given
// text unchanged.
std::vector<Built> everyClass() {
    return {
        {"NEB_Exception", [] { return new NEB_Exception(NEB_CString("neb-a"), 1, 0, 3); },
         "RNV9200E: Internal error in neb-a, line 1.", 9200},
        {"NEB_IllegalAccessException", [] { return new NEB_IllegalAccessException("neb-b", 2, 0); },
         "RNV9201E: Illegal access in neb-b, line 2.", 9201},
        {"NEB_IllegalStateException", [] { return new NEB_IllegalStateException("neb-c", 3, 0); },
         "RNV9202E: Illegal state in neb-c, line 3.", 9202},
        {"NEB_IllegalStateException(reason)",
         [] { return new NEB_IllegalStateException(NEB_WString(L"a reason"), "neb-d", 4, 0); },
         "RNV9211E: Illegal state in neb-d, line 4: a reason.", 9211},
        {"NEB_NullPointerException", [] { return new NEB_NullPointerException("neb-e", 5, 0); },
         "RNV9203E: Null pointer or empty slot used in neb-e, line 5.", 9203},
        {"NEB_OutOfMemoryException", [] { return new NEB_OutOfMemoryException("neb-f", 6, 0); },
         "RNV9213E: Out of memory in neb-f, line 6.", 9213},
        {"NEB_InstantiationException",
         [] { return new NEB_InstantiationException(NEB_WString(L"Klass"), "neb-g", 7, 0); },
         "RNV9205E: An object of class Klass cannot be created or read (neb-g, line 7).", 9205},
        {"NEB_IllegalParameterException",
         [] {
             return new NEB_IllegalParameterException(NEB_WString(L"p"), NEB_WString(L"q"), "neb-h",
                                                      8, 0);
         },
         "RNV9206E: The value \"p\" is not valid where \"q\" is expected (neb-h, line 8).", 9206},
        {"NEB_ErrnoException", [] { return new NEB_ErrnoException("neb-i", 9, ENOENT, 0); },
         "RNV9208E: System call failed with error 2 (No such file or directory) in neb-i, line 9.",
         -1},
        {"NEB_FileIOException",
         [] { return new NEB_FileIOException(NEB_CString("/f"), ENOENT, 2, 0); },
         "RNV4008E: Cannot open /f: error 2 (No such file or directory).", -1},
        {"NEB_CmdlineException",
         [] { return new NEB_CmdlineException("ls", 3, "out", "neb-j", 10); },
         "RNV9199E: The command \"ls\" ended with return code 3. Its output was: out (detected "
         "in neb-j, line 10).",
         9199},
        {"NEB_MsgCatException",
         [] { return new NEB_MsgCatException(NEB_MsgString(NEB_WString(L"cat"), 0, nullptr)); },
         "cat", 0},
    };
}

// True only when raise throws something catchable as E; any other exception is swallowed and
// counts as false.
template <typename E> bool raisesAs(const NEB_Exception& e) {
    try {
        e.raise();
    } catch (const E&) {
        return true;
    } catch (...) {
    }
    return false;
}

template <typename E> bool clonesAs(const NEB_Exception& e) {
    // clone gives a new object owned here, and it must be of class E and carry the same message.
    std::unique_ptr<NEB_Exception> copy(e.clone());
    return dynamic_cast<E*>(copy.get()) != nullptr &&
           narrow(copy->getMessage()) == narrow(e.getMessage());
}

} // namespace

TEST(Exception, EveryClassShowsItsCatalogTextWithPlaceAndColon) {
    for (const Built& row : everyClass()) {
        std::unique_ptr<NEB_Exception> e(row.make());
        EXPECT_EQ(narrow(e->getMessage()), row.message) << row.name;
        EXPECT_EQ(e->getMsgNumber(), row.number) << row.name;
        EXPECT_EQ(e->getCode(), 0) << row.name;
        // getClassName gives NEB_Exception for every row, so a subclass shows itself only through
        // cast, raise, clone and some instance tests.
        EXPECT_TRUE(e->getClassName() == L"NEB_Exception") << row.name;
    }
}

TEST(Exception, CloneAndRaiseKeepTheClass) {
    NEB_IllegalAccessException access("a", 1, 0);
    NEB_IllegalStateException state("b", 2, 0);
    NEB_NullPointerException null("c", 3, 0);
    NEB_OutOfMemoryException memory("d", 4, 0);
    NEB_InstantiationException instantiation(NEB_WString(L"K"), "e", 5, 0);
    NEB_IllegalParameterException parameter(NEB_WString(L"p"), NEB_WString(L"q"), "f", 6, 0);
    NEB_ErrnoException error("g", 7, EACCES, 0);
    NEB_FileIOException file(NEB_CString("/h"), EIO, 3, 0);
    NEB_CmdlineException command("cmd", 1, "out", "i", 8);
    NEB_MsgCatException catalog(NEB_MsgString(NEB_WString(L"m"), 0, nullptr));

    EXPECT_TRUE(raisesAs<NEB_IllegalAccessException>(access));
    EXPECT_TRUE(raisesAs<NEB_IllegalStateException>(state));
    EXPECT_TRUE(raisesAs<NEB_NullPointerException>(null));
    EXPECT_TRUE(raisesAs<NEB_OutOfMemoryException>(memory));
    EXPECT_TRUE(raisesAs<NEB_InstantiationException>(instantiation));
    EXPECT_TRUE(raisesAs<NEB_IllegalParameterException>(parameter));
    EXPECT_TRUE(raisesAs<NEB_ErrnoException>(error));
    EXPECT_TRUE(raisesAs<NEB_FileIOException>(file));
    EXPECT_TRUE(raisesAs<NEB_CmdlineException>(command));
    EXPECT_TRUE(raisesAs<NEB_MsgCatException>(catalog));

    EXPECT_TRUE(clonesAs<NEB_IllegalAccessException>(access));
    EXPECT_TRUE(clonesAs<NEB_IllegalStateException>(state));
    EXPECT_TRUE(clonesAs<NEB_NullPointerException>(null));
    EXPECT_TRUE(clonesAs<NEB_OutOfMemoryException>(memory));
    EXPECT_TRUE(clonesAs<NEB_InstantiationException>(instantiation));
    EXPECT_TRUE(clonesAs<NEB_IllegalParameterException>(parameter));
    EXPECT_TRUE(clonesAs<NEB_ErrnoException>(error));
    EXPECT_TRUE(clonesAs<NEB_FileIOException>(file));
    EXPECT_TRUE(clonesAs<NEB_CmdlineException>(command));
    EXPECT_TRUE(clonesAs<NEB_MsgCatException>(catalog));

    // A raised copy keeps the stack of the place where it was built.
    try {
        NEB_StackTraceMark elsewhere("somewhere-else", 99, 0);
        // The mark open at the raise point does not enter the raised copy's stack, which was fixed
        // when state was built.
        state.raise();
    } catch (const NEB_Exception& e) {
        EXPECT_EQ(narrow(e.getStackTrace()), narrow(state.getStackTrace()));
    }
}

TEST(Exception, CodeOneEndsTheMessageWithTheCallStack) {
    // Each mark opens a named frame on the stack that code-1 exceptions append to their message.
    NEB_StackTraceMark outer("test-outer", 1, 0);
    NEB_IllegalStateException bare;
    // A bare exception has an empty text, so its message is only the stack: its constructor's own
    // frame, then the outer mark.
    EXPECT_EQ(narrow(bare.getMessage()), "\nneb-exception(119): \ntest-outer(1): \n");
    EXPECT_TRUE(bare.getMsgString().isEmpty());

    // Captured after the bare one's own mark closed: that mark shows first, closed.
    NEB_IllegalAccessException withText("neb-x", 5, 1);
    EXPECT_EQ(narrow(withText.getMessage()), "RNV9201E: Illegal access in neb-x, line 5.\n"
                                             "( neb-exception(119):  )\ntest-outer(1): \n");
    // getMsgString leaves the stack out.
    EXPECT_EQ(narrow(withText.getMsgString()), "RNV9201E: Illegal access in neb-x, line 5.");

    NEB_Exception codeZero(0);
    // Code 0 with no text gives an empty message.
    EXPECT_TRUE(codeZero.getMessage().isEmpty());
}

TEST(Exception, TextAndStackCanBeReplaced) {
    NEB_Exception e(0);
    // setText and setStackTrace replace both parts, and with code 0 the stack stays out of
    // getMessage.
    e.setText(NEB_WString(L"new text"));
    e.setStackTrace(NEB_WString(L"x(1): \n"));
    EXPECT_EQ(narrow(e.getMessage()), "new text");
    EXPECT_EQ(narrow(e.getStackTrace()), "x(1): \n");
}

namespace {
// A serializable that is no exception and whose text equals a bare exception's.
class Probe : public NEB_Serializable {
public:
    // Reports its own class name and returns the given text from toString, so its text can be made
    // equal to an exception's.
    explicit Probe(NEB_CString text) : mText(text) {}
    NEB_WString getClassName() const override { return NEB_WString(L"Probe"); }
    Probe* clone() const override { return new Probe(*this); }
    bool isInstanceOf(const NEB_WString& name) const override {
        // Probe is an instance of itself and of every name that NEB_Serializable accepts.
        return name == L"Probe" || NEB_Serializable::isInstanceOf(name);
    }
    NEB_CString toString() const override { return mText; }

private:
    NEB_CString mText;
};
} // namespace

TEST(Exception, CastAcceptsExceptionsOnly) {
    NEB_CmdlineException command(NEB_MsgString(NEB_WString(L"m"), 1, nullptr));
    // cast returns the same pointer when the object passes the class's instance test.
    EXPECT_EQ(NEB_Exception::cast(&command), &command);
    EXPECT_EQ(NEB_CmdlineException::cast(&command), &command);

    NEB_NullPointerException null("x", 1, 0);
    Probe probe(NEB_CString("t"));
    // A refused cast raises NEB_IllegalParameterException naming the found class from
    // getClassName, so a null-pointer exception shows up as NEB_Exception.
    const struct {
        std::function<void()> cast;
        const char* message;
    } refused[] = {
        {[&] { NEB_Exception::cast(&probe); },
         "RNV9206E: The value \"Probe\" is not valid where \"NEB_Exception\" is expected "
         "(neb-exception, line 48)."},
        {[&] { NEB_CmdlineException::cast(&null); },
         "RNV9206E: The value \"NEB_Exception\" is not valid where \"NEB_CmdlineException\" is "
         "expected (neb-cmdlineexception, line 86)."},
    };
    for (const auto& row : refused) {
        try {
            row.cast();
            ADD_FAILURE() << "accepted: " << row.message;
        } catch (const NEB_IllegalParameterException& e) {
            EXPECT_EQ(narrow(e.getMessage()), row.message);
        }
    }
}

TEST(Exception, InstanceTestsFollowTheClassTree) {
    NEB_CmdlineException command(NEB_MsgString(NEB_WString(L"m"), 1, nullptr));
    NEB_IllegalAccessException access("x", 1, 0);
    const struct {
        const NEB_Serializable* object;
        const wchar_t* name;
        bool expected;
    } cases[] = {
        {&command, L"NEB_CmdlineException", true},
        {&command, L"NEB_Exception", true},
        {&command, L"NEB_Serializable", true},
        {&command, L"NEB_IllegalAccessException", false},
        {&access, L"NEB_IllegalAccessException", false},
        {&access, L"NEB_Exception", true},
        {&access, L"neb_exception", false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.object->isInstanceOf(NEB_WString(row.name)), row.expected)
            << narrow(NEB_WString(row.name));
}

TEST(Exception, TextFormHashAndEqualityFollowTheTaggedRecords) {
    NEB_Exception e(0);
    e.setText(NEB_WString(L"ab\ncd"));
    // One version record per class level, then the fields; string=5 is the text's length counting
    // its newline (a, b, newline, c, d).
    EXPECT_EQ(text(e.toString()), "\nversion=16,NEB_Serializable,1\nversion=13,NEB_Exception,1"
                                  "\nstring=5,ab\ncd\nint=0");
    // hash is the hash of the text form, so equal forms hash alike.
    EXPECT_EQ(e.hash(), static_cast<unsigned int>(e.toString().hash()));

    NEB_CmdlineException command(NEB_MsgString(NEB_WString(L"m"), 1, nullptr), "ls", 2, "");
    EXPECT_FALSE(command.hasDetails());
    // Cmdline appends its own record with version 2 and its fields, from the command "ls" and the
    // empty output to the rc 2.
    EXPECT_EQ(text(command.toString()),
              "\nversion=16,NEB_Serializable,1\nversion=13,NEB_Exception,1\nstring=1,m\nint=0"
              "\nversion=20,NEB_CmdlineException,2\nint=0\nstring=2,ls\nstring=0,\nint=2");

    // Equal records and mutual instance tests; the message number does not count.
    NEB_IllegalStateException state(NEB_MsgString(NEB_WString(L"ab\ncd"), 77, nullptr), 0, 3);
    // state builds the same record as e, because the message number 77 is not part of it.
    EXPECT_TRUE(e == state);
    EXPECT_FALSE(e != state);
    EXPECT_EQ(e.hash(), state.hash());
    state.setText(NEB_WString(L"other"));
    EXPECT_TRUE(e != state);

    // Same text, but neither is an instance of the other's class.
    Probe probe(e.toString());
    // Probe's text equals e's record, yet == fails both ways because each side also tests the
    // other's class.
    EXPECT_FALSE(e == probe);
    EXPECT_FALSE(probe == e);
}

TEST(Exception, ErrnoMessageIsBuiltWhenAskedForUnlessATextIsSet) {
    NEB_ErrnoException error(EACCES, NEB_CString("neb-k"), 12, 0);
    // No catalog text is fetched at construction; getMessage builds it on request from the errno
    // and its strerror text.
    EXPECT_TRUE(error.getMsgString().isEmpty());
    NEB_MsgString message = error.getMessage();
    EXPECT_EQ(message.getNumber(), 9208);
    EXPECT_EQ(narrow(message), "RNV9208E: System call failed with error 13 (" +
                                   std::string(std::strerror(EACCES)) + ") in neb-k, line 12.");
    error.setText(NEB_WString(L"own text"));
    // Once a text is set, it replaces the built message.
    EXPECT_EQ(narrow(error.getMessage()), "own text");

    // The kind picks how the number is described: strerror for ERRNO, gai_strerror for RESOLVER,
    // and a catalog message naming the kind when the kind is unknown; a copy keeps the kind.
    const struct {
        int kind;
        int number;
        std::string expected;
    } kinds[] = {
        {NEB_ErrnoException::ERRNO, ENOENT, std::strerror(ENOENT)},
        {NEB_ErrnoException::RESOLVER, EAI_NONAME, gai_strerror(EAI_NONAME)},
        {7, 1, "RNV9219E: Unknown kind of error number: 7."},
    };
    for (const auto& row : kinds) {
        NEB_ErrnoException e("neb-l", 1, row.number, 0);
        e.setErrorKind(row.kind);
        EXPECT_EQ(narrow(e.getErrorText()), row.expected) << row.kind;
        NEB_ErrnoException copy(e);
        EXPECT_EQ(copy.getErrorKind(), row.kind);
    }
}

TEST(Exception, FileTextDependsOnTheOperation) {
    // Operations 0 and 7 give an empty message, 5 leaves the errno out, and the others name the
    // path and the errno with strerror.
    std::string error = std::strerror(EPERM);
    const struct {
        int operation;
        std::string expected;
    } cases[] = {
        {0, ""},
        {1, "RNV4001E: Cannot rename /p: error 1 (" + error + ")."},
        {2, "RNV4008E: Cannot open /p: error 1 (" + error + ")."},
        {3, "RNV4002E: Cannot write, remove or change /p: error 1 (" + error + ")."},
        {4, "RNV4007E: Cannot read the status of /p or position in it: error 1 (" + error + ")."},
        {5, "RNV4009E: The file /p cannot be used."},
        {6, "RNV4014E: Cannot resolve or read /p: error 1 (" + error + ")."},
        {7, ""},
    };
    for (const auto& row : cases) {
        NEB_FileIOException narrowName(NEB_CString("/p"), EPERM, row.operation, 0);
        EXPECT_EQ(narrow(narrowName.getMessage()), row.expected) << row.operation;
        EXPECT_EQ(narrowName.getMsgNumber(), -1) << row.operation;
        NEB_ErrnoException cause("x", 1, EPERM, 0);
        // The wide-name constructor, taking its errno from a cause exception, must give the same
        // text as the narrow-name one.
        NEB_FileIOException wideName(NEB_WString(L"/p"), cause, row.operation, 0);
        EXPECT_EQ(narrow(wideName.getMessage()), row.expected) << row.operation;
    }
    // A given message is used unchanged whatever the operation, and its number 5 is still reported
    // as -1.
    NEB_FileIOException fromMessage(NEB_CString("unused"),
                                    NEB_MsgString(NEB_WString(L"given"), 5, nullptr), 9, 0);
    EXPECT_EQ(narrow(fromMessage.getMessage()), "given");
    EXPECT_EQ(fromMessage.getMsgNumber(), -1);
}

TEST(Exception, FourClassesRefuseAssignmentButToThemselves) {
    NEB_InstantiationException i1(NEB_WString(L"A"), "x", 1, 0), i2(NEB_WString(L"B"), "x", 2, 0);
    NEB_IllegalParameterException p1(NEB_WString(L"a"), NEB_WString(L"b"), "x", 1, 0),
        p2(NEB_WString(L"c"), NEB_WString(L"d"), "x", 2, 0);
    NEB_CmdlineException c1("a", 1, "o", "x", 1), c2("b", 2, "o", "x", 2);
    NEB_FileIOException f1(NEB_CString("/a"), EIO, 1, 0), f2(NEB_CString("/b"), EIO, 1, 0);
    const struct {
        std::function<void()> self;
        std::function<void()> other;
        const char* message;
    } cases[] = {
        {[&] { assignToItself(i1); }, [&] { i1 = i2; }, "in neb-instantiationexception, line 46."},
        {[&] { assignToItself(p1); }, [&] { p1 = p2; },
         "in neb-illegalparameterexception, line 46."},
        {[&] { assignToItself(c1); }, [&] { c1 = c2; }, "in neb-cmdlineexception, line 108."},
        {[&] { assignToItself(f1); }, [&] { f1 = f2; }, "in neb-fileioexception, line 105."},
    };
    for (const auto& row : cases) {
        EXPECT_NO_THROW(row.self()) << row.message;
        try {
            row.other();
            ADD_FAILURE() << "assigned: " << row.message;
        } catch (const NEB_IllegalAccessException& e) {
            EXPECT_EQ(narrow(e.getMessage()),
                      std::string("RNV9201E: Illegal access ") + row.message);
        }
    }
    // The refused assignments left i1 and p1 unchanged.
    EXPECT_TRUE(i1.getInstantiationClassName() == L"A");
    EXPECT_EQ(text(p1.getParameter()), "a");
}

TEST(Exception, CmdlineCopyIsBuiltAnewFromTheFullMessage) {
    NEB_StackTraceMark mark("test-copy", 1, 0);
    NEB_CmdlineException source(NEB_MsgString(NEB_WString(L"failed"), 9199, nullptr), "cmd", 4,
                                "output");
    EXPECT_TRUE(source.hasDetails());
    // The copy gets the source's message, command, output and rc, and its code comes back as 0.
    NEB_CmdlineException copy(source);
    EXPECT_EQ(copy.getCode(), 0);
    EXPECT_EQ(narrow(copy.getMessage()), "failed");
    EXPECT_EQ(text(copy.getCommand()), "cmd");
    EXPECT_EQ(text(copy.getOutput()), "output");
    EXPECT_EQ(copy.getRc(), 4);
    EXPECT_TRUE(copy.hasDetails());

    // A source whose message ends with its stack passes that on as text.
    NEB_CmdlineException bare(NEB_MsgString(NEB_WString(L"x"), 1, nullptr));
    NEB_Exception withStack(NEB_MsgString(NEB_WString(L"x"), 1, nullptr), 1, 3);
    // withStack has code 1, so its message ends with the stack, and fromStack takes that whole
    // message as its text.
    NEB_CmdlineException fromStack(withStack.getMessage());
    NEB_CmdlineException copied(fromStack);
    // The copy keeps the stack as plain text.
    EXPECT_EQ(narrow(copied.getMessage()), "x\ntest-copy(1): \n");
    // Built from a message only, it has no details and rc 0.
    EXPECT_FALSE(bare.hasDetails());
    EXPECT_EQ(bare.getRc(), 0);
}

TEST(Exception, RaisingFunctionsThrowTheirClassWithThePlace) {
    try {
        // Each helper builds the exception for the named place and throws it.
        NEB_throwIllegalAccess("neb-cstring", 223);
    } catch (const NEB_IllegalAccessException& e) {
        EXPECT_EQ(narrow(e.getMessage()), "RNV9201E: Illegal access in neb-cstring, line 223.");
    }
    try {
        NEB_throwOutOfMemory("neb-wstring", 95);
    } catch (const NEB_OutOfMemoryException& e) {
        EXPECT_EQ(narrow(e.getMessage()), "RNV9213E: Out of memory in neb-wstring, line 95.");
    }
}

TEST(Exception, OutOfMemoryWhileOneIsBuiltRaisesThePreparedOne) {
    // The fetch of the first one's message fails for lack of memory, which
    // the library reports by building a second one.
    int lookups = 0;
    // The hook runs on every catalog lookup, and the first lookup of 9213 throws, so building
    // outer fails while fetching its own message.
    fake_repository::setLookupHook([&](unsigned number) {
        if (number == 9213 && ++lookups == 1)
            NEB_throwOutOfMemory("neb-inner", 2);
    });
    try {
        NEB_OutOfMemoryException outer("neb-outer", 1, 0);
        ADD_FAILURE() << "built despite the failure";
    } catch (const NEB_OutOfMemoryException& e) {
        // The library then raises a prepared exception whose text needs no lookup.
        EXPECT_EQ(narrow(e.getMessage()),
                  "RNV9213E: Out of memory; no memory was left to describe the failure.");
    }
    fake_repository::setLookupHook(nullptr);
    EXPECT_EQ(lookups, 1);
    // The being-built guard is reset after the failure, so the next exception is built normally.
    EXPECT_FALSE(NEB_OutOfMemoryException::isBeingBuilt());
    // The next one is built normally.
    NEB_OutOfMemoryException next("neb-next", 3, 0);
    EXPECT_EQ(narrow(next.getMessage()), "RNV9213E: Out of memory in neb-next, line 3.");
}

TEST(Exception, OutOfMemoryWithTheHeapExhaustedEndsInAnException) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator ignores the address-space limit";
#else
    // Every failed string allocation reports itself with a new exception; the
    // place it names must not need a string of its own, or the report would
    // fail the same way, again and again, until the stack runs out.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the child as a fresh copy of the test binary. The child caps its
    // address space at its current size plus 64 MiB, then takes memory in chunks halving from 1
    // MiB down to 8 bytes until malloc fails, and then drains the small-size caches.
    EXPECT_EXIT(
        {
            struct rlimit limit;
            CHILD_CHECK(getrlimit(RLIMIT_AS, &limit) == 0);
            long pages = 0;
            FILE* statm = std::fopen("/proc/self/statm", "r");
            CHILD_CHECK(statm != nullptr && std::fscanf(statm, "%ld", &pages) == 1);
            std::fclose(statm);
            limit.rlim_cur = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (64 << 20);
            CHILD_CHECK(setrlimit(RLIMIT_AS, &limit) == 0);
            void* volatile taken = nullptr;
            for (size_t size = 1 << 20; size >= 8; size /= 2)
                while ((taken = std::malloc(size)) != nullptr) {
                }
            // Chunks freed earlier wait in caches of their own size.
            for (size_t size = 8; size <= 4096; size += 8)
                while ((taken = std::malloc(size)) != nullptr) {
                }
            try {
                // Building a string now fails; landing in the catch means the failure ended in an
                // exception instead of recursing until the stack ran out.
                NEB_CString place("neb-x");
            } catch (...) {
                // _exit skips destructors and atexit handlers, which could need memory that is no
                // longer there.
                _exit(0);
            }
            CHILD_CHECK(!"the heap was not exhausted");
        },
        ::testing::ExitedWithCode(0), "");
#endif
}
