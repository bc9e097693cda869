// Test stand-in for the message repository of the string and lock tests: the
// messages of internal errors come back as "<number>|<file>|<line>" (and
// "|<reason>" for a state error with a reason), so a test can tell which
// source and line raised a failure. Linked before the library, it wins over
// the real repository.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nls/amsgrtrv.h"

namespace {
char* copy(const std::string& text) {
    char* block = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

char* format(unsigned msgNumber, va_list inserts) {
    switch (msgNumber) {
    case 9200:
    case 9201:
    case 9202:
    case 9203:
    case 9211:
    case 9213: {
        const char* file = va_arg(inserts, const char*);
        int line = va_arg(inserts, int);
        std::string text = std::to_string(msgNumber) + "|" + file + "|" + std::to_string(line);
        if (msgNumber == 9211) {
            text += std::string("|") + va_arg(inserts, const char*);
        }
        return copy(text);
    }
    default:
        return nullptr;
    }
}
} // namespace

int nlInitRepository(const char*, const char*) {
    return 0;
}
void nlTermRepository(void) {}
char* nlGetMessageCopy(unsigned msgNumber, va_list inserts) {
    return format(msgNumber, inserts);
}
char* nlGetEnglishMessageCopy(unsigned msgNumber, va_list inserts) {
    return format(msgNumber, inserts);
}
int nlGetSeverityClass(int msgNumber) {
    return msgNumber <= 0 ? 0 : 255;
}
