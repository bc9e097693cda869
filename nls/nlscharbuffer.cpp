/*
 * Appends narrow or wide text to a narrow message buffer: each append reserves room past the
 * current length, writes the text at the end, terminates it and recounts the length; a failed
 * growth empties the buffer and returns 0.
 */
#include "nls/nlscharbuffer.h"

#include <cstdlib>
#include <cstring>

#include "unx/psstr.h"

size_t nlsCharBuffer::append(const char* text, size_t n) {
    if (!text)
        return length_;
    if (n == 0)
        n = strlen(text);
    reserve(length_ + n + 1);
    if (!data_) {
        length_ = 0;
        return 0;
    }
    char* end = static_cast<char*>(data_) + length_;
    psStrNCpy(end, text, n);
    end[n] = 0;
    // The length comes from strlen over the whole buffer, so it stops at the first zero byte.
    length_ = strlen(static_cast<char*>(data_));
    return length_;
}

size_t nlsCharBuffer::appendWide(const wchar_t* text, size_t n) {
    if (!text)
        return length_;
    if (n == 0)
        n = wcslen(text);
    // Each wide character gets four bytes of room, plus four for the terminator.
    reserve(length_ + 4 * n + 4);
    if (!data_) {
        length_ = 0;
        return 0;
    }
    char* end = static_cast<char*>(data_) + length_;
    size_t k = psWcsToMbsN(end, text, 4 * n);
    if (k == (size_t)-1)
        k = 0;
    end[k] = 0;
    length_ = strlen(static_cast<char*>(data_));
    return length_;
}
