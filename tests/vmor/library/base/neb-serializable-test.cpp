// The class registry, exceptions written and read back by class name, and the
// stream output with the trace around it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core-test-environment.h"
#include "neb-cmdlineexception.h"
#include "neb-defaulttrace.h"
#include "neb-exception.h"
#include "neb-illegalstateexception.h"
#include "neb-stringserialization.h"
#include "serialization-test-support.h"

using core_test::narrow;
using core_test::text;
using serialization_test::messageOf;
using serialization_test::Node;
using serialization_test::RegistryTest;

namespace {

// A prototype that tells when it is deleted.
class Counted : public NEB_Serializable {
public:
    Counted(int tag, int* deleted) : mTag(tag), mpDeleted(deleted) {}
    // Each deletion adds one to the counter given at construction; for a clone that counter is the
    // shared static, so the test's own counters count only the prototypes it made.
    ~Counted() override { ++*mpDeleted; }
    NEB_WString getClassName() const override { return NEB_WString(L"Counted"); }
    // The clone keeps the tag, so an instance made from the registry shows which prototype was
    // registered (tag 2 in the first test).
    Counted* clone() const override { return new Counted(mTag, &mClonesDeleted); }
    int tag() const { return mTag; }

private:
    int mTag;
    int* mpDeleted;
    // One counter for the deletions of all clones, in every test.
    static int mClonesDeleted;
};
int Counted::mClonesDeleted = 0;

// Fails while it is being written.
class Failing : public NEB_Serializable {
public:
    NEB_WString getClassName() const override { return NEB_WString(L"Failing"); }
    Failing* clone() const override { return new Failing(*this); }
    // The base records are written first and only then the throw comes, so the failure happens
    // partway through the output.
    void serialize(NEB_Serialization& s) const override {
        NEB_Serializable::serialize(s);
        throw NEB_IllegalStateException("failing", 1, 0);
    }
};

// Returns "created" when the registry made an instance, which is deleted at once, and otherwise
// the exception's message, so both outcomes compare as strings.
std::string createFails(const wchar_t* name) {
    try {
        delete NEB_Serializable::createInstance(NEB_WString(name));
        return "created";
    } catch (const NEB_Exception& e) {
        return messageOf(e);
    }
}

// Adds nothing to RegistryTest; it only names this group of tests.
class Registry : public RegistryTest {};

TEST_F(Registry, PrototypesAreOwnedReplacedAndDeleted) {
    // With no prototype registered under the name, creation fails with RNV9205E.
    EXPECT_EQ(createFails(L"Counted"), "RNV9205E: An object of class Counted cannot be created "
                                       "or read (neb-serializable, line 70).");
    int firstDeleted = 0, secondDeleted = 0;
    Counted* first = new Counted(1, &firstDeleted);
    Counted* second = new Counted(2, &secondDeleted);
    NEB_Serializable::registerClass(first);
    // A second prototype under the same class name replaces the first, and the registry deletes
    // the one it replaced.
    NEB_Serializable::registerClass(second);
    EXPECT_EQ(firstDeleted, 1);
    // The same object again stays.
    NEB_Serializable::registerClass(second);
    // The registry still owns this prototype, so it was not deleted.
    EXPECT_EQ(secondDeleted, 0);
    std::unique_ptr<NEB_Serializable> made(
        NEB_Serializable::createInstance(NEB_WString(L"Counted")));
    // Tag 2 shows the instance came from the second prototype, and the next check shows it is a
    // separate object, not the prototype itself.
    EXPECT_EQ(dynamic_cast<Counted&>(*made).tag(), 2);
    EXPECT_NE(made.get(), second);

    try {
        // A null prototype is refused with the null-pointer message.
        NEB_Serializable::registerClass(nullptr);
        ADD_FAILURE() << "null registered";
    } catch (const NEB_Exception& e) {
        EXPECT_EQ(messageOf(e), "RNV9203E: Null pointer or empty slot used in neb-serializable, "
                                "line 56.");
    }

    // Deletes the registered prototypes, so secondDeleted becomes 1; calling it again is harmless
    // and leaves no class to create.
    NEB_Serializable::deleteRegistered();
    EXPECT_EQ(secondDeleted, 1);
    NEB_Serializable::deleteRegistered();
    EXPECT_EQ(createFails(L"Node"), "RNV9205E: An object of class Node cannot be created or "
                                    "read (neb-serializable, line 70).");
    // A registration after the end makes a new registry.
    NEB_Serializable::registerClass(new Node(5));
    EXPECT_EQ(createFails(L"Node"), "created");
}

TEST_F(Registry, ATextFormAndHashComeFromTheRecords) {
    Node node(7);
    // For each class level there is a version record, followed by the fields; Node(7) gives int=7,
    // an empty string, and a null child written as "-" inside parentheses.
    EXPECT_EQ(text(node.toString()), "\nversion=16,NEB_Serializable,1\nversion=4,Node,1\nint=7"
                                     "\nstring=0,\n(\nstring=1,-\n)");
    // The hash is the hash of this text form, so equal text means equal hashes, and == and !=
    // agree with the fields.
    EXPECT_EQ(node.hash(), static_cast<unsigned int>(node.toString().hash()));
    EXPECT_EQ(NEB_hash(node), node.hash());
    EXPECT_TRUE(node == Node(7));
    EXPECT_TRUE(node != Node(8));
}

// Every exception writes the class name "NEB_Exception": the prototype
// registered under it decides what is made.
TEST_F(Registry, ExceptionsReadBackAsTheirRegisteredPrototype) {
    // Carries a command, return code 2 and output on top of the message, all of which must survive
    // the round trip.
    NEB_CmdlineException original(NEB_MsgString(NEB_WString(L"failed"), 9199, nullptr), "make", 2,
                                  "error 1");
    NEB_StringSerialization writer;
    writer.writeObject(&original);
    NEB_CString written = writer.getText();

    // The prototype's own command, output and return code do not matter: reading replaces them, as
    // the checks against the original show.
    NEB_Serializable::registerClass(
        new NEB_CmdlineException(NEB_MsgString(NEB_WString(L"p"), 1, nullptr)));
    NEB_StringSerialization reader(written);
    std::unique_ptr<NEB_Serializable> read(reader.readObject());
    NEB_CmdlineException* command = NEB_CmdlineException::cast(read.get());
    EXPECT_TRUE(*command == original);
    EXPECT_EQ(text(command->getCommand()), "make");
    EXPECT_EQ(text(command->getOutput()), "error 1");
    EXPECT_EQ(command->getRc(), 2);
    EXPECT_TRUE(command->hasDetails());
    EXPECT_EQ(narrow(command->getMsgString()), "failed");

    // A plain exception reads its own two levels and finds the command-line
    // records where the object should end; the object read so far goes.
    NEB_Serializable::registerClass(new NEB_Exception(0));
    NEB_StringSerialization plain(written);
    try {
        // readObject throws, so this delete never runs; the message names "pop" as the class that
        // could not be read.
        delete plain.readObject();
        ADD_FAILURE() << "read as a plain exception";
    } catch (const NEB_Exception& e) {
        EXPECT_EQ(messageOf(e), "RNV9205E: An object of class pop cannot be created or read "
                                "(neb-stringserialization, line 270).");
    }
}

TEST_F(Registry, AClassVersionSettingDecidesTheCommandLineDetails) {
    NEB_CmdlineException original(NEB_MsgString(NEB_WString(L"failed"), 9199, nullptr), "make", 2,
                                  "error 1");
    NEB_StringSerialization writer;
    // At class version 1 no command-line details are written.
    writer.setClassVersion(NEB_WString(L"NEB_CmdlineException"), 1);
    writer.writeObject(&original);
    std::string written = text(writer.getText());
    // The object ends right after the version-1 record of NEB_CmdlineException, with no command,
    // return-code or output fields.
    const std::string tail = "\nversion=20,NEB_CmdlineException,1\n)";
    ASSERT_GE(written.size(), tail.size());
    EXPECT_EQ(written.substr(written.size() - tail.size()), tail);

    // The prototype holds cmd, 9 and out, yet the object read has no details and return code 0, so
    // none of the prototype's values are kept.
    NEB_Serializable::registerClass(
        new NEB_CmdlineException(NEB_MsgString(NEB_WString(L"p"), 1, nullptr), "cmd", 9, "out"));
    NEB_StringSerialization reader(writer.getText());
    std::unique_ptr<NEB_Serializable> read(reader.readObject());
    NEB_CmdlineException* command = NEB_CmdlineException::cast(read.get());
    EXPECT_FALSE(command->hasDetails());
    EXPECT_EQ(command->getRc(), 0);
    EXPECT_EQ(narrow(command->getMsgString()), "failed");
}

// --- Stream output ---------------------------------------------------------------

class StreamOutput : public RegistryTest {
protected:
    // The trace is stopped and its flags cleared before the base tear-down, so no later code
    // writes to the member stream and later tests start untraced.
    void TearDown() override {
        NEB_DefaultTrace::stop();
        NEB_DefaultTrace::setFlags(0);
        RegistryTest::TearDown();
    }
    // owned says whether the trace takes the stream over; ALL turns every trace level on.
    void start(std::ostream* stream, bool owned) {
        NEB_DefaultTrace::setStream(stream, owned);
        NEB_DefaultTrace::setFlags(NEB_DefaultTrace::ALL);
    }
    static void traceMarker() {
        // Seeing "marker" in the stream afterwards proves the trace writes to that stream again.
        NEB_DefaultTrace::writeLine(NEB_DefaultTrace::EXTENDED, "test", 1, NEB_CString("marker"));
    }
    // Outlives the trace, which TearDown stops.
    std::ostringstream trace;
};

TEST_F(StreamOutput, ShowsTheObjectMaskedAndKeepsTheTraceOut) {
    start(&trace, false);
    trace.str("");
    Node inner(2, nullptr, L"hidden");
    Node outer(1, &inner, L"secret");
    std::ostringstream out;
    // A pointer writes the object's whole text form with protected strings shown as ***; a null
    // pointer writes the null-object form.
    out << static_cast<const NEB_Serializable*>(&outer) << "|"
        << static_cast<const NEB_Serializable*>(nullptr);
    // Each object opens with "(", its class-name record and both version records; the nested inner
    // object repeats this head.
    const std::string head = "\n(\nstring=4,Node\nversion=16,NEB_Serializable,1\nversion=4,Node,1";
    EXPECT_EQ(out.str(), head + "\nint=1\nstring=3,***" + head +
                             "\nint=2\nstring=3,***\n(\nstring=1,-\n)\n)\n)|\n(\nstring=1,-\n)");
    // The trace statements of the writing went to the null stream.
    EXPECT_EQ(trace.str(), "");
    traceMarker();
    EXPECT_NE(trace.str().find("marker"), std::string::npos);

    // Also after a throw the trace stream is back.
    trace.str("");
    Failing failing;
    // Failing throws in the middle of writing, after the trace was diverted.
    EXPECT_THROW(out << static_cast<const NEB_Serializable*>(&failing), NEB_IllegalStateException);
    traceMarker();
    EXPECT_NE(trace.str().find("marker"), std::string::npos);
}

// The trace shows an object read, with its protected strings masked.
TEST_F(StreamOutput, TraceLinesShowObjectsMasked) {
    Node node(6, nullptr, L"secret");
    NEB_StringSerialization writer;
    // Written before the trace starts, so only the reading shows up in it.
    writer.writeObject(&node);
    start(&trace, false);
    trace.str("");
    NEB_StringSerialization reader(writer.getText());
    std::unique_ptr<NEB_Serializable> read(reader.readObject());
    // Called while the trace is on, so that its line appears as well.
    NEB_Serializable::deleteRegistered();
    const std::string lines = trace.str();
    EXPECT_NE(lines.find("neb-serialization:197 target=\n(\nstring=4,Node"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("\nint=6\nstring=3,***"), std::string::npos) << lines;
    // The protected string never reaches the trace unmasked.
    EXPECT_EQ(lines.find("secret"), std::string::npos) << lines;
    EXPECT_NE(lines.find("neb-serializable:139 deleting registered serializables"),
              std::string::npos)
        << lines;
}

TEST_F(StreamOutput, AnOwnedTraceFileStaysOpen) {
    char path[] = "/tmp/dorvan-trace-XXXXXX";
    // mkstemp creates a file with a unique name; it is closed at once, and the trace opens it
    // again by path.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    start(new std::ofstream(path), true);
    Node node(4);
    std::ostringstream out;
    // Writing an object diverts the trace and then puts it back. The owned file stream must be the
    // same one afterwards: the marker is found, no "got new stream" line appears, and "trace
    // started at" is written at most once (find equals rfind).
    out << static_cast<const NEB_Serializable*>(&node);
    traceMarker();
    NEB_DefaultTrace::stop();
    std::ifstream written(path);
    std::string all((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    // Removed before the checks, so the file goes away even when a check fails.
    std::remove(path);
    EXPECT_NE(all.find("marker"), std::string::npos);
    EXPECT_EQ(all.find("got new stream"), std::string::npos);
    EXPECT_EQ(all.find("trace started at"), all.rfind("trace started at"));
}

} // namespace
