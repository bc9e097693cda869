// Splits a byte string at a delimiter text, one token per call.
#ifndef NEB_CSTRINGTOKENIZER_H
#define NEB_CSTRINGTOKENIZER_H

#include <cstdint>

#include "neb-cstring.h"

class NEB_CStringTokenizer {
public:
    // Shares the text's block; the position starts at 0.
    explicit NEB_CStringTokenizer(const NEB_CString& text) : mText(text), mPosition(0) {}

    // The text up to the next delimiter (matched case-sensitively), or the
    // rest when none follows; `atEnd` once the text is used up. An empty token
    // (a delimiter right at the position) is the empty string when
    // returnEmpty is set; otherwise it is skipped, and a skip that reaches the
    // end gives the empty string instead of atEnd. An empty delimiter makes
    // the rest of the text one token. The delimiter must not be null.
    NEB_CString nextToken(const char* delimiter, bool returnEmpty, const NEB_CString& atEnd);
    // The delimiter counts up to its first NUL.
    NEB_CString nextToken(const NEB_CString& delimiter, bool returnEmpty, const NEB_CString& atEnd);

private:
    NEB_CString mText;
    std::int64_t mPosition;
};

#endif
