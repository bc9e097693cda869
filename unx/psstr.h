/* Portable string functions of the client runtime.
 *
 * Every text operation of the runtime goes through this family: narrow text is
 * multibyte text of the current locale, wide text is wchar_t. The family fixes
 * the treatment of null pointers, keeps copies correct when source and
 * destination overlap, and makes the narrow searches correct for multibyte
 * text by working on a wide copy and mapping the result back to a byte
 * position in the caller's own text. */
#ifndef UNX_PSSTR_H
#define UNX_PSSTR_H

#include <cstddef>
#include <cwchar>

/* Longest operand that one conversion of a whole text handles. */
static const size_t PS_CONV_LIMIT = 8447;
/* Like PS_CONV_LIMIT, a static const at namespace scope has internal linkage, so each file that
   includes this header holds its own copy. Its constant initializer lets it serve in constant
   expressions such as array bounds. */
static const size_t PS_REPLACE_LIMIT = 4351;

/* Lengths */
size_t psStrLen(const char* s);
size_t psStrLenRaw(const char* s);
size_t psWcsLen(const wchar_t* s);
size_t psWcsLenRaw(const wchar_t* s);
size_t psWcsByteLen(const wchar_t* s);

/* Characters and display columns */
size_t psStrCharCount(const char* s);
/* Unlike the length functions, which count in size_t, the column functions take and return int, so
   a caller that mixes widths with lengths has to convert between the two. */
int psStrDisplayWidth(const char* s, int maxChars);
int psCharDisplayWidth(const char* s);

/* Copies (overlap-safe; null destination or source gives null) */
char* psStrCpy(char* dst, const char* src);
wchar_t* psWcsCpy(wchar_t* dst, const wchar_t* src);
char* psStrNCpy(char* dst, const char* src, size_t n);
wchar_t* psWcsNCpy(wchar_t* dst, const wchar_t* src, size_t n);

/* Conversions */
wchar_t* psMbsToWcs(wchar_t* dst, const char* src);
char* psWcsToMbs(char* dst, const wchar_t* src);
wchar_t* psMbsToWcsN(wchar_t* dst, const char* src, size_t n);
/* The counted conversion toward narrow text returns a size_t rather than the destination, so
   unlike psMbsToWcsN it cannot be passed straight on as text to another call. */
size_t psWcsToMbsN(char* dst, const wchar_t* src, size_t n);

/* Appends */
char* psStrCat(char* dst, const char* src);
wchar_t* psWcsCat(wchar_t* dst, const wchar_t* src);
/* The destination is wide and the source narrow, so the source has to become wide characters
   before it can be stored in dst; psStrCatWcs on the next line goes the other way. */
wchar_t* psWcsCatMbs(wchar_t* dst, const char* src);
char* psStrCatWcs(char* dst, const wchar_t* src);
char* psStrNCat(char* dst, const char* src, size_t n);
wchar_t* psWcsNCat(wchar_t* dst, const wchar_t* src, size_t n);
wchar_t* psWcsNCatMbs(wchar_t* dst, const char* src, size_t n);
char* psStrNCatWcs(char* dst, const wchar_t* src, size_t n);
/* The Alloc appends take the first operand through a non-const pointer and return a pointer of the
   same type; unlike the plain appends, no parameter is named as a destination. */
char* psStrCatAlloc(char* first, const char* second);
wchar_t* psWcsCatAlloc(wchar_t* first, const wchar_t* second);
wchar_t* psWcsCatMbsAlloc(wchar_t* first, const char* second);
char* psStrCatWcsAlloc(char* first, const wchar_t* second);

/* Compares */
int psStrCmp(const char* a, const char* b);
int psWcsCmp(const wchar_t* a, const wchar_t* b);
/* The mixed compares fix the order of widths by name: psWcsCmpMbs takes the wide text first,
   psStrCmpWcs the narrow one. The counted mixed forms exist only wide-first, as psWcsNCmpMbs and
   psWcsNICmpMbs, with no narrow-first twin. */
