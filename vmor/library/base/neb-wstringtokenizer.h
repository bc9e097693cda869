// Splits a wide string at a delimiter (in practice one character, such as the
// "/" of a path), skipping empty pieces.
#ifndef NEB_WSTRINGTOKENIZER_H
#define NEB_WSTRINGTOKENIZER_H

#include <cstdint>

#include "neb-wstring.h"

class NEB_WStringTokenizer {
public:
    // Shares the text's block; the position starts at 0.
    explicit NEB_WStringTokenizer(const NEB_WString& text) : mText(text), mPosition(0) {}

    // The next non-empty piece; the empty string once the text is used up. A
    // null or empty delimiter skips the rest of the text.
    NEB_WString nextToken(const wchar_t* delimiter);
    // The delimiter counts up to its first 0 character.
    NEB_WString nextToken(const NEB_WString& delimiter);

private:
    NEB_WString mText;
    std::int64_t mPosition;
};

#endif
