/* National-language globals: the user's language and code set, the code-set
 * converters of the message repository, single-byte code pages, EBCDIC
 * translation and UCS-2 byte order. */
#ifndef NLS_NLSGLOB_H
#define NLS_NLSGLOB_H

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <iconv.h>

#include "nls/amsgrtrv.h"

enum { NL_NAME_SIZE = 88, NL_LANG_SUPPORTED = 4, NL_LANG_OTHER = 1, NL_EBCDIC_CODESET = 22 };

/* Room of the text nlCatalogPath writes. */
enum { NL_CATALOG_PATH_SIZE = NL_NAME_SIZE + 17 };

struct nlConverterSet {
    iconv_t toUcs2;
    iconv_t fromUcs2;
    iconv_t spare1;
    iconv_t spare2;
    iconv_t fromUtf8; /* 0 when catalog text needs no conversion, -1 when opening failed */
};

nlsRepository* nlInitGlobals(nlOutputWriter slots[9], int langFlag);
nlsRepository* nlInitGlobalsDefault(void);
void nlTermGlobals(void);
void nlFlushCaches(void);
void nlSetPrefix(const char* prefix);
int nlDetermineLanguage(int langFlag);
int nlOpenConverters(void);
int nlCloseConverters(void);
void nlDefaultLanguageCode(char* out);
void nlCatalogPath(char* out);
void nlStdoutWriter(const char* text);
int nlMessageToSyslog(unsigned msgNum, int kind, int enabled, ...);
void nlSyslogMessage(int kind, const char* text, int enabled);

/* Read access to the globals. */
const char* nlGetLanguageDir(void);
const char* nlGetLanguage(void);
void nlSetLanguage(const char* language);
const char* nlGetCodeSet(void);
const char* nlGetLocaleName(void);
int nlGetCodePage(void);
nlConverterSet* nlGetConverterSet(void);
iconv_t nlFromUtf8Converter(void);

/* Code-set names compare without case, '-' and '_' ("ISO-8859-1" is "ISO8859-1"). */
int nlCodeSetEquals(const char* a, const char* b);

/* Code pages 367, 437, 819 and 850. */
const uint16_t* nlCodePageTable(int codePage);
int nlCodePageToUcs2(int codePage, const unsigned char* in, size_t length, uint16_t* out,
                     size_t ignored, size_t* outBytes);
int nlUcs2ToCodePage(int codePage, const uint16_t* in, size_t inBytes, char* out, size_t ignored,
                     size_t* count);

void utEbcdicToAscii(int codeSet, unsigned char* buffer, size_t length);
void utAsciiToEbcdic(int codeSet, unsigned char* buffer, size_t length);
void utSwapUcs2(wchar_t* text);
void utWcsToUcs2BE(wchar_t* text, uint16_t* scratch);
void utWcsToUcs2BEAlloc(wchar_t* text);
void utUcs2BEToWcs(uint16_t* text);

#endif
