/*
 * Appends narrow or wide text to a wide buffer whose length_ counts bytes, four per character;
 * each append reserves room for the text and a terminator, then recounts the length from the
 * terminated contents.
 */
#include "nls/nlswcharbuffer.h"

#include <cstdlib>
#include <cstring>

#include "unx/psstr.h"

size_t nlsWcharBuffer::append(const char* text, size_t n) {
    if (!text)
        return length_;
    if (n == 0)
        n = strlen(text);
    reserve(length_ + 4 * n + 4);
    // With no storage, the length is reset to 0 and 0 is returned.
    if (!data_) {
        length_ = 0;
        return 0;
    }
    wchar_t* end = static_cast<wchar_t*>(data_) + length_ / 4;
    size_t k = mbstowcs(end, text, n);
    // On a conversion error k is 0, so the terminator lands at the old end and nothing is
    // appended.
    if (k == (size_t)-1)
        k = 0;
    end[k] = 0;
    // The recount stops at the first zero character.
    length_ = wcslen(static_cast<wchar_t*>(data_)) * 4;
    return length_;
}

size_t nlsWcharBuffer::appendWide(const wchar_t* text, size_t n) {
    if (!text)
        return length_;
    if (n == 0)
        n = wcslen(text);
    reserve(length_ + 4 * n + 4);
    if (!data_) {
        length_ = 0;
        return 0;
    }
    wchar_t* end = static_cast<wchar_t*>(data_) + length_ / 4;
    psWcsNCpy(end, text, n);
    end[n] = 0;
    length_ = wcslen(static_cast<wchar_t*>(data_)) * 4;
    return length_;
}