int psWcsCmpMbs(const wchar_t* a, const char* b);
int psStrCmpWcs(const char* a, const wchar_t* b);
int psStrNCmp(const char* a, const char* b, size_t n);
int psWcsNCmp(const wchar_t* a, const wchar_t* b, size_t n);
int psWcsNCmpMbs(const wchar_t* a, const char* b, size_t n);
int psStrICmp(const char* a, const char* b);
int psWcsICmp(const wchar_t* a, const wchar_t* b);
int psWcsICmpMbs(const wchar_t* a, const char* b);
int psStrICmpWcs(const char* a, const wchar_t* b);
int psStrNICmp(const char* a, const char* b, size_t n);
int psWcsNICmp(const wchar_t* a, const wchar_t* b, size_t n);
int psWcsNICmpMbs(const wchar_t* a, const char* b, size_t n);
int psStrColl(const char* a, const char* b);
int psWcsColl(const wchar_t* a, const wchar_t* b);

/* Searches */
char* psStrStr(const char* text, const char* pattern);
/* The searches take const text but return a non-const pointer into it, as strstr does in C, so
   writing through the result is proper only when the caller's own text is writable. */
wchar_t* psWcsStr(const wchar_t* text, const wchar_t* pattern);
char* psStrIStr(const char* text, const char* pattern);
wchar_t* psWcsIStr(const wchar_t* text, const wchar_t* pattern);
char* psStrChr(const char* text, int c);
wchar_t* psWcsChr(const wchar_t* text, wchar_t c);
/* The Ex forms take an extra int* status out parameter; psStrRChr and psWcsRChr take the same
   other parameters without it. */
char* psStrRChrEx(const char* text, int c, int* status);
char* psStrRChr(const char* text, int c);
wchar_t* psWcsRChrEx(const wchar_t* text, wchar_t c, int* status);
wchar_t* psWcsRChr(const wchar_t* text, wchar_t c);
char* psStrIChr(const char* text, int c);
wchar_t* psWcsIChr(const wchar_t* text, wchar_t c);
size_t psStrSpn(const char* text, const char* set);
size_t psStrCSpn(const char* text, const char* set);
size_t psWcsSpn(const wchar_t* text, const wchar_t* set);
size_t psWcsCSpn(const wchar_t* text, const wchar_t* set);
char* psStrPBrk(const char* text, const char* set);
wchar_t* psWcsPBrk(const wchar_t* text, const wchar_t* set);

/* Tokens */
char* psStrTok(char* text, const char* delimiters);
/* The R forms take a save pointer supplied by the caller, so the position between calls lives in
   the caller's storage. In every token form the text is taken as writable. */
char* psStrTokR(char* text, const char* delimiters, char** save);
wchar_t* psWcsTok(wchar_t* text, const wchar_t* delimiters);
wchar_t* psWcsTokR(wchar_t* text, const wchar_t* delimiters, wchar_t** save);

/* Case */
char* psStrUpr(char* s);
char* psStrNUpr(char* s, size_t n);
char* psStrUprAscii(char* s);
char* psStrLwr(char* s);
char* psStrLwrAscii(char* s);
wchar_t* psWcsUpr(wchar_t* s);
wchar_t* psWcsNUpr(wchar_t* s, size_t n);
wchar_t* psWcsUprAscii(wchar_t* s);
wchar_t* psWcsLwr(wchar_t* s);
wchar_t* psWcsLwrAscii(wchar_t* s);
/* The narrow character functions take int; the wide ones take wint_t, a type that can also hold
   WEOF. */
int psToLower(int c);
int psToUpper(int c);
wint_t psToWLower(wint_t c);
wint_t psToWUpper(wint_t c);
int psStrIsLower(const char* s);
int psStrIsUpper(const char* s);
int psWcsIsLower(const wchar_t* s);
int psWcsIsUpper(const wchar_t* s);

/* Character classes */
int psIsSpace(int c);
int psIsAlpha(int c);
int psIsDigit(int c);
int psIsLower(int c);
int psIsUpper(int c);
int psIsPrint(int c);
int psIsAlnum(int c);
int psIsCntrl(int c);
int psIsGraph(int c);
int psIsWSpace(wint_t c);
int psIsWAlpha(wint_t c);
int psIsWDigit(wint_t c);
int psIsWLower(wint_t c);
int psIsWUpper(wint_t c);
int psIsWPrint(wint_t c);
int psIsWAlnum(wint_t c);
int psIsWCntrl(wint_t c);
int psIsWGraph(wint_t c);

