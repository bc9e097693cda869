/* Parse, match and dump utilities of the client runtime: a wildcard matcher
 * for file names, keyword abbreviations, tokenisers for option and flag texts,
 * data dumps as characters or hexadecimal, a yes/no word reader and a reader
 * of significant lines.
 *
 * Narrow text is multibyte text of the current locale. A byte that does not
 * begin a valid character counts as a character of one byte, so every
 * scanner moves on whatever the bytes are. */
#ifndef UT_UTPARSE_H
#define UT_UTPARSE_H

#include <cstddef>
#include <cstdio>
#include <cwchar>

enum {
    UT_TOKEN_SIZE = 4352, /* room of a quoted token with its terminator */
    UT_RC_UNCLOSED_QUOTE = 177,
    UT_RC_TOKEN_TOO_LONG = 937,
    UT_YESNO_UNKNOWN = -9999
};

/* 1 when name matches pattern, else 0: multiChar stands for any run of
 * characters (also none), singleChar for exactly one; with foldCase the case
 * of letters does not count. Whole characters are compared. Time grows with
 * the product of the two lengths at most. */
int utWildcardMatch(const char* name, size_t nameLength, const char* pattern, size_t patternLength,
                    int multiChar, int singleChar, int foldCase);

/* 1 when input is an accepted abbreviation of keyword: at least minLength
 * characters (or the whole keyword), compared exactly. */
int utAbbrevMatch(const char* input, const char* keyword, size_t minLength);
int utAbbrevMatchW(const wchar_t* input, const wchar_t* keyword, size_t minLength);

/* The next blank-separated token at *cursor into out (at most limit - 1
 * bytes and a terminator); *cursor is left on the first byte not taken. */
void utNextToken(char** cursor, char* out, size_t limit);
/* The same for wide text; nonzero when the token ended at white space. */
int utNextTokenW(wchar_t** cursor, wchar_t* out, size_t limit);

/* The next token at *cursor into out (UT_TOKEN_SIZE bytes or wide
 * characters): a text in double quotes or apostrophes (without them), or a
 * plain token, which may hold key="quoted value". 0; 177 for a quote that is
 * not closed; 937 for a token too long (out stays empty). */
int utNextQuotedToken(char** cursor, char* out);
int utNextQuotedTokenW(wchar_t** cursor, wchar_t* out);

/* count bytes of data as text. Modes: 0 EBCDIC characters, 1 characters, 2
 * hexadecimal, 3 hexadecimal in groups of 4 bytes, 32 bytes a line, 4
 * characters when every byte is a one-byte character, else hexadecimal;
 * other modes as 1. A character that is not printable shows as ".". The
 * buffer form terminates out, which must hold the whole dump. */
void utDumpToFile(FILE* stream, const unsigned char* data, int count, int mode);
void utDumpToBuffer(char* out, const unsigned char* data, int count, int mode);

/* yesValue for a yes word (YES, Y, TRUE, ON, JA, 1, ...), noValue for a no
 * word (NO, N, FALSE, OFF, NEIN, 0, ...), in any case; else -9999. */
long utYesNo(const char* word, long yesValue, long noValue);

/* The next line of stream that is neither blank nor a comment (first
 * non-blank '*'), without its line end, in buffer (size bytes); every line
 * read counts in *lineCount. Null at end of file or for a size below 2. */
char* utReadSignificantLine(char* buffer, int size, FILE* stream, int* lineCount);

/* psFopen; *rc = 0 when the file opened, untouched otherwise. */
FILE* utFopenRc(const char* path, const char* mode, int* rc);

#endif
