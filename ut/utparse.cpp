#include "ut/utparse.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>

#include "unx/psio.h"
#include "unx/psstr.h"

/* EBCDIC translation of the national-language layer above. */
void utEbcdicToAscii(int codeSet, unsigned char* buffer, size_t length);

namespace {

const int kEbcdicCodeSet = 22;

/* Stands for a byte that begins no valid character; no decoder yields these
 * values, so such a byte equals only itself. */
const wchar_t kRawByte = 0xDC00;

/* Bytes of the character at p (one for an invalid or cut sequence). */
int charLength(const char* p) {
    if ((unsigned char)*p < 0x80)
        return 1;
    mbstate_t state = {};
    size_t n = mbrlen(p, MB_CUR_MAX, &state);
    return n == (size_t)-1 || n == (size_t)-2 || n == 0 ? 1 : (int)n;
}

/* The characters of text; the count. */
size_t decode(const char* text, size_t length, wchar_t* out) {
    mbstate_t state = {};
    size_t count = 0;
    for (size_t i = 0; i < length;) {
        unsigned char byte = (unsigned char)text[i];
        wchar_t c;
        if (byte < 0x80) {
            c = byte;
            ++i;
        } else {
            size_t n = mbrtowc(&c, text + i, length - i, &state);
            if (n == (size_t)-1 || n == (size_t)-2 || n == 0) {
                c = kRawByte | byte;
                state = mbstate_t{};
                n = 1;
            }
            i += n;
        }
        out[count++] = c;
    }
    return count;
}

bool isAscii(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if ((unsigned char)text[i] >= 0x80)
            return false;
    return true;
}

/* Equal as they are, or after towupper when fold is set. Two ASCII
 * characters that differ other than in the case bit, or that are no
 * letters, never meet under towupper, so most pairs need no call. */
inline bool sameCharacter(wint_t p, wint_t n, bool fold) {
    if (p == n)
        return true;
    if (!fold)
        return false;
    if (p < 0x80 && n < 0x80) {
        wint_t lower = p | 0x20;
        if (lower != (n | 0x20) || lower < 'a' || lower > 'z')
            return false;
    }
    return towupper(p) == towupper(n);
}

/* Room for the decoded characters of a text: on the stack for usual names. */
class CharBuffer {
public:
    explicit CharBuffer(size_t length)
        : data(length <= kInline ? inlineData
                                 : static_cast<wchar_t*>(malloc(sizeof(wchar_t) * length))) {}
    ~CharBuffer() {
        if (data != inlineData)
            free(data);
    }
    CharBuffer(const CharBuffer&) = delete;
    CharBuffer& operator=(const CharBuffer&) = delete;
    wchar_t* data;

private:
    static const size_t kInline = 256;
    wchar_t inlineData[kInline];
};

/* Glob matching of whole characters; on a mismatch only the last run of
 * multi is tried one character further, so the time is at most the product
 * of the two lengths. */
template <class Char>
int match(const Char* name, size_t n, const Char* pattern, size_t p, wint_t multi, wint_t single,
          bool fold) {
    size_t ni = 0, pi = 0;
    size_t starP = (size_t)-1, starN = 0;
    while (ni < n) {
        if (pi < p && (wint_t)pattern[pi] == multi) {
            while (pi < p && (wint_t)pattern[pi] == multi)
                ++pi;
            if (pi == p)
                return 1;
            starP = pi;
            starN = ni;
        } else if (pi < p && ((wint_t)pattern[pi] == single ||
                              sameCharacter((wint_t)pattern[pi], (wint_t)name[ni], fold))) {
            ++pi;
            ++ni;
        } else if (starP != (size_t)-1) {
            ni = ++starN;
            pi = starP;
        } else {
            return 0;
        }
    }
    while (pi < p && (wint_t)pattern[pi] == multi)
        ++pi;
    return pi == p ? 1 : 0;
}

/* 177 for a quote left open, 937 when the text run through was too long for
 * a token anyway. */
int unclosed(size_t passed, size_t limit) {
    return passed > limit ? UT_RC_TOKEN_TOO_LONG : UT_RC_UNCLOSED_QUOTE;
}

/* Narrow text steps by the locale's characters, wide text one character at a
 * time; limits count bytes in the one and characters in the other. */
struct NarrowText {
    using Char = char;
    static int length(const char* p) { return charLength(p); }
    static bool isSpace(char c) { return psIsSpace(c) != 0; }
};
struct WideText {
    using Char = wchar_t;
    static int length(const wchar_t*) { return 1; }
    static bool isSpace(wchar_t c) { return iswspace((wint_t)c) != 0; }
};

/* One scanner for both widths, so that the two read the same text alike. */
template <class Text> int nextQuotedToken(typename Text::Char** cursor, typename Text::Char* out) {
    using Char = typename Text::Char;
    const size_t limit = UT_TOKEN_SIZE - 1;
    auto isQuote = [](const Char* at) {
        return Text::length(at) == 1 && (*at == '"' || *at == '\'');
    };
    out[0] = 0;
    Char* p = *cursor;
    while (*p && Text::isSpace(*p))
        p += Text::length(p);
    Char* start = p;
    Char* end;
    Char* resume;
    if (isQuote(p)) {
        /* A quoted token; doubled double quotes inside it stay as they are. */
        Char quote = *p++;
        start = p;
        bool inDoubleQuotes = quote == '"';
        if (*p == '"') {
            inDoubleQuotes = !inDoubleQuotes;
            ++p;
        }
        for (;;) {
            if (!*p)
                return unclosed((size_t)(p - start), limit);
            int length = Text::length(p);
            if (length == 1 && *p == '"')
                inDoubleQuotes = !inDoubleQuotes;
            if (length == 1 && *p == quote && !inDoubleQuotes && (!p[1] || Text::isSpace(p[1]))) {
                end = p;
                resume = p + 1;
                break;
            }
            p += length;
        }
    } else {
        /* A plain token, perhaps key="quoted value". */
        bool inDoubleQuotes = false;
        Char valueQuote = 0;
        const Char* previous = nullptr;
        for (;;) {
            if (!*p) {
                if (valueQuote)
                    return unclosed((size_t)(p - start), limit);
                end = resume = p;
                break;
            }
            int length = Text::length(p);
            bool quote = isQuote(p);
            if (length == 1 && *p == '"')
                inDoubleQuotes = !inDoubleQuotes;
            if (!valueQuote) {
                if (Text::isSpace(*p)) {
                    end = p;
                    resume = p + length;
                    break;
                }
                if (quote && !p[1])
                    return unclosed((size_t)(p - start), limit);
                if (quote && previous && *previous == '=')
                    valueQuote = *p;
            } else if (length == 1 && *p == valueQuote && !inDoubleQuotes &&
                       (!p[1] || p[1] == ' ')) {
                end = resume = p + 1;
                break;
            }
            previous = p;
            p += length;
        }
    }
    size_t length = (size_t)(end - start);
    if (length > limit)
        return UT_RC_TOKEN_TOO_LONG;
    std::char_traits<Char>::copy(out, start, length);
    out[length] = 0;
    *cursor = resume;
    return 0;
}

/* True when every one of count bytes is a character of one byte. */
bool allSingleByte(const unsigned char* data, int count) {
    for (int i = 0; i < count; ++i) {
        if (data[i] < 0x80)
            continue;
        mbstate_t state = {};
        if (mbrlen(reinterpret_cast<const char*>(data + i), 1, &state) != 1)
            return false;
    }
    return true;
}

/* Where a dump goes: a stream or a buffer. */
class DumpSink {
public:
    DumpSink(FILE* stream, char* out) : stream(stream), out(out) {}
    void character(unsigned char c) {
        if (stream)
            psFprintf(0, stream, "%c", c);
        else
            used += (size_t)psSprintf(2, out + used, "%c", c);
    }
    void hex(unsigned char b) {
        if (stream)
            psFprintf(0, stream, "%.2X", b);
        else
            used += (size_t)psSprintf(3, out + used, "%.2X", b);
    }

private:
    FILE* stream;
    char* out;
    size_t used = 0;
};

void dump(DumpSink& sink, const unsigned char* data, int count, int mode) {
    if (!data || count <= 0)
        return;
    if (mode == 4 && !allSingleByte(data, count))
        mode = 2;
    int blanks = 0;
    for (int i = 0; i < count; ++i) {
        unsigned char byte = data[i];
        switch (mode) {
        case 2:
            sink.hex(byte);
            break;
        case 3:
            if (i > 0 && i % 4 == 0) {
                sink.character(' ');
                if (++blanks % 8 == 0)
                    sink.character('\n');
            }
            sink.hex(byte);
            break;
        case 0:
            utEbcdicToAscii(kEbcdicCodeSet, &byte, 1);
            [[fallthrough]];
        default:
            sink.character(psIsPrint(byte) ? byte : '.');
            break;
        }
    }
}

/* The first max(length of input, minLength) characters of both texts are
 * equal, or both texts end together before that. */
template <class Char> int abbrevMatch(const Char* input, const Char* keyword, size_t minLength) {
    if (!input || !keyword || !*input)
        return 0;
    size_t length = std::char_traits<Char>::length(input);
    if (length > std::char_traits<Char>::length(keyword))
        return 0;
    for (size_t i = 0, n = std::max(length, minLength); i < n; ++i) {
        if (input[i] != keyword[i])
            return 0;
        if (!input[i])
            break;
    }
    return 1;
}

const char kYesWords[] = " YES YE Y YUP TRUE T ON YOUBETCHA OUI SI JA 1 COOL AFFIRMATIVE 10-4 WAY "
                         "EXCELLENT BODACIOUS SURE ";
const char kNoWords[] = " NO N NOPE FALSE F OFF OF NOWAYMAN NON NEIN 0 UNCOOL NEGATIVE BOGUS ";
const size_t kLongestWord = 29;

} // namespace

