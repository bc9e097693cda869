/*
 * Checks three things about the message string. Copy assignment takes the text and the number but
 * keeps the target's own context pointer, and assigning an object to itself leaves its text
 * intact. The appending constructors copy the number and context from their source, and a null
 * wide text adds nothing. The class accepts only its exact class name.
 */
#include <gtest/gtest.h>

#include "neb-msgstring.h"

namespace {
// Two distinct objects whose addresses serve only as two different context pointers; their values
// play no part.
const int sFirst = 0;
const int sSecond = 0;
} // namespace

TEST(MsgString, AssignmentTakesTextAndNumberButKeepsTheTargetsContext) {
    NEB_MsgString source(NEB_WString(L"source"), 12, &sFirst);
    NEB_MsgString target(NEB_WString(L"target"), 34, &sSecond);
    target = source;
    EXPECT_TRUE(target == L"source");
    EXPECT_EQ(target.getNumber(), 12);
    EXPECT_EQ(target.getContext(), &sSecond);
    const NEB_MsgString& itself = target;
    target = itself;
    EXPECT_TRUE(target == L"source");
}

TEST(MsgString, AppendingCopiesKeepNumberAndContextAndLeaveTheSourceAlone) {
    NEB_MsgString source(NEB_WString(L"abc"), 7, &sFirst);
    NEB_MsgString wide(source, NEB_WString(L"def"));
    NEB_MsgString text(source, L"xyz");
    NEB_MsgString none(source, static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(wide == L"abcdef");
    EXPECT_TRUE(text == L"abcxyz");
    EXPECT_TRUE(none == L"abc");
    EXPECT_TRUE(source == L"abc");
    for (const NEB_MsgString* m : {&wide, &text, &none}) {
        EXPECT_EQ(m->getNumber(), 7);
        EXPECT_EQ(m->getContext(), &sFirst);
    }
}

TEST(MsgString, KnowsOnlyItsOwnClassName) {
    NEB_MsgString message(NEB_WString(L""), -1, nullptr);
    EXPECT_TRUE(message.getClassName() == L"NEB_MsgString");
    EXPECT_TRUE(message.isInstanceOf(NEB_WString(L"NEB_MsgString")));
    EXPECT_FALSE(message.isInstanceOf(NEB_WString(L"NEB_WString")));
    EXPECT_FALSE(message.isInstanceOf(NEB_WString(L"neb_msgstring")));
}
