#include "nls/nlsformat.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "unx/psstr.h"
#include "ut/trace.h"

namespace {

const char kSource[] = "amsgrtrv";
int insertMode = 2;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/* The next place of the insert area and the room left there. */
struct InsertArea {
  char* next;
  char* end;
  char* take(size_t written) {
    /* An insert that does not fit is cut at the end of the area. */
    char* start = next;
    size_t room = (size_t)(end - next);
    next += (written < room ? written : room - 1) + 1;
    return start;
  }
};

const char kEmpty[] = "";

/* Formats one pre-parsed insert into the insert area; the slot's text. */
const char* formatInsert(InsertArea& area, const char* conv, int stars, int type, va_list& args) {
  int star[2] = {0, 0};
  for (int i = 0; i < stars; ++i) star[i] = va_arg(args, int);
  size_t room = (size_t)(area.end - area.next);
  if (room == 0) {
    /* Still take the value so that later inserts read their own. */
    switch (type) {
      case NL_INSERT_TEXT: (void)va_arg(args, const void*); break;
      case NL_INSERT_INT: (void)va_arg(args, int); break;
      case NL_INSERT_INT64: (void)va_arg(args, long long); break;
      default: (void)va_arg(args, double); break;
    }
    return kEmpty;
  }
  int n = -1;
  char* place = area.next;
#define NL_FORMAT_WITH(value)                                    \
  do {                                                           \
    if (stars == 0) n = snprintf(place, room, conv, value);      \
    else if (stars == 1) n = snprintf(place, room, conv, star[0], value); \
    else n = snprintf(place, room, conv, star[0], star[1], value); \
  } while (0)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  switch (type) {
    case NL_INSERT_TEXT:
      if (strstr(conv, "ls")) {
        const wchar_t* value = va_arg(args, const wchar_t*);
        wchar_t* copy = psWcsDup(value ? value : L"");
        if (copy) {
          nlSanitizeWide(copy);
          NL_FORMAT_WITH(copy);
          free(copy);
        }
      } else {
        const char* value = va_arg(args, const char*);
        NL_FORMAT_WITH(value ? value : "(null)");
      }
      break;
    case NL_INSERT_INT: {
      int value = va_arg(args, int);
      NL_FORMAT_WITH(value);
      break;
    }
    case NL_INSERT_INT64: {
      long long value = va_arg(args, long long);
      NL_FORMAT_WITH(value);
      break;
    }
    default: {
      double value = va_arg(args, double);
      NL_FORMAT_WITH(value);
      break;
    }
  }
#pragma GCC diagnostic pop
#undef NL_FORMAT_WITH
  if (n < 0) {
    place[0] = 0;
    n = 0;
  }
  return area.take((size_t)n);
}

/* The inserts of a pre-parsed body, formatted in argument order; the slots
 * are in text order. */
void formatInserts(nlsRepository* r, const nlPreparsedBody& p, va_list args, const char* slot[NL_MAX_INSERTS]) {
  InsertArea area{r->insertArea, r->insertArea + sizeof r->insertArea};
  va_list ap;
  va_copy(ap, args);
  for (unsigned k = 0; k < p.count; ++k) {
    unsigned d = p.order[k];
    slot[d] = formatInsert(area, p.descriptor[d].conversion, p.descriptor[d].stars, p.descriptor[d].type, ap);
  }
  va_end(ap);
}

template <typename Append>
void appendSegment(const char* segment, Append append) {
  if (!*segment) return;
  char* copy = static_cast<char*>(malloc(NL_SEGMENT_ROOM + 1));
  if (!copy) return;
  snprintf(copy, NL_SEGMENT_ROOM + 1, "%s", segment);
  append(nlInsertHook(copy, insertMode));
  free(copy);
}

// A printf-form body formatted with the caller's arguments into at most room
// bytes and appended as narrow text (a wide buffer widens it); a failed
// allocation leaves the piece out.
void appendPrintfBody(nlsBuffer* out, const char* format, size_t room, va_list args) {
  char* text = static_cast<char*>(malloc(room));
  if (!text) return;
  va_list ap;
  va_copy(ap, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  if (vsnprintf(text, room, format, ap) < 0) text[0] = 0;
#pragma GCC diagnostic pop
  va_end(ap);
  out->append(text, 0);
  free(text);
}

}  // namespace

void nlSetInsertMode(int mode) { insertMode = mode; }
char* nlInsertHook(char* text, int) { return text; }
char* nlInsertHook(char* text) { return text; }

int nlScanConversion(const char* p, nlConversion* out) {
  nlConversion c{};
  const char* s = p;
  if (*s != '%') return -1;
  ++s;
  if (*s == '%') {
    c.conversion = '%';
    *out = c;
    return 2;
  }
  /* An argument number right after '%' ("%1$d"). */
  const char* q = s;
  while (isDigit(*q)) ++q;
  if (q != s && *q == '$') {
    c.positional = 1;
    s = q + 1;
  }
  while (*s && strchr("-+ #0'", *s)) ++s;
  if (*s == '*') {
    ++c.stars;
    ++s;
    q = s;
    while (isDigit(*q)) ++q;
    if (q != s && *q == '$') {
      c.positional = 1;
      s = q + 1;
    }
  } else {
    while (isDigit(*s)) ++s;
  }
  if (*s == '.') {
    ++s;
    if (*s == '*') {
      ++c.stars;
      ++s;
      q = s;
      while (isDigit(*q)) ++q;
      if (q != s && *q == '$') {
        c.positional = 1;
        s = q + 1;
      }
    } else {
      while (isDigit(*s)) ++s;
    }
  }
  int l = 0;
  if ((s[0] == 'h' && s[1] == 'h') || (s[0] == 'l' && s[1] == 'l')) {
    c.length[l++] = s[0];
    c.length[l++] = s[1];
    s += 2;
  } else if (*s && strchr("hlLjzt", *s)) {
    c.length[l++] = *s++;
  }
  if (!*s || !strchr("diouxXeEfFgGaAcspn", *s)) return -1;
  c.conversion = *s++;
  *out = c;
  return (int)(s - p);
}

const char* nlConversionInsertType(const nlConversion* c) {
  const char* len = c->length;
  switch (c->conversion) {
    case 's':
      if (!*len) return "s";
      if (!strcmp(len, "l")) return "ls";
      return nullptr;
    case 'c':
      if (!*len || !strcmp(len, "l")) return "c";
      return nullptr;
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X': {
      bool isSigned = c->conversion == 'd' || c->conversion == 'i';
      if (!*len || !strcmp(len, "h") || !strcmp(len, "hh")) return isSigned ? "d" : "u";
      if (!strcmp(len, "l")) return isSigned ? "ld" : "lu";
      if (!strcmp(len, "ll")) return isSigned ? "lld" : "llu";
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
      if (!*len || !strcmp(len, "l")) return "f";
      return nullptr;
    default:
      return nullptr;
  }
}

int nlCheckPrintfFormat(const char* format) {
  for (const char* p = strchr(format, '%'); p; p = strchr(p, '%')) {
    nlConversion c;
    int n = nlScanConversion(p, &c);
    if (n < 0 || c.positional || c.conversion == 'n') return -1;
    p += n;
  }
  return 0;
}

namespace {

/* The value types a conversion may take. */
bool typeMatches(int type, const nlConversion& c) {
  const char* t = nlConversionInsertType(&c);
  if (!t) return false;
  switch (type) {
    case NL_INSERT_TEXT: return !strcmp(t, "s") || !strcmp(t, "ls");
    case NL_INSERT_INT: return !strcmp(t, "d") || !strcmp(t, "u") || !strcmp(t, "c");
    case NL_INSERT_INT64: return !strcmp(t, "lld") || !strcmp(t, "llu") || !strcmp(t, "ld") || !strcmp(t, "lu");
    case NL_INSERT_DOUBLE: return !strcmp(t, "f");
    default: return false;
  }
}

}  // namespace

int nlCheckBody(const char* body, size_t length, nlPreparsedBody* parsed) {
  if (length == 0) return NL_BODY_OTHER;
  if (body[0] == 0x01) return nlCheckPrintfFormat(body + 1) == 0 ? NL_BODY_PRINTF : -2;
  if (body[0] != 0) return NL_BODY_OTHER;

  const char* end = body + length; /* body[length] is the terminator */
  if (length < 6) return -2;
  nlPreparsedBody p{};
  p.count = (unsigned char)body[5];
  if (p.count > NL_MAX_INSERTS) return -2;
  const char* s = body + 6;
  if ((size_t)(end - s) < p.count) return -2;
  bool seen[NL_MAX_INSERTS] = {false};
  for (unsigned k = 0; k < p.count; ++k) {
    unsigned d = (unsigned char)s[k];
    if (d >= p.count || seen[d]) return -2;
    seen[d] = true;
    p.order[k] = (unsigned char)d;
  }
  s += p.count;
  for (unsigned d = 0; d < p.count; ++d) {
    if (end - s < 2) return -2;
    p.descriptor[d].stars = (unsigned char)s[0];
    p.descriptor[d].type = (unsigned char)s[1];
    s += 2;
    const char* conv = s;
    const char* stop = static_cast<const char*>(memchr(s, 0, (size_t)(end - s) + 1));
    if (!stop || stop == end) return -2; /* a conversion cannot end the body */
    nlConversion c;
    int n = nlScanConversion(conv, &c);
    if (n < 0 || conv + n != stop || c.positional || c.conversion == 'n' || c.conversion == '%') return -2;
    if (c.stars != p.descriptor[d].stars || !typeMatches(p.descriptor[d].type, c)) return -2;
    p.descriptor[d].conversion = conv;
    s = stop + 1;
  }
  for (unsigned i = 0; i <= p.count; ++i) {
    if (s > end) return -2;
    const char* stop = static_cast<const char*>(memchr(s, 0, (size_t)(end - s) + 1));
    if (!stop) return -2;
    p.segment[i] = s;
    s = stop + 1;
  }
  if (parsed) *parsed = p;
  return NL_BODY_PREPARSED;
}

int nlOrderInsert(nlsRepository* r, nlsCharBuffer* out, const char* body, size_t length, va_list args) {
  nlPreparsedBody p;
  int kind = nlCheckBody(body, length, &p);
  if (kind == NL_BODY_PRINTF) {
    appendPrintfBody(out, body + 1, NL_PRINTF_ROOM, args);
  } else if (kind == NL_BODY_PREPARSED) {
    const char* slot[NL_MAX_INSERTS];
    formatInserts(r, p, args, slot);
    auto narrow = [out](const char* t) { out->append(t, 0); };
    if (*p.segment[0])
      appendSegment(p.segment[0], narrow);
    else
      out->append("", 0);
    for (unsigned i = 0; i < p.count; ++i) {
      out->append(slot[i], 0);
      appendSegment(p.segment[i + 1], narrow);
    }
  }
  if (TR_NLS) trPrintf(kSource, __LINE__, "return from nlOrderInsert (char), msgLen %d:\n", (int)out->length());
  return (int)out->length();
}

int nlOrderInsert(nlsRepository* r, nlsWcharBuffer* out, const char* body, size_t length, va_list args) {
  nlPreparsedBody p;
  int kind = nlCheckBody(body, length, &p);
  if (kind == NL_BODY_PRINTF) {
    appendPrintfBody(out, body + 1, NL_SEGMENT_ROOM, args);
  } else if (kind == NL_BODY_PREPARSED) {
    /* Wide texts and characters are placed by hand; the rest is formatted
     * narrow and widened. Slots hold wide texts in the insert area. */
    wchar_t* area = reinterpret_cast<wchar_t*>(r->insertArea);
    wchar_t* areaEnd = area + sizeof r->insertArea / sizeof(wchar_t);
    const wchar_t* slot[NL_MAX_INSERTS];
    va_list ap;
    va_copy(ap, args);
    for (unsigned k = 0; k < p.count; ++k) {
      unsigned d = p.order[k];
      const char* conv = p.descriptor[d].conversion;
      int stars = p.descriptor[d].stars;
      size_t conv_len = strlen(conv);
      bool wideText = conv_len >= 2 && !strcmp(conv + conv_len - 2, "ls");
      bool wideChar = conv_len >= 2 && !strcmp(conv + conv_len - 2, "lc");
      size_t room = (size_t)(areaEnd - area);
      wchar_t* place = area;
      if (wideText || wideChar) {
        int star[2] = {0, 0};
        for (int i = 0; i < stars; ++i) star[i] = va_arg(ap, int);
        wchar_t one[2] = {0, 0};
        const wchar_t* value;
        if (wideChar) {
          one[0] = (wchar_t)va_arg(ap, wint_t);
          value = one;
        } else {
          value = va_arg(ap, const wchar_t*);
          if (!value) value = L"";
        }
        unsigned width = stars >= 1 ? (unsigned)star[0] : 0;
        unsigned precision = stars >= 2 ? (unsigned)star[1] : 0;
        size_t need = (width > wcslen(value) ? width : wcslen(value)) + 1;
        if (need <= room) {
          nlPadWideInsert(conv, place, width, precision, value);
        } else if (room > 0) {
          place[0] = 0;
        }
      } else {
        char* narrow = static_cast<char*>(malloc(NL_SEGMENT_ROOM));
        InsertArea tmp{narrow, narrow ? narrow + NL_SEGMENT_ROOM : nullptr};
        if (narrow) {
          formatInsert(tmp, conv, stars, p.descriptor[d].type, ap);
        } else {
          for (int i = 0; i < stars; ++i) (void)va_arg(ap, int);
          switch (p.descriptor[d].type) {
            case NL_INSERT_TEXT: (void)va_arg(ap, const void*); break;
            case NL_INSERT_INT: (void)va_arg(ap, int); break;
            case NL_INSERT_INT64: (void)va_arg(ap, long long); break;
            default: (void)va_arg(ap, double); break;
          }
        }
        if (room > 0) {
          place[0] = 0;
          if (narrow) {
            size_t k2 = mbstowcs(place, narrow, room - 1);
            place[k2 == (size_t)-1 ? 0 : k2] = 0;
          }
        }
        free(narrow);
      }
      if (room > 0) {
        slot[d] = place;
        area += wcslen(place) + 1;
      } else {
        slot[d] = L"";
      }
    }
    va_end(ap);
    auto narrowAppend = [out](const char* t) { out->append(t, 0); };
    appendSegment(p.segment[0], narrowAppend);
    for (unsigned i = 0; i < p.count; ++i) {
      out->appendWide(slot[i], 0);
      appendSegment(p.segment[i + 1], narrowAppend);
    }
  }
  if (TR_NLS) trPrintf(kSource, __LINE__, "return from nlOrderInsert(wchar), msgLen %d:\n", (int)out->length());
  return (int)out->length();
}

int nlOrderInsertFixed(nlsRepository* r, char* out, size_t outSize, const char* body, size_t length, va_list args) {
  if (!out || outSize == 0) return 0;
  nlsCharBuffer buffer(8);
  va_list ap;
  va_copy(ap, args);
  nlOrderInsert(r, &buffer, body, length, ap);
  va_end(ap);
  snprintf(out, outSize, "%s", buffer.text() ? buffer.text() : "");
  return (int)strlen(out);
}

int nlOrderInsertFixedW(nlsRepository* r, wchar_t* out, size_t outSize, const char* body, size_t length,
                        va_list args) {
  if (!out || outSize == 0) return 0;
  nlsWcharBuffer buffer(8);
  va_list ap;
  va_copy(ap, args);
  nlOrderInsert(r, &buffer, body, length, ap);
  va_end(ap);
  const wchar_t* text = buffer.text() ? buffer.text() : L"";
  wcsncpy(out, text, outSize - 1);
  out[outSize - 1] = 0;
  return (int)wcslen(out);
}

void nlPadWideInsert(const char* conversion, wchar_t* out, unsigned width, unsigned precision, const wchar_t* value) {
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
  if (!left && width != 0 && width >= length) dst = out + (width - length);
  wmemcpy(dst, value, length);
  if (length > width || width == 0) dst[length] = 0;
}

void nlSanitizeWide(wchar_t* text) {
  char buf[MB_LEN_MAX];
  for (; text && *text; ++text) {
    mbstate_t st{};
    if (wcrtomb(buf, *text, &st) == (size_t)-1) *text = L'_';
  }
}

int nlSeverityCode(char letter) {
  switch (letter) {
    case 'Z': return 0;
    case 'T': return 1;
    case 'R': return 2;
    case 'K': return 3;
    case 'I': return 4;
    case 'W': return 5;
    case 'E': return 6;
    case 'S': return 7;
    case 'L': return 8;
    case 'M': return -1;
    default: return -2;
  }
}

int nlSeverityKeepsId(int code) { return code >= 3 && code <= 7; }

#include "nls/amsglog.h"

namespace {

void putU16BE(char* p, unsigned v) {
  p[0] = (char)(v >> 8);
  p[1] = (char)v;
}

int severityClass(int code) {
  switch (code) {
    case 1: return 7;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    case 7: return 5;
    default: return 0;
  }
}

}  // namespace

int nlInsertItem(char** cursor, char* end, int type, int isWide, const void* value) {
  char data[PS_CONV_LIMIT * 4 + 1];
  size_t n = 0;
  switch (type) {
    case NL_ITEM_CHAR:
      if (isWide) {
        char mb[MB_LEN_MAX];
        mbstate_t st{};
        if (wcrtomb(mb, *static_cast<const wchar_t*>(value), &st) == (size_t)-1) {
          if (TR_NLS) trPrintf(kSource, __LINE__, "nlInsertItem: item could not be converted to multibyte\n");
          mb[0] = 0;
        }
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
        size_t k = wcstombs(data, static_cast<const wchar_t*>(value), PS_CONV_LIMIT);
        n = k == (size_t)-1 ? 0 : k;
      } else {
        const char* text = static_cast<const char*>(value);
        n = strnlen(text ? text : "", sizeof data - 1);
        memcpy(data, text ? text : "", n);
      }
      break;
    default:
      if (TR_NLS) trPrintf(kSource, __LINE__, "nlInsertItem: unsupported type %d\n", type);
      n = 0;
  }
  if (n + 4 > 0xFFFF || (size_t)(end - *cursor) < n + 4) return -1;
  putU16BE(*cursor, (unsigned)(n + 4));
  putU16BE(*cursor + 2, (unsigned)type);
  memcpy(*cursor + 4, data, n);
  *cursor += n + 4;
  return 0;
}

int nlBuildLogRecord(nlsRepository* r, nlLogHeader* header, char** cursor, char* end, va_list args) {
  auto mark = [&](const char* text) {
    size_t room = (size_t)(end - *cursor);
    if (room > 0) snprintf(*cursor, room, "%s", text);
  };
  pkMutexHandle lock = nlGetLockHandle();
  if (!lock || pkMutexAcquire(lock) != 0) {
    mark("??????");
    return 0;
  }
  nlsMsgEntry* entry = nlFindMessage(r, header->msgNum);
  if (!entry) {
    pkMutexRelease(lock);
    mark("?????");
    return 0;
  }
  const char* body = nlEntryText(entry);
  size_t length = entry->length;
  if (nlSeverityKeepsId(entry->severity)) {
    body += length < 9 ? length : 9;
    length -= length < 9 ? length : 9;
  }
  header->itemCount = 0;
  header->severityClass = (uint8_t)severityClass(entry->severity);
  va_list ap;
  va_copy(ap, args);
  int ok = 1;
  nlPreparsedBody p;
  int kind = nlCheckBody(body, length, &p);
  if (kind == NL_BODY_PRINTF) {
    for (const char* s = strchr(body + 1, '%'); s && ok; s = strchr(s, '%')) {
      nlConversion c;
      int n = nlScanConversion(s, &c);
      if (n < 0) break;
      s += n;
      if (c.conversion == '%') continue;
      for (int i = 0; i < c.stars; ++i) (void)va_arg(ap, int);
      ++header->itemCount;
      bool wide = c.length[0] == 'l' && c.length[1] == 0;
      bool longLong = !strcmp(c.length, "ll") || !strcmp(c.length, "j");
      switch (c.conversion) {
        case 'd': case 'i': case 'o': case 'x': case 'X': case 'u': {
          long long v = longLong ? va_arg(ap, long long) : wide ? va_arg(ap, long) : va_arg(ap, int);
          uint16_t low = (uint16_t)v;
          ok = nlInsertItem(cursor, end, c.conversion == 'u' ? NL_ITEM_U16 : NL_ITEM_U16_AS_U32, 0, &low) == 0;
          break;
        }
        case 'p': {
          const char* text = va_arg(ap, const char*);
          ok = nlInsertItem(cursor, end, NL_ITEM_TEXT, 0, text ? text : "") == 0;
          break;
        }
        /* The other conversions add no item; their arguments are stepped
         * over so that later conversions read their own. */
        case 'c': (void)va_arg(ap, int); break;
        case 's': (void)va_arg(ap, const void*); break;
        default: (void)va_arg(ap, double); break;
      }
    }
  } else if (kind == NL_BODY_PREPARSED) {
    header->itemCount = (uint8_t)p.count;
    for (unsigned k = 0; k < p.count && ok; ++k) {
      unsigned d = p.order[k];
      for (int i = 0; i < p.descriptor[d].stars; ++i) (void)va_arg(ap, int);
      bool wide = strstr(p.descriptor[d].conversion, "ls") != nullptr;
      switch (p.descriptor[d].type) {
        case NL_INSERT_TEXT: {
          const void* text = va_arg(ap, const void*);
          if (!text) text = wide ? (const void*)L"" : (const void*)"";
          ok = nlInsertItem(cursor, end, NL_ITEM_TEXT, wide, text) == 0;
          break;
        }
        case NL_INSERT_INT: {
          uint16_t low = (uint16_t)va_arg(ap, int);
          ok = nlInsertItem(cursor, end, NL_ITEM_U16_AS_U32, 0, &low) == 0;
          break;
        }
        case NL_INSERT_INT64: {
          uint16_t low = (uint16_t)va_arg(ap, long long);
          ok = nlInsertItem(cursor, end, NL_ITEM_U16_AS_U32, 0, &low) == 0;
          break;
        }
        default: (void)va_arg(ap, double); break; /* a double adds no item */
      }
    }
  }
  va_end(ap);
  pkMutexRelease(lock);
  return ok;
}