int utWildcardMatch(const char* name, size_t nameLength, const char* pattern, size_t patternLength,
                    int multiChar, int singleChar, int foldCase) {
    if (!name)
        nameLength = 0;
    if (!pattern)
        patternLength = 0;
    if (nameLength == patternLength && (nameLength == 0 || memcmp(name, pattern, nameLength) == 0))
        return 1;
    bool fold = foldCase != 0;
    wint_t multi = (wint_t)multiChar, single = (wint_t)singleChar;
    /* ASCII bytes are characters of their own in every locale. */
    if (isAscii(name, nameLength) && isAscii(pattern, patternLength))
        return match(reinterpret_cast<const unsigned char*>(name), nameLength,
                     reinterpret_cast<const unsigned char*>(pattern), patternLength, multi, single,
                     fold);
    CharBuffer n(nameLength), p(patternLength);
    if (!n.data || !p.data)
        return 0;
    size_t nameChars = decode(name, nameLength, n.data);
    size_t patternChars = decode(pattern, patternLength, p.data);
    return match(n.data, nameChars, p.data, patternChars, multi, single, fold);
}

int utAbbrevMatch(const char* input, const char* keyword, size_t minLength) {
    return abbrevMatch(input, keyword, minLength);
}

int utAbbrevMatchW(const wchar_t* input, const wchar_t* keyword, size_t minLength) {
    return abbrevMatch(input, keyword, minLength);
}

