/*
 * Each call resumes at mPosition, skips any run of delimiters, returns the text up to the next
 * delimiter and moves mPosition past it.
 */
#include "neb-wstringtokenizer.h"

#include <cwchar>

NEB_WString NEB_WStringTokenizer::nextToken(const wchar_t* delimiter) {
    const std::int64_t length = static_cast<std::int64_t>(mText.length());
    const std::int64_t n =
        delimiter == nullptr ? 0 : static_cast<std::int64_t>(std::wcslen(delimiter));
    if (n == 0) {
        // Every position matches: the rest of the text is skipped.
        mPosition = length > mPosition ? length : mPosition;
        return NEB_WString();
    }
    // For "/a//b" with "/": position 0 matches and becomes 1, "a" is returned with position 3; the
    // next call skips to 4 and returns "b".
    for (;;) {
        if (mPosition >= length) {
            return NEB_WString();
        }
        std::int64_t k = mText.indexOf(delimiter, static_cast<std::size_t>(mPosition), false);
        if (k == mPosition) {
            // An empty piece: skip the whole delimiter.
            mPosition += n;
            continue;
        }
        std::size_t from = static_cast<std::size_t>(mPosition);
        if (k == -1) {
            mPosition = length;
            return mText.substring(from);
        }
        // Stepping over the delimiter lets the next call start right after it.
        mPosition = k + n;
        return mText.substring(from, static_cast<std::size_t>(k) - from);
    }
}

NEB_WString NEB_WStringTokenizer::nextToken(const NEB_WString& delimiter) {
    return nextToken(delimiter.data());
}