/* Numbers */
long psStrToL(const char* s, char** end, int base);
unsigned long psStrToULong(const char* s, char** end, int base);
long long psStrToLLong(const char* s, char** end, int base);
unsigned long long psStrToULLong(const char* s, char** end, int base);
double psStrToD(const char* s, char** end);
long psWcsToL(const wchar_t* s, wchar_t** end, int base);
unsigned long psWcsToULong(const wchar_t* s, wchar_t** end, int base);
long long psWcsToLLong(const wchar_t* s, wchar_t** end, int base);
unsigned long long psWcsToULLong(const wchar_t* s, wchar_t** end, int base);
double psWcsToD(const wchar_t* s, wchar_t** end);
/* psStrToUL, psStrToLL and psStrToULL have the same signatures as psStrToULong, psStrToLLong and
   psStrToULLong, and the wide set repeats the pairing, so each call shape has two names. */
unsigned long psStrToUL(const char* s, char** end, int base);
long long psStrToLL(const char* s, char** end, int base);
unsigned long long psStrToULL(const char* s, char** end, int base);
unsigned long psWcsToUL(const wchar_t* s, wchar_t** end, int base);
long long psWcsToLL(const wchar_t* s, wchar_t** end, int base);
unsigned long long psWcsToULL(const wchar_t* s, wchar_t** end, int base);

/* Duplicates (results from malloc/calloc, released with free) */
char* psStrDup(const char* s);
/* The At forms and the two conversion duplicates take a leading const void* that psStrDup and
   psWcsDup lack. */
char* psStrDupAt(const void* ignored, const char* s);
wchar_t* psWcsDup(const wchar_t* s);
wchar_t* psWcsDupAt(const void* ignored, const wchar_t* s);
wchar_t* psMbsToWcsDup(const void* ignored, const char* s);
char* psWcsToMbsDup(const void* ignored, const wchar_t* s);

/* Single characters */
char* psStrNextChar(const char* s);
wchar_t* psWcsNextChar(const wchar_t* s);
/* psMbToWc and psByteToWc write one wide character through out and return an int; psMbLen also
   returns int rather than size_t. */
int psMbToWc(wchar_t* out, const char* s);
int psByteToWc(wchar_t* out, int byte);
int psMbLen(const char* s);
char* psSetChar(char* place, char c);
/* The buffer has no size parameter, so it needs room for the longest multibyte character the
   current locale can produce, MB_CUR_MAX bytes. */
int psWcToMb(char* buffer, wchar_t wc);
wchar_t* psSetWChar(wchar_t* place, wchar_t c);
int psIsSingleByteStr(const char* s);

/* The replace functions return size_t rather than the text, unlike the case functions, which
   return a pointer of their argument's type. */
size_t psStrReplaceChr(char* text, int from, int to);
size_t psWcsReplaceChr(wchar_t* text, wchar_t from, wchar_t to);
/* The hex writers take out without a size, so the caller must size it from n. */
char* psBytesToHex(char* out, const unsigned char* data, size_t n);
wchar_t* psBytesToHexW(wchar_t* out, const unsigned char* data, size_t n);
void* psMemMove(void* dst, const void* src, size_t n);
wchar_t* psWMemMove(wchar_t* dst, const wchar_t* src, size_t n);
int psConstZero(void);
int psConstOne(void);

/* Conversion wrappers around the national-language converters. */
int psIconvConvert(const char* in, size_t inLength, char* out, size_t outSize, size_t* written);
/* Several converters here take a size_t named ignored; the name is all that marks it, and callers
   still have to pass a value in that position. */
int psConvMbsToWcs(const char* src, size_t ignored, wchar_t* dst, size_t max, size_t* bytes);
int psConvWcsCopy(const wchar_t* src, size_t n, wchar_t* dst, size_t ignored, size_t* bytes);
int psConvWcsToMbs(const wchar_t* src, size_t ignored, char* dst, size_t max);
int psConvWcsCopyN(const wchar_t* src, size_t n, wchar_t* dst);
int psConvWcsToMbs3(const wchar_t* src, char* dst, size_t max);
int psConvWcsCopyTerm(const wchar_t* src, wchar_t* dst, size_t n);
/* Unlike the Upr and Lwr families, these return void, so the converted text can be read only
   through the pointer passed in. */
void psUpperInPlace(char* text);
void psLowerInPlace(char* text);

#endif
