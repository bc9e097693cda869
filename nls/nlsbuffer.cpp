#include "nls/nlsbuffer.h"

#include <cstdlib>
#include <cstring>

#include "unx/psstr.h"

nlsBuffer::nlsBuffer(size_t units) : data_(nullptr), units_(0), length_(0) {
  if (units < 8) units = 8;
  data_ = calloc(units, 1024);
  if (data_) units_ = units;
}

nlsBuffer::~nlsBuffer() { free(data_); }

void nlsBuffer::reserve(size_t bytes) {
  if (data_ && units_ * 1024 >= bytes) return;
  size_t blocks = bytes / 8192 + 1;
  void* grown = realloc(data_, blocks * 8192);
  if (!grown) {
    free(data_);
    data_ = nullptr;
    units_ = 0;
    return;
  }
  /* New room is zeroed so that a text is always terminated. */
  memset(static_cast<char*>(grown) + units_ * 1024, 0, blocks * 8192 - units_ * 1024);
  data_ = grown;
  units_ = blocks * 8;
}

size_t nlsCharBuffer::append(const char* text, size_t n) {
  if (!text) return length_;
  if (n == 0) n = strlen(text);
  reserve(length_ + n + 1);
  if (!data_) {
    length_ = 0;
    return 0;
  }
  char* end = static_cast<char*>(data_) + length_;
  psStrNCpy(end, text, n);
  end[n] = 0;
  length_ = strlen(static_cast<char*>(data_));
  return length_;
}

size_t nlsCharBuffer::appendWide(const wchar_t* text, size_t n) {
  if (!text) return length_;
  if (n == 0) n = wcslen(text);
  reserve(length_ + 4 * n + 4);
  if (!data_) {
    length_ = 0;
    return 0;
  }
  char* end = static_cast<char*>(data_) + length_;
  size_t k = psWcsToMbsN(end, text, 4 * n);
  if (k == (size_t)-1) k = 0;
  end[k] = 0;
  length_ = strlen(static_cast<char*>(data_));
  return length_;
}

size_t nlsWcharBuffer::append(const char* text, size_t n) {
  if (!text) return length_;
  if (n == 0) n = strlen(text);
  reserve(length_ + 4 * n + 4);
  if (!data_) {
    length_ = 0;
    return 0;
  }
  wchar_t* end = static_cast<wchar_t*>(data_) + length_ / 4;
  size_t k = mbstowcs(end, text, n);
  if (k == (size_t)-1) k = 0;
  end[k] = 0;
  length_ = wcslen(static_cast<wchar_t*>(data_)) * 4;
  return length_;
}

size_t nlsWcharBuffer::appendWide(const wchar_t* text, size_t n) {
  if (!text) return length_;
  if (n == 0) n = wcslen(text);
  reserve(length_ + 4 * n + 4);
  if (!data_) {
    length_ = 0;
    return 0;
  }
  wchar_t* end = static_cast<wchar_t*>(data_) + length_ / 4;
  psWcsNCpy(end, text, n);
  end[n] = 0;
  length_ = wcslen(static_cast<wchar_t*>(data_)) * 4;
  return length_;
}
