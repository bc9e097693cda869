/* Catalog message records and the formatting of their inserts.
 *
 * A record's body is either a printf format (first byte 0x01) or a pre-parsed
 * body (first byte 0x00, written 0x10 in the catalog) whose inserts carry
 * their own conversion and type and may stand in any order in the text.
 * Catalog text is outside input: a body is only formatted after it was
 * checked within its bounds. */
#ifndef NLS_NLSFORMAT_H
#define NLS_NLSFORMAT_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cwchar>

#include "nls/amsgrtrv.h"
#include "nls/nlscharbuffer.h"
#include "nls/nlswcharbuffer.h"

enum {
    NL_BODY_PRINTF = 1,
    NL_BODY_PREPARSED = 0,
    NL_BODY_OTHER = -1,
    NL_MAX_INSERTS = 11,
    NL_PRINTF_ROOM = 17469,
    NL_SEGMENT_ROOM = 8767,
    /* The largest width or precision of a conversion: more than any message
     * needs, small enough that one insert costs little time and memory. A
     * larger literal makes the record corrupted; a larger star value is held
     * to it. */
    NL_MAX_FIELD = 4096
};

/* Value types of pre-parsed inserts. */
enum { NL_INSERT_TEXT = 0, NL_INSERT_INT = 1, NL_INSERT_INT64 = 2, NL_INSERT_DOUBLE = 3 };

/* One printf conversion as scanned. */
struct nlConversion {
    int stars;         /* '*' fields for width and precision */
    char length[3];    /* "", "h", "hh", "l", "ll", "L", "j", "z", "t" */
    char conversion;   /* the conversion character; '%' for a literal percent */
    int positional;    /* 1 when the conversion names its argument ("%1$s") */
    int left;          /* 1 when '-' is among the flags */
    int widthStar;     /* 1 when the width is a '*' field */
    int precisionStar; /* 1 when the precision is a '*' field */
    int width;         /* the literal width, -1 when there is none */
    int precision;     /* the literal precision ("." alone is 0), -1 when none */
};

/* Scans the conversion that starts at p (p[0] is '%'); the count of bytes it
 * takes, or -1 when it is malformed or its literal width or precision exceeds
 * NL_MAX_FIELD. */
int nlScanConversion(const char* p, nlConversion* out);

/* Where the values of a message's inserts come from, one after the other in
 * argument order: the caller's argument list, or any other typed source. */
class nlInsertSource {
public:
    virtual ~nlInsertSource() = default;
    virtual int takeInt() = 0;
    virtual long takeLong() = 0;
    virtual long long takeLongLong() = 0;
    virtual double takeDouble() = 0;
    virtual long double takeLongDouble() = 0;
    virtual const char* takeText() = 0;
    virtual const wchar_t* takeWideText() = 0;
    virtual const void* takePointer() = 0;
    /* The caller's argument list behind the source, if there is one: a body
     * with no star value to bound formats from it in one step. */
    virtual va_list* argumentList() { return nullptr; }
};

/* The caller's argument list as a source. */
class nlArgumentList : public nlInsertSource {
public:
    explicit nlArgumentList(va_list args) { va_copy(args_, args); }
    ~nlArgumentList() override { va_end(args_); }
    nlArgumentList(const nlArgumentList&) = delete;
    nlArgumentList& operator=(const nlArgumentList&) = delete;
    int takeInt() override { return va_arg(args_, int); }
    long takeLong() override { return va_arg(args_, long); }
    long long takeLongLong() override { return va_arg(args_, long long); }
    double takeDouble() override { return va_arg(args_, double); }
    long double takeLongDouble() override { return va_arg(args_, long double); }
    const char* takeText() override { return va_arg(args_, const char*); }
    const wchar_t* takeWideText() override { return va_arg(args_, const wchar_t*); }
    const void* takePointer() override { return va_arg(args_, const void*); }
    va_list* argumentList() override { return &args_; }

private:
    va_list args_;
};

/* The insert-type letters of the catalog table ("s", "d", "u", "ld", "lu",
 * "lld", "llu", "c", "f", "ls") that a conversion takes for its value; null
 * for a conversion that takes no insert of any of those types. */
const char* nlConversionInsertType(const nlConversion* c);

/* 0 when a printf-form format is acceptable: no "%n", no positional
 * conversion, every conversion well formed. */
int nlCheckPrintfFormat(const char* format);

struct nlPreparsedBody {
    unsigned count;
    unsigned char order[NL_MAX_INSERTS];
    struct {
        unsigned char stars;
        unsigned char type;
        const char* conversion;
    } descriptor[NL_MAX_INSERTS];
    const char* segment[NL_MAX_INSERTS + 1];
};

/* Checks a decoded body of `length` bytes (a terminator follows it) and, for
 * the pre-parsed form, fills `parsed`. The body's kind, or -2 when the body is
 * corrupted: order not a permutation, too many inserts, a star count or type
 * that does not match its conversion, "%n", positional conversions, or any
 * field running past the end. */
int nlCheckBody(const char* body, size_t length, nlPreparsedBody* parsed);

/* Appends the formatted message to out; returns out's length. */
int nlOrderInsert(nlsRepository* repository, nlsCharBuffer* out, const char* body, size_t length,
                  va_list args);
int nlOrderInsert(nlsRepository* repository, nlsWcharBuffer* out, const char* body, size_t length,
                  va_list args);
int nlOrderInsert(nlsRepository* repository, nlsCharBuffer* out, const char* body, size_t length,
                  nlInsertSource& inserts);
int nlOrderInsert(nlsRepository* repository, nlsWcharBuffer* out, const char* body, size_t length,
                  nlInsertSource& inserts);
/* The same into a caller's buffer of outSize characters; the length written. */
int nlOrderInsertFixed(nlsRepository* repository, char* out, size_t outSize, const char* body,
                       size_t length, va_list args);
int nlOrderInsertFixedW(nlsRepository* repository, wchar_t* out, size_t outSize, const char* body,
                        size_t length, va_list args);

void nlPadWideInsert(const char* conversion, wchar_t* out, unsigned width, unsigned precision,
                     const wchar_t* value);
void nlSanitizeWide(wchar_t* text);
char* nlInsertHook(char* text, int mode);
char* nlInsertHook(char* text);
void nlSetInsertMode(int mode);

/* Binary message records: typed items instead of text. */
enum { NL_ITEM_CHAR = 1, NL_ITEM_U16 = 2, NL_ITEM_U16_AS_U32 = 3, NL_ITEM_TEXT = 5 };
struct nlLogHeader;
/* Writes one item at *cursor, never past end; the cursor moves past it. 0, or
 * -1 when the item does not fit (nothing is written then). */
int nlInsertItem(char** cursor, char* end, int type, int isWide, const void* value);
/* The inserts of message header->msgNum as items from *cursor up to end; 1
 * when they were written, 0 when the message is missing, there is no lock
 * handle ("??????" / "?????" are written then) or the items do not fit. */
int nlBuildLogRecord(nlsRepository* repository, nlLogHeader* header, char** cursor, char* end,
                     va_list args);

/* Severity code of a severity letter, -1 for M (no message), -2 for a letter
 * outside the table. */
int nlSeverityCode(char letter);
/* 1 when messages of this code keep their identifier in front of the body. */
int nlSeverityKeepsId(int code);

#endif
