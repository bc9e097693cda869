// The owning pointer: how ownership moves, what an empty one refuses, and
// what happens when deleting a body throws.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "collections-test-support.h"
#include "neb-defaulttrace.h"
#include "neb-onlypointer.h"

using coll_test::failure;

namespace {

// Names of the bodies in the order they were destroyed; the fixture clears it before each test.
std::vector<std::string> sDeleted;

class Body {
public:
    explicit Body(const char* name, bool failing = false) : mName(name), mFailing(failing) {}
    // noexcept(false) lets deleting a body throw; the name is recorded before the throw, so a
    // failed delete still counts as a deletion.
    virtual ~Body() noexcept(false) {
        sDeleted.push_back(mName);
        if (mFailing)
            throw NEB_IllegalStateException("body", 7, 0);
    }
    std::string name() const { return mName; }

private:
    std::string mName;
    bool mFailing;
};

typedef NEB_OnlyPointer<Body> Owner;

class OnlyPointerTest : public ::testing::Test {
protected:
    void SetUp() override { sDeleted.clear(); }
};

// Default trace on a string for APPLICATION_MIN while it lives.
class TraceOn {
public:
    // The buffer is emptied after the trace is set up, so statements sees only what the test's own
    // calls write.
    TraceOn() {
        NEB_DefaultTrace::setStream(&mOut, false);
        NEB_DefaultTrace::setFlags(NEB_DefaultTrace::APPLICATION_MIN);
        mOut.str("");
    }
    ~TraceOn() {
        // Stops the trace and clears the flags, so later tests write nothing to a stream that no
        // longer exists.
        NEB_DefaultTrace::stop();
        NEB_DefaultTrace::setFlags(0);
    }
    // The places of the statements written, as "file:line label" in order.
    std::vector<std::string> statements() const {
        std::vector<std::string> found;
        std::string text = mOut.str();
        // Each match runs from a "neb-onlypointer:" place up to the next '=', which is the place
        // and the label of one traced statement.
        for (std::string::size_type at = text.find("neb-onlypointer:"); at != std::string::npos;
             at = text.find("neb-onlypointer:", at + 1)) {
            std::string::size_type end = text.find('=', at);
            found.push_back(text.substr(at, end - at));
        }
        return found;
    }
    std::string text() const { return mOut.str(); }

private:
    std::ostringstream mOut;
};

} // namespace

// The rows run in order on the same two owners, so each row starts from the state the previous one
// left. "" means an empty owner, and deleted is the running list of deletions. For example, in
// "transfer from an empty one", second holds b and first is empty; the move deletes b, leaves both
// empty and makes the list a, b.
TEST_F(OnlyPointerTest, OwnershipMovesBySetTransferAndRelease) {
    Body* a = new Body("a");
    Body* b = new Body("b");
    const struct {
        const char* step;
        std::function<void(Owner&, Owner&)> action;
        const char* first;  // body of the first owner afterwards
        const char* second; // body of the second owner afterwards
        std::vector<std::string> deleted;
    } rows[] = {
        {"set into an empty one only stores", [&](Owner& x, Owner&) { x.set(a); }, "a", "", {}},
        {"null into an empty one", [](Owner&, Owner& y) { y.set(nullptr); }, "a", "", {}},
        {"transfer to itself",
         [](Owner& x, Owner&) {
             // Moving an owner into itself through a reference keeps body a and deletes nothing.
             Owner& itself = x;
             x = std::move(itself);
         },
         "a",
         "",
         {}},
        {"transfer into an empty one", [](Owner& x, Owner& y) { y = std::move(x); }, "", "a", {}},
        {"set deletes the old body", [&](Owner&, Owner& y) { y.set(b); }, "", "b", {"a"}},
        {"transfer from an empty one deletes the target's body",
         [](Owner& x, Owner& y) { y = std::move(x); },
         "",
         "",
         {"a", "b"}},
        {"release hands out without deleting",
         [](Owner& x, Owner&) {
             x.set(new Body("c"));
             // release hands c out and empties the owner; c is deleted by the unique_ptr when the
             // lambda ends, and a second release gives null.
             std::unique_ptr<Body> out(x.release());
             EXPECT_EQ(x.release(), nullptr);
         },
         "",
         "",
         {"a", "b", "c"}},
        {"moving construction takes the body",
         [](Owner& x, Owner& y) {
             y.set(new Body("d"));
             // Moving construction empties y; z hands d on to x and then dies empty, so nothing is
             // deleted.
             Owner z(std::move(y));
             x.set(z.release());
         },
         "d",
         "",
         {"a", "b", "c"}},
    };
    Owner first, second;
    for (const auto& row : rows) {
        row.action(first, second);
        // get is checked before -> because -> on an empty owner throws, as the next test shows.
        EXPECT_EQ(first.get() ? first->name() : "", row.first) << row.step;
        EXPECT_EQ(second.get() ? second->name() : "", row.second) << row.step;
        EXPECT_EQ(sDeleted, row.deleted) << row.step;
    }
}

