// The bottom layer: visible text, debug lines and the profile path.
#include "browser/settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// visibleText shows each control byte in caret form, such as NUL as ^@, ESC as ^[ and DEL as ^?.
// visibleLines does the same but keeps newlines, and each byte the C locale cannot print becomes a
// single ?.
TEST(Visible, ControlCharactersAreShownNotSent) {
    struct {
        std::string raw, shown, lines;
    } cases[] = {
        {"plain name", "plain name", "plain name"},
        {"\x1b[2J", "^[[2J", "^[[2J"},
        {"a\nb\tc\rd", "a^Jb^Ic^Md", "a\nb^Ic^Md"},
        {std::string("x\x7fy"), "x^?y", "x^?y"},
        // Bytes the locale (here C) cannot print take one cell each, never
        // the library's two- or three-cell "M-x" that ran past the window.
        {"caf\xc3\xa9", "caf??", "caf??"},
        {"a\x9b"
         "31mb",
         "a?31mb", "a?31mb"},
        {std::string("a\0b", 3), "a^@b", "a^@b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(visibleText(c.raw.data(), c.raw.size()), c.shown) << c.raw;
        EXPECT_EQ(visibleLines(c.raw.data(), c.raw.size()), c.lines) << c.raw;
    }
    // The one-argument form reads up to the terminating NUL, and a null pointer gives an empty
    // string.
    EXPECT_EQ(visibleText("\x1b"), "^[");
    EXPECT_EQ(visibleText(nullptr), "");
}

// Output appears only while debugEnabled is set. debugLine shows control bytes in caret form but
// keeps the final newline, a 2000-character value comes out whole, and debugText keeps newlines
// just as visibleLines does.
TEST(Debug, LinesOnlyWhenSwitchedOnAndNeverRaw) {
    debugEnabled = false;
    testing::internal::CaptureStderr();
    debugLine("hidden %d\n", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    debugEnabled = true;
    testing::internal::CaptureStderr();
    debugLine("name '%s'\n", "evil\x1b]2;x\x07\tname");
    std::string longValue(2000, 'v');
    debugLine("long %s\n", longValue.c_str());
    std::string raw = "line one\x1b[31m\nline two\n";
    debugText(raw.data(), raw.size());
    std::string written = testing::internal::GetCapturedStderr();
    debugEnabled = false;
    EXPECT_EQ(written,
              "name 'evil^[]2;x^G^Iname'\nlong " + longValue + "\nline one^[[31m\nline two\n");
}

// setProfilePath keeps its own copy, so changing the source afterwards leaves profilePath
// unchanged, and a null pointer clears it.
TEST(Settings, ProfilePathIsACopy) {
    std::string text = "/etc/backint.prof";
    setProfilePath(text.c_str());
    text[1] = 'X';
    EXPECT_EQ(profilePath, "/etc/backint.prof");
    setProfilePath(nullptr);
    EXPECT_EQ(profilePath, "");
}

} // namespace
