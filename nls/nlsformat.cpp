/*
 * Formats message bodies with their inserts and encodes inserts as log record items. nlCheckBody
 * sorts a body into a printf form (first byte 0x01 followed by a checked format) or a pre-parsed
 * form (first byte 0, with an insert count, an order, descriptors and text segments).
 * nlOrderInsert then formats a printf body in one piece, or takes each pre-parsed insert's values
 * in the sequence of the order bytes, formats it into a slot of the repository's insert area and
 * appends segments and slots in text order. Values come from an nlInsertSource, and every
 * conversion takes its star values and its value even when its text is dropped, so later inserts
 * stay aligned. nlBuildLogRecord walks the same two forms while holding the lock from
 * nlGetLockHandle and writes length-and-type prefixed items through nlInsertItem.
 */
#include "nls/nlsformat.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "unx/psstr.h"
#include "ut/trace.h"

namespace {

// Source name passed to every trPrintf call in this file.
const char kSource[] = "amsgrtrv";
// Mode that appendSegment passes to nlInsertHook with each segment; it starts at 2 and is changed
// only by nlSetInsertMode, for all later calls.
int insertMode = 2;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/* The next place of the insert area and the room left there. */
struct InsertArea {
    // Start of the free part of the area; each take moves it past the slot it hands out.
    char* next;
    // One past the last byte of the area.
    char* end;
    // Needs room above zero, which formatInsert checks first. With room 10 and written 4, next
    // advances 5 (text plus terminator); with written 12 it advances 9 plus 1, the whole room, so
    // later inserts find room 0.
    char* take(size_t written) {
        /* An insert that does not fit is cut at the end of the area. */
        char* start = next;
        size_t room = (size_t)(end - next);
        next += (written < room ? written : room - 1) + 1;
        return start;
    }
};

// Slot text for an insert that finds no room left in the area.
const char kEmpty[] = "";

/* A star value held to the bound of a literal width or precision. */
int boundedStar(int value) {
    // The sign is kept because a negative star width means left alignment: with NL_MAX_FIELD as N,
    // a star of N+5 becomes N and -(N+5) becomes -N.
    if (value > NL_MAX_FIELD)
        return NL_MAX_FIELD;
    if (value < -NL_MAX_FIELD)
        return -NL_MAX_FIELD;
    return value;
}

/* One insert's value, taken from the source as its conversion or its type
 * says. The long double stands beside the union: a union that holds one is
 * passed differently by older compilers, and the compiler says so at every
 * return of a value. */
struct InsertValue {
    // Says which member holds the value: LONG_DOUBLE uses ld, every other kind one union member.
    enum Kind { INT, LONG, LONG_LONG, DOUBLE, LONG_DOUBLE, TEXT, WIDE_TEXT, POINTER } kind;
    union {
        int i;
        long l;
        long long ll;
        double d;
        const char* text;
        const wchar_t* wide;
        const void* pointer;
    };
    long double ld;
};

// Calls exactly one take method of the source, chosen by kind, and records the kind so formatValue
// reads the same member.
InsertValue takeValue(InsertValue::Kind kind, nlInsertSource& src) {
    InsertValue v;
    v.kind = kind;
    switch (kind) {
    case InsertValue::INT:
        v.i = src.takeInt();
        break;
    case InsertValue::LONG:
        v.l = src.takeLong();
        break;
    case InsertValue::LONG_LONG:
        v.ll = src.takeLongLong();
        break;
    case InsertValue::DOUBLE:
        v.d = src.takeDouble();
        break;
    case InsertValue::LONG_DOUBLE:
        v.ld = src.takeLongDouble();
        break;
    case InsertValue::TEXT:
        v.text = src.takeText();
        break;
    case InsertValue::WIDE_TEXT:
        v.wide = src.takeWideText();
        break;
    case InsertValue::POINTER:
        v.pointer = src.takePointer();
        break;
    }
    return v;
}

/* The value a printf conversion takes, as printf reads it. */
InsertValue takeByConversion(const nlConversion& c, nlInsertSource& src) {
    // Examples: %lld and %Lf are long long and long double; %zu is long; %hd and %c are int; %lf
    // is a plain double, since l only widens integer conversions; %ls is a wide text.
    const char* len = c.length;
    bool isLong = !strcmp(len, "l") || !strcmp(len, "j") || !strcmp(len, "z") || !strcmp(len, "t");
    bool isLongLong = !strcmp(len, "ll") || !strcmp(len, "L");
    InsertValue::Kind kind;
    if (strchr("diouxX", c.conversion))
        kind = isLongLong ? InsertValue::LONG_LONG : isLong ? InsertValue::LONG : InsertValue::INT;
    else if (c.conversion == 'c')
        kind = InsertValue::INT;
    else if (c.conversion == 's')
        kind = !strcmp(len, "l") ? InsertValue::WIDE_TEXT : InsertValue::TEXT;
    else if (c.conversion == 'p')
        kind = InsertValue::POINTER;
    else
        kind = isLongLong ? InsertValue::LONG_DOUBLE : InsertValue::DOUBLE;
    return takeValue(kind, src);
}

/* The value of a pre-parsed insert, by its descriptor's type. */
InsertValue takeByType(int type, bool wideText, nlInsertSource& src) {
    // Types other than the three named are read as a double; nlCheckBody only lets the four known
    // types through, since typeMatches rejects the rest.
    switch (type) {
    case NL_INSERT_TEXT:
        return takeValue(wideText ? InsertValue::WIDE_TEXT : InsertValue::TEXT, src);
    case NL_INSERT_INT:
        return takeValue(InsertValue::INT, src);
    case NL_INSERT_INT64:
        return takeValue(InsertValue::LONG_LONG, src);
    default:
        return takeValue(InsertValue::DOUBLE, src);
    }
}

/* Formats one conversion (conv, a whole conversion text) with its star values
 * and its value into out; the length it would have, or -1. */
int formatValue(char* out, size_t room, const char* conv, int stars, const int star[2],
                const InsertValue& v) {
    // After the switch n is snprintf's result, which is the whole length the text would have even
    // when out was cut at room.
    int n = -1;
// Star values go before the value in the order of the '*' in conv, as printf reads them, so stars
// must equal that count.
#define NL_FORMAT_WITH(value)                                                                      \
    do {                                                                                           \
        if (stars == 0)                                                                            \
            n = snprintf(out, room, conv, value);                                                  \
        else if (stars == 1)                                                                       \
            n = snprintf(out, room, conv, star[0], value);                                         \
        else                                                                                       \
            n = snprintf(out, room, conv, star[0], star[1], value);                                \
    } while (0)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    switch (v.kind) {
    case InsertValue::INT:
        NL_FORMAT_WITH(v.i);
        break;
    case InsertValue::LONG:
        NL_FORMAT_WITH(v.l);
        break;
    case InsertValue::LONG_LONG:
        NL_FORMAT_WITH(v.ll);
        break;
    case InsertValue::DOUBLE:
        NL_FORMAT_WITH(v.d);
        break;
    case InsertValue::LONG_DOUBLE:
        NL_FORMAT_WITH(v.ld);
        break;
    case InsertValue::TEXT:
        NL_FORMAT_WITH(v.text ? v.text : "(null)");
        break;
    case InsertValue::POINTER:
        NL_FORMAT_WITH(v.pointer);
        break;
    case InsertValue::WIDE_TEXT:
        NL_FORMAT_WITH(v.wide ? v.wide : L"");
        break;
    }
#pragma GCC diagnostic pop
#undef NL_FORMAT_WITH
    // A failed conversion leaves an empty text in out while -1 still goes back, so callers can
    // both use the slot and see the failure.
    if (n < 0 && room > 0)
        out[0] = 0;
    return n;
}

/* Takes the star values of a conversion, held to their bound. */
void takeStars(int stars, nlInsertSource& src, int star[2]) {
    // At most two star values are read, for a width and a precision; unused ones stay 0.
    star[0] = star[1] = 0;
    for (int i = 0; i < stars && i < 2; ++i)
        star[i] = boundedStar(src.takeInt());
}

/* Formats one pre-parsed insert into the insert area; the slot's text. */
const char* formatInsert(InsertArea& area, const char* conv, int stars, int type,
                         nlInsertSource& src) {
    int star[2];
    takeStars(stars, src, star);
    // Wideness is decided by "ls" in the conversion text, so "%-20ls" reads a wchar_t pointer.
    InsertValue value = takeByType(type, strstr(conv, "ls") != nullptr, src);
    size_t room = (size_t)(area.end - area.next);
    /* The value is taken all the same, so that later inserts read their own. */
    if (room == 0)
        return kEmpty;
    /* A wide text goes through a copy whose characters the locale cannot show
     * are replaced, so that it cannot fail. */
    wchar_t* copy = nullptr;
    if (value.kind == InsertValue::WIDE_TEXT) {
        copy = psWcsDup(value.wide ? value.wide : L"");
        if (!copy)
            return area.take(0);
        nlSanitizeWide(copy);
        value.wide = copy;
    }
    // snprintf may report more than room; take cuts the advance at the area's end.
    int n = formatValue(area.next, room, conv, stars, star, value);
    free(copy);
    // A failed format takes 0, leaving a one-byte empty slot, since formatValue has set its first
    // byte to 0.
    return area.take(n < 0 ? 0 : (size_t)n);
}

/* A printf-form body formatted into at most room bytes with the terminator,
 * as vsnprintf formats it (a conversion that fails leaves the whole text
 * empty), except that every star value is held to its bound: a body with
 * stars, or inserts from another source than an argument list, is formatted
 * conversion by conversion. */
void formatPrintfBody(char* out, size_t room, const char* format, nlInsertSource& src) {
    out[0] = 0;
    va_list* args = src.argumentList();
    // The whole list goes to vsnprintf only when no star needs a bound; the copy leaves the
    // caller's list at its start.
    if (args && !strchr(format, '*')) {
        va_list ap;
        va_copy(ap, *args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        if (vsnprintf(out, room, format, ap) < 0)
            out[0] = 0;
#pragma GCC diagnostic pop
        va_end(ap);
        return;
    }
    // Bytes written so far without the terminator; every step keeps used at most room-1, so the
    // terminator always fits.
    size_t used = 0;
    std::string conv;
    /* Every conversion is formatted, also once the room is used up: one that
     * fails empties the text wherever it stands. */
    for (const char* p = format; *p;) {
        if (*p != '%') {
            const char* stop = strchr(p, '%');
            size_t run = stop ? (size_t)(stop - p) : strlen(p);
            // Example: room 16, used 10 and a run of 8 copy 5 bytes, filling 15 plus the
            // terminator; the rest of the run is skipped.
            size_t n = run < room - 1 - used ? run : room - 1 - used;
            memcpy(out + used, p, n);
            used += n;
            out[used] = 0;
            p += run;
            continue;
        }
        nlConversion c;
        int length = nlScanConversion(p, &c);
        if (length < 0)
            break; /* a checked body has none */
        // %% adds one '%' while room lasts and takes no argument.
        if (c.conversion == '%') {
            if (used + 1 < room)
                out[used++] = '%';
            out[used] = 0;
            p += length;
            continue;
        }
        // conv holds just this conversion, e.g. "%*.*f", so formatValue applies it alone with its
        // own star values.
        conv.assign(p, (size_t)length);
        int star[2];
        takeStars(c.stars, src, star);
        InsertValue value = takeByConversion(c, src);
        int n = formatValue(out + used, room - used, conv.c_str(), c.stars, star, value);
        if (n < 0) {
            out[0] = 0;
            return;
        }
        // Advance by the formatted length, cut so the terminator still fits: with room-used 5 and
        // n 9, used grows by 4.
        used += (size_t)n < room - used ? (size_t)n : room - used - 1;
        out[used] = 0;
        p += length;
    }
}

// Copies at most NL_SEGMENT_ROOM bytes of a segment, passes the copy through nlInsertHook with the
// current insert mode and appends the result; an empty segment or a failed allocation appends
// nothing.
template <typename Append> void appendSegment(const char* segment, Append append) {
    if (!*segment)
        return;
    char* copy = static_cast<char*>(malloc(NL_SEGMENT_ROOM + 1));
    if (!copy)
        return;
    snprintf(copy, NL_SEGMENT_ROOM + 1, "%s", segment);
    append(nlInsertHook(copy, insertMode));
    free(copy);
}

// A printf-form body formatted with the caller's arguments into at most room
// bytes and appended as narrow text (a wide buffer widens it); a failed
// allocation leaves the piece out.
void appendPrintfBody(nlsBuffer* out, const char* format, size_t room, nlInsertSource& src) {
    char* text = static_cast<char*>(malloc(room));
    if (!text)
        return;
    formatPrintfBody(text, room, format, src);
    // n 0 appends the whole text up to its terminator.
    out->append(text, 0);
    free(text);
}

/* A wide text or character insert placed by hand, as the narrow formatter
 * places it: flags other than '-' do nothing, a negative star width aligns
 * left, a negative star precision is none, a character ignores the
 * precision. The slot's text, empty when it does not fit the room. */
void placeWideInsert(const nlConversion& c, int stars, nlInsertSource& src, wchar_t* place,
                     size_t room) {
    int star[2];
    takeStars(stars, src, star);
    int k = 0;
    // Stars are read in order, so with both starred the width takes star[0] and the precision
    // star[1]; a missing literal width counts as 0.
    int width = c.widthStar ? star[k++] : (c.width < 0 ? 0 : c.width);
    int precision = c.precisionStar ? star[k++] : c.precision;
    bool left = c.left != 0;
    // Example: a star width of -6 becomes a left-aligned width of 6.
    if (width < 0) {
        left = true;
        width = -width;
    }
    wchar_t one[2] = {0, 0};
    const wchar_t* value;
    if (c.conversion == 'c') {
        one[0] = (wchar_t)(wint_t)src.takeInt();
        value = one;
        precision = -1;
    } else {
        value = src.takeWideText();
        if (!value)
            value = L"";
    }
    size_t length = c.conversion == 'c' ? 1 : wcslen(value);
    // Precision 0 shows nothing; a positive precision below the length cuts it, so "%.3ls" of
    // L"abcdef" keeps 3 characters; -1 means no precision.
    if (precision == 0) {
        value = L"";
        length = 0;
    } else if (precision > 0 && (size_t)precision < length) {
        length = (size_t)precision;
    }
    // Example: width 8 and length 3 need 9 wide characters with the terminator. A slot that does
    // not fit is left empty instead of cut.
    size_t need = ((size_t)width > length ? (size_t)width : length) + 1;
    if (need > room) {
        if (room > 0)
            place[0] = 0;
        return;
    }
    // For text the computed length goes as the precision; when it is 0 the value is already empty,
    // so nlPadWideInsert reading 0 as no limit still yields nothing.
    const char* form = c.conversion == 'c' ? (left ? "%-lc" : "%lc") : (left ? "%-ls" : "%ls");
    nlPadWideInsert(form, place, (unsigned)width, c.conversion == 'c' ? 0 : (unsigned)length,
                    value);
}

} // namespace

// Affects every later appendSegment call in the process.
void nlSetInsertMode(int mode) {
    insertMode = mode;
}
// Both hooks hand back the text unchanged, so a segment is appended as copied.
char* nlInsertHook(char* text, int) {
    return text;
}
char* nlInsertHook(char* text) {
    return text;
}

namespace {

/* A literal width or precision at s: its value, or -1 past NL_MAX_FIELD;
 * *s moves past its digits. */
int scanField(const char** s) {
    // Digits past the bound are still skipped but no longer added, so a long number cannot
    // overflow: with a bound of 100, "12345" stops at 123 and returns -1.
    int value = 0;
    for (; isDigit(**s); ++*s) {
        if (value <= NL_MAX_FIELD)
            value = value * 10 + (**s - '0');
    }
    return value > NL_MAX_FIELD ? -1 : value;
}

/* A '*' field, optionally naming its argument ("*2$"). */
bool scanStar(const char** s, nlConversion* c) {
    if (**s != '*')
        return false;
    // Each '*' counts one star value taken before the insert; a "*2$" form marks the conversion
    // positional, which both checks reject.
    ++c->stars;
    ++*s;
    const char* q = *s;
    while (isDigit(*q))
        ++q;
    if (q != *s && *q == '$') {
        c->positional = 1;
        *s = q + 1;
    }
    return true;
}

} // namespace

int nlScanConversion(const char* p, nlConversion* out) {
    // Width and precision -1 mean none was given.
    nlConversion c{};
    c.width = c.precision = -1;
    const char* s = p;
    if (*s != '%')
        return -1;
    ++s;
    // "%%" is two bytes long with conversion '%'.
    if (*s == '%') {
        c.conversion = '%';
        *out = c;
        return 2;
    }
    /* An argument number right after '%' ("%1$d"). */
    const char* q = s;
    while (isDigit(*q))
        ++q;
    if (q != s && *q == '$') {
        c.positional = 1;
        s = q + 1;
    }
    // Flags may repeat in any order; only '-' is recorded.
    for (; *s && strchr("-+ #0'", *s); ++s)
        if (*s == '-')
            c.left = 1;
    if (scanStar(&s, &c)) {
        c.widthStar = 1;
    } else if (isDigit(*s)) {
        c.width = scanField(&s);
        if (c.width < 0)
            return -1;
    }
    if (*s == '.') {
        ++s;
        if (scanStar(&s, &c)) {
            c.precisionStar = 1;
        } else {
            c.precision = scanField(&s);
            if (c.precision < 0)
                return -1;
        }
    }
    int l = 0;
    // hh and ll take two letters, any other modifier one, so "%lu" gives length "l" and conversion
    // 'u'.
    if ((s[0] == 'h' && s[1] == 'h') || (s[0] == 'l' && s[1] == 'l')) {
        c.length[l++] = s[0];
        c.length[l++] = s[1];
        s += 2;
    } else if (*s && strchr("hlLjzt", *s)) {
        c.length[l++] = *s++;
    }
    // Example: "%-08.3lf" returns 8 with left 1, width 8, precision 3, length "l" and conversion
    // 'f'.
    if (!*s || !strchr("diouxXeEfFgGaAcspn", *s))
        return -1;
    c.conversion = *s++;
    *out = c;
    return (int)(s - p);
}

// Maps a conversion to the insert type name a descriptor must match; h and hh count as plain int,
// and lengths without a name here, such as L, j or z, give null.
const char* nlConversionInsertType(const nlConversion* c) {
    const char* len = c->length;
    switch (c->conversion) {
    case 's':
        if (!*len)
            return "s";
        if (!strcmp(len, "l"))
            return "ls";
        return nullptr;
    case 'c':
        if (!*len || !strcmp(len, "l"))
            return "c";
        return nullptr;
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X': {
        bool isSigned = c->conversion == 'd' || c->conversion == 'i';
        if (!*len || !strcmp(len, "h") || !strcmp(len, "hh"))
            return isSigned ? "d" : "u";
        if (!strcmp(len, "l"))
            return isSigned ? "ld" : "lu";
        if (!strcmp(len, "ll"))
            return isSigned ? "lld" : "llu";
        return nullptr;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (!*len || !strcmp(len, "l"))
            return "f";
        return nullptr;
    default:
        return nullptr;
    }
}

// Every '%' must begin a valid conversion, and positional ones or %n make it -1; scanning resumes
// after each conversion, so the second '%' of "%%" is not read again.
int nlCheckPrintfFormat(const char* format) {
    for (const char* p = strchr(format, '%'); p; p = strchr(p, '%')) {
        nlConversion c;
        int n = nlScanConversion(p, &c);
        if (n < 0 || c.positional || c.conversion == 'n')
            return -1;
        p += n;
    }
    return 0;
}

namespace {

/* The value types a conversion may take. */
bool typeMatches(int type, const nlConversion& c) {
    // Example: NL_INSERT_INT accepts %d, %hu or %c but not %ld, which needs NL_INSERT_INT64.
    const char* t = nlConversionInsertType(&c);
    if (!t)
        return false;
    switch (type) {
    case NL_INSERT_TEXT:
        return !strcmp(t, "s") || !strcmp(t, "ls");
    case NL_INSERT_INT:
        return !strcmp(t, "d") || !strcmp(t, "u") || !strcmp(t, "c");
    case NL_INSERT_INT64:
        return !strcmp(t, "lld") || !strcmp(t, "llu") || !strcmp(t, "ld") || !strcmp(t, "lu");
    case NL_INSERT_DOUBLE:
        return !strcmp(t, "f");
    default:
        return false;
    }
}

} // namespace

int nlCheckBody(const char* body, size_t length, nlPreparsedBody* parsed) {
    if (length == 0)
        return NL_BODY_OTHER;
    // The byte 0x01 marks a printf body; its format starts at the next byte.
    if (body[0] == 0x01)
        return nlCheckPrintfFormat(body + 1) == 0 ? NL_BODY_PRINTF : -2;
    // NL_BODY_OTHER is neither form, and nlOrderInsert appends nothing for it.
    if (body[0] != 0)
        return NL_BODY_OTHER;

    const char* end = body + length; /* body[length] is the terminator */
    // Bytes 0 to 5 are a header of which only byte 5, the insert count, is read.
    if (length < 6)
        return -2;
    nlPreparsedBody p{};
    p.count = (unsigned char)body[5];
    if (p.count > NL_MAX_INSERTS)
        return -2;
    const char* s = body + 6;
    if ((size_t)(end - s) < p.count)
        return -2;
    // The order bytes must be a permutation of 0 to count-1: with count 3, order 2,0,1 passes and
    // 0,0,1 fails on the duplicate.
    bool seen[NL_MAX_INSERTS] = {false};
    for (unsigned k = 0; k < p.count; ++k) {
        unsigned d = (unsigned char)s[k];
        if (d >= p.count || seen[d])
            return -2;
        seen[d] = true;
        p.order[k] = (unsigned char)d;
    }
    s += p.count;
    // Each descriptor is a stars byte, a type byte and a zero-terminated conversion that must be
    // exactly one conversion, not positional, %n or %%, whose star count and type agree with those
    // bytes.
    for (unsigned d = 0; d < p.count; ++d) {
        if (end - s < 2)
            return -2;
        p.descriptor[d].stars = (unsigned char)s[0];
        p.descriptor[d].type = (unsigned char)s[1];
        s += 2;
        const char* conv = s;
        // The search may reach end itself, the terminator, so a conversion running to the end
        // finds stop at end and is rejected.
        const char* stop = static_cast<const char*>(memchr(s, 0, (size_t)(end - s) + 1));
        if (!stop || stop == end)
            return -2; /* a conversion cannot end the body */
        nlConversion c;
        int n = nlScanConversion(conv, &c);
        if (n < 0 || conv + n != stop || c.positional || c.conversion == 'n' || c.conversion == '%')
            return -2;
        if (c.stars != p.descriptor[d].stars || !typeMatches(p.descriptor[d].type, c))
            return -2;
        p.descriptor[d].conversion = conv;
        s = stop + 1;
    }
    // count+1 segments follow, one before each slot and one after the last; only the last may end
    // at the terminator.
    for (unsigned i = 0; i <= p.count; ++i) {
        if (s > end)
            return -2;
        const char* stop = static_cast<const char*>(memchr(s, 0, (size_t)(end - s) + 1));
        if (!stop)
            return -2;
        p.segment[i] = s;
        s = stop + 1;
    }
    // parsed may be null when only the kind is wanted.
    if (parsed)
        *parsed = p;
    return NL_BODY_PREPARSED;
}

// Wraps the argument list as an insert source for the general form.
int nlOrderInsert(nlsRepository* r, nlsCharBuffer* out, const char* body, size_t length,
                  va_list args) {
    nlArgumentList inserts(args);
    return nlOrderInsert(r, out, body, length, inserts);
}

int nlOrderInsert(nlsRepository* r, nlsWcharBuffer* out, const char* body, size_t length,
                  va_list args) {
    nlArgumentList inserts(args);
    return nlOrderInsert(r, out, body, length, inserts);
}

int nlOrderInsert(nlsRepository* r, nlsCharBuffer* out, const char* body, size_t length,
                  nlInsertSource& inserts) {
    nlPreparsedBody p;
    int kind = nlCheckBody(body, length, &p);
    if (kind == NL_BODY_PRINTF) {
        // A printf body is formatted within NL_PRINTF_ROOM bytes, starting after its 0x01 marker.
        appendPrintfBody(out, body + 1, NL_PRINTF_ROOM, inserts);
    } else if (kind == NL_BODY_PREPARSED) {
        /* Inserts are formatted in argument order; the slots are in text order. */
        const char* slot[NL_MAX_INSERTS];
        // Each call starts again at the beginning of r's insertArea, so slot texts hold only until
        // the next pre-parsed call on r.
        InsertArea area{r->insertArea, r->insertArea + sizeof r->insertArea};
        // Example: order 1,0 formats descriptor 1 first, so it takes the first arguments, but its
        // text lands in slot[1], shown after segment 1.
        for (unsigned k = 0; k < p.count; ++k) {
            unsigned d = p.order[k];
            slot[d] = formatInsert(area, p.descriptor[d].conversion, p.descriptor[d].stars,
                                   p.descriptor[d].type, inserts);
        }
        auto narrow = [out](const char* t) { out->append(t, 0); };
        // An empty first segment still goes through append, which reserves room and sets the
        // length, while appendSegment would skip it.
        if (*p.segment[0])
            appendSegment(p.segment[0], narrow);
        else
            out->append("", 0);
        for (unsigned i = 0; i < p.count; ++i) {
            out->append(slot[i], 0);
            appendSegment(p.segment[i + 1], narrow);
        }
    }
    if (TR_NLS)
        trPrintf(kSource, __LINE__, "return from nlOrderInsert (char), msgLen %d:\n",
                 (int)out->length());
    return (int)out->length();
}

int nlOrderInsert(nlsRepository* r, nlsWcharBuffer* out, const char* body, size_t length,
                  nlInsertSource& inserts) {
    nlPreparsedBody p;
    int kind = nlCheckBody(body, length, &p);
    if (kind == NL_BODY_PRINTF) {
        // Here the printf body is held to NL_SEGMENT_ROOM bytes, not NL_PRINTF_ROOM.
        appendPrintfBody(out, body + 1, NL_SEGMENT_ROOM, inserts);
    } else if (kind == NL_BODY_PREPARSED) {
        /* Wide texts and characters are placed by hand; the rest is formatted
         * narrow and widened. Slots hold wide texts in the insert area. */
        wchar_t* area = reinterpret_cast<wchar_t*>(r->insertArea);
        // areaEnd counts whole wchar_t cells of the same insertArea.
        wchar_t* areaEnd = area + sizeof r->insertArea / sizeof(wchar_t);
        const wchar_t* slot[NL_MAX_INSERTS];
        for (unsigned k = 0; k < p.count; ++k) {
            unsigned d = p.order[k];
            const char* conv = p.descriptor[d].conversion;
            int stars = p.descriptor[d].stars;
            nlConversion c;
            nlScanConversion(conv, &c); /* checked with the body */
            size_t room = (size_t)(areaEnd - area);
            wchar_t* place = area;
            // Only %ls and %lc are placed by hand; %s, %c and numbers are formatted narrow in a
            // temporary area of NL_SEGMENT_ROOM bytes and widened by mbstowcs.
            bool wide = (c.conversion == 's' || c.conversion == 'c') && !strcmp(c.length, "l");
            if (wide) {
                placeWideInsert(c, stars, inserts, place, room);
            } else {
                char* narrow = static_cast<char*>(malloc(NL_SEGMENT_ROOM));
                InsertArea tmp{narrow, narrow ? narrow + NL_SEGMENT_ROOM : nullptr};
                if (narrow) {
                    formatInsert(tmp, conv, stars, p.descriptor[d].type, inserts);
                } else {
                    /* No room to format it: its values are taken all the same. */
                    int star[2];
                    takeStars(stars, inserts, star);
                    takeByType(p.descriptor[d].type, false, inserts);
                }
                if (room > 0) {
                    place[0] = 0;
                    if (narrow) {
                        // At most room-1 wide characters are converted so the terminator fits; a
                        // conversion error leaves the slot empty.
                        size_t k2 = mbstowcs(place, narrow, room - 1);
                        place[k2 == (size_t)-1 ? 0 : k2] = 0;
                    }
                }
                free(narrow);
            }
            // area moves past the slot text and its terminator, so the next slot follows it; once
            // room is 0 it stays 0 and every later slot is L"".
            if (room > 0) {
                slot[d] = place;
                area += wcslen(place) + 1;
            } else {
                slot[d] = L"";
            }
        }
        auto narrowAppend = [out](const char* t) { out->append(t, 0); };
        // Segments go in as narrow text and slots through appendWide, each slot after the segment
        // before it.
        appendSegment(p.segment[0], narrowAppend);
        for (unsigned i = 0; i < p.count; ++i) {
            out->appendWide(slot[i], 0);
            appendSegment(p.segment[i + 1], narrowAppend);
        }
    }
    if (TR_NLS)
        trPrintf(kSource, __LINE__, "return from nlOrderInsert(wchar), msgLen %d:\n",
                 (int)out->length());
    return (int)out->length();
}

// Formats into a temporary buffer of eight units, then copies at most outSize-1 bytes into out;
// the return is the copied length, so a cut message reports the cut length.
int nlOrderInsertFixed(nlsRepository* r, char* out, size_t outSize, const char* body, size_t length,
                       va_list args) {
    if (!out || outSize == 0)
        return 0;
    nlsCharBuffer buffer(8);
    va_list ap;
    // The copy leaves the caller's list unconsumed.
    va_copy(ap, args);
    nlOrderInsert(r, &buffer, body, length, ap);
    va_end(ap);
    snprintf(out, outSize, "%s", buffer.text() ? buffer.text() : "");
    return (int)strlen(out);
}

int nlOrderInsertFixedW(nlsRepository* r, wchar_t* out, size_t outSize, const char* body,
                        size_t length, va_list args) {
    if (!out || outSize == 0)
        return 0;
    nlsWcharBuffer buffer(8);
    va_list ap;
    va_copy(ap, args);
    nlOrderInsert(r, &buffer, body, length, ap);
    va_end(ap);
    const wchar_t* text = buffer.text() ? buffer.text() : L"";
    // wcsncpy does not terminate a cut copy, hence the explicit 0 in the last cell.
    wcsncpy(out, text, outSize - 1);
    out[outSize - 1] = 0;
    return (int)wcslen(out);
}

// Pads value to width with spaces: form "%ls", width 6 and L"abc" give three spaces then abc,
// "%-ls" gives abc then three spaces. out needs the larger of width and length plus one cell,
// which placeWideInsert checks before calling; with width 0 or a longer value the terminator goes
// right after the value.
void nlPadWideInsert(const char* conversion, wchar_t* out, unsigned width, unsigned precision,
                     const wchar_t* value) {
    size_t convLen = strlen(conversion);
    if (width != 0) {
        wmemset(out, L' ', width);
        out[width] = 0;
    }
    size_t valueLen = wcslen(value);
    size_t length;
    if (convLen > 0 && conversion[convLen - 1] == 'c')
        length = 1;
    else if (precision != 0 && precision < valueLen)
        length = precision;
    else
        length = valueLen;
    wchar_t* dst = out;
    bool left = convLen > 1 && conversion[1] == '-';
    if (!left && width != 0 && width >= length)
        dst = out + (width - length);
    wmemcpy(dst, value, length);
    if (length > width || width == 0)
        dst[length] = 0;
}

// Replaces each character that wcrtomb cannot convert in the current locale with '_', each with a
// fresh state, so a later wide-to-narrow conversion does not fail on it; a null text is left
// alone.
void nlSanitizeWide(wchar_t* text) {
    char buf[MB_LEN_MAX];
    for (; text && *text; ++text) {
        mbstate_t st{};
        if (wcrtomb(buf, *text, &st) == (size_t)-1)
            *text = L'_';
    }
}

// Maps a severity letter to its code; 'M' gives -1 and any other unlisted letter -2.
int nlSeverityCode(char letter) {
    switch (letter) {
    case 'Z':
        return 0;
    case 'T':
        return 1;
    case 'R':
        return 2;
    case 'K':
        return 3;
    case 'I':
        return 4;
    case 'W':
        return 5;
    case 'E':
        return 6;
    case 'S':
        return 7;
    case 'L':
        return 8;
    case 'M':
        return -1;
    default:
        return -2;
    }
}

// Codes 3 to 7 are the letters K, I, W, E and S.
int nlSeverityKeepsId(int code) {
    return code >= 3 && code <= 7;
}

#include "nls/amsglog.h"

namespace {

// Stores the low 16 bits of v high byte first: 0x1234 gives the bytes 0x12 and 0x34.
void putU16BE(char* p, unsigned v) {
    p[0] = (char)(v >> 8);
    p[1] = (char)v;
}

// Maps a severity code to the record's class; unlisted codes such as 0 or 2 give 0, and E (6)
// gives 4.
int severityClass(int code) {
    switch (code) {
    case 1:
        return 7;
    case 4:
        return 2;
    case 5:
        return 3;
    case 6:
        return 4;
    case 7:
        return 5;
    default:
        return 0;
    }
}

} // namespace

// Appends one item as a 2-byte big-endian total length (data plus the 4-byte prefix), a 2-byte
// type and the data, moving *cursor past it. Example: a U16 item of 300 writes 00 06, the type,
// then 01 2C.
int nlInsertItem(char** cursor, char* end, int type, int isWide, const void* value) {
    char data[PS_CONV_LIMIT * 4 + 1];
    size_t n = 0;
    switch (type) {
    case NL_ITEM_CHAR:
        if (isWide) {
            char mb[MB_LEN_MAX];
            mbstate_t st{};
            if (wcrtomb(mb, *static_cast<const wchar_t*>(value), &st) == (size_t)-1) {
                if (TR_NLS)
                    trPrintf(kSource, __LINE__,
                             "nlInsertItem: item could not be converted to multibyte\n");
                mb[0] = 0;
            }
            // Only the first byte of the multibyte form is kept; a character that does not convert
            // becomes a zero byte.
            data[0] = mb[0];
        } else {
            data[0] = *static_cast<const char*>(value);
        }
        n = 1;
        break;
    case NL_ITEM_U16:
        putU16BE(data, *static_cast<const uint16_t*>(value));
        n = 2;
        break;
    case NL_ITEM_U16_AS_U32: {
        unsigned v = *static_cast<const uint16_t*>(value);
        data[0] = data[1] = 0;
        putU16BE(data + 2, v);
        n = 4;
        break;
    }
    case NL_ITEM_TEXT:
        if (isWide) {
            // wcstombs writes at most PS_CONV_LIMIT bytes; a character it cannot convert makes the
            // text empty.
            size_t k = wcstombs(data, static_cast<const wchar_t*>(value), PS_CONV_LIMIT);
            n = k == (size_t)-1 ? 0 : k;
        } else {
            const char* text = static_cast<const char*>(value);
            // A narrow text is cut at the size of data less one; null counts as empty.
            n = strnlen(text ? text : "", sizeof data - 1);
            memcpy(data, text ? text : "", n);
        }
        break;
    default:
        if (TR_NLS)
            trPrintf(kSource, __LINE__, "nlInsertItem: unsupported type %d\n", type);
        n = 0;
    }
    // When the item would pass end or exceed 0xFFFF, nothing is written, the cursor stays and -1
    // goes back.
    if (n + 4 > 0xFFFF || (size_t)(end - *cursor) < n + 4)
        return -1;
    putU16BE(*cursor, (unsigned)(n + 4));
    putU16BE(*cursor + 2, (unsigned)type);
    memcpy(*cursor + 4, data, n);
    *cursor += n + 4;
    return 0;
}

int nlBuildLogRecord(nlsRepository* r, nlLogHeader* header, char** cursor, char* end,
                     va_list args) {
    // Writes a marker at the cursor without moving it: six question marks when the lock cannot be
    // taken, five when the message is not found.
    auto mark = [&](const char* text) {
        size_t room = (size_t)(end - *cursor);
        if (room > 0)
            snprintf(*cursor, room, "%s", text);
    };
    pkMutexHandle lock = nlGetLockHandle();
    if (!lock || pkMutexAcquire(lock) != 0) {
        mark("??????");
        return 0;
    }
    // The message is looked up with the lock held; every later return releases it first.
    nlsMsgEntry* entry = nlFindMessage(r, header->msgNum);
    if (!entry) {
        pkMutexRelease(lock);
        mark("?????");
        return 0;
    }
    const char* body = nlEntryText(entry);
    size_t length = entry->length;
    // For codes 3 to 7 the first 9 bytes are skipped, or the whole body when it is shorter.
    if (nlSeverityKeepsId(entry->severity)) {
        body += length < 9 ? length : 9;
        length -= length < 9 ? length : 9;
    }
    header->itemCount = 0;
    header->severityClass = (uint8_t)severityClass(entry->severity);
    nlArgumentList inserts(args);
    int ok = 1;
    nlPreparsedBody p;
    int kind = nlCheckBody(body, length, &p);
    if (kind == NL_BODY_PRINTF) {
        /* The printf form is read straight from the body, without descriptors:
         * the detailed trace names that path before its items. */
        if (TR_NLS && TR_DEBUG)
            trPrintf(kSource, __LINE__, "fastpath\n");
        // itemCount counts every conversion but %%, yet only integer and %p conversions write an
        // item; the others still take their values so the arguments stay aligned.
        for (const char* s = strchr(body + 1, '%'); s && ok; s = strchr(s, '%')) {
            nlConversion c;
            int n = nlScanConversion(s, &c);
            if (n < 0)
                break;
            s += n;
            if (c.conversion == '%')
                continue;
            /* Every conversion takes its arguments, so that later ones read their
             * own; the integers and the texts of 'p' become items. */
            int star[2];
            takeStars(c.stars, inserts, star);
            InsertValue v = takeByConversion(c, inserts);
            ++header->itemCount;
            if (strchr("diouxX", c.conversion)) {
                long long value = v.kind == InsertValue::INT    ? v.i
                                  : v.kind == InsertValue::LONG ? v.l
                                                                : v.ll;
                if (TR_NLS && c.conversion == 'u')
                    trPrintf(kSource, __LINE__, "   found unsigned '%u'\n", (unsigned)value);
                else if (TR_NLS)
                    trPrintf(kSource, __LINE__, "   found int '%d'\n", (int)value);
                // Only the low 16 bits are kept, so 70000 gives 4464; %u becomes a 2-byte item and
                // the other integer conversions a 4-byte one with two leading zero bytes.
                uint16_t low = (uint16_t)value;
                ok = nlInsertItem(cursor, end,
                                  c.conversion == 'u' ? NL_ITEM_U16 : NL_ITEM_U16_AS_U32, 0,
                                  &low) == 0;
            } else if (c.conversion == 'p') {
                if (TR_NLS)
                    trPrintf(kSource, __LINE__, "   found pointer '%p'\n", v.pointer);
                // The pointer of %p is read as narrow text.
                const char* text = static_cast<const char*>(v.pointer);
                ok = nlInsertItem(cursor, end, NL_ITEM_TEXT, 0, text ? text : "") == 0;
            }
        }
    } else if (kind == NL_BODY_PREPARSED) {
        // Here itemCount is the insert count, even though a double insert writes no item.
        header->itemCount = (uint8_t)p.count;
        for (unsigned k = 0; k < p.count && ok; ++k) {
            unsigned d = p.order[k];
            int star[2];
            takeStars(p.descriptor[d].stars, inserts, star);
            bool wide = strstr(p.descriptor[d].conversion, "ls") != nullptr;
            InsertValue v = takeByType(p.descriptor[d].type, wide, inserts);
            switch (v.kind) {
            case InsertValue::TEXT:
                ok = nlInsertItem(cursor, end, NL_ITEM_TEXT, 0, v.text ? v.text : "") == 0;
                break;
            case InsertValue::WIDE_TEXT:
                ok = nlInsertItem(cursor, end, NL_ITEM_TEXT, 1, v.wide ? v.wide : L"") == 0;
                break;
            case InsertValue::INT:
            case InsertValue::LONG_LONG: {
                uint16_t low = (uint16_t)(v.kind == InsertValue::INT ? v.i : v.ll);
                ok = nlInsertItem(cursor, end, NL_ITEM_U16_AS_U32, 0, &low) == 0;
                break;
            }
            default:
                break; /* a double adds no item */
            }
        }
    }
    pkMutexRelease(lock);
    // ok is 0 once an item did not fit; items written before it stay in place.
    return ok;
}