void utNextToken(char** cursor, char* out, size_t limit) {
    if (!cursor || !*cursor || !out || limit == 0)
        return;
    char* p = *cursor;
    while (*p && psIsSpace(*p))
        p += charLength(p);
    size_t taken = 0;
    while (*p && !psIsSpace(*p) && taken < limit - 1)
        out[taken++] = *p++;
    out[taken] = 0;
    *cursor = p;
}

int utNextTokenW(wchar_t** cursor, wchar_t* out, size_t limit) {
    if (!cursor || !*cursor || !out || limit == 0)
        return 0;
    wchar_t* p = *cursor;
    while (*p && iswspace((wint_t)*p))
        ++p;
    size_t taken = 0;
    while (*p && !iswspace((wint_t)*p) && taken < limit - 1)
        out[taken++] = *p++;
    out[taken] = 0;
    *cursor = p;
    return *p && iswspace((wint_t)*p) ? 1 : 0;
}

int utNextQuotedToken(char** cursor, char* out) {
    return nextQuotedToken<NarrowText>(cursor, out);
}

int utNextQuotedTokenW(wchar_t** cursor, wchar_t* out) {
    return nextQuotedToken<WideText>(cursor, out);
}

void utDumpToFile(FILE* stream, const unsigned char* data, int count, int mode) {
    if (!stream)
        return;
    DumpSink sink(stream, nullptr);
    dump(sink, data, count, mode);
}

void utDumpToBuffer(char* out, const unsigned char* data, int count, int mode) {
    if (!out)
        return;
    out[0] = 0;
    DumpSink sink(nullptr, out);
    dump(sink, data, count, mode);
}

long utYesNo(const char* word, long yesValue, long noValue) {
    if (!word || !*word)
        return UT_YESNO_UNKNOWN;
    size_t length = strlen(word);
    if (length > kLongestWord)
        return UT_YESNO_UNKNOWN;
    char probe[kLongestWord + 3];
    probe[0] = ' ';
    memcpy(probe + 1, word, length);
    probe[length + 1] = ' ';
    probe[length + 2] = 0;
    /* The keywords are ASCII: a locale's own case rules (a Turkish dotted
     * capital I) would keep "si" from meeting SI. */
    psStrUprAscii(probe);
    if (strstr(kYesWords, probe))
        return yesValue;
    if (strstr(kNoWords, probe))
        return noValue;
    return UT_YESNO_UNKNOWN;
}

char* utReadSignificantLine(char* buffer, int size, FILE* stream, int* lineCount) {
    if (!buffer || size < 2 || !stream)
        return nullptr;
    while (psFgets(buffer, size, stream)) {
        if (lineCount)
            ++*lineCount;
        size_t length = strlen(buffer);
        if (length && buffer[length - 1] == '\n')
            buffer[--length] = 0;
        /* A lone '\r' ends a line too; before a '\n' the two are one line end. */
        if (length && buffer[length - 1] == '\r')
            buffer[--length] = 0;
        const char* first = buffer;
        while (*first && psIsSpace(*first))
            ++first;
        if (*first && *first != '*')
            return buffer;
    }
    return nullptr;
}

FILE* utFopenRc(const char* path, const char* mode, int* rc) {
    FILE* stream = psFopen(path, mode);
    if (stream && rc)
        *rc = 0;
    return stream;
}
