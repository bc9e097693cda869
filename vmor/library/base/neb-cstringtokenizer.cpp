#include "neb-cstringtokenizer.h"

#include <cstring>

NEB_CString NEB_CStringTokenizer::nextToken(const char* delimiter, bool returnEmpty,
                                            const NEB_CString& atEnd) {
    const std::int64_t length = static_cast<std::int64_t>(mText.length());
    const std::int64_t n = static_cast<std::int64_t>(std::strlen(delimiter));
    if (n == 0) {
        // Every position would match without moving on: the rest is one token.
        if (mPosition >= length) {
            return atEnd;
        }
        NEB_CString token = mText.substring(static_cast<std::size_t>(mPosition));
        mPosition = length;
        return token;
    }
    // Empty tokens are skipped in this loop; once one was skipped, the end of
    // the text yields the empty string rather than the caller's end marker.
    bool skipped = false;
    for (;;) {
        if (mPosition >= length) {
            return skipped ? NEB_CString() : atEnd;
        }
        std::int64_t k = mText.indexOf(delimiter, static_cast<std::size_t>(mPosition), false);
        if (k == mPosition) {
            mPosition += n;
            if (returnEmpty) {
                return NEB_CString();
            }
            skipped = true;
            continue;
        }
        std::size_t from = static_cast<std::size_t>(mPosition);
        if (k == -1) {
            mPosition = length;
            return mText.substring(from);
        }
        mPosition = k + n;
        return mText.substring(from, static_cast<std::size_t>(k) - from);
    }
}

NEB_CString NEB_CStringTokenizer::nextToken(const NEB_CString& delimiter, bool returnEmpty,
                                            const NEB_CString& atEnd) {
    return nextToken(delimiter.data(), returnEmpty, atEnd);
}
