/*
 * Holds the settings that start-up fills in and wraps the base library's message catalog,
 * environment access and debug output. Every text meant for the terminal or for debug output
 * passes through visible(), which turns each byte into exactly one printable cell. Line feeds are
 * kept only for debug text. debugLine formats with printf rules and hands the result to debugText,
 * which filters it the same way before writing to standard error.
 */
#include "browser/settings.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "neb-exception.h"
#include "neb-exithook.h"
#include "neb-nlswrapper.h"
#include "neb-system.h"

// Like every unit of the base library: the first of these to be destroyed at
// process end runs the installed exit function.
static NEB_ExitHook settingsExitHook;

const char* const hanaBackintPath = "/opt/quenby/qbx/vkt_hana/hdbbackint";

std::string bannerText;
int applicationType = APPTYPE_PROFILE_UNREADABLE;
bool debugEnabled = false;
std::string profilePath;
std::string logDirectory;
bool logDirectoryGiven = false;

namespace {

template <typename... Inserts>
std::string catalogText(unsigned number, const char* key, Inserts... inserts) {
    // Any catalog exception becomes an empty string, so appMessage never throws.
    try {
        NEB_MsgString message = NEB_NlsWrapper_getMessage(number, key, inserts...);
        NEB_CString narrow = message.toCString();
        // Built from data and length, so embedded NUL bytes do not cut the text short.
        return std::string(narrow.data(), narrow.length());
    } catch (NEB_Exception&) {
        // Before the catalog is open, or on the way out: show nothing rather
        // than fail a second time.
        return std::string();
    }
}

void appendVisible(std::string& shown, unsigned char c, bool keepLineFeeds) {
    // Byte 1 becomes "^A" (1 + 64 = 65), 27 becomes "^[" and 127 becomes "^?".
    if (c == '\n' && keepLineFeeds) {
        shown.push_back('\n');
    } else if (c < 32 || c == 127) {
        shown.push_back('^');
        shown.push_back(c == 127 ? '?' : static_cast<char>(c + 64));
    } else if (c >= 128 && (c < 160 || !std::isprint(c))) {
        // The terminal library would draw such a byte as two or three cells
        // ("M-x"), pushing a row past its window and onto the next line: one
        // cell, like every other byte.
        shown.push_back('?');
    } else {
        shown.push_back(static_cast<char>(c));
    }
}

std::string visible(const char* text, std::size_t length, bool keepLineFeeds) {
    std::string shown;
    // A string holding control bytes grows past this, since each such byte takes two characters.
    shown.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        appendVisible(shown, static_cast<unsigned char>(text[i]), keepLineFeeds);
    return shown;
}

} // namespace

void setProfilePath(const char* text) {
    // A null pointer leaves the path empty.
    profilePath = text ? text : "";
}

std::string appMessage(unsigned number, const char* key) {
    return catalogText(number, key);
}
std::string appMessage(unsigned number, const char* key, const char* text) {
    return catalogText(number, key, text ? text : "");
}
std::string appMessage(unsigned number, const char* key, int value) {
    return catalogText(number, key, value);
}
std::string appMessage(unsigned number, const char* key, int first, int second) {
    return catalogText(number, key, first, second);
}

void debugLine(const char* format, ...) {
    if (!debugEnabled)
        return;
    va_list args;
    va_start(args, format);
    // The copy is needed because the first vsnprintf consumes args, while the second pass for a
    // long line needs the arguments from the start.
    va_list again;
    va_copy(again, args);
    char small[512];
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    // Lines under 512 bytes come from the stack buffer. A 700-byte line is formatted again into a
    // 701-byte buffer, one extra for the NUL.
    if (static_cast<std::size_t>(length) < sizeof small) {
        debugText(small, static_cast<std::size_t>(length));
    } else {
        std::vector<char> large(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        debugText(large.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
}

void debugText(const char* text, std::size_t length) {
    if (!debugEnabled || text == nullptr)
        return;
    std::string shown = visibleLines(text, length);
    std::fwrite(shown.data(), 1, shown.size(), stderr);
}

std::string visibleText(const char* text, std::size_t length) {
    return visible(text, length, false);
}

std::string visibleText(const char* text) {
    // A null text gives an empty string.
    return text ? visible(text, std::char_traits<char>::length(text), false) : std::string();
}

std::string visibleLines(const char* text, std::size_t length) {
    return visible(text, length, true);
}

bool environmentValue(const char* name, std::string& value) {
    value.clear();
    // isEnvSet is asked first, so a variable set to an empty value is told apart from an unset
    // one.
    if (name == nullptr || !NEB_System::isEnvSet(name))
        return false;
    NEB_CString text = NEB_System::getenv(name);
    value.assign(text.data(), text.length());
    return true;
}

void setEnvironment(const char* name, const char* value) {
    NEB_System::setenv(NEB_CString(name), NEB_CString(value));
}