TEST_F(OnlyPointerTest, SettingTheOwnedBodyAgainAndEmptyAccessAreRefused) {
    // Setting the body that is already owned throws an illegal-state exception; the owner keeps
    // that body and deletes nothing.
    Owner owner(new Body("a"));
    Body* body = owner.get();
    EXPECT_EQ(failure([&] { owner.set(body); }), "IllegalState neb-onlypointer:84");
    // Runs the refused call again only to check the full message text; the failure check above
    // already proves that it throws.
    try {
        owner.set(body);
    } catch (const NEB_IllegalStateException& e) {
        EXPECT_EQ(core_test::narrow(e.getMessage()),
                  "RNV9211E: Illegal state in neb-onlypointer, line 84: pBody == mpBody.");
    }
    EXPECT_EQ(owner.get(), body);
    EXPECT_TRUE(sDeleted.empty());

    Owner empty;
    // Both -> and * on an empty owner throw a null-pointer exception, each at its own place.
    EXPECT_EQ(failure([&] { empty->name(); }), "NullPointer neb-onlypointer:118");
    EXPECT_EQ(failure([&] { (*empty).name(); }), "NullPointer neb-onlypointer:126");
    EXPECT_EQ(empty.get(), nullptr);
}

TEST_F(OnlyPointerTest, AThrowingBodyIsTracedInTwoLinesAndThePolicyLetsItGoOn) {
    {
        TraceOn trace;
        // An owner whose body throws on deletion lets the exception escape from its destructor,
        // and also from set when set replaces such a body.
        EXPECT_EQ(failure([] { Owner owner(new Body("a", true)); }), "IllegalState body:7");
        Owner replaced(new Body("b", true));
        EXPECT_EQ(failure([&] { replaced.set(new Body("c")); }), "IllegalState body:7");
        // set keeps the new body even though deleting the old one threw.
        EXPECT_EQ(replaced->name(), "c");
        // With APPLICATION_MIN each failed delete traces two statements, the message and the stack
        // trace, once from the destructor and once from set.
        EXPECT_EQ(trace.statements(), (std::vector<std::string>{
                                          "neb-onlypointer:68 NEB_CSTR(e.getMessage())",
                                          "neb-onlypointer:69 NEB_CSTR(e.getStackTrace())",
                                          "neb-onlypointer:91 NEB_CSTR(e.getMessage())",
                                          "neb-onlypointer:92 NEB_CSTR(e.getStackTrace())",
                                      }));
        EXPECT_NE(trace.text().find("NEB_CSTR(e.getMessage())=RNV9202E: Illegal state in body, "
                                    "line 7.\n"),
                  std::string::npos);
    }
    // Without the trace nothing is written; a body's other exceptions are
    // never traced.
    TraceOn otherFlags;
    // Replaces the flags so APPLICATION_MIN is off, leaving the trace set up but silent for these
    // statements.
    NEB_DefaultTrace::setFlags(NEB_DefaultTrace::FILEIO_MIN);
    EXPECT_EQ(failure([] { Owner owner(new Body("d", true)); }), "IllegalState body:7");
    EXPECT_TRUE(otherFlags.statements().empty());
    // a and b were deleted by the throwing deletes, c when replaced left the block, and d in the
    // last call.
    EXPECT_EQ(sDeleted, (std::vector<std::string>{"a", "b", "c", "d"}));
}
